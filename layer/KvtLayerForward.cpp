// KvtLayer: the thin forwarders. Each member here is one line that hands the
// layer to the operation of the same name in its concept folder; the
// members stay for the callers outside the layer library (and the tests)
// that use the names. The operations themselves live in the folders.
#include "layer/KvtLayer.h"
#include "layer/LayerBounds.h"
#include "layer/edit/ChangeLog.h"
#include "layer/edit/EditSteps.h"
#include "layer/flags/ElementFlags.h"
#include "layer/measure/Areas.h"
#include "layer/mesh/MeshGrid.h"
#include "layer/multiuser/MultiUserSave.h"

// ---- multi-user saving and change tracking (layer/multiuser/MultiUserSave.h) ----
int KvtLayer::BindMultiUserFile(const std::u16string& path) { return ::BindMultiUserFile(*this, path); }
int KvtLayer::MultiUserSave(const std::u16string& path, int* error, HxProgress* progress, KvtLayer** merged) {
  return ::MultiUserSave(*this, path, error, progress, merged);
}
int KvtLayer::StartTimeTracking() { return ::StartTimeTracking(*this); }
int KvtLayer::StopTimeTracking() { return ::StopTimeTracking(*this); }
int KvtLayer::MergeTracked(KvtLayer* copy, HxProgress* progress) { return ::MergeTracked(*this, copy, progress); }

// ---- extents (layer/LayerBounds.h) ----
unsigned KvtLayer::GetExtent(int kind, int selectedOnly, unsigned start, _FRECT& box) const {
  return ::GetExtent(*this, kind, selectedOnly, start, box);
}

// ---- areas and lengths (layer/measure/Areas.h) ----
double KvtLayer::GetArcPlaneLength(int id) const { return ::GetArcPlaneLength(*this, id); }
int KvtLayer::GetArcLength(int id, double& out, HxArray<double>* segments) const {
  return ::GetArcLength(*this, id, out, segments);
}
int KvtLayer::GetArcLength3D(int id, double& out, HxArray<double>* segments) const {
  return ::GetArcLength3D(*this, id, out, segments);
}
double KvtLayer::GetPolPlaneLength(int id) const { return ::GetPolPlaneLength(*this, id); }
int KvtLayer::GetPolPerimeter(int id, double& out) const { return ::GetPolPerimeter(*this, id, out); }
double KvtLayer::GetRingPlaneArea(const int* arcs, int count, int mode) const {
  return ::GetRingPlaneArea(*this, arcs, count, mode);
}
int KvtLayer::GetRingArea(const int* arcs, int count, double* out, int mode) const {
  return ::GetRingArea(*this, arcs, count, out, mode);
}
int KvtLayer::GetRingSurfaceArea(const int* arcs, int count, double* out, int mode) const {
  return ::GetRingSurfaceArea(*this, arcs, count, out, mode);
}
double KvtLayer::GetPolPlaneArea(int id, int children, int mode) const {
  return ::GetPolPlaneArea(*this, id, children, mode);
}
int KvtLayer::GetPolArea(int id, double& out, int children, int mode) const {
  return ::GetPolArea(*this, id, out, children, mode);
}

// ---- mesh grid (layer/mesh/MeshGrid.h) ----
int KvtLayer::GetCellRectIn(const _MESHCELL& cell, const _FRECT& e, _FRECT& out) const {
  return ::GetCellRectIn(*this, cell, e, out);
}
int KvtLayer::GetMeshCellBox(const _MESHCELL& cell, _FRECT& out) const { return ::GetMeshCellBox(*this, cell, out); }
int KvtLayer::GetCellCentreIn(const _MESHCELL& cell, const _FRECT& e, _FPOINT& out) const {
  return ::GetCellCentreIn(*this, cell, e, out);
}
int KvtLayer::GetCellCentre(const _MESHCELL& cell, _FPOINT& out) const { return ::GetCellCentre(*this, cell, out); }
int KvtLayer::CellPosToPointIn(double column, double row, const _FRECT& e, _FPOINT& out) const {
  return ::CellPosToPointIn(*this, column, row, e, out);
}
int KvtLayer::PointToCellPosIn(const _FPOINT& p, const _FRECT& e, double& column, double& row) const {
  return ::PointToCellPosIn(*this, p, e, column, row);
}
int KvtLayer::PointToCellIn(const _FPOINT& p, const _FRECT& e, int columns, int rows, int& column, int& row) {
  return ::PointToCellIn(p, e, columns, rows, column, row);
}
int KvtLayer::PointToCell(const _FPOINT& p, int& column, int& row) const {
  return ::PointToCell(*this, p, column, row);
}
int KvtLayer::DeleteCell(int index) { return LayerMeshSteps::DeleteCell(*this, index); }
void KvtLayer::SortMeshCells() { LayerMeshSteps::SortMeshCells(*this); }
int KvtLayer::FindCell(int column, int row) const { return LayerMeshSteps::FindCell(*this, column, row); }
int KvtLayer::AddCell(const _MESHCELL* cell) { return LayerMeshSteps::AddCell(*this, cell); }

// ---- element flags (layer/flags/ElementFlags.h) ----
int KvtLayer::AnyFlagged(int kind, int mask) const { return ::AnyFlagged(*this, kind, mask); }
int KvtLayer::AnyArcFlagged(int mask) const { return ::AnyArcFlagged(*this, mask); }
int KvtLayer::AnyPolFlagged(int mask) const { return ::AnyPolFlagged(*this, mask); }
int KvtLayer::CountFlaggedElements(int kind, int mask) const { return ::CountFlaggedElements(*this, kind, mask); }
int KvtLayer::ChangeFlags(int kind, int id, int clearMask, int setBits) {
  return ::ChangeFlags(*this, kind, id, clearMask, setBits);
}
int KvtLayer::ChangeKindFlags(int kind, int clearMask, int setBits) {
  return ::ChangeKindFlags(*this, kind, clearMask, setBits);
}
int KvtLayer::ChangeAllFlags(int clearMask, int setBits) { return ::ChangeAllFlags(*this, clearMask, setBits); }
int KvtLayer::ClearAllKindFlags(int mask) { return ::ClearAllKindFlags(*this, mask); }
int KvtLayer::ToggleKindFlags(int kind, int mask) { return ::ToggleKindFlags(*this, kind, mask); }
int KvtLayer::DeriveFlags(int kind, int testMask, int clearMask, int setBits) {
  return ::DeriveFlags(*this, kind, testMask, clearMask, setBits);
}
int KvtLayer::FlagNewerThan(int kind, int mask, uint32_t time) { return ::FlagNewerThan(*this, kind, mask, time); }
int KvtLayer::CollectByFlags(int kind, int mask, HxArray<int>& ids) const {
  return ::CollectByFlags(*this, kind, mask, ids);
}
int KvtLayer::CollectItemsByFlags(int kind, int mask, std::vector<_ITEMID>& items) const {
  return ::CollectItemsByFlags(*this, kind, mask, items);
}
int KvtLayer::SetFlagsByList(int kind, int mask, const HxArray<int>& ids, int keep) {
  return ::SetFlagsByList(*this, kind, mask, ids, keep);
}
int KvtLayer::GetLiveIds(int kind, std::vector<int>& ids) const { return ::GetLiveIds(*this, kind, ids); }
int KvtLayer::GetLiveIds(int kind, HxArray<int>& ids) const { return ::GetLiveIds(*this, kind, ids); }
int KvtLayer::PruneIds(int kind, std::vector<int>& ids) const { return ::PruneIds(*this, kind, ids); }
int KvtLayer::PruneIds(int kind, HxArray<int>& ids) const { return ::PruneIds(*this, kind, ids); }
int KvtLayer::SpreadUnionFlags(int memberKind, int mask) {
  return LayerFlagSteps::SpreadUnionFlags(*this, memberKind, mask);
}
void KvtLayer::SaveFlags(int kind) { LayerFlagSteps::SaveFlags(*this, kind); }
void KvtLayer::RestoreFlags(int kind) { LayerFlagSteps::RestoreFlags(*this, kind); }

// ---- element edits, copies, merges, packing and unions (layer/edit/EditSteps.h) ----
int KvtLayer::MoveNode(int node, const _FPOINT& p, int options) {
  return LayerEditSteps::MoveNode(*this, node, p, options);
}
int KvtLayer::SplitArc(int arc, int vertex, const _FPOINT* p, int* newArc, int options) {
  return LayerEditSteps::SplitArc(*this, arc, vertex, p, newArc, options);
}
int KvtLayer::DetachArcEnd(int node, int ref, int* joined) {
  return LayerEditSteps::DetachArcEnd(*this, node, ref, joined);
}
int KvtLayer::MergeNodes(int keep, int drop, int join, int level) {
  return LayerEditSteps::MergeNodes(*this, keep, drop, join, level);
}
int KvtLayer::MoveArc(int id, double dx, double dy) { return LayerEditSteps::MoveArc(*this, id, dx, dy); }
int KvtLayer::JoinArcs(int node, int level, int polyFlag, const std::vector<int>* compareFields,
                       const std::vector<int>* textFields) {
  return LayerEditSteps::JoinArcs(*this, node, level, polyFlag, compareFields, textFields);
}
int KvtLayer::CopyAttrToSelected(int kind, int record) {
  return LayerEditSteps::CopyAttrToSelected(*this, kind, record);
}
KvtLayer* KvtLayer::CopyCompact() { return LayerEditSteps::CopyCompact(*this); }
KvtLayer* KvtLayer::DupInFrameOf(KvtLayer* source, KvtLayer* target, int option, HxProgress* progress) {
  return LayerEditSteps::DupInFrameOf(source, target, option, progress);
}
int KvtLayer::CopyArcFrom(KvtLayer* source, int arc) { return LayerEditSteps::CopyArcFrom(*this, source, arc); }
int KvtLayer::CopyPntFrom(KvtLayer* source, int pnt) { return LayerEditSteps::CopyPntFrom(*this, source, pnt); }
int KvtLayer::CopyNodeAttrFrom(int node, KvtLayer* source, int sourceNode) {
  return LayerEditSteps::CopyNodeAttrFrom(*this, node, source, sourceNode);
}
int KvtLayer::NewArc(int status, int vertexCount, int n1, int n2, int srcRow) {
  return LayerEditSteps::NewArc(*this, status, vertexCount, n1, n2, srcRow);
}
int KvtLayer::NewNode(int status, int listLength, const _FPOINT* position, int srcRow) {
  return LayerEditSteps::NewNode(*this, status, listLength, position, srcRow);
}
int KvtLayer::NewPnt(int status, const _FPOINT* position, int srcRow) {
  return LayerEditSteps::NewPnt(*this, status, position, srcRow);
}
int KvtLayer::AddArc(const _FPOINT* vertices, int count, int srcRow) {
  return LayerEditSteps::AddArc(*this, vertices, count, srcRow);
}
int KvtLayer::AddArcFromArray(const HxArray<_FPOINT>& vertices, int srcRow) {
  return LayerEditSteps::AddArcFromArray(*this, vertices, srcRow);
}
void KvtLayer::UnlinkArc(int node, int ref) { LayerEditSteps::UnlinkArc(*this, node, ref); }
int KvtLayer::DeleteArc(int id) { return LayerEditSteps::DeleteArc(*this, id); }
int KvtLayer::DeletePnt(int id) { return LayerEditSteps::DeletePnt(*this, id); }
int KvtLayer::MovePnt(int id, const _FPOINT& position) { return LayerEditSteps::MovePnt(*this, id, position); }
int KvtLayer::AddNrmPnt(const _FPOINT& p, const _FPOINT* r) { return LayerEditSteps::AddNrmPnt(*this, p, r); }
int KvtLayer::MoveNrmPnt(int id, const _FPOINT& p) { return LayerEditSteps::MoveNrmPnt(*this, id, p); }
int KvtLayer::DeleteNrmPnt(int id) { return LayerEditSteps::DeleteNrmPnt(*this, id); }
int KvtLayer::RemoveRepeatedVertices(int id) { return LayerEditSteps::RemoveRepeatedVertices(*this, id); }
int KvtLayer::SetCoordInfo(const _COORDINFO& block) { return LayerEditSteps::SetCoordInfo(*this, block); }
int KvtLayer::ChangeCoordInfo(const _COORDINFO& block) { return LayerEditSteps::ChangeCoordInfo(*this, block); }
int KvtLayer::GetLayerTitleField(int kind) { return LayerEditSteps::GetLayerTitleField(*this, kind); }
int KvtLayer::MergeLayer(KvtLayer* source, int options, HxProgress* progress) {
  return LayerEditSteps::MergeLayer(*this, source, options, progress);
}
int KvtLayer::MergeArcs(KvtLayer* source, HxProgress* progress) {
  return LayerEditSteps::MergeArcs(*this, source, progress);
}
int KvtLayer::Pack() { return LayerEditSteps::Pack(*this); }
int KvtLayer::PackMeshCells(HxProgress* progress) { return LayerEditSteps::PackMeshCells(*this, progress); }
int KvtLayer::AddUnion(int kind, int status, int count, const int* ids) {
  return LayerEditSteps::AddUnion(*this, kind, status, count, ids);
}
int KvtLayer::AddUnionFromArray(int kind, const HxArray<int>& ids) {
  return LayerEditSteps::AddUnionFromArray(*this, kind, ids);
}
int KvtLayer::FindUnionOf(int kind, int element, int* isPilot) const {
  return LayerEditSteps::FindUnionOf(*this, kind, element, isPilot);
}
int KvtLayer::GetUnionMembers(int kind, int id, HxArray<int>& out) const {
  return LayerEditSteps::GetUnionMembers(*this, kind, id, out);
}
int KvtLayer::DeleteUnion(int kind, int id) { return LayerEditSteps::DeleteUnion(*this, kind, id); }
void KvtLayer::PurgeUnions(int kind, int compact) { LayerEditSteps::PurgeUnions(*this, kind, compact); }
int KvtLayer::LogUnionAdd(int kind, int id) { return LayerEditSteps::LogUnionAdd(*this, kind, id); }
int KvtLayer::LogUnionChange(int kind, int id) { return LayerEditSteps::LogUnionChange(*this, kind, id); }
int KvtLayer::SetUnionPilot(int kind, int id, int key, int byPosition) {
  return LayerEditSteps::SetUnionPilot(*this, kind, id, key, byPosition);
}
int KvtLayer::GetUnionPilot(int kind, int id, int asPosition) const {
  return LayerEditSteps::GetUnionPilot(*this, kind, id, asPosition);
}
void KvtLayer::DeleteAllUnions(int kind) { LayerEditSteps::DeleteAllUnions(*this, kind); }
int KvtLayer::GetUnionMemberItems(int kind, int id, std::vector<_ITEMID>& out) const {
  return LayerEditSteps::GetUnionMemberItems(*this, kind, id, out);
}
int KvtLayer::CollectUnionMembers(int kind, std::set<int>& out) const {
  return LayerEditSteps::CollectUnionMembers(*this, kind, out);
}
int KvtLayer::AddUnionFromItems(const std::vector<_ITEMID>& items) {
  return LayerEditSteps::AddUnionFromItems(*this, items);
}
int KvtLayer::AddUnionMembers(int kind, int id, const int* ids, int count) {
  return LayerEditSteps::AddUnionMembers(*this, kind, id, ids, count);
}
int KvtLayer::AddUnionMember(int kind, int id, int element) {
  return LayerEditSteps::AddUnionMember(*this, kind, id, element);
}
int KvtLayer::RemoveUnionMember(int kind, int id, int key, int byPosition) {
  return LayerEditSteps::RemoveUnionMember(*this, kind, id, key, byPosition);
}
int KvtLayer::RemoveUnionMembers(int kind, int id, const HxArray<int>& keys, int byPosition) {
  return LayerEditSteps::RemoveUnionMembers(*this, kind, id, keys, byPosition);
}
int KvtLayer::MergeUnions(int kind, int a, int b) { return LayerEditSteps::MergeUnions(*this, kind, a, b); }

// ---- element change hooks (layer/edit/ChangeLog.h) ----
int KvtLayer::LogNodeChange(int id) { return ::LogNodeChange(*this, id); }
int KvtLayer::LogArcChange(int id) { return ::LogArcChange(*this, id); }
int KvtLayer::LogPntChange(int id) { return ::LogPntChange(*this, id); }
int KvtLayer::LogNrmPntChange(int id) { return ::LogNrmPntChange(*this, id); }
int KvtLayer::LogAttrChange(int kind, int row, const std::vector<int>* fields) {
  return ::LogAttrChange(*this, kind, row, fields);
}
int KvtLayer::LogReorder(int kind, int id, int newPosition) { return ::LogReorder(*this, kind, id, newPosition); }
int KvtLayer::LogNodeAdd(int id) { return ::LogNodeAdd(*this, id); }
int KvtLayer::LogArcAdd(int id) { return ::LogArcAdd(*this, id); }
int KvtLayer::LogPolAdd(int id) { return ::LogPolAdd(*this, id); }
int KvtLayer::LogPntAdd(int id) { return ::LogPntAdd(*this, id); }
int KvtLayer::LogCellAdd(int id) { return ::LogCellAdd(*this, id); }
int KvtLayer::LogNrmPntAdd(int id) { return ::LogNrmPntAdd(*this, id); }
