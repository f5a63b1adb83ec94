// Angle formatters: degrees-minutes-seconds and degrees-decimal-minutes.
#include "util/HxAngle.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "util/HxAngleWrap.h"
#include "util/HxFormat.h"
#include "util/HxNumberChars.h"

namespace {

constexpr double kEpsilon = 1e-30;  // keeps exact values from truncating one below
constexpr int kMaxDecimals = 60;    // far beyond a double's digits

// The magnitude of an angle as a whole-degree count the formats can print:
// NaN counts as 0, magnitudes beyond the 32-bit range are held at its end.
double PrintableMagnitude(double v) {
  if (std::isnan(v)) return 0;
  return std::min(std::fabs(v), 2147483647.0);
}

// The fields of the seconds form after the carries.
struct Dms {
  bool negative = false;
  int degrees = 0;
  int minutes = 0;
  double seconds = 0;
  int width = 0;     // of the seconds field
  int decimals = 0;
};

Dms SplitSeconds(double v, int decimals) {
  Dms r;
  r.negative = v < 0;
  v = PrintableMagnitude(v);
  r.decimals = std::clamp(decimals, 0, kMaxDecimals);
  r.degrees = static_cast<int>(v + kEpsilon);
  const double m = (v - r.degrees) * 60;
  r.minutes = static_cast<int>(m + kEpsilon);
  r.seconds = (m - r.minutes) * 60;
  r.width = r.decimals + 2 + (r.decimals > 0 ? 1 : 0);
  if (r.seconds < 0) {
    r.seconds = 0;
  } else if (r.seconds > 59) {
    // Seconds that print as 60 carry into the minutes, and on into the degrees
    // (two whole digits at least, so the field needs no padding zeros here).
    char text[kHxFixedCharsCapacity];
    const int n = HxFixedChars(text, sizeof text, r.seconds + kEpsilon, r.decimals);
    if (n >= 2 && text[0] == '6' && text[1] == '0') {
      if (++r.minutes == 60) {
        r.minutes = 0;
        ++r.degrees;
      }
      r.seconds = 0;
    }
  }
  return r;
}

// "%d" or "%02d" of n at out; returns the end.
char16_t* IntegerText(char16_t* out, int n, bool twoDigits) {
  if (twoDigits && n >= 0 && n < 10) *out++ = u'0';
  char digits[24];
  const int length = HxDecimalChars(digits, n);
  return std::copy_n(digits, length, out);
}

// The seconds form of the fields as "%s%d:%02d:%0*.*f" writes it, into out
// (kDmsCharsCapacity units); returns the length.
constexpr size_t kDmsCharsCapacity = 3 + 2 * 24 + kHxFixedCharsCapacity;

size_t DmsChars(const Dms& d, char16_t* out) {
  char16_t* p = out;
  if (d.negative) *p++ = u'-';
  p = IntegerText(p, d.degrees, false);
  *p++ = u':';
  p = IntegerText(p, d.minutes, true);
  *p++ = u':';
  char seconds[kHxFixedCharsCapacity];
  // The seconds are never negative, infinite or NaN, and have at most 60 decimals.
  const int n = std::max(HxFixedChars(seconds, sizeof seconds, d.seconds + kEpsilon, d.decimals), 0);
  p = std::fill_n(p, std::max(d.width - n, 0), u'0');
  p = std::copy_n(seconds, n, p);
  return static_cast<size_t>(p - out);
}

std::u16string DmsString(double v, int decimals) {
  char16_t text[kDmsCharsCapacity];
  return std::u16string(text, DmsChars(SplitSeconds(v, decimals), text));
}

// The seconds scaled by 10^decimals and rounded to the nearest whole number,
// ties to even, as the fixed conversion rounds the exact binary value: the
// digits of the seconds field without its point. s is positive and below 61;
// decimals at most kMaxExactDecimals.
constexpr int kMaxExactDecimals = 14;  // 61 * 10^14 stays below 2^53
constexpr uint64_t kPowers[kMaxExactDecimals + 1] = {
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000, 10000000000,
    100000000000, 1000000000000, 10000000000000, 100000000000000};

uint64_t ScaledSeconds(double s, int decimals) {
  // s = mantissa * 2^shift exactly, from the fields of the double.
  static_assert(std::numeric_limits<double>::is_iec559);
  const auto bits = std::bit_cast<uint64_t>(s);
  const int biased = static_cast<int>(bits >> 52);  // s is positive: no sign bit
  uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
  int shift = -1074;  // subnormal
  if (biased != 0) {
    mantissa |= uint64_t{1} << 52;
    shift = biased - 1075;
  }
  const unsigned __int128 scaled = static_cast<unsigned __int128>(mantissa) * kPowers[decimals];
  if (shift >= 0) return static_cast<uint64_t>(scaled << shift);
  const int down = -shift;
  if (down >= 127) return 0;  // below one half
  const unsigned __int128 one = 1;
  uint64_t whole = static_cast<uint64_t>(scaled >> down);
  const unsigned __int128 rest = scaled & ((one << down) - 1);
  const unsigned __int128 half = one << (down - 1);
  if (rest > half || (rest == half && (whole & 1))) ++whole;
  return whole;
}

std::u16string DmString(double v, unsigned decimals) {
  const bool negative = v < 0;
  v = PrintableMagnitude(v);
  const int n = static_cast<int>(std::min(decimals, static_cast<unsigned>(kMaxDecimals)));
  int degrees = static_cast<int>(v + kEpsilon);
  const double m = (v - degrees) * 60;
  int minutes = 0;
  double fraction = 0;
  if (m >= 60) {
    ++degrees;
  } else if (m >= 0) {
    minutes = static_cast<int>(m + kEpsilon);
    fraction = m - minutes + kEpsilon;
    if (HxFormat(u"%.*f", n, fraction)[0] != u'0') {
      // The fraction rounds up to a whole minute.
      if (++minutes == 60) {
        minutes = 0;
        ++degrees;
      }
      fraction = 0;
    }
  }
  // The point and decimals of the fraction, without its leading "0".
  const std::u16string decimalsText = HxFormat(u"%.*f", n, fraction).substr(1);
  return HxFormat(u"%s%d:%02d%s", negative ? u"-" : u"", degrees, minutes, decimalsText.c_str());
}

// The hemisphere letter and the seconds form of the folded angle.
std::u16string HemisphereDms(double folded, int decimals, const char16_t* positive, const char16_t* negative) {
  const bool west = folded < 0;
  return (west ? negative : positive) + DmsString(west ? -folded : folded, decimals);
}

std::u16string HemisphereDm(double folded, int decimals, const char16_t* positive, const char16_t* negative) {
  const bool west = folded < 0;
  return (west ? negative : positive) + DmString(west ? -folded : folded, decimals > 0 ? decimals : 0);
}

std::u16string LonDms(double lon, int decimals) {
  return HemisphereDms(NormalizeLongitude(lon), decimals, u"E", u"W");
}

std::u16string LatDms(double lat, int decimals) {
  return HemisphereDms(NormalizeLatitude(lat), decimals, u"N", u"S");
}

// Copies a result into the caller's buffer, or into the formatter's own
// buffer on this thread when none is given.
template <size_t N>
char16_t* Deliver(std::u16string_view text, char16_t* buffer, size_t capacity, char16_t (&own)[N]) {
  if (!buffer) {
    buffer = own;
    capacity = N;
  }
  if (capacity == 0) return buffer;
  const size_t n = std::min(text.size(), capacity - 1);
  std::memcpy(buffer, text.data(), n * sizeof(char16_t));
  buffer[n] = 0;
  return buffer;
}

}  // namespace

char16_t* HxFormatDms(double degrees, int decimals, char16_t* buffer, size_t capacity) {
  thread_local char16_t own[kHxDmsBufferSize];
  char16_t text[kDmsCharsCapacity];
  const size_t n = DmsChars(SplitSeconds(degrees, decimals), text);
  return Deliver(std::u16string_view(text, n), buffer, capacity, own);
}

std::u16string HxDmsText(double degrees, int decimals) { return DmsString(degrees, decimals); }

double HxDmsReadBack(double degrees, int decimals) {
  const Dms d = SplitSeconds(degrees, decimals);
  if (d.decimals > kMaxExactDecimals || d.minutes < 0 || d.minutes > 99) {
    return HxParseDegrees(DmsString(degrees, decimals).c_str());
  }
  // The seconds field reads back as its digits over 10^decimals: both are
  // exact doubles, so the division rounds the field's decimal value as the
  // parser's conversion does.
  const double seconds = static_cast<double>(ScaledSeconds(d.seconds + kEpsilon, d.decimals)) /
                         static_cast<double>(kPowers[d.decimals]);
  return HxDegreesFromDms(d.negative, d.degrees, d.minutes, seconds);
}

char16_t* HxFormatDm(double degrees, unsigned decimals, char16_t* buffer, size_t capacity) {
  thread_local char16_t own[kHxDmBufferSize];
  return Deliver(DmString(degrees, decimals), buffer, capacity, own);
}

std::u16string HxDmText(double degrees, int decimals) {
  return DmString(degrees, decimals > 0 ? static_cast<unsigned>(decimals) : 0);
}

char16_t* HxFormatLonDms(double longitude, int decimals, char16_t* buffer, size_t capacity) {
  thread_local char16_t own[kHxLonLatDmsBufferSize];
  return Deliver(LonDms(longitude, decimals), buffer, capacity, own);
}

char16_t* HxFormatLatDms(double latitude, int decimals, char16_t* buffer, size_t capacity) {
  thread_local char16_t own[kHxLonLatDmsBufferSize];
  return Deliver(LatDms(latitude, decimals), buffer, capacity, own);
}

std::u16string HxLonDmsText(double longitude, int decimals) { return LonDms(longitude, decimals); }
std::u16string HxLatDmsText(double latitude, int decimals) { return LatDms(latitude, decimals); }

char16_t* HxFormatLonLat(const _FPOINT& position, int decimals, char16_t* buffer, size_t capacity) {
  thread_local char16_t own[kHxPairBufferSize];
  const std::u16string text =
      HxFormat(u"%s %s", LonDms(position.x, decimals).c_str(), LatDms(position.y, decimals).c_str());
  return Deliver(text, buffer, capacity, own);
}

char16_t* HxFormatLatLonDm(const _FPOINT& position, int decimals, char16_t* buffer, size_t capacity) {
  thread_local char16_t own[kHxPairBufferSize];
  const std::u16string lat = HemisphereDm(NormalizeLatitude(position.y), decimals, u"N", u"S");
  const std::u16string lon = HemisphereDm(NormalizeLongitude(position.x), decimals, u"E", u"W");
  return Deliver(HxFormat(u"%s %s", lat.c_str(), lon.c_str()), buffer, capacity, own);
}

void HxSplitDms(double degrees, int decimals, CStringArray& fields) {
  const Dms d = SplitSeconds(degrees, decimals);
  fields.RemoveAll();
  fields.Add(HxFormat(u"%s%d", d.negative ? u"-" : u"", d.degrees));
  fields.Add(HxFormat(u"%02d", d.minutes));
  fields.Add(HxFormat(u"%0*.*f", d.width, d.decimals, d.seconds + kEpsilon));
}
