#include "util/HxProgress.h"

#include <gtest/gtest.h>

TEST(HxProgress, StepMaskIsAtLeast63AndFillsFromTheHighestBitOfTotalOver127) {
  struct Case { unsigned total; unsigned mask; };
  const Case cases[] = {
    {0, 63}, {127 * 62, 63}, {127 * 63, 63}, {127 * 64, 127}, {127 * 100, 127},
    {127 * 128, 255}, {0xFFFFFFFFu, 0x03FFFFFFu},
  };
  for (const Case& c : cases) EXPECT_EQ(HxProgress::GetStepMask(c.total), c.mask) << c.total;
}

TEST(HxProgress, BaseObjectNeverStops) {
  HxProgress p;
  p.SetFraction(0.5);
  EXPECT_EQ(p.SetPosition(1, 2), 0);
  EXPECT_EQ(p.QueryStop(), 0);
  EXPECT_EQ(p.IsCancelled(), 0);
}
