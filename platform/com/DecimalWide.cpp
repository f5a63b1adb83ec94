/*
 * Fixed-width unsigned integer arithmetic on 32-bit limbs, the lowest limb first. Each step widens
 * to 64 bits and passes a carry, borrow or remainder to the next limb. MulAdd and MulPow10 report
 * a result that outgrows the limbs, while Add, Mul and Increment drop the excess silently, so
 * their callers must keep operands small enough.
 */
#include "platform/com/DecimalWide.h"

DecimalWide DecimalWide::From96(uint32_t hi32, uint64_t lo64) {
  DecimalWide w;
  w.limb[0] = static_cast<uint32_t>(lo64);
  w.limb[1] = static_cast<uint32_t>(lo64 >> 32);
  w.limb[2] = hi32;
  return w;
}

DecimalWide DecimalWide::From64(uint64_t v) { return From96(0, v); }

bool DecimalWide::IsZero() const {
  for (uint32_t l : limb) {
    if (l) return false;
  }
  return true;
}

bool DecimalWide::Fits96() const {
  for (int i = 3; i < kLimbs; ++i) {
    if (limb[i]) return false;
  }
  return true;
}

bool DecimalWide::Fits64() const { return Fits96() && limb[2] == 0; }

int DecimalWide::BitLength() const {
  for (int i = kLimbs - 1; i >= 0; --i) {
    // For 2^32, limb 1 holds 1, giving 32 + (32 - 31) = 33 bits. The test for non-zero matters,
    // since __builtin_clz is undefined for 0.
    if (limb[i]) return i * 32 + (32 - __builtin_clz(limb[i]));
  }
  return 0;
}

bool DecimalWide::MulAdd(uint32_t m, uint32_t a) {
  uint64_t carry = a;
  for (uint32_t& l : limb) {
    const uint64_t v = static_cast<uint64_t>(l) * m + carry;
    l = static_cast<uint32_t>(v);
    carry = v >> 32;
  }
  // A carry left over means overflow; the limbs then hold the truncated value, not the old one.
  return carry == 0;
}

bool DecimalWide::MulPow10(int k) {
  static constexpr uint32_t kPow10[10] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000,
                                          100000000, 1000000000};
  while (k > 0) {
    // 10^9 is the largest power of ten that fits a limb, so k = 20 multiplies by 10^9, 10^9 and
    // 10^2.
    const int step = k > 9 ? 9 : k;
    if (!MulAdd(kPow10[step], 0)) return false;
    k -= step;
  }
  return true;
}

uint32_t DecimalWide::DivSmall(uint32_t d) {
  uint64_t rem = 0;
  for (int i = kLimbs - 1; i >= 0; --i) {
    const uint64_t cur = (rem << 32) | limb[i];
    // rem is below d, so each quotient digit fits 32 bits. d must not be 0.
    limb[i] = static_cast<uint32_t>(cur / d);
    rem = cur % d;
  }
  return static_cast<uint32_t>(rem);
}

void DecimalWide::Increment() {
  // The carry moves on only when a limb wraps to 0.
  for (uint32_t& l : limb) {
    if (++l != 0) return;
  }
}

int DecimalWide::Compare(const DecimalWide& a, const DecimalWide& b) {
  for (int i = kLimbs - 1; i >= 0; --i) {
    if (a.limb[i] != b.limb[i]) return a.limb[i] < b.limb[i] ? -1 : 1;
  }
  return 0;
}

DecimalWide DecimalWide::Add(const DecimalWide& a, const DecimalWide& b) {
  DecimalWide r;
  uint64_t carry = 0;
  for (int i = 0; i < kLimbs; ++i) {
    const uint64_t v = static_cast<uint64_t>(a.limb[i]) + b.limb[i] + carry;
    r.limb[i] = static_cast<uint32_t>(v);
    carry = v >> 32;
  }
  return r;
}

// Needs a >= b; otherwise the last borrow is lost and the result wraps around.
DecimalWide DecimalWide::Sub(const DecimalWide& a, const DecimalWide& b) {
  DecimalWide r;
  int64_t borrow = 0;
  for (int i = 0; i < kLimbs; ++i) {
    int64_t v = static_cast<int64_t>(a.limb[i]) - b.limb[i] - borrow;
    borrow = v < 0 ? 1 : 0;
    if (v < 0) v += (int64_t{1} << 32);
    r.limb[i] = static_cast<uint32_t>(v);
  }
  return r;
}

DecimalWide DecimalWide::Mul(const DecimalWide& a, const DecimalWide& b) {
  DecimalWide r;
  for (int i = 0; i < kLimbs; ++i) {
    if (!a.limb[i]) continue;
    uint64_t carry = 0;
    for (int j = 0; i + j < kLimbs; ++j) {
      // Cannot overflow: (2^32 - 1)^2 plus two addends of 2^32 - 1 is exactly 2^64 - 1.
      const uint64_t v = static_cast<uint64_t>(a.limb[i]) * b.limb[j] + r.limb[i + j] + carry;
      r.limb[i + j] = static_cast<uint32_t>(v);
      carry = v >> 32;
    }
  }
  return r;
}

// Shift-and-subtract long division; the operands are at most a few hundred bits.
void DecimalWide::DivMod(const DecimalWide& a, const DecimalWide& b, DecimalWide& q, DecimalWide& r) {
  // Both outputs are cleared before the operands are read, so neither may be the same object as a
  // or b. b must not be zero.
  q = DecimalWide();
  r = DecimalWide();
  for (int bit = a.BitLength() - 1; bit >= 0; --bit) {
    // r = r * 2 + next bit of a
    uint32_t carry = (a.limb[bit / 32] >> (bit % 32)) & 1u;
    for (uint32_t& l : r.limb) {
      const uint32_t next = l >> 31;
      l = (l << 1) | carry;
      carry = next;
    }
    // For 7 / 2, r runs 1, then 3 reduced to 1, then 3 reduced to 1 again, setting quotient bits 1
    // and 0: q = 3, r = 1.
    if (Compare(r, b) >= 0) {
      r = Sub(r, b);
      q.limb[bit / 32] |= 1u << (bit % 32);
    }
  }
}
