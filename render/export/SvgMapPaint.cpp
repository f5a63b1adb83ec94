#include "render/export/SvgMapPaint.h"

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

}  // namespace

int PaintSvgMapView(KvtAuxDev& dev, KvtMgr& project, const HxRotRect& view, const _FRECT& page, double rotation,
                    int dpi, double scale, const std::atomic<bool>* cancel) {
  if (dpi <= 0) dpi = 72;
  const double perMm = dpi / 25.4;
  const double w = std::round((page.x2 - page.x1) * perMm), h = std::round((page.y2 - page.y1) * perMm);
  if (!(w >= 1) || !(h >= 1)) return 0;
  if (cancel && cancel->load(std::memory_order_relaxed)) return 0;  // nothing drawn, not even the ground
  dev.SetState(dpi);
  SvgCanvas canvas(dev, dpi, _FPOINT(page.x1, page.y2));
  ExportPainter painter(cancel);
  const _FRECT device(0, 0, w, h);
  if (!painter.Attach(canvas, &project, &view, &device, &device, rotation, dpi, scale)) return 0;
  return painter.Paint(1) ? 1 : 0;
}
