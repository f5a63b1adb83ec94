// The named members of KvtMgr that callers outside project/ (the server, the
// renderer, the tools, the tests) use, each a one-line forwarder to the
// operation of its folder: project/undo/ (the undo and redo stores),
// project/dispmode/ (the display-mode copies), project/io/ (the file entry
// points, the readers and writers of every version, the XML description)
// and project/ops/ (extent, root layer, duplication). Nothing but forwarders
// belongs here; the project's own code calls the operations directly.
#include "project/KvtMgr.h"
#include "project/KvtUndo.h"
#include "project/io/ProjectFile.h"
#include "project/io/KvtPrjNetLinked.h"
#include "project/io/KvtPrjXmlWrite.h"
#include "project/ops/ProjectDup.h"
#include "project/ops/ProjectExtent.h"
#include "project/dispmode/ProjectDispModes.h"
#include "project/undo/ProjectUndo.h"
#include "util/HxRoad.h"

// ---- display-mode copies (project/dispmode/) ---------------------------------------------------------

void KvtMgr::SetDispMode(KvtDispMode* mode) { KvtPrjSetDispMode(*this, mode); }

// ---- undo and redo stores (project/undo/) ---------------------------------------------------------

int KvtMgr::IsUndoEnabled() const { return m_pUndo->IsEnabled(); }
int KvtMgr::EnableUndo(int on) { return KvtPrjEnableUndo(*this, on); }
int KvtMgr::GetUndoName(std::u16string& name) const { return m_pUndo->GetLastName(name); }
int KvtMgr::GetRedoName(std::u16string& name) const { return m_pRedo->GetLastName(name); }
const std::vector<UndoInfo>& KvtMgr::GetUndoSteps() const { return m_pUndo->GetSteps(); }
const std::vector<UndoInfo>& KvtMgr::GetRedoSteps() const { return m_pRedo->GetSteps(); }
int KvtMgr::BeginUndoStep(const char16_t* name, const HxRotRect* view) {
  return KvtPrjBeginUndoStep(*this, name, view);
}
int KvtMgr::SetUndoView(const HxRotRect& view) { return m_pUndo->IsEnabled() ? m_pUndo->SetLastView(view) : 0; }
int KvtMgr::ExtendUndoView(const HxRotRect& view) { return m_pUndo->IsEnabled() ? m_pUndo->ExtendLastView(view) : 0; }
int KvtMgr::Undo(std::vector<_UNDOREC>* headers, UndoInfo* step) {
  return m_pUndo->Replay(headers, m_pRedo.get(), step);
}
int KvtMgr::Redo(std::vector<_UNDOREC>* headers, UndoInfo* step) {
  return m_pRedo->Replay(headers, m_pUndo.get(), step);
}
int KvtMgr::UndoNoRedo(std::vector<_UNDOREC>* headers, UndoInfo* step) {
  return m_pUndo->Replay(headers, nullptr, step);
}
int KvtMgr::UndoSaveNode(int layerId, int id) { return m_pUndo->SaveNode(layerId, id); }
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

// ---- project files (project/io/) ---------------------------------------------------------------------

BOOL KvtMgr::ReadBinary(CFile* file, int* error, HxProgress* progress) {
  return KvtPrjReadBinary(*this, file, error, progress);
}
BOOL KvtMgr::WriteBinary(CFile* file, int* error, HxProgress* progress) {
  return KvtPrjWriteBinary(*this, file, error, progress);
}
BOOL KvtMgr::LoadFile(const std::u16string& path, int* error, HxProgress* progress) {
  // The project's own name is its caller's: a relative one is taken against the current folder.
  return KvtPrjLoadFile(*this, HxRoadCallerName(path), error, progress);
}
BOOL KvtMgr::Save(const std::u16string& path, int* error, HxProgress* progress) {
  return SaveFile(path, nullptr, 0, error, progress);
}
BOOL KvtMgr::SaveFile(const std::u16string& path, int* generation, unsigned flags, int* error,
                      HxProgress* progress) {
  return KvtPrjSaveFile(*this, path, generation, flags, error, progress);
}
BOOL KvtMgr::SaveWithPathMap(const std::u16string& path, const std::vector<std::u16string>& pairs, int* error,
                             HxProgress* progress) {
  return KvtPrjSaveWithPathMap(*this, path, pairs, error, progress);
}
int KvtMgr::ReadFile(CFile* file, int* error, HxProgress* progress) {
  return KvtPrjReadFile(*this, file, error, progress);
}
int KvtMgr::ReadInfoFromPath(const std::u16string& path, int* error) { return KvtPrjReadInfoFromPath(*this, path, error); }
int KvtMgr::ListMemberFiles(const std::u16string& path, std::vector<std::u16string>& out) {
  return KvtPrjListMemberFiles(path, out);
}
int64_t KvtMgr::DownloadNetFile(const char16_t* path, std::u16string& out, int flags, HxProgress* progress) {
  return KvtPrjDownloadNetFile(*this, path, out, flags, progress);
}
BOOL KvtMgr::WriteXmlBody(HxXmlWriter* writer, int depth, HxProgress* progress) {
  return KvtPrjWriteXml(*this, writer, depth, progress);
}
void KvtMgr::OnXmlStart(COXParserElement* element, KvtBaseParser* parser) { KvtPrjOnXmlStart(*this, element, parser); }
int KvtMgr::OnXmlElement(COXParserElement* element, KvtBaseParser* parser) {
  return KvtPrjOnXmlElement(*this, element, parser);
}
void KvtMgr::OnXmlClose(KvtBaseParser* parser) { KvtPrjOnXmlClose(*this, parser); }

// ---- extent, root layer and duplication (project/ops/) -------------------------------------------------

int KvtMgr::GetAllArea(HxRotRect& out) { return KvtPrjFolderArea(*this, m_pLayerFolder.get(), out); }
int KvtMgr::GetAllCoordInfo(_COORDINFO& out) { return KvtPrjFolderCoordInfo(*this, m_pLayerFolder.get(), out); }
KvtMgr* KvtMgr::Dup(int mask, int mode) { return KvtPrjDup(*this, mask, mode); }
