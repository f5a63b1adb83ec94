// The thin forwarders of KvtLayer. Each named member that callers outside
// layer/ (and the tests) use hands over, in one line, to the operation of
// its concept folder; callers inside layer/ call the operations directly.
// The layer's own definitions (data, invariants, registry, table helpers,
// accessors) are in KvtLayer.cpp, KvtLayerTables.cpp, KvtLayerDb.cpp and
// KvtLayerTime.cpp.
#include "layer/KvtLayer.h"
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
