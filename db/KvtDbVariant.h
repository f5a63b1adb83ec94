// Text of OLE Automation VARIANT values as outside databases deliver them,
// including the object name or the packaged file of an OLE object field.
#pragma once

#include <string>

#include "platform/com/OleVariant.h"

std::u16string VariantToText(const VARIANT& value);
// The data and element count (first dimension) of a byte array
// (VT_ARRAY | VT_I1 or VT_UI1); 0 otherwise.
int GetVariantBytes(const VARIANT& value, const BYTE** data, int* count);
// "1" for any non-zero value, "0" for 0.
std::u16string BoolText(int value);
