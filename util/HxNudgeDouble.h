// Rounds away the binary noise of a double before it is written as text:
// 0.1 + 0.2 becomes 0.3.
#pragma once

#include <cstdint>

#include "util/HxNumberChars.h"

// +0 for zero (negative zero included); a whole number in the 32-bit range
// unchanged; otherwise the value rounded through the automation decimal type
// (15 significant digits). Where that conversion fails (NaN, infinities,
// magnitudes beyond 7.9e28) the next double away from zero, or x itself when
// that would be NaN or its low 48 bits are all ones. A finite argument
// always gives a finite result.
double NudgeDouble(double x);

// The same value, and in digits the shortest digits of the result when the
// value came through the fifteen-digit rounding (count 0 otherwise: whole
// numbers, zero and the values the decimal type rounds itself).
double NudgeDoubleDigits(double x, HxShortestDigits* digits);

// The quick road of the same rounding for the common magnitudes: true when
// it takes x, with the nudged value in out and its 15 significant digits as
// mant / 10^scale (1e14 <= mant < 1e15). False for zero, whole 32-bit
// numbers and the values left to the slower roads (NudgeDouble answers those).
bool NudgeDoubleScaled(double x, uint64_t* mant, int* scale, double* out);
