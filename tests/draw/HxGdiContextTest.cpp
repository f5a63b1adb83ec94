#include <gtest/gtest.h>

#include <string>

#include "draw/HxGdiContext.h"
#include "draw/HxGdiGraphics.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdiplus/GdipGraphics.h"
#include "util/HxConf.h"
#include "util/HxTestDir.h"

namespace {

// A settings file of its own per test; the process-wide defaults the
// context changes are put back afterwards.
class HxGdiSettings : public ::testing::Test {
 protected:
  void SetUp() override { HxConfSetTarget(m_dir.WPath("s.ini").c_str()); }
  void TearDown() override {
    HxConfSetTarget(u"@None");
    HxGdiContext::SetDefaultInterpolationMode(7);
    HxGdiContext::SetStretchCopyFirst(1);
  }
  void WriteIni(const std::string& text) { m_dir.Write("s.ini", text); }
  std::string Ini() const { return m_dir.Read("s.ini"); }
  HxTestDir m_dir;
};

struct Switches {
  int hxgdi, line, pol, image, font, noPrint;
};

Switches Of(const HxGdiContext& c) { return {c.HxGdi, c.LineDraw, c.PolFill, c.ImageDraw, c.AntiAliasFont, c.NoPrint}; }

}  // namespace

TEST_F(HxGdiSettings, ConstructionHasEveryDrawingSwitchOn) {
  HxGdiContext c;
  const Switches s = Of(c);
  EXPECT_EQ(s.hxgdi + s.line + s.pol + s.image + s.font, 5);
  EXPECT_EQ(s.noPrint, 0);
  EXPECT_EQ(c.GetStartCount(), 0);
}

TEST_F(HxGdiSettings, NoSectionDrawsLinesAndTextsWithGdi) {
  WriteIni("[Other]\nx=1\n");
  HxGdiContext c;
  c.Startup();
  const Switches s = Of(c);
  EXPECT_EQ(s.hxgdi, 1);
  EXPECT_EQ(s.line, 0);
  EXPECT_EQ(s.pol, 1);
  EXPECT_EQ(s.image, 1);
  EXPECT_EQ(s.font, 0);
  EXPECT_EQ(s.noPrint, 0);
  const struct { int n, v; } params[] = {{10, 0}, {30, 3}, {31, 1}, {32, 1}, {40, 1},
                                         {41, 0}, {42, 24}, {43, 128}, {44, 1}, {7, 0}, {99, 0}};
  for (const auto& p : params) EXPECT_EQ(c.GetParam(p.n), p.v) << p.n;
  c.Shutdown();
  EXPECT_EQ(c.GetStartCount(), 0);
}

TEST_F(HxGdiSettings, NothingIsWrittenUnlessSaveOnShutdownIsOne) {
  const std::string before = "[HxGdi]\nPolFill=0\n";
  WriteIni(before);
  {
    HxGdiContext c;
    c.Startup();
    EXPECT_EQ(c.PolFill, 0);
    c.Shutdown();
  }
  EXPECT_EQ(Ini(), before);
}

TEST_F(HxGdiSettings, LastShutdownSavesTheWholeSectionWhenAsked) {
  WriteIni("[HxGdi]\nSaveOnShutdown=1\nParam7=5\nStray=9\n[Other]\nx=1\n");
  HxGdiContext c;
  c.Startup();
  c.Startup();
  c.Shutdown();  // count 2 -> 1: nothing saved yet
  EXPECT_EQ(HxConfGetInt(u"HxGdi", u"LineDraw", -1), -1);
  c.Shutdown();
  const char16_t* keys[] = {u"HxGdi", u"LineDraw", u"PolFill", u"ImageDraw", u"AntiAliasFont", u"NoPrint",
                            u"Param7", u"Param10", u"Param30", u"Param31", u"Param32", u"Param40",
                            u"Param41", u"Param42", u"Param43", u"Param44", u"SaveOnShutdown"};
  for (const char16_t* k : keys) EXPECT_NE(HxConfGetInt(u"HxGdi", k, -12345), -12345);
  EXPECT_EQ(HxConfGetInt(u"HxGdi", u"LineDraw", -1), 0);
  EXPECT_EQ(HxConfGetInt(u"HxGdi", u"Param7", -1), 5);
  EXPECT_EQ(HxConfGetInt(u"HxGdi", u"Param43", -1), 128);
  EXPECT_EQ(HxConfGetInt(u"HxGdi", u"Stray", -1), -1);
  EXPECT_EQ(HxConfGetInt(u"Other", u"x", -1), 1);
  // A shutdown with the count at 0 saves nothing.
  WriteIni("[HxGdi]\nSaveOnShutdown=1\n");
  c.Shutdown();
  EXPECT_EQ(Ini(), "[HxGdi]\nSaveOnShutdown=1\n");
}

TEST_F(HxGdiSettings, ParametersEnterAndAbsentValuesAreIgnored) {
  const struct {
    const char* ini;
    int n, expect;
  } cases[] = {
      {"[HxGdi]\nParam7=5\n", 7, 5},
      {"[HxGdi]\nParam7=-9999999\n", 7, 0},
      {"[HxGdi]\nParam42=-9999999\n", 42, 24},
      {"[HxGdi]\nParam42=30\n", 42, 30},
  };
  for (const auto& k : cases) {
    WriteIni(k.ini);
    HxGdiContext c;
    c.Startup();
    EXPECT_EQ(c.GetParam(k.n), k.expect) << k.ini;
  }
}

TEST_F(HxGdiSettings, IsEnabledFollowsTheMasterSwitch) {
  WriteIni("[HxGdi]\nHxGdi=0\n");
  HxGdiContext c;
  c.Startup();
  EXPECT_EQ(c.IsEnabled(), 0);
}

TEST_F(HxGdiSettings, NewGraphicsTakeTheParameters) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateCompatibleBitmap(dc, 8, 8);
  SelectObject(dc, bm);
  const struct {
    const char* ini;
    int interpolation, hint, copyFirst;
  } cases[] = {
      {"[HxGdi]\nParam30=4\nParam40=3\n", 7, 3, 1},
      {"[HxGdi]\nParam30=0\nParam40=0\n", 3, 4, 1},
      {"[HxGdi]\nParam30=2\nParam40=9\nParam32=2\n", 4, 2, 0},
      {"[HxGdi]\nParam32=3\n", 7, 3, 1},
  };
  for (const auto& k : cases) {
    HxGdiContext::SetDefaultInterpolationMode(7);
    WriteIni(k.ini);
    HxGdiContext c;
    c.Startup();
    HxGdiGraphics* g = c.CreateGraphics(dc);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->GetInterpolationMode(), k.interpolation) << k.ini;
    EXPECT_EQ(g->GetTextRenderingHint(), k.hint) << k.ini;
    EXPECT_EQ(g->GetSmoothingMode(), 4);
    EXPECT_EQ(g->GetCompositingQuality(), 2);
    EXPECT_EQ(HxGdiContext::GetStretchCopyFirst(), k.copyFirst) << k.ini;
    delete g;
  }
  DeleteDC(dc);
  DeleteObject(bm);
}

TEST_F(HxGdiSettings, GraphicsOnAnImageOwnsIt) {
  HxGdiContext c;
  auto* image = new Gdiplus::Bitmap(4, 4);
  HxGdiGraphics* g = c.CreateGraphicsOnImage(image);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->GetTargetImage(), image);
  delete g;  // deletes the image (the sanitizers report a leak or a double delete)
  EXPECT_EQ(c.CreateGraphicsOnImage(nullptr), nullptr);
  EXPECT_EQ(c.CreateGraphics(nullptr), nullptr);
}

TEST_F(HxGdiSettings, ProcessContextIsMadeOnceAndDestroyed) {
  HxGdiContext* a = HxGdiContext::Get();
  EXPECT_EQ(HxGdiContext::Get(), a);
  a->Startup();
  EXPECT_EQ(a->GetStartCount(), 1);
  HxGdiContext::Destroy();
  HxGdiContext* b = HxGdiContext::Get();
  EXPECT_EQ(b->GetStartCount(), 0);
  HxGdiContext::Destroy();
}

TEST_F(HxGdiSettings, GraphicsOnADibDrawIntoItsPixels) {
  HxGdiContext c;
  std::vector<uint8_t> block(40 + 12 * 3, 0xFF);  // 3 x 3 at 24 bits: rows of 12 bytes
  auto* h = reinterpret_cast<BITMAPINFOHEADER*>(block.data());
  *h = BITMAPINFOHEADER{};
  h->biSize = 40;
  h->biWidth = 3;
  h->biHeight = 3;
  h->biPlanes = 1;
  h->biBitCount = 24;
  HxGdiGraphics* g = c.CreateGraphicsOnDib(h);
  ASSERT_NE(g, nullptr);
  Gdiplus::SolidBrush red(Gdiplus::Color(255, 255, 0, 0));
  g->SetSmoothingMode(Gdiplus::SmoothingModeNone);
  EXPECT_EQ(g->FillRect(&red, 0, 0, 1, 1), 1);  // the top-left pixel: the last stored row
  delete g;
  const uint8_t* top = block.data() + 40 + 12 * 2;
  EXPECT_EQ(top[0], 0);
  EXPECT_EQ(top[2], 255);
  EXPECT_EQ(block[40], 0xFF);  // the bottom row is untouched
  h->biBitCount = 8;
  EXPECT_EQ(c.CreateGraphicsOnDib(h), nullptr);
}

// The settings are read when the layer starts from no users: a file changed
// while it runs is seen by the start after its last user stopped it.
TEST_F(HxGdiSettings, AChangedFileIsSeenByTheNextFirstStartup) {
  WriteIni("[HxGdi]\nPolFill=0\nLineDraw=1\nParam7=3\n");
  HxGdiContext c;
  c.Startup();
  EXPECT_EQ(c.PolFill, 0);
  EXPECT_EQ(c.GetParam(7), 3);
  WriteIni("[Other]\nPolFill=0\n[hxgdi]\npolfill = 1\nPARAM7=\"5\"\nParam7=6\nParam8=-9999999\nParam9=12x\n");
  c.Startup();  // a second user: nothing is read
  EXPECT_EQ(c.PolFill, 0);
  EXPECT_EQ(c.LineDraw, 1);
  c.Shutdown();
  c.Shutdown();
  c.Startup();
  EXPECT_EQ(c.PolFill, 1);
  EXPECT_EQ(c.LineDraw, 0);
  EXPECT_EQ(c.GetParam(7), 5);  // the first of a repeated key, unquoted
  EXPECT_EQ(c.GetParam(8), 0);  // -9999999 is no value
  EXPECT_EQ(c.GetParam(9), 12);
  EXPECT_EQ(c.GetParam(30), 3);
  c.Shutdown();
}

// Objects that start the layer one after another, none alive between them,
// find the section read while the settings in use stay: a value changed in
// the context since (here by hand) is not read over; a whole new file is.
TEST_F(HxGdiSettings, TheSectionIsReadOncePerVersionOfTheSettings) {
  WriteIni("[HxGdi]\nPolFill=0\n");
  HxGdiContext c;
  c.Startup();
  EXPECT_EQ(c.PolFill, 0);
  c.Shutdown();
  c.PolFill = 7;
  c.Startup();
  EXPECT_EQ(c.PolFill, 7) << "the same settings: not read again";
  c.Shutdown();
  WriteIni("[HxGdi]\nPolFill=1\nLineDraw=1\n");
  c.Startup();
  EXPECT_EQ(c.PolFill, 1);
  EXPECT_EQ(c.LineDraw, 1);
  c.Shutdown();
}
