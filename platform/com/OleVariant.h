// The OLE Automation VARIANT, its type codes and SAFEARRAY, as far as the
// engine reads them from outside databases. A VARIANT here is a plain value
// as in the automation API (copying it copies pointers; VariantClear frees
// what it owns); a BSTR is a std::u16string member.
//
// Object references: a VT_DISPATCH or VT_UNKNOWN variant holds one reference
// on its object. VariantClear releases it, VariantCopy takes one more; a
// variant copied with `=` shares the reference and must not be cleared twice.
// A callee that keeps an argument's object takes its own reference.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/OleDecimal.h"
#include "platform/win/WinTypes.h"

using VARTYPE = uint16_t;
using SCODE = LONG;

enum : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_VOID = 24,
  VT_HRESULT = 25,
  VT_PTR = 26,
  VT_SAFEARRAY = 27,
  VT_CARRAY = 28,
  VT_USERDEFINED = 29,
  VT_LPSTR = 30,
  VT_LPWSTR = 31,
  VT_RECORD = 36,
  VT_INT_PTR = 37,
  VT_UINT_PTR = 38,
  VT_FILETIME = 64,
  VT_BLOB = 65,
  VT_STREAM = 66,
  VT_STORAGE = 67,
  VT_STREAMED_OBJECT = 68,
  VT_STORED_OBJECT = 69,
  VT_BLOB_OBJECT = 70,
  VT_CF = 71,
  VT_CLSID = 72,
  VT_VECTOR = 0x1000,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_TYPEMASK = 0x0FFF,
};

struct SAFEARRAYBOUND {
  ULONG cElements;
  LONG lLbound;
};

// One block holds the descriptor and the elements. rgsabound has cDims
// entries in the automation API's order: rgsabound[0] is the last
// (rightmost, fastest varying) dimension.
struct SAFEARRAY {
  USHORT cDims;
  USHORT fFeatures;
  ULONG cbElements;
  ULONG cLocks;
  void* pvData;
  SAFEARRAYBOUND rgsabound[1];
};

struct IUnknown;
struct IDispatch;

struct VARIANT {
  VARTYPE vt = VT_EMPTY;
  union {
    LONGLONG llVal;
    LONG lVal;
    BYTE bVal;
    SHORT iVal;
    float fltVal;
    double dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    CY cyVal;
    DATE date;
    signed char cVal;
    USHORT uiVal;
    ULONG ulVal;
    ULONGLONG ullVal;
    INT intVal;
    UINT uintVal;
    SAFEARRAY* parray;
    IDispatch* pdispVal;  // VT_DISPATCH: a reference the variant holds
    IUnknown* punkVal;    // VT_UNKNOWN: a reference the variant holds
    void* byref;
  };
  DECIMAL decVal{};
  std::u16string bstrVal;

  VARIANT() : llVal(0) {}
};

void VariantInit(VARIANT* v);
// Frees an owned array (VT_ARRAY without VT_BYREF), releases an object
// reference (VT_DISPATCH, VT_UNKNOWN) and empties the variant.
HRESULT VariantClear(VARIANT* v);
// Clears `dest`, then makes it an independent copy of `src`: arrays are
// duplicated, object references taken once more.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);

// A new array of elements of `vt` (element sizes of the automation types;
// 0 dimensions or an unknown type give null). Elements are zero.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND* bounds);
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
HRESULT SafeArrayDestroy(SAFEARRAY* psa);
UINT SafeArrayGetDim(const SAFEARRAY* psa);
UINT SafeArrayGetElemsize(const SAFEARRAY* psa);
// Bounds of dimension nDim, 1 being the leftmost.
HRESULT SafeArrayGetLBound(const SAFEARRAY* psa, UINT nDim, LONG* plLbound);
HRESULT SafeArrayGetUBound(const SAFEARRAY* psa, UINT nDim, LONG* plUbound);
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);
