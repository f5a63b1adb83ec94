/*
 * Turns numbers and points into text by a project's unit settings. A value is first scaled by the
 * factor, then rounded down or up at its last kept decimal, then written out, and the unit text is
 * appended last. No state is kept between calls.
 */
#include "project/KvtUnitText.h"

#include <algorithm>
#include <cmath>

#include "util/HxAngle.h"
#include "util/HxFormat.h"
#include "util/HxNumber.h"

namespace {

int ClampDecimals(int decimals) { return std::clamp(decimals, 0, kUnitMaxDecimals); }

// The number alone, exactly `decimals` places or trimmed.
std::u16string NumberText(double value, int decimals, int trimmed) {
  decimals = ClampDecimals(decimals);
  return trimmed ? HxFormatFixedTrimmed(value, decimals) : HxFormat(u"%.*f", decimals, value);
}

}  // namespace

std::u16string& FormatUnitValue(std::u16string& out, double value, int decimals, int rounding, unsigned flags,
                                const char16_t* unitText) {
  decimals = ClampDecimals(decimals);
  // Shifts the last kept decimal to the ones place so that floor or ceil acts on it: 2.347 with 2
  // decimals becomes 234.7, then 2.34 down or 2.35 up. Down means towards minus infinity, so
  // -2.341 becomes -2.35. Any other kind is left to the formatting.
  if (rounding == kUnitRoundDown || rounding == kUnitRoundUp) {
    double scale = 1.0;
    for (int i = 0; i < decimals; ++i) scale *= 10.0;
    value = rounding == kUnitRoundDown ? std::floor(value * scale) / scale : std::ceil(value * scale) / scale;
  }
  out = NumberText(value, decimals, (flags & kUnitTextTrimmed) != 0);
  if (unitText && (flags & kUnitTextAppendUnit)) out += unitText;
  return out;
}

std::u16string FormatUnitSetting(const KvtUnitSetting& setting, double value, unsigned flags) {
  std::u16string out;
  return FormatUnitValue(out, value * setting.factor, setting.decimals, setting.rounding, flags,
                         setting.unitText.c_str());
}

std::u16string FormatUnitCoord(const KvtUnitSetting& length, const _FPOINT& p, int type, int decimals, int unitFlag,
                               int fixed) {
  if (type == 2) {
    char16_t buffer[kHxPairBufferSize];
    return HxFormatLonLat(p, ClampDecimals(decimals), buffer);
  }
  double first = p.x, second = p.y;
  std::u16string unit;
  if (type == 3) {
    if (unitFlag) unit = u"(mm)";
  } else {
    // The swap comes before the scaling and applies to plane-rectangular frames only.
    if (type == 1) std::swap(first, second);
    first *= length.factor;
    second *= length.factor;
    decimals = length.decimals;
    if (unitFlag) unit = length.unitText;
  }
  return NumberText(first, decimals, fixed) + unit + u" " + NumberText(second, decimals, fixed) + unit;
}
