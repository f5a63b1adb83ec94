// The project's operations over its undo and redo stores, and the document
// replacements the restores use.
#include <memory>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "project/KvtMgr.h"
#include "project/KvtUndo.h"

int KvtMgr::IsUndoEnabled() const { return m_pUndo->IsEnabled(); }

// Both stores are emptied only when the state really changes; enabling undo that is already on
// keeps the recorded steps. The result is the earlier state, which a caller can hand back later.
int KvtMgr::EnableUndo(int on) {
  const int previous = m_pUndo->IsEnabled();
  // Compares truth values, because any nonzero number means on: a request of 2 against a state of
  // 1 is no change.
  if ((on != 0) != (previous != 0)) {
    m_pUndo->Reset();
    m_pRedo->Reset();
    m_pUndo->SetEnabled(on);
    m_pRedo->SetEnabled(on);
  }
  return previous;
}

// Switches both stores without the Reset calls that EnableUndo makes. The returned state lets a
// caller suspend recording and put it back afterwards.
int KvtMgr::SetUndoEnabled(int on) {
  const int previous = m_pUndo->IsEnabled();
  m_pUndo->SetEnabled(on);
  m_pRedo->SetEnabled(on);
  return previous;
}

void KvtMgr::ResetUndo() {
  // The state is read before the resets and set again after them, so the outcome does not depend
  // on what Reset does to the enabled flag.
  const int state = m_pUndo->IsEnabled();
  m_pUndo->Reset();
  m_pRedo->Reset();
  m_pUndo->SetEnabled(state);
  m_pRedo->SetEnabled(state);
}

int KvtMgr::GetUndoName(std::u16string& name) const { return m_pUndo->GetLastName(name); }
int KvtMgr::GetRedoName(std::u16string& name) const { return m_pRedo->GetLastName(name); }
const std::vector<UndoInfo>& KvtMgr::GetUndoSteps() const { return m_pUndo->GetSteps(); }
const std::vector<UndoInfo>& KvtMgr::GetRedoSteps() const { return m_pRedo->GetSteps(); }

// Builds the step's record and passes it on. A null name becomes an empty one, and without a view
// the record keeps its default view.
int KvtMgr::BeginUndoStep(const char16_t* name, const HxRotRect* view) {
  UndoInfo step;
  step.name = name ? name : u"";
  if (view) step.view = *view;
  step.time = KvtBase::NowAsOleDate();
  return BeginUndoStepInfo(step);
}

int KvtMgr::BeginUndoStepInfo(const UndoInfo& step) {
  if (!m_pUndo->IsEnabled()) return 0;
  // A new step makes the redo steps obsolete, since they apply to the state before it. The enabled
  // check comes first, so with undo off the redo store is left alone and 0 is returned.
  m_pRedo->Reset();
  return m_pUndo->BeginStep(&step);
}

// Both view calls act on the last step of the undo store and return 0 while undo is off.
int KvtMgr::SetUndoView(const HxRotRect& view) { return m_pUndo->IsEnabled() ? m_pUndo->SetLastView(view) : 0; }
int KvtMgr::ExtendUndoView(const HxRotRect& view) {
  return m_pUndo->IsEnabled() ? m_pUndo->ExtendLastView(view) : 0;
}

// Undo and Redo are mirror images: each replays its own store and hands the other one to Replay as
// the counterpart. Neither goes through BeginUndoStep, which would empty the redo store.
int KvtMgr::Undo(std::vector<_UNDOREC>* headers, UndoInfo* step) {
  return m_pUndo->Replay(headers, m_pRedo.get(), step);
}
int KvtMgr::Redo(std::vector<_UNDOREC>* headers, UndoInfo* step) {
  return m_pRedo->Replay(headers, m_pUndo.get(), step);
}
// Passes no counterpart store, so the replayed step leaves nothing for Redo.
int KvtMgr::UndoNoRedo(std::vector<_UNDOREC>* headers, UndoInfo* step) {
  return m_pUndo->Replay(headers, nullptr, step);
}

// ---- capture forwards ------------------------------------------------------------------------------

int KvtMgr::UndoSaveNode(int layerId, int id) { return m_pUndo->SaveNode(layerId, id); }
// The capture calls go to the undo store alone and return its result. They make no enabled check
// of their own, unlike BeginUndoStepInfo and the view calls, and leave that to the store.
int KvtMgr::UndoSaveArc(int layerId, int id) { return m_pUndo->SaveArc(layerId, id); }
int KvtMgr::UndoSavePoint(int layerId, int id) { return m_pUndo->SavePoint(layerId, id); }
int KvtMgr::UndoSaveNrmPnt(int layerId, int id) { return m_pUndo->SaveNrmPnt(layerId, id); }
int KvtMgr::UndoSavePolygon(int layerId, int id) { return m_pUndo->SavePolygon(layerId, id); }
int KvtMgr::UndoSaveUnion(int layerId, int kind, int id) { return m_pUndo->SaveUnion(layerId, kind, id); }
int KvtMgr::UndoSaveQShapeElm(int index) { return m_pUndo->SaveQShapeElm(index); }
int KvtMgr::UndoSaveEShapeElmBase(int docId, int slot) { return m_pUndo->SaveEShapeElmBase(docId, slot); }
int KvtMgr::UndoSaveEShapeElm(int docId, int slot) { return m_pUndo->SaveEShapeElm(docId, slot); }
int KvtMgr::UndoSaveRecord(int docId, int tableKind, int row, const std::vector<int>* fields) {
  return m_pUndo->SaveRecord(docId, tableKind, row, fields);
}
int KvtMgr::UndoSaveTable(int layerId, int tableKind) { return m_pUndo->SaveTable(layerId, tableKind); }
int KvtMgr::UndoSaveLayer(int layerId) { return m_pUndo->SaveLayer(layerId); }
int KvtMgr::UndoSaveBkImage(int layerId, const RECT* rect) { return m_pUndo->SaveBkImage(layerId, rect); }
int KvtMgr::UndoSaveMeshCell(int layerId, int index) { return m_pUndo->SaveMeshCell(layerId, index); }
int KvtMgr::UndoSavePicture(int pictureId) { return m_pUndo->SavePicture(pictureId); }
int KvtMgr::UndoSaveElmMove(int layerId, int kind, int before, int after) {
  return m_pUndo->SaveElmMove(layerId, kind, before, after);
}
int KvtMgr::UndoSaveEShapeElmMove(int docId, int before, int after) {
  return m_pUndo->SaveEShapeElmMove(docId, before, after);
}
// The Added calls report something new by its id, index or slot, so the item must already have
// that number when the call is made.
int KvtMgr::UndoAddedNode(int layerId, int id) { return m_pUndo->AddedNode(layerId, id); }
int KvtMgr::UndoAddedArc(int layerId, int id) { return m_pUndo->AddedArc(layerId, id); }
int KvtMgr::UndoAddedPoint(int layerId, int id) { return m_pUndo->AddedPoint(layerId, id); }
int KvtMgr::UndoAddedNrmPnt(int layerId, int id) { return m_pUndo->AddedNrmPnt(layerId, id); }
int KvtMgr::UndoAddedPolygon(int layerId, int id) { return m_pUndo->AddedPolygon(layerId, id); }
int KvtMgr::UndoAddedUnion(int layerId, int kind, int id) { return m_pUndo->AddedUnion(layerId, kind, id); }
int KvtMgr::UndoAddedQShapeElm(int index) { return m_pUndo->AddedQShapeElm(index); }
int KvtMgr::UndoAddedEShapeElm(int docId, int slot) { return m_pUndo->AddedEShapeElm(docId, slot); }
int KvtMgr::UndoAddedMeshCell(int layerId, int index) { return m_pUndo->AddedMeshCell(layerId, index); }
int KvtMgr::UndoAddedPicture(int pictureId) { return m_pUndo->AddedPicture(pictureId); }

// ---- replacements used by the restores ---------------------------------------------------------------

int KvtMgr::RestoreLayer(int id, KvtLayer* layer) {
  // With a null layer or an unknown ID the function returns before it touches anything, so the
  // caller still holds the layer.
  KvtLayer* old = layer ? GetLayerById(id) : nullptr;
  if (!old) return 0;
  // The path and the background image's embedded flag are taken from the layer being replaced, not
  // from the restored one. This must happen while the old layer is still in place.
  layer->SetPathName(old->GetPathName());
  LayerBkImage image = layer->GetBkImageInfo();
  image.bEmbedded = old->GetBkImageInfo().bEmbedded;
  layer->SetBkImageInfo(image);
  // Read before the replacement, which may change the base layer; the role is given back to the
  // same ID below.
  const bool wasBase = GetBaseLayerId() == id;
  // The new layer and its tables take the old one's IDs.
  if (!ReplaceLayer(id, layer, 1)) return 0;
  // Owns the old layer until the function returns. It is therefore destroyed only after the base
  // layer is set and the layer list rebuilt, so neither step meets a dangling pointer.
  const std::unique_ptr<KvtLayer> replaced(old);  // came back from the tree
  if (wasBase) SetBaseLayer(id, 0);
  RebuildLayerList();
  return 1;
}

int KvtMgr::ReplaceLayerTable(int layerId, int kind, KvtDb* table) {
  KvtLayer* layer = table ? GetLayerById(layerId) : nullptr;
  // Replaces only a table that is there: a layer without one of this kind gives 0, as do a null
  // table and an unknown layer ID.
  if (!layer || !layer->GetDb(kind)) return 0;
  if (!layer->SetDb(kind, table, 3)) return 0;
  // The path is cleared only after the layer has taken the table; on a refusal the table keeps its
  // path.
  table->SetPathName(u"");
  return 1;
}
