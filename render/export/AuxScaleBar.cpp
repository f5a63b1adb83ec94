// The scale bar on the export device: laid out in the pixels of the
// export's resolution exactly as on a device context (the texts measured by
// the export canvas in the same fonts), then handed to the device as lines,
// blocks and texts in page millimetres.
#include <cmath>

#include "draw/HxScaleBar.h"
#include "draw/ScaleBarPattern.h"
#include "render/export/SvgCanvas.h"
#include "render/export/KvtAuxDev.h"
#include "style/StyleRecords.h"
#include "util/HxRecords.h"

namespace {
constexpr double kMaxPixels = 1e8;  // a box this many pixels from the page origin is no page

// Device pixels at dpi (y downwards) and page millimetres (y upwards).
struct PixelFrame {
  double k;  // pixels per millimetre
  _FPOINT ToPage(double x, double y) const { return _FPOINT(x / k, -y / k, 0); }
  double Mm(double pixels) const { return pixels / k; }
};

_ARCPEN SolidPen(COLORREF colour, double widthMm) {
  _ARCPEN e;
  e.Style = PS_SOLID;
  e.Color = colour & 0xFFFFFF;
  e.Width = static_cast<float>(widthMm);
  return e;
}

_POLBRUSH SolidBrush(COLORREF colour) {
  _POLBRUSH b;
  b.Color = colour & 0xFFFFFF;
  b.Pattern = kPatternSolid;
  return b;
}

// The bar figure onto the device: lines in the bar's pen, blocks in it filled black or white.
class AuxFigure final : public ScaleBarFigureSink {
 public:
  AuxFigure(KvtAuxDev& dev, const PixelFrame& f) : m_dev(dev), m_f(f) {}
  void Line(int x1, int y1, int x2, int y2) override {
    const _FPOINT a = m_f.ToPage(x1, y1), b = m_f.ToPage(x2, y2);
    m_dev.MoveTo(a.x, a.y);
    m_dev.LineTo(b.x, b.y);
  }
  void Block(int left, int top, int right, int bottom, bool black) override {
    const _POLBRUSH brush = SolidBrush(black ? RGB(0, 0, 0) : RGB(255, 255, 255));
    m_dev.SetPolBrush(&brush, nullptr);
    const _FPOINT a = m_f.ToPage(left, top), b = m_f.ToPage(right, bottom);
    m_dev.Rectangle(a.x, a.y, b.x, b.y);
  }

 private:
  KvtAuxDev& m_dev;
  const PixelFrame& m_f;
};
}  // namespace

void HxScaleBar::DrawAux(KvtAuxDev* dev, const _FRECT& box, double g, int dpi) {
  if (!m_nValid || !dev || dpi <= 0 || !(g > 0.0) || !std::isfinite(g)) return;
  const PixelFrame f{dpi / 25.4};
  const double edges[4] = {box.x1 * f.k, box.x2 * f.k, -box.y2 * f.k, -box.y1 * f.k};
  for (double e : edges)
    if (!std::isfinite(e) || std::abs(e) > kMaxPixels) return;
  RECT r{static_cast<LONG>(std::lround(std::min(edges[0], edges[1]))),
         static_cast<LONG>(std::lround(std::min(edges[2], edges[3]))),
         static_cast<LONG>(std::lround(std::max(edges[0], edges[1]))),
         static_cast<LONG>(std::lround(std::max(edges[2], edges[3])))};
  const int width = r.right - r.left;
  int t = 0, n = 0, length = 0;
  double q = 0.0;
  if (!FitLength(width, g, dpi, &t, &q, &n, &length) || n < 1) return;
  const int d = width - length;
  r.left += d / 2;
  r.right -= d / 2;

  // The texts are measured by the export canvas in the bar's font, as on the map picture.
  const LOGFONTW lf = BarFont(dpi);
  HxScaleBarLayout l;
  {
    SvgCanvas measuring(*dev, dpi);
    const PaintTextFont font(measuring, lf);
    l = LayoutBar(measuring, r, t, q, n, g, dpi);
  }

  if (TP == 0 && BkColor != 0xFFFFFFFFu) {
    dev->SelectStockObject(NULL_PEN);
    const _POLBRUSH fill = SolidBrush(BkColor);
    dev->SetPolBrush(&fill, nullptr);
    const _FPOINT a = f.ToPage(r.left, r.top), b = f.ToPage(r.right, r.bottom);
    dev->Rectangle(a.x, a.y, b.x, b.y);
  }
  const _ARCPEN pen = SolidPen(m_crLine, f.Mm(l.penWidth));
  dev->SetArcPen(&pen, nullptr);
  AuxFigure figure(*dev, f);
  DrawScaleBarFigure(Mode, l.x0, l.yc, figure, n, q, g, l.halfHeight, l.allTicks);

  _AUXFONT text;
  dev->MakeFontRecord(lf, text);
  text.fHeight = f.Mm(std::abs(static_cast<double>(lf.lfHeight)));
  text.fWidth = 0.7 * text.fHeight;
  text.fEscapement = 0;
  dev->SetFontRecord(text);
  dev->SetTextColor(m_crText, nullptr);
  const int before = dev->GetTextAlign(), bkBefore = dev->GetBkMode();
  dev->SetBkMode(TRANSPARENT);
  for (const auto& label : l.labels) {
    // Each text hangs from its top edge: alignment 0 is left and top, 2 right and top.
    dev->SetTextAlign(label.from == CanvasTextAnchor::kRight ? 2 : 0);
    dev->TextOutStr(f.ToPage(label.x, label.y), label.text);
  }
  dev->SetTextAlign(before);
  dev->SetBkMode(bkBefore);
}
