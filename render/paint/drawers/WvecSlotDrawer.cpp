// The wide-area vector slots drawn slot by slot in the set's drawing order
// when the slots' mode is 0: each code of the range draws its own part of
// every entry's layer (801 labels, 821 elements, 899 polygon fills).
#include "render/paint/drawers/WvecSlotDrawer.h"

#include <vector>

#include "render/paint/DrawCode.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/KvtPaintServices.h"
#include "render/paint/PaintDispMode.h"
#include "render/paint/PaintDrawers.h"
#include "render/paint/drawers/WvecSlotWalk.h"
#include "wide/KvtWaLine.h"
#include "wide/KvtWvecSlot.h"

namespace {
using draw_code::Value;

void DrawEntryCodes(KvtPaint& painter, const BYTE* block, PaintSlot* slot, int code) {
  if (code == Value(DrawCode::kWideArea)) {
    std::vector<int> labels{121, 221, 421, 321};
    painter.SortDrawOrder(labels);
    for (int c : labels) painter.DrawSlotLayerCode(c, block, c == 321 ? slot : nullptr);
  } else if (code == Value(DrawCode::kWideAreaInOrder)) {
    std::vector<int> elements{111, 211, 411, 101, 201, 401, 113, 213, 413, 313};
    painter.SortDrawOrder(elements);
    for (int c : elements) painter.DrawSlotLayerCode(c, block, nullptr);
  } else if (code == Value(DrawCode::kWideAreaLast)) {
    PaintSlot own;
    painter.DrawSlotLayerCode(301, block, &own);
    if (slot) *slot = std::move(own);
  }
}

void DrawWvecSlots(const PaintDrawArgs& a) {
  KvtPaint& painter = a.painter;
  const int code = a.code;
  if (code != Value(DrawCode::kWideArea) && code != Value(DrawCode::kWideAreaInOrder) &&
      code != Value(DrawCode::kWideAreaLast))
    return;  // every other code of the range draws nothing
  KvtWaLine* set = nullptr;
  const BYTE* block = BeginWvecSlots(painter, &set);
  if (!block) return;
  WvecSlotWalk walk;
  // An entry whose recorded elements the code does not draw with the
  // background switches is passed over before its file is read.
  walk.content = [block, code](const _KvtLayerInfoSt& entry) { return WvecEntryHasContent(block, entry, code); };
  walk.draw = [&](PaintSlot* slot) { DrawEntryCodes(painter, block, slot, code); };
  WalkWvecSlots(painter, *set, a.wvecSlots, walk);
}
}  // namespace

void RegisterWideAreaDrawers(PaintDrawers& table) {
  table.Register(PaintOp::kWvecSlots, DrawWvecSlots);
  RegisterWideAreaInOrderDrawer(table);
}

void RegisterWideAreaDefaults() {
  PaintDrawers::RegisterDefault(PaintOp::kWvecSlots, DrawWvecSlots);
  RegisterWideAreaInOrderDefault();
}
