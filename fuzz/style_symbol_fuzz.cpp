// libFuzzer harness of the style drawing's reading of a style entry's image
// block (a packed DIB or a vector symbol): whatever its counts say, the
// symbol, fill, region, pattern-line and text-frame drawers stay inside it.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "draw/GdiCanvas.h"
#include "draw/HxGdiContext.h"
#include "draw/HxGdiGraphics.h"
#include "draw/PaintCanvas.h"
#include "draw/StyleOutline.h"
#include "draw/StylePatternLine.h"
#include "draw/StyleRectFill.h"
#include "draw/StyleSymbolDraw.h"
#include "platform/gdi/Gdi.h"
#include "style/StyleRecords.h"

// Draws the same block twice, once through a canvas made without a graphics object and once with
// one, then runs the region, main colour and bounds readers. No result is checked, so a bad read
// shows only as a crash or a sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // Made on the first call and kept for the whole process; the 48 by 48 bitmap matches the
  // coordinates drawn below.
  static HDC dc = [] {
    HDC d = CreateCompatibleDC(nullptr);
    SelectObject(d, CreateCompatibleBitmap(d, 48, 48));
    return d;
  }();
  const StyleBlock block = StyleBlock::FromBytes(data, size);
  _PNTPAT entry;
  entry.Image = block;
  // The cast cannot overflow, since inputs above 1 MiB have already returned.
  entry.ImageSize = static_cast<int32_t>(size);
  entry.Factor = 1.0f;
  entry.Spot[0] = entry.Spot[1] = 1;
  entry.RecolorFlags = 1;
  HxGdiGraphics* g = HxGdiContext::Get()->CreateGraphics(dc);
  for (HxGdiGraphics* graphics : {static_cast<HxGdiGraphics*>(nullptr), g}) {
    const std::unique_ptr<PaintCanvas> canvas = MakePaintCanvas(graphics, dc);
    DrawPntPatSymbol(*canvas, &entry, 24, 24, 1.0, 96, 0, 1.0, RGB(255, 0, 0), 30);
    DrawPntPatSymbol(*canvas, &entry, 24, 24, 1.0, 96, 1, 1.0, kNoRecolor, 0);
    DrawPntPatVector(*canvas, &entry, {24, 24}, 5, 0.5, nullptr, nullptr, 96, 3, 0.5, 1.0);
    const POINT line[3] = {{2, 40}, {24, 4}, {46, 40}};
    double phase = 0;
    DrawPatternLine(*canvas, block, line, 3, 1.0, 1.0, 96, &phase, kVpatFitSegment);
    _POLBRUSH brush;
    brush.Pattern = kPatternSymbol;
    brush.Image = block;
    brush.ImageSize = static_cast<int32_t>(size);
    FillRectWithPolBrush(*canvas, &brush, RECT{0, 0, 48, 48});
    // The same bytes are now read as a bitmap, whatever form they really have.
    brush.Pattern = kPatternBitmap;
    FillRectWithPolBrush(*canvas, &brush, RECT{0, 0, 48, 48});
  }
  // Each canvas ends with its loop pass, so none outlives the graphics object it was made from.
  delete g;
  DeleteObject(GdiAreaRegion(PntPatSymbolArea(&entry, {24, 24}, 4, 0.3, 96, 2, 1)));
  PntPatMainColor(&entry, 0);
  StyleBounds bounds;
  PntPatSymbolBounds(&entry, &bounds);
  return 0;
}
