/*
 * Draws lines, figures, fills and text through one GDI+ graphics, turning GDI points and plain
 * ints into GDI+ types on the way. The short forms hand the selected pen, brush or font to the
 * form that takes it as an argument, and that one tests for null and calls GDI+. The status then
 * passes through Done, which keeps it for GetStatus and turns it into 1 or 0; PolylineBytesWith
 * skips that step. Point runs share one conversion buffer and the selection is plain object state,
 * so two threads must not use one object at the same time.
 */
#include "draw/HxGdiGraphics.h"

#include <cstdlib>
#include <vector>

#include "draw/HxGdiContext.h"
#include "draw/OffsetPolyline.h"
#include "platform/gdiplus/GdipGraphics.h"

namespace G = Gdiplus;

namespace {

// The number of points of a run as GDI+ is given it: none without points.
int RunCount(const POINT* pts, int n) { return pts && n > 0 ? n : 0; }

}  // namespace

// The run as GDI+ takes its integer points, in the object's buffer: grown,
// never shrunk, so that once it holds the longest run no call allocates.
// Null for no points.
const G::Point* HxGdiGraphics::AsGdipPoints(const POINT* pts, int n) {
  // After this test n is positive, so the casts to size_t below can't turn a negative count into a
  // huge one.
  if (RunCount(pts, n) == 0) return nullptr;
  // Growing may move the buffer, and the next conversion overwrites it: the returned pointer is
  // good only until the next call and must not be kept.
  if (m_points.size() < size_t(n)) m_points.resize(size_t(n));
  G::Point* p = m_points.data();
  for (int i = 0; i < n; ++i) p[i] = G::Point(pts[i].x, pts[i].y);
  return p;
}

// Ownership passes here, so the caller must not delete the three pointers afterwards. A null
// graphics is allowed: the drawing operations then answer 0.
HxGdiGraphics::HxGdiGraphics(G::Graphics* graphics, G::Image* target, G::Image* second)
    : m_graphics(graphics), m_target(target), m_second(second) {}

// The order has to be spelled out because members are destroyed in reverse order of declaration:
// left to itself, the class would delete both images before the graphics.
HxGdiGraphics::~HxGdiGraphics() {
  // The graphics goes before the images it draws on.
  m_graphics.reset();
  m_target.reset();
  m_second.reset();
}

int HxGdiGraphics::IsLineDraw() { return HxGdiContext::Get()->LineDraw; }
int HxGdiGraphics::IsPolFill() { return HxGdiContext::Get()->PolFill; }
int HxGdiGraphics::IsImageDraw() { return HxGdiContext::Get()->ImageDraw; }
int HxGdiGraphics::IsAntiAliasFont() { return HxGdiContext::Get()->AntiAliasFont; }
int HxGdiGraphics::IsNoPrint() { return HxGdiContext::Get()->NoPrint; }
int HxGdiGraphics::GetParam(int n) { return HxGdiContext::Get()->GetParam(n); }
int HxGdiGraphics::GetConsoleCodePage() { return HxGdiContext::GetConsoleCodePage(); }

// Callers that return early for a missing graphics, pen or brush don't come through here, so after
// such a 0 GetStatus still gives the status of an earlier call.
int HxGdiGraphics::Done(int status) {
  m_status = status;
  return status == G::Ok ? 1 : 0;
}

// Returns the previous pen so that the caller can select it again afterwards. The pointer is
// borrowed: the pen must live as long as it is selected. Selecting null makes the operations that
// use the selected pen answer 0.
G::Pen* HxGdiGraphics::SelectPen(G::Pen* pen) {
  G::Pen* old = m_pen;
  m_pen = pen;
  return old;
}

G::Brush* HxGdiGraphics::SelectBrush(G::Brush* brush) {
  G::Brush* old = m_brush;
  m_brush = brush;
  return old;
}

G::Font* HxGdiGraphics::SelectFont(G::Font* font) {
  G::Font* old = m_font;
  m_font = font;
  return old;
}

// GDI+ may hold drawing back; flushing matters before GDI draws on the same surface or its pixels
// are read.
void HxGdiGraphics::Flush() {
  if (m_graphics) m_graphics->Flush();
}

// The int is cast to the GDI+ enum without a range check, so it is the status of the call that
// tells whether the mode was accepted.
int HxGdiGraphics::SetSmoothingMode(int mode) {
  return m_graphics ? Done(m_graphics->SetSmoothingMode(G::SmoothingMode(mode))) : 0;
}
int HxGdiGraphics::SetTextRenderingHint(int hint) {
  return m_graphics ? Done(m_graphics->SetTextRenderingHint(G::TextRenderingHint(hint))) : 0;
}
int HxGdiGraphics::SetCompositingQuality(int quality) {
  return m_graphics ? Done(m_graphics->SetCompositingQuality(G::CompositingQuality(quality))) : 0;
}
int HxGdiGraphics::SetInterpolationMode(int mode) {
  return m_graphics ? Done(m_graphics->SetInterpolationMode(G::InterpolationMode(mode))) : 0;
}

// Without a graphics the answer is the context's default.
int HxGdiGraphics::GetSmoothingMode() const {
  return m_graphics ? int(m_graphics->GetSmoothingMode()) : HxGdiContext::GetDefaultSmoothingMode();
}
int HxGdiGraphics::GetTextRenderingHint() const {
  return m_graphics ? int(m_graphics->GetTextRenderingHint()) : HxGdiContext::GetDefaultTextRenderingHint();
}
int HxGdiGraphics::GetCompositingQuality() const {
  return m_graphics ? int(m_graphics->GetCompositingQuality()) : HxGdiContext::GetDefaultCompositingQuality();
}
int HxGdiGraphics::GetInterpolationMode() const {
  return m_graphics ? int(m_graphics->GetInterpolationMode()) : HxGdiContext::GetDefaultInterpolationMode();
}

// While the device context is out, GDI+ refuses other calls on this graphics as busy, so each
// successful GetHdc needs its ReleaseHdc before drawing goes on.
HDC HxGdiGraphics::GetHdc() { return m_graphics ? m_graphics->GetHDC() : nullptr; }
void HxGdiGraphics::ReleaseHdc(HDC dc) {
  if (m_graphics) m_graphics->ReleaseHDC(dc);
}
// -1 lies outside the GDI+ status codes, which start at 0 for Ok, so it can't be mistaken for one.
int HxGdiGraphics::GetLastStatus() const { return m_graphics ? int(m_graphics->GetLastStatus()) : -1; }

// ---- Lines ----

int HxGdiGraphics::Lines(G::Pen* pen, const POINT* points, int count) {
  // Points aren't tested here: a null or empty run reaches GDI+ as null with count 0, and its
  // status decides the result.
  if (!m_graphics || !pen) return 0;
  return Done(m_graphics->DrawLines(pen, AsGdipPoints(points, count), RunCount(points, count)));
}

int HxGdiGraphics::DrawLine(int x1, int y1, int x2, int y2) { return DrawLineWith(m_pen, x1, y1, x2, y2); }

int HxGdiGraphics::DrawLineWith(G::Pen* pen, int x1, int y1, int x2, int y2) {
  if (!m_graphics || !pen) return 0;
  return Done(m_graphics->DrawLine(pen, x1, y1, x2, y2));
}

int HxGdiGraphics::Polyline(const POINT* points, int count) { return DrawPolyline(m_pen, points, count); }

int HxGdiGraphics::DrawPolyline(G::Pen* pen, const POINT* points, int count) {
  if (!m_graphics || !pen) return 0;
  // A single segment needs no array, so it bypasses the conversion buffer.
  if (count == 2 && points) return DrawLineWith(pen, points[0].x, points[0].y, points[1].x, points[1].y);
  return Lines(pen, points, count);
}

int HxGdiGraphics::PolylineBytes(const POINT* points, const int* counts, int parts) {
  return PolylineBytesWith(m_pen, points, counts, parts);
}

int HxGdiGraphics::PolylineBytesWith(G::Pen* pen, const POINT* points, const int* counts, int parts) {
  if (!m_graphics || !pen || !points || !counts) return 0;
  const POINT* p = points;
  for (int i = 0; i < parts; ++i) {
    // A negative count ends the walk, as it would move p backwards; parts already drawn stay.
    if (counts[i] < 0) break;
    // The status is dropped, so a part that GDI+ rejects doesn't stop the later ones and GetStatus
    // doesn't change.
    m_graphics->DrawLines(pen, AsGdipPoints(p, counts[i]), counts[i]);
    // With counts 3 and 2 the first part takes points 0 to 2 and the second points 3 and 4. A
    // count of 0 leaves p where it is.
    p += counts[i];
  }
  return 1;
}

// One offset side: the line shifted by shift pixels, or the line itself when
// the shift fails or turns a ring inside out (then *drawnPlain is set).
int HxGdiGraphics::OffsetSide(G::Pen* pen, const POINT* points, int count, double shift, int* drawnPlain) {
  // The shifted line needs a vector of its own, since Lines converts it into the shared buffer
  // afterwards.
  std::vector<POINT> out;
  if (!MakeOffsetLine(points, count, shift, out)) {
    *drawnPlain = 1;
    // The flag is written only on this path, so the caller must set it to 0 beforehand.
    return Lines(pen, points, count);
  }
  return Lines(pen, out.data(), int(out.size()));
}

int HxGdiGraphics::DrawOffsetPolyline(G::Pen* pen, const POINT* points, int count, int offset) {
  if (!m_graphics || !pen || !points || count < 2) return 0;
  if (offset == 0) return Lines(pen, points, count);
  int plain = 0;
  // The sign is turned round: offset 3 shifts by -3.0, the same side as bit 1 of
  // DrawOffsetPolylineSides with offset 3.
  return OffsetSide(pen, points, count, -double(offset), &plain);
}

int HxGdiGraphics::DrawOffsetPolylineSides(G::Pen* pen, const POINT* points, int count, int offset, int sides) {
  if (!m_graphics || !pen || !points || count < 2) return 0;
  // Only the size of the offset counts here; 4 and -4 give the same two sides, and sides alone
  // chooses between them.
  const int c = std::abs(offset);
  // At distance 0 both sides coincide with the line, so it is drawn once. This comes before the
  // test of sides, whose value then plays no part.
  if (c == 0) return Lines(pen, points, count);
  if (!(sides & 3)) return 0;
  int last = 0;
  for (int side = 0; side < 2; ++side) {
    if (!(sides & (1 << side))) continue;
    int plain = 0;
    // With offset 4 and sides 3 the first pass shifts by 4 and the second by -4; sides 2 skips the
    // first pass.
    last = OffsetSide(pen, points, count, side == 0 ? c : -c, &plain);
    // Once the plain line has been drawn, going on could draw it a second time, which would show
    // with a translucent pen.
    if (plain) return last;
  }
  return last;
}

int HxGdiGraphics::DrawOffsetPolylineSel(const POINT* points, int count, int offset) {
  return count > 1 ? DrawOffsetPolyline(m_pen, points, count, offset) : 0;
}

int HxGdiGraphics::DrawOffsetPolylineSidesSel(const POINT* points, int count, int offset, int sides) {
  return count > 1 ? DrawOffsetPolylineSides(m_pen, points, count, offset, sides) : 0;
}

// ---- Outlines and fills ----

int HxGdiGraphics::DrawRect(int x, int y, int w, int h) { return DrawRectWith(m_pen, x, y, w, h); }
int HxGdiGraphics::DrawRectWith(G::Pen* pen, int x, int y, int w, int h) {
  if (!m_graphics || !pen) return 0;
  // With a pen 1 pixel wide the outline also touches column x + w and row y + h, which FillRect
  // with the same numbers leaves out.
  return Done(m_graphics->DrawRectangle(pen, G::Rect(x, y, w, h)));
}
int HxGdiGraphics::FillRectSel(int x, int y, int w, int h) { return FillRect(m_brush, x, y, w, h); }
int HxGdiGraphics::FillRect(G::Brush* brush, int x, int y, int w, int h) {
  if (!m_graphics || !brush) return 0;
  return Done(m_graphics->FillRectangle(brush, G::Rect(x, y, w, h)));
}
int HxGdiGraphics::DrawEllipse(int x, int y, int w, int h) { return DrawEllipseWith(m_pen, x, y, w, h); }
int HxGdiGraphics::DrawEllipseWith(G::Pen* pen, int x, int y, int w, int h) {
  if (!m_graphics || !pen) return 0;
  return Done(m_graphics->DrawEllipse(pen, G::Rect(x, y, w, h)));
}
int HxGdiGraphics::FillEllipse(int x, int y, int w, int h) { return FillEllipseWith(m_brush, x, y, w, h); }
int HxGdiGraphics::FillEllipseWith(G::Brush* brush, int x, int y, int w, int h) {
  if (!m_graphics || !brush) return 0;
  return Done(m_graphics->FillEllipse(brush, G::Rect(x, y, w, h)));
}
int HxGdiGraphics::DrawPieSel(int x, int y, int w, int h, float start, float sweep) {
  return DrawPie(m_pen, x, y, w, h, start, sweep);
}
int HxGdiGraphics::DrawPie(G::Pen* pen, int x, int y, int w, int h, float start, float sweep) {
  if (!m_graphics || !pen) return 0;
  // REAL is a float, which holds whole numbers exactly up to 16777216, far beyond usual device
  // coordinates.
  return Done(m_graphics->DrawPie(pen, G::REAL(x), G::REAL(y), G::REAL(w), G::REAL(h), start, sweep));
}
int HxGdiGraphics::FillPieSel(int x, int y, int w, int h, float start, float sweep) {
  return FillPie(m_brush, x, y, w, h, start, sweep);
}
int HxGdiGraphics::FillPie(G::Brush* brush, int x, int y, int w, int h, float start, float sweep) {
  if (!m_graphics || !brush) return 0;
  return Done(m_graphics->FillPie(brush, G::REAL(x), G::REAL(y), G::REAL(w), G::REAL(h), start, sweep));
}
int HxGdiGraphics::DrawArc(int x, int y, int w, int h, float start, float sweep) {
  return DrawArcWith(m_pen, x, y, w, h, start, sweep);
}
int HxGdiGraphics::DrawArcWith(G::Pen* pen, int x, int y, int w, int h, float start, float sweep) {
  if (!m_graphics || !pen) return 0;
  return Done(m_graphics->DrawArc(pen, G::REAL(x), G::REAL(y), G::REAL(w), G::REAL(h), start, sweep));
}
int HxGdiGraphics::FillRectF(float x, float y, float w, float h) { return FillRectFWith(m_brush, x, y, w, h); }
int HxGdiGraphics::FillRectFWith(G::Brush* brush, float x, float y, float w, float h) {
  if (!m_graphics || !brush) return 0;
  return Done(m_graphics->FillRectangle(brush, x, y, w, h));
}
int HxGdiGraphics::FillPolygonSel(const POINT* points, int count) {
  // Alternate mode fills by the even-odd rule: the centre of a five-pointed star drawn in one
  // stroke stays empty, whereas winding mode would fill it.
  return FillPolygonWith(m_brush, points, count, G::FillModeAlternate);
}
int HxGdiGraphics::FillPolygon(G::Brush* brush, const POINT* points, int count) {
  return FillPolygonWith(brush, points, count, G::FillModeAlternate);
}
int HxGdiGraphics::FillPolygonSelMode(const POINT* points, int count, int fillMode) {
  return FillPolygonWith(m_brush, points, count, fillMode);
}
int HxGdiGraphics::FillPolygonWith(G::Brush* brush, const POINT* points, int count, int fillMode) {
  if (!m_graphics || !brush) return 0;
  return Done(m_graphics->FillPolygon(brush, AsGdipPoints(points, count), RunCount(points, count),
                                      G::FillMode(fillMode)));
}
int HxGdiGraphics::DrawPath(G::Pen* pen, G::GraphicsPath* path) {
  if (!m_graphics || !pen) return 0;
  return Done(m_graphics->DrawPath(pen, path));
}
int HxGdiGraphics::DrawPathSel(G::GraphicsPath* path) { return DrawPath(m_pen, path); }
int HxGdiGraphics::FillPath(G::Brush* brush, G::GraphicsPath* path) {
  if (!m_graphics || !brush) return 0;
  return Done(m_graphics->FillPath(brush, path));
}
int HxGdiGraphics::FillPathSel(G::GraphicsPath* path) { return FillPath(m_brush, path); }

// ---- Text ----

int HxGdiGraphics::DrawString(G::Font* font, G::Brush* brush, int x, int y, const WCHAR* text) {
  if (!m_graphics || !font || !brush || !text || !text[0]) return 0;
  int n = 0;
  while (text[n]) ++n;
  // A layout rectangle of size 0 by 0 gives GDI+ only the top left corner, so the text is neither
  // wrapped nor cut off. n leaves out the terminating zero.
  return Done(m_graphics->DrawString(text, n, font, G::RectF(G::REAL(x), G::REAL(y), 0, 0), nullptr, brush));
}

int HxGdiGraphics::DrawStringSel(int x, int y, const WCHAR* text) { return DrawString(m_font, m_brush, x, y, text); }

// ---- Clip and transform ----

int HxGdiGraphics::SetClipRect(int x, int y, int w, int h, int combineMode) {
  if (!m_graphics) return 0;
  return Done(m_graphics->SetClip(G::Rect(x, y, w, h), G::CombineMode(combineMode)));
}

int HxGdiGraphics::SetClipPolygon(const POINT* points, int count, int combineMode) {
  if (!m_graphics) return 0;
  G::GraphicsPath path(G::FillModeAlternate);
  // The points must be in the path before the region is made, because the region takes the path's
  // shape at that moment.
  const G::Status added = path.AddPolygon(AsGdipPoints(points, count), RunCount(points, count));
  // When the polygon is refused, the old clip stays in force and GetStatus gives the path's error.
  if (added != G::Ok) return Done(added);
  G::Region region(&path);
  return Done(m_graphics->SetClip(&region, G::CombineMode(combineMode)));
}

int HxGdiGraphics::SetClipRgn(HRGN region, int combineMode) {
  if (!m_graphics) return 0;
  return Done(m_graphics->SetClip(region, G::CombineMode(combineMode)));
}

int HxGdiGraphics::ResetClip() { return m_graphics ? Done(m_graphics->ResetClip()) : 0; }
int HxGdiGraphics::ResetTransform() { return m_graphics ? Done(m_graphics->ResetTransform()) : 0; }

int HxGdiGraphics::RotateAt(float angle, float x, float y, int order) {
  if (!m_graphics) return 0;
  G::Matrix m;
  // The matrix starts as the identity, so order makes no difference to the result. A turn of 90
  // degrees about (10, 0) takes (20, 0) to (10, 10), as y grows downwards.
  m.RotateAt(angle, G::PointF(x, y), G::MatrixOrder(order));
  return Done(m_graphics->SetTransform(&m));
}

int HxGdiGraphics::SetTransform(float m11, float m12, float m21, float m22, float dx, float dy) {
  if (!m_graphics) return 0;
  // x becomes m11 * x + m21 * y + dx and y becomes m12 * x + m22 * y + dy: with 2, 0, 0, 2, 5, 0
  // the point (3, 4) goes to (11, 8).
  G::Matrix m(m11, m12, m21, m22, dx, dy);
  return Done(m_graphics->SetTransform(&m));
}

// Adds to the transform in force instead of replacing it, unlike RotateAt, so repeated calls
// accumulate until ResetTransform.
int HxGdiGraphics::RotateTransform(float angle, int order) {
  return m_graphics ? Done(m_graphics->RotateTransform(angle, G::MatrixOrder(order))) : 0;
}

int HxGdiGraphics::TranslateTransform(float dx, float dy, int order) {
  // Order matters once a transform is set: under a scale of 2, a dx of 10 moves the drawing by 20
  // pixels when prepended and by 10 when appended.
  return m_graphics ? Done(m_graphics->TranslateTransform(dx, dy, G::MatrixOrder(order))) : 0;
}
