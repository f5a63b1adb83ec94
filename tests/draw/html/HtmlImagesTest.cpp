#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "draw/html/HtmlDrawer.h"
#include "draw/html/HtmlFakeSurface.h"
#include "draw/html/HtmlImages.h"
#include "util/HxWideText.h"

namespace html {
namespace {

// The fixture folder (the tests run in tests/data) holds four-by-two.png:
// red, green, blue, magenta over black, white, magenta, grey.
std::u16string Folder() { return HxU16FromUtf8(std::filesystem::absolute("draw/html").string()); }

TEST(HtmlImages, LoadsPicturesInsideItsFolders) {
  HtmlFileImageLoader loader({Folder()});
  HtmlPicture p;
  ASSERT_TRUE(loader.Load(u"four-by-two.png", p));
  ASSERT_EQ(p.width, 4);
  ASSERT_EQ(p.height, 2);
  EXPECT_EQ(p.pixels[0], 0x0000FFu);  // red, rows from the top
  EXPECT_EQ(p.pixels[3], 0xFF00FFu);
  EXPECT_EQ(p.pixels[5], 0xFFFFFFu);
  EXPECT_TRUE(loader.Load(HxU16FromUtf8(std::filesystem::absolute("draw/html/four-by-two.png").string()), p));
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

struct PictureDrawer : Drawer16 {
  HtmlFileImageLoader loader{{Folder()}};
  PictureDrawer() { m_pImageLoader = &loader; }
};

TEST(HtmlImages, ImageTagsPlaceTheirPicture) {
  PictureDrawer d;
  Laid r = MeasureAndDraw(d, u"<img src=four-by-two.png>");
  EXPECT_EQ(r.size.cx, 5);
  EXPECT_EQ(r.size.cy, 2 + 1);  // a line of a picture alone is as high as the picture
  ASSERT_EQ(r.drawn.images.size(), 2u);  // one run a row
  EXPECT_EQ(r.drawn.images[0].right - r.drawn.images[0].left, 4);
  EXPECT_EQ(r.drawn.images[0].top, 0);
  r = MeasureAndDraw(d, u"x<img src=four-by-two.png>");
  EXPECT_EQ(r.drawn.images[0].top, 16 - 4 - 2);  // on the baseline of the text

  r = MeasureAndDraw(d, u"<img src=four-by-two.png width=50% height=20>");
  EXPECT_EQ(r.size.cx, 3);
  EXPECT_EQ(r.drawn.images.size(), 20u);

  r = MeasureAndDraw(d, u"<img src=four-by-two.png style=s>");  // the shadow's 4 pixels
  EXPECT_EQ(r.size.cx, 4 + 4 + 1);

  r = MeasureAndDraw(d, u"<bmp file=four-by-two.png mask=#ff00ff>");
  ASSERT_EQ(r.drawn.images.size(), 3u);  // magenta ends the first row and cuts the second
  EXPECT_EQ(r.drawn.images[0].right - r.drawn.images[0].left, 3);

  r = MeasureAndDraw(d, u"<a href=x><img src=four-by-two.png></a>");
  ASSERT_EQ(d.LinkAreas().size(), 1u);
  EXPECT_EQ(d.LinkAreas()[0].strLinkTarget, u"x");

  r = MeasureAndDraw(d, u"<img src=four-by-two.png style=g>");
  ASSERT_EQ(r.drawn.lastPixels.size(), 4u);  // the second row
  EXPECT_EQ(r.drawn.lastPixels[2], 0x696969u);  // magenta greyed: 0.299 x 255 + 0.114 x 255
}

TEST(HtmlImages, WhatCannotLoadTakesNoRoom) {
  PictureDrawer d;
  for (const char16_t* text : {u"<img src=missing.png>", u"<img src=\"../../etc/passwd\">", u"<img src=/etc/hostname>",
                               u"<img idres=101 src=four-by-two.png>", u"<img iddll=3 srcdll=x.dll>",
                               u"<img handle=12345>", u"<icon file=four-by-two.png>",
                               u"<ilst src=four-by-two.png cx=2 cy=2>", u"<string idres=5>"}) {
    const Laid r = MeasureAndDraw(d, text);
    EXPECT_EQ(r.size.cx, 1) << HxUtf8FromU16(text);
    EXPECT_TRUE(r.drawn.images.empty());
  }
  Drawer16 plain;  // no loader
  EXPECT_EQ(MeasureAndDraw(plain, u"<img src=four-by-two.png>").size.cx, 1);
}

TEST(HtmlImages, HugePictureSizesAreClamped) {
  PictureDrawer d;
  d.m_Limits.maxPictureSide = 64;
  const Laid r = MeasureAndDraw(d, u"<img src=four-by-two.png width=100000 height=99999999>");
  EXPECT_TRUE(d.Clipped());
  EXPECT_EQ(r.size.cx, 65);
  EXPECT_EQ(r.drawn.images.size(), 64u);
}

}  // namespace
}  // namespace html
