/*
 * Planarises a large layer cell by cell, so that one cell's piece at a time is in memory beside
 * the layer. The first loop extracts the arcs of each grid rectangle, runs AutoCross on them and
 * saves the piece to a private temporary folder. After that loop the layer is emptied, and the
 * second loop appends the arcs and their database records file by file. Nodes are rebuilt last,
 * from the arcs.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "db/KvtDb.h"
#include "geom/ClipSegment.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBounds.h"
#include "layer/edit/EditSteps.h"
#include "layer/ops/Overlay.h"
#include "layer/ops/Planarise.h"
#include "layer/ops/ValidInput.h"
#include "layer/ops/WholeLayerOps.h"
#include "layer/topology/TopologySteps.h"
#include "util/HxProgress.h"
#include "util/HxWideText.h"

namespace {

// A folder of its own under the temporary folder (mkdtemp makes it with
// mode 0700, failing rather than reusing a name), removed with everything
// in it when the object goes.
class PrivateTempFolder {
public:
  PrivateTempFolder() {
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "AutoCrossEx.XXXXXX").string();
    // On an error the folder name is empty and the pattern would be relative to the working
    // directory.
    if (ec) pattern = "/tmp/AutoCrossEx.XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable, terminated buffer.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data())) path = buf.data();
  }
  // A copy would remove the folder while the other object still uses it.
  PrivateTempFolder(const PrivateTempFolder&) = delete;
  PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;
  ~PrivateTempFolder() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  bool Ok() const { return !path.empty(); }
  std::u16string File(int k) const { return HxU16FromUtf8(path + "/AutoCrossEx" + std::to_string(k) + ".nav"); }

private:
  std::string path;
};

std::u16string NumberText(int v) {
  const std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

}  // namespace

// The division by 100000 drops the remainder before the root is rounded: 299999 arcs give 2, root
// 1.41, so 1; 300000 give 3, root 1.73, so 2. From 9100000 on it is 10.
int AutoCrossDivisions(int liveArcs) {
  const int n = static_cast<int>(std::sqrt(static_cast<double>(liveArcs / 100000)) + 0.5);
  return std::clamp(n, 1, 10);
}

KvtLayer* AutoCrossInParts(KvtLayer* layer, int n, int nOpt, HxProgress* progress) {
  if (!layer || !AcceptFiniteInput("AutoCrossInParts", *layer)) return nullptr;
  if (n < 2) return AutoCross(layer, 0, nOpt, nullptr, progress);
  // Each piece is already a private copy, and the result of AutoCross is ignored below, so another
  // copy would be lost.
  nOpt &= ~kCrossOnCopy;
  _FRECT ext;
  GetExtent(*layer, KIND_ARC, 0, 0, ext);
  PrivateTempFolder folder;
  if (!folder.Ok()) return nullptr;
  std::vector<std::u16string> files;
  const double w = ext.x2 - ext.x1, h = ext.y2 - ext.y1;
  const std::u16string total = NumberText(n * n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const int cell = i * n + j;
      if (progress) {
        progress->SetText(u"AutoCrossEx div");
        if (progress->Step(cell, n * n)) return nullptr;
      }
      std::unique_ptr<HxProgress> sub(progress ? progress->CreateChild() : nullptr);
      if (sub) sub->Setup(17, 1, -1, -1, -1);
      // Row i, column j: with n = 3, i = 1 and j = 2 this is cell 5, titled 6/9. Neighbours
      // compute their common edge by the same expression, so no gap opens between them.
      const _FRECT rect(ext.x1 + j * w / n, ext.y1 + i * h / n, ext.x1 + (j + 1) * w / n, ext.y1 + (i + 1) * h / n);
      std::unique_ptr<KvtLayer> piece = ExtractArcsInRect(*layer, rect, sub.get());
      // Tested before the null piece, so that a stop is not taken for an empty cell.
      if (sub && sub->IsCancelled()) return nullptr;
      if (!piece) continue;
      if (sub) sub->SetPos(0);
      piece->SetTitle(layer->GetTitle() + u" " + NumberText(cell + 1) + u"/" + total);
      AutoCross(piece.get(), 0, nOpt, nullptr, sub.get());
      const std::u16string file = folder.File(cell);
      if (!piece->Save(file)) return nullptr;  // nothing changed yet
      files.push_back(file);
    }
  // Every null return lies above this line, while the layer still has its arcs.
  layer->FreeArcs();
  layer->FreeNodes();
  layer->FreePolygons();
  if (progress) {
    progress->SetText(u"AutoCrossEx fixup");
    progress->SetPos(0);
  }
  KvtDb* to = layer->GetDb(KIND_ARC);
  bool stopped = false;
  for (size_t k = 0; k < files.size() && !stopped; ++k) {
    if (progress && progress->Step(static_cast<int>(k), static_cast<int>(files.size()))) break;
    std::unique_ptr<HxProgress> sub(progress ? progress->CreateChild() : nullptr);
    if (sub) sub->Setup(17, 1, -1, -1, -1);
    KvtLayer cellLayer;
    if (!cellLayer.LoadFile(files[k])) continue;
    const int arcs = cellLayer.GetTableCount(KIND_ARC);
    layer->ReserveArcs(arcs);
    KvtDb* from = cellLayer.GetDb(KIND_ARC);
    if (from && to) to->Reserve(to->GetRecordCount() + arcs);
    for (int a = 1; a <= arcs; ++a) {
      // Polls at arcs 1, 65, 129 and so on.
      if (sub && (a & 63) == 1 && sub->Step(a, arcs)) {
        stopped = true;
        break;
      }
      const _ARC* src = cellLayer.GetArc(a);
      if (!src || !src->AP) continue;
      const int id = LayerEditSteps::NewArc(*layer, 1, src->nAP, 0, 0, 0);
      if (!id) {
        stopped = true;
        break;
      }
      _ARC* dst = layer->GetArc(id);
      for (int v = 0; v < src->nAP; ++v) dst->AP[v] = src->AP[v];
      // The record follows its arc from number a in the cell to its new number id.
      if (from && to) to->CopyRecord(id, a, from);
    }
  }
  // Joining at degree-two nodes needs the nodes, which were freed above.
  LayerTopologySteps::BuildNodeHash(*layer, 0, nullptr);
  layer->UpdateAllBounds();
  JoinDegreeTwoNodes(*layer, 0, 0);
  return layer;
}

KvtLayer* AutoCrossEx(KvtLayer* layer, int nOpt, HxProgress* progress) {
  if (!layer) return nullptr;
  return AutoCrossInParts(layer, AutoCrossDivisions(layer->CountArcs()), nOpt, progress);
}
