// Number conversions of printf written without the C library: the same
// characters as snprintf in the "C" locale, without a locale switch, a format
// string or a heap allocation. The formatter and the number writers use them
// for their common cases and keep snprintf for the rest.
#pragma once

#include <cstddef>
#include <cstdint>

// One conversion's flags, width and precision (-1: none given).
struct HxNumberSpec {
  bool left = false, plus = false, space = false, alt = false, zero = false;
  int width = -1;
  int prec = -1;
  char conv = 'd';
};

// The pieces of a converted number; the whole text is `spaces` blanks (before
// it, or after it when left-aligned), `sign`, `zeros` zeros, then `digits`.
struct HxNumberPieces {
  char sign[3] = {};  // "-", "+", " ", "0x", "0X" or empty
  int signLength = 0;
  int spaces = 0;
  bool spacesAfter = false;
  int zeros = 0;
  const char* digits = nullptr;
  int digitLength = 0;
};

// Room for the digits of any integer conversion and of the floating
// conversions that HxFloatPieces takes.
constexpr size_t kHxNumberDigitsCapacity = 400;

// An integer conversion (d i u x X o) of the magnitude with its sign; digits
// are written into scratch (kHxNumberDigitsCapacity).
void HxIntegerPieces(HxNumberPieces& out, char* scratch, const HxNumberSpec& spec, unsigned long long magnitude,
                     bool negative);

// A floating conversion (e E f F g G) of x. False, and nothing written, for the
// cases left to the C library: infinities and NaN, the '#' flag, and digits
// that need more than kHxNumberDigitsCapacity.
bool HxFloatPieces(HxNumberPieces& out, char* scratch, const HxNumberSpec& spec, double x);

// The whole text of the pieces into out, which the caller sized for it
// (spaces + signLength + zeros + digitLength); returns the length.
size_t HxWritePieces(char* out, const HxNumberPieces& pieces);

// The powers of ten 10^0 .. 10^16 as integers.
inline constexpr uint64_t kHxPow10[] = {1ull,
                                        10ull,
                                        100ull,
                                        1000ull,
                                        10000ull,
                                        100000ull,
                                        1000000ull,
                                        10000000ull,
                                        100000000ull,
                                        1000000000ull,
                                        10000000000ull,
                                        100000000000ull,
                                        1000000000000ull,
                                        10000000000000ull,
                                        100000000000000ull,
                                        1000000000000000ull,
                                        10000000000000000ull};

// "%lld" of v into out (at least 21 chars); returns the length.
int HxDecimalChars(char* out, int64_t v);

// "%.*f" of a finite x with 0..kHxFixedCharsMaxDecimals decimals into out of
// capacity chars; returns the length, or -1 when it does not fit.
// kHxFixedCharsCapacity is room for every such text.
constexpr int kHxFixedCharsMaxDecimals = 64;
constexpr size_t kHxFixedCharsCapacity = 400;
int HxFixedChars(char* out, size_t capacity, double x, int decimals);

// The shortest decimal digits that read back as |x| (finite), as to_chars
// writes them: digits[0..count) and the power of ten of the first digit.
struct HxShortestDigits {
  char digits[24];
  int count = 0;
  int exponent = 0;
};
bool HxShortestDigitsOf(double x, HxShortestDigits& out);

// The 15 significant digits of "%.14e" of |x| (finite, not zero), trailing
// zeros left out, worked out from the shortest digits: those within 15
// digits are it, longer ones round to it unless their 16th digit is a last
// "5" (a tie of the shortest digits that the exact value may not be): false.
bool HxFifteenDigitsOf(double x, HxShortestDigits& out);
