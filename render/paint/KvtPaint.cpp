// The painter object: construction with its settings, destruction, the
// default draw order and the lookups every other part of the painter shares.
#include "render/paint/KvtPaint.h"

#include <algorithm>

#include "layer/KvtLayer.h"
#include "project/KvtMgr.h"
#include "render/paint/TextPainter.h"
#include "style/RenderParams.h"


const uint16_t KvtPaint::kDefaultDrawOrder[KvtPaint::kDefaultDrawOrderCount] = {
    41,  31,   21,   511,  1511, 33,   51,   901,  899,  301,  1301, 22,   512,  1512, 902,  311,  111,
    211, 411,  1311, 1111, 1211, 1411, 2,    1,    1001, 821,  101,  1101, 201,  401,  1201, 1401, 32,
    302, 1302, 903,  313,  113,  213,  413,  1313, 1113, 1213, 1413, 601,  604,  34,   801,  523,  321,
    121, 221,  421,  1523, 1321, 1121, 1221, 1421, 303,  1303, 9001, 9999, 304,  1304, 312,  1312, 904,
    8001, 8201, 702, 701,  703,  704,  1702, 1701, 1703, 1704, 1991, 1992, 603,  602,  8101, 8102};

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
  if (order.empty()) {
    SetDefaultDrawOrder(order);
    return;
  }
  if (order.size() >= static_cast<size_t>(kDefaultDrawOrderCount)) return;
  for (int i = 0; i < kDefaultDrawOrderCount; ++i) {
    const uint16_t code = kDefaultDrawOrder[i];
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

double KvtPaint::LayerScaleOf(const KvtLayer* layer) const {
  if (m_view.RefScale() > 0.0) return m_view.RefScale();
  return layer ? layer->GetScaleDenomi() : 0.0;
}

void PaintReleaseSlots(PaintSlots& slots) { slots.clear(); }
