// The thin forwarders of KvtLayer. Each named member that callers outside
// layer/ (and the tests) use hands over, in one line, to the operation of
// its concept folder; callers inside layer/ call the operations directly.
// The layer's own definitions (data, invariants, registry, table helpers,
// accessors) are in KvtLayer.cpp, KvtLayerTables.cpp, KvtLayerDb.cpp and
// KvtLayerTime.cpp.
#include <utility>

#include "layer/ElementText.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBounds.h"
#include "layer/ObliqueGrid.h"
#include "layer/edit/ChangeLog.h"
#include "layer/edit/EditSteps.h"
#include "layer/flags/ElementFlags.h"
#include "layer/io/FileIo.h"
#include "layer/io/LayerFiles.h"
#include "layer/io/XmlIo.h"
#include "layer/measure/Areas.h"
#include "layer/mesh/MeshGrid.h"
#include "layer/multiuser/MultiUserSave.h"
#include "layer/ops/TagByPolygons.h"
#include "layer/route/NetworkPrepare.h"
#include "layer/route/Route.h"
#include "layer/search/ConnectedArcs.h"
#include "layer/search/NearArc.h"
#include "layer/search/RenderKey.h"
#include "layer/search/Search.h"
#include "layer/search/SelectionTables.h"
#include "layer/search/Snap.h"
#include "layer/topology/ArcLabelPoints.h"
#include "layer/topology/Topology.h"
#include "layer/topology/TopologySteps.h"
#include "layer/topology/TraceRing.h"

// ---- multi-user saving and change tracking (layer/multiuser/MultiUserSave.h) ----

// ---- extents (layer/LayerBounds.h) ----
unsigned KvtLayer::GetExtent(int kind, int selectedOnly, unsigned start, _FRECT& box) const {
  // The leading :: is needed here and in the forwarders below that share their operation's name.
  // Inside a member, a plain GetExtent finds the class's own methods first and never looks at the
  // free function.
  return ::GetExtent(*this, kind, selectedOnly, start, box);
}

// ---- mesh grid (layer/mesh/MeshGrid.h) ----
int KvtLayer::GetMeshCellBox(const _MESHCELL& cell, _FRECT& out) const { return ::GetMeshCellBox(*this, cell, out); }
int KvtLayer::PointToCellIn(const _FPOINT& p, const _FRECT& e, int columns, int rows, int& column, int& row) {
  // No layer is handed over: the extent and the grid size come in as arguments, so a cell can be
  // worked out for a grid that no layer holds yet.
  return ::PointToCellIn(p, e, columns, rows, column, row);
}
int KvtLayer::CountFlaggedElements(int kind, int mask) const { return ::CountFlaggedElements(*this, kind, mask); }
int KvtLayer::ChangeFlags(int kind, int id, int clearMask, int setBits) {
  // The bits to clear come before the bits to set, here and in the kind-wide and layer-wide forms.
  // Both are int, so a swapped pair compiles without a warning.
  return ::ChangeFlags(*this, kind, id, clearMask, setBits);
}
int KvtLayer::ChangeKindFlags(int kind, int clearMask, int setBits) {
  return ::ChangeKindFlags(*this, kind, clearMask, setBits);
}
int KvtLayer::ChangeAllFlags(int clearMask, int setBits) { return ::ChangeAllFlags(*this, clearMask, setBits); }
int KvtLayer::DeriveFlags(int kind, int testMask, int clearMask, int setBits) {
  // The test mask comes first of three int masks, ahead of the clear and set pair that the other
  // flag calls take.
  return ::DeriveFlags(*this, kind, testMask, clearMask, setBits);
}
int KvtLayer::CollectByFlags(int kind, int mask, HxArray<int>& ids) const {
  return ::CollectByFlags(*this, kind, mask, ids);
}
int KvtLayer::SetFlagsByList(int kind, int mask, const HxArray<int>& ids, int keep) {
  return ::SetFlagsByList(*this, kind, mask, ids, keep);
}
int KvtLayer::SplitArc(int arc, int vertex, const _FPOINT* p, int* newArc, int options) {
  // The operations in LayerEditSteps take the layer as an explicit first argument, so they can use
  // only what KvtLayer makes accessible to them. The newArc pointer is passed on as it came,
  // without a null check here.
  return LayerEditSteps::SplitArc(*this, arc, vertex, p, newArc, options);
}
int KvtLayer::MergeNodes(int keep, int drop, int join, int level) {
  return LayerEditSteps::MergeNodes(*this, keep, drop, join, level);
}
int KvtLayer::MoveArc(int id, double dx, double dy) { return LayerEditSteps::MoveArc(*this, id, dx, dy); }
KvtLayer* KvtLayer::CopyCompact() { return LayerEditSteps::CopyCompact(*this); }
KvtLayer* KvtLayer::DupInFrameOf(KvtLayer* source, KvtLayer* target, int option, HxProgress* progress) {
  // There is no *this in this call: both layers are named by the caller, and either pointer
  // reaches the operation unchecked.
  return LayerEditSteps::DupInFrameOf(source, target, option, progress);
}
int KvtLayer::CopyArcFrom(KvtLayer* source, int arc) { return LayerEditSteps::CopyArcFrom(*this, source, arc); }
int KvtLayer::NewArc(int status, int vertexCount, int n1, int n2, int srcRow) {
  // Five ints in a row carry the status, the vertex count, n1, n2 and the source row. The compiler
  // cannot notice two of them changing places, so check the order at each call.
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
  // The array form has its own operation and does not pass through the AddArc member above. A
  // check added to that member would not cover arcs that arrive as an array.
  return LayerEditSteps::AddArcFromArray(*this, vertices, srcRow);
}
int KvtLayer::DeleteArc(int id) { return LayerEditSteps::DeleteArc(*this, id); }
int KvtLayer::DeletePnt(int id) { return LayerEditSteps::DeletePnt(*this, id); }
int KvtLayer::SetCoordInfo(const _COORDINFO& block) { return LayerEditSteps::SetCoordInfo(*this, block); }
int KvtLayer::MergeLayer(KvtLayer* source, int options, HxProgress* progress) {
  return LayerEditSteps::MergeLayer(*this, source, options, progress);
}
int KvtLayer::MergeArcs(KvtLayer* source, HxProgress* progress) {
  return LayerEditSteps::MergeArcs(*this, source, progress);
}
int KvtLayer::Pack() { return LayerEditSteps::Pack(*this); }
int KvtLayer::PackMeshCells(HxProgress* progress) { return LayerEditSteps::PackMeshCells(*this, progress); }
int KvtLayer::AddUnion(int kind, int status, int count, const int* ids) {
  // The length comes before the pointer here, while AddArc takes the pointer first. The ids are
  // only read, as the const says.
  return LayerEditSteps::AddUnion(*this, kind, status, count, ids);
}
int KvtLayer::FindUnionOf(int kind, int element, int* isPilot) const {
  return LayerEditSteps::FindUnionOf(*this, kind, element, isPilot);
}
int KvtLayer::GetUnionMembers(int kind, int id, HxArray<int>& out) const {
  return LayerEditSteps::GetUnionMembers(*this, kind, id, out);
}
int KvtLayer::LogUnionAdd(int kind, int id) { return LayerEditSteps::LogUnionAdd(*this, kind, id); }
int KvtLayer::LogUnionChange(int kind, int id) { return LayerEditSteps::LogUnionChange(*this, kind, id); }
int KvtLayer::SetUnionPilot(int kind, int id, int key, int byPosition) {
  return LayerEditSteps::SetUnionPilot(*this, kind, id, key, byPosition);
}
// One kind serves both ids, so two unions of different kinds cannot be named in a single call.
int KvtLayer::MergeUnions(int kind, int a, int b) { return LayerEditSteps::MergeUnions(*this, kind, a, b); }

// ---- element change hooks (layer/edit/ChangeLog.h) ----

// ==== the forwarders to layer/search/, layer/route/, layer/text/, layer/topology/, layer/io/ ====

// ---- searches, snapping and render keys (layer/search/) --------------------------------------
RenderParams* KvtLayer::GetRenderParams(int kind) const { return ::GetRenderParams(*this, kind); }
// The 4 in the parameter is not enforced: an array parameter is a pointer in C++, so a shorter
// array compiles too. Callers have to provide the room themselves.
int KvtLayer::GetRenderKeyFields(int kind, int fields[4]) const { return ::GetRenderKeyFields(*this, kind, fields); }
int KvtLayer::SearchAtPoint(const _FPOINT& p, int kind, HitList& hits, int options, double scale,
                            const LayerSearchMode* mode) const {
  return ::SearchAtPoint(*this, p, kind, hits, options, scale, mode);
}
int KvtLayer::SearchNearPoint(const _FPOINT& p, int options, const double* tolerance, int* id, int* index, int ellipse,
                              _FPOINT* pos, double* dist, int bExclude, int bExcludeEnd, int bSkipMarked,
                              int bSelectedOnly) const {
  // The method is const and its findings travel through the id, index, pos and dist pointers. The
  // four trailing ints are switches of the same type, so their order is the only thing that tells
  // them apart.
  return ::SearchNearPoint(*this, p, options, tolerance, id, index, ellipse, pos, dist, bExclude, bExcludeEnd,
                           bSkipMarked, bSelectedOnly);
}

// ---- routes over the arc network (layer/route/) ------------------------------------------------
int KvtLayer::FindRoute(int start, int end, HxArray<int>& nodes, double* length, int costField, int costMode,
                        int arcRule, int nodeRule, int direction, double costLimit, const RouteCostFunction* fn,
                        HxProgress* progress, HxArray<int>* arcs) {
  // Two outputs sit far apart: nodes is a reference and must exist, while arcs is a pointer at the
  // very end, after progress. Between them run five ints whose order must match the operation's.
  return ::FindRoute(*this, start, end, nodes, length, costField, costMode, arcRule, nodeRule, direction, costLimit, fn,
                     progress, arcs);
}
int KvtLayer::PrepareNetwork(int options, double tolerance, int extend, int selection, const HxArray<_FPOINT>* area,
                             HxProgress* progress) {
  // The area is a pointer, so a caller can pass null for it; what arrives is handed on as it is.
  return ::PrepareNetwork(*this, options, tolerance, extend, selection, area, progress);
}
int KvtLayer::FindOrMakeNetworkNode(const _FPOINT& p, int& node, int field) {
  return ::FindOrMakeNetworkNode(*this, p, node, field);
}

// ---- element texts (layer/text/) ------------------------------------------------------------
int KvtLayer::GetFieldRoles(int kind, _FIELDROLES& roles, int* values, int capacity, int slot, const BYTE* enable,
                            int hideMask, int level) const {
  // The values pointer and the capacity belong together. Nothing here compares them, so a capacity
  // larger than the buffer would go through unnoticed.
  return ::GetFieldRoles(*this, kind, roles, values, capacity, slot, enable, hideMask, level);
}
int KvtLayer::FormatElementText(int id, const _FPOINT& p, int showId, int showCoord, int showHeight, const double* area,
                                const double* length, KvtDb* table, const int* values, int* html,
                                const char16_t* separator, int hideMask, std::u16string& out) const {
  // The text comes back in out, and the int result is separate from it. The area and length are
  // pointers and not plain numbers, so a caller can tell a missing value from a measured 0.
  return ::FormatElementText(*this, id, p, showId, showCoord, showHeight, area, length, table, values, html, separator,
                             hideMask, out);
}

// ---- polygon and node topology, label points (layer/topology/) -----------------------------
int KvtLayer::GetArcLabelPoint(int id, _FPOINT* point, int* segment, double* angle, int type) const {
  // GetElementPoint calls this with null for segment and angle when an arc has no stored point.
  // Both outputs must therefore stay optional in the operation.
  return ::GetArcLabelPoint(*this, id, point, segment, angle, type);
}
bool KvtLayer::GetArcAngle(const KvtLayer* layer, int id, double* angle, int mode) {
  // The layer is a pointer argument and is not dereferenced here, so a null layer gets as far as
  // the operation.
  return ::GetArcAngle(layer, id, angle, mode);
}
int KvtLayer::RebuildPolygons(int nArcOpt, int bTolerant, int bKeepDangles, _POLBUILDSTAT* stat, HxProgress* progress) {
  return ::RebuildPolygons(*this, nArcOpt, bTolerant, bKeepDangles, stat, progress);
}
int KvtLayer::MakeLoopPolygons(int nArcOpt, HxProgress* progress) {
  return ::MakeLoopPolygons(*this, nArcOpt, progress);
}
int KvtLayer::BuildNodeHash(int options, HxProgress* progress) {
  // Topology work is split between two places: the calls through LayerTopologySteps, such as this
  // one, and free functions, such as CheckTopology below. Look at the qualifier to find the code
  // to change.
  return LayerTopologySteps::BuildNodeHash(*this, options, progress);
}
int KvtLayer::CheckTopology(int options, int* result, HxProgress* progress) {
  return ::CheckTopology(*this, options, result, progress);
}
int KvtLayer::UpdateArcSides(int keep) { return LayerTopologySteps::UpdateArcSides(*this, keep); }
int KvtLayer::SetArcSidePolygons(int mode) { return LayerTopologySteps::SetArcSidePolygons(*this, mode); }
int KvtLayer::GetPolInnerPoint(int id, _FPOINT& out, int position, int level) const {
  // GetElementPoint falls back on this with position 0 and level 0 when a polygon has no stored
  // point, and returns the result as its own. A changed return value would reach its callers too.
  return ::GetPolInnerPoint(*this, id, out, position, level);
}
int KvtLayer::AddPol(const int* ring, int n, int srcRow, int parent) {
  // The ring is an array of n ints and not of coordinates, unlike the vertices that AddArc takes.
  return LayerTopologySteps::AddPol(*this, ring, n, srcRow, parent);
}
int KvtLayer::PolContainsPoint(const _FPOINT& p, int id, int flags) const {
  // The point comes before the polygon id, the reverse of the element calls above that begin with
  // an id.
  return ::PolContainsPoint(*this, p, id, flags);
}
int KvtLayer::FindPolAtPoint(const _FPOINT& p, int start, int flags) const {
  return LayerTopologySteps::FindPolAtPoint(*this, p, start, flags);
}
int KvtLayer::GetPolDepthAtPoint(const _FPOINT& p, int id, int depth) const {
  return LayerTopologySteps::GetPolDepthAtPoint(*this, p, id, depth);
}
int KvtLayer::DeletePol(int id) { return LayerTopologySteps::DeletePol(*this, id); }

// ---- files: the binary image, loading by name, duplication, XML, the layer server (layer/io/) ----
int KvtLayer::ReadLayerData(CFile* file, int* error, HxProgress* progress, int flags) {
  return KvtLayerFileIo::ReadLayerData(*this, file, error, progress, flags);
}
BOOL KvtLayer::ReadBinary(CFile* file, int* error, HxProgress* progress) {
  return ::ReadBinary(*this, file, error, progress);
}
// LoadInfoFile closes and deletes the file after this call. The read must therefore leave it open
// and must not take ownership.
int KvtLayer::ReadInfo(CFile* file, int* error) { return ::ReadInfo(*this, file, error); }
BOOL KvtLayer::WriteBinary(CFile* file, int* error, HxProgress* progress) {
  return ::WriteBinary(*this, file, error, progress);
}
LayerBkImageObject* KvtLayer::LoadBkImage(int flags) { return KvtLayerFileIo::LoadBkImage(*this, flags); }
KvtLayer* KvtLayer::Dup(int flags) { return ::Dup(*this, flags); }
BOOL KvtLayer::LoadFile(const std::u16string& path, int* error, HxProgress* progress) {
  return ::LoadFile(*this, path, error, progress);
}
BOOL KvtLayer::SaveFile(const std::u16string& path, int* generation, unsigned flags, int* error, HxProgress* progress) {
  return ::SaveFile(*this, path, generation, flags, error, progress);
}
BOOL KvtLayer::Save(const std::u16string& path, int* error, HxProgress* progress) {
  // This goes straight to the free Save and not through the SaveFile member, so a change made in
  // that forwarder has no effect here.
  return ::Save(*this, path, error, progress);
}
BOOL KvtLayer::LoadDeferred(int mode, HxProgress* progress) { return ::LoadDeferred(*this, mode, progress); }
int KvtLayer::LoadInfoFile(const std::u16string& path, int flags, int* error) {
  return ::LoadInfoFile(*this, path, flags, error);
}
int KvtLayer::ReadOldEmbedded(CFile* file, int* error, HxProgress* progress, int flags) {
  return ::ReadOldEmbedded(*this, file, error, progress, flags);
}
// The start and end hooks lead to free functions, while the element, close and body writing calls
// below lead to KvtLayerXmlIo. A change to the XML form may need both.
void KvtLayer::OnXmlStart(COXParserElement* element, KvtBaseParser* parser) { ::OnXmlStart(*this, element, parser); }
void KvtLayer::OnXmlEnd(COXParserElement* element, KvtBaseParser* parser) { ::OnXmlEnd(*this, element, parser); }
int KvtLayer::OnXmlElement(COXParserElement* element, KvtBaseParser* parser) {
  return KvtLayerXmlIo::OnXmlElement(*this, element, parser);
}
void KvtLayer::OnXmlClose(KvtBaseParser* parser) { KvtLayerXmlIo::OnXmlClose(*this, parser); }
BOOL KvtLayer::WriteXmlBody(HxXmlWriter* writer, int d, HxProgress* progress) {
  return KvtLayerXmlIo::WriteXmlBody(*this, writer, d, progress);
}
// ---- the selection bridge to the attribute tables (layer/search/SelectionTables.h) -----------------

// ---- tagging by the polygons of another layer (layer/ops/TagByPolygons.h) ----
int KvtLayer::TagByPolygons(const KvtLayer* other, int depthMode, int selectedPolygons, int doArcs, int selectedArcs,
                            int doPoints, int selectedPoints, int type, int arcField, const char16_t* arcText,
                            int pointField, const char16_t* pointText, const std::vector<int>& fields, int* count,
                            HxProgress* progress) {
  // The loose arguments are gathered into one record by name, which keeps the many neighbouring
  // ints from being mixed up on the way. A parameter added to this method must be copied in here
  // as well, or the operation never sees it.
  PolygonTagging how;
  how.depthMode = depthMode;
  how.selectedPolygons = selectedPolygons;
  how.doArcs = doArcs;
  how.selectedArcs = selectedArcs;
  how.doPoints = doPoints;
  how.selectedPoints = selectedPoints;
  how.type = type;
  how.arcField = arcField;
  // A null text is replaced before the assignment, here and for the point text, so the operation
  // never has to deal with a null pointer.
  how.arcText = arcText ? arcText : u"";
  how.pointField = pointField;
  how.pointText = pointText ? pointText : u"";
  how.fields = fields;
  // The other layer, the count and the progress object stay outside the record; they are passed on
  // unchecked, so null reaches the operation.
  return ::TagByPolygons(*this, other, how, count, progress);
}
int KvtLayer::TagByPolygons(const KvtLayer* other, int depthMode, int selectedPolygons, int doArcs, int selectedArcs,
                            int doPoints, int selectedPoints, int type, int arcField, const char16_t* arcText,
                            int pointField, const char16_t* pointText, int* count, HxProgress* progress) {
  // The empty vector does more than fill a gap: it selects the overload above, which takes a field
  // list. Without it the arguments would match this same overload, and the call would recurse
  // without end.
  return TagByPolygons(other, depthMode, selectedPolygons, doArcs, selectedArcs, doPoints, selectedPoints, type,
                       arcField, arcText, pointField, pointText, std::vector<int>(), count, progress);
}
