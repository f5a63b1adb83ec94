// The same drawing painted again in the same process gives the same bytes:
// random figures, pens, views and clips on random pictures, each painted a
// few times, with other drawings painted in between.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "platform/gdi/GdiRegion.h"
#include "platform/gdiplus/GdipBitmap.h"
#include "platform/gdiplus/GdipBrush.h"
#include "platform/gdiplus/GdipGraphics.h"
#include "platform/gdiplus/GdipPath.h"
#include "platform/gdiplus/GdipPen.h"
#include "platform/gdiplus/GdipRandomDrawing.h"

using namespace Gdiplus;

namespace {

using namespace gdip_random;

// The drawing of a seed on its random picture.
std::vector<unsigned char> Painted(const Picture& pic, uint32_t seed, bool bRegions = false) {
  std::unique_ptr<Bitmap> bm = RandomPicture(pic, seed);
  {
    Graphics g(bm.get());
    Drawing d(seed, pic, DrawingKind{false, bRegions});
    d.Paint(g);
  }
  return Bytes(*bm);
}

// Each drawing painted again and again in one process gives the same bytes
// each time. 16650898: a turned view whose clip is a turned rectangle (many
// boxes) over a self-crossing fill.
TEST(SteadyPaint, SameBytesEachPaint) {
  const Picture pic{200, 120, PixelFormat32bppARGB};
  std::vector<uint32_t> seeds{16650898};
  for (uint32_t s = 1; s <= 600; ++s) seeds.push_back(s * 2654435761u);
  int unsteady = 0;
  uint32_t firstUnsteady = 0;
  for (const uint32_t seed : seeds) {
    const std::vector<unsigned char> first = Painted(pic, seed);
    bool bSteady = true;
    for (int k = 0; k < (seed == seeds[0] ? 12 : 3); ++k) bSteady = bSteady && Painted(pic, seed) == first;
    if (!bSteady && unsteady++ == 0) firstUnsteady = seed;
  }
  EXPECT_EQ(unsteady, 0) << "first unsteady drawing: seed " << firstUnsteady;
}

// The same under clips of several boxes (and the clip of a turned
// rectangle where the drawing sets one), each drawing painted three times.
// 3090642152: a fill that cairo, cutting it against the boxes itself, read
// through a null pointer for.
TEST(SteadyPaint, SameBytesEachPaintUnderRegions) {
  const Picture pic{200, 120, PixelFormat32bppARGB};
  std::vector<uint32_t> seeds{3090642152u};
  for (uint32_t s = 1; s <= 1500; ++s) seeds.push_back(s * 2246822519u);
  int unsteady = 0;
  uint32_t firstUnsteady = 0;
  for (const uint32_t seed : seeds) {
    const std::vector<unsigned char> first = Painted(pic, seed, true);
    bool bSteady = true;
    for (int k = 0; k < 2; ++k) bSteady = bSteady && Painted(pic, seed, true) == first;
    if (!bSteady && unsteady++ == 0) firstUnsteady = seed;
  }
  EXPECT_EQ(unsteady, 0) << "first unsteady drawing: seed " << firstUnsteady;
}

}  // namespace
