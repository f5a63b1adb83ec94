/*
 * Checks, walks and builds symbols: a 56-byte header followed by segments, each a 116-byte head
 * with its points. A block has to pass VSymbolCheck before it is walked, because the walking
 * functions take only a pointer and cannot know where the block ends. The tests compare a built
 * symbol with a stored fixture, then damage its counts and sizes to see that a block is either
 * refused or can be walked within its bounds.
 */
#include "style/VSymbol.h"

#include <gtest/gtest.h>

#include <cstring>

#include "StyleFixtures.h"

namespace {

// Overwrites a field in place through memcpy, so the offset need not be aligned. The caller keeps
// offset plus size within the block.
template <typename T>
void Poke(std::vector<uint8_t>& block, size_t offset, T value) {
  std::memcpy(block.data() + offset, &value, sizeof value);
}

// Segment offsets in the fixture, at 24 bytes a point: 56, then 56 + 116 + 48 = 220, then 220 +
// 116 + 120 = 456. The last segment ends at 456 + 116 + 72 = 644.
constexpr size_t kSeg1 = 56;                 // 2 points
constexpr size_t kSeg2 = kSeg1 + 116 + 48;   // 5 points
constexpr size_t kSeg3 = kSeg2 + 116 + 120;  // 3 points

}  // namespace

TEST(VSymbol, SymbolOfTwoFiveAndThreePointsIs644BytesAsTheFixture) {
  const auto symbol = FixtureSymbol();
  EXPECT_EQ(symbol.size(), 644u);
  EXPECT_EQ(symbol, ReadStyleFixture("style-vsymbol.bin"));
  uint64_t walked = 0;
  EXPECT_EQ(VSymbolCheck(symbol.data(), symbol.size(), &walked), 644u);
  EXPECT_EQ(walked, 644u);
}

TEST(VSymbol, WalkReadsEverySegment) {
  const auto symbol = ReadStyleFixture("style-vsymbol.bin");
  ASSERT_EQ(VSymbolCheck(symbol.data(), symbol.size()), 644u);
  const _VSYMBOL head = VSymbolGetHeader(symbol.data());
  EXPECT_EQ(head.SegCount, 3);
  EXPECT_EQ(head.Rect.x2, 3.0);
  EXPECT_EQ(head.Rotation, 30.0f);

  const uint8_t* seg = VSymbolFirstSegment(symbol.data());
  EXPECT_EQ(seg - symbol.data(), static_cast<ptrdiff_t>(kSeg1));
  EXPECT_EQ(VSymbolGetSegment(seg).Kind, kVPatLine);
  seg = VSymbolNextSegment(seg);
  EXPECT_EQ(seg - symbol.data(), static_cast<ptrdiff_t>(kSeg2));
  const _VPATSEGMENT polygon = VSymbolGetSegment(seg);
  EXPECT_EQ(polygon.Kind, kVPatPolygon);
  EXPECT_EQ(polygon.Count, 5);
  EXPECT_EQ(polygon.Style.Brush.Color, 0x0000FF00u);
  // The brush is shorter than the style area it shares with the pen; the rest must be zero for
  // equal symbols to have equal bytes.
  for (size_t i = sizeof(_VPATBRUSH); i < sizeof polygon.Style.Bytes; ++i) EXPECT_EQ(polygon.Style.Bytes[i], 0);
  EXPECT_EQ(VSymbolGetPoint(seg, 2), _FPOINT(1, 1));
  seg = VSymbolNextSegment(seg);
  EXPECT_EQ(VSymbolGetSegment(seg).Kind, kVPatLine | kVPatCircle);
  EXPECT_EQ(VSymbolGetPoint(seg, 2).z, 9.0);
  // After the last segment this is the end of the block, which must not be read. SegCount ends a
  // walk, not the pointer.
  EXPECT_EQ(VSymbolNextSegment(seg), symbol.data() + symbol.size());
}

// Every count and size the block claims is checked before it is walked.
TEST(VSymbol, MalformedBlocksAreRefused) {
  struct Case {
    const char* name;
    void (*spoil)(std::vector<uint8_t>&);
  };
  // Offset 44 holds the segment count, 48 the data size, and a segment's offset plus 4 its point
  // count. The right data size is 644 - 56 = 588, so 589 passes the block's end and 587 cuts the
  // last point. The huge counts would overflow a 32-bit product with the point size.
  const Case cases[] = {
      {"header size 40", [](auto& b) { Poke<uint32_t>(b, 0, 40); }},
      {"negative segment count", [](auto& b) { Poke<int32_t>(b, 44, -1); }},
      {"one segment more than the data holds", [](auto& b) { Poke<int32_t>(b, 44, 4); }},
      {"huge segment count", [](auto& b) { Poke<int32_t>(b, 44, INT32_MAX); }},
      {"negative data size", [](auto& b) { Poke<int32_t>(b, 48, -116); }},
      {"data size past the block", [](auto& b) { Poke<int32_t>(b, 48, 589); }},
      {"data size short of the last segment", [](auto& b) { Poke<int32_t>(b, 48, 587); }},
      {"negative point count", [](auto& b) { Poke<int32_t>(b, kSeg2 + 4, -1); }},
      {"point count past the data", [](auto& b) { Poke<int32_t>(b, kSeg3 + 4, 4); }},
      {"huge point count", [](auto& b) { Poke<int32_t>(b, kSeg1 + 4, INT32_MAX); }},
      {"block cut by one byte", [](auto& b) { b.pop_back(); }},
      {"header only half there", [](auto& b) { b.resize(40); }},
  };
  for (const Case& c : cases) {
    auto block = FixtureSymbol();
    c.spoil(block);
    EXPECT_EQ(VSymbolCheck(block.data(), block.size()), 0u) << c.name;
  }
  EXPECT_EQ(VSymbolCheck(nullptr, 644), 0u);
}

TEST(VSymbol, FewerSegmentsThanTheDataHoldIsStillASymbol) {
  auto block = FixtureSymbol();
  // The stated data size stays 588, so the check still returns 644, while the walk ends after the
  // first segment at 220.
  Poke<int32_t>(block, 44, 1);
  uint64_t walked = 0;
  EXPECT_EQ(VSymbolCheck(block.data(), block.size(), &walked), 644u);
  EXPECT_EQ(walked, kSeg2);

  VSymbolBuilder empty;
  EXPECT_EQ(VSymbolCheck(empty.Bytes().data(), empty.Bytes().size()), 56u);
}

TEST(VSymbol, BuilderRefusesANegativePointCount) {
  VSymbolBuilder builder;
  _VPATPEN pen{};
  EXPECT_FALSE(builder.AddLine(pen, nullptr, -1));
  // Null points are refused when the count is positive but taken for a count of 0, which adds just
  // the segment head. The refused calls leave nothing behind, as the count and size below show.
  EXPECT_FALSE(builder.AddLine(pen, nullptr, 2));
  EXPECT_TRUE(builder.AddLine(pen, nullptr, 0));
  EXPECT_EQ(builder.SegmentCount(), 1);
  EXPECT_EQ(builder.Bytes().size(), 56u + 116u);
}

// Random damage to counts and sizes: whatever the check accepts can be
// walked to its last point without leaving the block (the sanitizers watch).
TEST(VSymbol, AcceptedBlocksAreWalkableAfterRandomDamage) {
  const auto pristine = FixtureSymbol();
  // A fixed seed makes each run damage the same fields in the same way, so a failure can be
  // repeated.
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  const size_t countFields[] = {44, 48, kSeg1 + 4, kSeg2 + 4, kSeg3 + 4};
  for (int round = 0; round < 3000; ++round) {
    auto block = pristine;
    const size_t field = countFields[next() % std::size(countFields)];
    // Gives values from -100 to 1099, so negative, fitting and too large counts all occur in the
    // range.
    Poke<int32_t>(block, field, static_cast<int32_t>(next() % 1200) - 100);
    // The new length is below the full one and may be 0.
    if (next() % 4 == 0) block.resize(next() % block.size());
    uint64_t walked = 0;
    if (!VSymbolCheck(block.data(), block.size(), &walked)) continue;
    ASSERT_LE(walked, block.size());
    const _VSYMBOL head = VSymbolGetHeader(block.data());
    const uint8_t* seg = VSymbolFirstSegment(block.data());
    double sum = 0;
    for (int i = 0; i < head.SegCount; ++i) {
      const _VPATSEGMENT s = VSymbolGetSegment(seg);
      for (int k = 0; k < s.Count; ++k) sum += VSymbolGetPoint(seg, k).x;
      seg = VSymbolNextSegment(seg);
    }
    // The distance the check reports must be exactly where the walk by SegCount ends.
    EXPECT_EQ(seg, block.data() + walked);
    // Only a NaN differs from itself. Using the sum also gives the point reads above a purpose.
    EXPECT_FALSE(sum != sum);
  }
}
