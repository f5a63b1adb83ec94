// Script values and variants, both ways.
#include <cmath>
#include <cstring>

#include "platform/win/WinUtf8.h"
#include "server/host/PageState.h"

namespace {

// Gives a script number for any numeric variant. A false return comes before the push, so the
// value stack is unchanged. A 64-bit integer beyond 2^53 may lose its lowest digits, as a double
// can't hold them all.
bool PushNumberOf(duk_context* ctx, const VARIANT& v) {
  double d = 0;
  switch (v.vt) {
    case VT_I1: d = v.cVal; break;
    case VT_UI1: d = v.bVal; break;
    case VT_I2: d = v.iVal; break;
    case VT_UI2: d = v.uiVal; break;
    case VT_I4: d = v.lVal; break;
    case VT_UI4: d = v.ulVal; break;
    case VT_INT: d = v.intVal; break;
    case VT_UINT: d = v.uintVal; break;
    case VT_I8: d = static_cast<double>(v.llVal); break;
    case VT_UI8: d = static_cast<double>(v.ullVal); break;
    case VT_R4: d = v.fltVal; break;
    case VT_R8: d = v.dblVal; break;
    case VT_DATE: d = v.date; break;
    // Currency is an integer count of ten-thousandths: 12.5 is stored as 125000 and divided back
    // here.
    case VT_CY: d = static_cast<double>(v.cyVal.int64) / 10000.0; break;
    case VT_ERROR: d = v.scode; break;
    case VT_DECIMAL:
      if (FAILED(VarR8FromDec(&v.decVal, &d))) return false;
      break;
    default: return false;
  }
  duk_push_number(ctx, d);
  return true;
}

// Copies the array, so the script's bytes outlive the variant. Only one-dimensional arrays are
// taken, because the length is read from the first bound alone.
bool PushBytes(duk_context* ctx, SAFEARRAY* psa) {
  if (!psa || SafeArrayGetDim(psa) != 1) return false;
  const ULONG count = psa->rgsabound[0].cElements;
  // The engine's buffer first: a refused one leaves the array unlocked, so
  // that its owner can free it.
  void* buffer = duk_push_fixed_buffer(ctx, count);
  void* data = nullptr;
  if (FAILED(SafeArrayAccessData(psa, &data))) return false;
  if (count) memcpy(buffer, data, count);
  SafeArrayUnaccessData(psa);
  // The view keeps the plain buffer alive, so the buffer can be removed from beneath it, leaving
  // one value on the stack.
  duk_push_buffer_object(ctx, -1, 0, count, DUK_BUFOBJ_UINT8ARRAY);
  duk_remove(ctx, -2);
  return true;
}

// Takes the variant by reference because the object case empties it; the other types stay in it
// for PagePushResult to clear.
bool PushValue(duk_context* ctx, VARIANT& v) {
  switch (v.vt) {
    case VT_EMPTY: duk_push_undefined(ctx); return true;
    case VT_NULL: duk_push_null(ctx); return true;
    case VT_BOOL: duk_push_boolean(ctx, v.boolVal != VARIANT_FALSE); return true;
    case VT_BSTR: {
      const std::string text = WinUtf8FromU16(v.bstrVal);
      duk_push_lstring(ctx, text.data(), text.size());
      return true;
    }
    case VT_DISPATCH:
      if (!v.pdispVal) {
        duk_push_null(ctx);
        return true;
      }
    {
      // The page holds the reference from here on, whether or not its
      // script value can be made.
      IDispatch* object = v.pdispVal;
      const size_t slot = PageAdoptObject(ctx, object, false);
      // Emptied before the script value is made: if that push throws, the owner's VariantClear
      // must not release a reference the page already holds.
      v.vt = VT_EMPTY;
      v.pdispVal = nullptr;
      PagePushObjectSlot(ctx, slot);
      return true;
    }
    case VT_ARRAY | VT_UI1: return PushBytes(ctx, v.parray);
    default: return PushNumberOf(ctx, v);
  }
}

}  // namespace

// The variant is cleared on a false return too, so a caller that wants to report the refused type
// must read it beforehand.
bool PagePushResult(duk_context* ctx, VARIANT* v) {
  const bool pushed = PushValue(ctx, *v);
  if (v->vt == VT_DISPATCH) {  // not taken by the page
    if (v->pdispVal) v->pdispVal->Release();
    v->vt = VT_EMPTY;
    v->pdispVal = nullptr;
  }
  VariantClear(v);
  return pushed;
}

PageCall::~PageCall() {
  PageClearArgs(args);
  VariantClear(&result);
}

void PageClearArgs(std::vector<VARIANT>& args) {
  for (VARIANT& v : args) {
    // The type is reset first, since VariantClear would otherwise release the page's own
    // reference. Strings and byte arrays are copies made for the call and are freed. Every element
    // ends empty, so a second pass does no harm.
    if (v.vt == VT_DISPATCH) v.vt = VT_EMPTY, v.pdispVal = nullptr;
    VariantClear(&v);
  }
}

// `out` is set empty first and gets its type only once its value exists, so it can be cleared even
// after a false return.
bool PageToVariant(duk_context* ctx, duk_idx_t index, VARIANT* out) {
  VariantInit(out);
  switch (duk_get_type(ctx, index)) {
    case DUK_TYPE_UNDEFINED: return true;
    case DUK_TYPE_NULL: out->vt = VT_NULL; return true;
    case DUK_TYPE_BOOLEAN:
      out->vt = VT_BOOL;
      out->boolVal = duk_get_boolean(ctx, index) ? VARIANT_TRUE : VARIANT_FALSE;
      return true;
    case DUK_TYPE_NUMBER: {
      // Whole numbers go as 32-bit integers, as script engines pass them.
      const double d = duk_get_number(ctx, index);
      // NaN fails the floor comparison and the infinities fail the range, so the cast below is
      // always defined. 5 goes as VT_I4; 2147483648, 0.5 and -0 (whose sign an integer would lose)
      // go as VT_R8.
      if (std::floor(d) == d && d >= -2147483648.0 && d <= 2147483647.0 && !(d == 0 && std::signbit(d))) {
        out->vt = VT_I4;
        out->lVal = static_cast<LONG>(d);
      } else {
        out->vt = VT_R8;
        out->dblVal = d;
      }
      return true;
    }
    case DUK_TYPE_STRING: {
      duk_size_t n = 0;
      const char* s = duk_get_lstring(ctx, index, &n);
      out->vt = VT_BSTR;
      out->bstrVal = WinU16FromUtf8(std::string_view(s, n));
      return true;
    }
    default: break;
  }
  if (duk_is_buffer_data(ctx, index)) {
    duk_size_t n = 0;
    const void* data = duk_get_buffer_data(ctx, index, &n);
    // The array's element count has 32 bits: a longer length would be cut by the cast, and the
    // copy would then overrun the array.
    if (n > 0xFFFFFFFFu) return false;
    SAFEARRAY* psa = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(n));
    if (!psa) return false;
    if (n) memcpy(psa->pvData, data, n);
    out->vt = VT_ARRAY | VT_UI1;
    out->parray = psa;
    return true;
  }
  if (IDispatch* object = PageObjectAt(ctx, index)) {
    out->vt = VT_DISPATCH;
    out->pdispVal = object;  // the page keeps the reference; a callee that keeps it adds its own
    return true;
  }
  return false;
}

std::string PageErrorText(const std::string& what, HRESULT hr, const std::u16string& message) {
  if (!message.empty()) return what + ": " + WinUtf8FromU16(message);
  char code[16];
  // Used only when the callee left no message: 0x80004005 for "Open" gives "Open: error
  // 0x80004005".
  snprintf(code, sizeof code, "%08X", static_cast<unsigned>(hr));
  return what + ": error 0x" + code;
}
