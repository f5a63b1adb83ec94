// The thin forwarders of KvtLayer. Each named member that callers outside
// layer/ (and the tests) use hands over, in one line, to the operation of
// its concept folder; callers inside layer/ call the operations directly.
// The layer's own definitions (data, invariants, registry, table helpers,
// accessors) are in KvtLayer.cpp, KvtLayerTables.cpp, KvtLayerDb.cpp and
// KvtLayerTime.cpp.
#include "layer/ElementText.h"
#include "layer/KvtLayer.h"
#include "layer/route/NetworkPrepare.h"
#include "layer/route/Route.h"
#include "layer/search/ConnectedArcs.h"
#include "layer/search/NearArc.h"
#include "layer/search/RenderKey.h"
#include "layer/search/Search.h"
#include "layer/search/Snap.h"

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
