// DECIMAL conversions from and to integers, doubles and text.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/com/DecimalPack.h"

namespace {

// The value is mag / 10^scale. The scale is passed on unadjusted and may lie outside 0..28: the
// double 1e20 arrives with scale -6.
HRESULT FromMagnitude(uint64_t mag, bool neg, int scale, DECIMAL* out) {
  if (!out) return E_INVALIDARG;
  return DecimalPack(DecimalWide::From64(mag), scale, neg, false, out);
}

HRESULT FromSigned(int64_t v, DECIMAL* out) {
  // Negating in unsigned arithmetic gives the lowest int64_t its magnitude of 2^63, which a signed
  // negation could not hold.
  const uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  return FromMagnitude(mag, v < 0, 0, out);
}

// A double rounded to `digits` significant digits, as the automation type
// converts floating values (15 for double, 7 for float).
HRESULT FromFloating(double v, int digits, DECIMAL* out) {
  if (!out) return E_INVALIDARG;
  if (!std::isfinite(v)) return DISP_E_OVERFLOW;
  if (v == 0) return FromMagnitude(0, false, 0, out);
  // "%.*e" gives d.ddd...e±xx; read the digits whatever the point character is.
  char text[64];
  // The rounding to the wanted digits happens in this print: 1.5 with 15 digits becomes
  // 1.50000000000000e+00.
  const int n = std::snprintf(text, sizeof text, "%.*e", digits - 1, std::fabs(v));
  if (n <= 0 || n >= static_cast<int>(sizeof text)) return DISP_E_OVERFLOW;
  uint64_t mant = 0;
  int count = 0;
  const char* p = text;
  for (; *p && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') {
      mant = mant * 10 + static_cast<uint64_t>(*p - '0');
      ++count;
    }
  }
  if (*p != 'e') return DISP_E_OVERFLOW;
  const int exponent = std::atoi(p + 1);
  // The digits were read as one integer, so the decimals after the first digit go into the scale,
  // less the exponent. For 1.5 that is 14 - 0, with mantissa 150000000000000.
  int scale = (count - 1) - exponent;
  // Drops zeros that only came from the fixed digit count: 1.5 ends as 15 with scale 1. Stopping
  // at scale 0 keeps the zeros of whole numbers, so 100 stays 100.
  while (scale > 0 && mant % 10 == 0) {
    mant /= 10;
    --scale;
  }
  const HRESULT hr = FromMagnitude(mant, v < 0, scale, out);
  if (hr == S_OK && out->Hi32 == 0 && out->Lo64 == 0) out->scale = 0;  // too small: a plain 0
  return hr;
}

// The decimal digits of a 96-bit integer, most significant first ("0" for zero).
std::string Digits(DecimalWide m) {
  std::string s;
  do {
    // Takes nine digits at a time from the low end. Lower chunks are padded to nine digits, while
    // the top one stops at its last non-zero digit: 5000000007 gives 000000007, then 5. The string
    // is built backwards and reversed at the end.
    uint32_t chunk = m.DivSmall(1000000000u);
    const bool last = m.IsZero();
    for (int i = 0; i < 9 && (!last || chunk); ++i) {
      s.push_back(static_cast<char>('0' + chunk % 10));
      chunk /= 10;
    }
  } while (!m.IsZero());
  if (s.empty()) return "0";
  return std::string(s.rbegin(), s.rend());
}

// Rounds half to even to an integer and checks it against [-negLimit, posLimit].
HRESULT ToInteger(const DECIMAL* in, uint64_t posLimit, uint64_t negLimit, int64_t* out) {
  if (!DecimalValid(in) || !out) return E_INVALIDARG;
  DECIMAL r;
  const HRESULT hr = VarDecRound(in, 0, &r);
  if (FAILED(hr)) return hr;
  const bool neg = (r.sign & DECIMAL_NEG) != 0;
  // Lo64 is read as the integer itself, which relies on the rounding to 0 decimals above. The
  // negative limit is one larger, so -2147483648 fits a LONG while 2147483648 overflows.
  if (r.Hi32 != 0 || r.Lo64 > (neg ? negLimit : posLimit)) return DISP_E_OVERFLOW;
  *out = neg ? static_cast<int64_t>(0 - r.Lo64) : static_cast<int64_t>(r.Lo64);
  return S_OK;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

HRESULT VarDecFromUI1(BYTE v, DECIMAL* out) { return FromMagnitude(v, false, 0, out); }
HRESULT VarDecFromI2(SHORT v, DECIMAL* out) { return FromSigned(v, out); }
HRESULT VarDecFromI4(LONG v, DECIMAL* out) { return FromSigned(v, out); }
HRESULT VarDecFromI8(LONGLONG v, DECIMAL* out) { return FromSigned(v, out); }
HRESULT VarDecFromR4(float v, DECIMAL* out) { return FromFloating(v, 7, out); }
HRESULT VarDecFromR8(double v, DECIMAL* out) { return FromFloating(v, 15, out); }
HRESULT VarDecFromDate(DATE v, DECIMAL* out) { return FromFloating(v, 15, out); }
HRESULT VarDecFromI1(signed char v, DECIMAL* out) { return FromSigned(v, out); }
HRESULT VarDecFromUI2(USHORT v, DECIMAL* out) { return FromMagnitude(v, false, 0, out); }
HRESULT VarDecFromUI4(ULONG v, DECIMAL* out) { return FromMagnitude(v, false, 0, out); }
HRESULT VarDecFromUI8(ULONGLONG v, DECIMAL* out) { return FromMagnitude(v, false, 0, out); }
// Any non-zero input counts as true, not only VARIANT_TRUE.
HRESULT VarDecFromBool(VARIANT_BOOL v, DECIMAL* out) { return FromSigned(v ? -1 : 0, out); }

HRESULT VarDecFromCy(CY v, DECIMAL* out) {
  if (!out) return E_INVALIDARG;
  const uint64_t mag = v.int64 < 0 ? 0 - static_cast<uint64_t>(v.int64) : static_cast<uint64_t>(v.int64);
  // Currency already counts ten-thousandths, so its integer is taken as it is with scale 4.
  return FromMagnitude(mag, v.int64 < 0, 4, out);
}

HRESULT VarDecFromDisp(IDispatch* disp, LCID, DECIMAL* out) {
  if (!disp || !out) return E_INVALIDARG;
  return DISP_E_TYPEMISMATCH;
}

// Gathers digits into mant with the value mant / 10^scale, then leaves rounding and range to
// DecimalPack. The locale and flags are ignored: "." is the decimal point and "," a group
// separator under any locale.
HRESULT VarDecFromStr(const char16_t* s, LCID, ULONG, DECIMAL* out) {
  if (!s || !out) return E_INVALIDARG;
  constexpr int kMaxDigits = 40;  // beyond what 96 bits hold: the rest only rounds
  while (IsBlank(*s)) ++s;
  bool neg = false;
  if (*s == u'+' || *s == u'-') neg = *s++ == u'-';
  DecimalWide mant;
  int kept = 0, scale = 0;
  bool sticky = false, any = false;
  auto take = [&](char16_t c, bool fraction) {
    any = true;
    // Leading zeros use up none of the kept digits, but after the point they still move the scale:
    // 0.005 gives mantissa 5 with scale 3.
    if (kept == 0 && c == u'0') {
      if (fraction) ++scale;
      return;
    }
    if (kept < kMaxDigits) {
      // The result needs no check: 40 digits stay below 2^133, far inside the 384 bits.
      mant.MulAdd(10, static_cast<uint32_t>(c - u'0'));
      ++kept;
      if (fraction) ++scale;
    } else {
      // A dropped non-zero digit is remembered so that rounding can tell a value just above a tie
      // from the tie itself. A dropped integer digit still counts as a power of ten, so the scale
      // goes down.
      if (c != u'0') sticky = true;
      if (!fraction) --scale;
    }
  };
  // A comma is skipped once a digit has been seen, and group lengths are not checked: "1,2,3"
  // reads as 123, while ",5" is refused.
  for (; IsDigit(*s) || (*s == u',' && any); ++s) {
    if (*s != u',') take(*s, false);
  }
  if (*s == u'.') {
    for (++s; IsDigit(*s); ++s) take(*s, true);
  }
  // Digits on one side of the point are enough (".5", "5."), but a lone point or sign is no
  // number.
  if (!any) return DISP_E_TYPEMISMATCH;
  if (*s == u'e' || *s == u'E') {
    ++s;
    bool eneg = false;
    if (*s == u'+' || *s == u'-') eneg = *s++ == u'-';
    if (!IsDigit(*s)) return DISP_E_TYPEMISMATCH;
    int e = 0;
    // The exponent stops growing once it reaches 10000, so it stays at or below 99999 and a long
    // run of digits can't overflow the int.
    for (; IsDigit(*s); ++s) e = e < 10000 ? e * 10 + (*s - u'0') : e;
    // For 1.5e3 the mantissa is 15 and the scale goes from 1 to -2, which is 1500.
    scale += eneg ? e : -e;
  }
  while (IsBlank(*s)) ++s;
  if (*s) return DISP_E_TYPEMISMATCH;
  return DecimalPack(mant, scale, neg, sticky, out);
}

HRESULT VarI4FromDec(const DECIMAL* in, LONG* out) {
  if (!out) return E_INVALIDARG;
  int64_t v;
  const HRESULT hr = ToInteger(in, 0x7FFFFFFFu, 0x80000000u, &v);
  if (SUCCEEDED(hr)) *out = static_cast<LONG>(v);
  return hr;
}

HRESULT VarI8FromDec(const DECIMAL* in, LONGLONG* out) {
  if (!out) return E_INVALIDARG;
  int64_t v;
  const HRESULT hr = ToInteger(in, 0x7FFFFFFFFFFFFFFFull, 0x8000000000000000ull, &v);
  if (SUCCEEDED(hr)) *out = v;
  return hr;
}

HRESULT VarR8FromDec(const DECIMAL* in, double* out) {
  if (!DecimalValid(in) || !out) return E_INVALIDARG;
  static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  double v;
  // Integers below 2^53 and powers of ten up to 10^22 are exact as doubles, so the division rounds
  // only once.
  if (in->Hi32 == 0 && in->Lo64 < (uint64_t{1} << 53) && in->scale <= 22) {
    // Both operands exact: one correctly rounded division.
    v = static_cast<double>(in->Lo64) / kPow10[in->scale];
  } else {
    // The text has no decimal point, only digits and an exponent such as "123e-2", so strtod reads
    // it alike under any locale.
    const std::string text =
        Digits(DecimalWide::From96(in->Hi32, in->Lo64)) + "e-" + std::to_string(in->scale);
    v = std::strtod(text.c_str(), nullptr);
  }
  *out = (in->sign & DECIMAL_NEG) ? -v : v;
  return S_OK;
}

HRESULT VarBstrFromDec(const DECIMAL* in, LCID, ULONG, std::u16string* out) {
  if (!DecimalValid(in) || !out) return E_INVALIDARG;
  const DecimalParts p = DecimalUnpack(*in);
  std::string digits = Digits(p.mant);
  if (static_cast<int>(digits.size()) <= p.scale) {
    // Pads so that at least one digit stands before the point: 5 with scale 3 becomes "0005" and
    // then "0.005".
    digits.insert(0, static_cast<size_t>(p.scale) + 1 - digits.size(), '0');
  }
  if (p.scale > 0) {
    digits.insert(digits.size() - static_cast<size_t>(p.scale), 1, '.');
    // Like the other numeric texts of the automation library: no trailing zeros.
    while (digits.back() == '0') digits.pop_back();
    // When all decimals were zeros the point is left over: "10.00" shrinks to "10." and then to
    // "10", whose own zero stays because the loop stopped at the point.
    if (digits.back() == '.') digits.pop_back();
  }
  // A zero with the sign bit set prints as plain "0".
  if (p.neg && !p.mant.IsZero()) digits.insert(0, 1, '-');
  out->assign(digits.begin(), digits.end());
  return S_OK;
}
