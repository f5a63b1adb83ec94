// The wide-area vector slots drawn when the slots' mode is not 0: at code
// 821 each entry's layer is drawn through the whole draw order at once
// (its polygons, lines, symbols and labels in the order the display mode
// gives them), so that slot layers lie one above the other as whole maps.
#include <cstdint>
#include <memory>

#include "render/paint/DrawCode.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/KvtPaintServices.h"
#include "render/paint/PaintDispMode.h"
#include "render/paint/PaintDrawers.h"
#include "render/paint/drawers/WvecSlotDrawer.h"
#include "render/paint/drawers/WvecSlotWalk.h"
#include "wide/KvtWaLine.h"
#include "wide/KvtWvecSlot.h"

namespace {
using draw_code::Value;

// Codes of the draw order that draw nothing for a slot layer.
bool DrawsNothingHere(int code) {
  return code >= 1000 || code == 1 || code == 312 || code == 511 || code == 512 || code == 523 ||
         (code >= 701 && code <= 704);
}

bool IsPolygonCode(int code) { return (code >= 301 && code <= 304) || code == 321; }

// Whether the per-layer table draws a polygon code for the layer: 301 to 304
// only at the layer's fill level and when it has a live polygon.
bool PolygonCallMade(const PaintSession& session, int code) {
  if (code == 321) return true;
  return session.Source().FillsAtLevel(code - 301);
}

void DrawLayerInOrder(KvtPaint& painter, const BYTE* block, PaintSlot* slot) {
  PaintSession& session = painter.Session();
  for (const _KvtPaintDrawOrder& item : session.DrawOrder()) {
    session.SetDrawCodeSub(item.ID);
    if (item.Skip) continue;
    const int code = item.ID;
    if (DrawsNothingHere(code)) continue;
    if (!IsPolygonCode(code)) {
      painter.DrawSlotLayerCode(code, block, nullptr);
      continue;
    }
    // Each polygon call fills a table of its own, which then replaces the entry's.
    PaintSlot own;
    const bool made = PolygonCallMade(session, code);
    painter.DrawSlotLayerCode(code, block, &own);
    if (made && slot) *slot = std::move(own);  // the entry's old table is released
  }
}

void DrawWvecSlotsInOrder(const PaintDrawArgs& a) {
  KvtPaint& painter = a.painter;
  if (painter.Session().DrawCode() != Value(DrawCode::kWideAreaInOrder)) return;  // code 821 only
  KvtWaLine* set = nullptr;
  const BYTE* block = BeginWvecSlots(painter, &set);
  if (!block) return;
  WvecSlotWalk walk;
  walk.templateByTitle = true;
  walk.content = [block](const _KvtLayerInfoSt& entry) { return WvecEntryHasContent(block, entry, 0); };
  walk.draw = [&](PaintSlot* slot) { DrawLayerInOrder(painter, block, slot); };
  WalkWvecSlots(painter, *set, a.wvecSlots, walk);
}
}  // namespace

void RegisterWideAreaInOrderDrawer(PaintDrawers& table) {
  table.Register(PaintOp::kWvecSlotsInOrder, DrawWvecSlotsInOrder);
}

void RegisterWideAreaInOrderDefault() {
  PaintDrawers::RegisterDefault(PaintOp::kWvecSlotsInOrder, DrawWvecSlotsInOrder);
}
