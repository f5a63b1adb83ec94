#include "doc/Block180Record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "util/HxMemFile.h"

namespace {
Block180Record Sample() {
  Block180Record r;
  r.BitMask = 0x81;
  r.BitMaskC = 0x7E;
  for (int i = 0; i < 8; ++i) r.Colors[i] = 0x010203 * (i + 1);
  return r;
}
}  // namespace

TEST(Block180Record, ImageLayoutAndRoundTrip) {
  Block180Record in = Sample();
  HxMemFile f;
  EXPECT_EQ(in.WriteBlock(&f), 1);
  ASSERT_EQ(f.GetLength(), 180u);
  const BYTE* b = f.GetBufferPtr();
  int32_t size;
  std::memcpy(&size, b, 4);
  EXPECT_EQ(size, 180);
  EXPECT_EQ(b[16], 0x81);
  EXPECT_EQ(b[17], 0x7E);
  int32_t c7;
  std::memcpy(&c7, b + 20 + 28, 4);
  EXPECT_EQ(c7, 0x010203 * 8);
  for (int at : {4, 15, 18, 19, 52, 179}) EXPECT_EQ(b[at], 0) << at;
  f.SeekToBegin();
  Block180Record out;
  EXPECT_EQ(ReadFixedRecord180(&out, &f, 180), 1);
  EXPECT_EQ(out.BitMask, in.BitMask);
  EXPECT_EQ(out.BitMaskC, in.BitMaskC);
  EXPECT_EQ(std::memcmp(out.Colors, in.Colors, sizeof in.Colors), 0);
}

TEST(Block180Record, BadImagesLeaveTheRecordUntouched) {
  HxMemFile f;
  Sample().WriteBlock(&f);
  struct Case {
    const char* name;
    int length;
    size_t keep;
    int32_t size;
  } cases[] = {
      {"length 179", 179, 180, 180},
      {"length 181", 181, 180, 180},
      {"short file", 180, 179, 180},
      {"head not 180", 180, 180, 176},
  };
  for (const Case& c : cases) {
    std::vector<BYTE> image(f.GetBufferPtr(), f.GetBufferPtr() + c.keep);
    std::memcpy(image.data(), &c.size, 4);
    HxMemFile view(image.data(), static_cast<unsigned>(image.size()), 0, FALSE);
    Block180Record out;
    out.Reset(5);
    EXPECT_EQ(ReadFixedRecord180(&out, &view, c.length), 0) << c.name;
    EXPECT_EQ(out.BitMask, 5) << c.name;
    EXPECT_EQ(out.Colors[0], 0) << c.name;
    if (c.length != 180) {
      EXPECT_EQ(view.GetPosition(), 0u) << c.name << ": nothing is read";
    }
  }
}

TEST(Block180Record, ResetClearAndAssign) {
  Block180Record r = Sample();
  r.Reset(7);
  EXPECT_EQ(r.BitMask, 7);
  EXPECT_EQ(r.BitMaskC, 0);
  EXPECT_EQ(r.Colors[3], 0);
  r.Clear();
  EXPECT_EQ(r.BitMask, 0);
  r.Assign(Sample());
  EXPECT_EQ(r.BitMaskC, 0x7E);
  EXPECT_EQ(r.Colors[7], 0x010203 * 8);
}
