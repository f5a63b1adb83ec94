// Style drawings compared with reviewed 64 x 64 images in tests/data/draw,
// each drawn once through GDI and once through the GDI+ drawing object. The
// images are read back with libpng. Set KVT_UPDATE_GOLDEN=1 to write them
// afresh, then look at them before committing.
#include <cairo.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "draw/HxGdiTestSurface.h"
#include "draw/PaintCanvas.h"
#include "draw/StyleAurora.h"
#include "draw/StyleDrawFixtures.h"
#include "draw/StylePatternLine.h"
#include "draw/StyleRectFill.h"
#include "draw/StyleSymbolDraw.h"
#include "draw/StyleTextFrame.h"
#include "platform/gdi/GdiTestCanvas.h"

namespace {

// Runs each named scene twice on fresh surfaces, first with a null drawing object and then with a
// GDI+ one, and compares the pixels of each run with a stored PNG. The tests build styles and hand
// scenes to CheckBoth, which passes each finished surface to CheckGolden under the scene's name
// plus a suffix for the road. A scene must therefore accept a null graphics pointer and carry
// nothing over between its two runs. The side length here sizes the surfaces, the expected PNGs
// and the index arithmetic, so changing it calls for new images.
constexpr int kSide = 64;
using Scene = std::function<void(HxGdiGraphics*, HDC)>;

// Without KVT_TEST_DATA the path is relative to the working directory: "aurora-ring-gdi" becomes
// ./draw/aurora-ring-gdi.png.
std::string GoldenPath(const std::string& name) {
  const char* dir = std::getenv("KVT_TEST_DATA");
  return std::string(dir ? dir : ".") + "/draw/" + name + ".png";
}

// Every channel within 48 and at most 1% of the pixels off by more than 8.
void CheckGolden(HDC dc, GdiBitmap* bm, const std::string& name) {
  const std::string path = GoldenPath(name);
  // Only the variable's presence counts, so even KVT_UPDATE_GOLDEN=0 rewrites the image. The run
  // then goes on to read the new file back and compare it.
  if (std::getenv("KVT_UPDATE_GOLDEN")) {
    cairo_surface_t* mine = bm->LockSurface();
    ASSERT_EQ(cairo_surface_write_to_png(mine, path.c_str()), CAIRO_STATUS_SUCCESS);
    bm->UnlockSurface(mine);
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  // A failed ASSERT returns from CheckGolden alone, so CheckBoth still runs the GDI+ road when the
  // GDI image is missing.
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << path;
  // Set after the header is read, because that call fills in the file's own format, and before
  // PNG_IMAGE_SIZE, which depends on it.
  image.format = PNG_FORMAT_RGB;
  // The loop below indexes rgb by kSide, so a smaller image would be read past its end.
  ASSERT_EQ(image.width, static_cast<png_uint_32>(kSide)) << name;
  ASSERT_EQ(image.height, static_cast<png_uint_32>(kSide)) << name;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << name;
  int off = 0, worst = 0;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const COLORREF c = GetPixel(dc, x, y);
      // Rows are packed without padding, three bytes a pixel: x = 2, y = 1 starts at (64 + 2) * 3
      // = 198.
      const png_byte* g = &rgb[(static_cast<size_t>(y) * kSide + x) * 3];
      // The worst channel stands for the pixel: differences of 5, 9 and 2 give 9, which counts
      // once in off.
      const int d = std::max({std::abs(GetRValue(c) - g[0]), std::abs(GetGValue(c) - g[1]),
                              std::abs(GetBValue(c) - g[2])});
      worst = std::max(worst, d);
      off += d > 8;
    }
  EXPECT_LE(worst, 48) << name;
  // Integer division makes the limit 4096 / 100 = 40 pixels.
  EXPECT_LE(off, kSide * kSide / 100) << name;
}

// The scene through GDI (name-gdi) and through GDI+ (name-gdip).
void CheckBoth(const std::string& name, const Scene& scene) {
  GdiTestCanvas gdi(kSide, kSide, 32);
  scene(nullptr, gdi.dc);
  CheckGolden(gdi.dc, gdi.bm, name + "-gdi");
  // Switched on only after the GDI run; the destructor puts the old values back when CheckBoth
  // ends.
  GdipSwitches on(1, 1);
  HxGdiTestSurface gdip(kSide, kSide);
  gdip.g->SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  scene(gdip.g, gdip.dc);
  // Must come before CheckGolden, which reads the pixels through the device context and not
  // through g.
  gdip.g->Flush();
  CheckGolden(gdip.dc, gdip.bm, name + "-gdip");
}

// An arrow: 8-bit, 16 x 16, a dark triangle on a keyed magenta ground.
_PNTPAT ArrowBitmap() {
  const int w = 16, h = 16;
  std::vector<uint8_t> dib = TestPackedDib(w, h, 8, {0xFF00FF, 0x203080, 0xF0C020}, 0);
  for (int y = 0; y < h; ++y)  // stored bottom-up; the point at the right
    for (int x = 0; x < w; ++x) {
      const int row = h - 1 - y;
      // Column 2 spans rows 2 to 14, column 11 rows 7 to 9, and column 14 only row 8, the tip.
      const bool in = x >= 2 && std::abs(row - 8) * 2 <= 14 - x;
      // Pixels start at 52, after the 40-byte header and three 4-byte colours. A row of 16
      // one-byte pixels is already a multiple of four, so w serves as the stride.
      dib[52 + static_cast<size_t>(y) * w + x] = in ? (x > 10 ? 2 : 1) : 0;
    }
  _PNTPAT entry = TestBitmapEntry(dib, 8, 8);
  entry.Factor = 2.0f;
  entry.tpMode = 1;
  // Has to equal table entry 0, the index that fills the ground.
  entry.ColorTP = RGB(255, 0, 255);
  return entry;
}

// Not interchangeable with TestHouseSymbol, which adds a green round outline and would no longer
// match the stored image.
_PNTPAT HouseSymbol() {
  VSymbolBuilder b = TestSymbol(-5, -5, 5, 5);
  AddTestPolygon(b, TestPartBrush(RGB(200, 60, 40)), {{-4, -4}, {4, -4}, {4, 1}, {0, 5}, {-4, 1}, {-4, -4}});
  AddTestLine(b, TestPartPen(RGB(20, 20, 20), kPenSolid, 0.3f), {{-4, -4}, {4, -4}, {4, 1}, {0, 5}, {-4, 1}, {-4, -4}});
  AddTestPolygon(b, TestPartBrush(RGB(250, 240, 120)), {{0, -1}, {1.5, -1}}, true);
  return TestSymbolEntry(b);
}

TEST(StyleGolden, SymbolsAndLines) {
  const _PNTPAT arrow = ArrowBitmap();
  CheckBoth("symbol-bitmap-rotated", [&](HxGdiGraphics* g, HDC dc) {
    DrawPntPatSymbol(*MakePaintCanvas(g, dc), &arrow, 32, 32, 1.0, 96, 0, 1.0, kNoRecolor, 30);
  });
  const _PNTPAT house = HouseSymbol();
  CheckBoth("symbol-vector-outline", [&](HxGdiGraphics* g, HDC dc) {
    DrawPntPatVector(*MakePaintCanvas(g, dc), &house, {32, 32}, 11, 0.3, nullptr, nullptr, 96, 0, 0.8, 1.0);
  });

  // The rails span the frame's full width, 0 to 3, so copies laid end to end join up, while the
  // tie fills just the middle third.
  VSymbolBuilder rail = TestSymbol(0, 0, 3, 2);
  AddTestLine(rail, TestPartPen(RGB(40, 40, 160), kPenSolid, 0.25f), {{0, 0}, {3, 0}});
  AddTestLine(rail, TestPartPen(RGB(40, 40, 160), kPenSolid, 0.25f), {{0, 2}, {3, 2}});
  AddTestPolygon(rail, TestPartBrush(RGB(160, 40, 40)), {{1, 0}, {2, 0}, {2, 2}, {1, 2}, {1, 0}});
  const StyleBlock railBlock = StyleBlock::FromBytes(rail.Bytes().data(), rail.Bytes().size());
  CheckBoth("pattern-line-round-joint", [&](HxGdiGraphics* g, HDC dc) {
    const POINT line[3] = {{10, 50}, {32, 14}, {54, 50}};
    // Local to the scene, so both roads start at phase 0 whatever DrawPatternLine writes back
    // through the pointer.
    double phase = 0;
    DrawPatternLine(*MakePaintCanvas(g, dc), railBlock, line, 3, 1, 1, 96, &phase, kVpatCapRound | kVpatJoinRound);
  });

  CheckBoth("aurora-ring", [&](HxGdiGraphics* g, HDC dc) {
    // The last point repeats the first to close the ring: six points for five corners.
    const POINT ring[6] = {{8, 8}, {56, 8}, {56, 40}, {32, 56}, {8, 40}, {8, 8}};
    DrawAuroraBand(*MakePaintCanvas(g, dc), ring, 6, 12, RGB(0, 80, 200), RGB(230, 240, 255), 255, 64, 0);
  });
}

TEST(StyleGolden, TextFrames) {
  // A slightly tilted parallelogram, its top edge rising 6 pixels over 36, so the frames are
  // tested off the pixel axes.
  const POINT corners[4] = {{14, 24}, {50, 18}, {52, 32}, {16, 38}};
  for (int kind = 1; kind <= 10; ++kind) {
    const TextFrameStyle s = TestFrameStyle(kind, 0.3f, 1.0f, RGB(255, 250, 200));
    CheckBoth("text-frame-" + std::to_string(kind), [&](HxGdiGraphics* g, HDC dc) {
      TextFrame frame;
      frame.SetStyle(&s, nullptr);
      frame.Draw(*MakePaintCanvas(g, dc), corners, 96);
    });
  }
}

TEST(StyleGolden, BackgroundFills) {
  _POLBRUSH symbol;
  {
    VSymbolBuilder b = TestSymbol(0, 0, 4, 4);
    AddTestPolygon(b, TestPartBrush(RGB(60, 140, 60)), {{2, -1}, {3, -2}}, true);
    symbol.Pattern = kPatternSymbol;
    symbol.Image = StyleBlock::FromBytes(b.Bytes().data(), b.Bytes().size());
    symbol.ImageSize = static_cast<int32_t>(b.Bytes().size());
    symbol.Factor = 1.0f;
  }
  _POLBRUSH aurora;
  aurora.Pattern = kPatternAurora;
  aurora.Color = RGB(20, 60, 160);
  aurora.ColorTP = RGB(240, 240, 255);
  _POLBRUSH gradient;
  gradient.Mode = kBrushModePathGradientEc;
  gradient.Color = RGB(250, 200, 40);
  gradient.ColorTP = RGB(120, 20, 20);
  _POLBRUSH transparent;
  transparent.Pattern = kPatternDiagCross;
  transparent.Mode = kBrushModeTransparent;
  transparent.Color = RGB(200, 0, 0);
  transparent.ColorTP = RGB(255, 255, 255);
  _POLBRUSH plain;
  plain.Pattern = kPatternHorizontal;
  plain.Color = RGB(0, 100, 0);
  // The order fixes the file names: brushes[0] is compared with fill-method-1, so a new brush
  // belongs at the end.
  const _POLBRUSH* brushes[5] = {&symbol, &aurora, &gradient, &transparent, &plain};
  for (int i = 0; i < 5; ++i) {
    CheckBoth("fill-method-" + std::to_string(i + 1), [&](HxGdiGraphics* g, HDC dc) {
      // A grey ground shows where a transparent fill leaves the target.
      HBRUSH ground = CreateSolidBrush(RGB(200, 200, 200));
      // The ground covers the whole picture but the fill only 4 to 60, so the grey margin also
      // shows a fill that spills over its rectangle.
      const RECT all{0, 0, kSide, kSide};
      FillRect(dc, &all, ground);
      DeleteObject(ground);
      FillRectWithPolBrush(*MakePaintCanvas(g, dc), brushes[i], RECT{4, 4, 60, 60});
    });
  }
}

}  // namespace
