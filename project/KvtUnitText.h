// The length, area, height and coordinate texts of a project: a value in
// metres (square metres for areas) turned into the unit, decimals and
// rounding that the project's environment block sets. Unit texts come from
// project files: they are appended as plain text and never become part of a
// format.
#pragma once

#include <string>

#include "util/HxRecords.h"

// Flags of the value texts.
enum : unsigned {
  kUnitTextAppendUnit = 0x1,  // append the unit text
  kUnitTextTrimmed = 0x2,     // the given decimals with trailing zeros removed
};

// Rounding kinds: 0 (and any other value) to nearest, 1 down, 2 up.
enum : int { kUnitRoundNearest = 0, kUnitRoundDown = 1, kUnitRoundUp = 2 };

// The most decimals a text is written with; stored values above are clamped.
inline constexpr int kUnitMaxDecimals = 15;

// The settings of one quantity.
struct KvtUnitSetting {
  int decimals = 2;
  int rounding = kUnitRoundNearest;
  double factor = 1.0;
  std::u16string unitText = u"(m)";
};

// The value with `decimals` (clamped to 0..15) after the rounding, then the
// unit text (null: none) when flags bit 0 is set.
std::u16string& FormatUnitValue(std::u16string& out, double value, int decimals, int rounding, unsigned flags,
                                const char16_t* unitText);
// The value times the factor, by the setting.
std::u16string FormatUnitSetting(const KvtUnitSetting& setting, double value, unsigned flags);

// A point's text for a coordinate frame type: 2 (degrees) longitude and
// latitude with `decimals`; 3 (paper) x and y with `decimals`, "(mm)" with
// the unit flag; any other type x and y (type 1, plane-rectangular: y first)
// times the length factor with the length decimals, the length unit text
// after each with the unit flag. `fixed` trims trailing zeros.
std::u16string FormatUnitCoord(const KvtUnitSetting& length, const _FPOINT& p, int type, int decimals, int unitFlag,
                               int fixed);
