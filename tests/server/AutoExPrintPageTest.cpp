// A page printed by "KvtSv1.AutoEx" shows the map as its pictures show it:
// the printed PDF, rendered by poppler's pdftoppm at the page's resolution,
// against WriteImage of the extent the page drew.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "../pdf/PdfTools.h"
#include "AutoExTestKit.h"
#include "AutoTestKit.h"
#include "pdf/PdfGeoImport.h"

using namespace autotest;
using namespace extest;

// The page of a degree view at 96 dpi: the map fills the paper,
// its extent the paper's length at the scale; the picture of that extent at
// the page's size is the page, pixel for pixel up to the drawing's edges.
TEST(AutoExPrintPage, ThePrintedMapEqualsThePictureOfTheView) {
  if (!pdftest::Need("pdftoppm")) return;
  LogCapture log;
  const std::string dir = TempDir("autoex-print-page");
  ExObject page(u"KvtSv1.AutoEx");
  constexpr int kDpi = 96;
  ASSERT_GT(page.Int(u"LoadKvtMgrEx", {Text(U16(WorldSample()).c_str()), Text(u""), Int(0)}), 0);
  // The page is written into the object's temporary folder (the sample's folder is not the test's).
  page.Put(u"TempFolder", Text(U16(dir).c_str()));
  page.Put(u"viewCx", Num(10));
  page.Put(u"viewCy", Num(48));
  page.Put(u"viewDx", Num(40));
  page.Put(u"viewDy", Num(30));
  const double scale = page.Num(u"viewScaleDenomi");
  ASSERT_GT(scale, 0);
  const std::string pdf = dir + "/page.pdf";
  ASSERT_EQ(page.Int(u"printPDF", {Text(U16(pdf).c_str()), Num(scale), Int(0), Num(160), Num(120), Int(0),
                                   Int(0x8000 + kDpi * 65536), Text(u"World")}),
            1);
  EXPECT_EQ(pdftest::StructureProblems(pdf), "");
  const pdftest::Pixels printed = pdftest::Render(pdf, kDpi);
  // The 160 x 120 mm paper at 96 dpi.
  ASSERT_EQ(printed.width, 605);
  ASSERT_EQ(printed.height, 454);
  // The page's own georeference names the extent it drew.
  _FPOINT corners[4];
  int zone = 0;
  ASSERT_EQ(PdfGetGeoInfo(U16(pdf), corners, &zone, nullptr), 1);
  double x1 = corners[0].x, y1 = corners[0].y, x2 = x1, y2 = y1;
  for (const _FPOINT& c : corners)
    x1 = std::min(x1, c.x), y1 = std::min(y1, c.y), x2 = std::max(x2, c.x), y2 = std::max(y2, c.y);
  // Centred on the view within a pixel (the map rectangle is whole pixels).
  EXPECT_NEAR((x1 + x2) / 2, 10, (x2 - x1) / printed.width);
  EXPECT_NEAR((y1 + y2) / 2, 48, (y2 - y1) / printed.height);

  page.Put(u"width", Int(printed.width));
  page.Put(u"height", Int(printed.height));
  page.Put(u"viewCx", Num((x1 + x2) / 2));
  page.Put(u"viewCy", Num((y1 + y2) / 2));
  page.Put(u"viewDx", Num(x2 - x1));
  page.Put(u"viewDy", Num(y2 - y1));
  HandleSink sink;
  ASSERT_GT(page.Int(u"WriteImage", {sink.Arg()}), 0);
  DecodedPicture picture;
  ASSERT_TRUE(DecodePng(sink.bytes, picture));
  ASSERT_EQ(picture.width, printed.width);
  ASSERT_EQ(picture.height, printed.height);
  // Compared inside a border of 2 pixels, a pixel of rounding either way.
  const int W = printed.width, H = printed.height;
  double best = 1e300;
  int within = 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      double sum = 0;
      int close = 0;
      for (int y = 2; y < H - 2; ++y)
        for (int x = 2; x < W - 2; ++x) {
          const uint32_t a = printed.At(x + dx, y + dy), b = picture.Pixel(x, y);
          int worst = 0;
          for (int shift : {0, 8, 16})
            worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                             static_cast<int>((b >> shift) & 0xFF)));
          sum += worst;
          close += worst <= 24;
        }
      const double mean = sum / ((W - 4) * (H - 4));
      if (mean < best) best = mean, within = close;
    }
  EXPECT_LT(best, 4.0) << "mean of the largest channel difference";
  EXPECT_GT(within, (W - 4) * (H - 4) * 97 / 100);
}
