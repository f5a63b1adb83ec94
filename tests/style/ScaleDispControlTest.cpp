/*
 * Pins down at which scale denominators a ScaleDispControl shows its content and how its two
 * bounds are stored. When both bounds are set, MinDenomi holds the larger number and MaxDenomi the
 * smaller, and 0 means that a bound is unset. SetRange brings a pair of values into that order,
 * which Check, IsVisible and InRange then rely on. A control with Ctrl 0 and a missing scale both
 * let everything through.
 */
#include "style/ScaleDispControl.h"

#include <gtest/gtest.h>

// The scale has to be at most MinDenomi and at least MaxDenomi. The row without a scale demands
// bit 1 with Ctrl 1 and still shows, so a missing scale is settled before the bit is looked at;
// the same demand at scale 50 fails.
TEST(ScaleDispControl, VisibilityTable) {
  struct Case {
    int32_t ctrl;
    float minDenomi, maxDenomi;
    double scale;
    int require;
    int visible;
  } cases[] = {
      {0, 100.0f, 200.0f, 5000.0, 0, 1},        // no control: always
      {1, 100.0f, 0.0f, -5.0, 1, 1},            // no scale given
      {1, 25000.0f, 0.0f, 25000.4, 0, 1},       // rounded to 25000
      {1, 25000.0f, 0.0f, 25000.5, 0, 0},       // rounded to 25001
      {1, 25000.0f, 0.0f, 25001.0, 0, 0},
      {1, 0.0f, 5000.0f, 4999.6, 0, 1},         // rounded to 5000
      {1, 0.0f, 5000.0f, 4999.4, 0, 0},
      {1, 0.0f, 0.0f, 123.0, 0, 1},             // both bounds unset
      {1, 2.5f, 0.0f, 2.46, 0, 1},              // tested as 2.5
      {1, 2.4f, 0.0f, 2.46, 0, 0},
      {1, 0.45f, 0.0f, 0.46, 0, 0},             // small scales are not rounded
      {1, 0.47f, 0.0f, 0.46, 0, 1},
      {1, 100.0f, 10.0f, 50.0, 1, 0},           // bit 1 demanded but clear
      {3, 100.0f, 10.0f, 50.0, 1, 1},
      {1, 3.0e9f, 2.9e9f, 2.95e9, 0, 1},        // beyond the 32-bit range
  };
  for (const Case& c : cases) {
    ScaleDispControl s{c.ctrl, c.minDenomi, c.maxDenomi};
    EXPECT_EQ(s.Check(c.scale, c.require), c.visible)
        << c.ctrl << " " << c.minDenomi << " " << c.maxDenomi << " at " << c.scale;
    // IsVisible has no parameter for demanding bit 1, so only rows without that demand have an
    // answer to compare.
    if (!c.require) {
      EXPECT_EQ(s.IsVisible(c.scale), c.visible);
    }
  }
}

// Signs are dropped and, with both bounds set, the larger goes to MinDenomi: -1000 and 50000
// become 50000 and 1000. A 0 keeps its place, because swapping 0 and 500 would turn a lower limit
// into an upper one.
TEST(ScaleDispControl, SetRangeOrdersTheBounds) {
  struct Case {
    float a, b, minDenomi, maxDenomi;
  } cases[] = {
      {1000.0f, 50000.0f, 50000.0f, 1000.0f},
      {50000.0f, 1000.0f, 50000.0f, 1000.0f},
      {-1000.0f, 50000.0f, 50000.0f, 1000.0f},
      {0.0f, 500.0f, 0.0f, 500.0f},
      {-700.0f, 0.0f, 700.0f, 0.0f},
  };
  for (const Case& c : cases) {
    ScaleDispControl s;
    s.SetRange(c.a, c.b);
    EXPECT_EQ(s.MinDenomi, c.minDenomi) << c.a << " " << c.b;
    EXPECT_EQ(s.MaxDenomi, c.maxDenomi) << c.a << " " << c.b;
  }
}

namespace {

// A lone bound excludes its own value here: 25000 fails against MinDenomi 25000, although Check
// shows it. With both set the ends belong to the range, so 1000 and 25000 pass while 999 and 25001
// do not.
TEST(ScaleDispControlInRangeTest, AdmitsAsTheStyleTableTestsScales) {
  struct Case {
    ScaleDispControl control;
    double scale;
    int admitted;
  } cases[] = {
      {{0, 25000.0f, 1000.0f}, 99999999.0, 1},  // no control
      {{1, 25000.0f, 1000.0f}, 0.0, 1},         // no scale
      {{1, 25000.0f, 0.0f}, 24999.0, 1},
      {{1, 25000.0f, 0.0f}, 25000.0, 0},
      {{1, 0.0f, 0.0f}, 5.0, 1},
      {{1, 0.0f, 1000.0f}, 1000.0, 0},
      {{1, 0.0f, 1000.0f}, 1001.0, 1},
      {{1, 25000.0f, 1000.0f}, 1000.0, 1},
      {{1, 25000.0f, 1000.0f}, 25000.0, 1},
      {{1, 25000.0f, 1000.0f}, 999.0, 0},
      {{1, 25000.0f, 1000.0f}, 25001.0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.control.InRange(c.scale), c.admitted)
        << c.control.Ctrl << " " << c.control.MinDenomi << " " << c.control.MaxDenomi << " at " << c.scale;
}

}  // namespace
