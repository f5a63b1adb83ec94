// The answers of the automation members as VARIANTs, and the failure value
// a member gives by its result type.
#pragma once

#include <string>

#include "platform/com/OleDispatch.h"

inline void ResultR8(VARIANT* r, double v) { r->vt = VT_R8, r->dblVal = v; }
inline void ResultI4(VARIANT* r, int v) { r->vt = VT_I4, r->lVal = v; }
inline void ResultBool(VARIANT* r, BOOL v) { r->vt = VT_BOOL, r->boolVal = v ? VARIANT_TRUE : VARIANT_FALSE; }
inline void ResultText(VARIANT* r, const std::u16string& v) { r->vt = VT_BSTR, r->bstrVal = v; }
