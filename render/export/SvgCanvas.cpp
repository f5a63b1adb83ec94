// The canvas of the SVG export: the drawers' operations as the writer's elements.
#include "render/export/SvgCanvas.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "draw/GdiCanvas.h"
#include "draw/HxGdiDib.h"
#include "draw/OffsetPolyline.h"
#include "image/DibPixels.h"
#include "image/ImageUtil.h"
#include "image/KvtImage.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiDc.h"
#include "platform/text/TextShape.h"
#include "db/KvtDb.h"
#include "project/LayerFeatureSource.h"
#include "render/export/KvtAuxDev.h"

namespace {
// Carries out a canvas's drawing operations, given in grid pixels, on the export device in page
// millimetres. An operation usually selects pen and brush on m_dev and then sends its points
// through Out, which applies the newest transform, scales by the resolution and flips y. Ellipses
// go out as rings of chords unless they stay circles, and pictures are placed by three corners.
// Transforms, clips and groups are stacks, to be undone in reverse order. Pen, brush and opacity
// live on the shared device: Line and Shape draw with whatever was selected last, so the style
// must be set before the geometry.
constexpr uint32_t kNoLine = 0x1000000;

// A pen draws nothing in two cases: its style reaches the kNoLine bit, or its low four bits are
// PS_NULL, whatever cap and join bits lie above them.
bool IsNullPen(const _ARCPEN& pen) { return pen.Style >= kNoLine || (pen.Style & 0xF) == PS_NULL; }

// Chords an ellipse's outline is drawn in: fine enough that none strays a
// grid pixel from the curve on any page the export writes.
constexpr int kEllipseChords = 72;

CanvasTransform Compose(const CanvasTransform& outer, const CanvasTransform& inner) {
  // inner first, then outer.
  CanvasTransform t;
  t.m11 = inner.m11 * outer.m11 + inner.m12 * outer.m21;
  t.m12 = inner.m11 * outer.m12 + inner.m12 * outer.m22;
  t.m21 = inner.m21 * outer.m11 + inner.m22 * outer.m21;
  t.m22 = inner.m21 * outer.m12 + inner.m22 * outer.m22;
  // The inner shift passes through the outer matrix as well: a shift of 10 inside a scale of 2
  // becomes 20.
  t.dx = inner.dx * outer.m11 + inner.dy * outer.m21 + outer.dx;
  t.dy = inner.dx * outer.m12 + inner.dy * outer.m22 + outer.dy;
  return t;
}

// A packed 32-bit DIB (rows bottom-up) of w x h pixels, each given top-down by at(x, y).
template <class At>
std::vector<uint32_t> PackedBgra(int w, int h, At at) {
  // The 40-byte header takes ten words, and pixels follow from word 10. Rows of 32-bit pixels need
  // no padding. Width and height must be positive.
  std::vector<uint32_t> words(10 + static_cast<size_t>(w) * h);
  auto* header = reinterpret_cast<BITMAPINFOHEADER*>(words.data());
  *header = BITMAPINFOHEADER{40, w, h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  // A positive height means rows are stored from the bottom, so the top row, y = 0, lands in row h
  // - 1.
  uint32_t* bits = words.data() + 10;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) bits[static_cast<size_t>(h - 1 - y) * w + x] = at(x, y);
  return words;
}

// A word of the packed DIB from a colour and an alpha.
uint32_t Bgra(COLORREF c, uint8_t alpha) {
  // COLORREF has red lowest and the DIB word has blue lowest, so the channels change places:
  // opaque red becomes 0xFFFF0000.
  return static_cast<uint32_t>(alpha) << 24 | static_cast<uint32_t>(GetRValue(c)) << 16 |
         static_cast<uint32_t>(GetGValue(c)) << 8 | GetBValue(c);
}

// The colour of pixel (x, y), counted from the top, of a DIB of 24 or 32
// bits a pixel; false for other depths.
bool DibColourAt(const BITMAPINFOHEADER* dib, const BYTE* bits, int x, int y, COLORREF& out) {
  const int bpp = dib->biBitCount;
  // On false, out is left as it was, and the caller has to choose a colour.
  if (bpp != 24 && bpp != 32) return false;
  const BYTE* row = DibTopDownRow(bits, dib, y);
  const BYTE* p = row + static_cast<size_t>(x) * (bpp / 8);
  // DIB pixels hold blue, green, red in that order.
  out = RGB(p[2], p[1], p[0]);
  return true;
}
}  // namespace

// The device's opacity for the figures drawn while it lives; the one
// before put back.
class SvgCanvas::Opacity {
 public:
  Opacity(KvtAuxDev& dev, double opacity) : m_dev(dev), m_was(dev.GetOpacity()) {
    // Multiplied into the current opacity, so nesting adds up: 0.5 inside 0.5 draws at 0.25.
    dev.SetOpacity(m_was * std::clamp(opacity, 0.0, 1.0));
  }
  ~Opacity() { m_dev.SetOpacity(m_was); }
  // A copy would put the old opacity back a second time, possibly in the middle of another figure.
  Opacity(const Opacity&) = delete;
  Opacity& operator=(const Opacity&) = delete;

 private:
  KvtAuxDev& m_dev;
  double m_was;
};

// A memory DC with a bitmap of one pixel. It carries state such as the selected font for the base
// canvas, while the figures themselves go to the export device.
SvgCanvas::StateDc::StateDc(int dpi) {
  dc = CreateCompatibleDC(nullptr);
  if (dc) GdiSetDeviceDpi(dc, dpi, dpi);  // the canvas's resolution is its grid's
  bitmap = dc ? CreateCompatibleBitmap(dc, 1, 1) : nullptr;
  if (bitmap) old = SelectObject(dc, bitmap);
}

SvgCanvas::StateDc::~StateDc() {
  // GDI does not delete a bitmap that is still selected, so the old one goes back first.
  if (old) SelectObject(dc, old);
  if (bitmap) DeleteObject(bitmap);
  if (dc) DeleteDC(dc);
}

// Delegates so that the DC exists before the base class is built, which needs it in its
// constructor.
SvgCanvas::SvgCanvas(KvtAuxDev& dev, int dpi, _FPOINT origin)
    : SvgCanvas(dev, dpi, origin, std::make_unique<StateDc>(dpi > 0 ? dpi : kDefaultDpi)) {}

// The base is initialised first and reads state->dc; the move into m_state comes after it. A
// resolution of zero or less falls back to the default, since the conversions divide by it.
SvgCanvas::SvgCanvas(KvtAuxDev& dev, int dpi, _FPOINT origin, std::unique_ptr<StateDc> state)
    : PaintCanvas(state->dc), m_state(std::move(state)), m_dev(dev), m_dpi(dpi > 0 ? dpi : kDefaultDpi),
      m_origin(origin) {}

// Clips left open are undone here, so the device gets back its clip rectangle and its clip groups
// are closed. The device must therefore outlive the canvas.
SvgCanvas::~SvgCanvas() {
  while (!m_rectClips.empty()) PopClip();
}

// The reverse of ToDevice, rounded to whole pixels and without the transforms. At 254 dpi there
// are 10 pixels a millimetre, so a point 2.5 mm right of the origin and 1 mm below it is (25, 10).
POINT SvgCanvas::ToPixel(const _FPOINT& p) const {
  const double k = m_dpi / 25.4;
  return {static_cast<LONG>(std::lround((p.x - m_origin.x) * k)), static_cast<LONG>(std::lround((m_origin.y - p.y) * k))};
}

_FPOINT SvgCanvas::ToDevice(double x, double y) const {
  const double k = m_dpi / 25.4;  // pixels a millimetre
  return _FPOINT(m_origin.x + x / k, m_origin.y - y / k);
}

// The transform applies in pixels, before the change to millimetres, so its shifts are pixel
// shifts.
_FPOINT SvgCanvas::Out(double x, double y) const {
  if (m_transforms.empty()) return ToDevice(x, y);
  const CanvasTransform& t = m_transforms.back();
  return ToDevice(t.m11 * x + t.m21 * y + t.dx, t.m12 * x + t.m22 * y + t.dy);
}

// Each entry holds the product of those below it and its own, so Out needs just the top one and a
// pop restores the earlier state without any inverse.
void SvgCanvas::PushTransform(const CanvasTransform& transform) {
  m_transforms.push_back(m_transforms.empty() ? transform : Compose(m_transforms.back(), transform));
}

void SvgCanvas::PopTransform() {
  if (!m_transforms.empty()) m_transforms.pop_back();
}

void SvgCanvas::UsePen(const _ARCPEN* pen) {
  if (!pen || IsNullPen(*pen)) {
    // The null pen must be selected explicitly; otherwise the pen of the previous figure would
    // outline this one.
    m_dev.SelectStockObject(NULL_PEN);
    return;
  }
  _ARCPEN e = *pen;
  // A zero width is the thinnest line the grid holds, as a cosmetic pen is one pixel.
  if (!(e.Width > 0)) e.Width = static_cast<float>(25.4 / m_dpi);
  m_dev.SetArcPen(&e, nullptr);
}

void SvgCanvas::UseSolidPen(COLORREF color) {
  _ARCPEN e;
  e.Style = PS_SOLID;
  e.Color = color;
  UsePen(&e);
}

void SvgCanvas::UseBrush(const _POLBRUSH* brush) {
  if (!brush || brush->Pattern == kPatternHollow) {
    m_dev.SelectStockObject(NULL_BRUSH);
    return;
  }
  m_dev.SetPolBrush(brush, nullptr);
}

// A missing paint gives the null brush, a brush entry goes out as that entry with its pattern, and
// a bare colour becomes a solid brush.
void SvgCanvas::UsePaint(const CanvasPaint* paint) {
  if (!paint || paint->entry) return UseBrush(paint ? paint->entry : nullptr);
  UseSolidBrush(paint->colour);
}

void SvgCanvas::UseSolidBrush(COLORREF color) {
  _POLBRUSH b;
  // Keeps the three colour bytes and drops the flag byte a COLORREF may carry on top.
  b.Color = color & 0xFFFFFF;
  b.Pattern = kPatternSolid;
  UseBrush(&b);
}

// Draws with the device's current pen; fewer than two points draw nothing.
void SvgCanvas::Line(const POINT* points, int count) {
  if (!points || count < 2) return;
  std::vector<_FPOINT> pts;
  pts.reserve(count);
  for (int i = 0; i < count; ++i) pts.push_back(Out(points[i].x, points[i].y));
  m_dev.Polyline(pts.data(), count);
}

void SvgCanvas::Shape(const POINT* points, int count) {
  if (!points || count < 3) return;
  std::vector<_FPOINT> pts;
  pts.reserve(count);
  for (int i = 0; i < count; ++i) pts.push_back(Out(points[i].x, points[i].y));
  // All marks zero: the points form one ring.
  const std::vector<BYTE> types(count, 0);
  m_dev.Polygon(pts.data(), count, types.data());
}

// Takes points already in device millimetres, unlike Shape, which converts grid pixels. starts
// needs one mark per point, set where a ring begins. The first ring needs none, so its mark is
// cleared in a copy.
void SvgCanvas::Shapes(const std::vector<_FPOINT>& points, const std::vector<BYTE>& starts) {
  if (points.size() < 3) return;
  std::vector<BYTE> types(starts);
  if (!types.empty()) types[0] = 0;
  m_dev.Polygon(points.data(), static_cast<int>(points.size()), types.data());
}

// Works in grid pixels, so the caller still has to convert. With 72 chords of 5 degrees, an
// outline of radius 100 strays less than 0.1 from the curve. The first point is not repeated,
// because the ring closes itself.
std::vector<_FPOINT> SvgCanvas::EllipseOutline(double x, double y, double w, double h) {
  std::vector<_FPOINT> out;
  out.reserve(kEllipseChords);
  const double cx = x + w / 2, cy = y + h / 2, rx = std::abs(w) / 2, ry = std::abs(h) / 2;
  for (int i = 0; i < kEllipseChords; ++i) {
    const double a = 2 * std::numbers::pi * i / kEllipseChords;
    out.emplace_back(cx + rx * std::cos(a), cy + ry * std::sin(a));
  }
  return out;
}

void SvgCanvas::EllipseBox(double x, double y, double w, double h) {
  // A circle the transforms keep round is the device's circle; any other
  // ellipse its outline.
  const CanvasTransform t = m_transforms.empty() ? CanvasTransform{} : m_transforms.back();
  // True for a turn with one scale both ways. A mirroring has m22 = -m11 and fails the test, so
  // its ellipse goes out as an outline.
  const bool conformal = std::abs(t.m11 - t.m22) < 1e-6 && std::abs(t.m12 + t.m21) < 1e-6;
  if (std::abs(std::abs(w) - std::abs(h)) < 1e-9 && conformal) {
    const _FPOINT centre = Out(x + w / 2.0, y + h / 2.0);
    // A box of 20 pixels under a scale of 2 at 254 dpi gives 10 * 2 * 0.1 = 2 mm.
    const double r = std::abs(w) / 2.0 * std::hypot(t.m11, t.m12) * 25.4 / m_dpi;
    if (r > 0) m_dev.Circle(centre, r);
    return;
  }
  if (!(std::abs(w) > 0) || !(std::abs(h) > 0)) return;
  std::vector<_FPOINT> ring = EllipseOutline(x, y, w, h);
  // Converted point by point here, since Shapes expects device points.
  for (_FPOINT& p : ring) p = Out(p.x, p.y);
  Shapes(ring, std::vector<BYTE>(ring.size(), 0));
}

void SvgCanvas::FillPath(const CanvasPath& path, const CanvasPaint& paint) {
  // A paint's alpha is its brush entry's: 0 and 255 opaque.
  const Opacity shown(m_dev, paint.alpha == 0 ? 1.0 : paint.alpha / 255.0);
  // Lines have no inside to fill, so they take the path's own road.
  if (path.kind == CanvasPath::kPolyline || path.kind == CanvasPath::kLines) return DrawPath(path, &paint, nullptr);
  m_dev.SelectStockObject(NULL_PEN);
  UsePaint(&paint);
  // A plain colour leaves out the last column and row of a rectangle, while a brush entry covers
  // the full box: a right edge of 10 goes out as 9 or as 10.
  PathFigures(path, paint.entry ? 0 : 1);
}

void SvgCanvas::FillSolidFrame(int left, int top, int right, int bottom, COLORREF color, BYTE) {
  // Right and bottom are exclusive, so a box from 0 to 10 is framed along 0 and 9.
  const POINT ring[5] = {{left, top}, {right - 1, top}, {right - 1, bottom - 1}, {left, bottom - 1}, {left, top}};
  StrokeSolidPolyline(ring, 5, color);
}

void SvgCanvas::EntryLine(const _ARCPEN& pen, const POINT* points, int count) {
  UsePen(&pen);
  Line(points, count);
}

void SvgCanvas::StrokePath(const CanvasPath& path, const CanvasStroke& stroke) {
  // The stroke does not bring its own pen, so the one already on the device draws the lines.
  if (stroke.source != CanvasStroke::kOwnPen && path.kind == CanvasPath::kPolyline) {
    // The count of the figure just drawn is added before i moves on; first then points at the next
    // figure's first point. The other figure loops here step in the same way.
    for (int i = 0, first = 0; i < path.figures; first += path.FigureCount(i++))
      Line(path.points + first, path.FigureCount(i));
    return;
  }
  if (path.kind != CanvasPath::kPolyline) return DrawPath(path, nullptr, &stroke);
  const _ARCPEN e = EntryOf(stroke);
  UsePen(&e);
  m_dev.SelectStockObject(NULL_BRUSH);
  // A fitted symbol's line part goes out as it is, however few its points.
  const bool fitted = InStyleFigures(StyleFigures::kFittedParts);
  for (int i = 0, first = 0; i < path.figures; first += path.FigureCount(i++)) {
    const POINT* points = path.points + first;
    // Line drops a single point, so the point becomes a stroke one pixel long and stays visible.
    if (path.FigureCount(i) == 1 && points && !fitted) {
      const POINT two[2] = {points[0], {points[0].x + 1, points[0].y}};
      Line(two, 2);
    } else {
      Line(points, path.FigureCount(i));
    }
  }
}


void SvgCanvas::DrawText(const TextRun& r) {
  switch (r.layout) {
    case TextRun::kAnchored: return AnchoredRun(r.font, r.colour, r.anchor, r.x, r.y, r.text);
    case TextRun::kInBox: return TextInBox(r.font, r.colour, r.box, r.text, r.boxLayout);
    case TextRun::kSelectedFont: return SelectedFontEffects(r.x, r.y, r.text, r.effects);
    case TextRun::kSmoothed: {
      // Lives until the return below has finished, so the run is drawn under it. An alpha of 0
      // counts as opaque, as it does for paints.
      const Opacity shown(m_dev, r.alpha == 0 ? 1.0 : r.alpha / 255.0);
      return SelectedFontEffects(r.x, r.y, r.text, r.effects);
    }
  }
}

// Sizes are in grid pixels, without the transforms. A run in a box is reported from the box's top
// left corner, other runs from (0, 0).
RECT SvgCanvas::MeasureText(const TextRun& r) {
  if (r.layout == TextRun::kSelectedFont || r.layout == TextRun::kSmoothed) {
    const SIZE e = SelectedFontExtent(r.text);
    return RECT{0, 0, e.cx, e.cy};
  }
  const SIZE e = ::TextRunExtent(LogFontOf(r.font), r.text);
  if (r.layout == TextRun::kInBox) return RECT{r.box.left, r.box.top, r.box.left + e.cx, r.box.top + e.cy};
  return RECT{0, 0, e.cx, e.cy};
}

void SvgCanvas::OutRun(const CanvasFace& face, COLORREF color, int x, int y, std::u16string_view text, int align) {
  const LOGFONTW font = LogFontOf(face);
  if (text.empty()) return;
  // A transform turns the run and scales its font by its mean scale.
  double scale = 1, turn = 0;
  if (!m_transforms.empty()) {
    const CanvasTransform& t = m_transforms.back();
    // The root of the determinant is the mean of the two scales: 2 across and 8 down give 4.
    scale = std::sqrt(std::abs(static_cast<double>(t.m11) * t.m22 - static_cast<double>(t.m12) * t.m21));
    // With y down, a positive angle from atan2 is a clockwise turn; the minus makes it
    // counter-clockwise, to match the font's escapement it is added to.
    turn = -std::atan2(t.m12, t.m11) * 180 / std::numbers::pi;
  }
  const double height = std::abs(static_cast<double>(font.lfHeight)) * scale * 25.4 / m_dpi;
  // A font without a width of its own is given half its height.
  const double width =
      font.lfWidth ? std::abs(static_cast<double>(font.lfWidth)) * scale * 25.4 / m_dpi : height / 2;
  // The name may fill the whole array without a terminator, so the search stops at the array's
  // end.
  const std::u16string name(font.lfFaceName, std::find(font.lfFaceName, font.lfFaceName + LF_FACESIZE, u'\0'));
  const std::u16string run(text);
  m_dev.OutText(Out(x, y), run, static_cast<int>(run.size()), name.c_str(), height, width, 0.0, align,
                font.lfEscapement / 10.0 + turn, color & 0xFFFFFF, KvtAuxDev::RgbToCmyk(color & 0xFFFFFF));
}

void SvgCanvas::AnchoredRun(const CanvasFace& face, COLORREF color, CanvasTextAnchor anchor, int x, int y,
                            std::u16string_view text) {
  if (text.empty()) return;
  // The anchor is the text's own: whatever shows the drawing places the run
  // on it with the font it has.
  const int across = anchor.across == CanvasTextAnchor::kCentre ? 1 : anchor.across == CanvasTextAnchor::kRight ? 2 : 0;
  // These are the align bits the device reads: 1 centre, 2 right, 8 bottom, 24 baseline. Right on
  // the baseline goes out as 26.
  const int down = anchor.down == CanvasTextAnchor::kBaseline ? 24 : anchor.down == CanvasTextAnchor::kBottom ? 8 : 0;
  OutRun(face, color, x, y, text, across | down);
}

void SvgCanvas::FigureShape(const Figure& f) {
  switch (f.kind) {
    case Figure::kRing:
      // Rings lie one after another with the same count of points in each, and each is drawn as a
      // shape of its own, not as a hole in another.
      for (int i = 0; i < f.rings; ++i) Shape(f.points + static_cast<ptrdiff_t>(i) * f.count, f.count);
      break;
    case Figure::kEllipse: EllipseBox(f.x, f.y, f.w, f.h); break;
    case Figure::kRect: {
      const POINT ring[4] = {{f.x, f.y}, {f.x + f.w, f.y}, {f.x + f.w, f.y + f.h}, {f.x, f.y + f.h}};
      Shape(ring, 4);
      break;
    }
  }
}

void SvgCanvas::DrawFigure(const Figure& f, const FigureStyle& s) {
  if (s.aliasedNeedsPen && !s.pen) return;
  const _ARCPEN pen = s.pen ? EntryOf(*s.pen) : _ARCPEN();
  // Pen and brush are both set, even to nothing, so no style is left over from the figure before.
  UsePen(s.pen ? &pen : nullptr);
  UsePaint(s.fill);
  FigureShape(f);
}

// Narrows the device's clip in up to two ways. An untransformed rectangle needs just the clip
// rectangle; turned areas and other shapes need a clip path; an untransformed rounded rectangle
// gets both. The entry records which were used, so that PopClip undoes exactly those.
void SvgCanvas::PushClip(const CanvasPath& area) {
  DeviceClip clip{false, 0, _FRECT(), false};
  if ((area.kind == CanvasPath::kRect || area.kind == CanvasPath::kRoundRect) && m_transforms.empty()) {
    // The device leaves out what lies wholly outside its clip rectangle.
    const RECT& r = area.box;
    // The old state has to be read before SetClipRect below replaces it.
    clip.replaced = true, clip.on = m_dev.IsClipping(), clip.box = m_dev.ClipRect();
    const _FPOINT a = ToDevice(r.left, r.top), c = ToDevice(r.right, r.bottom);
    _FRECT box(std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y));
    if (m_dev.IsClipping()) {
      const _FRECT& was = m_dev.ClipRect();
      // Clips nest by intersection: 0 to 10 inside 5 to 20 leaves 5 to 10. The old rectangle's
      // corners may come in either order, hence the inner min and max.
      box.x1 = std::max(box.x1, std::min(was.x1, was.x2)), box.x2 = std::min(box.x2, std::max(was.x1, was.x2));
      box.y1 = std::max(box.y1, std::min(was.y1, was.y2)), box.y2 = std::min(box.y2, std::max(was.y1, was.y2));
      // Rectangles apart leave an empty clip, which nothing falls inside.
      box.x2 = std::max(box.x1, box.x2), box.y2 = std::max(box.y1, box.y2);
    }
    m_dev.SetClipRect(&box, 1);
  }
  if (area.kind != CanvasPath::kRect && area.kind != CanvasPath::kLines) {
    // Rings, rounded rectangles, ellipses and turned rectangles cut what
    // is drawn inside them by a clip path.
    std::vector<_FPOINT> points;
    std::vector<BYTE> starts;
    AppendArea(area, points, starts);
    if (!starts.empty()) starts[0] = 0;
    m_dev.BeginClipPath(points.data(), static_cast<int>(points.size()), starts.data());
    clip.path = true;
  } else if (area.kind == CanvasPath::kRect && !m_transforms.empty()) {
    std::vector<_FPOINT> points;
    std::vector<BYTE> starts;
    AppendArea(area, points, starts);
    // A turned rectangle is a single ring, so no marks are passed.
    m_dev.BeginClipPath(points.data(), static_cast<int>(points.size()), nullptr);
    clip.path = true;
  }
  // Pushed even when nothing was changed, so that every PushClip has its PopClip.
  m_rectClips.push_back(clip);
}

void SvgCanvas::PopClip() {
  if (m_rectClips.empty()) return;
  // Copied, because the entry is gone after pop_back.
  const DeviceClip was = m_rectClips.back();
  m_rectClips.pop_back();
  // The clip path was begun last in PushClip, so it ends before the rectangle is put back.
  if (was.path) m_dev.EndClipPath();
  if (was.replaced) m_dev.SetClipRect(&was.box, was.on);
}

void SvgCanvas::ClipPatternCopy(const POINT* rect, const CanvasArea& caps, const CanvasArea& joins, const RECT&) {
  // One even-odd path: the rectangle, the caps beside it, the joins flipped.
  std::vector<_FPOINT> points;
  std::vector<BYTE> starts;
  auto ring = [&](const POINT* p, int n) {
    for (int i = 0; i < n; ++i) points.push_back(Out(p[i].x, p[i].y)), starts.push_back(i == 0);
  };
  // Under the even-odd rule a place covered twice is outside: a join lying on the rectangle is cut
  // out of it, while a cap beside it is added. rect must hold five points.
  ring(rect, 5);
  for (const CanvasArea* area : {&caps, &joins})
    for (const CanvasArea::Figure& f : area->figures) {
      if (f.ellipse) {
        AppendArea(CanvasPath::Ellipse(f.box), points, starts);
      } else {
        ring(f.points.data(), static_cast<int>(f.points.size()));
      }
    }
  starts[0] = 0;
  m_dev.BeginClipPath(points.data(), static_cast<int>(points.size()), starts.data());
  // The clip rectangle was not touched, so PopClip has just the path to end.
  m_rectClips.push_back(DeviceClip{false, 0, _FRECT(), true});
}

// ---- pictures --------------------------------------------------------------------------------------------

void SvgCanvas::DibOver(const BITMAPINFOHEADER* dib, const _FPOINT g[3], bool keyed, COLORREF key, double opacity) {
  if (!dib || dib->biWidth <= 0 || dib->biHeight == 0 || !m_dev.CanOutImage()) return;
  // The device's corners: bottom left, top left, bottom right's opposite (top right), bottom right.
  const _FPOINT tl = Out(g[0].x, g[0].y), tr = Out(g[1].x, g[1].y), bl = Out(g[2].x, g[2].y);
  // The fourth corner completes the parallelogram: tr (10, 0), bl (0, 5) and tl (0, 0) give (10,
  // 5).
  const _FPOINT corners[4] = {bl, tl, tr, _FPOINT(tr.x + bl.x - tl.x, tr.y + bl.y - tl.y)};
  const Opacity shown(m_dev, opacity);
  if (!keyed) {
    m_dev.OutImage(dib, corners, {}, {});
    return;
  }
  // The key colour is turned into transparency in a new 32-bit DIB. If that fails, the picture is
  // still drawn, without the key.
  BITMAPINFOHEADER* withKey = DibTo32WithColourKey(dib, key & 0xFFFFFF);
  m_dev.OutImage(withKey ? withKey : dib, corners, {}, {});
  // The converted block belongs to this method and is released with free; the caller's DIB is left
  // alone.
  if (withKey && withKey != dib) std::free(withKey);
}

void SvgCanvas::DrawImage(const CanvasImage& image, int x, int y) {
  if (image.width <= 0 || image.height <= 0 || !image.pixels) return;
  // stride counts pixels from one row to the next and may exceed the width. The image has no
  // transparency of its own here, so each pixel gets alpha 255.
  const std::vector<uint32_t> dib = PackedBgra(image.width, image.height, [&](int u, int v) {
    return Bgra(image.pixels[static_cast<size_t>(v) * image.stride + u], 255);
  });
  const _FPOINT g[3] = {_FPOINT(x, y), _FPOINT(x + image.width, y), _FPOINT(x, y + image.height)};
  DibOver(reinterpret_cast<const BITMAPINFOHEADER*>(dib.data()), g, false, 0, 1.0);
}

void SvgCanvas::DrawImage(const KvtImage& image, const RECT& dest) {
  // The picture is stretched to dest, whatever its own size in pixels.
  const _FPOINT g[3] = {_FPOINT(dest.left, dest.top), _FPOINT(dest.right, dest.top), _FPOINT(dest.left, dest.bottom)};
  DibOver(KvtImage::GetDib(&image), g, false, 0, 1.0);
}

void SvgCanvas::DrawSymbolBitmap(const SymbolBitmap& s) {
  const auto* dib = static_cast<const BITMAPINFOHEADER*>(s.dib);
  // A style entry's bytes: drawn only when its header and pixels are sound and within them.
  if (!dib || s.bytes < sizeof(BITMAPINFOHEADER) || !HxGdiDibUsable(dib, s.bytes)) return;
  // Turned counter-clockwise by the angle about the symbol's point, as the
  // drawing object turns it.
  const double a = s.angle * std::numbers::pi / 180, c = std::cos(a), sn = std::sin(a);
  auto turn = [&](double x, double y) {
    const double dx = x - s.x, dy = y - s.y;
    // With y down this turns counter-clockwise: at 90 degrees a point 10 to the right of the
    // symbol's point ends 10 above it.
    return _FPOINT(s.x + dx * c + dy * sn, s.y - dx * sn + dy * c);
  };
  const int* b = s.box;
  const _FPOINT g[3] = {turn(b[0], b[1]), turn(b[0] + b[2], b[1]), turn(b[0], b[1] + b[3])};
  // Declared outside the block below because dib may point into it until DibOver returns.
  std::vector<uint32_t> recoloured;
  if (s.foreground && dib->biBitCount == 1) {
    // The dark colour of a 1-bit symbol is the replacement.
    const BYTE* bits = HxGdiDibPixels(dib);
    const RGBQUAD* palette = DibPalette(dib);
    recoloured = PackedBgra(dib->biWidth, std::abs(dib->biHeight), [&](int x, int y) {
      const int index = DibGetBit(DibTopDownRow(bits, dib, y), x);
      const RGBQUAD q = static_cast<uint32_t>(index) < dib->biClrUsed ? palette[index] : RGBQUAD{};
      // Index 0 takes the replacement colour; the other index keeps its palette colour, or black
      // when the palette does not reach it.
      const COLORREF colour = index == 0 ? s.replacement : RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
      // The key is compared with the palette's own colour, not with the replacement, so
      // recolouring does not change which pixels are transparent.
      const bool out = s.keyMode != 0 && RGB(q.rgbRed, q.rgbGreen, q.rgbBlue) == (s.key & 0xFFFFFF);
      return Bgra(colour, out ? 0 : 255);
    });
    dib = reinterpret_cast<const BITMAPINFOHEADER*>(recoloured.data());
  }
  // Once recoloured, the key is already in the alpha channel and must not be applied again.
  DibOver(dib, g, s.keyMode != 0 && recoloured.empty(), s.key, s.alpha == 0 ? 1.0 : s.alpha / 255.0);
}

void SvgCanvas::PutPicture(const Picture& picture, const PictureTransfer& t) {
  const BITMAPINFOHEADER& h = picture.Header();
  const auto* bits = static_cast<const BYTE*>(picture.Bits());
  if (!bits || h.biWidth <= 0) return;
  // A blend takes the destination's size of pixels, as many as the picture has.
  const int sx = t.sx, sy = t.sy;
  const int sw = t.alpha != 255 ? std::min(t.w, h.biWidth - sx) : t.sw;
  const int sh = t.alpha != 255 ? std::min(t.h, std::abs(h.biHeight) - sy) : t.sh;
  if (sw <= 0 || sh <= 0) return;
  const COLORREF key = t.keyWord & 0xFFFFFF;
  COLORREF colour = 0;
  const std::vector<uint32_t> dib = PackedBgra(sw, sh, [&](int x, int y) {
    // Reading past the picture's edge repeats its border pixel instead of leaving the buffer.
    const int u = std::clamp(sx + x, 0, h.biWidth - 1), v = std::clamp(sy + y, 0, std::abs(h.biHeight) - 1);
    // A depth DibColourAt does not read gives black pixels.
    if (!DibColourAt(&h, bits, u, v, colour)) colour = 0;
    return Bgra(colour, t.keyed && colour == key ? 0 : 255);
  });
  // A blend is placed pixel for pixel, sw by sh; a plain copy is stretched to the target's w by h.
  _FPOINT g[3] = {_FPOINT(t.x, t.y), _FPOINT(t.x + (t.alpha != 255 ? sw : t.w), t.y),
                  _FPOINT(t.x, t.y + (t.alpha != 255 ? sh : t.h))};
  // Given corners replace the upright target, in the order top left, top right, bottom left.
  if (t.corners) {
    for (int i = 0; i < 3; ++i) g[i] = _FPOINT(t.corners[i].x, t.corners[i].y);
  }
  // Here an alpha of 0 really is invisible, unlike a paint's, where 0 means opaque.
  DibOver(reinterpret_cast<const BITMAPINFOHEADER*>(dib.data()), g, false, 0, t.alpha / 255.0);
}

void SvgCanvas::TextBlock(const CanvasFace& face, COLORREF colour, const RECT& box, std::u16string_view text,
                          bool opaque, COLORREF background) {
  // The background goes out first, since later elements cover earlier ones.
  if (opaque) {
    const SIZE e = TextBlockExtent(face, text);
    FillPath(CanvasPath::Rect(RECT{box.left, box.top, box.left + e.cx, box.top + e.cy}), SolidPaint(background, 255));
  }
  const int line = TextRunMetrics(face).height;
  int y = box.top;
  // The test includes the end of the text, so an empty text or one ending in a line feed still
  // passes through once more. For "a\nb" start is 0, then 2, then 4, which ends the loop.
  for (size_t start = 0; start <= text.size();) {
    const size_t end = std::min(text.find(u'\n', start), text.size());
    std::u16string_view run = text.substr(start, end - start);
    // Line ends of carriage return and line feed are split at the feed, which leaves the return to
    // be dropped here.
    if (!run.empty() && run.back() == u'\r') run.remove_suffix(1);
    DrawTextRun(face, colour, box.left, y, run);
    y += line;
    start = end + 1;
  }
}

_ARCPEN SvgCanvas::EntryOf(const CanvasStroke& stroke) const {
  // A stroke resolved from a pen entry goes out as that entry, in page lengths.
  if (stroke.entry) return *stroke.entry;
  _ARCPEN e;
  const double mm = 25.4 / m_dpi;
  e.Style = PS_SOLID;
  switch (stroke.dash) {
    case CanvasStroke::kDash: e.Style = kPenDash; break;
    case CanvasStroke::kDot: e.Style = kPenDot; break;
    case CanvasStroke::kDashDot: e.Style = kPenDashDot; break;
    case CanvasStroke::kDashDotDot: e.Style = kPenDashDotDot; break;
    case CanvasStroke::kNull: e.Style = kPenNull; break;
    case CanvasStroke::kUserDashes:
      e.Style = kPenUserStyle;
      // Held to the size of the entry's dash array; a negative count gives no dashes.
      e.DashCount = static_cast<uint8_t>(std::clamp(stroke.dashCount, 0, kMaxDashCount));
      for (int i = 0; i < e.DashCount; ++i) e.DashStyle[i] = static_cast<float>(stroke.dashes[i] * mm);
      break;
    default: break;
  }
  // Cap and join bits are added just for a wide pen; a thin one keeps the bare dash style.
  if (stroke.form.wide) {
    e.Style |= stroke.form.cap == CanvasStroke::kSquareCap ? kPenCapSquare
               : stroke.form.cap == CanvasStroke::kFlatCap ? kPenCapFlat
                                                           : kPenCapRound;
    e.Style |= stroke.form.join == CanvasStroke::kBevelJoin ? kPenJoinBevel
               : stroke.form.join == CanvasStroke::kMiterJoin ? kPenJoinMiter
                                                              : kPenJoinRound;
  }
  e.Color = stroke.colour;
  // A width below one pixel is raised to one: at 254 dpi a width of 0 becomes 0.1 mm.
  e.Width = static_cast<float>(std::max(stroke.width, 1) * mm);
  return e;
}

// A missing stroke or fill selects the null object, while one marked as the device's own leaves
// what is selected in place. Callers depend on that difference to draw with a pen or brush chosen
// earlier.
void SvgCanvas::UsePathStyle(const CanvasPaint* fill, const CanvasStroke* stroke) {
  if (stroke && stroke->source == CanvasStroke::kOwnPen) {
    const _ARCPEN e = EntryOf(*stroke);
    UsePen(&e);
  } else if (!stroke) {
    m_dev.SelectStockObject(NULL_PEN);
  }
  if (fill && fill->deviceBrush) return;
  if (fill && !fill->aliasedOnly) UseSolidBrush(fill->colour);
  else m_dev.SelectStockObject(NULL_BRUSH);
}

void SvgCanvas::UsePlainStyle(const PlainStyle& style) {
  const CanvasPaint fill{style.fill};
  const CanvasStroke stroke{style.pen, style.penWidth, style.dash};
  UsePathStyle(style.filled ? &fill : nullptr, style.stroked ? &stroke : nullptr);
}

void SvgCanvas::DrawPath(const CanvasPath& path, const CanvasPaint* fill, const CanvasStroke* stroke) {
  // Outlining with the device's pen goes through lines instead of a polygon, so the device's brush
  // is not applied to the inside.
  if (stroke && stroke->source != CanvasStroke::kOwnPen && path.kind == CanvasPath::kRings && (!fill || fill->deviceBrush)) {
    // The rings' outlines as lines, each closed.
    std::vector<POINT> closed;
    for (int i = 0, first = 0; i < path.figures; first += path.FigureCount(i++)) {
      closed.assign(path.points + first, path.points + first + path.FigureCount(i));
      if (!closed.empty() && (closed.front().x != closed.back().x || closed.front().y != closed.back().y))
        closed.push_back(closed.front());
      Line(closed.data(), static_cast<int>(closed.size()));
    }
    return;
  }
  if (fill && fill->deviceBrush && stroke && stroke->source != CanvasStroke::kOwnPen) {
    const RECT& b = path.box;
    if (path.kind == CanvasPath::kEllipses) return EllipseBox(b.left, b.top, b.right - b.left - 1, b.bottom - b.top - 1);
    if (path.kind == CanvasPath::kRect) {
      const POINT ring[5] = {{b.left, b.top}, {b.right - 1, b.top}, {b.right - 1, b.bottom - 1}, {b.left, b.bottom - 1},
                             {b.left, b.top}};
      return Line(ring, 5);
    }
  }
  // The style must be in place before the geometry, because PathFigures selects nothing itself.
  UsePathStyle(fill, stroke);
  PathFigures(path, 1);
}

// inset shortens rectangles and rounded rectangles at the right and bottom; the other kinds do not
// use it.
void SvgCanvas::PathFigures(const CanvasPath& path, int inset) {
  switch (path.kind) {
    case CanvasPath::kPolyline:
      for (int i = 0, first = 0; i < path.figures; first += path.FigureCount(i++))
        Line(path.points + first, path.FigureCount(i));
      break;
    case CanvasPath::kRings: {
      // The rings of one path are one even-odd shape: the inner ones are holes.
      std::vector<_FPOINT> points;
      // Rings of fewer than three points are left out before the rest are joined, so they leave no
      // stray start marks.
      std::vector<BYTE> starts;
      for (int i = 0, first = 0; i < path.figures; first += path.FigureCount(i++))
        if (path.FigureCount(i) >= 3)
          for (int k = 0; k < path.FigureCount(i); ++k)
            points.push_back(Out(path.points[first + k].x, path.points[first + k].y)), starts.push_back(k == 0);
      Shapes(points, starts);
      break;
    }
    case CanvasPath::kLines:
      // Points come in pairs, and count is the number of lines, not of points.
      for (int i = 0; i < path.count; ++i) Line(path.points + 2 * i, 2);
      break;
    case CanvasPath::kRect:
    case CanvasPath::kRoundRect: {
      std::vector<_FPOINT> ring;
      std::vector<BYTE> starts;
      // A copy, so that the caller's path keeps its full box.
      CanvasPath inset_path = path;
      inset_path.box.right -= inset, inset_path.box.bottom -= inset;
      AppendArea(inset_path, ring, starts);
      Shapes(ring, starts);
      break;
    }
    case CanvasPath::kEllipses:
      for (int i = 0; i < path.figures; ++i) {
        const RECT& b = path.Box(i);
        EllipseBox(b.left, b.top, b.right - b.left, b.bottom - b.top);
      }
      break;
  }
}

// Adds to what the vectors already hold, which lets several areas form one path. Each ring's first
// point is marked, including the very first; callers that need that one unmarked clear it
// themselves. Lines enclose nothing and add no points.
void SvgCanvas::AppendArea(const CanvasPath& path, std::vector<_FPOINT>& points, std::vector<BYTE>& starts) const {
  auto add = [&](const _FPOINT& p, bool start) {
    points.push_back(Out(p.x, p.y));
    starts.push_back(start ? 1 : 0);
  };
  switch (path.kind) {
    case CanvasPath::kPolyline:
    case CanvasPath::kRings:
      for (int i = 0, first = 0; i < path.figures; first += path.FigureCount(i++))
        for (int k = 0; k < path.FigureCount(i); ++k)
          add(_FPOINT(path.points[first + k].x, path.points[first + k].y), k == 0);
      break;
    case CanvasPath::kLines: break;
    case CanvasPath::kRect: {
      const RECT& b = path.box;
      add(_FPOINT(b.left, b.top), true), add(_FPOINT(b.right, b.top), false);
      add(_FPOINT(b.right, b.bottom), false), add(_FPOINT(b.left, b.bottom), false);
      break;
    }
    case CanvasPath::kRoundRect: {
      // The corners rounded by quarters of the ellipse of corner pixels.
      const RECT& b = path.box;
      // The radius is held to half the box, so a corner of 20 in a box 12 wide is rounded with 6
      // and opposite arcs just meet.
      const double rx = std::min(path.corner / 2.0, (b.right - b.left) / 2.0);
      const double ry = std::min(path.corner / 2.0, (b.bottom - b.top) / 2.0);
      // Centres in the order top right, top left, bottom left, bottom right, which matches the
      // angle growing counter-clockwise from east. The straight sides are the joins between one
      // arc's end and the next one's start.
      const double cx[4] = {b.right - rx, b.left + rx, b.left + rx, b.right - rx};
      const double cy[4] = {b.top + ry, b.top + ry, b.bottom - ry, b.bottom - ry};
      constexpr int kQuarter = kEllipseChords / 4;
      bool first = true;
      for (int q = 0; q < 4; ++q)
        for (int k = 0; k <= kQuarter; ++k) {
          const double a = std::numbers::pi / 2 * (q + static_cast<double>(k) / kQuarter);
          add(_FPOINT(cx[q] + rx * std::cos(a), cy[q] - ry * std::sin(a)), first);
          first = false;
        }
      break;
    }
    case CanvasPath::kEllipses:
      for (int i = 0; i < path.figures; ++i) {
        const RECT& b = path.Box(i);
        const std::vector<_FPOINT> ring = EllipseOutline(b.left, b.top, b.right - b.left, b.bottom - b.top);
        for (size_t k = 0; k < ring.size(); ++k) add(ring[k], k == 0);
      }
      break;
  }
}

void SvgCanvas::DrawPaintedEllipse(const PaintedEllipse& e) {
  const _ARCPEN pen = e.pen ? EntryOf(*e.pen) : _ARCPEN();
  UsePen(e.pen ? &pen : nullptr);
  UsePaint(e.fill);
  // Both corners belong to the ellipse, so 0 to 9 is 10 wide.
  EllipseBox(e.x1, e.y1, e.x2 - e.x1 + 1, e.y2 - e.y1 + 1);
}

void SvgCanvas::DrawMarkShape(MarkShapeKinds::Kind kind, const POINT* p, int n, COLORREF color, int, int width) {
  using K = MarkShapeKinds;
  PlainStyle style;
  style.penWidth = width, style.pen = color;
  style.filled = kind == K::kFilled || kind == K::kWhite || kind == K::kWhiteCircle || kind == K::kFilledCircle ||
                 kind == K::kDot;
  style.fill = kind == K::kWhite || kind == K::kWhiteCircle ? 0xFFFFFF : color;
  // White shapes are filled white and outlined in the mark's colour; filled ones and dots have no
  // outline, so they do not grow by half the pen's width.
  style.stroked = !(kind == K::kFilled || kind == K::kFilledCircle || kind == K::kDot);
  switch (kind) {
    case K::kFilled:
    case K::kWhite:
      UsePlainStyle(style);
      Shape(p, n);
      break;
    case K::kLine: ::PlainPolyline(*this, style, p, n); break;
    // Every two points make one line.
    case K::kTwoLines: ::PlainLines(*this, style, p, n / 2); break;
    case K::kCircleOutline:
    case K::kWhiteCircle:
    case K::kFilledCircle:
    case K::kDot: {
      // For the round kinds p holds two points, the corners of the circle's box.
      const RECT box{p[0].x, p[0].y, p[1].x, p[1].y};
      ::PlainEllipses(*this, style, &box, 1);
      break;
    }
    case K::kNone: break;
  }
}

void SvgCanvas::TextInBox(const CanvasFace& face, COLORREF colour, const RECT& box, std::u16string_view text,
                          const CanvasTextBox& layout) {
  // Text drawn as written starts at the box's top left and may have several lines; the alignment
  // below is for a single run.
  if (layout.asWritten) return TextBlock(face, colour, box, text, layout.opaque, layout.background);
  if (text.empty()) return;
  const SIZE e = TextRunExtent(face, text);
  int x = box.left, y = box.top;
  // A run of 40 in a box from 0 to 100 starts at 30. A run wider than the box sticks out on both
  // sides.
  if (layout.across == CanvasTextBox::kCentre) x = box.left + (box.right - box.left - e.cx) / 2;
  else if (layout.across == CanvasTextBox::kRight) x = box.right - e.cx;
  if (layout.down == CanvasTextBox::kMiddle) y = box.top + (box.bottom - box.top - e.cy) / 2;
  else if (layout.down == CanvasTextBox::kBottom) y = box.bottom - e.cy;
  DrawTextRun(face, colour, x, y, text);
}

void SvgCanvas::StrokeOffsetPolyline(const CanvasStroke& pen, const POINT* points, int count, int offset, int sides) {
  const _ARCPEN entry = EntryOf(pen);
  if (!points || count < 2) return;
  if (offset == 0) return EntryLine(entry, points, count);
  std::vector<POINT> line;
  if (!sides) {
    // One line moved to the right going along: the device's shift is the negated distance.
    if (MakeOffsetLine(points, count, -offset, line)) return EntryLine(entry, line.data(), static_cast<int>(line.size()));
    // A line that cannot be offset is drawn where it is rather than lost.
    return EntryLine(entry, points, count);
  }
  const int distance = std::abs(offset);
  for (int side = 0; side < 2; ++side) {
    // Bit 0 of sides asks for the positive distance and bit 1 for the negative; 3 draws both
    // lines.
    if (!(sides & (1 << side))) continue;
    if (!MakeOffsetLine(points, count, side == 0 ? distance : -distance, line)) return EntryLine(entry, points, count);
    EntryLine(entry, line.data(), static_cast<int>(line.size()));
  }
}

void SvgCanvas::StrokeClippedLine(const CanvasStroke& pen, POINT from, POINT to, const RECT& clip) {
  const POINT line[2] = {from, to};
  // The device cuts lines at its clip rectangle (a clip path where a transform turns it).
  const CanvasClipScope inside(*this, CanvasPath::Rect(clip));
  EntryLine(EntryOf(pen), line, 2);
}

// False means nothing was drawn: the filling roads need a paint, and the outline road does without
// one.
bool SvgCanvas::DrawRings(const Rings& rings, RingsRoad road, const CanvasPaint* paint) {
  switch (road) {
    case RingsRoad::kBlendAliased: {
      if (!paint) return false;
      const Opacity shown(m_dev, paint->alpha == 0 ? 1.0 : paint->alpha / 255.0);
      CanvasPaint opaque = *paint;
      // The alpha is already in the device's opacity; leaving it in the paint as well would apply
      // it twice.
      opaque.alpha = 255;
      FillRings(rings, opaque);
      return true;
    }
    case RingsRoad::kFillSmoothly:
      if (!paint) return false;
      FillRings(rings, *paint);
      return true;
    case RingsRoad::kOutlineSmoothly: OutlineRings(rings); return true;
  }
  return false;
}

void SvgCanvas::FillRings(const Rings& rings, const CanvasPaint& paint) {
  FillPath(CanvasPath::Rings(rings.points, rings.counts, rings.rings), paint);
}

void SvgCanvas::OutlineRings(const Rings& rings) {
  // The device's pen, whatever it is, outlines each ring closed.
  const POINT* ring = rings.points;
  std::vector<POINT> closed;
  // ring moves on by the count of the ring just drawn, before i changes.
  for (int i = 0; i < rings.rings; ring += rings.counts[i], ++i) {
    closed.assign(ring, ring + rings.counts[i]);
    // A ring whose last point already repeats the first is not closed a second time.
    if (!closed.empty() && (closed.front().x != closed.back().x || closed.front().y != closed.back().y))
      closed.push_back(closed.front());
    Line(closed.data(), static_cast<int>(closed.size()));
  }
}

void SvgCanvas::DrawChartFace(const ChartFace& face, const ChartFill* fill, const ChartPen* pen) {
  if (fill) {
    COLORREF colour = fill->solid;
    // A gradient is drawn in one colour: its middle one if it has one, otherwise the one it starts
    // from.
    if (fill->from || fill->to || fill->hasMiddle) {
      const uint32_t argb = fill->hasMiddle ? fill->middle : fill->from;
      colour = RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
    }
    UseSolidBrush(colour);
  } else {
    m_dev.SelectStockObject(NULL_BRUSH);
  }
  if (pen) {
    _ARCPEN e;
    // Held to the plain styles, 0 solid to 4 dash-dot-dot.
    e.Style = static_cast<uint32_t>(std::clamp(pen->style, 0, 4));
    e.Color = RGB((pen->argb >> 16) & 0xFF, (pen->argb >> 8) & 0xFF, pen->argb & 0xFF);
    e.Width = static_cast<float>(std::max(pen->width, 1.0f) * 25.4 / m_dpi);
    UsePen(&e);
  } else {
    m_dev.SelectStockObject(NULL_PEN);
  }
  switch (face.kind) {
    case ChartFace::kPolygon: Shape(face.points, face.count); break;
    case ChartFace::kEllipse:
      EllipseBox(face.box.left, face.box.top, face.box.right - face.box.left, face.box.bottom - face.box.top);
      break;
    case ChartFace::kSlice: {
      // From start over sweep degrees clockwise from east, with the centre.
      const RECT& b = face.box;
      const double cx = (b.left + b.right) / 2.0, cy = (b.top + b.bottom) / 2.0;
      const double rx = (b.right - b.left) / 2.0, ry = (b.bottom - b.top) / 2.0;
      std::vector<_FPOINT> ring{Out(cx, cy)};
      // Chords follow the sweep: 90 degrees gives 90 / 360 * 72 + 1 = 19 steps. Even a sliver gets
      // two, so that with the centre it has enough points for a shape.
      const int steps = std::max(2, static_cast<int>(std::abs(face.sweep) / 360 * kEllipseChords) + 1);
      for (int i = 0; i <= steps; ++i) {
        const double a = (face.start + face.sweep * i / steps) * std::numbers::pi / 180;
        ring.push_back(Out(cx + rx * std::cos(a), cy + ry * std::sin(a)));
      }
      Shapes(ring, std::vector<BYTE>(ring.size(), 0));
      break;
    }
  }
}

void SvgCanvas::BeginGroup(const Group& group) {
  // Noted before the early return, so a group without a source still pairs with its EndGroup.
  m_groups.push_back(group.kind);
  if (!group.source) return;
  if (group.kind == Group::kLayer) return m_dev.SetCurrentLayer(group.source);
  const LayerFeatureSource* layer = group.source->LayerSource();
  const _ITEMID item(layer ? layer->DocumentId() : 0, group.elementKind, group.id);
  // Comes before the text below, since the SVG writer takes an element's text just while that
  // element is pending.
  m_dev.SetCurrentItem(&item);
  // The element's "Group" text names its group.
  static constexpr int kTables[] = {0, KIND_ARC, KIND_NODE, KIND_POL, KIND_PNT};
  KvtDb* table = layer && group.elementKind >= 1 && group.elementKind <= 4 ? layer->Table(kTables[group.elementKind])
                                                                            : nullptr;
  const int field = table ? table->FindField(u"Group") : -1;
  // Without a table, a field or a text, null is sent, and the element carries no group name.
  char16_t text[2048] = {};
  if (field >= 0 && table->GetText(field, group.id, text, 2048, 0) > 0 && text[0]) m_dev.SetItemText(text);
  else m_dev.SetItemText(nullptr);
}

void SvgCanvas::EndGroup() {
  if (m_groups.empty()) return;
  const Group::Kind kind = m_groups.back();
  m_groups.pop_back();
  const _ITEMID none;
  m_dev.SetItemText(nullptr);
  // The element is ended before the layer, as it lies inside it. This also happens for a layer's
  // own end, where an element may still be current.
  m_dev.SetCurrentItem(&none);
  if (kind == Group::kLayer) m_dev.SetCurrentLayer(nullptr);
}
