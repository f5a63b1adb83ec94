// The thinned arcs a paint leaves for later paints of the same layer at the
// same steps and mapping, with the label points found in its polygons, and
// the thinning it leaves for paints of other places at the same steps:
// pictures painted from them, on many threads at once, are those of a paint
// that thinned every arc and searched every polygon itself, and a layer
// changed since is thinned and searched again.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "PaintFixture.h"
#include "bench/WorldLabels.h"
#include "draw/HxGdiContext.h"
#include "draw/PictureSurface.h"
#include "draw/StyleDrawFixtures.h"
#include "render/paint/PaintSlots.h"

namespace {

// A picture of the world sample: w x h pixels of the view (middle and sides in degrees).
struct View {
  int w, h;
  HxRotRect rect;
};

// The picture's pixels (0x00RRGGBB), empty when it was not painted.
std::vector<uint32_t> Paint(KvtMgr& project, const View& v) {
  PictureSurface surface;
  if (surface.Create(v.w, v.h, {}) != PictureSurface::kCreated) return {};
  {
    KvtPaint painter;
    const _FRECT device(0, 0, v.w, v.h);
    const double scale = v.rect.width * 111000.0 / (v.w / 96.0 * 0.0254);
    if (painter.Attach(surface.Canvas(), &project, &v.rect, &device, &device, 0.0, 96, scale) != 1) return {};
    painter.Paint(1);
  }
  uint8_t* top = nullptr;
  size_t stride = 0;
  if (!surface.FinishedWords(top, stride)) return {};
  std::vector<uint32_t> pixels(static_cast<size_t>(v.w) * v.h);
  for (int y = 0; y < v.h; ++y) std::memcpy(&pixels[static_cast<size_t>(y) * v.w], top + y * stride, v.w * 4u);
  return pixels;
}

// The picture of a paint that finds no kept arcs.
std::vector<uint32_t> PaintCold(KvtMgr& project, const View& v) {
  PaintForgetKeptViews();
  std::vector<uint32_t> pixels = Paint(project, v);
  PaintForgetKeptViews();
  return pixels;
}

const View kViews[] = {
    {512, 256, HxRotRect(0, 0, 360, 180)},     // the whole world
    {256, 256, HxRotRect(22.5, 45, 45, 45)},   // a tile of Europe
    {256, 256, HxRotRect(-22.5, 45, 45, 45)},  // its neighbour to the west: the same scale, another place
    {300, 200, HxRotRect(170, -10, 120, 80)},  // across the date line
    // The Europe tile panned by a fraction of a pixel (45 / 256 degrees a
    // pixel), and a tile of the next zoom in it: the same steps, other offsets.
    {256, 256, HxRotRect(22.5 + 0.37 * 45 / 256, 45 - 2.61 * 45 / 256, 45, 45)},
    {256, 256, HxRotRect(11.25, 56.25, 22.5, 22.5)},
};

// The pictures of the views, each painted cold.
std::vector<std::vector<uint32_t>> ColdPictures(KvtMgr& project, const View* views, size_t count) {
  std::vector<std::vector<uint32_t>> cold;
  for (size_t i = 0; i < count; ++i) cold.push_back(PaintCold(project, views[i]));
  return cold;
}

// The two roads to pixels: GDI alone, and anti-aliased lines and fills.
constexpr int kRoads[] = {0, 1};

TEST(KeptViews, PicturesOnManyThreadsAreThoseOfPaintsThatThinnedEveryArc) {
  KvtMgr project(1);
  ASSERT_TRUE(LoadTreeWorldSample(project));
  const std::vector<uint32_t> unlabelled = PaintCold(project, kViews[0]);
  LabelCountriesBy(project, u"name");
  EXPECT_NE(PaintCold(project, kViews[0]), unlabelled);  // the countries' names are drawn
  for (int road : kRoads) {
    SCOPED_TRACE(road);
    GdipSwitches switches(road, road);
    const std::vector<std::vector<uint32_t>> cold = ColdPictures(project, kViews, std::size(kViews));
    for (const std::vector<uint32_t>& picture : cold) ASSERT_FALSE(picture.empty());
    // Every thread paints every view a few times, each from another view on,
    // so that tables are kept, found and let go on all of them at once.
    constexpr int kThreads = 6, kRounds = 3;
    constexpr size_t kViewCount = std::size(kViews);
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (int r = 0; r < kRounds; ++r)
          for (size_t k = 0; k < kViewCount; ++k) {
            const size_t i = (k + static_cast<size_t>(t)) % kViewCount;
            if (Paint(project, kViews[i]) != cold[i]) ++wrong[static_cast<size_t>(t)];
          }
      });
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[static_cast<size_t>(t)], 0) << "thread " << t;
  }
  PaintForgetKeptViews();
}

// Tiles of 360 / 2^z degrees, 256 x 256, zooms 3 and 4 (the whole of zoom 3
// and the zoom 4 tiles of Europe and Africa), then tiles of zoom 3 panned
// by random offsets, not whole pixels: each painted after the others, from
// what they kept, is the picture of a paint that kept nothing; and again,
// from what the first walk kept.
TEST(KeptViews, TilesAndPansAtAKnownScaleAreThosePaintedCold) {
  KvtMgr project(1);
  ASSERT_TRUE(LoadTreeWorldSample(project));
  LabelCountriesBy(project, u"name");
  std::vector<View> views;
  for (int z = 3; z <= 4; ++z) {
    const double side = 360.0 / (1 << z);
    for (int row = 0; row < (1 << (z - 1)); ++row)
      for (int col = 0; col < (1 << z); ++col) {
        const double cx = -180 + side * (col + 0.5), cy = 90 - side * (row + 0.5);
        if (z == 4 && (cx < -20 || cx > 50 || cy < -40 || cy > 70)) continue;
        views.push_back({256, 256, HxRotRect(cx, cy, side, side)});
      }
  }
  std::mt19937 random(129);
  std::uniform_real_distribution<double> across(-150, 150), up(-60, 60);
  for (int k = 0; k < 12; ++k) views.push_back({256, 256, HxRotRect(across(random), up(random), 45, 45)});
  for (int road : kRoads) {
    SCOPED_TRACE(road);
    GdipSwitches switches(road, road);
    const std::vector<std::vector<uint32_t>> cold = ColdPictures(project, views.data(), views.size());
    for (const std::vector<uint32_t>& picture : cold) ASSERT_FALSE(picture.empty());
    for (int walk = 0; walk < 2; ++walk)
      for (size_t i = 0; i < views.size(); ++i)
        EXPECT_EQ(Paint(project, views[i]), cold[i]) << "walk " << walk << ", view " << i;
    PaintForgetKeptViews();
  }
}

// The longest live arc of the layer.
_ARC* LongestArc(KvtLayer& layer) {
  _ARC* longest = nullptr;
  for (int id = 1; id <= layer.GetTableCount(KIND_ARC); ++id) {
    _ARC* a = layer.GetArc(id, 1);
    if (a && a->Status == 1 && a->AP && (!longest || a->nAP > longest->nAP)) longest = a;
  }
  return longest;
}

TEST(KeptViews, ALayerChangedSinceItsArcsWereKeptIsThinnedAgain) {
  KvtMgr project(1);
  ASSERT_TRUE(LoadTreeWorldSample(project));
  LabelCountriesBy(project, u"name");
  KvtLayer* layer = project.FindBaseLayer();
  ASSERT_NE(layer, nullptr);
  _ARC* arc = LongestArc(*layer);
  ASSERT_NE(arc, nullptr);
  ASSERT_GE(arc->nAP, 40);
  const View& world = kViews[0];
  // The world panned by a fraction of a pixel: the same steps, another mapping.
  const View panned{512, 256, HxRotRect(0.43 * 360 / 512, -0.71 * 180 / 256, 360, 180)};
  const std::vector<uint32_t> pannedBefore = PaintCold(project, panned);
  const std::vector<uint32_t> before = PaintCold(project, world);
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(Paint(project, world), before);  // painted from the kept arcs
  EXPECT_EQ(Paint(project, panned), pannedBefore);  // from the kept thinning
  // A vertex in the middle of the arc moved far, as an edit moves it: the
  // arc's ends stay where they were, the layer is marked changed.
  _FPOINT& middle = arc->AP[arc->nAP / 2];
  const _FPOINT was = middle;
  middle.x += middle.x > 0 ? -40 : 40;
  middle.y += middle.y > 0 ? -30 : 30;
  layer->UpdateArcBounds(arc);
  layer->SetModified(TRUE);
  const std::vector<uint32_t> moved = Paint(project, world);
  EXPECT_NE(moved, before);
  EXPECT_EQ(moved, PaintCold(project, world));
  Paint(project, world);
  const std::vector<uint32_t> pannedMoved = Paint(project, panned);
  EXPECT_NE(pannedMoved, pannedBefore);
  EXPECT_EQ(pannedMoved, PaintCold(project, panned));
  middle = was;
  layer->UpdateArcBounds(arc);
  layer->SetModified(TRUE);
  EXPECT_EQ(Paint(project, world), before);
  PaintForgetKeptViews();
}

}  // namespace
