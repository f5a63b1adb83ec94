/*
 * Turns a VARIANT into display text, with VariantToText as the entry point. Booleans and byte
 * arrays are handled first: a byte array is read as an OLE object field and gives the packaged
 * file's path or the object's name and class. Other plain values go through ValueText, while array
 * and pointer types are only described by name. Text that cannot be made comes back empty, without
 * an error. Offsets found in the object bytes are checked against the byte count before text is
 * read there.
 */
#include "db/KvtDbVariant.h"

#include <cmath>
#include <cstring>
#include <string>

#include "db/KvtDbDate.h"
#include "util/HxEncoding.h"
#include "util/HxFormat.h"

namespace {

// The OLE object header in front of an OLE object field's contents.
constexpr uint16_t kOleObjectSignature = 0x1C15;
constexpr size_t kOleHeaderBytes = 16;  // up to the class name offset
// The OLE 1.0 object after the header.
constexpr size_t kOle1ClassName = 12;
constexpr size_t kPackageLabel = 34;
constexpr size_t kPackageMinimum = 128;

// COleDateTime's range: years 100 to 9999.
constexpr double kFirstOleDate = -657434.0;
constexpr double kLastOleDate = 2958466.0;

// A type that is not listed gives an empty string, which VariantToText appends as it is.
const char16_t* TypeName(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY: return u"VT_EMPTY";
    case VT_NULL: return u"VT_NULL";
    case VT_I2: return u"VT_I2";
    case VT_I4: return u"VT_I4";
    case VT_R4: return u"VT_R4";
    case VT_R8: return u"VT_R8";
    case VT_CY: return u"VT_CY";
    case VT_DATE: return u"VT_DATE";
    case VT_BSTR: return u"VT_BSTR";
    case VT_BOOL: return u"VT_BOOL";
    case VT_I1: return u"VT_I1";
    case VT_UI1: return u"VT_UI1";
    case VT_UI2: return u"VT_UI2";
    case VT_UI4: return u"VT_UI4";
    case VT_INT: return u"VT_INT";
    case VT_UINT: return u"VT_UINT";
    case VT_DISPATCH: return u"VT_DISPATCH";
    case VT_ERROR: return u"VT_ERROR";
    case VT_VARIANT: return u"VT_VARIANT";
    case VT_UNKNOWN: return u"VT_UNKNOWN";
    case VT_I8: return u"VT_I8";
    case VT_UI8: return u"VT_UI8";
    case VT_VOID: return u"VT_VOID";
    case VT_HRESULT: return u"VT_HRESULT";
    case VT_PTR: return u"VT_PTR";
    case VT_SAFEARRAY: return u"VT_SAFEARRAY";
    case VT_CARRAY: return u"VT_CARRAY";
    case VT_USERDEFINED: return u"VT_USERDEFINED";
    case VT_LPSTR: return u"VT_LPSTR";
    case VT_LPWSTR: return u"VT_LPWSTR";
    case VT_FILETIME: return u"VT_FILETIME";
    case VT_BLOB: return u"VT_BLOB";
    case VT_STREAM: return u"VT_STREAM";
    case VT_STORAGE: return u"VT_STORAGE";
    case VT_STREAMED_OBJECT: return u"VT_STREAMED_OBJECT";
    case VT_STORED_OBJECT: return u"VT_STORED_OBJECT";
    case VT_BLOB_OBJECT: return u"VT_BLOB_OBJECT";
    case VT_CF: return u"VT_CF";
    case VT_CLSID: return u"VT_CLSID";
    default: return u"";
  }
}

// Types whose value text is their name.
bool ShownByName(VARTYPE vt) {
  // VT_I8 and VT_UI8 are here, so they show their type name and not their number. VT_I1, VT_UI2,
  // VT_UI4, VT_INT and VT_UINT are not, so a plain value of these gives empty text, although
  // TypeName knows them.
  switch (vt) {
    case VT_DISPATCH: case VT_ERROR: case VT_VARIANT: case VT_UNKNOWN: case VT_I8: case VT_UI8: case VT_VOID:
    case VT_HRESULT: case VT_PTR: case VT_SAFEARRAY: case VT_CARRAY: case VT_USERDEFINED: case VT_LPSTR:
    case VT_LPWSTR: case VT_FILETIME: case VT_BLOB: case VT_STREAM: case VT_STORAGE: case VT_STREAMED_OBJECT:
    case VT_STORED_OBJECT: case VT_BLOB_OBJECT: case VT_CF: case VT_CLSID:
      return true;
    default:
      return false;
  }
}

// A CY is a 64-bit integer in ten-thousandths, so 12345 stands for 1.2345. Going through DECIMAL
// keeps it exact, where a double could round.
std::u16string CurrencyText(const CY& value) {
  DECIMAL d;
  std::u16string text;
  if (VarDecFromCy(value, &d) != S_OK || VarBstrFromDec(&d, 0, 0, &text) != S_OK) return {};
  return text;
}

std::u16string DateText(DATE value) {
  // The upper bound is exclusive, as 2958466 is already the first day of year 10000. NaN needs the
  // finite test because it compares false with both bounds.
  if (!std::isfinite(value) || value < kFirstOleDate || value >= kLastOleDate) return {};
  DateTimeParts p;
  // Day 0 of OLE dates is 1899/12/30; it is filled in here without calling SplitDateTime.
  if (value == 0.0) {
    p.year = 1899, p.month = 12, p.day = 30;
  } else if (!SplitDateTime(value, p)) {
    return {};
  }
  return HxFormat(u"%04d/%02d/%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute, p.second);
}

// The narrow text that starts at `offset` and ends at its terminator or at
// the end of the bytes; false when the offset lies outside them.
bool NarrowAt(const BYTE* data, size_t count, size_t offset, std::string& out) {
  out.clear();
  if (offset >= count) return false;
  const auto* start = reinterpret_cast<const char*>(data + offset);
  // The search is limited to the bytes that remain, so text without a terminator ends with the
  // data.
  const void* end = std::memchr(start, 0, count - offset);
  out.assign(start, end ? static_cast<const char*>(end) - start : count - offset);
  return true;
}

// Copies because the offset may be unaligned. There is no bounds check: the caller must know that
// offset + 2 lies within the data.
uint16_t Word(const BYTE* data, size_t offset) {
  uint16_t v;
  std::memcpy(&v, data + offset, 2);
  return v;
}

// The packaged file's path of a "Package" OLE 1.0 object after the header,
// or empty when the object is not one.
std::u16string PackagePath(const BYTE* data, size_t count, size_t headerBytes) {
  // The first test keeps the subtraction from wrapping. With a 20-byte header, 148 bytes leave
  // exactly 128 and are refused, 149 are accepted; this also covers the two bytes read from object
  // below.
  if (headerBytes > count || count - headerBytes <= kPackageMinimum) return {};
  const BYTE* object = data + headerBytes;
  const size_t size = count - headerBytes;
  std::string className, label, path;
  if (object[0] != 1 || object[1] != 5) return {};
  if (!NarrowAt(object, size, kOle1ClassName, className) || className != "Package") return {};
  // The label is read only for its length, which places the path: a label of five characters at
  // offset 34 puts the path at 34 + 5 + 1 = 40.
  if (!NarrowAt(object, size, kPackageLabel, label)) return {};
  // The path follows the label's terminator (no long-name expansion here:
  // Linux has no short names).
  if (!NarrowAt(object, size, kPackageLabel + label.size() + 1, path)) return {};
  return HxNarrowToCString(path.c_str());
}

std::u16string OleObjectText(const VARIANT& value) {
  const BYTE* data = nullptr;
  int n = 0;
  if (!GetVariantBytes(value, &data, &n) || !data || n < 2) return {};
  const auto count = static_cast<size_t>(n);
  // The signature needs the two bytes checked above; the 16 bytes required here cover the words at
  // offsets 12 and 14 read next.
  if (Word(data, 0) != kOleObjectSignature || count < kOleHeaderBytes) return {};
  std::string name, className;
  if (!NarrowAt(data, count, Word(data, 12), name) || !NarrowAt(data, count, Word(data, 14), className)) return {};
  // The word at offset 2 is the header's length, and so the place where the embedded object
  // starts. A packaged file's path is preferred to the name and class.
  const std::u16string path = PackagePath(data, count, Word(data, 2));
  if (!path.empty()) return path;
  return HxNarrowToCString(name.c_str()) + u"(" + HxNarrowToCString(className.c_str()) + u")";
}

// The text the full type gives before the array and pointer flags are looked at.
std::u16string ValueText(const VARIANT& v) {
  // Switches on the whole type, flags included, so an array or pointer type matches no case and
  // gives empty text for VariantToText to fill.
  switch (v.vt) {
    case VT_I2: return HxFormat(u"%hd", v.iVal);
    case VT_I4: return HxFormat(u"%d", v.lVal);
    // Widths pad on the left: 1.5 takes 14 characters here and gets one leading space. Nine
    // significant digits for a float and seventeen for a double are enough to read the same value
    // back.
    case VT_R4: return HxFormat(u"%15.8e", static_cast<double>(v.fltVal));
    case VT_R8: return HxFormat(u"%25.16e", v.dblVal);
    case VT_CY: return CurrencyText(v.cyVal);
    case VT_DATE: return DateText(v.date);
    case VT_BSTR: return v.bstrVal;
    case VT_DECIMAL: {
      std::u16string text;
      return VarBstrFromDec(&v.decVal, 0, 0, &text) == S_OK ? text : std::u16string();
    }
    case VT_UI1: return HxFormat(u"%u", static_cast<unsigned>(v.bVal));
    default: return ShownByName(v.vt) ? std::u16string(TypeName(v.vt)) : std::u16string();
  }
}

}  // namespace

std::u16string BoolText(int value) { return value ? u"1" : u"0"; }

int GetVariantBytes(const VARIANT& value, const BYTE** data, int* count) {
  if (data) *data = nullptr;
  if (count) *count = 0;
  if (value.vt != (VT_ARRAY | VT_I1) && value.vt != (VT_ARRAY | VT_UI1)) return 0;
  const SAFEARRAY* array = value.parray;
  // Elements must be one byte wide, since the element count is handed out as a byte count.
  if (!array || array->cDims == 0 || !array->pvData || array->cbElements != 1) return 0;
  const ULONG elements = array->rgsabound[0].cElements;
  // The count is returned as an int, so a larger array is refused and not cut short.
  if (elements > INT32_MAX) return 0;
  if (data) *data = static_cast<const BYTE*>(array->pvData);
  if (count) *count = static_cast<int>(elements);
  return static_cast<int>(elements);
}

std::u16string VariantToText(const VARIANT& value) {
  // Tested before ValueText, which has no case for it. Automation's true is -1 and shows as "1".
  if (value.vt == VT_BOOL) return BoolText(value.boolVal);
  // A byte array without the object signature gives empty text, not "Array of VT_UI1".
  if (value.vt == (VT_ARRAY | VT_I1) || value.vt == (VT_ARRAY | VT_UI1)) return OleObjectText(value);
  std::u16string text = ValueText(value);
  VARTYPE vt = value.vt;
  // Remembered now because the steps below strip the flags from vt.
  const bool flagged = (vt & (VT_ARRAY | VT_BYREF)) != 0;
  if (vt & VT_ARRAY) {
    text = u"Array of ";
    vt &= ~VT_ARRAY;
  }
  if (vt & VT_BYREF) {
    text += u"Pointer to ";
    vt &= ~VT_BYREF;
  }
  // For VT_ARRAY | VT_BYREF | VT_I4 the result is "Array of Pointer to VT_I4".
  if (flagged) text += TypeName(vt);
  return text;
}
