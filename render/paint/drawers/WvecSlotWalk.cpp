/*
 * Walks the wide-area slots in the set's drawing order and hands each loaded entry layer that
 * passes the tests to the drawer's callback. BeginWvecSlots has to come first: it yields the set
 * and the switch block, and it sets the view's scale checking that the walk reads. SlotShown
 * decides a whole slot and leaves the slot's mode in the session, where the entry loop reads it
 * again. Entries are then tested on their recorded data, so a file is loaded only when those tests
 * pass.
 */
#include "render/paint/drawers/WvecSlotWalk.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "coord/CoordInfo.h"
#include "project/KvtMgr.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/KvtPaintServices.h"
#include "render/paint/PaintDispMode.h"
#include "wide/KvtWaLine.h"
#include "wide/KvtWvecSlot.h"

namespace {

constexpr int kWvecLabels = 801, kWvecElements = 821, kWvecFills = 899;
// Display records of an entry by kind: node, arc, polygon, point.
enum : int { kNodeDisp = 0, kArcDisp = 1, kPntDisp = 3 };
constexpr int kSlaveOwnScale = 2;  // LayerSlave bit: entries ignore their own scale range
// Template key: the slot's layers are sized at the template layer's scale.
constexpr const char16_t* kTemplateScaleKey = u"広域ベクタ縮尺対象";

// Whether a slot is drawn; its template layer (or null) through `templ`.
bool SlotShown(KvtPaint& painter, KvtWvecSlot& slot, int index, bool byTitle, KvtLayer** templ) {
  PaintSession& session = painter.Session();
  const PaintView& view = painter.View();
  *templ = nullptr;
  // Title and mode are set before any test, so the mode of the slot before cannot linger; it stays
  // 0 unless a template layer is found.
  session.WvecSlotTitle() = slot.GetTitle();
  session.SetWvecMode(0);
  KvtMgr* project = session.Mgr();
  KvtLayer* layer = nullptr;
  // A slot whose template is not found falls through to its own scale range and visibility below.
  if (slot.GetLayerSlave() && project)
    layer = byTitle ? project->FindLayerByName(slot.GetTitle().c_str()) : project->FindLayer(slot.GetTitle().c_str());
  if (layer) {
    const auto source = session.SourceOf(layer);
    if (byTitle) {
      if (!source.Shown()) return false;
    } else {
      const auto& show = session.LayerShow();
      const auto it = show.find(source.DocumentId());
      // A record in the session's table overrides the layer's own state both ways: 0 hides a shown
      // layer, any other value shows a hidden one.
      if (it != show.end() ? it->second == 0 : !source.Shown()) return false;
    }
    if (session.Printing() && source.SettingInt(u"NoPrint", 0) > 0) return false;
    session.SetWvecMode(slot.GetLayerSlave());
    if (view.CheckScale()) {
      // The slot's own range counts only when it is switched on and bit 2 is clear: a LayerSlave
      // of 3 has the bit (3 & 2 = 2), so the template's range is used.
      const bool byTemplate = slot.GetScaleCtrl().Ctrl == 0 || (slot.GetLayerSlave() & kSlaveOwnScale);
      const ScaleDispControl& range = byTemplate ? source.ScaleControl() : slot.GetScaleCtrl();
      if (!view.IsScaleVisible(&range)) return false;
    }
    *templ = layer;
    return true;
  }
  if (view.CheckScale() && !view.IsScaleVisible(&slot.GetScaleCtrl())) return false;
  const auto& ids = session.LayerShowId();
  const auto it = ids.find(static_cast<unsigned>(index));
  if (it != ids.end() && it->second == 0) return false;
  // 0 hides and a positive value shows; without a record the slot's own flag decides.
  if (it != ids.end() && it->second > 0) return true;
  return slot.IsVisible() != 0;
}

}  // namespace

// Skips an entry only when its box surely lies outside the view: a frame that does not convert, an
// empty rectangle or an empty map clip all answer true. Touching edges count as meeting, so x 10
// to 20 meets a view of 20 to 30.
bool WvecEntryMeetsView(KvtPaint& painter, const _KvtLayerInfoSt& entry) {
  CoordInfo frame;
  frame.SetData(entry.Coord);
  HxRotRect rect;
  _FPOINT corners[4];
  if (!painter.ConvertLayerCoords(&frame, rect, corners) || !(rect.width > 0) || !(rect.height > 0)) return true;
  _FRECT box(corners[0].x, corners[0].y, corners[0].x, corners[0].y);
  for (const _FPOINT& c : corners)
    box.x1 = std::min(box.x1, c.x), box.y1 = std::min(box.y1, c.y), box.x2 = std::max(box.x2, c.x),
    box.y2 = std::max(box.y2, c.y);
  const _FRECT& view = painter.GetMapClip();
  if (!(view.x2 > view.x1) || !(view.y2 > view.y1)) return true;
  return box.x1 <= view.x2 && view.x1 <= box.x2 && box.y1 <= view.y2 && view.y1 <= box.y2;
}

// Returns null when there is no set, no display mode or its WaLine is off; `set` may be filled
// even then, so callers test the returned block. The block points into the display mode and is not
// the caller's to free.
const BYTE* BeginWvecSlots(KvtPaint& painter, KvtWaLine** set) {
  PaintSession& session = painter.Session();
  KvtMgr* project = session.Mgr();
  const PaintDispMode* mode = session.DispMode();
  *set = project ? project->GetWaLine() : nullptr;
  if (!*set || !mode || !mode->WaLine) return nullptr;
  KvtPaintGetServices().BindLineSymbols(&painter);
  painter.View().SetCheckScale(mode->Background[kGroupFrame + 2]);
  return mode->Background;
}

void WalkWvecSlots(KvtPaint& painter, KvtWaLine& set, PaintSlots* wvecSlots, const WvecSlotWalk& walk) {
  PaintSession& session = painter.Session();
  // The slot layers' scales hold only while they are drawn.
  struct LayerScaleRestore {
    PaintView& view;
    const double scale;
    // Runs on every way out of the walk, the early returns on cancel included.
    ~LayerScaleRestore() { view.SetLayerScaleDenomi(scale); }
  } restore{painter.View(), painter.View().LayerScaleDenomi()};
  std::vector<int> order;
  set.GetDrawOrder(order, 1);
  // Position in wvecSlots, counted over all entries in walking order, drawn or not. With slots of
  // 3 and 2 entries and the first hidden, the second still uses places 3 and 4.
  size_t n = 0;
  for (int index : order) {
    if (painter.IsCancelled()) return;
    KvtWvecSlot* slot = set.GetSlot(index);
    if (!slot || slot->GetCount() <= 0) continue;
    KvtLayer* templ = nullptr;
    if (!SlotShown(painter, *slot, index, walk.templateByTitle, &templ)) {
      n += static_cast<size_t>(slot->GetCount());
      continue;
    }
    // Last entry first, so the highest entry index takes the slot's lowest place in wvecSlots.
    for (int e = slot->GetCount() - 1; e >= 0; --e) {
      if (painter.IsCancelled()) return;
      PaintSlot* entrySlot = (wvecSlots && n < wvecSlots->size()) ? &(*wvecSlots)[n] : nullptr;
      // Stepped before any test can skip the entry, or later entries would get the wrong table.
      ++n;
      const _KvtLayerInfoSt* entry = slot->GetLayerInfo(e);
      if (!entry || !entry->Status) continue;
      if (painter.View().CheckScale() && !(session.WvecMode() & kSlaveOwnScale) &&
          !slot->IsEntryVisibleAtScale(e, painter.View().ScaleDenomi()))
        continue;
      if (!WvecEntryMeetsView(painter, *entry) || (walk.content && !walk.content(*entry))) continue;
      std::shared_ptr<KvtLayer> layer = slot->LoadLayer(e);
      if (!layer) continue;
      const auto entrySource = session.SourceOf(layer.get()), templSource = session.SourceOf(templ);
      if (session.Printing() && entrySource.SettingInt(u"NoPrint", 0) > 0) continue;
      painter.BeginLayer(layer.get());
      // Sizes follow the slot layer's own scale, or the template's when the
      // template asks for it; the painter holds it, the cached layer is not
      // written.
      const bool templateScale = templ && templSource.SettingInt(kTemplateScaleKey, 0) > 0;
      painter.View().SetLayerScaleDenomi(painter.LayerScaleOf(templateScale ? templSource.Frame() : entrySource.Frame()));
      // With a template its text settings alone decide; otherwise either the slot or the entry's
      // layer can turn them on.
      const int noTextAlign =
          templ ? templSource.NoTextAlign() : (slot->GetNoTextAlign() || entrySource.NoTextAlign());
      const int textInScreen =
          templ ? templSource.TextInScreen() : (slot->GetTextInScreen() || entrySource.TextInScreen());
      painter.SetSlotTextOverride(layer.get(), noTextAlign, textInScreen);
      KvtPaintGetServices().BindLineSymbols(&painter);
      walk.draw(entrySlot);
      // The layer lives in the slot cache; the painter lets go of it here.
      session.SetLayer(nullptr);
    }
  }
}

// Judges from the recorded counts and display flags whether a code would draw anything. Code 0
// stands for the whole draw order and passes when any of the three codes does.
bool WvecEntryHasContent(const BYTE* b, const _KvtLayerInfoSt& e, int code) {
  // An entry whose counts are all 0 recorded none: its layer is read and decides.
  if (e.ArcCount <= 0 && e.NodeCount <= 0 && e.PntCount <= 0 && e.PolCount <= 0)
    return code == 0 || code == kWvecLabels || code == kWvecElements || code == kWvecFills;
  const BYTE* arc = b + kGroupArc;
  const BYTE* node = b + kGroupNode;
  const BYTE* pnt = b + kGroupPnt;
  const BYTE* pol = b + kGroupPol;
  const _LAYERDISP& a = e.Disp[kArcDisp];
  const _LAYERDISP& n = e.Disp[kNodeDisp];
  const _LAYERDISP& p = e.Disp[kPntDisp];
  if (code == 0)
    return WvecEntryHasContent(b, e, kWvecLabels) || WvecEntryHasContent(b, e, kWvecElements) ||
           WvecEntryHasContent(b, e, kWvecFills);
  switch (code) {
    case kWvecLabels:
      return (e.ArcCount > 0 && arc[3]) || (e.NodeCount > 0 && node[3]) || (e.PntCount > 0 && pnt[3]) ||
             (e.PolCount > 0 && pol[3]);
    case kWvecElements: {
      // Switch 0 serves shapes 0 and 3: with only LDShape[3] set, arc[0] lets the arcs through
      // while arc[1] alone does not.
      const bool arcs = e.ArcCount > 0 && ((arc[0] && a.LDShape[0]) || (arc[1] && a.LDShape[1]) ||
                                           (arc[2] && a.LDShape[2]) || (arc[0] && a.LDShape[3]));
      // Marks count under either node switch, whereas each of the first two shapes needs its own.
      const bool marks = n.LDShape[2] || n.LDAttrib[3];
      const bool nodes =
          e.NodeCount > 0 && ((node[0] && (n.LDShape[0] || marks)) || (node[1] && (n.LDShape[1] || marks)));
      const bool points = e.PntCount > 0 && pnt[0] && (p.LDShape[0] || p.LDShape[1] || p.LDAttrib[3]);
      return arcs || nodes || points;
    }
    case kWvecFills:
      return e.PolCount > 0 && pol[0];
    default:
      return false;
  }
}
