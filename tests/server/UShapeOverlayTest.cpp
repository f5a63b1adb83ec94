// The overlay shapes of "KvtSv1.Auto": the members that add them and their
// drawing on a picture, pixel by pixel where the rules give the pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "AutoTestKit.h"
#include "draw/GdiCanvas.h"
#include "platform/com/OleCoerce.h"
#include "platform/gdi/Gdi.h"
#include "platform/text/TextGdi.h"
#include "draw/PictureSurface.h"
#include "server/ServerPicture.h"
#include "server/UShapeOverlay.h"

using namespace autotest;

namespace {

constexpr COLORREF kUsWhite = 0xFFFFFF, kUsBlue = 0xFF0000, kUsRed = 0x0000FF;

// A 100 x 100 picture of the map square (0, 0)-(100, 100): the map point
// (x, y) is the pixel (x, 100 - y).
struct UsPicture {
  UsPicture() { canvas.Create(100, 100, nullptr); }
  void Draw(const UShapeOverlay& o, std::vector<std::u16string>* lines = nullptr) {
    GdiCanvas device(canvas.Dc());
    o.Draw(device, UShapeTransform(50, 50, 100, 100, 100, 100),
           [lines](const std::u16string& l) { if (lines) lines->push_back(l); });
  }
  COLORREF At(int x, int y) const { return GetPixel(canvas.Dc(), x, y); }
  int Count(COLORREF c) const {
    int n = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) n += At(x, y) == c;
    return n;
  }
  PictureSurface canvas;
};

}  // namespace

TEST(UShapeTransform, TruncatesTowardZeroAndRoundsLengths) {
  const UShapeTransform t(50, 50, 100, 200, 100, 100);  // 1 px per unit across, 0.5 down
  EXPECT_EQ(t.MapToPixel(_FPOINT(10.9, 100)).x, 10);
  EXPECT_EQ(t.MapToPixel(_FPOINT(10.9, 100)).y, 25);
  EXPECT_EQ(t.MapToPixel(_FPOINT(-0.5, 0)).x, 0);  // -0.5 toward zero
  EXPECT_EQ(t.MapLengthToPixels(2.5), 3);
  EXPECT_EQ(t.MapLengthToPixels(-4.4), 4);
}

TEST(UShapeOverlay, PolylineNeedsTwoVerticesBlueOverWhite) {
  UShapeOverlay o;
  EXPECT_FALSE(o.AddPos(1, 1));  // no shape yet
  o.AddLines(1);
  EXPECT_TRUE(o.AddPos(10, 50));
  UsPicture one;
  one.Draw(o);
  EXPECT_EQ(one.Count(kUsBlue), 0);
  EXPECT_TRUE(o.AddPos(90, 50));
  UsPicture two;
  two.Draw(o);
  int blue = 0, white = 0;
  for (int y = 44; y < 57; ++y) blue += two.At(50, y) == kUsBlue;
  EXPECT_EQ(blue, 3);
  // The white line shows one pixel on either side of the blue one.
  EXPECT_EQ(two.At(50, 48), kUsWhite);
  EXPECT_EQ(two.At(50, 52), kUsWhite);
  (void)white;
}

TEST(UShapeOverlay, CircleWithANegativeRadiusIsTheSameCircle) {
  UShapeOverlay a, b;
  a.AddCircle(50, 50, 20);
  b.AddCircle(50, 50, -20);
  UsPicture pa, pb;
  std::vector<std::u16string> la, lb;
  pa.Draw(a, &la);
  pb.Draw(b, &lb);
  ASSERT_EQ(la.size(), 1u);
  EXPECT_EQ(la[0], u"CIRCLE 50 50 20");
  EXPECT_EQ(lb, la);
  EXPECT_EQ(pa.Count(kUsBlue), pb.Count(kUsBlue));
  EXPECT_EQ(pa.At(50, 50), kUsWhite);  // hollow
}

TEST(UShapeOverlay, SymbolsAndTheirLogLines) {
  UShapeOverlay o;
  o.AddSym(20, 80, 5, 0);   // a 0 x 0 square: nothing visible, still logged
  o.AddSym(50, 50, 6, 4);   // red disc
  o.AddSym(80, 80, 99, 4);  // unknown kind: nothing
  UsPicture p;
  std::vector<std::u16string> lines;
  p.Draw(o, &lines);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], u"SYM 20 20 5");
  EXPECT_EQ(lines[1], u"SYM 50 50 6");
  EXPECT_EQ(p.At(50, 50), kUsRed);
  EXPECT_EQ(p.At(20, 20), kUsWhite);
  EXPECT_EQ(p.At(80, 20), kUsWhite);
}

// Sizes no picture can hold still draw their shape over the whole picture,
// centre on the point, without an int overflowing on the way.
TEST(UShapeOverlay, HugeSymbolSizesCoverThePicture) {
  for (int kind : {5, 6, 7, 8, 9, 10, 11, 12}) {
    for (double size : {1e30, 2e9, -1e30}) {
      UShapeOverlay o;
      o.AddSym(50, 50, kind, size);
      UsPicture p;
      std::vector<std::u16string> lines;
      p.Draw(o, &lines);
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(std::string(lines[0].begin(), lines[0].end()), "SYM 50 50 " + std::to_string(kind));
      if (size > 0 && kind <= 8) EXPECT_EQ(p.At(50, 50), kUsRed) << kind << " " << size;
    }
  }
}

TEST(UShapeOverlay, MarkerBaseMiddleLiesOnThePoint) {
  UShapeOverlay o;
  o.AddSym(50, 50, 13, 99);
  UsPicture p;
  p.Draw(o);
  EXPECT_EQ(p.At(50, 50), 0x000000u);     // the base under the pole
  EXPECT_EQ(p.At(48, 50), RGB(128, 0, 0));  // dark red in the base's middle row
  EXPECT_EQ(p.At(50, 36), 0x000000u);     // the pole's top (row 0)
  EXPECT_EQ(p.At(53, 39), RGB(255, 255, 0));  // inside the flag
  EXPECT_EQ(p.At(45, 36), RGB(192, 192, 192));  // background, opaque
}

TEST(UShapeOverlay, TextOfTenMillimetresIs37PixelsHigh) {
  // The font asked for: -(truncate(10 x 96 / 25.4)).
  UShapeOverlay o;
  o.AddText(5, 10, u"Hg", 10);
  UsPicture p;
  p.Draw(o);
  int top = 100, bottom = -1;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x)
      if (p.At(x, y) == kUsBlue) top = std::min(top, y), bottom = std::max(bottom, y);
  ASSERT_GE(bottom, 0);
  EXPECT_LE(bottom, 91);  // bottom-aligned at y 90, the blue copy one lower
  EXPECT_GT(bottom - top, 20);
  EXPECT_LT(bottom - top, 38);
}

// The text is the default GUI face asked 37 pixels high (10 mm at 96 dpi is
// 37.8, truncated), whatever the sign of the size: pixel for pixel the same
// as that font drawn by hand, and not the same as 38 pixels.
TEST(UShapeOverlay, TextHeightIsTruncatedFromTheSize) {
  const auto byHand = [](int height) {
    auto p = std::make_unique<UsPicture>();
    LOGFONTW lf{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
    lf.lfHeight = -height;
    lf.lfWidth = 0;
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(p->canvas.Dc(), font);
    SetBkMode(p->canvas.Dc(), TRANSPARENT);
    SetTextAlign(p->canvas.Dc(), TA_BOTTOM);
    SetTextColor(p->canvas.Dc(), kUsBlue);
    TextOutW(p->canvas.Dc(), 6, 91, reinterpret_cast<const WCHAR*>(u"Hg"), 2);  // the blue copy, one lower right
    SelectObject(p->canvas.Dc(), old);
    DeleteObject(font);
    return p;
  };
  const auto sameBlue = [](const UsPicture& a, const UsPicture& b) {
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x)
        if ((a.At(x, y) == kUsBlue) != (b.At(x, y) == kUsBlue)) return false;
    return true;
  };
  const auto at37 = byHand(37), at38 = byHand(38);
  ASSERT_FALSE(sameBlue(*at37, *at38));
  for (double size : {10.0, -10.0}) {
    UShapeOverlay o;
    o.AddText(5, 10, u"Hg", size);
    UsPicture p;
    p.Draw(o);
    EXPECT_TRUE(sameBlue(p, *at37)) << size;
  }
}

class AutoOverlay : public AutoFixtureTest {};

// The page's picture as PNG bytes (empty when it made none).
std::string PicturePng(AutoObject& page) {
  if (page.Call(u"MakePicture").boolVal != VARIANT_TRUE) return {};
  VARIANT v = page.Call(u"GetImage");
  std::vector<BYTE> bytes;
  const HRESULT hr = VariantToBytes(v, bytes);
  VariantClear(&v);
  return hr == S_OK ? std::string(bytes.begin(), bytes.end()) : std::string();
}

TEST_F(AutoOverlay, MembersAddAndPicturesDrawUnturned) {
  AutoObject page;
  Open(page, 120, 90);
  EXPECT_EQ(page.Call(u"AddPos", {Num(1), Num(1)}).boolVal, VARIANT_FALSE);
  EXPECT_EQ(page.Call(u"AddRect", {Num(200), Num(200), Num(800), Num(550)}).boolVal, VARIANT_TRUE);
  EXPECT_EQ(page.Call(u"AddLines", {Int(1)}).boolVal, VARIANT_TRUE);
  EXPECT_EQ(page.Call(u"AddPos", {Num(0), Num(375)}).boolVal, VARIANT_TRUE);
  EXPECT_EQ(page.Call(u"AddPos", {Num(1000), Num(375)}).boolVal, VARIANT_TRUE);
  EXPECT_EQ(page.Call(u"AddText", {Num(500), Num(100), Text(u"A"), Num(4)}).boolVal, VARIANT_TRUE);
  EXPECT_EQ(page.Call(u"AddSym", {Num(500), Num(600), Int(13), Num(1)}).boolVal, VARIANT_TRUE);
  EXPECT_EQ(page.Call(u"AddCircle", {Num(500), Num(375), Num(100)}).boolVal, VARIANT_TRUE);
  page.Put(u"bits", Int(24));
  page.Put(u"rot", Num(30));
  DecodedPicture picture;
  ASSERT_TRUE(DecodePng(PicturePng(page), picture));
  // The horizontal line at y 375 is the middle row (45) whatever the rotation.
  EXPECT_EQ(picture.Pixel(5, 45), 0x0000FFu);
  // The rectangle's left side (map x 200: pixel 24).
  EXPECT_EQ(picture.Pixel(24, 60), 0x0000FFu);
  page.Call(u"EraseAll");
  ASSERT_TRUE(DecodePng(PicturePng(page), picture));
  EXPECT_NE(picture.Pixel(5, 45), 0x0000FFu);
}

// Every kind of overlay shape over the world sample turned by 30 degrees: the
// map turns, the shapes stay upright where the unturned view puts them.
// Reviewed by eye.
TEST(UShapeOverlayGolden, EveryKindOverATurnedMap) {
  LogCapture log;
  AutoObject page;
  OpenWorldPage(page, std::string(std::getenv("KVT_TEST_DATA")) + "/project/world-110m-plain", 160, 120);
  // The view: 20 W to 60 E, 10 S to 50 N; (X, Y) below counts 1000 by 750 across it.
  page.Call(u"SetViewRect", {Num(-20), Num(-10), Num(60), Num(50)});
  const auto lon = [](double x) { return -20 + x * 0.08; };
  const auto lat = [](double y) { return -10 + y * 0.08; };
  page.Call(u"AddLines", {Int(1)});
  for (const auto& [x, y] : {std::pair{50.0, 700.0}, {250.0, 620.0}, {450.0, 700.0}})
    page.Call(u"AddPos", {Num(lon(x)), Num(lat(y))});
  page.Call(u"AddLines", {Int(4)});
  for (const auto& [x, y] : {std::pair{550.0, 620.0}, {950.0, 700.0}}) page.Call(u"AddPos", {Num(lon(x)), Num(lat(y))});
  page.Call(u"AddRect", {Num(lon(60)), Num(lat(330)), Num(lon(330)), Num(lat(560))});
  page.Call(u"AddCircle", {Num(lon(720)), Num(lat(450)), Num(-110 * 0.08)});
  for (int kind = 5; kind <= 13; ++kind)
    page.Call(u"AddSym", {Num(lon(70.0 + 105 * (kind - 5))), Num(lat(200)), Int(kind), Num(3)});
  page.Call(u"AddText", {Num(lon(80)), Num(lat(30)), Text(u"Overlay"), Num(4)});
  page.Put(u"rot", Num(30));
  const std::string png = PicturePng(page);
  ASSERT_FALSE(png.empty());
  CheckPageGolden(png, "ushape-every-kind-rot30.png");
  // Upright: the rectangle's left side is a straight column of blue.
  DecodedPicture picture;
  ASSERT_TRUE(DecodePng(png, picture));
  const int left = 60 * 160 / 1000, top = 120 - 560 * 120 / 750, bottom = 120 - 330 * 120 / 750;
  for (int y = top + 3; y < bottom - 3; ++y) EXPECT_EQ(picture.Pixel(left, y), 0x0000FFu) << y;
}
