// Level choice, entry kinds, factor quantisation and the image cache of the
// catalogue, by the tables of their rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "coord/CoordInfo.h"
#include "util/HxProgress.h"
#include "wide/KvtWai.h"

namespace {

struct Levels : KvtWai {
  // `count` levels; level i gets one plane image of `widths[i]` pixels over
  // 1000 m (0: left empty).
  explicit Levels(const std::vector<int>& widths) {
    while (GetLayerCount() > 0) RemoveLayer(0, TRUE);
    for (int w : widths) {
      auto* level = new KvtWaiLayer;
      if (w > 0) {
        _KvtWaiImage e;
        std::memset(&e, 0, sizeof e);
        e.Header.biSize = 40;
        e.Header.biWidth = w;
        e.Header.biHeight = w;
        e.Frame.CoordType = 1;
        e.Frame.RectQP[1].y = e.Frame.RectQP[2].y = 1000;
        e.Frame.RectQP[2].x = e.Frame.RectQP[3].x = 1000;
        level->SetImagePath(&e, u"a.png");
        level->AppendEntry(e);
      }
      AddLayer(level);
    }
  }
};

_COORDINFO PlaneView() {
  _COORDINFO v = ZeroCoordInfo();
  v.CoordType = 1;
  return v;
}

// A view 1000 m wide drawn on `pixels` pixels.
int Select(KvtWai& wai, int pixels, double scale, const WaiLevelFlags& flags = {}) {
  const HxRotRect view(500, 500, 1000, 1000);
  const _FRECT device(0, 0, pixels, pixels);
  return wai.SelectLevel(PlaneView(), view, device, scale, flags, 0, nullptr);
}

}  // namespace

TEST(KvtWaiSelect, LevelByDensityVisibilityAndScale) {
  Levels none({0, 0, 0});
  EXPECT_EQ(Select(none, 1000, 5000), -1);
  std::vector<int> out;
  EXPECT_EQ(none.ListLevels(PlaneView(), 5000, {}, out, 0), 0);

  Levels wai({250, 1000, 4000, 1000});
  EXPECT_EQ(Select(wai, 900, 0), 1);    // nearest density; equal ones keep the lower index
  EXPECT_EQ(Select(wai, 3000, 0), 2);
  EXPECT_EQ(Select(wai, 10, 0), 0);
  wai.GetLayer(1)->m_Hide = 1;
  EXPECT_EQ(Select(wai, 900, 0), 3);                      // hidden
  EXPECT_EQ(Select(wai, 900, 0, {{1, -1}}), 3);            // -1 leaves Hide in charge
  EXPECT_EQ(Select(wai, 900, 0, {{1, 1}}), 1);             // a positive flag shows it
  wai.GetLayer(1)->m_Hide = 0;
  EXPECT_EQ(Select(wai, 900, 0, {{1, 0}, {3, 0}}), 0);     // 0 hides even without Hide
  EXPECT_EQ(Select(wai, 900, 0, {{1, -1}}), 1);

  // With a scale, levels outside their range drop out; a single one is taken whatever its density.
  for (int i = 0; i < 4; ++i) wai.GetLayer(i)->m_ScaleDispControl = {1, 1000.0f, 0.0f};
  wai.GetLayer(2)->m_ScaleDispControl = {1, 100000.0f, 0.0f};
  EXPECT_EQ(Select(wai, 10, 50000), 2);
  EXPECT_EQ(Select(wai, 10, 500), 0);
  // Scale 0 ignores the ranges.
  EXPECT_EQ(Select(wai, 10, 0), 0);
}

TEST(KvtWaiSelect, ListOrderKeys) {
  Levels wai({1000, 250, 4000, 0});
  std::vector<int> out;
  EXPECT_EQ(wai.ListLevels(PlaneView(), 5000, {}, out, 0), 3);
  EXPECT_EQ(out, (std::vector<int>{1, 0, 2}));  // coarsest first
  out.clear();
  wai.ListLevels(PlaneView(), 5000, {}, out, 2);
  EXPECT_EQ(out, (std::vector<int>{2, 1, 0}));  // key 1: last index first
  out.clear();
  wai.ListLevels(PlaneView(), 5000, {}, out, 4);
  EXPECT_EQ(out, (std::vector<int>{0, 1, 2}));  // key 2: index order
  EXPECT_EQ(wai.GetLayer(2)->GetImage(0)->LevelNo, 2);
  EXPECT_DOUBLE_EQ(+wai.GetLayer(2)->GetImage(0)->Resolution, 4.0);
  // Type match: a degree view takes no plane level.
  _COORDINFO deg = ZeroCoordInfo();
  deg.CoordType = 2;
  out.clear();
  EXPECT_EQ(wai.ListLevels(deg, 5000, {}, out, 1), 0);
}

TEST(KvtWaiSelect, KindsByExtension) {
  KvtWaiLayer level;
  struct Case {
    const char16_t* path;
    uint8_t status;
    int kind;
  } cases[] = {
      {u"a.wnai", 0, 3}, {u"b.TIF", kWaiImageTiledTiff, 2}, {u"c.tiff", 0, 0}, {u"d.JP2", 0, 1},
      {u"e.ecw", 0, 1},  {u"f.sid", 0, 1},                  {u"g.png", 0, 0},
  };
  for (const Case& c : cases) {
    _KvtWaiImage e;
    std::memset(&e, 0, sizeof e);
    e.Status = c.status;
    level.SetImagePath(&e, c.path);
    level.AppendEntry(e);
  }
  for (int i = 0; i < level.GetImageCount(); ++i) EXPECT_EQ(level.GetImageKind(i), cases[i].kind) << i;
  EXPECT_EQ(level.GetImageKind(99), 0);
}

namespace {

WaiDib Dib(int width, int height) {
  auto* h = static_cast<BITMAPINFOHEADER*>(std::calloc(1, 40 + static_cast<size_t>(width * 3 + 3) / 4 * 4 * height));
  h->biSize = 40;
  h->biWidth = width;
  h->biHeight = height;
  h->biBitCount = 24;
  return WaiDib(h);
}

}  // namespace

TEST(KvtWaiSelect, CacheHitsRegionsAndEvictsOldestFirst) {
  WaiImageCache cache;
  EXPECT_EQ(WaiImageCache::DibBytes(Dib(10, 2).get()), 40u + 32u * 2u);
  WaiRect big{0, 0, 100, 100};
  cache.Add(Dib(100, 100), u"A.ecw", &big, 1);
  WaiRect inside{10, 10, 50, 60};
  EXPECT_NE(cache.Find(u"a.ECW", 1, &inside, 1u << 30), nullptr);  // held by the larger region
  EXPECT_EQ(inside.right, 100);
  WaiRect outside{10, 10, 150, 60};
  EXPECT_EQ(cache.Find(u"a.ecw", 1, &outside, 1u << 30), nullptr);
  EXPECT_EQ(cache.Find(u"a.ecw", 0.5, &inside, 1u << 30), nullptr);

  cache.Add(Dib(10, 10), u"b.png", nullptr, 0);
  cache.Add(Dib(10, 10), u"c.png", nullptr, 0);
  ASSERT_NE(cache.Find(u"B.PNG", 0, nullptr, 1u << 30), nullptr);  // b is now the most recent
  // A miss with limit 0 empties the cache first; what is then added stays until the next miss.
  EXPECT_EQ(cache.Find(u"d.png", 0, nullptr, 0), nullptr);
  EXPECT_EQ(cache.Count(), 0u);
  cache.Add(Dib(10, 10), u"d.png", nullptr, 0);
  EXPECT_EQ(cache.Count(), 1u);
  cache.Add(Dib(10, 10), u"e.png", nullptr, 0);
  EXPECT_EQ(cache.Evict(cache.Bytes(), WaiImageCache::DibBytes(Dib(10, 10).get())), 40u + 32u * 10u);
  EXPECT_EQ(cache.Find(u"e.png", 0, nullptr, 1u << 30) != nullptr, true);  // the older one went
  EXPECT_EQ(cache.Remove(u"E.png"), 1);
  EXPECT_EQ(cache.Remove(u"e.png"), 0);
  EXPECT_EQ(cache.Remove(nullptr), 1);
}

namespace {

struct StopAtSecond : HxProgress {
  int Step(int done, int) override { return done >= 1 ? 1 : 0; }
};

}  // namespace

// Without a project the paths stay as stored; the pool is built anew, so
// texts replaced before are gone. A stop keeps the rest of the paths.
TEST(KvtWaiSelect, RelinkRebuildsThePoolAndAStopKeepsTheRest) {
  KvtWaiLayer level;
  for (const char16_t* path : {u"/data/a.png", u"/data/b.png", u"/data/c.png"}) {
    _KvtWaiImage e;
    std::memset(&e, 0, sizeof e);
    level.SetImagePath(&e, u"/old/replaced.png");
    level.SetImagePath(&e, path);
    level.AppendEntry(e);
  }
  const int32_t before = level.GetImage(0)->Path;
  level.RelinkImages(0, nullptr, nullptr);
  EXPECT_LT(level.GetImage(0)->Path, before);
  EXPECT_EQ(std::u16string(level.GetImagePath(level.GetImage(2))), u"/data/c.png");
  StopAtSecond stop;
  level.RelinkImages(0, nullptr, &stop);
  for (int i = 0; i < 3; ++i) EXPECT_NE(level.GetImagePath(level.GetImage(i)), nullptr) << i;
  EXPECT_EQ(std::u16string(level.GetImagePath(level.GetImage(1))), u"/data/b.png");
}
