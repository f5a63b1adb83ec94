// The draw-order dispatch: one draw code becomes project-wide drawing, the
// wide-area vector slots, the aligned texts or one element kind of every
// layer (last list entry first, then the base layer).
#include "render/paint/DrawCodeTable.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/TextPainter.h"

namespace {
using draw_code::InRange;
using draw_code::Value;
constexpr int kBaseLayerIndex = -1;

// One of the switches a row asks for is on in the group.
bool AnySwitchOn(const BYTE* group, uint8_t switches) {
  // Bit i of the mask stands for byte i of the group, so switches 5 tests bytes 0 and 2. A null
  // group counts as all off.
  for (int i = 0; i < 4; ++i)
    if ((switches & (1u << i)) && group && group[i]) return true;
  return false;
}
}  // namespace

// Takes the session's draw code as it is now; callers fill in the fields their drawer needs
// afterwards, and the row starts empty.
PaintDrawArgs KvtPaint::MakeDrawArgs() {
  return PaintDrawArgs{.painter = *this, .view = m_view, .session = m_session, .canvas = Canvas(),
                       .code = m_session.DrawCode(), .row = {}};
}

int KvtPaint::RunDrawer(PaintOp op, int arg, int other) {
  if (!m_drawers.Has(op)) return 0;  // an empty entry draws nothing: no arguments to make
  PaintDrawArgs args = MakeDrawArgs();
  args.arg = arg;
  args.other = other;
  return m_drawers.Run(op, args);
}

// The arguments carry the code passed in, which replaces the session's draw code taken by
// MakeDrawArgs. A code without a row draws nothing.
void KvtPaint::DrawProjectWideCode(int code) {
  const ProjectWideCodeRow* row = FindProjectWideCode(code);
  if (!row) return;
  PaintDrawArgs args = MakeDrawArgs();
  args.code = code;
  row->draw(args);
}

void KvtPaint::DrawAlignedTexts(int reset) {
  // Without a device the call ends here, so the text painter is not reset either, whatever reset
  // says.
  if (!Canvas().HasDevice()) return;
  GetTextPainter()->DrawAlignedTexts(Canvas(), 1);
  if (reset) GetTextPainter()->Reset();
}

void KvtPaint::DrawAlignedTextPass(int reset) {
  AttachGraphics();
  // Begin and end enclose the text pass even when DrawAlignedTexts finds no device, so the two
  // stay paired.
  RunDrawer(PaintOp::kBeginKind, static_cast<int>(PaintKind::kText));
  DrawAlignedTexts(reset);
  RunDrawer(PaintOp::kEndKind);
}

// Both modes need a display mode with WaLine on. When not drawing by layer, the vector tiles come
// first if the project has them, then the slots, in order or not as the wide-area vector mode
// says.
void KvtPaint::DrawWideAreaCodes(PaintSlots* wvecSlots, int byLayer) {
  if (!m_session.DispMode() || !m_session.DispMode()->WaLine) return;
  KvtPaintServices& services = KvtPaintGetServices();
  const int mode = services.GetWvecMode(m_session.Mgr());
  // The slots travel in arguments of their own, because RunDrawer builds a fresh set without
  // wvecSlots.
  PaintDrawArgs slots = MakeDrawArgs();
  slots.wvecSlots = wvecSlots;
  if (!byLayer) {
    if (services.HasVectorTiles(m_session.Mgr())) RunDrawer(PaintOp::kVectorTiles);
    m_drawers.Run(mode ? PaintOp::kWvecSlotsInOrder : PaintOp::kWvecSlots, slots);
    return;
  }
  if (m_session.DispMode()->VectorTileLevel >= 40) RunDrawer(PaintOp::kVectorTiles);
  // By layer, a non-zero mode leaves the slots to the kWideAreaInOrder code alone; under the other
  // wide-area codes they are not drawn, which keeps them from appearing once per code.
  if (!mode) m_drawers.Run(PaintOp::kWvecSlots, slots);
  else if (m_session.DrawCode() == Value(DrawCode::kWideAreaInOrder)) m_drawers.Run(PaintOp::kWvecSlotsInOrder, slots);
  if (m_session.ChukiAlign()) DrawAlignedTextPass(0);
}

// Draws one element kind of the layer that PassLayer has set up. The tests run from row to
// condition to switches, and the kind is begun only after all have passed, so a refused code
// leaves no open kind behind.
void KvtPaint::DrawLayerCode(int code, const BYTE* block, int other, PaintSlot* slot, int byLayer) {
  const LayerCodeRow* row = FindLayerCode(code);
  if (!row) return;
  PaintDrawArgs args = MakeDrawArgs();
  args.elementCode = code;
  // A negative group offset gives a null group; if such a row also asks for switches, AnySwitchOn
  // is false and the row is drawn only by layer.
  args.group = row->group >= 0 ? block + row->group : nullptr;
  args.other = other;
  args.slot = slot;
  if (row->when && !row->when(args)) return;
  if (!byLayer && row->switches && !AnySwitchOn(args.group, row->switches)) return;  // layer by layer: no switch
  const PaintKind kind = byLayer ? row->kindByLayer : row->kind;
  if (kind != PaintKind::kNone) RunDrawer(PaintOp::kBeginKind, static_cast<int>(kind));
  row->draw(args);
  if (kind != PaintKind::kNone) RunDrawer(PaintOp::kEndKind);
}

// Steps 1 to 7 of one layer of a pass: 1 set up and to be drawn, 0 passed
// over, -1 cancelled.
int KvtPaint::PassLayer(_PAINTLAYER* entry, KvtLayer* base, int baseLayerPass, int byLayer) {
  KvtLayer* layer = baseLayerPass ? base : entry->layer;
  // The base layer is passed over when met in the list, since it has its own pass at index -1 and
  // would otherwise be drawn twice.
  if (!baseLayerPass && (!layer || layer == base || entry->show == 0)) return 0;
  // The layer becomes current before the remaining tests, and stays current even when one of them
  // returns 0 or -1.
  m_session.SetLayer(layer);
  if (!byLayer) {
    const bool baseCode = draw_code::IsCurrentLayerCode(m_session.DrawCode());
    // Codes of the current layer go on only in the base pass and the rest only in the list passes.
    // By layer this test is left out, as the codes then come from the draw order.
    if (baseLayerPass != static_cast<int>(baseCode)) return 0;
  }
  if (IsCancelled()) return -1;
  if (!layer || !m_session.DispMode()) return 0;
  const BYTE* block = baseLayerPass ? m_session.DispMode()->Foreground : m_session.DispMode()->Background;
  // The scale switch must be stored before CheckScale is read below; it comes from the foreground
  // block for the base layer and the background block for others.
  m_view.SetCheckScale(block[kGroupFrame + 2]);
  m_view.SetLayerScaleDenomi(LayerScaleOf(m_session.Source().Frame()));
  if (m_view.CheckScale()) {
    const ScaleDispControl& range = m_session.Source().ScaleControl();
    if (!baseLayerPass && !range.IsVisible(m_view.ScaleDenomi())) return 0;
    // The base layer obeys its range only when both low bits of Ctrl are set: with Ctrl 1 it is
    // drawn at any scale, with Ctrl 3 it can be hidden. Other layers are tested whatever their
    // Ctrl.
    if (baseLayerPass && (range.Ctrl & 3) == 3 && !range.IsVisible(m_view.ScaleDenomi())) return 0;
  }
  if (m_session.Printing() && m_session.Source().SettingInt(u"NoPrint", 0) > 0) return 0;
  KvtPaintGetServices().BindLineSymbols(this);
  BeginLayer(layer);
  return 1;
}

namespace {
PaintSlot* SlotOf(PaintSlots* slots, int index) {
  // A missing list or an index outside it gives null, so the slot is optional for the drawers'
  // arguments.
  return (slots && index >= 0 && static_cast<size_t>(index) < slots->size()) ? &(*slots)[index] : nullptr;
}
}  // namespace

// Draws the session's current draw code. The project-wide row is tried first and does not end the
// call, while wide-area and aligned-text codes return before the layer walk.
void KvtPaint::DrawOrderItem(std::vector<_PAINTLAYER>& layers, PaintSlots* layerSlots, PaintSlots* wvecSlots) {
  KvtLayer* base = BaseLayerOf(m_session.Mgr());
  BeginLayer(base);
  AttachGraphics();
  DrawProjectWideCode(m_session.DrawCode());
  if (InRange(m_session.DrawCode(), DrawCode::kWideArea, DrawCode::kWideAreaLast)) {
    DrawWideAreaCodes(wvecSlots, 0);
    return;
  }
  if (m_session.DrawCode() == Value(DrawCode::kAlignedTexts)) {
    if (!IsCancelled() && m_session.ChukiAlign()) DrawAlignedTextPass(0);
    return;
  }
  if (!HasLayerPass(m_session.DrawCode()) || !m_session.DispMode()) return;  // no per-layer case: no layer walk
  // With three entries i runs 2, 1, 0 and then -1 for the base layer, which therefore lands on top
  // of the others.
  for (int i = static_cast<int>(layers.size()) - 1; i >= kBaseLayerIndex; --i) {
    const int baseLayerPass = i == kBaseLayerIndex;
    const int r = PassLayer(baseLayerPass ? nullptr : &layers[i], base, baseLayerPass, 0);
    if (r < 0) break;
    if (r == 0) continue;
    // Opened only once PassLayer has accepted the layer, and closed by its destructor at the end
    // of this turn of the loop.
    const PaintCanvas::GroupScope group(Canvas(), PaintCanvas::Group::Layer(m_session.Source()));
    const BYTE* block = baseLayerPass ? m_session.DispMode()->Foreground : m_session.DispMode()->Background;
    // Control point codes are used unchanged in both passes; otherwise the base pass turns a
    // current-layer code into its plain element code.
    const int code = InRange(m_session.DrawCode(), DrawCode::kGcp, DrawCode::kGcp2) ? m_session.DrawCode()
                     : baseLayerPass ? draw_code::ElementCodeOf(m_session.DrawCode())
                                     : m_session.DrawCode();
    // Slot 0 belongs to the base layer and slot i + 1 to list entry i, hence the shift from index
    // -1.
    DrawLayerCode(code, block, baseLayerPass ? 0 : 1, SlotOf(layerSlots, i + 1), 0);
  }
}

// The outer loop is over layers and the inner one over the draw order, so a layer is finished with
// all its kinds before the next begins.
void KvtPaint::DrawOrderItemByLayer(std::vector<_PAINTLAYER>& layers, PaintSlots* layerSlots, PaintSlots* wvecSlots) {
  AttachGraphics();
  DrawProjectWideCode(m_session.DrawCode());
  if (InRange(m_session.DrawCode(), DrawCode::kWideArea, DrawCode::kWideAreaLast)) {
    DrawWideAreaCodes(wvecSlots, 1);
    return;
  }
  if (m_session.DrawCode() != Value(DrawCode::kLayerByLayer) || !m_session.DispMode()) return;
  KvtLayer* base = BaseLayerOf(m_session.Mgr());
  for (int i = static_cast<int>(layers.size()) - 1; i >= kBaseLayerIndex; --i) {
    const int baseLayerPass = i == kBaseLayerIndex;
    const int r = PassLayer(baseLayerPass ? nullptr : &layers[i], base, baseLayerPass, 1);
    if (r < 0) break;
    if (r == 0) continue;
    const PaintCanvas::GroupScope group(Canvas(), PaintCanvas::Group::Layer(m_session.Source()));
    const BYTE* block = baseLayerPass ? m_session.DispMode()->Foreground : m_session.DispMode()->Background;
    for (const _KvtPaintDrawOrder& entry : m_session.DrawOrder()) {
      // Stored before the skip test, so the session's sub code also moves over skipped entries.
      m_session.SetDrawCodeSub(entry.ID);
      if (entry.Skip) continue;
      const int code = entry.ID;
      // Codes from 1000 up draw nothing here but the current layer's mesh cells and control points.
      if (code >= draw_code::kCurrentLayerOffset && code != Value(DrawCode::kCurrentMeshCells) &&
          code != Value(DrawCode::kGcp))
        continue;
      DrawLayerCode(code, block, baseLayerPass ? 0 : 1, SlotOf(layerSlots, i + 1), 1);
    }
    // The reset after each layer separates its texts from those of the next; the other callers
    // pass 0 and leave the text painter as it is.
    if (m_session.ChukiAlign()) DrawAlignedTextPass(1);
  }
}

void KvtPaint::DrawCircleField(const FeatureLabelRow& row, const _FPOINT& world, int field) {
  PaintDrawArgs args = MakeDrawArgs();
  args.arg = field;
  args.id = row.id;
  args.world = world;
  args.row = row;
  m_drawers.Run(PaintOp::kCircleField, args);
}
