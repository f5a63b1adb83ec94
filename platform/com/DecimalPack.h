// Between DECIMAL and its exact wide form: the unpacking every operation starts
// from and the one rounding step every result goes through.
#pragma once

#include "platform/com/DecimalWide.h"
#include "platform/com/OleDecimal.h"

struct DecimalParts {
  DecimalWide mant;
  int scale = 0;
  bool neg = false;
};

DecimalParts DecimalUnpack(const DECIMAL& d);

// A DECIMAL whose scale the type can hold (others give E_INVALIDARG).
inline bool DecimalValid(const DECIMAL* d) { return d && d->scale <= DECIMAL_MAX_SCALE; }

// Stores mant / 10^scale (negated when neg) in out, dropping decimals with
// rounding half to even until the integer fits 96 bits and the scale is at
// most 28. sticky says that non-zero digits were already dropped below mant
// (a division remainder), which breaks ties upward. A zero result is positive.
// DISP_E_OVERFLOW (out untouched) when the integer part does not fit.
HRESULT DecimalPack(DecimalWide mant, int scale, bool neg, bool sticky, DECIMAL* out);
