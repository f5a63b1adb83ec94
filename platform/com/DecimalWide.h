// A fixed-width unsigned integer of 384 bits, wide enough for every exact
// intermediate of the DECIMAL operations (a 96-bit mantissa times 10^58 for
// division, a 192-bit product for multiplication). Used only by the decimal
// library; nothing here allocates.
#pragma once

#include <cstdint>

struct DecimalWide {
  static constexpr int kLimbs = 12;  // 32-bit limbs, least significant first
  uint32_t limb[kLimbs] = {};

  static DecimalWide From96(uint32_t hi32, uint64_t lo64);
  static DecimalWide From64(uint64_t v);

  bool IsZero() const;
  bool IsOdd() const { return (limb[0] & 1u) != 0; }
  bool Fits96() const;  // below 2^96
  bool Fits64() const;
  uint32_t Hi32() const { return limb[2]; }
  uint64_t Lo64() const { return limb[0] | (static_cast<uint64_t>(limb[1]) << 32); }
  int BitLength() const;

  // Multiplies by m and adds a; returns false when the result leaves the width.
  bool MulAdd(uint32_t m, uint32_t a);
  // Multiplies by 10^k; returns false on overflow of the width.
  bool MulPow10(int k);
  // Divides by d (non-zero) and returns the remainder.
  uint32_t DivSmall(uint32_t d);
  // Adds one (the caller knows the width is not exceeded).
  void Increment();

  static int Compare(const DecimalWide& a, const DecimalWide& b);
  static DecimalWide Add(const DecimalWide& a, const DecimalWide& b);  // no overflow for our operands
  static DecimalWide Sub(const DecimalWide& a, const DecimalWide& b);  // requires a >= b
  static DecimalWide Mul(const DecimalWide& a, const DecimalWide& b);  // operands below 2^192
  // Quotient and remainder of a by a non-zero b.
  static void DivMod(const DecimalWide& a, const DecimalWide& b, DecimalWide& q, DecimalWide& r);
};
