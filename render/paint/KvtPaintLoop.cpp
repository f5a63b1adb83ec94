// The paint: checks, base-layer set-up, background fill, the draw-order
// walk with the background projects, the release of the slot arrays and the
// end-of-paint overlays. Cancellation is a flag any thread may raise.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "draw/HxGdiGraphics.h"
#include "draw/PaintCanvas.h"
#include "platform/text/TextTypes.h"
#include "platform/win/WinTime.h"
#include "project/KvtMgr.h"
#include "render/paint/DrawCode.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/KvtPaintCredit.h"
#include "style/RenderParams.h"
#include "style/ScaleDispControl.h"
#include "util/HxConf.h"

namespace {
constexpr int kBackgroundBrushKey = 200;
constexpr size_t kMaxCreditUnits = 4096;

using draw_code::InRange;
using draw_code::Value;

// The test holds for all three background modes: these codes are drawn for the painted project
// alone.
bool IsExcludedForBackground(int code) {
  return code == Value(DrawCode::kNone) || code == Value(DrawCode::kGrid) ||
         InRange(code, DrawCode::kHiliteArea, DrawCode::kHiliteItems) ||
         InRange(code, DrawCode::kItemMarks1, DrawCode::kItemMarks4) ||
         InRange(code, DrawCode::kCurrentItemMarks1, DrawCode::kCurrentItemMarks4) ||
         InRange(code, DrawCode::kGcp, DrawCode::kGcp2);
}

// The highest mode bit decides: 1 together with 8 gives mode 3. Bit 2 alone gives 0; it only asks
// for the background project's own display mode, in ForEachBackgroundProject.
int BackProjectMode(int bits) {
  int mode = 0;
  if (bits & 1) mode = 1;
  if (bits & 4) mode = 2;
  if (bits & 8) mode = 3;
  return mode;
}

// The two slot arrays of one project; absent for a project that is not drawn.
struct ProjectSlots {
  PaintSlots layers;
  PaintSlots wvec;
};

// `always`: the painted project itself, which gets its arrays whatever its state.
ProjectSlots MakeSlots(KvtMgr* project, bool always) {
  ProjectSlots s;
  if (!project || (!always && (project->GetLayerCount() <= 0 || !project->IsVisible()))) return s;
  // One slot more than there are layers, so a drawn project never has an empty array;
  // ForEachBackgroundProject takes an empty one as a project to pass over.
  s.layers.resize(static_cast<size_t>(project->GetLayerCount()) + 1);
  s.wvec.resize(static_cast<size_t>(std::max(0, KvtPaintGetServices().CountWvecLayers(project))));
  return s;
}

void Release(ProjectSlots& s) {
  PaintReleaseSlots(s.layers);
  PaintReleaseSlots(s.wvec);
}
}  // namespace

int KvtPaint::IsCancelled() {
  // The cancel request stands for the Escape key. There is no message queue
  // to peek at every few seconds, so the test reads no clock: it runs between
  // elements, and a clock read was most of what an empty layer cost.
  if (!m_session.Cancelled() && m_session.CancelRequested()) m_session.SetCancelled(1);
  return m_session.Cancelled();
}

// `show` is keyed by document id. A negative value there leaves the choice to the layer, so a
// hidden layer gets 0; a positive one shows even a hidden layer, and 0 hides a visible one.
// Without a value a visible layer gets -1. An id with no layer keeps its place with show 0, so the
// list runs parallel to the ids.
int KvtPaint::BuildLayerList(KvtMgr* project, std::vector<_PAINTLAYER>& list, const std::map<int, int>& show) {
  list.clear();
  if (!project) return 0;
  std::vector<unsigned> ids;
  project->GetLayerList(ids);
  list.resize(ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    KvtLayer* layer = project->GetLayerById(static_cast<int>(ids[i]));
    list[i].layer = layer;
    if (!layer) {
      list[i].show = 0;
      continue;
    }
    const auto source = PaintSession::SourceOf(layer);
    const auto it = show.find(source.DocumentId());
    const int shown = source.Shown();
    if (it != show.end()) list[i].show = (it->second < 0 && !shown) ? 0 : it->second;
    else list[i].show = shown ? -1 : 0;
  }
  return static_cast<int>(list.size());
}

// Only the outermost paint fills the background: a nested project would cover the map it is
// painted on.
void KvtPaint::PaintBackground() {
  if (m_session.Nested() || m_session.NoBackground() || !m_session.ProjectRenderParams()) return;
  const _POLBRUSH* brush = FindPolBrush(kBackgroundBrushKey);
  if (!brush) return;
  PaintCanvas& device = Canvas();
  if (brush->Mode == kBrushModeTransparent) {
    device.SetBackgroundMode(TRANSPARENT);
    device.SetBackgroundColour(0xFFFFFF);
  } else {
    device.SetBackgroundMode(OPAQUE);
  }
  KvtPaintServices& services = KvtPaintGetServices();
  PaintCanvas& canvas = (HxGdiGraphics::IsPolFill() && !(brush->GdiplusFlag & 1)) ? device : device.Aliased();
  // Wider than the view by one pixel at the left and top and two at the right and bottom, so
  // rounding leaves no bare edge: a view from 0 to 100 fills from -1 to 102.
  const RECT r{HxRound(m_view.DeviceView().x1) - 1, HxRound(m_view.DeviceView().y1) - 1, HxRound(m_view.DeviceView().x2) + 2, HxRound(m_view.DeviceView().y2) + 2};
  services.FillRectWithPolBrush(canvas, brush, r);
}

int KvtPaint::SubProjectQualifies(KvtMgr* sub) {
  if (!sub || sub->GetLayerCount() <= 0 || !sub->IsVisible()) return 0;
  ScaleDispControl status;
  std::memcpy(&status, sub->GetBkStatus(), sizeof status);
  return IsScaleVisible(&status);
}

// Walks the background projects from the last to the first, switching the
// painter to each that qualifies (with its own display mode when BackProject
// bit 2 asks) and handing it its layer list and slot arrays; puts the
// painter back afterwards. `draw` answers 0 to stop the walk.
template <class Draw>
void KvtPaint::ForEachBackgroundProject(std::vector<PaintSlots>& pairs, Draw draw) {
  KvtMgr* const mgr = m_session.Mgr();
  const PaintDispMode* const mode = m_session.DispMode();
  const int modeSet = m_session.DispModeSet(), checkScale = m_view.CheckScale();
  const int ownMode = m_session.DispMode() && (m_session.DispMode()->BackProject & 2);
  m_view.SetCheckScale(1);
  // Last to first, so project 0 is drawn last and lies on top.
  for (int j = mgr->GetSubProjectCount() - 1; j >= 0; --j) {
    KvtMgr* sub = mgr->GetSubProject(j, 1);
    m_session.SetMgr(sub);
    // Project j owns the places 2j for its layers and 2j+1 for its wide-area layers, so project 3
    // uses 6 and 7. The size test covers a project added since the arrays were made.
    if (SubProjectQualifies(sub) && static_cast<size_t>(2 * j + 1) < pairs.size() && !pairs[2 * j].empty()) {
      PaintDispMode subMode;
      if (ownMode && KvtPaintGetServices().ReadProjectDispMode(sub, 0, subMode)) {
        m_session.SetDispMode(&subMode);
        m_session.SetDispModeSet(0);
      }
      std::vector<_PAINTLAYER> list;
      BuildLayerList(sub, list, m_session.LayerShow());
      const int go = draw(list, &pairs[2 * j], &pairs[2 * j + 1]);
      // Put back on each turn and before the break, because subMode is about to go out of scope
      // while the session still points to it.
      m_session.SetDispMode(mode);
      m_session.SetDispModeSet(modeSet);
      if (!go) break;
    }
  }
  m_session.SetMgr(mgr);
  m_session.SetDispMode(mode);
  m_session.SetDispModeSet(modeSet);
  m_view.SetCheckScale(checkScale);
}

// Modes 1 and 3: every qualifying background project draws the current code.
void KvtPaint::DrawBackgroundProjects(std::vector<PaintSlots>& pairs) {
  ForEachBackgroundProject(pairs, [this](std::vector<_PAINTLAYER>& list, PaintSlots* layers, PaintSlots* wvec) {
    DrawOrderItem(list, layers, wvec);
    return 1;
  });
}

// Mode 2: the background projects after the project, each along the whole draw order.
void KvtPaint::DrawSubProjectsAfter(std::vector<PaintSlots>& pairs) {
  ForEachBackgroundProject(pairs, [this](std::vector<_PAINTLAYER>& list, PaintSlots* layers, PaintSlots* wvec) {
    for (const _KvtPaintDrawOrder& entry : m_session.DrawOrder()) {
      if (entry.Skip) continue;
      m_session.SetDrawCode(entry.ID);
      if (IsCancelled()) break;
      const int code = entry.ID;
      // The base layer's codes are passed over as entries of their own, since pass 1 below makes
      // them from the plain codes; drawing both would paint the base layer twice.
      if (InRange(code, DrawCode::kCurrentArcs, DrawCode::kCurrentMeshCells) || IsExcludedForBackground(code)) continue;
      const bool byLayer = m_session.DispMode() && m_session.DispMode()->DrawLayerMode;
      for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
          if (!InRange(code, DrawCode::kArcs, DrawCode::kMeshCells)) break;
          m_session.SetDrawCode(static_cast<uint16_t>(code + draw_code::kCurrentLayerOffset));  // the project's base layer
        }
        if (byLayer) DrawOrderItemByLayer(list, layers, wvec);
        else DrawOrderItem(list, layers, wvec);
      }
      m_session.SetDrawCode(static_cast<uint16_t>(code));
    }
    return IsCancelled() ? 0 : 1;
  });
}

// The page marks come last and are run even when PaintDrawOrder gave 0, for a cancelled or refused
// paint as well.
int KvtPaint::Paint(int) {
  const int painted = PaintDrawOrder();
  RunDrawer(PaintOp::kPageMarks);
  return painted;
}

// Gives 1 for a completed paint and 0 when there is nothing to paint or it was cancelled. The
// early returns come before the slot arrays are made, so they have nothing to release.
int KvtPaint::PaintDrawOrder() {
  if (!m_session.DispMode() || m_view.RotView().width <= 0 || m_view.RotView().height <= 0) return 0;
  m_session.TimeSpent().fill(0);
  m_session.WebNotes().Clear();
  if (!m_session.Mgr() || m_session.Mgr()->GetLayerCount() <= 0) return 0;
  // Emptied here and at the end, so no shared arc passes from one paint to the next.
  m_session.SharedArcs().Clear();
  // From no layer: what the layer source kept of a layer in the last paint
  // (its index of union members) is not taken into this one.
  m_session.SetLayer(nullptr);
  SetUpBaseLayer();
  PaintBackground();
  // An opaque background brush may have left the mode at OPAQUE, which would put filled boxes
  // behind later text.
  Canvas().SetBackgroundMode(TRANSPARENT);
  if (const PaintSysSettings& sys = m_session.SysSettings(); sys.given) {
    // Sizes are in millimetres: 3 at 96 dpi gives 3 / 25.4 * 96, about 11.3 pixels.
    m_session.SetMinTextPx(sys.minTextSize / 25.4 * m_view.Dpi());
    m_session.SetMaxTextPx(sys.maxTextSize / 25.4 * m_view.Dpi());
  }
  m_session.SetChukiAlign(m_session.DispMode()->ChukiAlign);

  ProjectSlots own = MakeSlots(m_session.Mgr(), true);
  const int backMode = BackProjectMode(m_session.DispMode()->BackProject);
  std::vector<PaintSlots> pairs;
  if (backMode) {
    const int subs = m_session.Mgr()->GetSubProjectCount();
    pairs.resize(2 * static_cast<size_t>(std::max(subs, 0)));
    for (int j = 0; j < subs; ++j) {
      // A project that is not drawn still takes its two places, left empty, so that index 2j holds
      // for the others.
      ProjectSlots s = MakeSlots(m_session.Mgr()->GetSubProject(j, 1), false);
      pairs[2 * j] = std::move(s.layers);
      pairs[2 * j + 1] = std::move(s.wvec);
    }
  }
  std::vector<_PAINTLAYER> list;
  BuildLayerList(m_session.Mgr(), list, m_session.LayerShow());
  m_session.DrawPriority().clear();
  // The priority is the place in the full order, skipped entries counted: with the second of three
  // skipped the others get 0 and 2. emplace keeps the first place of a code listed twice.
  for (size_t i = 0; i < m_session.DrawOrder().size(); ++i)
    if (!m_session.DrawOrder()[i].Skip) m_session.DrawPriority().emplace(m_session.DrawOrder()[i].ID, static_cast<int>(i));

  PaintSlots* ownWvec = own.wvec.empty() ? nullptr : &own.wvec;
  for (size_t i = 0; i < m_session.DrawOrder().size(); ++i) {
    const _KvtPaintDrawOrder entry = m_session.DrawOrder()[i];
    m_session.SetDrawCode(entry.ID);
    if (entry.Skip) continue;
    if (IsCancelled()) break;
    // Mode 1 interleaves: for each code the background projects draw first and the painted project
    // over them.
    if (backMode == 1) {
      if (!IsExcludedForBackground(entry.ID)) DrawBackgroundProjects(pairs);
      if (IsCancelled()) break;
    } else if (backMode == 3 && entry.ID == Value(DrawCode::kBackProjects)) {
      // Mode 3 draws the whole order of the background projects at this one place, code by code
      // through all projects. The entry's own code is set again afterwards, and the painted
      // project draws nothing for it.
      for (const _KvtPaintDrawOrder& other : m_session.DrawOrder()) {
        if (other.Skip || IsExcludedForBackground(other.ID)) continue;
        m_session.SetDrawCode(other.ID);
        DrawBackgroundProjects(pairs);
      }
      m_session.SetDrawCode(entry.ID);
      if (IsCancelled()) break;
      continue;
    }
    if (m_session.DispMode()->DrawLayerMode) DrawOrderItemByLayer(list, &own.layers, ownWvec);
    else DrawOrderItem(list, &own.layers, ownWvec);
  }
  if (backMode == 2) DrawSubProjectsAfter(pairs);

  // The loop above leaves by break and not by return, so the slots are released after a cancel as
  // well.
  for (PaintSlots& slots : pairs) PaintReleaseSlots(slots);
  Release(own);
  m_session.SharedArcs().Clear();
  DrawCredit(nullptr);
  return m_session.Cancelled() ? 0 : 1;
}

void KvtPaint::PaintWaiOnly() {
  if (m_view.RotView().width <= 0 || m_view.RotView().height <= 0) return;
  SetUpBaseLayer();
  RunDrawer(PaintOp::kWaiImage);
}

void KvtPaint::DrawCredit(const _FRECT* rect) {
  if (m_session.NoFinish()) return;
  DrawScreenOverlays(rect);
  DrawCreditText(rect);
}

void KvtPaint::DrawScreenOverlays(const _FRECT* rect) {
  if (m_session.NoFinish()) return;
  const _FRECT r = rect ? *rect : m_view.DeviceView();
  const double factor = m_view.Dpi() / 96.0;
  std::vector<PaintScreenOverlay*> projectOverlays;
  if (m_session.Mgr()) KvtPaintGetServices().GetScreenOverlays(m_session.Mgr(), projectOverlays);
  PaintCanvas& canvas = Canvas();
  // Each list is drawn from its end, so its first overlay lies on top, and the session's overlays
  // lie over the project's.
  for (const std::vector<PaintScreenOverlay*>* overlays : {&projectOverlays, &m_session.ScreenOverlays()})
    for (auto it = overlays->rbegin(); it != overlays->rend(); ++it)
      if (*it && (*it)->IsReady() && (*it)->IsVisibleAtScale(m_view.ScaleDenomi())) (*it)->Draw(canvas, r, factor);
}

void KvtPaint::DrawCreditText(const _FRECT* rect) {
  const PaintSysSettings& sys = m_session.SysSettings();
  if (m_session.NoFinish() || !sys.given || sys.creditText.empty() || !Canvas().HasDevice()) return;
  const int flags = sys.creditFlags;
  // Bit 1 switches the credit on, bit 4 keeps it to printing and bit 8 to paints that are not
  // printed; with 4 and 8 both set it is never drawn.
  if (!(flags & 1) || ((flags & 4) && !m_session.Printing()) || ((flags & 8) && m_session.Printing())) return;
  std::u16string text = KvtPaintGetServices().ExpandPageKeywords(sys.creditText, m_session.Mgr(), m_view.ScaleDenomi());
  if (text.size() > kMaxCreditUnits) text.resize(kMaxCreditUnits);
  LOGFONTW lf = sys.creditFont;
  // A negative height asks GDI for the character height without internal leading, and a stored 12
  // at 144 dpi becomes -18. The width of 0 set next lets the font keep its own proportions.
  lf.lfHeight = static_cast<LONG>(-static_cast<double>(lf.lfHeight) * m_view.Dpi() / 96);
  lf.lfWidth = 0;
  lf.lfFaceName[LF_FACESIZE - 1] = 0;  // a stored face name may fill the field
  // GDI takes a height of 0 as a default size, so a font scaled down to nothing must end here.
  if (std::abs(lf.lfHeight) <= 1) return;
  const double margin = HxConfGetDouble(u"SystemEnvMgr", u"CreditMargin", 0.0) / 25.4 * m_view.Dpi();
  const _FRECT r = rect ? *rect : m_view.DeviceView();
  PaintCanvas& canvas = Canvas();
  constexpr CanvasTextBox kCreditLayout{.wordBreak = true};
  const RECT measure = canvas.MeasureTextInBox(FaceOf(lf), RECT{HxRound(r.x1), HxRound(r.y1), HxRound(r.x2), HxRound(r.y2)},
                                               text, kCreditLayout);
  RECT block = CreditBlockRect(sys.creditPos, r, measure.right - measure.left, measure.bottom - measure.top,
                               margin);
  const COLORREF colour = sys.creditColour, back = sys.creditBack;
  if (flags & 2) {
    canvas.PatternFillRect(block, back);
  } else if (flags & 0x20) {
    // The halo is the text stamped at every offset from -k to k both ways, 9 times at 96 dpi and
    // 25 at 192, under the text itself.
    const int k = std::max(1, m_view.Dpi() / 96);
    for (int i = -k; i <= k; ++i)
      for (int j = -k; j <= k; ++j)
        canvas.DrawTextInBox(FaceOf(lf), back, RECT{block.left + i, block.top + j, block.right + i, block.bottom + j}, text,
                             kCreditLayout);
  }
  canvas.DrawTextInBox(FaceOf(lf), colour, block, text, kCreditLayout);
  // Later texts of the paint find the credit's colour on a transparent background.
  canvas.SetBackgroundMode(TRANSPARENT);
  canvas.SetTextColour(colour);
}
