// Conversions of VARIANT values as automation members receive them from
// pages: numbers, text, booleans and byte arrays. Text is read and written
// in the C locale whatever the process locale is, so "1.5e3" is 1500 under
// any LC_NUMERIC.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/com/OleVariant.h"

// Variants of one value.
VARIANT VariantOfDouble(double value);
VARIANT VariantOfLong(LONG value);
VARIANT VariantOfText(const std::u16string& text);

// Converts `in` to type `vt` into `out` (cleared first; `out` may be `in`).
// Supported targets: VT_I2, VT_I4, VT_I8, VT_UI1, VT_R4, VT_R8, VT_BOOL,
// VT_BSTR, VT_DISPATCH, VT_UNKNOWN, VT_VARIANT (a copy) and VT_ARRAY|VT_UI1.
//  - numeric text (leading and trailing blanks allowed) becomes a number;
//    "true" / "false" (any case) become -1 / 0;
//  - doubles become integers rounding half to even (2.5 -> 2, 3.5 -> 4);
//  - a boolean is -1 or 0 as a number; any non-zero number is true;
//  - empty becomes 0, "" or false;
// DISP_E_TYPEMISMATCH for a value that does not convert (text that is not a
// number, an object to a number), DISP_E_OVERFLOW for one out of range.
HRESULT VariantChangeTypeC(VARIANT* out, const VARIANT& in, VARTYPE vt);

// Rounds half to even, as automation converts doubles to integers.
double RoundHalfEven(double value);

// A variant holding a new one-dimensional array of `size` unsigned bytes
// (lower bound 0) copied from `bytes`; E_OUTOFMEMORY when it can't be made.
HRESULT VariantFromBytes(const void* bytes, size_t size, VARIANT* out);
// The bytes of a byte array (VT_ARRAY|VT_UI1, also by reference) or the
// UTF-8 bytes of a string. DISP_E_TYPEMISMATCH for anything else.
HRESULT VariantToBytes(const VARIANT& in, std::vector<BYTE>& out);
