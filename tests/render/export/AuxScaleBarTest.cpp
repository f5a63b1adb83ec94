// Scale bars on the export device: the bar laid out as on a device context
// (segments, ticks, texts), the picture's box with and without a turned
// map, the placement test, and the SVG of a block bar judged by xmllint.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "ExportProject.h"
#include "PlaneLayer.h"
#include "SvgPage.h"
#include "draw/HxScaleBar.h"
#include "print/KvtPicture.h"
#include "project/KvtDispModeRecords.h"
#include "project/KvtMgr.h"
#include "render/export/KvtAuxPaint.h"
#include "render/export/RecordingDev.h"
#include "tests/util/HxTestDir.h"
#include "util/HxConf.h"

namespace {

std::vector<std::string> Texts(const std::vector<RecordedCall>& calls) {
  std::vector<std::string> out;
  for (const auto& c : calls)
    if (c.op == "text") out.emplace_back(c.text.begin(), c.text.end());
  return out;
}

// The x range of the vertical lines (ticks) the bar drew.
std::pair<double, double> TickSpan(const std::vector<RecordedCall>& calls, int* ticks) {
  double lo = 1e300, hi = -1e300;
  *ticks = 0;
  for (const auto& c : calls) {
    if (c.op != "polyline" || c.pts.size() != 2 || std::abs(c.pts[0].x - c.pts[1].x) > 1e-9) continue;
    ++*ticks;
    lo = std::min(lo, c.pts[0].x), hi = std::max(hi, c.pts[0].x);
  }
  return {lo, hi};
}

KvtPicture* ScaleBarPicture(const HxRotRect& r, int status = 1) {
  auto* p = new KvtPicture;
  p->SetKind(kPicScaleBar, kPicReleaseOld);
  p->SetCoordType(1);
  p->SetRotRect(r);
  p->SetLevel(1);
  p->SetStatus(status);
  return p;
}

}  // namespace

TEST(AuxScaleBar, BarOfTheGroundLengthInItsBox) {
  HxConfSetTarget(u"@None");
  const struct {
    const char* name;
    double widthMm, ground;  // the box's ground length in metres
    int mode;
    std::vector<std::string> texts;
    int ticks;
    double spanMetres;
  } cases[] = {
      // 1500 m: ten segments of 100 m; inner labels only where half a
      // segment is wider than the total's text, and then only at the fifth tick.
      {"ten of 100 m", 100, 1500, 0, {"1000", "m", "0"}, 11, 1000},
      {"ten of 100 m with room", 300, 1500, 0, {"1000", "m", "0", "500"}, 11, 1000},
      {"three of 100 mm", 100, 0.35, 0, {"300", "mm", "0", "100", "200"}, 4, 0.3},
      {"ten of 1 km", 300, 15000, 0, {"10", "km", "0", "5"}, 11, 10000},
      // Blocks: a tick at each end, and at the inner label when there is one.
      {"blocks", 100, 1500, 1, {"1000", "m", "0"}, 2, 1000},
      {"blocks with room", 300, 1500, 1, {"1000", "m", "0", "500"}, 3, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingDev dev;
    HxScaleBar bar;
    bar.Mode = c.mode;
    bar.SetValid(TRUE);
    const int dpi = 96;
    const double k = dpi / 25.4;
    const double g = c.ground / std::lround(c.widthMm * k);  // metres per pixel
    bar.DrawAux(&dev, _FRECT(10, 20, 10 + c.widthMm, 40), g, dpi);
    EXPECT_EQ(Texts(dev.calls), c.texts);
    int ticks = 0;
    const auto [lo, hi] = TickSpan(dev.calls, &ticks);
    EXPECT_EQ(ticks, c.ticks);
    // End ticks one bar length apart, within a pixel.
    EXPECT_NEAR(hi - lo, c.spanMetres / g / k, 1 / k);
    // The bar and its unit are centred in the box.
    EXPECT_GT(lo, 10);
    EXPECT_LT(hi, 10 + c.widthMm);
    for (const auto& call : dev.calls) {
      if (call.op != "text") continue;
      EXPECT_NEAR(call.height, 2 * (5 * dpi / 96) / k, 1e-9) << "texts twice the figure's half height";
      EXPECT_GT(call.pts[0].y, 20);
      EXPECT_LT(call.pts[0].y, 40);
    }
  }
}

TEST(AuxScaleBar, NothingForTooShortAGroundOrAnInvalidBar) {
  RecordingDev dev;
  HxScaleBar bar;
  bar.DrawAux(&dev, _FRECT(0, 0, 100, 20), 1.0, 96);
  EXPECT_TRUE(dev.calls.empty()) << "not set valid";
  bar.SetValid(TRUE);
  bar.DrawAux(&dev, _FRECT(0, 0, 100, 20), 1e-9, 96);
  EXPECT_TRUE(dev.calls.empty()) << "below a millimetre of ground";
  bar.SetValid(TRUE);
  bar.DrawAux(&dev, _FRECT(0, 0, 1e300, 20), 1.0, 96);
  bar.DrawAux(&dev, _FRECT(0, 0, 100, 20), std::nan(""), 96);
  bar.DrawAux(&dev, _FRECT(0, 0, 100, 20), 1.0, 0);
  EXPECT_TRUE(dev.calls.empty()) << "boxes and factors out of measure";
}

TEST(AuxScaleBar, BoxKeepsThePicturesSizeOnATurnedMap) {
  // A 40 x 10 picture turned by 30 degrees about (50, 50).
  const double a = 30 * std::numbers::pi / 180, s = std::sin(a), co = std::cos(a);
  const _FPOINT local[4] = {{-20, -5}, {-20, 5}, {20, 5}, {20, -5}};
  _FPOINT c[4];
  for (int i = 0; i < 4; ++i) c[i] = _FPOINT(50 + local[i].x * co - local[i].y * s, 50 + local[i].x * s + local[i].y * co);
  const _FRECT turned = KvtAuxPaint::ScaleBarBox(c, 1);
  EXPECT_NEAR(turned.x1, 30, 1e-9);
  EXPECT_NEAR(turned.x2, 70, 1e-9);
  EXPECT_NEAR(turned.y1, 45, 1e-9);
  EXPECT_NEAR(turned.y2, 55, 1e-9);
  const _FRECT bounds = KvtAuxPaint::ScaleBarBox(c, 0);
  EXPECT_NEAR(bounds.Width(), 40 * co + 10 * s, 1e-9) << "unturned: the corners' bounding box";
}

TEST(AuxScaleBar, PicturesOfTheLevelOnThePage) {
  HxConfSetTarget(u"@None");
  const struct {
    const char* name;
    HxRotRect placement;
    int status;
    bool drawn;
  } cases[] = {
      {"on the page", HxRotRect(50, 20, 60, 10), 1, true},
      {"hidden", HxRotRect(50, 20, 60, 10), 0, false},
      {"off the page", HxRotRect(500, 500, 60, 10), 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvtMgr project{1};
    project.AddPicture(ScaleBarPicture(c.placement, c.status));
    project.AddLayer(TestPlaneLayer(u"Sheet").release());
    project.SetBaseLayer(0, 1);
    UseTestModeRecord(project, u"Pictures", [](_DISPMODE& m) { m.BkPicture = 1; });
    RecordingDev dev;
    PaintCodesOnTestPage(project, dev, {902});
    const std::vector<std::string> texts = Texts(dev.calls);
    if (!c.drawn) {
      EXPECT_TRUE(texts.empty());
      continue;
    }
    // 60 mm of page at 1:25,000 is 1500 m of ground: the bar of ten 100 m segments.
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[0], "1000");
    EXPECT_EQ(texts[1], "m");
    int ticks = 0;
    const auto [lo, hi] = TickSpan(dev.calls, &ticks);
    EXPECT_NEAR(hi - lo, 1000.0 / 25000 * 1000, 25.4 / 72) << "1000 m at 1:25,000 is 40 mm, within a pixel";
    EXPECT_GT(lo, 20);
    EXPECT_LT(hi, 80);
  }
}

TEST(AuxScaleBar, SvgOfABlockBarIsWellFormed) {
  HxConfSetTarget(u"@None");
  const std::string svg = DrawSvgPage(100, 30, [](SvgAuxDev& dev, const _FRECT&) {
    HxScaleBar bar;
    bar.Mode = 1;
    bar.BkColor = RGB(255, 255, 200);
    bar.SetLineColor(RGB(0, 0, 128));
    bar.SetValid(TRUE);
    bar.DrawAux(&dev, _FRECT(5, 5, 95, 25), 1500.0 / std::lround(90 * 300 / 25.4), 300);
  });
  EXPECT_NE(svg.find(">1000</text>"), std::string::npos) << svg;
  EXPECT_NE(svg.find("fill=\"#000000\""), std::string::npos) << "black blocks";
  EXPECT_NE(svg.find("fill=\"#ffffff\""), std::string::npos) << "white blocks";
  EXPECT_NE(svg.find("fill=\"#ffffc8\""), std::string::npos) << "the background colour";
  EXPECT_NE(svg.find("stroke=\"#000080\""), std::string::npos) << "the bar's pen";
  HxTestDir dir;
  ExpectWellFormedSvg(dir, "bar.svg", svg);
  if (svgtest::Have("/usr/bin/rsvg-convert")) {
    EXPECT_EQ(svgtest::Rasterise(dir.Path("bar.svg"), dir.Path("bar.png"), 400, 120, dir.Path("rsvg.log")), 0)
        << dir.Read("rsvg.log");
  }
}
