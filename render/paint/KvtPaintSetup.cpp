// Binding a painter to its picture: Attach, the display mode and its draw
// order, the show maps, highlights and overlays, fast mode, the stack of
// drawing objects and the clip operations.
#include <algorithm>
#include <iterator>
#include <cmath>
#include <numbers>

#include "coord/MapViewTransform.h"
#include "draw/GdipCanvas.h"
#include "draw/HxGdiGraphics.h"
#include "draw/PaintCanvas.h"
#include "image/KvtImage.h"
#include "platform/win/WinTime.h"
#include "project/KvtDispMode.h"
#include "project/KvtMgr.h"
#include "project/KvtSysEnv.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/TextPainter.h"
#include "style/RenderParams.h"
#include "util/HxConf.h"

namespace {
// Projects with this many layers or more keep their display mode's layer list as it is.
constexpr int kCaptureLayerLimit = 100;

// What the drawers read of the project's system settings.
PaintSysSettings SysSettingsOf(const KvtSysEnv* env) {
  // Without system settings the result goes back as constructed, with given not set here.
  PaintSysSettings out;
  if (!env) return out;
  out.given = true;
  out.minTextSize = env->MinTextSize, out.maxTextSize = env->MaxTextSize;
  out.minTextFix = env->MinTextFix, out.maxTextFix = env->MaxTextFix;
  // The target array must have at least as many entries as the environment's, as copy checks no
  // bounds.
  std::copy(std::begin(env->SymbolMetric), std::end(env->SymbolMetric), out.symbolMetric.begin());
  if (const _SYMBOLSIZELIMIT& lim = env->SymbolSizeLimit; lim.Size == 96)  // a record of another size is not used
    out.symbolSizeLimit = {true, lim.MinSize, lim.MaxSize, lim.BelowMin != 0, lim.AboveMax != 0};
  out.creditText = env->CreditText;
  out.creditFlags = env->CreditFlags, out.creditPos = env->CreditPos;
  out.creditFont = env->CreditFont;
  // The mask keeps the low 24 bits, so 0xFF123456 becomes 0x123456.
  out.creditColour = static_cast<COLORREF>(env->CreditColor) & 0xFFFFFF;
  out.creditBack = static_cast<COLORREF>(env->CreditBkColor) & 0xFFFFFF;
  return out;
}
}  // namespace

int KvtPaint::Attach(PaintCanvas& canvas, KvtMgr* project, const HxRotRect* view, const _FRECT* viewRect,
                     const _FRECT* clipRect, double rotation, int dpi, double scale) {
  // Refused before anything is bound, so a failed call leaves the painter's earlier state as it
  // was.
  if (!canvas.HasDevice() || !project) return 0;
  m_canvas.Bind(canvas);
  m_session.SetMgr(project);
  // Read after Bind, because the resolution is that of the canvas just bound.
  const int deviceDpi = Canvas().Dpi();
  m_view.SetDpi(dpi, deviceDpi);
  // The rate compares the requested resolution with the device's: 300 on a 96 dpi device gives
  // 3.125. With no requested dpi, or with the setting off, the rate is not touched here.
  if (dpi > 0 && HxConfGetInt(u"SystemEnvMgr", u"LogPixelsRate", 1) && deviceDpi > 0)
    m_view.SetLogPixelsRate(static_cast<double>(dpi) / deviceDpi);
  GetTextPainter()->SetDpi(m_view.Dpi());
  // Labels kept apart, as a label cache does: one that would cover another
  // or is larger than its polygon is left out.
  GetTextPainter()->KeepLabelsApart(HxConfGetInt(u"SystemEnvMgr", u"LabelCache", 0) != 0);
  {  // inline pictures of HTML labels: from the project's folder tree only
    const std::u16string file = project->GetPathName();
    const size_t slash = file.find_last_of(u"/\\");
    // A path without a separator gives an empty folder list.
    GetTextPainter()->SetHtmlPictureFolders(slash == std::u16string::npos ? std::vector<std::u16string>()
                                                                           : std::vector<std::u16string>{file.substr(0, slash)});
  }
  m_view.SetRects(view, viewRect, clipRect);
  m_session.SetLayer(BaseLayerOf(project));
  // The project's own display mode, captured into the painter's copy.
  const int capture = project->GetLayerCount() < kCaptureLayerLimit;
  // The service fills the session's own copy and the session then points at that copy. A project
  // without a display mode leaves the pointer null, which the draw order step below checks.
  m_session.SetDispMode(KvtPaintGetServices().ReadProjectDispMode(project, capture, m_session.OwnDispMode()) ? &m_session.OwnDispMode() : nullptr);
  m_session.SetDispModeSet(0);
  if (m_session.DispMode()) TakeDrawOrder(*m_session.DispMode());
  m_session.SetProjectRenderParams(project->GetRenderParams());
  const KvtSysEnv* env = project->GetSysEnv();
  m_session.SetSysSettings(SysSettingsOf(env));
  // Without system settings the separator and both rotation switches keep their earlier values.
  if (env) {
    m_session.Separator() = env->Separator;
    m_session.SetRotSymbol(env->RotSymbol);
    m_session.SetRotText(env->RotText);
  }
  // The view scale and rotation stay in the painter: the shared project is
  // not told. Its calculated fields see them on this thread while the
  // painter lives.
  m_view.SetRotation(rotation);
  m_view.SetScale(scale);
  // The view takes the rotation in radians, the project view in degrees: pi / 2 is passed on as
  // 90.
  m_projectView.Set(project, scale, rotation / std::numbers::pi * 180.0);
  m_view.SetCheckScale(0);
  // Covers both a project without a display mode and a mode whose order is still empty after
  // completion.
  if (m_session.DrawOrder().empty()) SetDefaultDrawOrder(m_session.DrawOrder());
  LoadColorFilter();
  // A key in the project overrides the painter's setting, which serves as the default when the key
  // is absent.
  m_bTextNonAntialiased = project->GetKeyInt(u"TEXT_NONANTIALIASED", m_bTextNonAntialiased);
  return 1;
}

void KvtPaint::TakeDrawOrder(const PaintDispMode& mode) {
  m_session.DrawOrder() = mode.DrawOrder;
  CompleteDrawOrder(m_session.DrawOrder());
}

void KvtPaint::SetQShapes(KvtQShape* shapes, RenderParams* shapesRp, KvtQShape* localShapes, RenderParams* localRp,
                          int skipMask) {
  m_session.SetQShapes(shapes);
  m_session.SetQShapesRp(shapesRp);
  m_session.SetLocalQShapes(localShapes);
  m_session.SetLocalQShapesRp(localRp);
  m_session.SetQShapeSkip(skipMask);
}

// The flags become the skip mask, and the render parameters of the main shapes are cleared because
// null is passed for them.
void KvtPaint::SetView(KvtQShape* shapes, void* editShapes, KvtQShape* localShapes, RenderParams* localRp, int flags) {
  SetQShapes(shapes, nullptr, localShapes, localRp, flags);
  m_session.SetEditShapes(editShapes);
}

void KvtPaint::SetDispMode(KvtBase* dispMode) {
  if (!dispMode) return;
  // A document of another type is ignored and the current mode stays.
  auto* document = dynamic_cast<KvtDispMode*>(dispMode);
  if (!document) return;
  PaintDispMode copy;
  ReadPaintDispMode(*document, copy);
  // Passing a local is fine, since the overload below copies it into the session before pointing
  // at it.
  SetDispMode(&copy);
}

void KvtPaint::SetDispMode(const PaintDispMode* dispMode) {
  if (!dispMode) return;
  // The caller may pass the session's own given mode to have the show map rebuilt; the copy is
  // then skipped.
  if (dispMode != &m_session.GivenDispMode()) m_session.GivenDispMode() = *dispMode;
  m_session.SetDispMode(&m_session.GivenDispMode());
  m_session.SetDispModeSet(1);
  TakeDrawOrder(m_session.GivenDispMode());
  // Titles can be resolved to layers through the project alone, so without one the show map stays
  // as it was.
  if (!m_session.Mgr()) return;
  // Cleared before the setting is checked, so NoLayerDispMode leaves an empty map and not entries
  // from an earlier mode.
  m_session.LayerShow().clear();
  if (HxConfGetInt(u"SystemEnvMgr", u"NoLayerDispMode", 0)) return;
  const std::vector<PaintLayerDispEntry>& entries = m_session.GivenDispMode().Layers;
  // Walking backwards with emplace, which keeps the first value stored, lets the last entry win
  // when two resolve to the same document: visible 1 followed later by 0 is stored as 0. Visible 1
  // stays 1, negative values become -1, and anything else, such as 2, becomes 0.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    if (KvtLayer* layer = m_session.Mgr()->FindLayer(it->Title.c_str()))
      m_session.LayerShow().emplace(m_session.SourceOf(layer).DocumentId(),
                                    it->Visible == 1 ? 1 : it->Visible < 0 ? -1 : 0);
}

// Merges into the map: given ids are overwritten and others stay. SetDispMode clears this map once
// a project is attached, so call this after it for the entries to last.
void KvtPaint::SetLayerShowMap(const std::map<int, int>& map) {
  for (const auto& [id, value] : map) m_session.LayerShow()[id] = value;
}

void KvtPaint::SetLayerShowIdMap(const std::map<unsigned, int>& map) {
  for (const auto& [id, value] : map) m_session.LayerShowId()[id] = value;
}

void KvtPaint::SetItemMarkMap(const std::map<int, int>& map) {
  for (const auto& [key, value] : map) m_session.ItemMarks()[key] = value;
}

// A null rectangle keeps the one set before, but the highlight mode is switched to 2 either way.
void KvtPaint::SetHiliteRect(const _FRECT* rect) {
  if (rect) m_session.SetHiliteRect(*rect);
  m_session.SetHiliteMode(2);
}

void KvtPaint::SetFlagMarks(const std::vector<_FLAGMARK>* marks) {
  // The marks are copied and replace the earlier set; null empties it.
  if (marks) m_session.FlagMarks() = *marks;
  else m_session.FlagMarks().clear();
}

void KvtPaint::AddOverlayImage(KvtImage* image) {
  // An image without a bitmap is dropped silently. The pointer itself is stored and no pixels are
  // copied here, so the image must outlive its use by the session.
  if (image && KvtImage::GetDib(image)) m_session.OverlayImages().push_back(image);
}

void KvtPaint::AddScreenOverlays(const std::vector<PaintScreenOverlay*>& overlays) {
  m_session.ScreenOverlays().insert(m_session.ScreenOverlays().end(), overlays.begin(), overlays.end());
}

void KvtPaint::RotateBy(double angle) { m_view.RotateBy(angle); }

void KvtPaint::SetPrinting(int printing) {
  m_session.SetPrinting(printing);
  UpdateFastMode();
}

void KvtPaint::SetNoFastPaint(int noFast) {
  m_session.SetNoFastPaint(noFast);
  UpdateFastMode();
}

void KvtPaint::UpdateFastMode() {
  // The no-fast switch wins over printing, so both setters can be called in either order. With
  // neither flag set, m_bFastPaint keeps its current value.
  if (m_session.NoFastPaint()) m_bFastPaint = 0;
  else if (m_session.Printing()) m_bFastPaint = m_bFastPrint;
}

int KvtPaint::AttachGraphics() { return 0; }

int KvtPaint::ApplyClip(int force) {
  // Without force the clip is left alone and the call still counts as a success.
  if (!force) return 1;
  // The device's clip region becomes the rectangle; the drawing object's clip rectangle follows.
  if (Canvas().HasDevice())
    ClipDeviceTo(Canvas(), RECT{static_cast<int>(std::floor(m_view.DeviceClip().x1)), static_cast<int>(std::floor(m_view.DeviceClip().y1)),
                           static_cast<int>(std::ceil(m_view.DeviceClip().x2)), static_cast<int>(std::ceil(m_view.DeviceClip().y2))});
  return 1;
}

// Clips to the upright box around the four transformed corners, not to the quadrilateral itself,
// so a turned shape also lets its box corners through.
int KvtPaint::ApplyClipQuad(const _FPOINT corners[4], int force) {
  if (!force) return 1;
  _FRECT box;
  for (int i = 0; i < 4; ++i) {
    _FPOINT d;
    MapToViewF(corners[i], d);
    // The first corner seeds the box; starting from a zero rectangle would pull the device origin
    // into it.
    if (i == 0) box = _FRECT(d.x, d.y, d.x, d.y);
    box.x1 = std::min(box.x1, d.x), box.y1 = std::min(box.y1, d.y);
    box.x2 = std::max(box.x2, d.x), box.y2 = std::max(box.y2, d.y);
  }
  box.x1 = std::max(box.x1, m_view.DeviceClip().x1), box.y1 = std::max(box.y1, m_view.DeviceClip().y1);
  box.x2 = std::min(box.x2, m_view.DeviceClip().x2), box.y2 = std::min(box.y2, m_view.DeviceClip().y2);
  // Written as a negation so that NaN coordinates are refused along with empty boxes. The device
  // clip is then unchanged and 0 tells the caller that nothing is visible.
  if (!(box.x1 < box.x2 && box.y1 < box.y2)) return 0;
  // Edges are rounded outwards, with one more pixel at the right and bottom: 10.2 to 20.5 becomes
  // 10 to 22.
  if (Canvas().HasDevice())
    ClipDeviceTo(Canvas(), RECT{static_cast<int>(std::floor(box.x1)), static_cast<int>(std::floor(box.y1)),
                           static_cast<int>(std::ceil(box.x2)) + 1, static_cast<int>(std::ceil(box.y2)) + 1});
  return 1;
}

int KvtPaint::MarkScaleEntries(int kind, int id, int a, int b) {
  RenderParams* rp = RenderParams::FindById(id);
  if (!rp) return 0;
  // With scale checking on, the middle of the range is used: 1000 and 5000 give 3000. Otherwise
  // 0.0 is passed.
  const double scale = m_view.CheckScale() ? (m_view.ScaleHi() + m_view.ScaleLo()) / 2 : 0.0;
  switch (kind) {
    case 1: RenderParams::SetArcPenScaleFlags(rp, a, scale, b); break;
    case 3: RenderParams::SetPolBrushScaleFlags(rp, a, scale, b); break;
    case 4: RenderParams::SetPntPatScaleFlags(rp, a, scale, b); break;
    // An unknown kind changes nothing but still returns 1; 0 is kept for an id that finds no
    // parameters.
    default: break;
  }
  return 1;
}

int KvtPaint::SortDrawOrder(std::vector<int>& codes) const {
  std::vector<std::pair<int, int>> keyed;
  keyed.reserve(codes.size());
  for (int code : codes) {
    const auto it = m_session.DrawPriority().find(code);
    // A code without a priority counts as 0, so negative priorities come before it. Codes 5, 7, 9
    // with priorities 5 = 2 and 7 = -1 end as 7, 9, 5.
    keyed.emplace_back(it == m_session.DrawPriority().end() ? 0 : it->second, code);
  }
  // Comparing the priority alone with a stable sort keeps the caller's order among equals;
  // comparing whole pairs would order them by code.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  for (size_t i = 0; i < codes.size(); ++i) codes[i] = keyed[i].second;
  return static_cast<int>(codes.size());
}
