// The INI form of the image catalogue: the lines its writer puts down, and
// a catalogue read back from them (paths with blanks quoted, short lines
// skipped, colours in their RGB text).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "util/HxIniFile.h"
#include "util/HxWideText.h"
#include "wide/KvtWai.h"

namespace {

// Widens byte by byte without decoding UTF-8, so it is correct only for ASCII text, such as the
// INI paths built here.
std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Deletes what an earlier run left under this name, so the path returned has a folder but no file.
// The missing-file check depends on that. An empty KVT_TEST_TMP counts as unset and falls back to
// /tmp.
std::string IniPath(const char* name) {
  const char* tmp = std::getenv("KVT_TEST_TMP");
  const std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/wai-ini";
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/" + name;
  std::filesystem::remove(path);
  return path;
}

// Zeroing the whole struct gives fields a test leaves alone a known value, such as the Hide of 0
// that ends the Image-3 line.
_KvtWaiImage Image(int type, int we) {
  _KvtWaiImage e;
  std::memset(&e, 0, sizeof e);
  e.WE = we;
  e.Header.biSize = 40;
  e.Header.biWidth = 640;
  e.Header.biHeight = 480;
  e.Frame.CoordType = static_cast<uint8_t>(type);
  return e;
}

}  // namespace

// Checks the written text first and the catalogue read back second, so that a writer and a reader
// sharing the same mistake cannot pass by agreeing with each other.
TEST(KvtWaiIni, WrittenLinesReadBack) {
  const std::string file = IniPath("catalogue.ini");
  const std::u16string path = U16(file);
  KvtWai wai;
  while (wai.GetLayerCount() > 2) wai.RemoveLayer(wai.GetLayerCount() - 1, TRUE);
  wai.SetCacheSize(24);
  KvtWaiLayer& l = *wai.GetLayer(0);
  l.SetTitle(u"Aerial");
  // Red is the low byte: 0x1E, 0x14, 0x0A is written as 30, 20, 10.
  l.m_Color = 0x0A141E;
  l.m_Blend = 1;
  l.m_Alpha = 60;
  l.m_ScaleDispControl = {1, 25000.0f, 0.0f};
  _KvtWaiImage plane = Image(1, 7);
  // Quarters and halves are exact both in binary and in three decimals, so these values can be
  // compared for equality after the trip through text.
  plane.Frame.RectQP[0].x = 100.25;
  plane.Frame.RectQP[0].y = 200.5;
  plane.Frame.RectQP[2].x = 300.25;
  plane.Frame.RectQP[2].y = 400.5;
  plane.Frame.RectKei = 9;
  plane.Hide = 1;
  // The path goes into the pool of the level that will hold the entry, as an entry's Path is an
  // offset into that pool.
  l.SetImagePath(&plane, u"/maps/a sheet.tif");
  l.AppendEntry(plane);
  _KvtWaiImage deg = Image(2, 8);
  deg.Frame.DegQP[0].x = 139.5;
  deg.Frame.DegQP[0].y = 35.25;
  deg.Frame.DegQP[2].x = 139.75;
  deg.Frame.DegQP[2].y = 35.5;
  l.SetImagePath(&deg, u"/maps/b.png");
  l.AppendEntry(deg);
  _KvtWaiImage paper = Image(3, 9);
  paper.Frame.PaperSize.x = 420;
  paper.Frame.PaperSize.y = 297;
  // Only x is set: the line carries a single resolution, and the reader is expected to put it in y
  // as well.
  paper.Frame.PaperResolution.x = 300;
  paper.Frame.PaperScaleDenomi = 5000;
  paper.Frame.PaperOrigin.x = 10;
  paper.Frame.PaperOrigin.y = 20;
  l.SetImagePath(&paper, u"/maps/c.png");
  l.AppendEntry(paper);
  ASSERT_TRUE(wai.WriteIni(path));

  // The fallback text makes an absent key distinct from one with an empty value.
  auto value = [&](const char16_t* section, const char16_t* key) {
    return HxIniRead(path, section, key).value_or(u"(missing)");
  };
  EXPECT_EQ(value(u"KvtWaiLayer", u"LayerNum"), u"2");
  EXPECT_EQ(value(u"Cache", u"Cache"), u"24");
  // After the four corner coordinates come WE, RectKei and Hide. The paper line below has no
  // RectKei and ends with WE and Hide.
  EXPECT_EQ(value(u"KvtWaiLayer-1", u"Image-1"),
            u"\"/maps/a sheet.tif\" 1   640   480         100.250         200.500         300.250         400.500 7 9 1");
  EXPECT_EQ(value(u"KvtWaiLayer-1", u"Image-3"),
            u"/maps/c.png 3   640   480         420.000         297.000         300.000        5000.000"
            u"          10.000          20.000 9 0");
  EXPECT_EQ(value(u"KvtWaiLayer-1", u"Color"), u"RGB( 30: 20: 10)");
  // The Alpha key holds m_Blend, while m_Alpha goes under AlphaLevel.
  EXPECT_EQ(value(u"KvtWaiLayer-1", u"Alpha"), u"1");
  EXPECT_EQ(value(u"KvtWaiLayer-1", u"AlphaLevel"), u"60");
  EXPECT_EQ(value(u"KvtWaiLayer-1", u"MinScaleDenomi"), u"25000");
  EXPECT_EQ(value(u"KvtWaiLayer-2", u"Title"), u"(missing)");

  KvtWai back;
  ASSERT_EQ(back.ReadIni(path), 1);
  EXPECT_EQ(back.GetLayerCount(), 2);
  EXPECT_EQ(back.GetCacheSize(), 24);
  const KvtWaiLayer& b = *back.GetLayer(0);
  EXPECT_EQ(b.GetTitle(), u"Aerial");
  EXPECT_EQ(b.m_Color, 0x0A141Eu);
  EXPECT_EQ(b.m_Blend, 1);
  EXPECT_EQ(b.m_Alpha, 60);
  EXPECT_EQ(b.m_ScaleDispControl.MinDenomi, 25000.0f);
  ASSERT_EQ(b.GetImageCount(), 3);
  EXPECT_EQ(std::u16string(b.GetImagePath(b.GetImage(0))), u"/maps/a sheet.tif");
  EXPECT_EQ(b.GetImage(0)->Hide, 1);
  EXPECT_EQ(b.GetImage(0)->WE, 7);
  EXPECT_EQ(b.GetImage(0)->Frame.RectKei, 9u);
  EXPECT_EQ(+b.GetImage(0)->Frame.RectQP[2].y, 400.5);
  EXPECT_EQ(b.GetImage(1)->Frame.CoordType, 2);
  EXPECT_NEAR(+b.GetImage(1)->Frame.DegQP[2].x, 139.75, 1e-9);
  EXPECT_EQ(+b.GetImage(2)->Frame.PaperOrigin.y, 20.0);
  EXPECT_EQ(+b.GetImage(2)->Frame.PaperResolution.y, 300.0);
  EXPECT_EQ(b.GetImage(2)->WE, 9);
}

TEST(KvtWaiIni, MissingFileAndMalformedLines) {
  KvtWai wai;
  EXPECT_EQ(wai.ReadIni(U16(IniPath("none.ini"))), 0);
  const std::string file = IniPath("odd.ini");
  // Image-4 has just eight tokens (path, type, width, height, four coordinates) and is still
  // accepted, so the numbers after the coordinates are optional for type 1.
  std::ofstream(file) << "[KvtWaiLayer]\nLayerNum=99999999\n[KvtWaiLayer-1]\nImage-1=short 1 2 3\n"
                         "Image-2=x.png 7 1 1 1 1 1 1\nImage-3=y.png 3 1 1 1 1 1 1 1\nImage-4=z.png 1 1 1 0 0 5 5\n"
                         "Image-6=after.png 1 1 1 0 0 5 5\nColor=RGB(1:2)\nTpColor=R1 G2 B3\n";
  // Lines that are skipped do not make the read fail.
  ASSERT_EQ(wai.ReadIni(U16(file)), 1);
  EXPECT_EQ(wai.GetLayerCount(), 1024);  // the count is capped
  const KvtWaiLayer& l = *wai.GetLayer(0);
  ASSERT_EQ(l.GetImageCount(), 1);  // short, unknown type, paper with 9 tokens skipped; stops at the gap
  EXPECT_EQ(std::u16string(l.GetImagePath(l.GetImage(0))), u"z.png");
  EXPECT_EQ(l.m_Color, 0x808080u);  // two numbers leave the colour
  // The numbers are picked out whatever letters surround them: 1, 2, 3 become red 0x01, green
  // 0x02, blue 0x03.
  EXPECT_EQ(l.m_ColorTP, 0x030201u);
}
