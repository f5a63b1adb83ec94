#include "platform/com/OleCoerce.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "platform/com/OleDispatch.h"
#include "platform/win/WinAsciiCase.h"

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// The text as ASCII without surrounding blanks; false for other characters.
bool AsciiTrimmed(const std::u16string& text, std::string& out) {
  // Only the ends are trimmed; a blank inside the text stays and makes the number parsers stop
  // early and refuse it.
  size_t b = 0, e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  out.clear();
  for (size_t i = b; i < e; ++i) {
    if (text[i] > 0x7F) return false;
    out.push_back(static_cast<char>(text[i]));
  }
  return true;
}

bool EqualsNoCase(const std::string& a, const char* b) {
  return WinAsciiEqualsNoCase(a, b);
}

// A number from text in the C locale ("&H" hexadecimal as automation reads it too).
HRESULT NumberFromText(const std::u16string& text, double* value) {
  std::string s;
  if (!AsciiTrimmed(text, s) || s.empty()) return DISP_E_TYPEMISMATCH;
  if (EqualsNoCase(s, "true")) return *value = -1.0, S_OK;
  if (EqualsNoCase(s, "false")) return *value = 0.0, S_OK;
  // Hexadecimal is read as an unsigned 64-bit value, so "&HFFFF" gives 65535 and not -1. A bare
  // "&H" fails the length test and is then refused by the decimal parser; more than 64 bits is a
  // type mismatch, not an overflow.
  if (s.size() > 2 && s[0] == '&' && (s[1] == 'h' || s[1] == 'H')) {
    uint64_t hex = 0;
    auto r = std::from_chars(s.data() + 2, s.data() + s.size(), hex, 16);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return DISP_E_TYPEMISMATCH;
    *value = static_cast<double>(hex);
    return S_OK;
  }
  const char* first = s.data();
  // from_chars takes a leading minus but no plus, so the plus is skipped by hand.
  if (*first == '+') ++first;
  double d = 0.0;
  auto r = std::from_chars(first, s.data() + s.size(), d, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) return DISP_E_OVERFLOW;
  // The parser must have used the whole text: "12abc" stops after 12 and is refused.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return DISP_E_TYPEMISMATCH;
  // from_chars also accepts "inf" and "nan", which are not numbers here.
  if (!std::isfinite(d)) return DISP_E_TYPEMISMATCH;
  *value = d;
  return S_OK;
}

// The value of a numeric, boolean, empty or text variant as a double.
HRESULT ToDouble(const VARIANT& in, double* value, bool* integral, int64_t* exact) {
  *integral = true;
  // For integral sources *exact holds the value and *value its double; for the others *integral is
  // false and only *value counts. VT_NULL and objects fall to the default and don't convert.
  switch (in.vt) {
    case VT_EMPTY: *exact = 0; return *value = 0.0, S_OK;
    case VT_I1: *exact = in.cVal; break;
    case VT_UI1: *exact = in.bVal; break;
    case VT_I2: *exact = in.iVal; break;
    case VT_UI2: *exact = in.uiVal; break;
    case VT_I4: case VT_INT: *exact = in.lVal; break;
    case VT_UI4: case VT_UINT: *exact = in.ulVal; break;
    case VT_I8: *exact = in.llVal; break;
    case VT_UI8:
      // The upper half of the unsigned range has no int64_t form, so it overflows even when the
      // target is a double.
      if (in.ullVal > static_cast<ULONGLONG>(std::numeric_limits<int64_t>::max())) return DISP_E_OVERFLOW;
      *exact = static_cast<int64_t>(in.ullVal);
      break;
    case VT_BOOL: *exact = in.boolVal ? -1 : 0; break;
    case VT_ERROR: *exact = in.scode; break;
    case VT_R4: *integral = false; *value = in.fltVal; return S_OK;
    case VT_R8: case VT_DATE: *integral = false; *value = in.dblVal; return S_OK;
    // Currency counts ten-thousandths: 12345 is 1.2345.
    case VT_CY: *integral = false; *value = static_cast<double>(in.cyVal.int64) / 10000.0; return S_OK;
    case VT_BSTR: *integral = false; return NumberFromText(in.bstrVal, value);
    default: return DISP_E_TYPEMISMATCH;
  }
  *value = static_cast<double>(*exact);
  return S_OK;
}

// Integral sources are range-checked as int64_t, so a VT_I8 above 2^53 keeps all its digits. Only
// floating, currency and text sources are rounded through a double.
HRESULT ToInteger(const VARIANT& in, int64_t lo, int64_t hi, int64_t* out) {
  double d = 0.0;
  bool integral = false;
  int64_t exact = 0;
  HRESULT hr = ToDouble(in, &d, &integral, &exact);
  if (FAILED(hr)) return hr;
  if (!integral) {
    d = RoundHalfEven(d);
    // The negated test also catches NaN, which fails every comparison. For VT_I8 the upper limit
    // becomes 2^63 as a double, one more than int64_t holds, so that value needs the second test
    // before the cast.
    if (!(d >= static_cast<double>(lo) && d <= static_cast<double>(hi)) || d >= 9.2233720368547758e18)
      return DISP_E_OVERFLOW;
    exact = static_cast<int64_t>(d);
  }
  if (exact < lo || exact > hi) return DISP_E_OVERFLOW;
  *out = exact;
  return S_OK;
}

// Fifteen significant digits hide binary noise: 0.1 + 0.2 prints as 0.3.
std::u16string TextOfDouble(double d) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 15);
  return std::u16string(buf, r.ptr);
}

std::u16string TextOfInteger(int64_t v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::u16string(buf, r.ptr);
}

HRESULT ToText(const VARIANT& in, std::u16string* out) {
  switch (in.vt) {
    case VT_EMPTY: out->clear(); return S_OK;
    case VT_BSTR: *out = in.bstrVal; return S_OK;
    case VT_BOOL: *out = in.boolVal ? u"True" : u"False"; return S_OK;
    case VT_R4: *out = TextOfDouble(in.fltVal); return S_OK;
    case VT_R8: case VT_DATE: *out = TextOfDouble(in.dblVal); return S_OK;
    default: {
      double d = 0.0;
      bool integral = false;
      int64_t exact = 0;
      HRESULT hr = ToDouble(in, &d, &integral, &exact);
      if (FAILED(hr)) return hr;
      *out = integral ? TextOfInteger(exact) : TextOfDouble(d);
      return S_OK;
    }
  }
}

// Appends the UTF-8 form of UTF-16 text (a lone surrogate becomes U+FFFD).
void AppendUtf8(const std::u16string& text, std::vector<BYTE>& out) {
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // Each half of the pair gives ten bits. D83D DE00 becomes 0x10000 + 0xF400 + 0x200 =
      // 0x1F600, written below as F0 9F 98 80.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      // The low half is used up here; otherwise the next round would take it for a lone surrogate.
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out.push_back(static_cast<BYTE>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<BYTE>(0xC0 | (c >> 6)));
      out.push_back(static_cast<BYTE>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<BYTE>(0xE0 | (c >> 12)));
      out.push_back(static_cast<BYTE>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<BYTE>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<BYTE>(0xF0 | (c >> 18)));
      out.push_back(static_cast<BYTE>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<BYTE>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<BYTE>(0x80 | (c & 0x3F)));
    }
  }
}

// Case by case, out receives its type together with the matching field, after the source has
// converted. The caller passes a fresh variant, since nothing held in out is released here.
HRESULT Convert(VARIANT* out, const VARIANT& in, VARTYPE vt) {
  int64_t n = 0;
  HRESULT hr = S_OK;
  switch (vt) {
    case VT_I2:
      if (FAILED(hr = ToInteger(in, INT16_MIN, INT16_MAX, &n))) return hr;
      out->vt = VT_I2, out->iVal = static_cast<SHORT>(n);
      return S_OK;
    case VT_I4:
      if (FAILED(hr = ToInteger(in, INT32_MIN, INT32_MAX, &n))) return hr;
      out->vt = VT_I4, out->lVal = static_cast<LONG>(n);
      return S_OK;
    case VT_I8:
      if (FAILED(hr = ToInteger(in, INT64_MIN, INT64_MAX, &n))) return hr;
      out->vt = VT_I8, out->llVal = n;
      return S_OK;
    case VT_UI1:
      if (FAILED(hr = ToInteger(in, 0, 255, &n))) return hr;
      out->vt = VT_UI1, out->bVal = static_cast<BYTE>(n);
      return S_OK;
    case VT_R4:
    case VT_R8: {
      double d = 0.0;
      bool integral = false;
      if (FAILED(hr = ToDouble(in, &d, &integral, &n))) return hr;
      if (vt == VT_R4) {
        // A double beyond the float range must be stopped before the cast; infinity is refused
        // here as well.
        if (std::fabs(d) > std::numeric_limits<float>::max()) return DISP_E_OVERFLOW;
        out->vt = VT_R4, out->fltVal = static_cast<float>(d);
      } else {
        out->vt = VT_R8, out->dblVal = d;
      }
      return S_OK;
    }
    case VT_BOOL: {
      double d = 0.0;
      bool integral = false;
      if (FAILED(hr = ToDouble(in, &d, &integral, &n))) return hr;
      // Text is judged by its number: "0.0" is false, "true" arrives as -1, and "yes" has already
      // failed as a mismatch.
      out->vt = VT_BOOL, out->boolVal = d != 0.0 ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    }
    case VT_BSTR: {
      std::u16string text;
      if (FAILED(hr = ToText(in, &text))) return hr;
      out->vt = VT_BSTR, out->bstrVal = std::move(text);
      return S_OK;
    }
    case VT_DISPATCH:
    case VT_UNKNOWN:
      // Empty and null both become a null interface pointer of the wanted type.
      if (in.vt == VT_EMPTY || in.vt == VT_NULL) {
        out->vt = vt, out->punkVal = nullptr;
        return S_OK;
      }
      if (in.vt != VT_DISPATCH && in.vt != VT_UNKNOWN) return DISP_E_TYPEMISMATCH;
      if (vt == VT_DISPATCH && in.vt == VT_UNKNOWN) {
        // A plain IUnknown may not be a dispatch object, so the cast decides. A null pointer
        // passes through as a null dispatch pointer.
        auto* d = dynamic_cast<IDispatch*>(in.punkVal);
        if (in.punkVal && !d) return DISP_E_TYPEMISMATCH;
        if (d) d->AddRef();
        out->vt = VT_DISPATCH, out->pdispVal = d;
        return S_OK;
      }
      {
        IUnknown* u = in.vt == VT_DISPATCH ? static_cast<IUnknown*>(in.pdispVal) : in.punkVal;
        // The output holds a reference of its own, independent of the source variant.
        if (u) u->AddRef();
        out->vt = vt;
        if (vt == VT_DISPATCH)
          out->pdispVal = in.pdispVal;
        else
          out->punkVal = u;
      }
      return S_OK;
    case VT_VARIANT:
      return VariantCopy(out, &in);
    case VT_ARRAY | VT_UI1: {
      std::vector<BYTE> bytes;
      // The bytes are collected first and then copied into a new array, so the result never shares
      // storage with the source.
      if (FAILED(hr = VariantToBytes(in, bytes))) return hr;
      return VariantFromBytes(bytes.data(), bytes.size(), out);
    }
    default:
      return DISP_E_BADVARTYPE;
  }
}

}  // namespace

VARIANT VariantOfDouble(double value) {
  VARIANT v;
  v.vt = VT_R8;
  v.dblVal = value;
  return v;
}

VARIANT VariantOfLong(LONG value) {
  VARIANT v;
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

VARIANT VariantOfText(const std::u16string& text) {
  VARIANT v;
  v.vt = VT_BSTR;
  v.bstrVal = text;
  return v;
}

// Works from the floor, so negative ties come out even too: -2.5 has floor -3 and difference 0.5;
// -3 is odd, so the result is -2.
double RoundHalfEven(double value) {
  const double floor = std::floor(value);
  const double diff = value - floor;
  if (diff < 0.5) return floor;
  if (diff > 0.5) return floor + 1.0;
  return std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1.0;
}

HRESULT VariantChangeTypeC(VARIANT* out, const VARIANT& in, VARTYPE vt) {
  if (!out) return E_INVALIDARG;
  // Converting into a local keeps the source readable when out and in are the same variant, and
  // leaves out untouched on failure.
  VARIANT result;
  HRESULT hr = Convert(&result, in, vt);
  if (FAILED(hr)) {
    VariantClear(&result);
    return hr;
  }
  VariantClear(out);
  *out = result;
  return S_OK;
}

HRESULT VariantFromBytes(const void* bytes, size_t size, VARIANT* out) {
  // A null pointer is fine with size 0 and gives an empty array.
  if (!out || (size && !bytes)) return E_INVALIDARG;
  // The array length is a ULONG; a larger size would be cut short by the cast.
  if (size > 0xFFFFFFFFu) return E_OUTOFMEMORY;
  SAFEARRAY* psa = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(size));
  if (!psa) return E_OUTOFMEMORY;
  if (size) std::memcpy(psa->pvData, bytes, size);
  // The old value goes only after the new array is filled, so a failed allocation leaves out as it
  // was.
  VariantClear(out);
  out->vt = VT_ARRAY | VT_UI1;
  out->parray = psa;
  return S_OK;
}

HRESULT VariantToBytes(const VARIANT& in, std::vector<BYTE>& out) {
  // Cleared first, so a mismatch leaves an empty vector and not old bytes.
  out.clear();
  if (in.vt == VT_BSTR) {
    AppendUtf8(in.bstrVal, out);
    return S_OK;
  }
  const SAFEARRAY* psa = nullptr;
  if (in.vt == (VT_ARRAY | VT_UI1) || in.vt == (VT_ARRAY | VT_I1))
    psa = in.parray;
  else if (in.vt == (VT_ARRAY | VT_UI1 | VT_BYREF) && in.byref)
    psa = *static_cast<SAFEARRAY* const*>(in.byref);
  else
    return DISP_E_TYPEMISMATCH;
  // A variant typed as an array but holding none counts as zero bytes.
  if (!psa) return S_OK;
  if (psa->cbElements != 1) return DISP_E_TYPEMISMATCH;
  uint64_t count = 1;
  // All dimensions are taken together in storage order: 2 by 3 elements give 6 bytes.
  for (USHORT i = 0; i < psa->cDims; ++i) count *= psa->rgsabound[i].cElements;
  const BYTE* data = static_cast<const BYTE*>(psa->pvData);
  out.assign(data, data + count);
  return S_OK;
}
