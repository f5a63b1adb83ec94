// Label pieces as the text painter makes them (smoothed text written large
// into an off-screen picture, with edges and shadows, or on a key colour)
// drawn onto the device through Graphics::DrawImage, shrunk, with and
// without image attributes: every picture is held to its recorded digest
// (render/identity/label-pieces.txt), so that a faster road draws the same
// bytes. Cases: translucency, key colours, colour keys, a colour matrix that
// inks transparent pixels, level and turned pieces, several shrink ratios
// (whole and not), pieces cut by the picture's edge and by clips, one-pixel
// pieces, device and ARGB targets.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdiplus/GdipGraphics.h"
#include "platform/gdiplus/GdipTestSurface.h"
#include "util/PictureDigest.h"

using namespace Gdiplus;

namespace {

// What the painter writes into a piece before it is shrunk.
enum class Ink { text, edged, shadowed, keyed, dot, blank };

struct PieceSpec {
  Ink ink;
  int w, h;
  ARGB colour;
};

// A piece: the text in a large face, with the edge stamped around it or a
// shadow falling right and down, on transparency or on an opaque key colour
// (0xFFFEFEFE); a dot alone; or nothing.
std::unique_ptr<Bitmap> MakePiece(const PieceSpec& p) {
  auto b = std::make_unique<Bitmap>(p.w, p.h, PixelFormat32bppARGB);
  Graphics g(b.get());
  g.SetSmoothingMode(SmoothingModeAntiAlias);
  g.SetTextRenderingHint(TextRenderingHintAntiAlias);
  if (p.ink == Ink::keyed) g.Clear(Color(0xFFFEFEFEu));
  if (p.ink == Ink::dot) {
    b->SetPixel(p.w / 2, p.h / 2, Color(p.colour));
    return b;
  }
  if (p.ink == Ink::blank) return b;
  Font font(u"DejaVu Sans", REAL(p.h) * 0.45f, FontStyleRegular, UnitPixel);
  const WCHAR text[] = u"Ulaanbaatar";
  const int n = int(std::char_traits<char16_t>::length(text));
  std::vector<Graphics::StringStamp> stamps;
  const int e = p.ink == Ink::edged ? 4 : 0;
  if (p.ink == Ink::shadowed)
    for (int j = 1; j <= 6; ++j) stamps.push_back({8 + j, 8 + j, ARGB((40 * j) << 24 | 0x202020)});
  for (int i = 0; i <= e && e; ++i)
    for (int j = 0; j <= e; ++j) stamps.push_back({8 + 2 * i, 8 + 2 * j, 0xFFFFFFF0u});
  stamps.push_back({8 + e, 8 + e, p.colour});
  EXPECT_EQ(g.DrawStringStamps(text, n, &font, RectF(0, 0, 0, 0), nullptr, stamps.data(), int(stamps.size())), Ok);
  g.Flush();
  return b;
}

ColorMatrix Identity() {
  ColorMatrix m{};
  for (int i = 0; i < 5; ++i) m.m[i][i] = 1;
  return m;
}

// The attributes a drawing is made with.
enum class Attr { none, key, alpha, alphaKey, colourKey, tint, inkAll };

std::unique_ptr<ImageAttributes> MakeAttributes(Attr a, int alpha) {
  if (a == Attr::none) return nullptr;
  auto attr = std::make_unique<ImageAttributes>();
  ColorMatrix m = Identity();
  if (a == Attr::alpha || a == Attr::alphaKey) m.m[3][3] = REAL(alpha / 255.0);
  if (a == Attr::tint) m.m[0][0] = 0.5f, m.m[1][2] = 0.25f, m.m[4][1] = 0.125f;
  // Every pixel, the transparent ones too, comes out a translucent red.
  if (a == Attr::inkAll) m.m[4][0] = 0.5f, m.m[4][3] = 0.25f;
  if (a != Attr::colourKey) attr->SetColorMatrix(&m, ColorMatrixFlagsDefault, ColorAdjustTypeBitmap);
  if (a == Attr::key || a == Attr::alphaKey) {
    // The painter keys out white, or the near-white it wrote the piece on.
    ColorMap map[1];
    map[0].oldColor = Color(0xFFFEFEFEu);
    map[0].newColor = Color(0);
    attr->SetRemapTable(1, map, ColorAdjustTypeBitmap);
  }
  if (a == Attr::colourKey) attr->SetColorKey(Color(255, 250, 250, 250), Color(255, 255, 255, 255));
  return attr;
}

// An FNV-1a digest of every byte of an ARGB picture, alpha too.
std::string WholeDigest(cairo_surface_t* s) {
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  uint64_t hash = 14695981039346656037ull;
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                                        ptrdiff_t(y) * cairo_image_surface_get_stride(s));
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < 4; ++k) hash = (hash ^ ((row[x] >> (8 * k)) & 0xFF)) * 1099511628211ull;
  }
  char text[48];
  std::snprintf(text, sizeof text, "%dx%d %016llx", w, h, static_cast<unsigned long long>(hash));
  return text;
}

struct Drawing {
  const char* name;
  PieceSpec piece;
  double ratio;  // source pixels per device pixel, across and down
  int dx, dy;
  Attr attr;
  int alpha;
  float turn;  // degrees about the destination's corner
  int clip;    // 0 none, 1 a rectangle, 2 two rectangles
};

// Draws on a picture of 120 x 60 (grey ramps), as the painter draws a label.
void Draw(Graphics& g, const Drawing& d) {
  std::unique_ptr<Bitmap> piece = MakePiece(d.piece);
  const std::unique_ptr<ImageAttributes> attr = MakeAttributes(d.attr, d.alpha);
  g.SetInterpolationMode(InterpolationModeHighQualityBicubic);
  if (d.clip == 1) g.SetClip(Rect(10, 5, 60, 40));
  if (d.clip == 2) {
    g.SetClip(Rect(0, 0, 50, 25));
    g.SetClip(Rect(55, 28, 40, 20), CombineModeUnion);
  }
  if (d.turn != 0) {
    Matrix m;
    m.RotateAt(d.turn, PointF(REAL(d.dx), REAL(d.dy)));
    g.SetTransform(&m);
  }
  const int dw = std::max(1, int(d.piece.w / d.ratio)), dh = std::max(1, int(d.piece.h / d.ratio));
  EXPECT_EQ(g.DrawImage(piece.get(), Rect(d.dx, d.dy, dw, dh), 0, 0, d.piece.w, d.piece.h, UnitPixel, attr.get()), Ok)
      << d.name;
  g.ResetTransform();
  g.ResetClip();
}

std::vector<Drawing> Drawings() {
  const ARGB blue = 0xFF1020A0u, white = 0xFFFFFFFFu, black = 0xFF000000u;
  const PieceSpec label{Ink::text, 420, 126, blue}, edged{Ink::edged, 420, 126, black},
      shadowed{Ink::shadowed, 420, 126, blue}, keyed{Ink::keyed, 420, 126, black}, small{Ink::text, 90, 40, white},
      dot{Ink::dot, 9, 9, 0xFF804020u}, one{Ink::dot, 1, 1, 0xFF804020u}, blank{Ink::blank, 64, 32, 0};
  return {
      {"level", label, 4.2, 5, 10, Attr::key, 255, 0, 0},
      {"level-plain", label, 4.2, 5, 10, Attr::none, 255, 0, 0},
      {"ratio-2", label, 2, 0, 0, Attr::key, 255, 0, 0},
      {"ratio-3.5", label, 3.5, 3, 7, Attr::key, 255, 0, 0},
      {"ratio-2.625", label, 2.625, 9, 4, Attr::key, 255, 0, 0},
      {"ratio-1.3", small, 1.3, 4, 4, Attr::key, 255, 0, 0},
      {"ratio-6", label, 6, 30, 20, Attr::key, 255, 0, 0},
      {"ratio-17-box", label, 17, 40, 30, Attr::key, 255, 0, 0},
      {"ratio-1", small, 1, 10, 10, Attr::key, 255, 0, 0},
      {"edged", edged, 4.2, 5, 10, Attr::key, 255, 0, 0},
      {"edged-translucent", edged, 4.2, 5, 10, Attr::alphaKey, 128, 0, 0},
      {"shadowed", shadowed, 3.5, 5, 10, Attr::key, 255, 0, 0},
      {"shadowed-faint", shadowed, 3.5, 5, 10, Attr::alphaKey, 30, 0, 0},
      {"translucent-plain", label, 4.2, 5, 10, Attr::alpha, 200, 0, 0},
      {"keyed", keyed, 4.2, 5, 10, Attr::key, 255, 0, 0},
      {"keyed-translucent", keyed, 3.5, 5, 10, Attr::alphaKey, 100, 0, 0},
      {"keyed-unkeyed", keyed, 3.5, 5, 10, Attr::none, 255, 0, 0},
      {"colour-key", keyed, 4.2, 5, 10, Attr::colourKey, 255, 0, 0},
      {"white-text-colour-key", small, 2, 5, 10, Attr::colourKey, 255, 0, 0},
      {"tint", edged, 4.2, 5, 10, Attr::tint, 255, 0, 0},
      {"ink-all", label, 4.2, 5, 10, Attr::inkAll, 255, 0, 0},
      {"turned-30", label, 4.2, 30, 30, Attr::key, 255, -30, 0},
      {"turned-90", edged, 4.2, 60, 50, Attr::alphaKey, 160, -90, 0},
      {"turned-180-keyed", keyed, 3.5, 110, 50, Attr::key, 255, 180, 0},
      {"cut-left-top", label, 4.2, -40, -8, Attr::key, 255, 0, 0},
      {"cut-right-bottom", edged, 3.5, 80, 35, Attr::alphaKey, 128, 0, 0},
      {"cut-wholly-off", label, 4.2, 200, 100, Attr::key, 255, 0, 0},
      {"clip-rectangle", label, 3.5, 0, 0, Attr::key, 255, 0, 1},
      {"clip-two-rectangles", shadowed, 3.5, 5, 10, Attr::alphaKey, 128, 0, 2},
      {"clip-two-rectangles-keyed", keyed, 2.625, 0, 0, Attr::key, 255, 0, 2},
      {"clip-turned", edged, 4.2, 40, 20, Attr::key, 255, -30, 1},
      {"dot", dot, 4.5, 50, 30, Attr::key, 255, 0, 0},
      {"dot-translucent", dot, 3, 50, 30, Attr::alphaKey, 90, 0, 0},
      {"one-pixel", one, 1, 50, 30, Attr::key, 255, 0, 0},
      {"one-pixel-plain", one, 1, 51, 31, Attr::none, 255, 0, 0},
      {"one-pixel-ink-all", one, 1, 52, 32, Attr::inkAll, 255, 0, 0},
      {"blank", blank, 4, 10, 10, Attr::key, 255, 0, 0},
      {"blank-ink-all", blank, 4, 10, 10, Attr::inkAll, 255, 0, 0},
  };
}

void FillRamps(cairo_surface_t* s, bool translucent) {
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + ptrdiff_t(y) * cairo_image_surface_get_stride(s));
    for (int x = 0; x < w; ++x) {
      const uint32_t v = 0x60 + uint32_t(x + 2 * y) % 0x90;
      // Premultiplied: a translucent grey of alpha 0xC0 at most.
      row[x] = translucent ? (0xC0u << 24) | (uint32_t(v * 0xC0 / 255) * 0x010101u) : (0xFFu << 24) | (v * 0x010101u);
    }
  }
  cairo_surface_mark_dirty(s);
}

}  // namespace

TEST(GdipLabelPieces, DrawnOntoTheDeviceKeepTheirBytes) {
  PictureDigestTable table("label-pieces");
  for (const Drawing& d : Drawings()) {
    GdipTestSurface s(120, 60);
    cairo_surface_t* target = s.bm->LockSurface();
    FillRamps(target, false);
    s.bm->UnlockSurface(target);
    {
      Graphics g(s.dc);
      Draw(g, d);
    }
    target = s.bm->LockSurface();
    table.Check(std::string("device-") + d.name, target);
    s.bm->UnlockSurface(target);
  }
  table.ExpectAllSeen();
}

TEST(GdipLabelPieces, DrawnOntoAnArgbPictureKeepTheirBytes) {
  PictureDigestTable table("label-pieces-argb");
  for (const Drawing& d : Drawings()) {
    Bitmap picture(120, 60, PixelFormat32bppARGB);
    FillRamps(picture.Surface(), true);
    {
      Graphics g(&picture);
      Draw(g, d);
    }
    table.CheckDigest(std::string("argb-") + d.name, WholeDigest(picture.Surface()));
  }
  table.ExpectAllSeen();
}
