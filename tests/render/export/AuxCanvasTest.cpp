// The export device's canvas: texts anchored by the device's alignment go
// out from the corner the device's texts hang from.
#include <gtest/gtest.h>

#include "platform/gdi/Gdi.h"
#include "render/export/AuxCanvas.h"
#include "render/export/RecordingDev.h"

namespace {

LOGFONTW Font(int escapement) {
  LOGFONTW lf{};
  lf.lfHeight = -400;  // device pixels of the canvas
  lf.lfEscapement = lf.lfOrientation = escapement;
  const char16_t face[] = u"DejaVu Sans";
  std::copy(std::begin(face), std::end(face), lf.lfFaceName);
  return lf;
}

_FPOINT TextAnchor(RecordingDev& dev) {
  for (const RecordedCall& c : dev.calls)
    if (c.op == "text") return c.pts[0];
  ADD_FAILURE() << "no text went out";
  return {};
}

}  // namespace

TEST(AuxCanvas, AnAlignedRunGoesOutFromItsTopLeftCorner) {
  struct Case {
    const char* name;
    int escapement;
    UINT align;
    // The top left corner from the anchor, in the run's measures: along the
    // run (widths) and down across it (ascents, heights).
    double widths, ascents, heights;
  };
  const Case cases[] = {
      {"top left", 0, TA_LEFT | TA_TOP, 0, 0, 0},
      {"baseline", 0, TA_BASELINE, 0, -1, 0},
      {"bottom right", 0, TA_RIGHT | TA_BOTTOM, -1, 0, -1},
      {"centred baseline turned a quarter", 900, TA_CENTER | TA_BASELINE, -0.5, -1, 0},
  };
  for (const Case& c : cases) {
    const LOGFONTW lf = Font(c.escapement);
    RecordingDev aligned, plain;
    AuxCanvas canvas(aligned), reference(plain);
    const SIZE extent = canvas.TextRunExtent(lf, u"Label");
    const int ascent = canvas.TextRunMetrics(lf).tmAscent;
    ASSERT_GT(extent.cx, 0) << c.name;
    ASSERT_GT(ascent, 0) << c.name;
    const double across = c.widths * extent.cx, down = c.ascents * ascent + c.heights * extent.cy;
    const int x = 3000, y = 2000;
    // Along the run is (1, 0) upright and (0, -1) turned a quarter; down across it (0, 1) and (1, 0).
    const bool quarter = c.escapement == 900;
    const int cx = static_cast<int>(std::lround(x + (quarter ? down : across)));
    const int cy = static_cast<int>(std::lround(y + (quarter ? -across : down)));
    canvas.DrawAlignedTextRun(lf, RGB(10, 20, 30), c.align, x, y, u"Label");
    reference.DrawTextRun(lf, RGB(10, 20, 30), cx, cy, u"Label");
    const _FPOINT got = TextAnchor(aligned), want = TextAnchor(plain);
    EXPECT_NEAR(got.x, want.x, 1e-9) << c.name;
    EXPECT_NEAR(got.y, want.y, 1e-9) << c.name;
  }
}
