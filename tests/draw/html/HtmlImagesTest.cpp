#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "draw/html/HtmlDrawer.h"
#include "draw/html/HtmlFakeSurface.h"
#include "draw/html/HtmlImages.h"
#include "util/HxWideText.h"
#include "support/TestDataPath.h"
#include "util/HxTestDir.h"

#include <unistd.h>

namespace html {
namespace {

// The fixture folder, tests/data/draw/html, holds four-by-two.png: red,
// green, blue, magenta over black, white, magenta, grey.
std::filesystem::path FolderPath() { return KvtTestDataPath("draw/html"); }
std::u16string Folder() { return HxU16FromUtf8(FolderPath().string()); }

TEST(HtmlImages, LoadsPicturesInsideItsFolders) {
  HtmlFileImageLoader loader({Folder()});
  HtmlPicture p;
  ASSERT_TRUE(loader.Load(u"four-by-two.png", p));
  ASSERT_EQ(p.width, 4);
  ASSERT_EQ(p.height, 2);
  EXPECT_EQ(p.pixels[0], 0x0000FFu);  // red, rows from the top
  EXPECT_EQ(p.pixels[3], 0xFF00FFu);
  EXPECT_EQ(p.pixels[5], 0xFFFFFFu);
  EXPECT_TRUE(loader.Load(HxU16FromUtf8((FolderPath() / "four-by-two.png").string()), p));
  EXPECT_TRUE(loader.Load(u"sub/../four-by-two.png", p));
}

TEST(HtmlImages, RefusesNamesOutsideItsFoldersOnce) {
  const std::filesystem::path link = std::filesystem::temp_directory_path() / "kvt-html-link-test";
  std::filesystem::remove_all(link);
  std::filesystem::create_directories(link / "project");
  std::filesystem::create_directory_symlink("/etc", link / "project" / "etc");
  HtmlFileImageLoader loader({HxU16FromUtf8((link / "project").string()), Folder()});
  HtmlPicture p;
  for (const char16_t* name : {u"../../etc/passwd", u"/etc/hostname", u"etc/hostname", u"http://127.0.0.1/x.png",
                               u"file:///etc/hostname", u"../../../../../../../etc/passwd"}) {
    EXPECT_FALSE(loader.Load(name, p)) << HxUtf8FromU16(name);
    EXPECT_FALSE(loader.Load(name, p));  // logged once each
    EXPECT_EQ(loader.Resolve(name), "");
  }
  EXPECT_EQ(loader.Refused().size(), 6u);
  std::filesystem::remove_all(link);
  HtmlFileImageLoader none({});
  EXPECT_FALSE(none.Load(u"four-by-two.png", p));
}

TEST(HtmlImages, MalformedDibsAreRefused) {
  HtmlPicture p;
  std::vector<uint8_t> dib(40 + 4, 0);
  dib[0] = 40;
  dib[4] = 1;  // 1 x 1
  dib[8] = 1;
  dib[12] = 1;
  dib[14] = 32;
  EXPECT_TRUE(HtmlPictureFromDib(dib.data(), dib.size(), p));
  EXPECT_FALSE(HtmlPictureFromDib(dib.data(), dib.size() - 1, p));  // rows cut short
  dib[5] = 0x7F;                                                    // 32513 wide
  EXPECT_FALSE(HtmlPictureFromDib(dib.data(), dib.size(), p));
  EXPECT_FALSE(HtmlPictureFromDib(nullptr, 0, p));
}

// A 1-bit DIB of w x h (two colours, rows zero) with every row present.
std::vector<uint8_t> OneBitDib(int w, int h) {
  const size_t row = ((static_cast<size_t>(w) + 31) / 32) * 4;
  std::vector<uint8_t> dib(40 + 8 + row * static_cast<size_t>(h), 0);
  auto put32 = [&dib](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) dib[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  put32(0, 40);
  put32(4, static_cast<uint32_t>(w));
  put32(8, static_cast<uint32_t>(h));
  dib[12] = 1;
  dib[14] = 1;
  put32(32, 2);
  put32(44, 0xFFFFFF);
  return dib;
}

// A label's picture is taken up to 4096 pixels a side and 4,194,304 pixels in all.
TEST(HtmlImages, PicturesAreTakenUpTo4096ASideAnd4MegapixelsInAll) {
  const struct {
    int w, h;
    bool taken;
  } cases[] = {{4096, 1, true},    {4097, 1, false},   {1, 4096, true},     {1, 4097, false},
               {2048, 2048, true}, {2049, 2048, false}, {4096, 1024, true}, {4096, 1025, false}};
  for (const auto& c : cases) {
    const std::vector<uint8_t> dib = OneBitDib(c.w, c.h);
    HtmlPicture p;
    EXPECT_EQ(HtmlPictureFromDib(dib.data(), dib.size(), p), c.taken) << c.w << " x " << c.h;
    if (c.taken) EXPECT_EQ(p.width * p.height, c.w * c.h);
  }
}

struct PictureDrawer : Drawer16 {
  HtmlFileImageLoader loader{{Folder()}};
  PictureDrawer() { m_pImageLoader = &loader; }
};

// A block put on the surface: left, top, right, bottom.
std::tuple<int, int, int, int> Box(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// The draw pass of a text on a page of one colour, or on one that cannot be read.
FakeSurface DrawnOn(CPPHtmlDrawer& d, std::u16string_view text, COLORREF page, bool readable = true) {
  FakeSurface measured, drawn;
  drawn.page = page;
  drawn.readable = readable;
  const SIZE size = d.Layout(measured, text, RECT{0, 0, 0, 0}, kLayoutMeasure | kLayoutBaseFont);
  d.Layout(drawn, text, RECT{0, 0, size.cx, size.cy}, kLayoutBaseFont);
  return drawn;
}

constexpr COLORREF kPage = 0x030201;  // no pixel of four-by-two.png

TEST(HtmlImages, ImageTagsPlaceTheirPicture) {
  PictureDrawer d;
  Laid r = MeasureAndDraw(d, u"<img src=four-by-two.png>");
  EXPECT_EQ(r.size.cx, 5);
  EXPECT_EQ(r.size.cy, 2 + 1);  // a line of a picture alone is as high as the picture
  ASSERT_EQ(r.drawn.images.size(), 1u);  // the picture in one block
  EXPECT_EQ(Box(r.drawn.images[0]), std::make_tuple(0, 0, 4, 2));
  r = MeasureAndDraw(d, u"x<img src=four-by-two.png>");
  EXPECT_EQ(r.drawn.images[0].top, 16 - 4 - 2);  // on the baseline of the text

  r = MeasureAndDraw(d, u"<img src=four-by-two.png width=50% height=20>");
  EXPECT_EQ(r.size.cx, 3);
  ASSERT_EQ(r.drawn.images.size(), 1u);
  EXPECT_EQ(Box(r.drawn.images[0]), std::make_tuple(0, 0, 2, 20));

  // A closing form places the picture as the opening form does.
  for (const char16_t* closing : {u"</img src=four-by-two.png>", u"</bmp file=four-by-two.png>"}) {
    r = MeasureAndDraw(d, closing);
    EXPECT_EQ(r.size.cx, 5) << HxUtf8FromU16(closing);
    ASSERT_EQ(r.drawn.images.size(), 1u) << HxUtf8FromU16(closing);
    EXPECT_EQ(Box(r.drawn.images[0]), std::make_tuple(0, 0, 4, 2));
  }

  r = MeasureAndDraw(d, u"<img src=four-by-two.png style=s>");  // the shadow's 4 pixels
  EXPECT_EQ(r.size.cx, 4 + 4 + 1);

  // Magenta ends the first row and cuts the second: the block holds the page read back there.
  const std::u16string masked = u"<bmp file=four-by-two.png mask=#ff00ff>";
  FakeSurface page = DrawnOn(d, masked, kPage);
  ASSERT_EQ(page.images.size(), 1u);
  EXPECT_EQ(Box(page.images[0]), std::make_tuple(0, 0, 4, 2));
  EXPECT_EQ(page.lastPixels, (std::vector<COLORREF>{0x0000FF, 0x00FF00, 0xFF0000, kPage,  //
                                                    0x000000, 0xFFFFFF, kPage, 0x808080}));
  // A page that cannot be read takes the runs that show, row by row.
  page = DrawnOn(d, masked, kPage, false);
  ASSERT_EQ(page.images.size(), 3u);
  EXPECT_EQ(Box(page.images[0]), std::make_tuple(0, 0, 3, 1));
  EXPECT_EQ(Box(page.images[1]), std::make_tuple(0, 1, 2, 2));
  EXPECT_EQ(Box(page.images[2]), std::make_tuple(3, 1, 4, 2));

  r = MeasureAndDraw(d, u"<a href=x><img src=four-by-two.png></a>");
  ASSERT_EQ(d.LinkAreas().size(), 1u);
  EXPECT_EQ(d.LinkAreas()[0].strLinkTarget, u"x");

  r = MeasureAndDraw(d, u"<img src=four-by-two.png style=g>");
  ASSERT_EQ(r.drawn.lastPixels.size(), 8u);
  EXPECT_EQ(r.drawn.lastPixels[6], 0x696969u);  // magenta greyed: 0.299 x 255 + 0.114 x 255
}

// Picture file names keep the case they are written in (file systems here
// tell "Flag.PNG" from "flag.png"); the attribute names and the other values
// are read whatever their case.
TEST(HtmlImages, PictureNamesKeepTheirCase) {
  struct Names : HtmlImageLoader {
    std::vector<std::u16string> asked;
    bool Give(std::u16string_view name, HtmlPicture& out) {
      asked.emplace_back(name);
      out.width = 32, out.height = 32;
      out.pixels.assign(32 * 32, 0x0000FF);
      return true;
    }
    bool Load(std::u16string_view name, HtmlPicture& out) override { return Give(name, out); }
    bool LoadIcon(std::u16string_view name, int, int, HtmlPicture& out) override { return Give(name, out); }
  };
  const struct {
    const char16_t* tag;
    const char16_t* asked;
    int width;
  } cases[] = {{u"<IMG SRC=Pics/Flag.PNG WIDTH=50%>", u"Pics/Flag.PNG", 16},
               {u"<bmp File=\"My Pics/A.bmp\" Mask=RED>", u"My Pics/A.bmp", 32},
               {u"<icon file=Icons/Zoom.ICO width=16 height=16>", u"Icons/Zoom.ICO", 16},
               {u"<ilst src=Strip.BMP cx=16 cy=16 INDEX=3>", u"Strip.BMP", 16}};
  for (const auto& c : cases) {
    Names names;
    Drawer16 d;
    d.m_pImageLoader = &names;
    const Laid r = MeasureAndDraw(d, c.tag);
    ASSERT_EQ(names.asked.size(), 1u) << HxUtf8FromU16(c.tag);
    EXPECT_EQ(names.asked[0], c.asked);
    EXPECT_EQ(r.size.cx, c.width + 1) << HxUtf8FromU16(c.tag);
  }
}

TEST(HtmlImages, WhatCannotLoadTakesNoRoom) {
  PictureDrawer d;
  for (const char16_t* text : {u"<img src=missing.png>", u"<img src=\"../../etc/passwd\">", u"<img src=/etc/hostname>",
                               u"<img idres=101 src=four-by-two.png>", u"<img iddll=3 srcdll=x.dll>",
                               u"<img handle=12345>", u"<icon file=four-by-two.png>", u"<icon idres=7>",
                               u"<ilst src=four-by-two.png cx=2 cy=2 index=2>", u"<ilst src=four-by-two.png cx=0>",
                               u"<ilst index=0>",
                               u"<ilst src=four-by-two.png>", u"<string idres=5>",
                               u"<string iddll=3 srcdll=x.dll>"}) {
    const Laid r = MeasureAndDraw(d, text);
    EXPECT_EQ(r.size.cx, 1) << HxUtf8FromU16(text);
    EXPECT_TRUE(r.drawn.images.empty());
  }
  Drawer16 plain;  // no loader
  EXPECT_EQ(MeasureAndDraw(plain, u"<img src=four-by-two.png>").size.cx, 1);
}

// A 32-bit icon file of one w x h image: colour c, its left half cut out by the mask.
std::vector<uint8_t> IconFile(int w, int h, uint32_t c) {
  const size_t maskRow = ((w + 31) / 32) * 4;
  const size_t dib = 40 + static_cast<size_t>(w) * h * 4 + maskRow * h;
  std::vector<uint8_t> b(6 + 16 + dib, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
  };
  b[2] = 1, b[4] = 1;
  b[6] = static_cast<uint8_t>(w), b[7] = static_cast<uint8_t>(h), b[10] = 1, b[12] = 32;
  put32(14, static_cast<uint32_t>(dib));
  put32(18, 22);
  put32(22, 40), put32(26, w), put32(30, 2 * h), b[34] = 1, b[36] = 32;
  for (int i = 0; i < w * h; ++i) put32(62 + 4 * i, c);
  const size_t mask = 62 + static_cast<size_t>(w) * h * 4;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w / 2; ++x) b[mask + y * maskRow + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  return b;
}

TEST(HtmlImages, IconsReadTheirImageAndMask) {
  std::vector<uint8_t> ico = IconFile(16, 8, 0x00FF0000);  // red: the file's words hold blue in the low byte
  HtmlPicture p;
  ASSERT_TRUE(HtmlPictureFromIco(ico.data(), ico.size(), 16, 16, p));
  ASSERT_EQ(p.width, 16);
  ASSERT_EQ(p.height, 8);
  EXPECT_EQ(p.pixels[0], 0x0000FFu);
  ASSERT_EQ(p.clear.size(), 128u);
  EXPECT_EQ(p.clear[0], 1);
  EXPECT_EQ(p.clear[15], 0);
  // Cut short, a cursor, or an image that overruns the file: refused.
  EXPECT_FALSE(HtmlPictureFromIco(ico.data(), 21, 16, 16, p));
  std::vector<uint8_t> bad = ico;
  bad[2] = 2;
  EXPECT_FALSE(HtmlPictureFromIco(bad.data(), bad.size(), 16, 16, p));
  bad = ico;
  bad[17] = 0x7F;
  EXPECT_FALSE(HtmlPictureFromIco(bad.data(), bad.size(), 16, 16, p));
  bad = ico;
  bad[30] = 0xFF, bad[31] = 0x7F;  // a doubled height beyond the largest picture
  EXPECT_FALSE(HtmlPictureFromIco(bad.data(), bad.size(), 16, 16, p));

  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kvt-html-icon-test";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  {
    std::ofstream out(dir / "a.ico", std::ios::binary);
    out.write(reinterpret_cast<const char*>(ico.data()), static_cast<std::streamsize>(ico.size()));
  }
  struct IconDrawer : Drawer16 {
    HtmlFileImageLoader loader;
    explicit IconDrawer(const std::filesystem::path& d) : loader({HxU16FromUtf8(d.string())}) { m_pImageLoader = &loader; }
  } d(dir);
  Laid r = MeasureAndDraw(d, u"<icon file=a.ico>");  // at the icon size
  EXPECT_EQ(r.size.cx, 32 + 1);
  EXPECT_EQ(r.size.cy, 32 + 1);
  FakeSurface page = DrawnOn(d, u"<icon file=a.ico>", kPage);
  ASSERT_EQ(page.images.size(), 1u);
  EXPECT_EQ(Box(page.images[0]), std::make_tuple(0, 0, 32, 32));
  for (int y : {0, 31}) {  // the right half of each row shows, the page through the left
    EXPECT_EQ(page.lastPixels[y * 32 + 15], kPage);
    EXPECT_EQ(page.lastPixels[y * 32 + 16], 0x0000FFu);
  }
  page = DrawnOn(d, u"<icon file=a.ico>", kPage, false);
  ASSERT_EQ(page.images.size(), 32u);
  EXPECT_EQ(Box(page.images[31]), std::make_tuple(16, 31, 32, 32));
  r = MeasureAndDraw(d, u"<icon file=a.ico width=16 height=8>");
  EXPECT_EQ(r.size.cx, 16 + 1);
  ASSERT_EQ(r.drawn.images.size(), 1u);
  EXPECT_EQ(Box(r.drawn.images[0]), std::make_tuple(0, 0, 16, 8));
  r = MeasureAndDraw(d, u"<icon src=../a.ico>");
  EXPECT_EQ(r.size.cx, 1);
  std::filesystem::remove_all(dir);
}

TEST(HtmlImages, StripsDrawOneOfTheirImages) {
  // four-by-two.png as a strip of 2 x 1 images: cols 2, rows 2.
  PictureDrawer d;
  Laid r = MeasureAndDraw(d, u"<ilst src=four-by-two.png cx=2 cy=1 index=3>");
  EXPECT_EQ(r.size.cx, 2 + 1);
  ASSERT_EQ(r.drawn.images.size(), 1u);
  ASSERT_EQ(r.drawn.lastPixels.size(), 2u);
  EXPECT_EQ(r.drawn.lastPixels[0], 0xFF00FFu);  // second row, second column: magenta, grey
  EXPECT_EQ(r.drawn.lastPixels[1], 0x808080u);
  r = MeasureAndDraw(d, u"<ilst src=four-by-two.png cx=2 cy=1 index=1 width=200% height=3>");
  EXPECT_EQ(r.size.cx, 4 + 1);
  ASSERT_EQ(r.drawn.images.size(), 1u);
  EXPECT_EQ(Box(r.drawn.images[0]), std::make_tuple(0, 0, 4, 3));
  EXPECT_EQ(MeasureAndDraw(d, u"<ilst src=four-by-two.png cx=2 cy=1 index=4>").size.cx, 1);  // beyond the strip
}

// Keeps the pixels of the first drawing (a shadow comes before its picture).
struct FirstPixels : FakeSurface {
  std::vector<COLORREF> first;
  void DrawPixels(int x, int y, int w, int h, const COLORREF* p) override {
    if (first.empty()) first.assign(p, p + static_cast<size_t>(w) * h);
    FakeSurface::DrawPixels(x, y, w, h, p);
  }
};

TEST(HtmlImages, ShadowsDarkenWhatLiesUnderThePicture) {
  PictureDrawer d;
  d.m_bShadowGradient = 0;  // hard
  Laid r = MeasureAndDraw(d, u"<img src=four-by-two.png style=s>");
  ASSERT_EQ(r.drawn.images.size(), 2u);  // the shadow first, then the picture
  EXPECT_EQ(r.drawn.images[0].left, 4);
  EXPECT_EQ(r.drawn.images[0].top, 4);
  EXPECT_EQ(r.drawn.images[0].right, 8);
  EXPECT_EQ(Box(r.drawn.images[1]), std::make_tuple(0, 0, 4, 2));

  // The mask's hole keeps the page white under the shadow.
  r = MeasureAndDraw(d, u"<img src=four-by-two.png style=s mask=#ff00ff>");
  ASSERT_GE(r.drawn.images.size(), 1u);
  d.SetImageShadow(4, 4, 50, 0, 7, 7);
  FakeSurface page;
  d.Layout(page, u"<img src=four-by-two.png style=s mask=#ff00ff>", RECT{0, 0, 0, 0}, kLayoutMeasure | kLayoutBaseFont);
  FirstPixels shadow;
  d.Layout(shadow, u"<img src=four-by-two.png style=s mask=#ff00ff>", RECT{0, 0, 9, 7}, kLayoutBaseFont);
  ASSERT_EQ(shadow.first.size(), 8u);
  EXPECT_EQ(shadow.first[0], 0x808080u);  // white darkened by 128 / 255
  EXPECT_EQ(shadow.first[3], 0xFFFFFFu);  // under magenta
  EXPECT_EQ(shadow.first[6], 0xFFFFFFu);

  // Soft: 7 x 7 window means over a mask shrunk by the blur; every value between shade and white.
  PictureDrawer soft;
  FirstPixels big;
  const std::u16string text = u"<img src=four-by-two.png width=20 height=20 style=s>";
  const SIZE size = soft.Layout(big, text, RECT{0, 0, 0, 0}, kLayoutMeasure | kLayoutBaseFont);
  big.first.clear();
  soft.Layout(big, text, RECT{0, 0, size.cx, size.cy}, kLayoutBaseFont);
  ASSERT_EQ(big.first.size(), 400u);
  const int centre = big.first[10 * 20 + 10] & 0xFF, corner = big.first[0] & 0xFF;
  EXPECT_EQ(centre, 0x80);
  EXPECT_GT(corner, centre);
  EXPECT_LT(corner, 0xFF);
  // A device that cannot be read draws no shadow but keeps its room.
  PictureDrawer blind;
  r = MeasureAndDraw(blind, u"<img src=four-by-two.png style=s>");
  EXPECT_EQ(r.size.cx, 9);
  FakeSurface none;
  none.readable = false;
  blind.Layout(none, u"<img src=four-by-two.png style=s>", RECT{0, 0, 9, 7}, kLayoutBaseFont);
  ASSERT_EQ(none.images.size(), 1u);  // the picture alone
  EXPECT_EQ(Box(none.images[0]), std::make_tuple(0, 0, 4, 2));
}

// A soft shadow's blur is made odd: 6 and 7 both mean a 7 x 7 window over
// the mask shrunk by 7 pixels (13 x 13 of the 20 x 20 shadow, from (3, 3)).
// The corner's window holds one shadow pixel of 49, (3, 3)'s sixteen; 5 is
// a 5 x 5 window over a mask shrunk by 5 (from (2, 2)).
TEST(HtmlImages, SoftShadowWindowsAreOdd) {
  const std::u16string text = u"<img src=four-by-two.png width=20 height=20 style=s>";
  const struct {
    int blur;
    COLORREF corner, third;
  } cases[] = {
      {6, (48 * 255 + 128) / 49 * 0x010101u, (33 * 255 + 16 * 128) / 49 * 0x010101u},
      {7, (48 * 255 + 128) / 49 * 0x010101u, (33 * 255 + 16 * 128) / 49 * 0x010101u},
      {5, (24 * 255 + 128) / 25 * 0x010101u, (9 * 255 + 16 * 128) / 25 * 0x010101u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blur);
    PictureDrawer d;
    d.SetImageShadow(4, 4, 50, 1, c.blur, c.blur);  // shadow colour 0x808080
    FirstPixels shadow;
    const SIZE size = d.Layout(shadow, text, RECT{0, 0, 0, 0}, kLayoutMeasure | kLayoutBaseFont);
    shadow.first.clear();
    d.Layout(shadow, text, RECT{0, 0, size.cx, size.cy}, kLayoutBaseFont);
    ASSERT_EQ(shadow.first.size(), 400u);
    EXPECT_EQ(shadow.first[0], c.corner);
    EXPECT_EQ(shadow.first[3 * 20 + 3], c.third);
    EXPECT_EQ(shadow.first[10 * 20 + 10], 0x808080u);
  }
}

// Magenta masked out of a greyed picture still shows the page.
TEST(HtmlImages, AMaskedGreyPictureKeepsThePageUnderItsMask) {
  PictureDrawer d;
  const FakeSurface page = DrawnOn(d, u"<img src=four-by-two.png mask=#ff00ff style=g>", kPage);
  ASSERT_EQ(page.lastPixels.size(), 8u);
  EXPECT_EQ(page.lastPixels[3], kPage);
  EXPECT_EQ(page.lastPixels[6], kPage);
  EXPECT_EQ(page.lastPixels[0], 0x4C4C4Cu);  // red word 0x0000FF: 0.299 x 255 in every byte
  EXPECT_EQ(page.lastPixels[4], 0x000000u);
}

TEST(HtmlImages, CellBackgroundsTileTheirPicture) {
  PictureDrawer d;
  const std::u16string text =
      u"<table><tr><td background=\"file: four-by-two.png\" cellpadding=0 width=10>x<br>y<br>z</td></tr></table>";
  Laid r = MeasureAndDraw(d, text);
  ASSERT_EQ(r.drawn.images.size(), 1u);  // one block, the whole cell (inside its spacing)
  const RECT cell = r.drawn.images[0];
  const int w = cell.right - cell.left, h = cell.bottom - cell.top;
  EXPECT_EQ(w, 9);
  EXPECT_GE(h, 3 * 16);  // three lines
  // Each row repeats the picture's columns, and the rows its rows.
  ASSERT_EQ(r.drawn.lastPixels.size(), static_cast<size_t>(w) * h);
  const COLORREF* last = r.drawn.lastPixels.data() + static_cast<size_t>(h - 1) * w;
  EXPECT_EQ(last[4], last[0]);
  EXPECT_EQ(last[8], last[0]);
  EXPECT_EQ(last[5], last[1]);
  EXPECT_NE(last[1], last[0]);
  EXPECT_EQ(r.drawn.lastPixels[2 * w + 1], r.drawn.lastPixels[1]);
  EXPECT_NE(r.drawn.lastPixels[w], r.drawn.lastPixels[0]);
  // A table's own background, from its top-left corner.
  FirstPixels rows;
  d.Layout(rows, u"<table background=\"file:four-by-two.png\"><tr><td>x</td></tr></table>", RECT{0, 0, 6, 20},
           kLayoutBaseFont);
  ASSERT_GE(rows.first.size(), 6u);
  EXPECT_EQ(rows.first[0], 0x0000FFu);
  EXPECT_EQ(rows.first[4], 0x0000FFu);
  for (const char16_t* image : {u"idres: 101", u"file", u"img: four-by-two.png", u"file: missing.png",
                                u"file: ../../etc/hostname"}) {
    const std::u16string t = u"<table><tr><td background=\"" + std::u16string(image) + u"\">x</td></tr></table>";
    EXPECT_TRUE(MeasureAndDraw(d, t).drawn.images.empty()) << HxUtf8FromU16(image);
  }
  // A coloured fill comes instead of the picture.
  r = MeasureAndDraw(d, u"<table><tr><td bgcolor=red background=\"file: four-by-two.png\">x</td></tr></table>");
  EXPECT_TRUE(r.drawn.images.empty());
}

TEST(HtmlImages, HugePictureSizesAreClamped) {
  PictureDrawer d;
  d.m_Limits.maxPictureSide = 64;
  const Laid r = MeasureAndDraw(d, u"<img src=four-by-two.png width=100000 height=99999999>");
  EXPECT_TRUE(d.Clipped());
  EXPECT_EQ(r.size.cx, 65);
  ASSERT_EQ(r.drawn.images.size(), 1u);
  EXPECT_EQ(Box(r.drawn.images[0]), std::make_tuple(0, 0, 64, 64));
}

TEST(HtmlImages, PicturesBeyondALabelsSizeGoInBandsOfWholeRows) {
  PictureDrawer d;
  const int rows = static_cast<int>(kHtmlBlockPixels / 2048);
  const std::u16string text = u"<img src=four-by-two.png width=2048 height=" +
                              HxU16FromAscii(std::to_string(2 * rows + 3)) + u" mask=#ff00ff>";
  const FakeSurface page = DrawnOn(d, text, kPage);
  ASSERT_EQ(page.images.size(), 3u);
  EXPECT_EQ(Box(page.images[0]), std::make_tuple(0, 0, 2048, rows));
  EXPECT_EQ(Box(page.images[1]), std::make_tuple(0, rows, 2048, 2 * rows));
  EXPECT_EQ(Box(page.images[2]), std::make_tuple(0, 2 * rows, 2048, 2 * rows + 3));
  // The last band: the picture's second row, 512 pixels a column, the page under magenta.
  ASSERT_EQ(page.lastPixels.size(), 3u * 2048);
  EXPECT_EQ(page.lastPixels[2 * 2048 + 1023], 0xFFFFFFu);
  EXPECT_EQ(page.lastPixels[2 * 2048 + 1024], kPage);
  EXPECT_EQ(page.lastPixels.back(), 0x808080u);
}

// Pictures are read beneath the folder that allowed them: a hard link to a
// file outside (another name of an outside file) is not read, a plain file is.
TEST(HtmlImages, AHardLinkToAFileOutsideIsNotRead) {
  namespace fs = std::filesystem;
  const HxTestDir dir;
  fs::create_directories(dir.Path("inside"));
  fs::create_directories(dir.Path("outside"));
  fs::copy_file(FolderPath() / "four-by-two.png", dir.Path("outside/p.png"));
  fs::copy_file(FolderPath() / "four-by-two.png", dir.Path("inside/plain.png"));
  const std::vector<uint8_t> ico = IconFile(16, 8, 0x00FF0000);
  dir.Write("outside/a.ico", std::string(ico.begin(), ico.end()));
  dir.Write("inside/plain.ico", std::string(ico.begin(), ico.end()));
  ASSERT_EQ(::link(dir.Path("outside/p.png").c_str(), dir.Path("inside/hard.png").c_str()), 0);
  ASSERT_EQ(::link(dir.Path("outside/a.ico").c_str(), dir.Path("inside/hard.ico").c_str()), 0);
  HtmlFileImageLoader loader({dir.WPath("inside")});
  HtmlPicture p;
  EXPECT_TRUE(loader.Load(u"plain.png", p));
  EXPECT_TRUE(loader.LoadIcon(u"plain.ico", 16, 16, p));
  EXPECT_FALSE(loader.Load(u"hard.png", p));
  EXPECT_FALSE(loader.LoadIcon(u"hard.ico", 16, 16, p));
}

}  // namespace
}  // namespace html
