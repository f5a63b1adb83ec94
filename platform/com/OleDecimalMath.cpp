// DECIMAL arithmetic: every operation computes the exact result in a wide
// integer and rounds once, half to even, in DecimalPack.
#include <algorithm>

#include "platform/com/DecimalPack.h"

DecimalParts DecimalUnpack(const DECIMAL& d) {
  DecimalParts p;
  p.mant = DecimalWide::From96(d.Hi32, d.Lo64);
  p.scale = d.scale;
  p.neg = (d.sign & DECIMAL_NEG) != 0;
  return p;
}

HRESULT DecimalPack(DecimalWide mant, int scale, bool neg, bool sticky, DECIMAL* out) {
  if (scale < 0) {
    if (!mant.MulPow10(-scale) || !mant.Fits96()) return DISP_E_OVERFLOW;
    scale = 0;
  }
  int dropped = -1;  // last digit dropped, -1 when none
  while (scale > DECIMAL_MAX_SCALE || !mant.Fits96()) {
    if (scale == 0) return DISP_E_OVERFLOW;
    if (dropped > 0) sticky = true;
    dropped = static_cast<int>(mant.DivSmall(10));
    --scale;
  }
  if (dropped > 5 || (dropped == 5 && (sticky || mant.IsOdd()))) {
    mant.Increment();
    if (!mant.Fits96()) {
      // Rounded up to 2^96: one more digit goes (2^96 ends in 6, so up again).
      if (scale == 0) return DISP_E_OVERFLOW;
      mant.DivSmall(10);
      mant.Increment();
      --scale;
    }
  }
  out->wReserved = 0;
  out->scale = static_cast<BYTE>(scale);
  out->sign = (neg && !mant.IsZero()) ? DECIMAL_NEG : 0;
  out->Hi32 = mant.Hi32();
  out->Lo64 = mant.Lo64();
  return S_OK;
}

namespace {

// Both integers brought to the larger scale (exact: at most 96 + 93 bits).
int Align(DecimalParts& a, DecimalParts& b) {
  const int scale = std::max(a.scale, b.scale);
  a.mant.MulPow10(scale - a.scale);
  b.mant.MulPow10(scale - b.scale);
  a.scale = b.scale = scale;
  return scale;
}

HRESULT AddSigned(DecimalParts a, DecimalParts b, DECIMAL* out) {
  const int scale = Align(a, b);
  if (a.neg == b.neg) return DecimalPack(DecimalWide::Add(a.mant, b.mant), scale, a.neg, false, out);
  const int c = DecimalWide::Compare(a.mant, b.mant);
  if (c >= 0) return DecimalPack(DecimalWide::Sub(a.mant, b.mant), scale, a.neg, false, out);
  return DecimalPack(DecimalWide::Sub(b.mant, a.mant), scale, b.neg, false, out);
}

// Drops the decimals beyond `keep`, rounding by `mode`: 0 toward zero,
// 1 half to even, 2 toward minus infinity.
HRESULT DropDecimals(const DECIMAL* in, int keep, int mode, DECIMAL* out) {
  DecimalParts p = DecimalUnpack(*in);
  if (keep >= p.scale) {
    *out = *in;
    return S_OK;
  }
  bool sticky = false;
  int dropped = 0;
  for (int i = p.scale; i > keep; --i) {
    if (dropped) sticky = true;
    dropped = static_cast<int>(p.mant.DivSmall(10));
  }
  bool up = false;
  if (mode == 1) up = dropped > 5 || (dropped == 5 && (sticky || p.mant.IsOdd()));
  if (mode == 2) up = p.neg && (dropped || sticky);
  if (up) p.mant.Increment();  // cannot leave 96 bits: a digit was dropped
  return DecimalPack(p.mant, keep, p.neg, false, out);
}

// Strips trailing zero decimals down to minScale (exact results of a division).
void TrimZeros(DECIMAL* d, int minScale) {
  DecimalParts p = DecimalUnpack(*d);
  while (p.scale > minScale && !p.mant.IsZero()) {
    DecimalWide t = p.mant;
    if (t.DivSmall(10) != 0) break;
    p.mant = t;
    --p.scale;
  }
  DecimalPack(p.mant, p.scale, p.neg, false, d);
}

}  // namespace

HRESULT VarDecAdd(const DECIMAL* l, const DECIMAL* r, DECIMAL* out) {
  if (!DecimalValid(l) || !DecimalValid(r) || !out) return E_INVALIDARG;
  return AddSigned(DecimalUnpack(*l), DecimalUnpack(*r), out);
}

HRESULT VarDecSub(const DECIMAL* l, const DECIMAL* r, DECIMAL* out) {
  if (!DecimalValid(l) || !DecimalValid(r) || !out) return E_INVALIDARG;
  DecimalParts b = DecimalUnpack(*r);
  b.neg = !b.neg;
  return AddSigned(DecimalUnpack(*l), b, out);
}

HRESULT VarDecMul(const DECIMAL* l, const DECIMAL* r, DECIMAL* out) {
  if (!DecimalValid(l) || !DecimalValid(r) || !out) return E_INVALIDARG;
  const DecimalParts a = DecimalUnpack(*l);
  const DecimalParts b = DecimalUnpack(*r);
  return DecimalPack(DecimalWide::Mul(a.mant, b.mant), a.scale + b.scale, a.neg != b.neg, false, out);
}

HRESULT VarDecDiv(const DECIMAL* l, const DECIMAL* r, DECIMAL* out) {
  if (!DecimalValid(l) || !DecimalValid(r) || !out) return E_INVALIDARG;
  DecimalParts a = DecimalUnpack(*l);
  const DecimalParts b = DecimalUnpack(*r);
  if (b.mant.IsZero()) return DISP_E_DIVBYZERO;
  // Scale the dividend so that the quotient carries two digits beyond the
  // 28 decimals the type can hold; the remainder breaks remaining ties.
  const int target = DECIMAL_MAX_SCALE + 2;
  a.mant.MulPow10(target - a.scale + b.scale);
  DecimalWide q, rem;
  DecimalWide::DivMod(a.mant, b.mant, q, rem);
  DECIMAL res;
  const HRESULT hr = DecimalPack(q, target, a.neg != b.neg, !rem.IsZero(), &res);
  if (FAILED(hr)) return hr;
  TrimZeros(&res, std::max(0, static_cast<int>(l->scale) - static_cast<int>(r->scale)));
  *out = res;
  return S_OK;
}

HRESULT VarDecAbs(const DECIMAL* in, DECIMAL* out) {
  if (!DecimalValid(in) || !out) return E_INVALIDARG;
  *out = *in;
  out->sign = 0;
  return S_OK;
}

HRESULT VarDecNeg(const DECIMAL* in, DECIMAL* out) {
  if (!DecimalValid(in) || !out) return E_INVALIDARG;
  *out = *in;
  if (in->Hi32 || in->Lo64) out->sign ^= DECIMAL_NEG;  // zero stays unsigned
  return S_OK;
}

HRESULT VarDecFix(const DECIMAL* in, DECIMAL* out) {
  if (!DecimalValid(in) || !out) return E_INVALIDARG;
  return DropDecimals(in, 0, 0, out);
}

HRESULT VarDecInt(const DECIMAL* in, DECIMAL* out) {
  if (!DecimalValid(in) || !out) return E_INVALIDARG;
  return DropDecimals(in, 0, 2, out);
}

HRESULT VarDecRound(const DECIMAL* in, int cDecimals, DECIMAL* out) {
  if (!DecimalValid(in) || !out || cDecimals < 0) return E_INVALIDARG;
  return DropDecimals(in, cDecimals, 1, out);
}

HRESULT VarDecCmp(const DECIMAL* l, const DECIMAL* r) {
  if (!DecimalValid(l) || !DecimalValid(r)) return E_INVALIDARG;
  DecimalParts a = DecimalUnpack(*l);
  DecimalParts b = DecimalUnpack(*r);
  const bool aNeg = a.neg && !a.mant.IsZero();
  const bool bNeg = b.neg && !b.mant.IsZero();
  if (aNeg != bNeg) return aNeg ? VARCMP_LT : VARCMP_GT;
  Align(a, b);
  int c = DecimalWide::Compare(a.mant, b.mant);
  if (aNeg) c = -c;
  return c < 0 ? VARCMP_LT : c > 0 ? VARCMP_GT : VARCMP_EQ;
}

HRESULT VarDecCmpR8(const DECIMAL* l, double dblRight) {
  if (!DecimalValid(l)) return E_INVALIDARG;
  if (dblRight != dblRight) return DISP_E_OVERFLOW;  // NaN compares with nothing
  DECIMAL r;
  if (FAILED(VarDecFromR8(dblRight, &r))) {
    // Beyond the decimal range: every decimal lies between the infinities.
    return dblRight > 0 ? VARCMP_LT : VARCMP_GT;
  }
  return VarDecCmp(l, &r);
}
