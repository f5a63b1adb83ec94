// Elevation buffers out to other forms: a GeoTIFF of the cells, a text file
// of numbered points, and a new mesh.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "coord/CoordInfo.h"
#include "coord/ProjectionEntry.h"
#include "db/KvtDb.h"
#include "elev/KvtHMesh.h"
#include "elev/KvtHMeshBuffer.h"
#include "elev/KvtHMeshMgr.h"
#include "geom/GeomArrays.h"
#include "image/KvtImage.h"
#include "image/KvtWTiff.h"
#include "util/HxFileBase.h"
#include "util/HxOpenFile.h"
#include "util/HxProgress.h"

namespace {

// Cuts towards zero, so -2.7 gives -2. NaN becomes 0 and values out of range stop at the int32
// limits, because casting them directly would be undefined.
int32_t BufferTrunc32(double x) {
  if (!(x == x)) return 0;
  if (x >= 2147483647.0) return INT32_MAX;
  if (x <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(x);
}

}  // namespace

int KvtHMeshBuffer::ExportTiff(const std::u16string& path, int kind, int flags, const _COORDINFO& frame) const {
  if (m_nWidth <= 0 || m_nHeight <= 0 || !m_pCells) return 0;
  // Float wins when both bits are set: flags 6 gives a float image.
  const bool floats = (flags & 4) != 0, longs = !floats && (flags & 2) != 0;
  KvtImage image;
  if (!KvtImage::Create(&image, m_nWidth, m_nHeight, floats || longs ? 32 : 16, 0, nullptr, 0)) return -1;
  BYTE* pixels = KvtImage::GetBits(&image);
  // Pixels are addressed through the image's own row length, which need not equal width times
  // pixel size.
  const size_t stride = static_cast<size_t>(KvtImage::GetRowBytes(&image));
  // Absent and not-filled cells are written as absent.
  const size_t cells = static_cast<size_t>(m_nWidth) * m_nHeight;
  for (size_t k = 0; k < cells; ++k) {
    const int32_t v = m_pCells[k];
    const int kindOf = v == kHMeshAbsent || v == kHMeshNotSet ? 1 : v == kHMeshNoData ? 2 : 0;
    // Cell row j goes to row j of the pixel memory; nothing is flipped here.
    BYTE* at = pixels + stride * (k / m_nWidth);
    const size_t c = k % m_nWidth;
    // Absent and no-data cells alike are GDAL's one no-data value.
    if (floats) {
      const float f = kindOf != 0 ? -9999.0f : float(HMeshTiffKindValue(v, m_fHeightFactor, kind));
      std::memcpy(at + 4 * c, &f, 4);
    } else if (longs) {
      // Kinds outside 1 to 3 write the stored integer untouched, without a round trip through
      // double.
      const bool metric = kind >= 1 && kind <= 3;
      const int32_t n = kindOf != 0 ? kHMeshNoData
                        : metric    ? BufferTrunc32(HMeshTiffKindValue(v, m_fHeightFactor, kind))
                                    : v;
      std::memcpy(at + 4 * c, &n, 4);
    } else {
      const int16_t n = kindOf != 0 ? int16_t(-9999) : HMeshTiffShortValue(v, m_fHeightFactor, kind);
      std::memcpy(at + 2 * c, &n, 2);
    }
  }
  image.SetData(frame);
  image.SetBounds(m_Area);
  image.Update();
  // Must name the same value the loop wrote for missing cells, which differs between the 32-bit
  // integers and the other two forms.
  image.SetNoData(longs ? std::to_string(kHMeshNoData) : "-9999");
  // One signed number a pixel (16 or 32-bit integers, or floats), marked so
  // that other readers take -9999 as -9999 and not as four colour bytes.
  KvtWTiff tiff;
  if (!tiff.OpenWrite(path, 0)) return 0;
  const int written = tiff.WriteImage(&image, 0, 0, kWTiffNumberSamples | (longs ? kWTiffIntegerSamples : 0));
  // Close stands first so that it runs even when writing the image failed.
  return tiff.Close() && written == 1 ? 1 : 0;
}

int KvtHMeshBuffer::ExportText(const std::u16string& path, int coordDecimals, int heightDecimals, int flags,
                               const HxArray<_FPOINT>* polygon, HxProgress* progress) const {
  if (m_nWidth <= 0 || m_nHeight <= 0 || !m_pCells) return 0;
  std::unique_ptr<CFile> file(HxOpenWriteFile(path.c_str()));
  if (!file) return 0;
  // The clamp bounds the format text and the length of the lines built from it.
  const int a = std::clamp(coordDecimals, 0, 20), b = std::clamp(heightDecimals, 0, 20);
  char format[64];
  // Doubled percent signs survive this first pass: a = 3 and b = 2 give "%d,%0.3f,%0.3f,%0.2f" and
  // a line end.
  std::snprintf(format, sizeof format, "%%d,%%0.%df,%%0.%df,%%0.%df\r\n", a, a, b);
  // Flags 0x8901, for example, mean zone 9, x first and datum 1.
  int zone = (flags >> 8) & 0x1F;
  const bool planes = zone != 0, xFirst = (flags & 1) != 0;
  const int datum = (flags & 0x8000) ? 1 : 0;
  int lines = 0;
  try {
    for (int j = 0; j < m_nHeight; ++j) {
      if (progress && (j & 31) == 1 && progress->Step(j, m_nHeight)) {
        file->Close();
        // The rows written so far stay in the file.
        return -1;
      }
      for (int i = 0; i < m_nWidth; ++i) {
        int32_t v = m_pCells[static_cast<size_t>(j) * m_nWidth + i];
        if (v == kHMeshAbsent || v == kHMeshNotSet) continue;
        // No-data cells are written with height 0, whereas ToPoints leaves them out.
        if (v == kHMeshNoData) v = 0;
        _FPOINT p = CellCentre(i, j);
        // Tested before the conversion below, so the polygon has to be in the coordinates of
        // m_Area.
        if (polygon && ClassifyPointInPolygon(p, *polygon) < 0) continue;
        if (planes) {
          _FPOINT plane;
          LonLatToPlaneRect(p, zone, plane, datum);
          p = plane;
        }
        const double first = xFirst ? p.x : p.y, second = xFirst ? p.y : p.x;
        char line[256];
        const int n = std::snprintf(line, sizeof line, format, lines, first, second, v * m_fHeightFactor);
        // snprintf returns the length the full text would have had, so it is capped at what the
        // buffer really holds.
        if (n > 0) file->Write(line, static_cast<unsigned>(std::min<int>(n, sizeof line - 1)));
        // Counted for written cells, not grid positions, so skipped cells leave no gap in the
        // numbers.
        ++lines;
      }
    }
    // Closed inside the try, so that a file exception raised on closing also gives 0.
    file->Close();
  } catch (const CFileException&) {
    return 0;
  }
  return 1;
}

int KvtHMeshBuffer::ExportText(const std::u16string& path, int coordDecimals, int heightDecimals, int flags,
                               const std::vector<_FPOINT>* polygon, HxProgress* progress) const {
  // The cast picks the HxArray overload; a bare nullptr would fit both overloads and not compile.
  if (!polygon)
    return ExportText(path, coordDecimals, heightDecimals, flags, static_cast<const HxArray<_FPOINT>*>(nullptr),
                      progress);
  HxArray<_FPOINT> ring;
  for (const _FPOINT& p : *polygon) ring.Add(p);
  return ExportText(path, coordDecimals, heightDecimals, flags, &ring, progress);
}

std::unique_ptr<KvtHMesh> KvtHMeshBuffer::ToMesh(const KvtHMeshMgr& project) const {
  if (m_nWidth <= 0 || m_nHeight <= 0 || !m_pCells) return nullptr;
  CoordInfo frame;
  frame.SetData(project.Info());
  auto mesh = std::make_unique<KvtHMesh>();
  KvtDb* table = m_pDb ? m_pDb->Dup(KvtDb::kDupWhole) : nullptr;
  if (!mesh->Create(frame.Info().CoordType, m_Area, m_fHeightFactor, project.GetMinCellSize(), nullptr, m_nWidth,
                    m_nHeight, table))
    return nullptr;
  mesh->SetKeiUtmZone(frame.GetRectKei(), frame.GetUtmZone());
  mesh->SetJgd(frame.GetDatum());
  // Window ends are inclusive: a 10 x 5 buffer passes (0, 0, 9, 4). Cells still kHMeshNotSet are
  // skipped and keep what Create gave them.
  mesh->CopyFromBuffer(_LRECT(0, 0, m_nWidth - 1, m_nHeight - 1), this, 0, 0);
  // Has to follow the copy, as the range depends on the cells just written.
  mesh->UpdateMinMax();
  return mesh;
}
