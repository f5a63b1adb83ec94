// Button faces held to the byte (render/identity/button-faces.txt): every
// shade pattern and the plain face in the normal, highlighted, pressed and
// disabled states, flat and raised, with a picture and a wrapped caption;
// the colour swatch and the point-pattern picture.
#include <gtest/gtest.h>

#include <cairo.h>

#include <memory>
#include <string>

#include "StyleDrawFixtures.h"
#include "draw/ButtonShade.h"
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
