#include "util/HxNumberChars.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Digits of v in the base, written backwards from end; returns the first.
char* UnsignedDigits(char* end, unsigned long long v, unsigned base, bool upper) {
  static constexpr char kLower[] = "0123456789abcdef";
  static constexpr char kUpper[] = "0123456789ABCDEF";
  const char* set = upper ? kUpper : kLower;
  char* p = end;
  if (base == 10) {
    while (v >= 10) {
      *--p = static_cast<char>('0' + v % 10);
      v /= 10;
    }
    *--p = static_cast<char>('0' + v);
    return p;
  }
  do {
    *--p = set[v % base];
    v /= base;
  } while (v);
  return p;
}

void SetSign(HxNumberPieces& out, const HxNumberSpec& spec, bool negative) {
  const char c = negative ? '-' : spec.plus ? '+' : spec.space ? ' ' : 0;
  if (c) {
    out.sign[0] = c;
    out.signLength = 1;
  }
}

// Blanks or zeros up to the width; zeros only where the conversion allows them.
void Pad(HxNumberPieces& out, const HxNumberSpec& spec, bool zeroAllowed) {
  const int length = out.signLength + out.zeros + out.digitLength;
  if (spec.width <= length) return;
  const int pad = spec.width - length;
  if (spec.left) {
    out.spaces = pad;
    out.spacesAfter = true;
  } else if (spec.zero && zeroAllowed) {
    out.zeros += pad;
  } else {
    out.spaces = pad;
  }
}

}  // namespace

void HxIntegerPieces(HxNumberPieces& out, char* scratch, const HxNumberSpec& spec, unsigned long long magnitude,
                     bool negative) {
  out = HxNumberPieces();
  const char conv = spec.conv;
  const unsigned base = conv == 'x' || conv == 'X' ? 16 : conv == 'o' ? 8 : 10;
  const bool isSigned = conv == 'd' || conv == 'i';
  char* end = scratch + kHxNumberDigitsCapacity;
  char* first = end;
  // A precision of 0 writes no digit for 0.
  if (magnitude != 0 || spec.prec != 0) first = UnsignedDigits(end, magnitude, base, conv == 'X');
  out.digits = first;
  out.digitLength = static_cast<int>(end - first);
  if (isSigned) SetSign(out, spec, negative);
  if (spec.prec > out.digitLength) out.zeros = spec.prec - out.digitLength;
  if (spec.alt) {
    if (base == 16 && magnitude != 0) {
      out.sign[0] = '0';
      out.sign[1] = conv;
      out.signLength = 2;
    } else if (base == 8 && out.zeros == 0 && (out.digitLength == 0 || out.digits[0] != '0')) {
      out.zeros = 1;
    }
  }
  Pad(out, spec, spec.prec < 0);
}

bool HxFloatPieces(HxNumberPieces& out, char* scratch, const HxNumberSpec& spec, double x) {
  if (!std::isfinite(x) || spec.alt) return false;
  out = HxNumberPieces();
  const int prec = spec.prec < 0 ? 6 : spec.prec;
  std::chars_format format = std::chars_format::fixed;
  switch (spec.conv) {
    case 'e': case 'E': format = std::chars_format::scientific; break;
    case 'g': case 'G': format = std::chars_format::general; break;
    case 'f': case 'F': break;
    default: return false;
  }
  const auto r = std::to_chars(scratch, scratch + kHxNumberDigitsCapacity, std::fabs(x), format, prec);
  if (r.ec != std::errc()) return false;
  if (spec.conv == 'E' || spec.conv == 'G') {
    for (char* p = scratch; p < r.ptr; ++p)
      if (*p == 'e') *p = 'E';
  }
  out.digits = scratch;
  out.digitLength = static_cast<int>(r.ptr - scratch);
  SetSign(out, spec, std::signbit(x));
  Pad(out, spec, true);
  return true;
}

size_t HxWritePieces(char* out, const HxNumberPieces& p) {
  size_t n = 0;
  if (p.spaces && !p.spacesAfter) {
    std::memset(out, ' ', static_cast<size_t>(p.spaces));
    n += static_cast<size_t>(p.spaces);
  }
  std::memcpy(out + n, p.sign, static_cast<size_t>(p.signLength));
  n += static_cast<size_t>(p.signLength);
  std::memset(out + n, '0', static_cast<size_t>(p.zeros));
  n += static_cast<size_t>(p.zeros);
  std::memcpy(out + n, p.digits, static_cast<size_t>(p.digitLength));
  n += static_cast<size_t>(p.digitLength);
  if (p.spaces && p.spacesAfter) {
    std::memset(out + n, ' ', static_cast<size_t>(p.spaces));
    n += static_cast<size_t>(p.spaces);
  }
  return n;
}

int HxDecimalChars(char* out, int64_t v) {
  char buf[24];
  char* end = buf + sizeof buf;
  const unsigned long long magnitude = v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  char* p = UnsignedDigits(end, magnitude, 10, false);
  if (v < 0) *--p = '-';
  const int n = static_cast<int>(end - p);
  std::memcpy(out, p, static_cast<size_t>(n));
  return n;
}

int HxFixedChars(char* out, size_t capacity, double x, int decimals) {
  if (!std::isfinite(x) || decimals < 0 || decimals > kHxFixedCharsMaxDecimals || capacity < 2) return -1;
  char* p = out;
  if (std::signbit(x)) *p++ = '-';
  if (decimals == 0 && std::fabs(x) < 1e18 && capacity >= 21) {
    // Whole numbers as printf rounds them: to nearest, ties to even, which is
    // nearbyint in the default rounding mode ("-0" for small negatives).
    char digits[24];
    char* end = digits + sizeof digits;
    char* first = UnsignedDigits(end, static_cast<unsigned long long>(std::nearbyint(std::fabs(x))), 10, false);
    std::memcpy(p, first, static_cast<size_t>(end - first));
    return static_cast<int>(p - out + (end - first));
  }
  const auto r = std::to_chars(p, out + capacity, std::fabs(x), std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) return -1;
  return static_cast<int>(r.ptr - out);
}

bool HxShortestDigitsOf(double x, HxShortestDigits& out) {
  char text[40];
  const auto r = std::to_chars(text, text + sizeof text, std::fabs(x), std::chars_format::scientific);
  if (r.ec != std::errc()) return false;
  // d[.ddd]e[+-]dd[d]
  out.count = 0;
  const char* p = text;
  for (; p < r.ptr && *p != 'e'; ++p)
    if (*p != '.' && out.count < static_cast<int>(sizeof out.digits)) out.digits[out.count++] = *p;
  if (r.ptr - p < 3) return false;
  const bool negative = p[1] == '-';
  int exponent = 0;
  for (p += 2; p < r.ptr; ++p) exponent = exponent * 10 + (*p - '0');
  out.exponent = negative ? -exponent : exponent;
  return true;
}

bool HxFifteenDigitsOf(double x, HxShortestDigits& out) {
  if (!std::isfinite(x) || x == 0 || !HxShortestDigitsOf(x, out) || out.count > 17) return false;
  if (out.count > 15) {
    if (out.count == 16 && out.digits[15] == '5') return false;
    const bool up = out.digits[15] >= '5';
    out.count = 15;
    if (up) {
      int i = 14;
      while (i >= 0 && out.digits[i] == '9') out.digits[i--] = '0';
      if (i >= 0) {
        ++out.digits[i];
      } else {
        out.digits[0] = '1';
        out.count = 1;
        ++out.exponent;
      }
    }
  }
  while (out.count > 1 && out.digits[out.count - 1] == '0') --out.count;
  return true;
}
