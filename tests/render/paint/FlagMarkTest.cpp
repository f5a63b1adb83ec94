#include "render/paint/FlagMark.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

TEST(FlagMark, KeepsItsPlaceAndACopyOfItsPattern) {
  FlagMark mark;
  EXPECT_FALSE(mark.HasPosition());
  EXPECT_FALSE(mark.HasPattern());

  mark.SetPosition(139.75, 35.65, 12.5, 1, 7);
  EXPECT_TRUE(mark.HasPosition());
  EXPECT_EQ(mark.Position().pt.x, 139.75);
  EXPECT_EQ(mark.Position().pt.y, 35.65);
  EXPECT_EQ(mark.Position().pt.z, 12.5);
  EXPECT_EQ(mark.Position().type, 1);
  EXPECT_EQ(mark.Position().number, 7);
  EXPECT_EQ(sizeof(mark.Position()), 32u);

  // The mark's entry outlives the caller's and is not changed by it.
  {
    _PNTPAT entry;
    entry.Range0 = entry.Range1 = 302;
    entry.Factor = 2.0f;
    std::vector<uint8_t> bytes(44, 0);
    const uint32_t headerSize = 40;  // a packed DIB's first word
    std::memcpy(bytes.data(), &headerSize, 4);
    entry.Image = StyleBlock::FromBytes(bytes.data(), bytes.size());
    entry.ImageSize = static_cast<int32_t>(bytes.size());
    mark.SetPattern(&entry);
    entry.Factor = 5.0f;
    entry.Image.Reset();
  }
  ASSERT_TRUE(mark.HasPattern());
  EXPECT_EQ(mark.Pattern().Range0, 302);
  EXPECT_EQ(mark.Pattern().Factor, 2.0f);
  EXPECT_TRUE(mark.Pattern().Image.IsDib());
  EXPECT_EQ(mark.Pattern().Image.Size(), 44u);

  // A new place keeps the pattern; no pattern takes it away.
  _FLAGMARK other;
  other.pt = _FPOINT(1, 2, 0);
  mark.SetPosition(other);
  EXPECT_EQ(mark.Position().number, 0);
  EXPECT_TRUE(mark.HasPattern());
  mark.SetPattern(nullptr);
  EXPECT_FALSE(mark.HasPattern());
  EXPECT_FALSE(mark.Pattern().Image);
  EXPECT_EQ(mark.Pattern().Range0, 0);
}
