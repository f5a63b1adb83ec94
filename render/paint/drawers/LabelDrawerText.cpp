// One label text: sized for the device and the scale, held within the
// project's minimum and maximum text sizes, drawn by the text painter; or a
// "@@set@@code@R" symbol reference drawn as a point-pattern symbol.
#include "render/paint/drawers/LabelDrawer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "db/KvtDbValueRecords.h"
#include "draw/StyleSymbolDraw.h"
#include "geom/Outcode.h"
#include "project/ops/RenderParamsLookup.h"
#include "render/paint/KvtPaintElements.h"
#include "render/paint/KvtPaintLabelArgs.h"
#include "render/paint/TextPainter.h"
#include "style/RenderParams.h"
#include "style/StyleEntryImages.h"
#include "style/VSymbol.h"
#include "util/HxNumber.h"

namespace {
constexpr int kProofQuality = 2;
constexpr int kNonAntialiasedQuality = 3;
constexpr int kDefaultCharset = 1;
constexpr int kMaxSymbolEntries = 100;

// Halves away from zero, held within the device range first (a stored size or angle may be anything).
int RoundAway(double v) { return HxDevicePixels(v); }

int RotationMode(char16_t c) {
  switch (c) {
    case u'R': return 1;
    case u'T': return 2;
    case u'S': return 3;
    case u'N': return 4;
    default: return 0;
  }
}
}  // namespace

int ParseSymbolRef(const std::u16string& text, PaintSymbolRef& out) {
  if (text.size() < 2 || text[0] != u'@' || text[1] != u'@') return 0;
  const size_t second = text.size() > 4 ? text.find(u"@@", 4) : std::u16string::npos;
  if (second == std::u16string::npos) return 0;
  const size_t codeStart = second + 2;
  const size_t close = text.find(u'@', codeStart);
  if (close == std::u16string::npos) return 0;
  out.set = text.substr(2, second - 2);
  out.code = HxParseIntW(text.c_str() + codeStart, static_cast<int>(close - codeStart));
  out.rotation = close + 1 < text.size() ? RotationMode(text[close + 1]) : 0;
  return 1;
}

int LabelDrawer::DrawSymbolText(const std::u16string& text, const PaintSymbolText& t) {
  COLORREF colour = t.color;
  if (m_ctx.session.FilterColor(&colour) || (t.anchorFlags & 0xF) == 15) return 0;
  RenderParams* rp = t.renderParams ? t.renderParams : m_ctx.session.SystemRenderParams();
  LOGFONTW lf = t.font;
  lf.lfQuality = kProofQuality;
  const int unit = m_ctx.settings.m_nLogPointAdj ? 72 : 96;
  lf.lfHeight = HxDevicePixelsTrunc(static_cast<double>(int64_t{lf.lfHeight} * m_ctx.view.Dpi() / unit));
  lf.lfWidth = HxDevicePixelsTrunc(static_cast<double>(int64_t{lf.lfWidth} * m_ctx.view.Dpi() / unit));
  double height = lf.lfHeight, width = lf.lfWidth, spacing = 0, advance = 0;
  int fixedPitch = 0;
  if (t.size) {
    KvtTextSizeRecord size = *t.size;
    KvtTextSizeRecord filtered;
    if (m_ctx.session.FilterFont(reinterpret_cast<const BYTE*>(&size), reinterpret_cast<BYTE*>(&filtered)))
      size = filtered;
    const double adj = m_ctx.settings.m_nLogPointAdj ? 4.0 / 3.0 : 1.0;
    height = -size.H / 25.4 * m_ctx.view.Dpi() * adj;
    width = size.W / 2 / 25.4 * m_ctx.view.Dpi() * adj;
    spacing = size.P / 25.4 * m_ctx.view.Dpi();
    fixedPitch = size.F & 1;
    advance = fixedPitch ? (size.P + size.W) / 25.4 * m_ctx.view.Dpi() : spacing;
    height = HxDevicePixelsTrunc(height);
    width = std::fabs(static_cast<double>(HxDevicePixelsTrunc(width)));
  }
  if (std::fabs(height) == 0) return 0;
  if (!t.keepSize && m_ctx.view.ScaleDenomiView() > 0 && m_ctx.view.LayerScaleDenomi() > 0) {
    const double f = m_ctx.view.LayerScaleDenomi() / m_ctx.view.ScaleDenomiView();
    height *= f, width *= f, spacing *= f, advance *= f;
  }
  spacing = HxPixelRange(spacing), advance = HxPixelRange(advance);
  // The project's minimum and maximum text sizes.
  const int minFix = m_ctx.session.SysSettings().minTextFix, maxFix = m_ctx.session.SysSettings().maxTextFix;
  auto clampTo = [&](double limit) {
    const double r = limit / std::fabs(height);
    height = height < 0 ? -limit : limit;
    width *= r, spacing *= r, advance *= r;
  };
  const double ah = std::fabs(height);
  if (minFix && ah < m_ctx.session.MinTextPx()) clampTo(m_ctx.session.MinTextPx());
  else if (maxFix && m_ctx.session.MaxTextPx() > 0 && ah > m_ctx.session.MaxTextPx())
    clampTo(m_ctx.session.MaxTextPx());
  else if (ah <= 2 || ah < m_ctx.session.MinTextPx() ||
           (m_ctx.session.MaxTextPx() > 0 && ah > m_ctx.session.MaxTextPx()))
    return 0;
  if (std::fabs(height) <= 2) return 0;
  lf.lfHeight = m_ctx.settings.m_bLfHeightFloor ? HxDevicePixelsTrunc(height) : RoundAway(height);
  lf.lfWidth = m_ctx.settings.m_bLfHeightFloor ? HxDevicePixelsTrunc(width) : RoundAway(width);
  if (m_ctx.settings.m_nFixPitchAdj && fixedPitch) lf.lfWidth = static_cast<int>(lf.lfWidth * 0.8);
  const double base = (m_ctx.session.RotText() && !t.noViewRotation) ? m_ctx.view.RotationDeg() : 0.0;
  const double angle = t.angle + base;
  lf.lfEscapement = lf.lfOrientation = RoundAway(angle * 10);
  lf.lfCharSet = kDefaultCharset;
  if (m_ctx.settings.m_bTextNonAntialiased) lf.lfQuality = kNonAntialiasedQuality;
  // One font is held and remade only when its description changes.
  if (!m_ctx.session.CurFont().h || std::memcmp(&lf, &m_ctx.session.CurLogFont(), sizeof lf) != 0) {
    m_ctx.session.CurFont().Make(lf);
    m_ctx.session.CurLogFont() = lf;
  }
  PaintCanvas& canvas = m_ctx.canvas;
  HGDIOBJ oldFont = canvas.UseTextFont(m_ctx.session.CurFont().Object());
  const COLORREF oldColour = canvas.SetTextColour(colour);
  auto restore = [&](int result) {
    if (oldFont) canvas.UseTextFont(oldFont);
    canvas.SetTextColour(oldColour);
    return result;
  };
  if (t.box && rp) {
    const _PNTPAT* entry = RenderParams::FindTextBox(rp, t.box->nFrameKind, 1);
    if (entry && !m_ctx.view.IsScaleVisible(&entry->ScaleDispControl)) return restore(0);
  }
  POINT anchor;
  if (t.anchorIsDevice) anchor = POINT{RoundAway(t.anchor.x), RoundAway(t.anchor.y)};
  else m_ctx.view.MapToView(t.anchor, &anchor.x, &anchor.y);
  if (t.offset && !t.box) {
    if (t.anchorFlags & 2) anchor.x -= t.offset->x;
    else if (!(t.anchorFlags & 1)) anchor.x += t.offset->x;
    if (t.anchorFlags & 8) anchor.y -= t.offset->y;
    else if (!(t.anchorFlags & 4)) anchor.y += t.offset->y;
  }
  double r1 = 1, r2 = 1;
  if (t.box && !t.box->bFixedSize && m_ctx.view.ScaleDenomi() > 0)
    r1 = m_ctx.view.LayerScaleDenomi() / m_ctx.view.ScaleDenomi();
  if (t.box && !t.keepSize && m_ctx.view.ScaleDenomiView() > 0)
    r2 = m_ctx.view.LayerScaleDenomi() / m_ctx.view.ScaleDenomiView();
  TextPainter* painter = m_ctx.session.GetTextPainter();
  if (painter) painter->SetDpi(m_ctx.view.Dpi());

  if (text.size() >= 2 && text[0] == u'@' && text[1] == u'@') {
    PaintSymbolRef ref;
    if (ParseSymbolRef(text, ref)) DrawReferencedSymbol(ref, anchor, std::fabs(height), angle, t, colour);
    return restore(1);
  }
  if (!painter) return restore(0);
  TextLabelArgs a;
  a.dPitch = advance;
  a.dSpacing = spacing;
  a.bCharLayout = t.size ? 1 : 0;
  a.bFixedPitch = fixedPitch;
  a.dAngle = angle;
  a.nLabelAlign = t.anchorFlags & 0xF;
  a.nEffect = t.edge;
  a.bHtml = t.html;
  a.dLineSpacing = t.lineSpacing;
  a.nAlpha = t.alpha;
  TextBoxArgs b;
  b.pBox = t.box;
  b.pRenderParams = rp;
  b.dBoxScale = r1;
  b.dMapAngle = base;
  b.dFrameScale = r2;
  painter->DrawText(canvas, anchor, text, lf, a, b, m_ctx.session.ChukiAlign() ? 0 : 1);
  return restore(1);
}

void LabelDrawer::DrawReferencedSymbol(const PaintSymbolRef& ref, POINT anchor, double height, double textAngle,
                                    const PaintSymbolText& t, COLORREF colour) {
  RenderParams* set = FindRenderParamsOrSystem(m_ctx.session.Mgr(), ref.set.c_str());
  if (!set) return;
  _PNTPAT* found[kMaxSymbolEntries];
  const int n = RenderParams::FindPntPats(set, ref.code, found, kMaxSymbolEntries);
  const _PNTPAT* pat = nullptr;
  int kind = 0;
  for (int i = 0; i < n && !pat; ++i) {
    kind = PntPatImageKind(found[i]) & kStyleImageKindMask;
    if (m_ctx.view.IsScaleVisible(&found[i]->ScaleDispControl) && kind != kStyleImageNone) pat = found[i];
  }
  if (!pat) return;
  const bool viewText = m_ctx.session.RotText() && !t.noViewRotation,
             viewSymbol = m_ctx.session.RotSymbol() && !t.noViewRotation;
  double angle = textAngle;
  switch (ref.rotation) {
    case 1: angle = t.angle + m_ctx.view.RotationDeg(); break;
    case 2: angle = t.angle + (viewText ? m_ctx.view.RotationDeg() : 0); break;
    case 3: angle = t.angle + (viewSymbol ? m_ctx.view.RotationDeg() : 0); break;
    case 4: angle = t.angle; break;
    default: break;
  }
  PaintCanvas& canvas = m_ctx.canvas;
  if (kind == kStyleImageSymbol) {
    if (pat->Image.Size() < sizeof(_VSYMBOL)) return;
    _VSYMBOL head;
    std::memcpy(&head, pat->Image.Data(), sizeof head);
    const double boxH = std::fabs(head.Rect.y2 - head.Rect.y1), boxW = std::fabs(head.Rect.x2 - head.Rect.x1);
    if (boxH <= 0) return;
    const double scale = height / boxH;  // device pixels per symbol unit
    const _FRECT box(anchor.x - (pat->Spot[0] - head.Rect.x1) * scale, anchor.y - (head.Rect.y2 - pat->Spot[1]) * scale,
                     anchor.x + (head.Rect.x1 + boxW - pat->Spot[0]) * scale,
                     anchor.y + (pat->Spot[1] - head.Rect.y1) * scale);
    _FRECT overlap;
    if (!RectIntersect(overlap, box, m_ctx.view.DeviceClip())) return;
    _PNTPAT turned = *pat;
    if (angle != 0) {
      std::vector<uint8_t> bytes(pat->Image.Data(), pat->Image.Data() + pat->Image.Size());
      const float r = static_cast<float>(head.Rotation + angle);
      std::memcpy(bytes.data() + offsetof(_VSYMBOL, Rotation), &r, sizeof r);
      turned.Image = StyleBlock::Adopt(std::move(bytes));
    }
    const double factor = pat->Factor > 0 ? pat->Factor : 1.0;
    DrawPntPatSymbol(canvas, &turned, anchor.x, anchor.y,
                     scale / (m_ctx.view.Dpi() / 25.4) / factor, m_ctx.view.Dpi(), 0, 1.0, static_cast<int>(colour & 0xFFFFFF), 0);
    return;
  }
  if (pat->Image.Size() < sizeof(BITMAPINFOHEADER)) return;
  BITMAPINFOHEADER bih;
  std::memcpy(&bih, pat->Image.Data(), sizeof bih);
  if (bih.biWidth <= 0) return;
  const double hw = height / 25.4 * m_ctx.view.Dpi(), hh = hw * std::abs(bih.biHeight) / bih.biWidth;
  const _FRECT box(anchor.x - hw, anchor.y - hh, anchor.x + hw, anchor.y + hh);
  _FRECT overlap;
  if (!RectIntersect(overlap, box, m_ctx.view.DeviceClip())) return;
  DrawPntPatSymbol(canvas, pat, anchor.x, anchor.y, height / (bih.biWidth / 96.0 * 25.4), m_ctx.view.Dpi(), 0, 1.0,
                   kNoRecolor, angle);
}
