// Decimal rounding of doubles to n places (n may be negative), with the
// nudges that move a scaled value lying a hair beside a whole number onto
// it first (0.29 rounded down to two places stays 0.29). NudgeDouble itself
// is in util/HxNudgeDouble.h.
#pragma once

// Adds 1 to the low 48 bits of x's pattern (x unchanged when all are ones):
// the next double away from zero for finite non-zero x.
double IncrementMantissa(double x);
// The decimal round trip (15 significant digits) when it succeeds, else the
// 48-bit step up (NudgeUp) or down (NudgeDown).
double NudgeUp(double x);
double NudgeDown(double x);

double RoundDigits(double x, int n);  // half away from zero
double FloorDigits(double x, int n);
double CeilDigits(double x, int n);
double FloorNudged(double x);
