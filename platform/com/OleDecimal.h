// The OLE Automation DECIMAL type and its operations: a 96-bit unsigned
// integer, a power-of-ten scale 0..28 and a sign, laid out as the automation
// type is stored (16 bytes). Results follow the automation rules: exact
// arithmetic rounded half to even to the 96 bits and 28 decimals available,
// DISP_E_OVERFLOW when the integer part does not fit, DISP_E_DIVBYZERO, and
// conversion from double through its 15 significant digits.
//
// Text forms always use "." as the decimal point whatever the locale id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/win/WinTypes.h"

#pragma pack(push, 8)
struct DECIMAL {
  USHORT wReserved;
  union {
    struct {
      BYTE scale;  // power of ten dividing the integer, 0..28
      BYTE sign;   // DECIMAL_NEG or 0
    };
    USHORT signscale;
  };
  ULONG Hi32;
  union {
    struct {
      ULONG Lo32;
      ULONG Mid32;
    };
    ULONGLONG Lo64;
  };
};
#pragma pack(pop)
static_assert(sizeof(DECIMAL) == 16, "DECIMAL is 16 bytes as the automation type");
static_assert(offsetof(DECIMAL, Hi32) == 4 && offsetof(DECIMAL, Lo64) == 8);

constexpr BYTE DECIMAL_NEG = 0x80;
constexpr BYTE DECIMAL_MAX_SCALE = 28;

// Currency: a 64-bit integer of ten-thousandths.
union CY {
  struct {
    ULONG Lo;
    LONG Hi;
  };
  LONGLONG int64;
};
static_assert(sizeof(CY) == 8);

using DATE = double;          // OLE automation date
using VARIANT_BOOL = int16_t;  // VARIANT_TRUE is -1
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// Answers of the comparisons.
constexpr HRESULT VARCMP_LT = 0;
constexpr HRESULT VARCMP_EQ = 1;
constexpr HRESULT VARCMP_GT = 2;
constexpr HRESULT VARCMP_NULL = 3;

struct IDispatch;

// Conversions to DECIMAL.
HRESULT VarDecFromUI1(BYTE bIn, DECIMAL* pdecOut);
HRESULT VarDecFromI2(SHORT sIn, DECIMAL* pdecOut);
HRESULT VarDecFromI4(LONG lIn, DECIMAL* pdecOut);
HRESULT VarDecFromI8(LONGLONG i64In, DECIMAL* pdecOut);
HRESULT VarDecFromR4(float fltIn, DECIMAL* pdecOut);   // 7 significant digits
HRESULT VarDecFromR8(double dblIn, DECIMAL* pdecOut);  // 15 significant digits
HRESULT VarDecFromDate(DATE dateIn, DECIMAL* pdecOut);
HRESULT VarDecFromCy(CY cyIn, DECIMAL* pdecOut);
// Text: blanks around, a sign, digits with "," between groups, a ".", an
// exponent. DISP_E_TYPEMISMATCH for text that is not a number.
HRESULT VarDecFromStr(const char16_t* strIn, LCID lcid, ULONG dwFlags, DECIMAL* pdecOut);
// No default-value call through a dispatch interface is made here:
// DISP_E_TYPEMISMATCH (E_INVALIDARG for a null interface).
HRESULT VarDecFromDisp(IDispatch* pdispIn, LCID lcid, DECIMAL* pdecOut);
HRESULT VarDecFromBool(VARIANT_BOOL boolIn, DECIMAL* pdecOut);  // true is -1
HRESULT VarDecFromI1(signed char cIn, DECIMAL* pdecOut);
HRESULT VarDecFromUI2(USHORT uiIn, DECIMAL* pdecOut);
HRESULT VarDecFromUI4(ULONG ulIn, DECIMAL* pdecOut);
HRESULT VarDecFromUI8(ULONGLONG ui64In, DECIMAL* pdecOut);

// Conversions from DECIMAL; integers are rounded half to even.
HRESULT VarI4FromDec(const DECIMAL* pdecIn, LONG* plOut);
HRESULT VarR8FromDec(const DECIMAL* pdecIn, double* pdblOut);
HRESULT VarI8FromDec(const DECIMAL* pdecIn, LONGLONG* pi64Out);
// The text of the value: "-" for a negative value, no trailing zero decimals.
HRESULT VarBstrFromDec(const DECIMAL* pdecIn, LCID lcid, ULONG dwFlags, std::u16string* pbstrOut);

// Arithmetic.
HRESULT VarDecAdd(const DECIMAL* pdecLeft, const DECIMAL* pdecRight, DECIMAL* pdecResult);
HRESULT VarDecSub(const DECIMAL* pdecLeft, const DECIMAL* pdecRight, DECIMAL* pdecResult);
HRESULT VarDecMul(const DECIMAL* pdecLeft, const DECIMAL* pdecRight, DECIMAL* pdecResult);
HRESULT VarDecDiv(const DECIMAL* pdecLeft, const DECIMAL* pdecRight, DECIMAL* pdecResult);
HRESULT VarDecAbs(const DECIMAL* pdecIn, DECIMAL* pdecResult);
HRESULT VarDecNeg(const DECIMAL* pdecIn, DECIMAL* pdecResult);
HRESULT VarDecFix(const DECIMAL* pdecIn, DECIMAL* pdecResult);  // toward zero
HRESULT VarDecInt(const DECIMAL* pdecIn, DECIMAL* pdecResult);  // toward minus infinity
// Rounds half to even to cDecimals decimals (E_INVALIDARG when negative).
HRESULT VarDecRound(const DECIMAL* pdecIn, int cDecimals, DECIMAL* pdecResult);

// Comparisons: VARCMP_LT, VARCMP_EQ or VARCMP_GT.
HRESULT VarDecCmp(const DECIMAL* pdecLeft, const DECIMAL* pdecRight);
HRESULT VarDecCmpR8(const DECIMAL* pdecLeft, double dblRight);
