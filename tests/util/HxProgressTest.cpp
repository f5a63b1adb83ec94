/*
 * Checks the progress base class, whose operations do nothing by default, and the part progress
 * that scales its steps into a larger whole. A recording subclass shows which calls arrive and
 * with which values.
 */
#include "util/HxProgress.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

// The mask is total / 127 with the bits below its highest one filled, but at least 63. For 1000000
// that is 7874, whose highest bit is 4096, so the mask is 8191.
TEST(HxProgress, StepMaskIsAtLeast63AndFillsFromTheHighestBitOfTotalOver127) {
  struct Case { unsigned total; unsigned mask; };
  const Case cases[] = {
    {0, 63}, {8000, 63}, {8001, 63}, {127 * 62, 63}, {127 * 63, 63}, {127 * 64, 127}, {12700, 127},
    {16256, 255}, {1000000, 8191}, {0xFFFFFFFFu, 0x03FFFFFFu},
  };
  for (const Case& c : cases) EXPECT_EQ(HxProgress::GetStepMask(c.total), c.mask) << c.total;
}

TEST(HxProgress, BaseObjectNeverStopsAndKeepsItsCancelFlag) {
  HxProgress p;
  EXPECT_EQ(p.SetValue(0.5), 0);
  EXPECT_EQ(p.Step(1, 2), 0);
  EXPECT_EQ(p.QueryStop(), 0);
  EXPECT_EQ(p.IsCancelled(), 0);
  EXPECT_EQ(p.CreateChild(), nullptr);
  EXPECT_EQ(p.Setup(17, 1, -1, -1, -1), 0);
  p.SetCancel(1);
  EXPECT_EQ(p.IsCancelled(), 1);
  // The cancel flag is only stored: Step still answers 0, so a loop that relies on Step alone does
  // not notice it.
  EXPECT_EQ(p.Step(1, 2), 0);
  EXPECT_EQ(p.SetStart(5), &p);
  EXPECT_EQ(p.GetStart(), 5);
}

namespace {
class ProgressStepRecorder : public HxProgress {
public:
  int Step(int done, int total) override {
    steps.emplace_back(done, total);
    return 0;
  }
  int SetValue(double value) override {
    values.push_back(value);
    return 1;
  }
  int Setup(int kind, int, int, int, int) override {
    kinds.push_back(kind);
    return 0;
  }
  std::vector<std::pair<int, int>> steps;
  std::vector<double> values;
  std::vector<int> kinds;
};
}  // namespace

// A subclass needs to override only the newer operations; calls by the older names end up there
// too.
TEST(HxProgress, OlderNamesReachTheOverriddenOperations) {
  ProgressStepRecorder r;
  EXPECT_EQ(r.SetPosition(3, 9), 0);
  r.SetFraction(0.25);
  r.BeginItem(17, 1, -1, -1, -1);
  EXPECT_EQ(r.steps, (std::vector<std::pair<int, int>>{{3, 9}}));
  EXPECT_EQ(r.values, std::vector<double>{0.25});
  EXPECT_EQ(r.kinds, std::vector<int>{17});
}

TEST(HxProgress, PartProgressPassesItsShareOfTheScaleOnceAndOnlyWhenItChanges) {
  ProgressStepRecorder outer;
  _MProgress part;
  part.m_nParts = 4;
  part.m_iPart = 2;
  part.m_pOuter = &outer;
  EXPECT_EQ(part.Step(50, 100), 0);
  EXPECT_EQ(part.Step(50, 100), 0);
  EXPECT_EQ(part.Step(7, 0), 0);
  // Parts count from 0, so half of part 2 of 4 is 2.5 / 4 of the 256 scale, or 160. The repeated
  // step and the one with total 0 pass nothing on.
  EXPECT_EQ(outer.steps, (std::vector<std::pair<int, int>>{{160, 256}}));

  _MProgress alone;
  alone.m_nParts = 2;
  EXPECT_EQ(alone.Step(1, 2), 0);
  // Without an outer object the step is not even remembered.
  EXPECT_EQ(alone.m_nLast, 0);
}
