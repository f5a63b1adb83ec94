// Texts with their label boxes on the export device.
#include "render/export/AuxTextPainter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/gdi/Gdi.h"
#include "render/export/SvgCanvas.h"
#include "render/export/AuxHtmlText.h"
#include "render/export/KvtAuxPaint.h"
#include "render/paint/ArcArrow.h"
#include "render/paint/TextBoxGeometry.h"
#include "render/paint/TextPainter.h"
#include "render/paint/TextPainterFrame.h"
#include "style/StyleRecords.h"

namespace {
constexpr int kMaxLeaderOffsets = 4;  // offsets the box record holds

// The shared box geometry takes these as functions; they keep coordinates as doubles, so fractions
// of a millimetre survive.
double Same(double v) { return v; }
_FPOINT Mid(const _FPOINT& a, const _FPOINT& b) { return _FPOINT((a.x + b.x) / 2, (a.y + b.y) / 2); }

// The box offset j (mm right and up of the anchor) turned by the view and scaled.
_FPOINT BoxOffsetAux(const _TEXTBOXSTYLE& b, int j, const _FPOINT& anchor, double s, double c, double k) {
  // Works on copies, because RotateOffset changes its arguments and the style record must stay as
  // it is.
  double x = b.fLeaderX[j], y = b.fLeaderY[j];
  RotateOffset(x, y, s, c);
  return _FPOINT(anchor.x + x * k, anchor.y + y * k);
}
// The arrow at the leader's anchor end (or its box end): the leader is cut
// back by one and a half times its width and the head sits on the end. A
// built-in shape, or an arrow entry of the render parameters drawn by the
// export painter.
void DrawLeaderArrowAux(KvtAuxDev* dev, const _TEXTBOXSTYLE& b, std::vector<_FPOINT>& leader, double k,
                        RenderParams* rp) {
  // leader must hold at least two points, since the end's neighbour is read too. e refers into the
  // vector, so the cut reaches the caller's line; nb is a copy.
  const size_t n = leader.size() - 1;
  const double X = b.fLeaderWidth * k * 1.5, size = b.fArrowSize * k, w = std::max(0.0, b.fLeaderWidth * k);
  _FPOINT& e = b.bArrowAtAnchor ? leader[n] : leader[0];
  const _FPOINT nb = b.bArrowAtAnchor ? leader[n - 1] : leader[1];
  const double d = std::hypot(e.x - nb.x, e.y - nb.y);
  // With a leader width of 0.4 and k = 1, X is 0.6: an end at (10, 0) with its neighbour at (0, 0)
  // moves to (9.4, 0). Coinciding points would divide by zero, so that end stays.
  if (d > 0) e = _FPOINT(e.x + (nb.x - e.x) / d * X, e.y + (nb.y - e.y) / d * X);
  const COLORREF colour = b.crLeader & 0xFFFFFF;
  if (ArcArrow::IsValidType(b.nArrow)) {
    ArcArrow(b.nArrow, colour, w).DrawAux(dev, size, nb.x, nb.y, e.x, e.y, 0, -X);
    return;
  }
  // A number outside the built-in shapes needs both a painter on the device and a matching entry;
  // otherwise no head is drawn.
  KvtAuxPaint* paint = dev->GetPainter();
  if (const _PNTPAT* entry = paint ? paint->FindArrowEntry(b.nArrow, rp) : nullptr) {
    if (paint->IsScaleVisible(&entry->ScaleDispControl)) paint->DrawArrowSymbol(entry, size, -X, e, nb, colour, w);
  }
}
}  // namespace

std::vector<std::u16string> SplitTextLines(const std::u16string& text) {
  std::vector<std::u16string> lines;
  if (text.empty()) return lines;
  // A closing line feed leaves an empty last line: "a\r\nb\n" gives "a", "b" and "", and the
  // layout counts the height of all three.
  size_t from = 0;
  for (;;) {
    const size_t nl = text.find(u'\n', from);
    std::u16string line = text.substr(from, nl == std::u16string::npos ? std::u16string::npos : nl - from);
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    lines.push_back(std::move(line));
    if (nl == std::u16string::npos) break;
    from = nl + 1;
  }
  return lines;
}

AuxTextLayout LayoutAuxText(const TextAuxArgs& a, const _FPOINT& at) {
  AuxTextLayout out;
  const std::vector<std::u16string> lines = SplitTextLines(a.html ? HtmlLabelPlainText(a.text) : a.text);
  if (lines.empty()) return out;
  const double h = a.font.fHeight;
  // Two lines of height 3 at spacing 1.1 step by 3.3, which makes the block 3 + 3.3 = 6.3 high.
  const double step = h * (a.lineSpacing > 0 ? a.lineSpacing : 1.1);
  const double pitch = a.pitch > 0 ? a.pitch : h;
  double w = 0;
  for (const auto& l : lines) w = std::max(w, TextFixedPitchWidth(l.data(), l.size(), pitch, a.spacing));
  const double H = h + step * static_cast<double>(lines.size() - 1);
  out.width = w, out.height = H;
  const int hx = a.align & 3;
  const double left = hx == 1 ? -w / 2 : hx == 2 ? -w : 0.0;
  // The block's upper edge above the anchor: the full height for bottom alignment, half for
  // middle, 0 when the text hangs below. Bit 8 wins over bit 4.
  const double top = (a.align & 8) ? H : (a.align & 4) ? H / 2 : 0.0;
  const double t = a.angle * std::numbers::pi / 180, s = std::sin(t), c = std::cos(t);
  auto place = [&](double x, double y) { return _FPOINT(at.x + x * c - y * s, at.y + x * s + y * c); };
  // Every line keeps the text's horizontal alignment at the anchor's x.
  for (size_t i = 0; i < lines.size(); ++i)
    out.lines.push_back({place(0.0, top - step * static_cast<double>(i)), lines[i]});
  out.quad[0] = place(left, top - H);
  out.quad[1] = place(left, top);
  out.quad[2] = place(left + w, top);
  out.quad[3] = place(left + w, top - H);
  return out;
}

void TextPainter::DrawTextAux(KvtAuxDev* dev, const TextAuxArgs& a) {
  // The negated comparison also turns away a height that is not a number.
  if (!dev || a.text.empty() || !(a.font.fHeight > 0)) return;
  _AUXFONT font = a.font;
  font.fEscapement = a.angle;
  dev->SetFontRecord(font);
  // The layout has already put the vertical alignment into the line anchors, so only the
  // horizontal bits go to the device.
  const int lineAlign = a.align & 3;  // each line hangs from its top edge
  auto drawLines = [&](const AuxTextLayout& l) {
    const int before = dev->GetTextAlign();
    dev->SetTextAlign(lineAlign);
    for (const auto& line : l.lines)
      if (!line.text.empty()) dev->TextOut(line.anchor, line.text, static_cast<int>(line.text.size()), a.pitch);
    dev->SetTextAlign(before);
  };
  // A record whose nSize differs is not read any further: the text goes out without a box.
  if (!a.box || a.box->nSize != sizeof(_TEXTBOXSTYLE)) {
    drawLines(LayoutAuxText(a, a.anchor));
    return;
  }
  const _TEXTBOXSTYLE& b = *a.box;
  const double k = b.bFixedSize ? 1 : a.boxScale;
  const double ma = a.viewAngle * std::numbers::pi / 180, s = std::sin(ma), c = std::cos(ma);
  // Offset 0 is where the text stands, away from the anchor; the later offsets are only bends of
  // the leader.
  const bool offset = b.nLeader > 0 && (b.fLeaderX[0] != 0 || b.fLeaderY[0] != 0);
  const _FPOINT textPos = offset ? BoxOffsetAux(b, 0, a.anchor, s, c, k) : a.anchor;
  const AuxTextLayout layout = LayoutAuxText(a, textPos);
  _FPOINT q[4] = {layout.quad[0], layout.quad[1], layout.quad[2], layout.quad[3]};
  ScaleTextQuad(q, 1.05, Same);
  if (TextBoxHasLeader(b)) {
    if (b.fMargin > 0) GrowTextQuad(q, a.frameScale * b.fMargin, Same, -1);
    const int n = std::min<int>(b.nLeader, kMaxLeaderOffsets);
    // For nLeader = 2 the three points are the attachment on the box, offset 1 and the end near
    // the anchor.
    std::vector<_FPOINT> leader(n + 1);
    leader[0] = TextQuadAttachment(q, a.align & 0xF, Mid);
    for (int j = 1; j < n; ++j) leader[j] = BoxOffsetAux(b, j, a.anchor, s, c, k);
    const double g = b.fGap * k;
    leader[n] = LeaderEndPoint(leader[n - 1], a.anchor, g, g > 0, Same);
    // Has to come before the Polyline below, because it shortens the leader in place.
    if (b.nArrow && b.fArrowSize > 0) DrawLeaderArrowAux(dev, b, leader, k, a.renderParams);
    _ARCPEN pen;
    pen.Style = b.nLeaderStyle | PS_ENDCAP_FLAT;
    pen.Color = b.crLeader & 0xFFFFFF;
    pen.Width = static_cast<float>(std::max(0.0, b.fLeaderWidth * k));
    dev->SetArcPen(&pen, nullptr);
    dev->Polyline(leader.data(), n + 1);
  } else if (b.fMargin > 0) {
    GrowTextQuad(q, a.boxScale * b.fMargin, Same, -1);
  }
  SvgCanvas canvas(*dev);
  // The quad starts at the bottom left, the frame's corners at the top left, hence the order 1, 2,
  // 3, 0.
  const POINT corners[4] = {canvas.ToPixel(q[1]), canvas.ToPixel(q[2]), canvas.ToPixel(q[3]), canvas.ToPixel(q[0])};
  frame->SetStyle(a.box, a.renderParams);
  frame->SetScale(a.frameScale);
  frame->Draw(canvas, corners, canvas.GridDpi());
  // Last, so that nothing the frame draws lies over the text. The lines still rely on the font
  // record set at the start.
  drawLines(layout);
}
