// The thin forwarders of KvtLayer. Each named member that callers outside
// layer/ (and the tests) use hands over, in one line, to the operation of
// its concept folder; callers inside layer/ call the operations directly.
// The layer's own definitions (data, invariants, registry, table helpers,
// accessors) are in KvtLayer.cpp, KvtLayerTables.cpp, KvtLayerDb.cpp and
// KvtLayerTime.cpp.
#include <utility>

#include "layer/ElementText.h"
#include "layer/KvtLayer.h"
#include "layer/io/FileIo.h"
#include "layer/io/LayerFiles.h"
#include "layer/io/XmlIo.h"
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

// ==== the forwarders to layer/search/, layer/route/, layer/text/, layer/topology/, layer/io/ ====

// ---- searches, snapping and render keys (layer/search/) --------------------------------------
void KvtLayer::ClearNodeMarks() { ::ClearNodeMarks(*this); }
int KvtLayer::MarkConnectedArcs(int node) { return ::MarkConnectedArcs(*this, node); }
int KvtLayer::SearchNearArc(const _FPOINT& p, const _FPOINT& dir, const _FPOINT& radii, int& arcOut, int& segOut,
                            _FPOINT& hitOut, double& distOut, int skipOrigin, int skipOriginEnd, int skipMarked,
                            int selectedOnly, double scale) const {
  return ::SearchNearArc(*this, p, dir, radii, arcOut, segOut, hitOut, distOut, skipOrigin, skipOriginEnd, skipMarked,
                         selectedOnly, scale);
}
RenderParams* KvtLayer::GetRenderParamsIn(int kind, KvtMgr* project) const {
  return ::GetRenderParamsIn(*this, kind, project);
}
RenderParams* KvtLayer::GetRenderParams(int kind) const { return ::GetRenderParams(*this, kind); }
int KvtLayer::GetRenderKeyFields(int kind, int fields[4]) const { return ::GetRenderKeyFields(*this, kind, fields); }
int KvtLayer::SearchAtPoint(const _FPOINT& p, int kind, HitList& hits, int options, double scale,
                            const LayerSearchMode* mode) const {
  return ::SearchAtPoint(*this, p, kind, hits, options, scale, mode);
}
int KvtLayer::SearchByPolygon(const HxArray<_FPOINT>& points, const HxArray<int>& ends, int kind,
                              std::vector<_ITEMID>& out, int options, double scale) const {
  return ::SearchByPolygon(*this, points, ends, kind, out, options, scale);
}
int KvtLayer::SearchNearPoint(const _FPOINT& p, int options, const double* tolerance, int* id, int* index, int ellipse,
                              _FPOINT* pos, double* dist, int bExclude, int bExcludeEnd, int bSkipMarked,
                              int bSelectedOnly) const {
  return ::SearchNearPoint(*this, p, options, tolerance, id, index, ellipse, pos, dist, bExclude, bExcludeEnd,
                           bSkipMarked, bSelectedOnly);
}

// ---- routes over the arc network (layer/route/) ------------------------------------------------
int KvtLayer::FindRoute(int start, int end, HxArray<int>& nodes, double* length, int costField, int costMode,
                        int arcRule, int nodeRule, int direction, double costLimit, const RouteCostFunction* fn,
                        HxProgress* progress, HxArray<int>* arcs) {
  return ::FindRoute(*this, start, end, nodes, length, costField, costMode, arcRule, nodeRule, direction, costLimit, fn,
                     progress, arcs);
}
int KvtLayer::PrepareNetwork(int options, double tolerance, int extend, int selection, const HxArray<_FPOINT>* area,
                             HxProgress* progress) {
  return ::PrepareNetwork(*this, options, tolerance, extend, selection, area, progress);
}
int KvtLayer::FindOrMakeNetworkNode(const _FPOINT& p, int& node, int field) {
  return ::FindOrMakeNetworkNode(*this, p, node, field);
}

// ---- element texts (layer/text/) ------------------------------------------------------------
int KvtLayer::GetFieldRoles(int kind, _FIELDROLES& roles, int* values, int capacity, int slot, const BYTE* enable,
                            int hideMask, int level) const {
  return ::GetFieldRoles(*this, kind, roles, values, capacity, slot, enable, hideMask, level);
}
int KvtLayer::FormatElementText(int id, const _FPOINT& p, int showId, int showCoord, int showHeight, const double* area,
                                const double* length, KvtDb* table, const int* values, int* html,
                                const char16_t* separator, int hideMask, std::u16string& out) const {
  return ::FormatElementText(*this, id, p, showId, showCoord, showHeight, area, length, table, values, html, separator,
                             hideMask, out);
}
std::u16string& KvtLayer::FormatCoord(std::u16string& out, const _FPOINT& p, int type, int decimals, int unit,
                                      int fixed) const {
  return ::FormatCoord(*this, out, p, type, decimals, unit, fixed);
}
std::u16string& KvtLayer::FormatHeight(std::u16string& out, double value, int unit, int fixed) const {
  return ::FormatHeight(*this, out, value, unit, fixed);
}

// ---- polygon and node topology, label points (layer/topology/) -----------------------------
int KvtLayer::GetArcLabelPoint(int id, _FPOINT* point, int* segment, double* angle, int type) const {
  return ::GetArcLabelPoint(*this, id, point, segment, angle, type);
}
void KvtLayer::SetArcLabelSegments(std::vector<int> table) {
  LayerTopologySteps::SetArcLabelSegments(*this, std::move(table));
}
bool KvtLayer::GetArcAngle(const KvtLayer* layer, int id, double* angle, int mode) {
  return ::GetArcAngle(layer, id, angle, mode);
}
int KvtLayer::GetArcLabelAngle(int id, double* angle, int type) const {
  return LayerTopologySteps::GetArcLabelAngle(*this, id, angle, type);
}
int KvtLayer::RebuildPolygons(int nArcOpt, int bTolerant, int bKeepDangles, _POLBUILDSTAT* stat, HxProgress* progress) {
  return ::RebuildPolygons(*this, nArcOpt, bTolerant, bKeepDangles, stat, progress);
}
int KvtLayer::BuildPolygons(int nArcOpt, int bTolerant, int bKeepDangles, _POLBUILDSTAT* stat, unsigned options,
                            HxProgress* progress) {
  return ::BuildPolygons(*this, nArcOpt, bTolerant, bKeepDangles, stat, options, progress);
}
int KvtLayer::MakeLoopPolygons(int nArcOpt, HxProgress* progress) {
  return ::MakeLoopPolygons(*this, nArcOpt, progress);
}
int KvtLayer::BuildLoopPolygons(int nArcOpt, unsigned nFlags, _POLBUILDSTAT* stat, HxProgress* progress) {
  return LayerTopologySteps::BuildLoopPolygons(*this, nArcOpt, nFlags, stat, progress);
}
int KvtLayer::AddLoopPolygons(const std::vector<int>& arcs, int nFlags) {
  return LayerTopologySteps::AddLoopPolygons(*this, arcs, nFlags);
}
void KvtLayer::HashNodes(LayerNodeHash& hash) const { LayerTopologySteps::HashNodes(*this, hash); }
int KvtLayer::FindHashedNode(const _FPOINT& p, LayerNodeHash& hash, int exact) const {
  return LayerTopologySteps::FindHashedNode(*this, p, hash, exact);
}
int KvtLayer::BuildNodeHash(int options, HxProgress* progress) {
  return LayerTopologySteps::BuildNodeHash(*this, options, progress);
}
int KvtLayer::MergeCoincidentNodes(const std::vector<int>* arcs, int join, int level) {
  return LayerTopologySteps::MergeCoincidentNodes(*this, arcs, join, level);
}
int KvtLayer::CheckTopology(int options, int* result, HxProgress* progress) {
  return ::CheckTopology(*this, options, result, progress);
}
int KvtLayer::UpdateArcSides(int keep) { return LayerTopologySteps::UpdateArcSides(*this, keep); }
int KvtLayer::SetArcSidePolygons(int mode) { return LayerTopologySteps::SetArcSidePolygons(*this, mode); }
int KvtLayer::GetPolPointsWithHoles(int id, HxArray<_FPOINT>& points, int children, int option,
                                    HxArray<BYTE>* marks) const {
  return ::GetPolPointsWithHoles(*this, id, points, children, option, marks);
}
int KvtLayer::GetPolInnerPoint(int id, _FPOINT& out, int position, int level) const {
  return ::GetPolInnerPoint(*this, id, out, position, level);
}
int KvtLayer::GetPolInnerPoints(HxArray<_FPOINT>& out, int position, int level, HxProgress* progress) {
  return ::GetPolInnerPoints(*this, out, position, level, progress);
}
void KvtLayer::UpdatePolNesting(HxProgress* progress) { ::UpdatePolNesting(*this, progress); }
void KvtLayer::RebuildPolNesting(int reserved, _FPOINT* innerPoints, HxProgress* progress) {
  LayerTopologySteps::RebuildPolNesting(*this, reserved, innerPoints, progress);
}
int KvtLayer::PolStartsInPol(int a, int b) const { return LayerTopologySteps::PolStartsInPol(*this, a, b); }
int KvtLayer::UnnestPol(int id) { return LayerTopologySteps::UnnestPol(*this, id); }
void KvtLayer::InsertPolNestingByPoint(int id, int parent, std::vector<int>& adopted, const _FPOINT* inner) {
  LayerTopologySteps::InsertPolNestingByPoint(*this, id, parent, adopted, inner);
}
int KvtLayer::GetPolLabelPnts(HxArray<_PNT>& out, int position, int level, int selectedOnly, HxProgress* progress) {
  return ::GetPolLabelPnts(*this, out, position, level, selectedOnly, progress);
}
int KvtLayer::AddPol(const int* ring, int n, int srcRow, int parent) {
  return LayerTopologySteps::AddPol(*this, ring, n, srcRow, parent);
}
int KvtLayer::AddPolFromRing(const std::vector<int>& ring, int srcRow, int nestArg) {
  return LayerTopologySteps::AddPolFromRing(*this, ring, srcRow, nestArg);
}
int KvtLayer::PolContainsPoint(const _FPOINT& p, int id, int flags) const {
  return ::PolContainsPoint(*this, p, id, flags);
}
int KvtLayer::FindPolUnder(const _FPOINT& p, int id, int options) const {
  return ::FindPolUnder(*this, p, id, options);
}
int KvtLayer::FindPolUnderMasked(const _FPOINT& p, int id, int options, const BYTE* mask) const {
  return ::FindPolUnderMasked(*this, p, id, options, mask);
}
int KvtLayer::FindPolAtPoint(const _FPOINT& p, int start, int flags) const {
  return LayerTopologySteps::FindPolAtPoint(*this, p, start, flags);
}
int KvtLayer::GetPolDepthAtPoint(const _FPOINT& p, int id, int depth) const {
  return LayerTopologySteps::GetPolDepthAtPoint(*this, p, id, depth);
}
int KvtLayer::LogPolChange(int id) { return ::LogPolChange(*this, id); }
int KvtLayer::DeletePol(int id) { return LayerTopologySteps::DeletePol(*this, id); }
int KvtLayer::TraceRingList(const std::map<int, int>& counts, std::vector<int>& ring) const {
  return ::TraceRingList(*this, counts, ring);
}

// ---- files: the binary image, loading by name, duplication, XML, the layer server (layer/io/) ----
int KvtLayer::ReadLayerData(CFile* file, int* error, HxProgress* progress, int flags) {
  return KvtLayerFileIo::ReadLayerData(*this, file, error, progress, flags);
}
BOOL KvtLayer::ReadBinary(CFile* file, int* error, HxProgress* progress) {
  return ::ReadBinary(*this, file, error, progress);
}
int KvtLayer::ReadInfo(CFile* file, int* error) { return ::ReadInfo(*this, file, error); }
int KvtLayer::WriteLayerData(CFile* file, int* error, HxProgress* progress, unsigned flags) {
  return KvtLayerFileIo::WriteLayerData(*this, file, error, progress, flags);
}
BOOL KvtLayer::WriteBinary(CFile* file, int* error, HxProgress* progress) {
  return ::WriteBinary(*this, file, error, progress);
}
int KvtLayer::WriteInfo(CFile* file, int* error) { return ::WriteInfo(*this, file, error); }
int KvtLayer::WriteSelected(CFile* file) { return KvtLayerFileIo::WriteSelected(*this, file); }
LayerBkImageObject* KvtLayer::LoadBkImage(int flags) { return KvtLayerFileIo::LoadBkImage(*this, flags); }
KvtLayer* KvtLayer::DupThroughFile(int flags, CFile* file) {
  return KvtLayerFileIo::DupThroughFile(*this, flags, file);
}
KvtLayer* KvtLayer::Dup(int flags) { return ::Dup(*this, flags); }
BOOL KvtLayer::LoadFile(const std::u16string& path, int* error, HxProgress* progress) {
  return ::LoadFile(*this, path, error, progress);
}
BOOL KvtLayer::SaveFile(const std::u16string& path, int* generation, unsigned flags, int* error, HxProgress* progress) {
  return ::SaveFile(*this, path, generation, flags, error, progress);
}
BOOL KvtLayer::Save(const std::u16string& path, int* error, HxProgress* progress) {
  return ::Save(*this, path, error, progress);
}
BOOL KvtLayer::LoadDeferred(int mode, HxProgress* progress) { return ::LoadDeferred(*this, mode, progress); }
int KvtLayer::LoadInfoFile(const std::u16string& path, int flags, int* error) {
  return ::LoadInfoFile(*this, path, flags, error);
}
int KvtLayer::ReadOldEmbedded(CFile* file, int* error, HxProgress* progress, int flags) {
  return ::ReadOldEmbedded(*this, file, error, progress, flags);
}
KvtLayer* KvtLayer::ReloadFromServer(int value) { return ::ReloadFromServer(*this, value); }
KvtLayer* KvtLayer::RefreshFromServer(int value) { return ::RefreshFromServer(*this, value); }
int KvtLayer::IsEditableBound(int level) const { return ::IsEditableBound(*this, level); }
void KvtLayer::OnXmlStart(COXParserElement* element, KvtBaseParser* parser) { ::OnXmlStart(*this, element, parser); }
void KvtLayer::OnXmlEnd(COXParserElement* element, KvtBaseParser* parser) { ::OnXmlEnd(*this, element, parser); }
int KvtLayer::OnXmlElement(COXParserElement* element, KvtBaseParser* parser) {
  return KvtLayerXmlIo::OnXmlElement(*this, element, parser);
}
void KvtLayer::OnXmlClose(KvtBaseParser* parser) { KvtLayerXmlIo::OnXmlClose(*this, parser); }
BOOL KvtLayer::WriteXmlBody(HxXmlWriter* writer, int d, HxProgress* progress) {
  return KvtLayerXmlIo::WriteXmlBody(*this, writer, d, progress);
}
int KvtLayer::HasBkImage() { return KvtLayerFileIo::HasBkImage(*this); }

// ---- the selection bridge to the attribute tables (layer/search/SelectionTables.h) -----------------
int KvtLayer::SelectionToDb(int kind) { return ::SelectionToDb(*this, kind); }
int KvtLayer::SelectionFromDb(int kind) { return ::SelectionFromDb(*this, kind); }
