/*
 * Converts single values between the forms that height grids and their text files use: corner
 * heights into one interpolated height, degrees into packed digits, raw samples and measured
 * heights into sums and cells. The functions share no state, and results go into the caller's own
 * buffers.
 */
#include "elev/HMeshNumeric.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "elev/KvtHMesh.h"
#include "util/HxRecords.h"

double Bilinear4(double a, double b, double c00, double c01, double c11, double c10) {
  // With a = 0.25, b = 0.5 and corners 0, 10, 30, 20 the lower edge gives 5, the upper 15, and the
  // result is 10.
  return (c00 * (1 - a) + c10 * a) * (1 - b) + (c01 * (1 - a) + c11 * a) * b;
}

void Bilinear4(double* out, double a, double b, double c00, double c01, double c11, double c10) {
  *out = Bilinear4(a, b, c00, c01, c11, c10);
}

int FillCorners4(double value[4], bool valid[4]) {
  // Corners filled earlier in the pass serve later ones, so order matters: corner 0 alone fills
  // all four, but with corner 2 alone, corner 0 is visited before its neighbours have values and
  // the answer is 0.
  for (int k = 0; k < 4; ++k) {
    if (valid[k]) continue;
    const int next = (k + 1) % 4, prev = (k + 3) % 4;
    if (valid[next]) {
      value[k] = value[next];
      valid[k] = true;
    } else if (valid[prev]) {
      value[k] = value[prev];
      valid[k] = true;
    }
  }
  return valid[0] && valid[1] && valid[2] && valid[3] ? 1 : 0;
}

char* DegreesToDmsText(double x, char* buffer, int tenths) {
  // Angles in this text have at most three digits of degrees; anything else
  // (and NaN) is written as the nearest such angle.
  const double d = std::fabs(x) < 999.0 ? std::fabs(x) : (std::fabs(x) >= 999.0 ? 999.0 : 0.0);
  int degrees = static_cast<int>(d + 1e-12);
  const double f = (d - degrees) * 60;
  int minutes = static_cast<int>(f + 1e-12);
  double seconds = (f - minutes) * 60;
  if (seconds < 0) seconds = 0;
  if (seconds >= 59.9) {
    seconds = 0;
    ++minutes;
  }
  seconds += 1e-12;
  // The sign is kept apart because -0.5 has zero whole degrees: it gives "-0003000".
  const char* sign = x < 0 ? "-" : "";
  auto carry = [&] {
    if (minutes >= 60) {
      minutes -= 60;
      ++degrees;
    }
  };
  if (tenths > 0) {
    // Seconds are below 59.9 here, so t is at most 599 and cannot round up to 60.0.
    const int t = HxRound(seconds * 10);
    carry();
    std::snprintf(buffer, 16, "%s%03d%02d%02d.%d", sign, std::clamp(degrees, 0, 999), std::clamp(minutes, 0, 99),
                  std::clamp(t / 10, 0, 99), std::clamp(t % 10, 0, 9));
  } else {
    int s = HxRound(seconds);
    // Seconds from 59.5 up to 59.9 still round to 60, so this form needs a carry of its own.
    if (s == 60) {
      s = 0;
      ++minutes;
    }
    carry();
    std::snprintf(buffer, 16, "%s%03d%02d%02d", sign, std::clamp(degrees, 0, 999), std::clamp(minutes, 0, 99),
                  std::clamp(s, 0, 99));
  }
  return buffer;
}

double DegreesToDmsNumber(double x) {
  int degrees = static_cast<int>(x + 1e-30);
  const double f = (x - degrees) * 60;
  int minutes = static_cast<int>(f + 1e-30);
  double seconds = (f - minutes) * 60;
  if (seconds < 0) seconds = 0;
  if (seconds >= 59.999999) {
    seconds = 0;
    if (++minutes >= 60) {
      minutes = 0;
      ++degrees;
    }
  }
  return degrees * 10000.0 + minutes * 100.0 + seconds + 1e-30;
}

void CopyTextField(char* dst, const char* text, int n) {
  const size_t length = std::strlen(text);
  // No terminator is written; bytes of dst after the copied ones keep their former content.
  const size_t count = n > 0 ? (length < static_cast<size_t>(n) ? length : static_cast<size_t>(n)) : 0;
  std::memcpy(dst, text, count);
}

int AddSample24(int sample, int* sum, int* count) {
  const unsigned v = static_cast<unsigned>(sample) & 0xFFFFFFu;
  if (v == 0x800000u) return 0;
  *sum += static_cast<int>(v & 0x800000u ? v | 0xFF000000u : v);
  ++*count;
  return 1;
}

int32_t HMeshCellOf(double units) {
  if (std::isnan(units)) return kHMeshNoData;
  const int32_t c = HxRound(units);
  return HMeshIsMarker(c) ? kHMeshNoData : c;
}
