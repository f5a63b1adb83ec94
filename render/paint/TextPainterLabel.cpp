// One label: its box offset, frame, margin, leader line and arrow, and its
// text; drawn now or measured and collected for the aligned drawing.
#include <cmath>
#include <numbers>

#include "draw/HxGdiGraphics.h"
#include "draw/PaintCanvas.h"
#include "draw/StylePenStroke.h"
#include "draw/StyleSymbolDraw.h"
#include "render/paint/ArcArrow.h"
#include "render/paint/TextBoxGeometry.h"
#include "render/paint/TextPainter.h"
#include "render/paint/TextPainterFrame.h"
#include "style/RenderParams.h"
#include "style/StyleEntryImages.h"

namespace {

constexpr int kMaxLeaderOffsets = 4;  // offsets the box record holds

POINT Mid(POINT a, POINT b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }
// Cuts towards zero instead of rounding; it is handed to LeaderEndPoint for the end of the leader.
LONG Cast(double v) { return static_cast<LONG>(v); }

// Frames are smoothed only while the fill switch is on.
PaintCanvas& FrameCanvas(PaintCanvas& canvas) {
  return HxGdiGraphics::IsPolFill() ? canvas : canvas.Aliased();
}

}  // namespace

// Turns offset j of the box by the map angle and converts it from millimetres to pixels: 25.4 mm
// at 96 dpi and k = 1 are 96 pixels. The record counts y upwards and the device downwards, so y is
// subtracted.
POINT TextPainter::BoxOffset(const _TEXTBOXSTYLE& b, int j, POINT ptAnchor, double s, double c, double k) const {
  double x = b.fLeaderX[j], y = b.fLeaderY[j];
  RotateOffset(x, y, s, c);
  return {ptAnchor.x + TextRound(x / 25.4 * nDpi * k), ptAnchor.y - TextRound(y / 25.4 * nDpi * k)};
}

// One corner beyond the clip rectangle is enough to drop the whole label. Corners exactly on its
// border still count as inside.
bool TextPainter::OutsideClip(const POINT q[4]) const {
  if (!bClipValid) return false;
  for (int i = 0; i < 4; ++i)
    if (q[i].x < rcClip.left || q[i].x > rcClip.right || q[i].y < rcClip.top || q[i].y > rcClip.bottom)
      return true;
  return false;
}

// Asks the label cache for room only when the label is drawn now and in a single pass. Collected
// labels and the separate passes 1 and 2 go through without being checked against it.
bool TextPainter::Placed(const POINT q[4], int bNow) {
  return !labelCache || !bNow || nPass != 0 || labelCache->Admit(LabelCache::BoundsOf(q));
}

// Stores a measured label for the aligned drawing. The canvas state of this moment, background
// mode and text colour, is copied in, since it may have changed by the time the label is drawn.
void TextPainter::Record(PaintCanvas& canvas, POINT ptAnchor, const std::u16string& text, const LOGFONTW& lf,
                         const TextLabelArgs& a, const TextBoxArgs& box, const POINT q[4]) {
  _TEXTLABEL l;
  l.nBkMode = canvas.HasDevice() ? canvas.BackgroundMode() : TRANSPARENT;
  l.crText = canvas.HasDevice() ? canvas.TextColour() : 0;
  l.nLabelAlign = a.nLabelAlign;
  l.bCharLayout = a.bCharLayout;
  l.bFixedPitch = a.bFixedPitch;
  l.nEffect = a.nEffect;
  l.nAlpha = a.nAlpha;
  l.lf = lf;
  l.dAngle = a.dAngle;
  l.dMapAngle = box.dMapAngle;
  l.dPitch = a.dPitch;
  l.dSpacing = a.dSpacing;
  l.dBoxScale = box.dBoxScale;
  l.dFrameScale = box.dFrameScale;
  // This is the original anchor, not the position moved by the box offset, which has to be worked
  // out again from the box when the label is drawn.
  l.ptAnchor = ptAnchor;
  l.rcBound = {std::min(q[0].x, q[1].x), std::min(q[1].y, q[2].y), std::max(q[2].x, q[3].x),
               std::max(q[0].y, q[3].y)};
  l.nTextPos = AddText(text);
  // The box style and the render parameters are passed on as pointers, so they must stay alive
  // until the collected labels are drawn.
  l.pBox = box.pBox;
  l.pRenderParams = box.pRenderParams;
  l.bFixed = static_cast<BYTE>(box.bFixed ? 1 : 0);
  l.bClip = static_cast<BYTE>(bClipValid);
  l.bGdiOnly = static_cast<BYTE>(a.bGdiOnly ? 1 : 0);
  l.bHtml = static_cast<BYTE>(a.bHtml ? 1 : 0);
  l.dLineSpacing = a.dLineSpacing;
  l.nShift = 0;
  AddLabel(l);
}

// With bNow the label is drawn at once, otherwise measured and recorded. Pass 0 draws everything,
// pass 1 only the leaders, pass 2 only frames and texts.
void TextPainter::DrawText(PaintCanvas& canvas, POINT ptAnchor, const std::u16string& text, const LOGFONTW& lf,
                           const TextLabelArgs& a, const TextBoxArgs& boxIn, int bNow) {
  POINT q[4];
  if (!boxIn.pBox) {
    // A label without a box has no leader, so the leader pass has nothing to do for it.
    if (nPass == 1) return;
    // The extra measuring pass is needed only when a clip rectangle or the cache can reject the
    // text.
    if (bClipValid || labelCache) {
      PlaceText(canvas, ptAnchor, text, lf, a, 0, q);
      if (OutsideClip(q) || !Placed(q, bNow)) return;
    }
    PlaceText(canvas, ptAnchor, text, lf, a, bNow ? 1 : 0, q);
    if (!bNow) Record(canvas, ptAnchor, text, lf, a, boxIn, q);
    return;
  }
  TextBoxArgs box = boxIn;
  const _TEXTBOXSTYLE& b = *box.pBox;
  const double k = b.bFixedSize ? 1 : box.dBoxScale;
  const double ma = box.dMapAngle * std::numbers::pi / 180, s = std::sin(ma), c = std::cos(ma);
  // The text moves by the first offset even when the pen style hides the leader; that is why this
  // test is wider than TextBoxHasLeader.
  const bool offset = b.nLeader > 0 && (b.fLeaderX[0] != 0 || b.fLeaderY[0] != 0);
  const POINT textPos = offset ? BoxOffset(b, 0, ptAnchor, s, c, k) : ptAnchor;
  box.bFixed = box.bFixed || b.bFixed;
  // The frame keeps this style and scale until the next label sets them, and DrawLeader relies on
  // them too, so they are set before either draws.
  frame->SetStyle(box.pBox, box.pRenderParams);
  frame->SetScale(box.dFrameScale);
  PlaceText(canvas, textPos, text, lf, a, 0, q);
  if (OutsideClip(q) || !Placed(q, bNow)) return;
  if (!bNow) {
    Record(canvas, ptAnchor, text, lf, a, box, q);
    return;
  }
  ScaleTextQuad(q, 1.05, TextRound);
  // DrawLeader adds the margin to q itself, hence the else. In pass 2 the leader is not drawn, so
  // the margin is added here and the frame still keeps its distance.
  if ((nPass == 0 || nPass == 1) && TextBoxHasLeader(b)) {
    DrawLeader(canvas, ptAnchor, lf, a, box, q);
  } else if (b.fMargin > 0) {
    GrowTextQuad(q, box.dBoxScale * b.fMargin / 25.4 * nDpi, TextRound);
  }
  if (nPass == 0 || nPass == 2) {
    // The quad starts at the bottom left but the frame wants the top left first, so the corners
    // move on by one. The text comes after the frame so that a fill can't cover it.
    const POINT corners[4] = {q[1], q[2], q[3], q[0]};
    frame->Draw(FrameCanvas(canvas), corners, nDpi);
    PlaceText(canvas, textPos, text, lf, a, 1, nullptr);
  }
}

// Draws the leader from the text box to the anchor, with its arrow. q is changed on purpose: the
// caller draws the frame around the quad with the margin added here.
void TextPainter::DrawLeader(PaintCanvas& canvas, POINT ptAnchor, const LOGFONTW& /*lf*/, const TextLabelArgs& a,
                             const TextBoxArgs& box, POINT q[4]) {
  const _TEXTBOXSTYLE& b = *box.pBox;
  const double k = b.bFixedSize ? 1 : box.dBoxScale;
  const double ma = box.dMapAngle * std::numbers::pi / 180, s = std::sin(ma), c = std::cos(ma);
  // Thin lines keep at least one pixel.
  const int w = std::max(1, TextRound(b.fLeaderWidth / 25.4 * nDpi * k));
  if (b.fMargin > 0) GrowTextQuad(q, box.dFrameScale * b.fMargin / 25.4 * nDpi, TextRound);
  // Frames draw in outline mode as a region the leader must not cross.
  if (bClipLine) {
    const POINT corners[4] = {q[1], q[2], q[3], q[0]};
    // The mode has to go back to 0 after the region is built, or the caller's next Draw would
    // build a region again instead of showing the frame.
    frame->SetMode(1);
    frame->Draw(FrameCanvas(canvas), corners, nDpi);
    frame->SetMode(0);
    canvas.ClipOutside(frame->TakeArea());
  }
  // Four offsets are all the record holds: a larger count draws four points.
  const int n = std::min<int>(b.nLeader, kMaxLeaderOffsets);
  // The first point is where the leader meets the text box, not offset 0, which has already placed
  // the text. Offsets 1 to n - 1 are the bends and point n is the end at the anchor, so up to five
  // points are used.
  aLeader[0] = TextQuadAttachment(q, a.nLabelAlign & 0xF, Mid);
  for (int j = 1; j < n; ++j) aLeader[j] = BoxOffset(b, j, ptAnchor, s, c, k);
  const int g = HxDevicePixelsTrunc(b.fGap / 25.4 * nDpi * k);
  aLeader[n] = LeaderEndPoint(aLeader[n - 1], ptAnchor, g, g >= 1, Cast);
  if (b.nArrow && b.fArrowSize > 0) {
    // The arrow end is pulled back along the line by one and a half line widths. For X = 3, an end
    // at (100, 0) with its neighbour at (0, 0) moves to (97, 0).
    const double X = b.fLeaderWidth / 25.4 * nDpi * k * 1.5;
    const double size = b.fArrowSize * nDpi / 25.4 * k;
    // e refers into aLeader, so pulling it back also shortens the line stroked below. nb is a
    // copy.
    POINT& e = b.bArrowAtAnchor ? aLeader[n] : aLeader[0];
    const POINT nb = b.bArrowAtAnchor ? aLeader[n - 1] : aLeader[1];
    const double d = std::hypot(e.x - nb.x, e.y - nb.y);
    // The distance test avoids dividing by zero when both points coincide.
    if (d > 1) e = {e.x + HxDevicePixelsTrunc((nb.x - e.x) / d * X), e.y + HxDevicePixelsTrunc((nb.y - e.y) / d * X)};
    if (ArcArrow::IsValidType(b.nArrow)) ArcArrow(b.nArrow, b.crLeader, w).Draw(canvas, size, nb.x, nb.y, e.x, e.y, 0, -X);
    else if (box.pRenderParams) DrawLeaderArrowEntry(canvas, b, box.pRenderParams, e, nb, X, k);
  }
  // The line is stroked while the clip is still set, so it stops at the frame.
  canvas.StrokePath(CanvasPath::Polyline(aLeader, n + 1),
                    PenWordStroke(b.crLeader, w, b.nLeaderStyle | kPenGeometric | kPenCapFlat,
                                  CanvasStroke::kWithLineSwitch));
  canvas.UnclipOutside();  // the device's own clip comes back
}

// e arrives by value: moving it here shifts the symbol but not the leader line.
void TextPainter::DrawLeaderArrowEntry(PaintCanvas& canvas, const _TEXTBOXSTYLE& b, RenderParams* rp, POINT e,
                                       POINT nb, double X, double k) {
  // Other codes name arrow entries of the render parameters: their vector
  // symbol, unturned by its own rotation, points along the leader.
  const _PNTPAT* found = RenderParams::FindArcArrow(rp, b.nArrow, 1);
  // Nothing is drawn for an unknown code or for an entry that isn't a symbol.
  if (!found || (PntPatImageKind(found) & kStyleImageKindMask) != kStyleImageSymbol) return;
  const _PNTPAT entry = VectorEntryWithRotation(*found, 0);
  const double d = std::hypot(e.x - nb.x, e.y - nb.y);
  if (d > 1) e = {e.x + HxDevicePixelsTrunc((nb.x - e.x) / d * X), e.y + HxDevicePixelsTrunc((nb.y - e.y) / d * X)};
  double angle = std::atan2(-static_cast<double>(e.y - nb.y), static_cast<double>(e.x - nb.x));  // y grows downwards
  // Brings the angle from atan2 into the range from 0 to a full turn. An arrow pointing right has
  // angle 0 and is passed on as pi, one pointing straight up as pi / 2.
  if (angle < 0) angle += 2 * std::numbers::pi;
  _ARCPEN pen;
  _POLBRUSH brush;
  // The leader's colour and width replace the entry's own unless ArcArrowOrgColor asks for the
  // original ones or the leader colour isn't a plain 24-bit value.
  const bool over = ArcArrowOrgColor == 0 && b.crLeader <= 0xFFFFFF;
  if (over) pen.Color = brush.Color = b.crLeader, pen.Width = static_cast<float>(b.fLeaderWidth * k);
  DrawPntPatAt(canvas, &entry, e.x, e.y, b.fArrowSize * k, std::numbers::pi - angle, over ? &pen : nullptr,
               over ? &brush : nullptr, nDpi, 0, 0, 1.0);
}
