// Mesh cells from a bitmap and the cell selections by area (see CellsFromBitmap.h).
#include "layer/mesh/CellsFromBitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "geom/GeomArrays.h"
#include "geom/Outcode.h"
#include "geom/PointInPolygon.h"
#include "layer/KvtLayer.h"
#include "layer/mesh/MeshGrid.h"

// Replaces a layer's mesh with one cell per pixel of an uncompressed bitmap in memory, and picks
// cells by where their centres lie. CellsFromBitmap checks header and size first, then clears the
// old mesh, sets up band fields and grid, and fills cells and table records under the same ids.
// Both selections give SelectCells a test to run on each centre. Rows are padded to whole groups
// of 4 bytes: 3 pixels of 24 bits are 72 bits, and (72 + 31) / 32 * 4 gives 12 bytes.
long long DibRowBytes(long long bits) { return ((bits + 31) / 32) * 4; }

namespace {

// The top byte is made unsigned before the shift, since a value of 128 or more would not fit a
// signed int there.
uint32_t Le32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t Le16(const BYTE* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

int CellsFromBitmap(KvtLayer& layer, const BYTE* dib, size_t size) {
  if (!dib || size < 40 || Le32(dib) != 40) return 0;
  const int32_t width = static_cast<int32_t>(Le32(dib + 4)), height = static_cast<int32_t>(Le32(dib + 8));
  const int bits = Le16(dib + 14);
  const uint32_t colours = Le32(dib + 32);
  int bands = 0, sampleBytes = 0;
  switch (bits) {
    case 8: bands = 1; sampleBytes = 1; break;
    case 16: bands = 1; sampleBytes = 2; break;
    case 24: bands = 3; sampleBytes = 1; break;
    case 32: bands = 4; sampleBytes = 1; break;
    case 48: bands = 3; sampleBytes = 2; break;
    case 64: bands = 4; sampleBytes = 2; break;
    default: return 0;
  }
  // A negative height, which marks a bitmap stored from the top down, is refused too.
  if (width < 1 || height < 1) return 0;
  // Widened before multiplying, as 50000 by 50000 would overflow an int. The limit below also lets
  // the count be narrowed to int later.
  const long long cells = static_cast<long long>(width) * height;
  if (cells > kMaxBitmapCells) return 0;
  const long long rowBytes = DibRowBytes(static_cast<long long>(bits) * width);
  // Pixels follow the 40-byte header and the palette of 4 bytes an entry: 256 stored colours put
  // them at 40 + 1024 = 1064.
  const long long offset = 40 + 4LL * colours;
  if (colours > (1u << 24) || offset + rowBytes * height > static_cast<long long>(size)) return 0;
  KvtDb* table = layer.GetDb(KIND_MESH);
  if (!table) return 0;

  // From here the old cells and fields are dropped, so the input has to be fully checked before
  // this point.
  layer.SetTableCount(KIND_MESH, 0);
  while (table->GetFieldCount() > 0) table->DeleteField(0);
  table->SetRecordCount(0);
  for (int i = 1; i <= bands; ++i) {
    // One digit is enough for the name because there are at most four bands.
    const std::u16string name = u"Band" + std::u16string(1, static_cast<char16_t>(u'0' + i));
    table->AddFieldNamed(kFtInteger, name.c_str(), 0, 16);
  }
  const int n = static_cast<int>(cells);
  // One more than the cell count, because ids start at 1.
  if (!layer.ReserveMeshCells(n + 1)) return 0;
  table->SetRecordCount(n);
  layer.SetMeshGrid(width, height);
  layer.SetTableCount(KIND_MESH, n);
  int id = 0;
  // The last stored row is the top of the picture, so ids run from the top left while `row` keeps
  // the stored number. At width 4 and height 3, id 1 is row 2 and id 5 is column 0 of row 1.
  for (int d = height - 1; d >= 0; --d) {
    const BYTE* row = dib + offset + rowBytes * d;
    for (int x = 0; x < width; ++x) {
      ++id;
      _MESHCELL* cell = layer.GetMeshCell(id);
      cell->column = x;
      cell->row = d;
      const BYTE* px = row + static_cast<long long>(x) * bands * sampleBytes;
      for (int k = 0; k < bands; ++k) {
        // Bands keep the byte order of the file, so in a 24-bit bitmap Band1 is blue.
        const int v = sampleBytes == 1 ? px[k] : Le16(px + 2 * k);
        table->SetInt(k, id, v);
      }
    }
  }
  layer.SetModified(TRUE);
  return n;
}

namespace {

template <class Choose>
int SelectCells(const KvtLayer& layer, HxArray<int>& result, Choose choose) {
  _FRECT extent;
  // Matches are appended to `result`, and the returned size includes what it held before.
  if (!layer.GetBounds(extent)) return result.GetSize();
  for (int i = 1; i <= layer.GetTableCount(KIND_MESH); ++i) {
    const _MESHCELL* cell = layer.GetMeshCell(i);
    if (!cell || cell->column < 0) continue;
    _FPOINT c;
    if (!GetCellCentreIn(layer, *cell, extent, c)) continue;
    if (choose(c)) result.Add(i);
  }
  return result.GetSize();
}

}  // namespace

int SelectCellsInPolygon(const KvtLayer& layer, const HxArray<_FPOINT>& polygon, int inside, HxArray<int>& result) {
  _FRECT box;
  if (polygon.IsEmpty() || !GetPointsBounds(polygon, box)) return result.GetSize();
  const std::vector<_FPOINT> ring(polygon.GetData(), polygon.GetData() + polygon.GetSize());
  return SelectCells(layer, result, [&](const _FPOINT& c) {
    // Centres beyond the polygon's box are dropped in both modes, so with `inside` 0 only cells
    // within the box but off the polygon are chosen.
    if (PointOutcode(c, box)) return false;
    const int r = ClassifyPointInPolygon(c, ring);
    return inside ? r >= 0 : r < 0;
  });
}

int SelectCellsInEllipse(const KvtLayer& layer, const _FRECT& box, int inside, HxArray<int>& result) {
  const double cx = (box.x1 + box.x2) / 2, cy = (box.y1 + box.y2) / 2;
  const double ax = std::fabs(box.x2 - box.x1) / 2, ay = std::fabs(box.y2 - box.y1) / 2;
  // The corners may come in any order; they are sorted here for the box test.
  const _FRECT b(std::min(box.x1, box.x2), std::min(box.y1, box.y2), std::max(box.x1, box.x2), std::max(box.y1, box.y2));
  return SelectCells(layer, result, [&](const _FPOINT& c) {
    if (PointOutcode(c, b)) return false;
    // With no width, only centres exactly on the middle line can match; the huge value puts all
    // others outside.
    const double dx = ax > 0 ? (c.x - cx) / ax : (c.x == cx ? 0 : 1e300);
    const double dy = ay > 0 ? (c.y - cy) / ay : (c.y == cy ? 0 : 1e300);
    // Distance in units of the half axes: with 10 and 5, an offset of (6,3) gives the root of 0.36
    // + 0.36, about 0.85, which is inside.
    const double u = std::sqrt(dx * dx + dy * dy);
    return inside ? u <= 1 : u > 1;
  });
}
