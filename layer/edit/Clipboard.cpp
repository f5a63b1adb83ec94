// The layer clipboard (see Clipboard.h).
#include "layer/edit/Clipboard.h"

#include <memory>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/SplineFitMap.h"
#include "layer/edit/EditSteps.h"
#include "layer/flags/ElementFlags.h"
#include "layer/io/FileIo.h"
#include "layer/io/LayerFiles.h"
#include "layer/search/SelectRelation.h"
#include "layer/search/SelectionTables.h"
#include "layer/topology/TopologySteps.h"
#include "util/HxMemFile.h"

// The block is taken by value and moved in, so the lock is held for a pointer swap and not for
// copying the bytes.
void LayerClipboard::Put(const std::u16string& format, std::vector<BYTE> block) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_blocks[format] = std::move(block);
}

// Returns a copy made while the lock is still held, so the caller can go on reading it while
// another thread replaces or clears the block.
std::vector<BYTE> LayerClipboard::Get(const std::u16string& format) const {
  std::lock_guard<std::mutex> hold(m_lock);
  auto it = m_blocks.find(format);
  return it == m_blocks.end() ? std::vector<BYTE>() : it->second;
}

void LayerClipboard::Clear() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_blocks.clear();
}

// The static is built on the first call, which the language makes safe when several threads arrive
// at once.
LayerClipboard& LayerClipboard::Default() {
  static LayerClipboard store;
  return store;
}

namespace {

// Walks the IDs upwards and hands each live selected element to `del`. The table count is read
// again on each pass, so the bound follows whatever `del` does to the table.
template <class Delete>
int DeleteSelected(KvtLayer& layer, int kind, HxArray<int>* deleted, Delete del) {
  int n = 0;
  for (int id = 1; id <= layer.GetTableCount(kind); ++id) {
    if (!layer.IsLive(kind, id, 0) || !layer.TestElementFlags(kind, id, ELEM_SELECTED)) continue;
    const int ok = del(id);
    // Cleared before the result is tested, so an element that could not be deleted does not stay
    // selected either.
    ChangeFlags(layer, kind, id, ELEM_SELECTED, 0);
    if (!ok) continue;
    ++n;
    if (deleted) deleted->Add(id);
  }
  return n;
}

template <class Delete>
int DeleteAll(KvtLayer& layer, int kind, Delete del) {
  int n = 0;
  for (int id = 1; id <= layer.GetTableCount(kind); ++id)
    if (layer.IsLive(kind, id, 0) && del(id)) ++n;
  return n;
}

}  // namespace

int DeleteSelectedArcs(KvtLayer& layer, HxArray<int>* deleted) {
  return DeleteSelected(layer, KIND_ARC, deleted, [&](int id) { return LayerEditSteps::DeleteArc(layer, id); });
}

int DeleteSelectedPnts(KvtLayer& layer, HxArray<int>* deleted) {
  return DeleteSelected(layer, KIND_PNT, deleted, [&](int id) { return LayerEditSteps::DeletePnt(layer, id); });
}

// The bits combine: 0x900 deletes the arcs (0x100) and then the points (0x800) and returns the
// sum. A nonzero mask with none of the four bits deletes nothing and gives 0; it does not fall
// back to the selection.
int DeleteByKind(KvtLayer& layer, int mask) {
  if (mask == 0) return DeleteSelectedArcs(layer, nullptr) + DeleteSelectedPnts(layer, nullptr);
  int n = 0;
  if (mask & 0x100) n += DeleteAll(layer, KIND_ARC, [&](int id) { return LayerEditSteps::DeleteArc(layer, id); });
  if (mask & 0x400) n += DeleteAll(layer, KIND_POL, [&](int id) { return LayerTopologySteps::DeletePol(layer, id); });
  if (mask & 0x800) n += DeleteAll(layer, KIND_PNT, [&](int id) { return LayerEditSteps::DeletePnt(layer, id); });
  if (mask & 0x2000)
    n += DeleteAll(layer, KIND_NRMPNT, [&](int id) { return LayerEditSteps::DeleteNrmPnt(layer, id); });
  return n;
}

std::vector<BYTE> CopyToClipboard(KvtLayer& layer, int* count, int arcs, int polygons, int points) {
  // Polygons are described by their arcs, so asking for them without arcs is the same as not
  // asking.
  const int withPolygons = polygons && arcs;
  if (count) *count = 0;
  // The selection is widened and cut down on a copy: the layer is only read.
  std::unique_ptr<KvtLayer> work = DupToWorkOn(layer);
  if (!work) return {};
  KvtLayer& w = *work;
  HxArray<int> selectedArcs;
  // Listed before FlagPolArcs widens the arc selection below, so the list holds the arcs the
  // caller had selected.
  CollectByFlags(w, KIND_ARC, ELEM_SELECTED, selectedArcs);
  // Node selections of the caller are dropped; the nodes that travel are picked again from the arc
  // ends.
  ChangeKindFlags(w, KIND_NODE, ELEM_SELECTED, 0);
  if (arcs) {
    for (int i = 0; i < selectedArcs.GetSize(); ++i)
      if (const _ARC* a = w.GetArc(selectedArcs[i], 0)) {
        ChangeFlags(w, KIND_NODE, a->N1, 0, ELEM_SELECTED);
        ChangeFlags(w, KIND_NODE, a->N2, 0, ELEM_SELECTED);
      }
    SelectionToDb(w, KIND_NODE);
    SelectionToDb(w, KIND_ARC);
  } else {
    ChangeKindFlags(w, KIND_ARC, ELEM_SELECTED, 0);
  }
  if (withPolygons) {
    FlagPolArcs(w, ELEM_SELECTED);
    SelectionToDb(w, KIND_POL);
  } else {
    ChangeKindFlags(w, KIND_POL, ELEM_SELECTED, 0);
  }
  if (points)
    SelectionToDb(w, KIND_PNT);
  else
    ChangeKindFlags(w, KIND_PNT, ELEM_SELECTED, 0);

  CMemFile file;
  const int written = KvtLayerFileIo::WriteSelected(w, &file);
  std::vector<BYTE> block;
  if (written && file.GetLength() > 0) {
    // The buffer belongs to the memory file and goes with it, so the bytes are copied out before
    // returning.
    const BYTE* data = file.GetBufferPtr();
    block.assign(data, data + file.GetLength());
  }
  // Counted on the untouched layer, not on the working copy, so arcs flagged just for a polygon
  // and the end nodes do not add to it: 3 arcs, 1 polygon and 2 points selected give 6.
  if (count && !block.empty()) {
    if (arcs) *count += CountFlaggedElements(layer, KIND_ARC, ELEM_SELECTED);
    if (withPolygons) *count += CountFlaggedElements(layer, KIND_POL, ELEM_SELECTED);
    if (points) *count += CountFlaggedElements(layer, KIND_PNT, ELEM_SELECTED);
  }
  return block;
}

int PasteFromMemory(KvtLayer& layer, const std::vector<BYTE>& block) {
  if (block.empty()) return 0;
  // The memory file wants a writable buffer and the block is const. This private copy is declared
  // before the file, so it also outlives it.
  std::vector<BYTE> bytes(block);
  CMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
  auto source = std::make_unique<KvtLayer>();
  int error = 0;
  // The block is read into a layer of its own first; a failure here returns before the target has
  // been touched.
  if (!ReadBinary(*source, &file, &error, nullptr)) return 0;
  // The first node ID a paste can append: with 10 nodes in the table it is 11. The value copying
  // below starts there, so nodes with lower IDs are not searched.
  const int first = layer.GetTableCount(KIND_NODE) + 1;
  int added = 0;
  std::vector<int> newArcs;
  for (int i = 1; i <= source->GetTableCount(KIND_ARC); ++i) {
    if (!source->GetArc(i, 0)) continue;
    const int c = LayerEditSteps::CopyArcFrom(layer, source.get(), i);
    if (c <= 0) continue;
    // The pasted shape record is as new as its arc, so that it stays in use.
    if (SplineFitMap* fits = layer.GetSplineFits(); fits && fits->Lookup(c))
      fits->SetTime(c, static_cast<uint32_t>(layer.GetArc(c)->TM));
    newArcs.push_back(c);
    ++added;
  }
  // Runs after the loop because CopyArcFrom writes the source's values into every field of the
  // same name, which would overwrite numbers given earlier.
  if (KvtDb* t = layer.GetDb(KIND_ARC)) t->RenumberAutoFields();
  for (int i = 1; i <= source->GetTableCount(KIND_PNT); ++i)
    if (source->GetPnt(i, 0) && LayerEditSteps::CopyPntFrom(layer, source.get(), i) > 0) ++added;
  if (KvtDb* t = layer.GetDb(KIND_PNT)) t->RenumberAutoFields();
  if (!newArcs.empty()) {
    // Must come before the values are copied: only the nodes left after merging should receive
    // them.
    LayerTopologySteps::MergeCoincidentNodes(layer, &newArcs, 0, 0);
    for (int j = 1; j <= source->GetTableCount(KIND_NODE); ++j) {
      const _NODE* from = source->GetNode(j, 0);
      if (!from) continue;
      // Source node IDs mean nothing in the target, so nodes are matched by position. The first
      // live node at the point takes the values and ends the search. Nodes are not counted in the
      // result.
      for (int n = first; n <= layer.GetTableCount(KIND_NODE); ++n) {
        const _NODE* to = layer.GetNode(n, 0);
        if (!to || !layer.IsSamePoint(to->P, from->P)) continue;
        LayerEditSteps::CopyNodeAttrFrom(layer, n, source.get(), j);
        break;
      }
    }
    if (KvtDb* t = layer.GetDb(KIND_NODE)) t->RenumberAutoFields();
  }
  return added;
}

int CopyClipboard(KvtLayer& layer, LayerClipboard* store) {
  int count = 0;
  std::vector<BYTE> block = CopyToClipboard(layer, &count, 1, 1, 1);
  // A failed copy leaves the block already in the store as it was, and the count is 0.
  if (block.empty()) return count;
  (store ? *store : LayerClipboard::Default()).Put(kLayerClipFormat, std::move(block));
  return count;
}

int PasteClipboard(KvtLayer& layer, LayerClipboard* store) {
  // A format that was never put yields an empty block, for which PasteFromMemory returns 0.
  return PasteFromMemory(layer, (store ? *store : LayerClipboard::Default()).Get(kLayerClipFormat));
}

int CutClipboard(KvtLayer& layer, LayerClipboard* store) {
  // Nothing is deleted unless something was copied, so a failed write cannot lose elements. The
  // result is the number of arcs and points deleted, which can differ from the number copied,
  // since polygons count only in the latter.
  if (!CopyClipboard(layer, store)) return 0;
  return DeleteByKind(layer, 0);
}
