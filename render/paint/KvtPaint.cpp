// The painter object: construction with its settings, destruction, the
// default draw order and the lookups every other part of the painter shares.
#include "render/paint/KvtPaint.h"

#include <algorithm>

#include "project/KvtMgr.h"
#include "project/LayerFeatureSource.h"
#include "render/paint/DrawCode.h"
#include "render/paint/TextPainter.h"
#include "style/RenderParams.h"


namespace {
using DC = DrawCode;
constexpr uint16_t C(DC code) { return static_cast<uint16_t>(code); }
}  // namespace

const uint16_t KvtPaint::kDefaultDrawOrder[KvtPaint::kDefaultDrawOrderCount] = {
    C(DC::kTiles), C(DC::kHeightMesh), C(DC::kWaiFirst), C(DC::kMapLink), C(DC::kCurrentMapLink), C(DC::kTin2),
    C(DC::kBackProjects), C(DC::kPictures1), C(DC::kWideAreaLast), C(DC::kPolygons1), C(DC::kCurrentPolygons1),
    C(DC::kWaiSecond), C(DC::kMapLink2), C(DC::kCurrentMapLink2), C(DC::kPictures2), C(DC::kPolygonReserved),
    C(DC::kArcCircles), C(DC::kNodeCircles), C(DC::kPointCircles), C(DC::kCurrentPolygonReserved),
    C(DC::kCurrentArcCircles), C(DC::kCurrentNodeCircles), C(DC::kCurrentPointCircles), C(DC::kGrid),
    C(DC::kLayerFrame), C(DC::kCurrentLayerFrame), C(DC::kWideAreaInOrder), C(DC::kArcs), C(DC::kCurrentArcs),
    C(DC::kNodes), C(DC::kPoints), C(DC::kCurrentNodes), C(DC::kCurrentPoints), C(DC::kTin1), C(DC::kPolygons2),
    C(DC::kCurrentPolygons2), C(DC::kPictures3), C(DC::kPolygonCharts), C(DC::kArcCharts), C(DC::kNodeCharts),
    C(DC::kPointCharts), C(DC::kCurrentPolygonCharts), C(DC::kCurrentArcCharts), C(DC::kCurrentNodeCharts),
    C(DC::kCurrentPointCharts), C(DC::kHiliteArea), C(DC::kHiliteItems), C(DC::kTin3), C(DC::kWideArea),
    C(DC::kMeshCells), C(DC::kPolygonLabels), C(DC::kArcLabels), C(DC::kNodeLabels), C(DC::kPointLabels),
    C(DC::kCurrentMeshCells), C(DC::kCurrentPolygonLabels), C(DC::kCurrentArcLabels), C(DC::kCurrentNodeLabels),
    C(DC::kCurrentPointLabels), C(DC::kPolygons3), C(DC::kCurrentPolygons3), C(DC::kLayerByLayer),
    C(DC::kAlignedTexts), C(DC::kPolygons4), C(DC::kCurrentPolygons4), C(DC::kPolygonRows),
    C(DC::kCurrentPolygonRows), C(DC::kPictures4), C(DC::kOverlayShapes), C(DC::kEditShapes), C(DC::kItemMarks2),
    C(DC::kItemMarks1), C(DC::kItemMarks3), C(DC::kItemMarks4), C(DC::kCurrentItemMarks2), C(DC::kCurrentItemMarks1),
    C(DC::kCurrentItemMarks3), C(DC::kCurrentItemMarks4), C(DC::kGcp), C(DC::kGcp2), C(DC::kHiliteLine),
    C(DC::kMarkers), C(DC::kScaleBar), C(DC::kD2ScaleBar)};

KvtPaint::KvtPaint() {
  Load();
  if (KvtMgr* system = KvtMgr::GetSystemProject()) m_session.SetSystemRenderParams(system->FindRenderParams(u"System"));
}

KvtPaint::~KvtPaint() = default;

void KvtPaint::SetDefaultDrawOrder(std::vector<_KvtPaintDrawOrder>& order) {
  order.assign(kDefaultDrawOrderCount, _KvtPaintDrawOrder{});
  for (int i = 0; i < kDefaultDrawOrderCount; ++i) order[i].ID = kDefaultDrawOrder[i];
}

void KvtPaint::CompleteDrawOrder(std::vector<_KvtPaintDrawOrder>& order) {
  CompleteDrawOrder(order, kDefaultDrawOrder, kDefaultDrawOrderCount, kDefaultDrawOrderCount);
}

void KvtPaint::CompleteDrawOrder(std::vector<_KvtPaintDrawOrder>& order, const uint16_t* defaults, int count,
                                 int completeCount) {
  if (order.empty()) {
    order.assign(static_cast<size_t>(count), _KvtPaintDrawOrder{});
    for (int i = 0; i < count; ++i) order[static_cast<size_t>(i)].ID = defaults[i];
    return;
  }
  if (order.size() >= static_cast<size_t>(completeCount)) return;
  for (int i = 0; i < completeCount; ++i) {
    const uint16_t code = defaults[i];
    const bool present = std::any_of(order.begin(), order.end(), [&](const _KvtPaintDrawOrder& e) { return e.ID == code; });
    if (present) continue;
    _KvtPaintDrawOrder entry{};
    entry.ID = code;
    order.insert(order.begin() + std::min<size_t>(static_cast<size_t>(i), order.size()), entry);
  }
}

KvtLayer* KvtPaint::BaseLayerOf(KvtMgr* project) {
  return project ? project->FindBaseLayer() : nullptr;
}

const CoordInfo* PaintBaseFrame(KvtMgr* project) { return FrameOf(KvtPaint::BaseLayerOf(project)); }

double KvtPaint::LayerScaleOf(const CoordInfo* frame) const {
  if (m_view.RefScale() > 0.0) return m_view.RefScale();
  return frame ? frame->GetScaleDenomi() : 0.0;
}

namespace {

// The kept-run storage a thread's last paint let go, for its next paint: a
// layer's thinned arcs at 1:10m are megabytes, past the allocator's mapping
// threshold, which each paint would otherwise fault in afresh. A thread keeps
// one such set, of at most kSpareRunBytes.
thread_local PaintKeptRuns t_spareRuns;
constexpr size_t kSpareRunBytes = size_t{16} << 20;

size_t RunStorageBytes(const PaintKeptRuns& runs) {
  return runs.points.capacity() * sizeof(POINT) + runs.runs.capacity() * sizeof(PaintKeptRun);
}

}  // namespace

void PaintTakeRunStorage(PaintKeptRuns& runs) {
  if (runs.points.capacity() != 0 || t_spareRuns.points.capacity() == 0) return;
  std::swap(runs.points, t_spareRuns.points);
  std::swap(runs.runs, t_spareRuns.runs);
  runs.Clear();
}

void PaintReleaseSlots(PaintSlots& slots) {
  for (PaintSlot& slot : slots) {
    PaintKeptRuns& runs = slot.polArcs;
    if (RunStorageBytes(runs) <= kSpareRunBytes && RunStorageBytes(runs) > RunStorageBytes(t_spareRuns)) {
      std::swap(runs.points, t_spareRuns.points);
      std::swap(runs.runs, t_spareRuns.runs);
    }
  }
  slots.clear();
}
