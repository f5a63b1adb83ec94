// "KvtSv1.AutoRv" as viewer pages call it: loading, layer states, the scale
// of a rectangle, GetMap pictures written to host handles and panned over
// the world sample.
#include <gtest/gtest.h>

#include <cstdio>
#include <utility>

#include "AutoExTestKit.h"
#include "project/KvtDispMode.h"
#include "project/KvtDispModeLayer.h"
#include "project/KvtMgr.h"
#include "support/TestDataPath.h"
#include "server/CKvtSvAutoEx.h"
#include "server/CKvtSvAutoRv.h"
#include "server/ServerShared.h"

using namespace autotest;
using namespace extest;

namespace {

const std::u16string kEsc(1, u'\x1b');

class AutoRvTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir = TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    path = WriteExProject(dir);
  }
  LogCapture log;
  std::string dir, path;
  ExObject page{u"KvtSv1.AutoRv"};
};

}  // namespace

TEST_F(AutoRvTest, LoadsAndAnswersItsExtentAndScale) {
  EXPECT_EQ(page.Num(u"CalcScaleDenomi", {Num(0), Num(0), Num(1000), Num(0), Int(378), Int(0)}), 0);
  EXPECT_EQ(page.Num(u"getAllArea", {Int(2)}), 0);
  ASSERT_TRUE(page.Int(u"LoadKvtMgr", {Text(U16(path).c_str()), Int(0)}));
  EXPECT_NEAR(page.Num(u"CalcScaleDenomi", {Num(0), Num(0), Num(1000), Num(0), Int(378), Int(0)}), 9998.75, 1e-3);
  EXPECT_EQ(page.Num(u"getAllArea", {Int(2)}), 1000);
  EXPECT_EQ(page.Num(u"getAllArea", {Int(7)}), 750);
  EXPECT_EQ(page.Int(u"GetNumOfLayer", {Int(0)}), 2);
  const std::u16string info = page.Text(u"GetLayerInfo", {Int(1), Int(0)});
  EXPECT_EQ(info.substr(0, 7), u"Cities" + kEsc);
  EXPECT_EQ(info.substr(info.size() - 2), kEsc + u"1");
  EXPECT_EQ(page.Text(u"GetLayerInfo", {Int(5), Int(0)}), u"");
  EXPECT_FALSE(page.Int(u"LoadKvtMgr", {Text(U16(dir + "/none.kvt").c_str()), Int(0)}));
  EXPECT_EQ(page.Int(u"GetNumOfLayer", {Int(0)}), 0);
}

TEST_F(AutoRvTest, LoadingFitsTheWholeExtentInsideTheOutput) {
  // The project's extent is 1000 x 750 m. The view keeps it whole and grows
  // along one axis to the output's proportions: by the smaller of the two
  // pixel-per-millimetre ratios, so every part of the extent is drawn.
  const struct { double w, h, dx, dy; } cases[] = {
      {500, 500, 1000, 1000},  // square output: the height grows
      {400, 600, 1000, 1500},  // tall output: the height grows more
      {800, 300, 2000, 750},   // wide output: the width grows
  };
  for (const auto& c : cases) {
    ExObject rv(u"KvtSv1.AutoRv");
    auto* object = rv.As<CKvtSvAutoRv>();
    object->m_rcOut = _FRECT(0, 0, c.w, c.h);
    ASSERT_TRUE(rv.Int(u"LoadKvtMgr", {Text(U16(path).c_str()), Int(0)}));
    EXPECT_NEAR(object->m_View.width, c.dx, 1e-6) << c.w << " x " << c.h;
    EXPECT_NEAR(object->m_View.height, c.dy, 1e-6) << c.w << " x " << c.h;
    EXPECT_NEAR(object->m_View.cx, 500, 1e-9);
    EXPECT_NEAR(object->m_View.cy, 375, 1e-9);
    // The scale follows the view's width over the output's width at 96 dpi.
    EXPECT_NEAR(rv.Num(u"getScaleDenomi"), c.dx / (c.w / 96.0 * 0.0254), 1e-6);
  }
}

TEST_F(AutoRvTest, LayerStatesInEscapeSeparatedPairs) {
  ASSERT_TRUE(page.Int(u"LoadKvtMgr", {Text(U16(path).c_str()), Int(0)}));
  EXPECT_EQ(page.Text(u"SetLayerState", {Text((u"1" + kEsc + u"0" + kEsc + u"99" + kEsc + u"1").c_str()), Int(0)}),
            u"1" + kEsc + u"0");
  EXPECT_EQ(page.Text(u"GetLayerState", {Int(0)}), u"Base" + kEsc + u"1" + kEsc + u"Cities" + kEsc + u"0");
  EXPECT_EQ(page.Text(u"SetLayerState", {Text((u"1" + kEsc + u"1" + kEsc + u"0").c_str()), Int(0)}),
            u"1" + kEsc + u"1");
  // The base layer (layer 0) is drawn whatever its switch: its hide is not applied.
  EXPECT_EQ(page.Text(u"SetLayerState", {Text((u"0" + kEsc + u"0" + kEsc + u"1" + kEsc + u"0").c_str()), Int(0)}),
            u"1" + kEsc + u"0");
  EXPECT_EQ(page.Text(u"GetLayerState", {Int(0)}), u"Base" + kEsc + u"1" + kEsc + u"Cities" + kEsc + u"0");
}

TEST_F(AutoRvTest, GetMapStretchesTheRectangleOntoItsBackground) {
  ASSERT_TRUE(page.Int(u"LoadKvtMgr", {Text(U16(path).c_str()), Int(0)}));
  HandleSink png;
  const int n = page.Int(u"GetMap", {png.Arg(), Num(0), Num(0), Num(200), Num(100), Num(0), Int(400), Int(400),
                                     Int(1), Text(u"0x00FF00"), Num(0), Text(u"image/png"), Int(0)});
  ASSERT_GT(n, 0);
  EXPECT_NEAR(page.Num(u"getScaleDenomi"), 200 / (400 / 96.0 * 25.4 / 1000), 1e-9);
  DecodedPicture picture;
  ASSERT_TRUE(DecodePng(png.bytes, picture));
  EXPECT_EQ(picture.width, 400);
  EXPECT_EQ(picture.height, 400);
  EXPECT_EQ(picture.colourType, 6);  // RGBA: the green background is transparent
  HandleSink jpeg;
  ASSERT_GT(page.Int(u"GetMap", {jpeg.Arg(), Num(0), Num(0), Num(200), Num(100), Num(0), Int(400), Int(400), Int(1),
                                 Text(u"0x00FF00"), Num(0), Text(u"image/jpeg"), Int(0)}),
            0);
  DecodedPicture green;
  ASSERT_TRUE(DecodeJpeg(jpeg.bytes, green));
  const uint32_t p = green.Pixel(5, 5);
  EXPECT_GT((p >> 8) & 0xFF, 200u);
  EXPECT_LT((p >> 16) & 0xFF, 60u);
  // Sizes outside 33..16000 and foreign handles are refused.
  EXPECT_EQ(page.Int(u"GetMap", {png.Arg(), Num(0), Num(0), Num(200), Num(100), Num(0), Int(20000), Int(400), Int(0),
                                 Text(u""), Num(0), Text(u""), Int(0)}),
            0);
  EXPECT_EQ(page.Int(u"GetMap", {I8(2), Num(0), Num(0), Num(200), Num(100), Num(0), Int(100), Int(100), Int(0),
                                 Text(u""), Num(0), Text(u""), Int(0)}),
            0);
}

// The project's display modes titled "without background" and "with
// background", chosen by the noBackground switch, bring their layer switches
// along: records named by the layer's folder path, as project files hold them.
TEST_F(AutoRvTest, GetMapTakesTheLayerSwitchesOfTheTitledModes) {
  const std::string modes = WriteExProjectWith(dir, "modes.kvt", [](KvtMgr& project) {
    for (const auto& [title, status] : {std::pair{u"背景なし", 2}, std::pair{u"背景あり", 1}}) {
      auto* mode = new KvtDispMode;
      mode->SetTitle(title);
      LayerDispMode record;
      record.m_strTitle = u"\\Cities";
      record.m_nStatus = status;
      mode->AddLayerDispMode(record);
      project.AddDispMode(mode, 0);
    }
  });
  ASSERT_TRUE(page.Int(u"LoadKvtMgr", {Text(U16(modes).c_str()), Int(0)}));
  const struct {
    int noBackground;
    const char16_t* cities;
  } cases[] = {{1, u"0"}, {0, u"1"}, {1, u"0"}};
  for (const auto& c : cases) {
    HandleSink png;
    ASSERT_GT(page.Int(u"GetMap", {png.Arg(), Num(0), Num(0), Num(200), Num(100), Num(0), Int(64), Int(48),
                                   Int(c.noBackground), Text(u""), Num(0), Text(u"image/png"), Int(0)}),
              0);
    EXPECT_EQ(page.Text(u"GetLayerState", {Int(0)}), u"Base" + kEsc + u"1" + kEsc + u"Cities" + kEsc + c.cities)
        << c.noBackground;
  }
}

TEST_F(AutoRvTest, LegendImagesOfBitmapPointPatterns) {
  HandleSink sink;
  EXPECT_EQ(page.Int(u"getLegendImage", {sink.Arg(), Text(u"Squares"), Int(3), Int(1), Int(0), Int(0), Int(0)}), 0);
  ASSERT_TRUE(page.Int(u"LoadKvtMgr", {Text(U16(path).c_str()), Int(0)}));
  int w = 0, h = 0;
  VARIANT pw, ph;
  pw.vt = ph.vt = VT_BYREF | VT_I4;
  pw.byref = &w;
  ph.byref = &h;
  ASSERT_GT(page.Int(u"getLegendImage", {sink.Arg(), Text(u"Squares"), Int(3), Int(2), pw, ph, Int(0)}), 0);
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 8);
  DecodedPicture legend;
  ASSERT_TRUE(DecodePng(sink.bytes, legend));
  EXPECT_EQ(legend.Pixel(4, 4), 0x0000FFu);  // key 2 is blue
  HandleSink none;
  EXPECT_EQ(page.Int(u"getLegendImage", {none.Arg(), Text(u"Squares"), Int(2), Int(2), Int(0), Int(0), Int(0)}), 0);
  EXPECT_EQ(page.Int(u"getLegendImage", {none.Arg(), Text(u"Squares"), Int(3), Int(77), Int(0), Int(0), Int(0)}), 0);
  EXPECT_TRUE(none.bytes.empty());
}

// The viewer over the world sample: a rectangle moved east by a tenth of its
// width gives the same picture moved left by a tenth of its pixels.
TEST_F(AutoRvTest, PansOverTheWorldSample) {
  ASSERT_TRUE(page.Int(u"LoadKvtMgr", {Text(U16(KvtTestDataPath("project/world-110m-plain/world.kvt").string()).c_str()), Int(0)}));
  auto map = [&](double x1) {
    HandleSink png;
    EXPECT_GT(page.Int(u"GetMap", {png.Arg(), Num(x1), Num(30), Num(x1 + 40), Num(60), Num(0), Int(400), Int(300),
                                   Int(0), Text(u""), Num(0), Text(u"image/png"), Int(0)}),
              0);
    DecodedPicture picture;
    EXPECT_TRUE(DecodePng(png.bytes, picture));
    return picture;
  };
  const DecodedPicture west = map(0), east = map(4);
  ASSERT_EQ(west.width, 400);
  ASSERT_EQ(east.width, 400);
  int same = 0, inked = 0;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 360; ++x) {
      same += east.Pixel(x, y) == west.Pixel(x + 40, y);
      inked += west.Pixel(x + 40, y) != west.Pixel(0, 0);
    }
  EXPECT_GT(inked, 360 * 300 / 4) << "land and borders fill the window";
  EXPECT_GT(same, 360 * 300 * 98 / 100);
}

// The background colour a page names ("0xRRGGBB") is the colour of every
// pixel that nothing is drawn on, as libpng reads the PNG: each channel on
// its own, over values that tell red from blue.
TEST_F(AutoRvTest, GetMapPaintsTheNamedBackgroundColour) {
  ASSERT_TRUE(page.Int(u"LoadKvtMgr", {Text(U16(path).c_str()), Int(0)}));
  const uint32_t colours[] = {0xFF0000, 0x0000FF, 0x00FF00, 0x123456, 0xFEDCBA, 0x010203, 0x80FF01, 0xFFFFFF, 0x000000};
  for (const uint32_t rgb : colours) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", rgb);
    SCOPED_TRACE(text);
    HandleSink png;
    // A view far from the project's features: the background alone.
    ASSERT_GT(page.Int(u"GetMap", {png.Arg(), Num(-5e6), Num(-5e6), Num(-5e6 + 200), Num(-5e6 + 100), Num(0), Int(64),
                                   Int(48), Int(0), Text(U16(text).c_str()), Num(0), Text(u"image/png"), Int(0)}),
              0);
    DecodedPicture picture;
    ASSERT_TRUE(DecodePng(png.bytes, picture));
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{63, 47}, std::pair{31, 20}})
      EXPECT_EQ(picture.Pixel(x, y), rgb) << x << "," << y;
  }
}

// Each class counts its own sessions: two viewers and one AutoEx object
// raise the viewers' count by two and the AutoEx count by one, and the
// viewers' start lines carry their count.
TEST(AutoRvSessions, CountedApartFromTheOtherClasses) {
  LogCapture log;
  const int level = ServerDebugLevel();
  ServerSetDebugLevel(1);
  const int viewers = CKvtSvAutoRv::SessionCount(), maps = CKvtSvAutoEx::SessionCount();
  {
    ExObject first(u"KvtSv1.AutoRv");
    ExObject ex(u"KvtSv1.AutoEx");
    ExObject second(u"KvtSv1.AutoRv");
    EXPECT_EQ(CKvtSvAutoRv::SessionCount(), viewers + 2);
    EXPECT_EQ(CKvtSvAutoEx::SessionCount(), maps + 1);
    char line[64];
    std::snprintf(line, sizeof line, "ID:%05u CKvtSvAutoRv Start...<Sessions:%d>",
                  static_cast<unsigned>(second.As<CKvtSvAutoRv>()->m_nSerial), viewers + 2);
    EXPECT_TRUE(log.Has(line)) << line;
    EXPECT_GT(second.As<CKvtSvAutoRv>()->m_nSerial, ex.As<CKvtSvAutoEx>()->m_nSerial);
  }
  EXPECT_EQ(CKvtSvAutoRv::SessionCount(), viewers);
  EXPECT_EQ(CKvtSvAutoEx::SessionCount(), maps);
  ServerSetDebugLevel(level);
}
