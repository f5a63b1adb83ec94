// The wide-area vector slots drawn when the slots' mode is not 0: at code
// 821 each entry's layer is drawn through the whole draw order at once
// (its polygons, lines, symbols and labels in the order the display mode
// gives them), so that slot layers lie one above the other as whole maps.
#include <cstdint>
#include <memory>

#include "layer/KvtLayer.h"
#include "project/KvtMgr.h"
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

// Display records of an entry by kind index, and the switches of the Background block.
enum : int { kNodeDisp = 0, kArcDisp = 1, kPntDisp = 3 };

// Whether an entry's counts and display records give anything to one of the
// three wide-area codes: labels (801), elements (821) or polygon fills (899).
// An entry whose counts are all 0 recorded nothing and is read.
bool EntryHasContent(const BYTE* b, const _KvtLayerInfoSt& e) {
  if (e.ArcCount <= 0 && e.NodeCount <= 0 && e.PntCount <= 0 && e.PolCount <= 0) return true;
  const BYTE* arc = b + kGroupArc;
  const BYTE* node = b + kGroupNode;
  const BYTE* pnt = b + kGroupPnt;
  const BYTE* pol = b + kGroupPol;
  const _LAYERDISP& a = e.Disp[kArcDisp];
  const _LAYERDISP& n = e.Disp[kNodeDisp];
  const _LAYERDISP& p = e.Disp[kPntDisp];
  const bool labels = (e.ArcCount > 0 && arc[3]) || (e.NodeCount > 0 && node[3]) || (e.PntCount > 0 && pnt[3]) ||
                      (e.PolCount > 0 && pol[3]);
  const bool arcs = e.ArcCount > 0 && ((arc[0] && a.LDShape[0]) || (arc[1] && a.LDShape[1]) ||
                                       (arc[2] && a.LDShape[2]) || (arc[0] && a.LDShape[3]));
  const bool nodeMarks = n.LDShape[2] || n.LDAttrib[3];
  const bool nodes = e.NodeCount > 0 && ((node[0] && (n.LDShape[0] || nodeMarks)) ||
                                         (node[1] && (n.LDShape[1] || nodeMarks)));
  const bool points = e.PntCount > 0 && pnt[0] && (p.LDShape[0] || p.LDShape[1] || p.LDAttrib[3]);
  const bool fills = e.PolCount > 0 && pol[0];
  return labels || arcs || nodes || points || fills;
}

// Codes of the draw order that draw nothing for a slot layer.
bool DrawsNothingHere(int code) {
  return code >= 1000 || code == 1 || code == 312 || code == 511 || code == 512 || code == 523 ||
         (code >= 701 && code <= 704);
}

bool IsPolygonCode(int code) { return (code >= 301 && code <= 304) || code == 321; }

// Whether the per-layer table draws a polygon code for the layer: 301 to 304
// only at the layer's fill level and when it has a live polygon.
bool PolygonCallMade(KvtLayer* layer, int code) {
  if (code == 321) return true;
  return layer && layer->GetPolFillLevel() == code - 301 && layer->AnyPolygon();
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
    const bool made = PolygonCallMade(session.Layer(), code);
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
  walk.content = [block](const _KvtLayerInfoSt& entry) { return EntryHasContent(block, entry); };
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
