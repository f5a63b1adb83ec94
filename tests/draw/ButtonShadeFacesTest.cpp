// Button faces held to the byte (render/identity/button-faces.txt): every
// shade pattern and the plain face in the normal, highlighted, pressed and
// disabled states, flat and raised, with a picture and a wrapped caption;
// the colour swatch and the point-pattern picture.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "StyleDrawFixtures.h"
#include "draw/ButtonShade.h"
#include "draw/HxGdiContext.h"
#include "image/KvtImage.h"
#include "util/PictureDigest.h"

namespace {

// The face's 24-bit pixels (rows bottom-up in the image) as a picture.
void CheckFace(PictureDigestTable& table, const std::string& name, const KvtImage* face) {
  ASSERT_NE(face, nullptr) << name;
  const BITMAPINFOHEADER* dib = KvtImage::GetDib(face);
  ASSERT_NE(dib, nullptr);
  ASSERT_EQ(dib->biBitCount, 24);
  const int w = dib->biWidth, h = dib->biHeight;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  const int stride = (w * 3 + 3) & ~3;
  const auto* pixels = reinterpret_cast<const uint8_t*>(dib + 1);
  unsigned char* data = cairo_image_surface_get_data(s);
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = pixels + static_cast<size_t>(h - 1 - y) * stride;
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * cairo_image_surface_get_stride(s));
    for (int x = 0; x < w; ++x) row[x] = uint32_t(src[3 * x + 2]) << 16 | uint32_t(src[3 * x + 1]) << 8 | src[3 * x];
  }
  cairo_surface_mark_dirty(s);
  table.Check(name, s);
  cairo_surface_destroy(s);
}

}  // namespace

TEST(ButtonShadeFaces, EveryShadeAndStateWithPictureAndCaption) {
  PictureDigestTable table("button-faces");
  std::unique_ptr<KvtImage> swatch(MakePlainButtonImage(10, 8, RGB(200, 40, 40), TRUE));
  CheckFace(table, "swatch-full", swatch.get());
  std::unique_ptr<KvtImage> inset(MakePlainButtonImage(10, 8, RGB(40, 120, 40), FALSE));
  CheckFace(table, "swatch-inset", inset.get());
  const _PNTPAT symbol = [] {
    VSymbolBuilder b = TestSymbol(-5, -5, 5, 5);
    AddTestPolygon(b, TestPartBrush(RGB(0, 0, 200)), {{-4, -4}, {4, -4}, {4, 4}, {-4, 4}, {-4, -4}});
    AddTestLine(b, TestPartPen(RGB(200, 0, 0), kPenSolid, 0.3f), {{-5, 0}, {5, 0}});
    return TestSymbolEntry(b);
  }();
  std::unique_ptr<KvtImage> pattern(MakePntPatButtonImage(&symbol, 24, 20));
  CheckFace(table, "point-pattern", pattern.get());

  const struct {
    const char* name;
    int disabled, pressed, highlighted;
  } states[] = {{"normal", 0, 0, 0}, {"high", 0, 0, 1}, {"pressed", 0, 1, 0}, {"both", 0, 1, 1}, {"disabled", 1, 0, 0}};
  for (int shadeId = -1; shadeId <= 8; ++shadeId)
    for (bool flat : {false, true}) {
      BtnShade shade;
      shade.SetShadeType(shadeId);
      shade.SetFlat(flat);
      shade.SetCheckBox(shadeId == 3);
      shade.SetColors(RGB(20, 20, 90), RGB(160, 0, 0));
      if (shadeId % 2 == 0) shade.SetPicture(swatch.get(), RGB(255, 255, 255));
      for (const auto& s : states) {
        const char16_t* caption = shadeId == 5 ? u"" : shadeId == 7 ? u"Zoom in further than the button" : u"Map";
        std::unique_ptr<KvtImage> face(shade.MakeImage(64, 24, caption, s.disabled, s.pressed, s.highlighted));
        CheckFace(table, "shade" + std::to_string(shadeId) + (flat ? "-flat-" : "-raised-") + s.name, face.get());
      }
    }
  table.ExpectAllSeen();
}

namespace {

// The face's pixel at (x, y from the top).
COLORREF FacePixel(const KvtImage* face, int x, int y) {
  const BITMAPINFOHEADER* dib = KvtImage::GetDib(face);
  const int stride = (dib->biWidth * 3 + 3) & ~3;
  const auto* p = reinterpret_cast<const uint8_t*>(dib + 1) + static_cast<size_t>(dib->biHeight - 1 - y) * stride + 3 * x;
  return RGB(p[2], p[1], p[0]);
}

struct FaceInk {
  int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1, count = 0;
};
// Where the face differs from `ground` inside (x0, y0)-(x1, y1).
FaceInk InkOn(const KvtImage* face, COLORREF ground, int x0, int y0, int x1, int y1) {
  FaceInk ink;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (FacePixel(face, x, y) != ground) {
        ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
        ++ink.count;
      }
  return ink;
}

std::unique_ptr<KvtImage> SolidPicture(COLORREF colour) {
  auto image = std::make_unique<KvtImage>();
  KvtImage::CreateEx(image.get(), 6, 6, 24, 0, nullptr, 1, colour);
  return image;
}

}  // namespace

// A 10 x 5 symbol in a 32 x 16 picture: dx 37.80 and dy 18.90 pixels at
// 96 dpi, k = 0.8467, drawn unturned at (16, 8) at 0.7 k (0.5927) over its
// own factor: 22.4 by 11.2 pixels about the centre, whatever its factor and
// rotation.
TEST(ButtonShadeParts, APointPatternSymbolFitsItsPicture) {
  for (const auto& [rotation, factor] : {std::pair{0.0f, 1.0f}, std::pair{90.0f, 1.0f}, std::pair{0.0f, 2.5f}}) {
    SCOPED_TRACE(::testing::Message() << rotation << " " << factor);
    VSymbolBuilder b = TestSymbol(0, 0, 10, 5, rotation);
    AddTestPolygon(b, TestPartBrush(RGB(0, 0, 200)), {{0, 0}, {10, 0}, {10, 5}, {0, 5}, {0, 0}});
    const _PNTPAT entry = TestSymbolEntry(b, 5, 2.5, factor);
    std::unique_ptr<KvtImage> face(MakePntPatButtonImage(&entry, 32, 16));
    ASSERT_NE(face, nullptr);
    const FaceInk ink = InkOn(face.get(), kBtnSilver, 0, 0, 32, 16);
    EXPECT_NEAR(ink.left, 16 - 11.2, 1.5);
    EXPECT_NEAR(ink.right, 16 + 11.2, 1.5);
    EXPECT_NEAR(ink.top, 8 - 5.6, 1.5);
    EXPECT_NEAR(ink.bottom, 8 + 5.6, 1.5);
  }
}

// A second picture replaces the first; a picture wholly of its transparent
// colour leaves the face as it is without one.
TEST(ButtonShadeParts, PicturesReplaceAndTransparentPixelsStayOut) {
  std::unique_ptr<KvtImage> red = SolidPicture(RGB(255, 0, 0)), blue = SolidPicture(RGB(0, 0, 255)),
                            white = SolidPicture(RGB(255, 255, 255));
  auto face = [](const KvtImage* first, const KvtImage* second, COLORREF transparent) {
    BtnShade shade;
    shade.SetShadeType(-1);
    if (first) BlendButtonImage(shade, first, transparent);
    if (second) BlendButtonImage(shade, second, transparent);
    std::unique_ptr<KvtImage> made(shade.MakeImage(30, 20, u"", 0, 0, 0));
    shade.Free();
    return made;
  };
  const std::unique_ptr<KvtImage> both = face(red.get(), blue.get(), RGB(0, 255, 0));
  EXPECT_EQ(FacePixel(both.get(), 15, 10), RGB(0, 0, 255));
  EXPECT_EQ(InkOn(both.get(), RGB(255, 0, 0), 0, 0, 30, 20).count, 30 * 20);  // no red anywhere
  const std::unique_ptr<KvtImage> none = face(nullptr, nullptr, 0);
  const std::unique_ptr<KvtImage> clear = face(white.get(), nullptr, RGB(255, 255, 255));
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) ASSERT_EQ(FacePixel(clear.get(), x, y), FacePixel(none.get(), x, y)) << x << " " << y;
}

// A caption wider than the button wraps at its blanks and stays centred.
TEST(ButtonShadeParts, AWideCaptionWrapsAndStaysCentred) {
  auto caption = [](const char16_t* text) {
    BtnShade shade;
    shade.SetShadeType(-1);
    std::unique_ptr<KvtImage> made(shade.MakeImage(48, 60, text, 0, 0, 0));
    shade.Free();
    return InkOn(made.get(), shade.bkColor, 3, 3, 45, 57);
  };
  const FaceInk one = caption(u"MM"), wrapped = caption(u"MM MM MM MM");
  ASSERT_GT(one.count, 0);
  ASSERT_GT(wrapped.count, 0);
  EXPECT_GT(wrapped.bottom - wrapped.top, 2 * (one.bottom - one.top));  // three lines or more
  EXPECT_LE(wrapped.right - wrapped.left, 42);
  EXPECT_NEAR((wrapped.top + wrapped.bottom) / 2.0, 30, 3);
  EXPECT_NEAR((one.top + one.bottom) / 2.0, 30, 3);
}

// A point pattern's picture is smoothed on a drawing object when drawing
// objects are on, unless the entry's GdiplusFlag bit 0 asks for GDI.
TEST(ButtonShadeParts, APointPatternPictureIsSmoothedUnlessItsEntryAsksForGdi) {
  HxGdiContext* gdi = HxGdiContext::Get();
  const int was = gdi->HxGdi;
  gdi->HxGdi = 1;
  VSymbolBuilder b = TestSymbol(-5, -5, 5, 5);
  AddTestPolygon(b, TestPartBrush(RGB(0, 0, 200)), {{-4, 0}, {0, -4}, {4, 0}, {0, 4}, {-4, 0}});  // a diamond
  for (const int flag : {0, 1}) {
    _PNTPAT entry = TestSymbolEntry(b);
    entry.GdiplusFlag = static_cast<uint8_t>(flag);
    std::unique_ptr<KvtImage> face(MakePntPatButtonImage(&entry, 32, 32));
    ASSERT_NE(face, nullptr);
    int blended = 0, blue = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        const COLORREF c = FacePixel(face.get(), x, y);
        blue += c == RGB(0, 0, 200);
        blended += c != RGB(0, 0, 200) && c != kBtnSilver;
      }
    EXPECT_GT(blue, 20) << flag;
    if (flag) EXPECT_EQ(blended, 0);
    else EXPECT_GT(blended, 8);
  }
  gdi->HxGdi = was;
}

// Faces down to a pixel a side take every shade: a 2 x 2 face has a shade of
// one pixel, the scratches of the metal shade and the edges of the hard bump
// stay within the face (a face narrower than six pixels has edges of one
// pixel), and no face is refused.
TEST(ButtonShadeParts, TinyFacesTakeEveryShade) {
  const struct {
    int width, height;
  } sizes[] = {{1, 1}, {2, 2}, {3, 5}, {5, 3}, {7, 2}};
  for (int shadeId = -1; shadeId <= 8; ++shadeId)
    for (const auto& s : sizes) {
      SCOPED_TRACE(::testing::Message() << shadeId << " " << s.width << "x" << s.height);
      BtnShade shade;
      shade.SetShadeType(shadeId);
      shade.SetBkColor(RGB(1, 2, 3));
      std::unique_ptr<KvtImage> face(shade.MakeImage(s.width, s.height, u"", 0, 0, 0));
      ASSERT_TRUE(face);
      EXPECT_EQ(face->GetWidth(), s.width);
      const BITMAPINFOHEADER* dib = KvtImage::GetDib(face.get());
      ASSERT_TRUE(dib);
      EXPECT_EQ(std::abs(dib->biHeight), s.height);
    }
  // A flat 2 x 2 face: its one shade pixel at the top left, the face colour elsewhere.
  BtnShade shade;
  shade.SetShadeType(-1);
  shade.SetFlat(TRUE);
  shade.SetBkColor(RGB(1, 2, 3));
  std::unique_ptr<KvtImage> plain(shade.MakeImage(2, 2, u"", 0, 0, 0));
  shade.SetShadeType(2);
  std::unique_ptr<KvtImage> shaded(shade.MakeImage(2, 2, u"", 0, 0, 0));
  EXPECT_EQ(FacePixel(plain.get(), 0, 0), RGB(1, 2, 3));
  EXPECT_NE(FacePixel(shaded.get(), 0, 0), RGB(1, 2, 3));
  for (const POINT p : {POINT{1, 0}, POINT{0, 1}, POINT{1, 1}}) EXPECT_EQ(FacePixel(shaded.get(), p.x, p.y), RGB(1, 2, 3));
}

// The hard bump (shade 7) of a face 6 pixels wide: its edge width e is
// W / 6 = 0 (W = 5), so the second pass changes no pixel and only adds its
// noise; the indices follow from the C run-time's generator started at 1.
TEST(ButtonShadeParts, AHardBumpNarrowerThanSixPixelsHasNoEdges) {
  const int W = 5, H = 3, m = 8, t = 32767 / (2 * m);
  uint32_t state = 1;
  auto rnd = [&] {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFF);
  };
  std::vector<uint8_t> want(static_cast<size_t>(W) * H);
  for (int r = 0; r < H; ++r) {
    const int k = r * 255 / H - 127;
    for (int c = 0; c < W; ++c)
      want[static_cast<size_t>(r) * W + c] = static_cast<uint8_t>((k * k * k / 16384) * (128 - 2 * m) / 128 + 128 + rnd() / t - m);
  }
  for (uint8_t& v : want) v = static_cast<uint8_t>(v + rnd() / t - m);
  uint32_t seed = 1;
  const BtnShadeDib shade = BtnShade::MakeShade(7, W, H, seed);
  ASSERT_EQ(shade.index.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(shade.index[i], want[i]) << i;
}

// The border on a plain 20 x 12 face (R = (0, 0, 19, 11) as GDI boxes take
// it): pen lines leave their end points out, 3D frames their right and bottom
// edges, so a raised face keeps its last column and row in the face colour and
// the highlight frames sit inside the shadow line; a pressed check box shows
// its inner frame's highlight one pixel inside the outer one.
TEST(ButtonShadeParts, BorderLinesAndFramesKeepToTheFaceBox) {
  const COLORREF ground = RGB(1, 2, 3);
  const struct {
    BOOL pressed, highlighted, checkBox;
    int x, y;
    COLORREF want;
  } cases[] = {
      {0, 0, 0, 19, 0, ground},            // the highlight line stops short of (right, top)
      {0, 0, 0, 19, 1, ground},            // so does the light line
      {0, 0, 0, 10, 11, ground},           // the last row stays the face
      {0, 0, 0, 18, 0, kBtn3dDarkShadow},  // the dark line goes up to the top row
      {0, 0, 0, 17, 0, kBtnHighlight},     // the shadow line stops below it
      {0, 0, 0, 17, 5, kBtnShadow},        {0, 0, 0, 8, 9, kBtnShadow},
      {0, 0, 0, 18, 5, kBtn3dDarkShadow},  {0, 0, 0, 8, 10, kBtn3dDarkShadow},
      {0, 1, 0, 17, 5, kBtnShadow},        // the highlight frames leave the shadow line
      {0, 1, 0, 8, 9, kBtnShadow},
      {0, 1, 0, 16, 5, RGB(229, 151, 0)},  {0, 1, 0, 8, 8, RGB(229, 151, 0)},
      {0, 1, 0, 2, 5, RGB(255, 240, 207)}, {0, 1, 0, 15, 5, RGB(248, 179, 48)},
      {0, 1, 0, 3, 5, RGB(253, 216, 137)},  // two frames, symmetric in the face
      {1, 1, 0, 17, 5, RGB(248, 179, 48)}, {1, 1, 0, 16, 5, ground},  // pressed: one column further right
      {1, 1, 0, 2, 5, RGB(255, 240, 207)}, {1, 1, 0, 3, 5, RGB(253, 216, 137)},
      {1, 0, 1, 18, 5, kBtnHighlight},     {1, 0, 1, 8, 10, kBtnHighlight},
      {1, 0, 1, 19, 5, kBtnHighlight},     {1, 0, 1, 1, 5, kBtnShadow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.pressed << c.highlighted << c.checkBox << " at " << c.x << "," << c.y);
    BtnShade shade;
    shade.SetShadeType(-1);
    shade.SetBkColor(ground);
    shade.SetCheckBox(c.checkBox);
    std::unique_ptr<KvtImage> face(shade.MakeImage(20, 12, u"", 0, c.pressed, c.highlighted));
    ASSERT_TRUE(face);
    EXPECT_EQ(FacePixel(face.get(), c.x, c.y), c.want);
  }
}
