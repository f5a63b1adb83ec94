// Tiling of a layer: a grid of equal tiles over its frame's extent, each
// a layer of its own titled and named by its row and column, made by the
// rectangle extractions, or by cutting copies of the whole layer down.
#include "db/KvtDb.h"
#include "geom/Outcode.h"
#include "image/KvtImage.h"
#include "layer/KvtLayer.h"
#include "layer/edit/EditSteps.h"
#include "layer/flags/ElementFlags.h"
#include "layer/io/FileIo.h"
#include "layer/io/LayerFiles.h"
#include "layer/ops/BkImageOps.h"
#include "layer/ops/WholeLayerOps.h"
#include "layer/topology/Topology.h"
#include "layer/topology/TopologySteps.h"
#include "util/HxPath.h"
#include <cstring>
#include <string>
#include <utility>

namespace {

// Decimal digits and the minus sign are plain ASCII, so widening char by char gives the same text
// in UTF-16.
std::u16string Number(int v) {
  const std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

}  // namespace

// Row 0 is the bottom row, since y grows upwards from e.y1. The last column and row take their far
// edge from the extent itself instead of adding a rounded width: with x from 0 to 10 and 3
// columns, column 2 runs from 6.667 to exactly 10, so nothing on the extent's edge drops out
// through rounding. Both counts must be above zero, which the callers check or their loops ensure.
_FRECT GetTile(const _FRECT& e, int columns, int rows, int c, int r) {
  const double w = (e.x2 - e.x1) / columns, h = (e.y2 - e.y1) / rows;
  _FRECT t(e.x1 + w * c, e.y1 + h * r, 0, 0);
  t.x2 = c == columns - 1 ? e.x2 : t.x1 + w;
  t.y2 = r == rows - 1 ? e.y2 : t.y1 + h;
  return t;
}

// Rows and columns are counted from 1 in the name, row first: "plan.kvt" with r = 0 and c = 2
// becomes "plan-1-3.kvt". An empty path stays empty, so a layer that was never given a path yields
// tiles without one.
std::u16string TilePath(const std::u16string& path, int r, int c) {
  if (path.empty()) return path;
  HxPathParts parts(path.c_str());
  return std::u16string(parts.Drive()) + parts.Folder() + parts.Name() + u"-" + Number(r + 1) + u"-" +
         Number(c + 1) + parts.Extension();
}

namespace {

void NameTile(KvtLayer& layer, KvtLayer& tile, int r, int c) {
  tile.SetTitle(layer.GetTitle() + u" " + Number(r + 1) + u"-" + Number(c + 1));
  tile.SetPathName(TilePath(layer.GetPathName(), r, c));
  // The image path gets the same suffix as the layer path, so that the tiles do not all name the
  // one image file of the whole layer.
  if (tile.GetBkImageObject() && !layer.GetBkImageInfo().ImagePath.empty()) {
    LayerBkImage info = tile.GetBkImageInfo();
    info.ImagePath = TilePath(layer.GetBkImageInfo().ImagePath, r, c);
    tile.SetBkImageInfo(info);
  }
}

// `arcAllowance` is the number of live arcs a tile may hold and still count as empty. Excluded
// polygons do not count as content, but a single point does, and so does a mesh cell when
// `lookAtCells` is set.
bool TileIsEmpty(const KvtLayer& tile, int arcAllowance, bool lookAtCells) {
  if (CountLiveElements(tile, KIND_ARC) > arcAllowance || tile.AnyPoint()) return false;
  for (int i = 1; i <= tile.GetTableCount(KIND_POL); ++i)
    if (const _POL* p = tile.GetPol(i, 0); p && !(p->Flag & ELEM_EXCLUDED)) return false;
  return !(lookAtCells && tile.AnyMeshCell());
}

_FRECT FrameExtent(const KvtLayer& layer) {
  _FRECT e(0, 0, 0, 0);
  layer.GetBounds(e);
  return e;
}

}  // namespace

// Element numbers start at 1 and the table count includes slots that are no longer live, so the
// slots have to be tested one by one.
int CountLiveElements(const KvtLayer& layer, int kind) {
  int n = 0;
  for (int i = 1; i <= layer.GetTableCount(kind); ++i) n += layer.IsLive(kind, i, 0) ? 1 : 0;
  return n;
}

// Null has three causes here: a count that is not positive, an extraction that gave nothing, or an
// empty tile without TILE_KEEP_EMPTY. A caller cannot tell them apart. `c` and `r` count from 0
// and are not checked against the grid.
std::unique_ptr<KvtLayer> ExtractTile(KvtLayer& layer, int columns, int rows, int c, int r, int options) {
  if (columns <= 0 || rows <= 0) return nullptr;
  const _FRECT rect = GetTile(FrameExtent(layer), columns, rows, c, r);
  int modeBit = options & TILE_MODE1;
  std::unique_ptr<KvtLayer> tile;
  if (options & TILE_WHOLE) {
    tile.reset(ExtractRectWhole(layer, rect, 0, nullptr));
    // Whole extraction takes no mode, so the bit is cleared and the emptiness test below allows no
    // arcs at all.
    modeBit = 0;
  } else {
    tile.reset(ExtractRect(layer, rect, 1, modeBit ? 1 : 0, nullptr));
  }
  if (!tile) return nullptr;
  // The tests run from left to right: a tile is looked into only when empty ones are unwanted and
  // LoadBkImage returned zero. With a non-zero result the tile is kept whatever elements it holds.
  if (!(options & TILE_KEEP_EMPTY) && !KvtLayerFileIo::LoadBkImage(layer, 0) && TileIsEmpty(*tile, modeBit, true))
    return nullptr;
  NameTile(layer, *tile, r, c);
  return tile;
}

// Works like the cutting branch of ExtractTile, but hands `mode` on unchanged and ignores mesh
// cells when judging emptiness. In mode 1 a tile with one live arc and nothing else is still
// empty.
std::unique_ptr<KvtLayer> ExtractTileClipped(KvtLayer& layer, int columns, int rows, int c, int r, int mode,
                                             int keepEmpty) {
  if (columns <= 0 || rows <= 0) return nullptr;
  const _FRECT rect = GetTile(FrameExtent(layer), columns, rows, c, r);
  std::unique_ptr<KvtLayer> tile(ExtractRect(layer, rect, 1, mode, nullptr));
  if (!tile) return nullptr;
  if (!keepEmpty && !KvtLayerFileIo::LoadBkImage(layer, 0) && TileIsEmpty(*tile, mode == 1 ? 1 : 0, false))
    return nullptr;
  NameTile(layer, *tile, r, c);
  return tile;
}

// Tiles are appended row by row from the bottom. A tile that was not made leaves no slot, so a
// position in `out` does not give row and column; the tile's title does.
int SplitIntoTiles(KvtLayer& layer, int columns, int rows, int options, std::vector<std::unique_ptr<KvtLayer>>& out) {
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c)
      if (auto tile = ExtractTile(layer, columns, rows, c, r, options)) out.push_back(std::move(tile));
  return out.empty() ? 0 : 1;
}

// Inserts a vertex where an arc segment enters a tile from outside. The new points lie on existing
// segments, so the shape of the arcs does not change, only their vertex count.
int AddTileBorderVertices(KvtLayer& layer, int columns, int rows) {
  const _FRECT e = FrameExtent(layer);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      const _FRECT t = GetTile(e, columns, rows, c, r);
      for (int i = 1; i <= layer.GetTableCount(KIND_ARC); ++i) {
        // Each insertion starts the arc again; the vertices it may gain are bounded.
        for (int guard = 0; guard < 1 << 20; ++guard) {
          // The arc is fetched afresh each round, because the insertion before may have moved its
          // vertex array and raised nAP.
          _ARC* a = layer.GetArc(i, 0);
          if (!a || !a->AP) break;
          if (!PointOutcodeXY(a->Box.x1, a->Box.y1, t) && !PointOutcodeXY(a->Box.x2, a->Box.y2, t)) break;
          int first = -1;
          for (int k = 0; k < a->nAP && first < 0; ++k)
            if (!PointOutcode(a->AP[k], t)) first = k;
          if (first < 0) break;
          bool inserted = false;
          for (int k = 0; k + 1 < a->nAP && !inserted; ++k) {
            const _FPOINT p = a->AP[k], q = a->AP[k + 1];
            const unsigned cp = PointOutcode(p, t), cq = PointOutcode(q, t);
            // Segments that start inside the tile are passed over, as are those with both ends
            // beyond the same side, which cannot enter it. A segment leaving this tile for a
            // neighbour is met again there, with its start outside.
            if (!cp || (cp & cq)) continue;
            _FPOINT m = p;
            // The start is moved to one side per round. With a tile from (0,0) to (10,10), the
            // segment (-2,-4) to (6,4) first gains (0,-2), still below; the next round starts from
            // that vertex and gains (2,0). The divisor cannot be zero: p lies beyond this side and
            // q, by the test above, does not.
            if (cp & OUTCODE_LEFT) {
              m.x = t.x1;
              m.y = p.y + (q.y - p.y) * (t.x1 - p.x) / (q.x - p.x);
            } else if (cp & OUTCODE_RIGHT) {
              m.x = t.x2;
              m.y = p.y + (q.y - p.y) * (t.x2 - p.x) / (q.x - p.x);
            } else if (cp & OUTCODE_BELOW) {
              m.y = t.y1;
              m.x = p.x + (q.x - p.x) * (t.y1 - p.y) / (q.y - p.y);
            } else {
              m.y = t.y2;
              m.x = p.x + (q.x - p.x) * (t.y2 - p.y) / (q.y - p.y);
            }
            // A crossing that coincides with an end of the segment adds nothing. Without this test
            // the same vertex would be inserted again each round until the guard ran out.
            if (layer.IsSamePoint(m, p) || layer.IsSamePoint(m, q)) continue;
            auto* grown = static_cast<_FPOINT*>(
                layer.ReallocMem(a->AP, a->nAP * static_cast<int>(sizeof(_FPOINT)),
                                 (a->nAP + 1) * static_cast<int>(sizeof(_FPOINT))));
            if (!grown) break;
            a->AP = grown;
            // Opens a gap after vertex k. With nAP = 4 and k = 1, the two vertices 2 and 3 move to
            // 3 and 4, and the new one goes to 2.
            std::memmove(a->AP + k + 2, a->AP + k + 1, sizeof(_FPOINT) * static_cast<size_t>(a->nAP - k - 1));
            a->AP[k + 1] = m;
            ++a->nAP;
            inserted = true;
          }
          if (!inserted) break;
        }
      }
    }
  return 1;
}

// Unlike SplitIntoTiles, this puts a null entry into `out` for a tile that is empty or could not
// be copied. Starting from an empty vector, tile (r, c) is therefore at index r * columns + c, and
// callers must test each entry.
int CutIntoTiles(KvtLayer& layer, int columns, int rows, int rebuild, int keepEmpty,
                 std::vector<std::unique_ptr<KvtLayer>>& out) {
  if (columns <= 0 || rows <= 0) return 0;
  // The arc sides and border vertices go into a copy the tiles are cut from:
  // the layer itself is only read.
  std::unique_ptr<KvtLayer> work = DupToWorkOn(layer);
  if (!work) return 0;
  LayerTopologySteps::UpdateArcSides(*work, 0);
  AddTileBorderVertices(*work, columns, rows);
  const _FRECT e = FrameExtent(layer);
  size_t made = 0;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      // Each tile begins as a full copy of the prepared layer and is then cleared outside its
      // rectangle, so the memory needed for a moment is that of the whole layer, not of one tile.
      std::unique_ptr<KvtLayer> tile(Dup(std::as_const(*work), KvtLayer::kDupWhole));
      if (!tile) {
        out.push_back(nullptr);
        continue;
      }
      _COORDINFO frame;
      if (tile->GetTileFrame(c, r, columns, rows, frame)) tile->SetData(frame);
      NameTile(layer, *tile, r, c);
      ClearOutsideRect(*tile, GetTile(e, columns, rows, c, r), 0, 0, nullptr);
      if (!keepEmpty && !tile->AnyArc() && !tile->AnyPoint()) {
        out.push_back(nullptr);
        continue;
      }
      if (rebuild) {
        AddFrameBorder(*tile, 0);
        if (tile->AnyArc()) {
          _POLBUILDSTAT stat{};
          RebuildPolygons(*tile, 16, 1, 1, &stat, nullptr);
          ChangeAllFlags(*tile, ELEM_ERROR, 0);
          for (int k = 1; k <= tile->GetTableCount(KIND_POL); ++k) {
            const _POL* p = tile->GetPol(k, 0);
            if (!p) continue;
            // Rebuilt polygons are new ones, so their attributes are looked up by position: the
            // polygon of the uncut copy under the label point gives its row. Where none is found,
            // the row stays as the rebuild left it.
            const int s = LayerTopologySteps::FindPolAtPoint(*work, p->CP, 0, 0);
            if (s > 0 && tile->GetDb(KIND_POL) && work->GetDb(KIND_POL))
              tile->GetDb(KIND_POL)->CopyRecord(k, s, work->GetDb(KIND_POL));
          }
        }
      }
      LayerEditSteps::Pack(*tile);
      // Image rows count from the top and tile rows from the bottom, hence the subtraction from H
      // - 1. With H = 101 and two rows, r = 0 gives 50 to 100, the lower half, and r = 1 gives 0
      // to 50.
      if (KvtImage* image = LoadBkImageDocument(layer)) {
        const int W = image->GetWidth(), H = KvtImage::GetHeight(image);
        std::unique_ptr<KvtImage> cut(image->Crop(static_cast<int>((W - 1.0) * c / columns + 0.5),
                                                  static_cast<int>((H - 1) - (H - 1.0) * (r + 1) / rows + 0.5),
                                                  static_cast<int>((W - 1.0) * (c + 1) / columns + 0.5),
                                                  static_cast<int>((H - 1) - (H - 1.0) * r / rows + 0.5)));
        if (cut) {
          tile->SetBkImageInfo(layer.GetBkImageInfo());
          AdoptBkImage(*tile, std::move(cut), u"", 1);
        }
      } else {
        // The tile was copied with the layer's image settings; they are reset when no image could
        // be loaded to crop.
        tile->SetBkImageInfo(LayerBkImage());
      }
      out.push_back(std::move(tile));
      ++made;
    }
  return out.empty() ? 0 : 1;
}
