#include "render/export/SvgMapPaint.h"

#include <algorithm>
#include <cmath>

#include "render/export/KvtAuxDev.h"
#include "render/export/SvgCanvas.h"
#include "render/paint/KvtPaint.h"

namespace {

// The map painter that also stops when the export's token is set.
class ExportPainter final : public KvtPaint {
 public:
  explicit ExportPainter(const std::atomic<bool>* cancel) : m_cancel(cancel) {}
  int IsCancelled() override {
    if (m_cancel && m_cancel->load(std::memory_order_relaxed)) Cancel();
    return KvtPaint::IsCancelled();
  }

 private:
  const std::atomic<bool>* m_cancel;
};

// The SVG's coordinates are the painter's device pixels: the painter draws
// at a whole multiple of the request's dpi that makes its pixel a hundredth
// of a millimetre or less (2540 dpi), so that a vertex lies in the SVG within
// that of its place on the page. Sizes the painter measures in millimetres
// or points (pens, fonts, symbols, dashes) are the same at any dpi; the
// pictures it makes of nested views stay at the request's dpi.
constexpr int kFineGridDpi = 2540;
int FineGridFactor(int dpi) { return std::max(1, (kFineGridDpi + dpi - 1) / dpi); }

}  // namespace

int PaintSvgMapView(KvtAuxDev& dev, KvtMgr& project, const HxRotRect& view, const _FRECT& page, double rotation,
                    int dpi, double scale, const std::atomic<bool>* cancel) {
  if (dpi <= 0) dpi = 72;
  const double perMm = dpi / 25.4;
  const double w = std::round((page.x2 - page.x1) * perMm), h = std::round((page.y2 - page.y1) * perMm);
  if (!(w >= 1) || !(h >= 1)) return 0;
  if (cancel && cancel->load(std::memory_order_relaxed)) return 0;  // nothing drawn, not even the ground
  // The device's hairline stays a pixel of the request's dpi.
  dev.SetState(dpi);
  const int k = FineGridFactor(dpi), fine = dpi * k;
  SvgCanvas canvas(dev, fine, _FPOINT(page.x1, page.y2));
  ExportPainter painter(cancel);
  const _FRECT device(0, 0, std::round((page.x2 - page.x1) * fine / 25.4), std::round((page.y2 - page.y1) * fine / 25.4));
  if (!painter.Attach(canvas, &project, &view, &device, &device, rotation, fine, scale)) return 0;
  painter.m_fBkPicResoFactor /= k;
  return painter.Paint(1) ? 1 : 0;
}
