// Normal points: symbols and selection frames (code 1991), labels of their
// reference coordinates (code 1992).
#include "render/paint/drawers/GcpDrawer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "draw/FeatureSource.h"
#include "draw/HxGdiGraphics.h"
#include "draw/HxGdiObjects.h"
#include "draw/PaintCanvas.h"
#include "draw/PlainFigures.h"
#include "draw/StyleGdiPen.h"
#include "draw/StylePenStroke.h"
#include "draw/StyleSymbolDraw.h"
#include "geom/Outcode.h"
#include "render/paint/DrawCode.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/PaintSession.h"
#include "render/paint/PaintView.h"
#include "render/paint/drawers/MarkDrawer.h"
#include "render/paint/drawers/PaintDrawContext.h"
#include "style/RenderParams.h"
#include "style/StyleEntryImages.h"
#include "style/StyleRecords.h"
#include "style/VSymbol.h"
#include "util/HxAngle.h"
#include "util/HxConf.h"
#include "util/HxFormat.h"
#include "util/HxNumber.h"
#include "util/HxSysInfo.h"

namespace {
constexpr int kNrmPenSelected = 101, kNrmPenGrid = 143;
constexpr int kPatNormalPoint = 311;
// kNrmMarked holds two bits, 0x20000 and 0x1, and is tested with a plain AND, so either one marks
// a point.
constexpr uint32_t kNrmDeleted = 0x2, kNrmMarked = 0x20001, kNrmWhite = 0x10000000;
// Values of CoordType with a label layout of their own in GcpLabelText; other values, 3 among
// them, take its default layout.
constexpr int kKindPlane = 1, kKindDegrees = 2, kKindGridX = 4, kKindGridY = 5;
constexpr COLORREF kDefaultTextColor = 0x800000;

// Accepts null, so both element loops can pass the source's result straight in; a point needs
// Status exactly 1 and the deleted bit clear.
bool NrmDrawable(const _NRMPNT* p) { return p && p->Status == 1 && !(p->Flag & kNrmDeleted); }

// The device box of a normal point's symbol; false for entries that draw nothing.
bool NrmSymbolBox(const _PNTPAT& e, int kind, int X, int Y, int dpi, RECT& box) {
  if (kind == kStyleImageSymbol) {
    if (e.Image.Size() < sizeof(_VSYMBOL)) return false;
    _VSYMBOL v;
    std::memcpy(&v, e.Image.Data(), sizeof v);
    // D is device pixels per symbol unit, and y is flipped because device y grows downwards. With
    // Factor 1 at 254 dpi D is 10; a Rect from y1 = -1 to y2 = 3 with its Spot at 0 gives bottom =
    // Y + 10 and top = Y - 30.
    const double D = e.Factor * dpi / 25.4;
    const double sx = e.Spot[0], sy = e.Spot[1];
    box.left = static_cast<LONG>(X - (sx - v.Rect.x1) * D);
    box.right = static_cast<LONG>(X + (v.Rect.x2 - sx) * D);
    box.bottom = static_cast<LONG>(Y + (sy - v.Rect.y1) * D);
    box.top = static_cast<LONG>(Y - (v.Rect.y2 - sy) * D);
    return true;
  }
  if (kind == kStyleImageDib) {
    if (e.Image.Size() < sizeof(BITMAPINFOHEADER)) return false;
    BITMAPINFOHEADER bi;
    std::memcpy(&bi, e.Image.Data(), sizeof bi);
    // A DIB header may carry a negative height for top-down rows, hence the absolute values. The
    // box reaches the full scaled size to each side of the point: 16 pixels at 144 dpi give 24
    // each way.
    const int w = std::abs(static_cast<int>(bi.biWidth)), h = std::abs(static_cast<int>(bi.biHeight));
    const int dx = w * dpi / 96, dy = h * dpi / 96;
    box = RECT{X - dx, Y - dy, X + dx, Y + dy};
    return true;
  }
  return false;
}

// The lines the points of the two oblique-grid kinds span, dotted dark red
// unless pen 143 is given (at 96 dpi), and a small symbol at every point to mark.
void DrawObliqueGrid(const PaintDrawArgs& a, RenderParams& rp, const _PNTPAT& symbol) {
  std::vector<_NRMPNT> marks;
  std::vector<std::pair<_FPOINT, _FPOINT>> segments;
  a.session.Source().ObliqueGrid(marks, segments);
  if (segments.empty()) return;
  // Flat list of end points, two per segment: segment i sits at 2i and 2i + 1, the layout both
  // drawing branches below rely on.
  std::vector<POINT> ends;
  ends.reserve(2 * segments.size());
  for (const auto& [from, to] : segments) {
    POINT p, q;
    a.view.MapToView(from, &p.x, &p.y);
    a.view.MapToView(to, &q.x, &q.y);
    ends.push_back(p);
    ends.push_back(q);
  }
  const int pairs = static_cast<int>(segments.size());
  PaintCanvas& device = a.canvas.Aliased();
  const _ARCPEN* entry = RenderParams::FindArcPen(&rp, kNrmPenGrid, 1);
  if (entry) {
    // The pen's lines (and the marks after them) on a transparent background,
    // smoothed on a drawing object of the grid's own when drawing objects are on.
    device.SetBackgroundMode(TRANSPARENT);
    std::unique_ptr<PaintCanvas> smooth = device.OwnAntiAliased();
    // Without an antialiased canvas of its own the grid falls back to the aliased device; the pen
    // is held and released on whichever canvas was chosen.
    PaintCanvas& lines = smooth ? *smooth : device;
    const CanvasStroke stroke = ArcPenHeldStroke(*entry, 96, true);
    lines.HoldLinePen(stroke, true);
    for (int i = 0; i < pairs; ++i) lines.StrokePath(CanvasPath::Polyline(&ends[2 * static_cast<size_t>(i)], 2), stroke);
    lines.ReleaseLinePen();
  } else {
    PlainStyle dotted;
    dotted.dash = CanvasStroke::kDot;
    dotted.penWidth = 1;
    dotted.pen = RGB(192, 0, 0);
    PlainLines(device, dotted, ends.data(), pairs);
  }
  // An entry from the line-symbol library still gets its grid lines, drawn above, but no marks.
  if (PntPatImageKind(&symbol) & kStyleImageExtended) return;
  for (const _NRMPNT& m : marks) {
    int x, y;
    a.view.MapToView(m.GetP(), &x, &y);
    // Size and resolution are fixed at 0.75 and 96 dpi, so the marks do not follow the view's dpi
    // as the symbols in DrawSymbols do.
    DrawPntPatSymbol(a.canvas.Aliased(), &symbol, x, y, 0.75, 96, 0, 1.0, kNoRecolor, 0.0);
  }
}

void DrawSymbols(const PaintDrawArgs& a) {
  RenderParams* rp = a.session.ProjectRenderParams();
  if (!rp || !a.session.Layer()) return;
  const PaintDrawContext ctx = a.painter.DrawContext();
  // The pen is held before the pattern is looked up, so it must be dropped even when no pattern is
  // found; the early return above comes before the hold.
  const int pen = PaintHoldPenForKey(ctx, kNrmPenSelected);
  const _PNTPAT* found = RenderParams::FindPntPat(rp, kPatNormalPoint, 1);
  // An entry that names a symbol of the line-symbol library is neither a
  // bitmap nor a vector symbol here: its points are left out.
  const int image = PntPatImageKind(found);
  // An extended image keeps all its bits, so it matches neither branch of NrmSymbolBox, which then
  // returns false for each point.
  const int kind = (image & kStyleImageExtended) ? image : image & kStyleImageKindMask;
  if (found && image != kStyleImageNone) {
    const _PNTPAT entry = *found;
    const int dpi = a.view.Dpi();
    const _FRECT& clip = a.view.DeviceClip();
    const int n = a.session.Source().ElementCount(KIND_NRMPNT, 1);
    for (int id = 1; id <= n; ++id) {
      const _NRMPNT* p = a.session.Source().NormalPoint(id, 0);
      if (!NrmDrawable(p)) continue;
      int X, Y;
      a.view.MapToView(p->GetP(), &X, &Y);
      RECT box;
      if (!NrmSymbolBox(entry, kind, X, Y, dpi, box)) continue;
      // Clipping tests the symbol's box, not its point, because the symbol extends beyond the
      // point itself.
      if (RectOutcode(_FRECT(box.left, box.top, box.right, box.bottom), clip)) continue;
      // A vector symbol is passed scale 1.0 along with the dpi, while a bitmap is scaled from 96
      // dpi, 1.5 at 144, the same ratio NrmSymbolBox uses.
      DrawPntPatSymbol(a.canvas.Aliased(), &entry, X, Y, kind == kStyleImageSymbol ? 1.0 : dpi / 96.0, dpi,
                       (p->Flag & kNrmWhite) ? 1 : 0, 1.0, kNoRecolor, 0.0);
      // The frame is the box already computed for clipping. It is drawn within the loop, so it
      // covers its own symbol but later points can paint over it.
      if (p->Flag & kNrmMarked) {
        a.canvas.UseDevicePen(pen);
        a.canvas.BeginDeviceFigures(PaintCanvas::DeviceFigures::kOutlines);
        a.canvas.DeviceRect(box);
        a.canvas.EndDeviceFigures();
      }
    }
  }
  a.canvas.DropDevicePen(pen);
  // Drawn after the loop, so the grid lines and their marks lie over the point symbols.
  if (found && image != kStyleImageNone) DrawObliqueGrid(a, *rp, *found);
}

void DrawLabels(const PaintDrawArgs& a) {
  // Bit 0 of GCPDispMask hides the labels while leaving the symbols alone; a missing setting reads
  // as 0 and shows them.
  if (!a.session.Layer() || (HxConfGetInt(u"SystemEnvMgr", u"GCPDispMask", 0) & 1)) return;
  const int size = HxConfGetInt(u"SystemEnvMgr", u"GCPFontSize", 0);
  const int degDecimals = HxConfGetInt(u"SystemEnvMgr", u"GCPDegDisp", 0);
  const COLORREF color = HxConfGetColor(u"SystemEnvMgr", u"GCPTextColor", kDefaultTextColor);
  LOGFONTW lf = PaintCanvas::GuiFont();
  lf.lfHeight = GcpFontHeight(size, lf.lfHeight, a.view.Dpi());
  // Zero width lets GDI choose the character width that suits the new height.
  lf.lfWidth = 0;
  const bool japanese = HxIsJapanese() != 0;
  const int n = a.session.Source().ElementCount(KIND_NRMPNT, 1);
  for (int id = 1; id <= n; ++id) {
    const _NRMPNT* p = a.session.Source().NormalPoint(id, 0);
    if (!NrmDrawable(p)) continue;
    const std::u16string text = GcpLabelText(*p, degDecimals, japanese);
    int X, Y;
    a.view.MapToView(p->GetP(), &X, &Y);
    a.canvas.DrawTextRun(FaceOf(lf), (p->Flag & kNrmWhite) ? 0xFFFFFF : color, X, Y, text);
  }
}

// Both codes arrive through the single kGcp entry and are told apart by elementCode; another code
// draws nothing.
void DrawGcp(const PaintDrawArgs& a) {
  if (a.painter.IsCancelled() || !a.canvas.HasDevice()) return;
  if (a.elementCode == draw_code::Value(DrawCode::kGcp)) DrawSymbols(a);
  else if (a.elementCode == draw_code::Value(DrawCode::kGcp2)) DrawLabels(a);
}
}  // namespace

int GcpFontHeight(int fontSize, int guiHeight, int dpi) {
  // Points become pixels at 72 to the inch, negative so that GDI takes them as character height,
  // with the fraction cut off: size 9 gives -12 at 96 dpi and -18 at 144. Sizes of 0 or less scale
  // the GUI font's height from 96 dpi instead, whatever its sign.
  if (fontSize > 0) return static_cast<int>(-fontSize * 96.0 / 72.0 * dpi / 96.0);
  return -std::abs(guiHeight) * dpi / 96;
}

std::u16string GcpLabelText(const _NRMPNT& p, int degDecimals, bool japanese) {
  static constexpr const char16_t* kCornersJa[4] = {u"左下", u"左上", u"右上", u"右下"};
  static constexpr const char16_t* kCorners[4] = {u"LB", u"LT", u"RT", u"RB"};
  // W is either a corner code or a plain value. The guard keeps non-finite and huge values out of
  // the integer conversion; they become 0, which is no corner code, and are formatted as numbers.
  // A rounded W of -3 selects index 2, "RT" or "右上".
  const int w = std::isfinite(p.W) && std::fabs(p.W) < 1e9 ? HxRound(p.W) : 0;
  const std::u16string value =
      (w >= -4 && w <= -1) ? std::u16string((japanese ? kCornersJa : kCorners)[-w - 1]) : HxFormatNumber(p.W, 3);
  const _FPOINT r = PackedPointGet(&p.R);
  const std::u16string x = HxFormatNumber(r.x, 3), y = HxFormatNumber(r.y, 3), z = HxFormatNumber(r.z, 3);
  switch (p.CoordType) {
    case kKindDegrees:
      // The decimal layout puts y before x and the value in square brackets; the layout in
      // degrees, minutes and seconds uses round ones.
      if (degDecimals >= 1)
        return HxFormat(u"%s %s %s [%s]", HxFormatNumber(r.y, degDecimals).c_str(),
                        HxFormatNumber(r.x, degDecimals).c_str(), z.c_str(), value.c_str());
      return HxFormat(u"%s %s (%s)", HxFormatLonLat(r, 2), z.c_str(), value.c_str());
    case kKindPlane: return HxFormat(u"%s %s %s (%s)", y.c_str(), x.c_str(), z.c_str(), value.c_str());
    // The oblique-grid kinds show a single coordinate and leave out height and value. The one
    // labelled X prints the stored y and the one labelled Y the stored x, in line with the plane
    // kind, which also puts y first.
    case kKindGridX: return HxFormat(u"斜方眼X=%s", y.c_str());
    case kKindGridY: return HxFormat(u"斜方眼Y=%s", x.c_str());
    default: return HxFormat(u"%s %s %s (%s)", x.c_str(), y.c_str(), z.c_str(), value.c_str());
  }
}

void RegisterGcpDrawers(PaintDrawers& table) { table.Register(PaintOp::kGcp, DrawGcp); }
