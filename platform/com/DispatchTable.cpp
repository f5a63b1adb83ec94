// Member tables and the table-driven Invoke of DispatchObject.
#include <algorithm>
#include <string>

#include "platform/com/OleCoerce.h"
#include "platform/com/OleDispatch.h"
#include "platform/win/WinAsciiCase.h"

namespace {

bool SameNameNoCase(const char16_t* a, const std::u16string& b) { return WinAsciiEqualsNoCase(a, b); }

const char* TypeName(VARTYPE vt) {
  switch (vt) {
    case VT_I2: return "short";
    case VT_I4: return "long";
    case VT_I8: return "__int64";
    case VT_UI1: return "unsigned char";
    case VT_R4: return "float";
    case VT_R8: return "double";
    case VT_BSTR: return "BSTR";
    case VT_BOOL: return "BOOL";
    case VT_VARIANT: return "VARIANT";
    case VT_ERROR: return "SCODE";
    case VT_DISPATCH: return "IDispatch*";
    case VT_UNKNOWN: return "IUnknown*";
    case VT_VOID: return "void";
    default: return "?";
  }
}

// Non-ASCII is not converted: each UTF-16 unit from 0x80 up becomes one '?', so a surrogate pair
// gives two. Good enough for the dump, not for text that must be read back.
std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

// Optional parameters are the last m.optional ones. With count 3 and one optional, only index 2
// gets the mark.
std::string ParamList(const DispMember& m, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (i) out += ", ";
    if (i >= count - m.optional) out += "[optional] ";
    out += TypeName(m.params[i]);
  }
  return out;
}

}  // namespace

// Linear scan in table order, so the first of two entries with the same id wins. The pointer leads
// into the table itself and stays good only as long as its members do.
const DispMember* DispFindById(const DispTable& table, DISPID id) {
  for (size_t i = 0; i < table.count; ++i)
    if (table.members[i].id == id) return &table.members[i];
  return nullptr;
}

// Same scan as by id, but ASCII letters match in either case, so names that differ only in case
// resolve to the earlier entry.
const DispMember* DispFindByName(const DispTable& table, const std::u16string& name) {
  for (size_t i = 0; i < table.count; ++i)
    if (SameNameNoCase(table.members[i].name, name)) return &table.members[i];
  return nullptr;
}

// VT_EMPTY ends the list and so can't be the type of a parameter. The bound is tested first, so a
// member using all 16 places needs no terminator and nothing past the array is read.
int DispParamCount(const DispMember& member) {
  int n = 0;
  while (n < 16 && member.params[n] != VT_EMPTY) ++n;
  return n;
}

std::string DispDumpTable(const DispTable& table) {
  std::string out = "interface " + Narrow(table.interfaceName) + " {\n";
  for (size_t i = 0; i < table.count; ++i) {
    const DispMember& m = table.members[i];
    const int n = DispParamCount(m);
    out += "  [id(" + std::to_string(m.id) + ")";
    if (m.kind == DispKind::ReadOnlyProperty) out += ", readonly";
    out += "] ";
    if (m.kind == DispKind::Method) {
      out += std::string(TypeName(m.result)) + " " + Narrow(m.name) + "(" + ParamList(m, n) + ");\n";
    } else {
      out += std::string("property ") + TypeName(m.result) + " " + Narrow(m.name);
      // A property with parameters is an indexed one; without them the parentheses are left out.
      if (n) {
        out += '(';
        out += ParamList(m, n);
        out += ')';
      }
      out += ";\n";
    }
  }
  out += "};\n";
  return out;
}

HRESULT DispGetIDOfName(const DispTable& table, const std::u16string& name, DISPID* id) {
  const DispMember* m = DispFindByName(table, name);
  // The id is written on failure too, as DISPID_UNKNOWN, so a caller never keeps a stale one. A
  // null id just asks whether the name exists.
  if (id) *id = m ? m->id : DISPID_UNKNOWN;
  return m ? S_OK : DISP_E_UNKNOWNNAME;
}

HRESULT InvokeByName(IDispatch* object, const std::u16string& name, WORD flags, std::vector<VARIANT>& args,
                     VARIANT* result, std::u16string* error) {
  DISPID id = DISPID_UNKNOWN;
  if (!object) return E_INVALIDARG;
  // Whatever failure the lookup gives is reported as DISP_E_UNKNOWNNAME. The null check above
  // returns without setting the error text.
  if (FAILED(object->GetIDOfName(name, &id))) {
    if (error) *error = u"Object doesn't support this property or method: " + name;
    return DISP_E_UNKNOWNNAME;
  }
  return object->Invoke(id, flags, args, result, error);
}

// Checks the call against the table, converts every argument to its declared type and only then
// calls the member, so CallMember can rely on the number and types of its arguments. When a check
// or conversion fails, result is left as it was.
HRESULT DispInvoke(const DispTable& table, DispCallee& callee, DISPID id, WORD flags, std::vector<VARIANT>& args,
                   VARIANT* result, std::u16string* error) {
  auto fail = [&](HRESULT hr, const std::u16string& text) {
    if (error) *error = text;
    return hr;
  };
  const DispMember* m = DispFindById(table, id);
  if (!m) return fail(DISP_E_MEMBERNOTFOUND, u"Object doesn't support this property or method");
  const std::u16string name = m->name;
  const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  if (put && m->kind == DispKind::Method) return fail(DISP_E_MEMBERNOTFOUND, name + u" is not a property");
  if (put && m->kind == DispKind::ReadOnlyProperty) return fail(CTL_E_SETNOTSUPPORTED, name + u": Set not supported");
  // Method and property-get flags are not told apart here: either one reaches a method as well as
  // a property.
  if (!put && !(flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)))
    return fail(DISP_E_MEMBERNOTFOUND, name + u": no such call");
  const int declared = DispParamCount(*m);
  // A put carries the new value as one more argument after the index parameters: a property with
  // one index expects two.
  const size_t expected = static_cast<size_t>(declared) + (put ? 1 : 0);
  // Calls (not puts) may leave out the optional parameters at the end.
  const size_t fewest = put ? expected : expected - std::min<size_t>(m->optional, expected);
  if (args.size() > expected || args.size() < fewest)
    return fail(DISP_E_BADPARAMCOUNT, name + u": wrong number of arguments");
  std::vector<VARIANT> coerced(expected);
  for (size_t i = 0; i < expected; ++i) {
    // The place past the declared parameters exists only for a put and takes the type of the
    // property itself.
    const VARTYPE want = i < static_cast<size_t>(declared) ? m->params[i] : m->result;
    VARIANT absent;
    // An optional argument counts as left out when missing or passed as VT_NULL. With three
    // declared and one optional, fewest is 2, so only index 2 can be absent; a VT_NULL at index 0
    // is converted like any other value. For a put nothing can be absent.
    const bool left = i >= fewest && (i >= args.size() || args[i].vt == VT_NULL);
    HRESULT hr = VariantChangeTypeC(&coerced[i], left ? absent : args[i], want);
    if (FAILED(hr)) {
      // Earlier arguments may already hold references or arrays, so the whole vector is cleared
      // before leaving. The message counts arguments from 1.
      for (VARIANT& v : coerced) VariantClear(&v);
      const std::string index = std::to_string(i + 1);
      return fail(hr, name + u": argument " + std::u16string(index.begin(), index.end()) + u" has the wrong type");
    }
  }
  VARIANT local;
  // The callee gets a real output even when the caller wants no result; whatever lands in local is
  // cleared after the call.
  VARIANT* out = result ? result : &local;
  VariantClear(out);
  HRESULT hr = callee.CallMember(*m, put, coerced, out);
  // The converted arguments end with the call, so a callee that wants to keep one must take its
  // own copy or reference.
  for (VARIANT& v : coerced) VariantClear(&v);
  VariantClear(&local);
  return hr;
}

ULONG DispatchObject::AddRef() { return ++m_refs; }

ULONG DispatchObject::Release() {
  // The new count is held in a local because the object may be gone after OnFinalRelease.
  const ULONG left = --m_refs;
  if (left == 0) OnFinalRelease();
  return left;
}

HRESULT DispatchObject::GetIDOfName(const std::u16string& name, DISPID* id) {
  return DispGetIDOfName(m_table, name, id);
}

HRESULT DispatchObject::Invoke(DISPID id, WORD flags, std::vector<VARIANT>& args, VARIANT* result,
                               std::u16string* error) {
  AddRef();  // the object lives through its own call
  HRESULT hr = DispInvoke(m_table, *this, id, flags, args, result, error);
  // If the member dropped the last outside reference, this is where OnFinalRelease runs, so
  // nothing of the object may be used after it; hr is a local.
  Release();
  return hr;
}

// Answers with the flags Invoke accepts for the member's kind. A null flags pointer only tests
// that the id exists.
HRESULT DispatchObject::GetMemberKind(DISPID id, WORD* flags) {
  const DispMember* m = DispFindById(m_table, id);
  if (!m) return DISP_E_MEMBERNOTFOUND;
  if (flags) {
    if (m->kind == DispKind::Method)
      *flags = DISPATCH_METHOD;
    else
      *flags = m->kind == DispKind::ReadOnlyProperty ? DISPATCH_PROPERTYGET
                                                      : DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT;
  }
  return S_OK;
}
