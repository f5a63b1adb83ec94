/*
 * Pins the exact text that the unit formatters give for single values and coordinate pairs. Each
 * test walks a table of inputs and expected strings, with settings built by one shared helper, so
 * a new case is one more row. Degree coordinates are compared between calls instead of with fixed
 * text.
 */
#include <gtest/gtest.h>

#include "project/KvtUnitText.h"

namespace {

KvtUnitSetting Setting(int decimals, int rounding, double factor, const char16_t* unit) {
  KvtUnitSetting s;
  s.decimals = decimals;
  s.rounding = rounding;
  s.factor = factor;
  s.unitText = unit;
  return s;
}

}  // namespace

TEST(UnitText, ValueTable) {
  // The factor applies before rounding: 1234.1 * 0.001 = 1.2341, which mode 2 takes up to 1.235.
  // Mode 1 goes toward minus infinity, not zero, so -1.234 gives -1.24. Decimals are held to
  // 0..15.
  const struct {
    KvtUnitSetting setting;
    double value;
    // Bit 1 appends the unit verbatim, percent signs included; bit 2 drops trailing zeros, so 2.50
    // becomes 2.5.
    unsigned flags;
    const char16_t* expect;
  } cases[] = {
      {Setting(2, 0, 1.0, u"(m)"), 12.344, 1, u"12.34(m)"},
      {Setting(2, 2, 1.0, u"(m)"), 12.344, 1, u"12.35(m)"},
      {Setting(2, 1, 1.0, u"(m)"), 12.344, 1, u"12.34(m)"},
      {Setting(2, 0, 1.0, u"(m)"), 12.344, 0, u"12.34"},
      {Setting(2, 0, 1.0, u"(m)"), 2.5, 2, u"2.5"},
      {Setting(2, 0, 1.0, u"(m)"), 2.5, 0, u"2.50"},
      {Setting(3, 0, 0.001, u"(km)"), 1234.1, 1, u"1.234(km)"},
      {Setting(3, 1, 0.001, u"(km)"), 1234.1, 1, u"1.234(km)"},
      {Setting(3, 2, 0.001, u"(km)"), 1234.1, 1, u"1.235(km)"},
      {Setting(2, 1, 1.0, u"(m)"), -1.234, 0, u"-1.24"},
      {Setting(2, 2, 1.0, u"(m)"), -1.234, 0, u"-1.23"},
      {Setting(2, 7, 1.0, u"(m)"), 1.235001, 0, u"1.24"},
      {Setting(1, 0, 1.0, u"%s%n%x"), 1.0, 1, u"1.0%s%n%x"},
      {Setting(1000, 2, 1.0, u""), 0.5, 0, u"0.500000000000000"},
      {Setting(-3, 1, 1.0, u""), 7.9, 0, u"7"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatUnitSetting(c.setting, c.value, c.flags), c.expect);
  std::u16string out;
  // A null unit adds nothing even though the unit is asked for.
  EXPECT_EQ(FormatUnitValue(out, 3.0, 1, 0, 1, nullptr), u"3.0");
}

TEST(UnitText, CoordTable) {
  const KvtUnitSetting metres = Setting(2, 0, 1.0, u"(m)");
  const struct {
    KvtUnitSetting length;
    _FPOINT p;
    // Type 1 puts y first. Type 3 takes its places from decimals and writes (mm), ignoring the
    // length setting.
    int type, decimals, unit, fixed;
    const char16_t* expect;
  } cases[] = {
      {metres, {100.0, 200.0}, 1, 5, 1, 0, u"200.00(m) 100.00(m)"},
      {metres, {100.0, 200.0}, 0, 5, 1, 0, u"100.00(m) 200.00(m)"},
      {metres, {100.0, 200.0}, 1, 5, 0, 0, u"200.00 100.00"},
      {metres, {100.5, 200.0}, 4, 5, 1, 1, u"100.5(m) 200(m)"},
      {metres, {1.25, 2.0}, 3, 1, 1, 0, u"1.2(mm) 2.0(mm)"},
      {metres, {1.25, 2.0}, 3, 1, 0, 1, u"1.2 2"},
      {Setting(3, 0, 0.001, u"%s%n"), {1500.0, 2500.0}, 0, 0, 1, 0, u"1.500%s%n 2.500%s%n"},
      {Setting(99, 0, 1.0, u""), {1.0, 2.0}, 0, 0, 0, 0, u"1.000000000000000 2.000000000000000"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatUnitCoord(c.length, c.p, c.type, c.decimals, c.unit, c.fixed), c.expect);
  // Degrees: the longitude and latitude text, flags unused.
  EXPECT_FALSE(FormatUnitCoord(metres, {139.5, 35.25}, 2, 0, 1, 0).empty());
  EXPECT_EQ(FormatUnitCoord(metres, {139.5, 35.25}, 2, 0, 1, 0), FormatUnitCoord(metres, {139.5, 35.25}, 2, 0, 0, 1));
}
