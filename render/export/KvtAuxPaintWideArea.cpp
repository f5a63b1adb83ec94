// The project-level rasters and the wide-area vector slots of the export
// paint: the image catalogue (21, 22), the elevation image (31) and the
// slot layers (801 labels, 821 elements, 899 polygon fills), walked as the
// map painter walks them and drawn by this painter's own layer drawers.
#include <algorithm>

#include "project/KvtMgr.h"
#include "project/LayerFeatureSource.h"
#include "render/export/KvtAuxDev.h"
#include "render/export/KvtAuxPaint.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/KvtPaintServices.h"
#include "render/paint/PaintDispMode.h"
#include "render/paint/drawers/WvecSlotWalk.h"
#include "wide/KvtWaLine.h"
#include "wide/KvtWvecSlot.h"

namespace {
constexpr int kWvecLabels = 801, kWvecElements = 821, kWvecFills = 899;
}  // namespace

int KvtAuxPaint::DrawProjectCodes() {
  const PaintDispMode* mode = m_lookup->GetDispMode();
  const int c = m_nDrawCode;
  if ((c == 21 || c == 22) && mode->Wai) DrawWaiLevels(c - 21);
  if (c == 31) DrawHMeshImage();
  if (c >= 801 && c <= 899) {
    if (!mode->WaLine) return 0;
    DrawWvecSlots(c);
  }
  return 1;
}

void KvtAuxPaint::DrawWvecSlots(int code) {
  if (code != kWvecLabels && code != kWvecElements && code != kWvecFills) return;
  KvtWaLine* set = nullptr;
  const BYTE* block = BeginWvecSlots(*m_lookup, &set);
  if (!block || IsCancelled()) return;
  // One slot per entry of the project's set, the same entry in the same slot at every code.
  PaintSlots& slots = m_wvecLabelSlots[m_pMgr];
  if (slots.empty()) slots.resize(static_cast<size_t>(std::max(0, KvtPaintGetServices().CountWvecLayers(m_pMgr))));
  WvecSlotWalk walk;
  walk.content = [block, code](const _KvtLayerInfoSt& entry) { return WvecEntryHasContent(block, entry, code); };
  walk.draw = [&](PaintSlot* slot) {
    // The entry's layer is set up in the lookup painter: this painter follows it.
    KvtLayer* layer = m_lookup->GetLayer();
    if (!layer) return;
    m_rcMapClip = m_lookup->GetMapClip();
    const LayerFeatureSource source(layer);
    m_pDev->SetCurrentLayer(&source);
    if (code == kWvecLabels) {
      for (int c : {121, 221, 421, 321}) DrawLayerCode(layer, c, block, 1, c == 321 ? slot : nullptr);
    } else if (code == kWvecElements) {
      for (int c : {111, 211, 411, 101, 201, 401}) DrawLayerCode(layer, c, block, 1);
    } else {
      // The fill pass makes no label table: the entry's slot is left as it is.
      DrawLayerCode(layer, 301, block, 1);
    }
    m_pDev->SetCurrentLayer(nullptr);
  };
  WalkWvecSlots(*m_lookup, *set, slots.empty() ? nullptr : &slots, walk);
}
