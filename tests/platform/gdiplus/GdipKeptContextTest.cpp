// The drawing operations of one graphics object on a bitmap's own pixels
// share one cairo context, and each thread keeps the solid patterns of its
// last colours: what an operation leaves in them (its path, clip, transform,
// source, smoothing) must not reach the next, here or on another thread.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/gdiplus/GdipGraphics.h"
#include "platform/gdiplus/GdipRandomDrawing.h"
#include "platform/gdiplus/GdipTestSurface.h"

using namespace Gdiplus;

namespace {

constexpr int kW = 96, kH = 64;

struct RunKind {
  gdip_random::DrawingKind kind;
  PixelOffsetMode offset;
};

// The random drawings of seeds first.. first + count - 1, one after another:
// on one graphics object (its clip and transform put back between them), or
// each on a graphics object of its own.
std::vector<uint32_t> Paint(const RunKind& run, uint32_t first, int count, bool bOneGraphics) {
  GdipTestSurface s(kW, kH);
  const gdip_random::Picture pic{kW, kH, PixelFormat32bppRGB};
  Graphics shared(s.dc);
  for (int i = 0; i < count; ++i) {
    gdip_random::Drawing drawing(first + uint32_t(i), pic, run.kind);
    if (bOneGraphics) {
      shared.SetPixelOffsetMode(run.offset);
      drawing.Paint(shared);
      shared.ResetClip();
      shared.ResetTransform();
    } else {
      Graphics own(s.dc);
      own.SetPixelOffsetMode(run.offset);
      drawing.Paint(own);
    }
  }
  return PixelsOf(s, kW, kH);
}

const RunKind kRuns[] = {
    {{}, PixelOffsetModeDefault},
    {{false, true}, PixelOffsetModeDefault},  // clips of several boxes too
    {{true, false}, PixelOffsetModeHalf},     // level and upright strokes, no half-pixel move
};

TEST(GdipKeptContext, OperationsInTurnPaintAsEachOnAGraphicsOfItsOwn) {
  for (const RunKind& run : kRuns)
    for (uint32_t first : {1u, 300u, 9000u}) {
      SCOPED_TRACE(testing::Message() << "drawings from seed " << first << ", regions " << run.kind.bRegions);
      EXPECT_EQ(Paint(run, first, 25, true), Paint(run, first, 25, false));
    }
}

TEST(GdipKeptContext, PicturesPaintedSideBySideOnThreadsAreThoseOfOneThread) {
  constexpr int kThreads = 4;
  std::vector<std::vector<uint32_t>> alone, together(kThreads);
  for (int t = 0; t < kThreads; ++t) alone.push_back(Paint(kRuns[t % 2], 100u * uint32_t(t) + 1, 40, true));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] { together[size_t(t)] = Paint(kRuns[t % 2], 100u * uint32_t(t) + 1, 40, true); });
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(together[size_t(t)], alone[size_t(t)]) << "thread " << t;
}

}  // namespace
