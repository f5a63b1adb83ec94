// The label cache of a picture: a label is placed when it fits the room its
// feature gives and keeps the buffer from every label placed before it;
// otherwise it is left out and places nothing.
#include <gtest/gtest.h>

#include "render/paint/LabelCache.h"

namespace {

struct Case {
  const char* name;
  RECT box;
  bool withRoom;
  RECT room;
  bool placed;
};

TEST(LabelCache, ALabelIsPlacedWhenItFitsItsRoomAndKeepsClearOfThoseBefore) {
  const int b = LabelCache::kBuffer;
  const Case cases[] = {
      {"the first label", {100, 100, 160, 112}, false, {}, true},
      {"overlapping it", {150, 105, 210, 117}, false, {}, false},
      {"within its buffer to the right", {160 + b - 1, 100, 220, 112}, false, {}, false},
      {"just past its buffer to the right", {160 + b, 100, 220, 112}, false, {}, true},
      {"just past its buffer below", {100, 112 + b, 160, 124}, false, {}, true},
      {"wider than its polygon", {300, 300, 361, 312}, true, {300, 290, 360, 330}, false},
      {"taller than its polygon", {400, 300, 440, 320}, true, {380, 305, 460, 319}, false},
      {"as large as its polygon", {500, 300, 560, 312}, true, {500, 300, 560, 312}, true},
      {"where a label left out would have been", {300, 300, 350, 312}, false, {}, true},
  };
  LabelCache cache;
  size_t placed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cache.SetRoom(c.withRoom ? &c.room : nullptr);
    EXPECT_EQ(cache.Admit(c.box), c.placed);
    placed += c.placed;
    EXPECT_EQ(cache.Placed().size(), placed);
  }
  cache.Clear();
  EXPECT_TRUE(cache.Placed().empty());
  EXPECT_TRUE(cache.Admit({150, 105, 210, 117}));
}

TEST(LabelCache, TheBoundsOfATurnedLabelHoldAllItsCorners) {
  const POINT quad[4] = {{10, 40}, {30, 10}, {70, 30}, {50, 60}};
  const RECT r = LabelCache::BoundsOf(quad);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 10);
  EXPECT_EQ(r.right, 70);
  EXPECT_EQ(r.bottom, 60);
}

}  // namespace
