/*
 * Implements a reference-counted test object whose members are found by name and then run by
 * number. A caller gets a new object from the registered factory, turns a name into a DISPID with
 * GetIDOfName and hands that to Invoke, which sends the two properties one way and the methods
 * another. OnStartPage has to come before the methods that write to the page's response, since it
 * stores the context they use. Process-wide counters follow how many objects live and how often
 * pages start and end, so a test can look at them from outside.
 */
#include "ProbeClass.h"

#include <chrono>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "platform/asp/AspContext.h"
#include "util/net/HxRoadFetch.h"

namespace {

// Numbering starts at 1, which leaves 0, COM's DISPID_VALUE for a default member, unused.
enum ProbeMember : DISPID {
  kOnStartPage = 1, kOnEndPage, kWidth, kName, kAdd, kBytes, kGreet, kFail, kTwin, kEcho, kPutHttp, kExhaust,
  kFetch, kLate, kBlock,
};

struct MemberName {
  const char16_t* name;
  DISPID id;
};

// A new member needs an enumerator, a row here so that GetIDOfName finds it, and a case in Method
// or Property.
constexpr MemberName kMembers[] = {
    {u"OnStartPage", kOnStartPage}, {u"OnEndPage", kOnEndPage}, {u"Width", kWidth}, {u"Name", kName},
    {u"Add", kAdd}, {u"Bytes", kBytes}, {u"Greet", kGreet}, {u"Fail", kFail}, {u"Twin", kTwin},
    {u"Echo", kEcho}, {u"PutHttp", kPutHttp}, {u"Exhaust", kExhaust}, {u"Fetch", kFetch}, {u"Late", kLate},
    {u"Block", kBlock},
};

// Folds only ASCII letters. The loop stops at the shorter text, so the last test must see both
// ended: "add" matches "Add", while "Ad" stops at index 2 with a 'd' left over and fails.
bool SameNoCase(const std::u16string& a, const char16_t* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x += 32;
    if (y >= u'A' && y <= u'Z') y += 32;
    if (x != y) return false;
  }
  return i == a.size() && !b[i];
}

// Text is not converted. True counts as -1, as in VARIANT_TRUE, so Add(true, 2) answers 1.
bool ToNumber(const VARIANT& v, double* out) {
  switch (v.vt) {
    case VT_I4: *out = v.lVal; return true;
    case VT_R8: *out = v.dblVal; return true;
    case VT_BOOL: *out = v.boolVal ? -1 : 0; return true;
    default: return false;
  }
}

class Probe : public IDispatch {
public:
  Probe() { ++Probes().live; }
  ~Probe() override {
    if (m_context) m_context->Release();
    --Probes().live;
  }
  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override {
    // The count is kept in a local because m_refs is gone once the object deletes itself.
    const ULONG left = --m_refs;
    if (!left) delete this;
    return left;
  }
  HRESULT GetIDOfName(const std::u16string& name, DISPID* id) override {
    for (const MemberName& m : kMembers)
      if (SameNoCase(name, m.name)) return *id = m.id, S_OK;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID id, WORD flags, std::vector<VARIANT>& args, VARIANT* result, std::u16string* error) override {
    const bool call = flags & DISPATCH_METHOD;
    if (id == kWidth || id == kName) return Property(id, flags, args, result);
    // Only Width and Name can be read or set; a method's name used without DISPATCH_METHOD ends
    // here.
    if (!call) return DISP_E_MEMBERNOTFOUND;
    return Method(id, args, result, error);
  }

private:
  HRESULT Property(DISPID id, WORD flags, std::vector<VARIANT>& args, VARIANT* result) {
    if (flags & DISPATCH_PROPERTYPUT) {
      if (id == kName) return DISP_E_MEMBERNOTFOUND;  // read-only
      double d = 0;
      if (args.size() != 1 || !ToNumber(args[0], &d)) return DISP_E_TYPEMISMATCH;
      // The cast drops the fraction, so 99.9 is stored as 99.
      m_width = static_cast<LONG>(d);
      return S_OK;
    }
    if (!(flags & DISPATCH_PROPERTYGET) || !args.empty()) return DISP_E_MEMBERNOTFOUND;
    // A caller that passes no result still gets S_OK, with the value dropped.
    if (result && id == kWidth) result->vt = VT_I4, result->lVal = m_width;
    if (result && id == kName) result->vt = VT_BSTR, result->bstrVal = u"probe \u65E5";
    return S_OK;
  }

  HRESULT Method(DISPID id, std::vector<VARIANT>& args, VARIANT* result, std::u16string* error) {
    // Stands in for a missing result, so the cases below can write to out without a null check.
    VARIANT scratch;
    VARIANT& out = result ? *result : scratch;
    switch (id) {
      case kOnStartPage: {
        AspScriptingContext* ctx = args.size() == 1 ? AspScriptingContext::FromVariant(args[0]) : nullptr;
        if (!ctx) return E_INVALIDARG;
        // This reference is given back in the destructor, not in OnEndPage, so the context stays
        // usable for as long as the probe lives.
        ctx->AddRef();
        m_context = ctx;
        ++Probes().started;
        return S_OK;
      }
      case kOnEndPage:
        ++Probes().ended;
        return S_OK;
      case kAdd: {
        double a = 0, b = 0;
        if (args.size() != 2) return DISP_E_BADPARAMCOUNT;
        if (!ToNumber(args[0], &a) || !ToNumber(args[1], &b)) return DISP_E_TYPEMISMATCH;
        out.vt = VT_R8;
        out.dblVal = a + b;
        return S_OK;
      }
      case kBytes: {
        double n = 0;
        // The range is checked before the casts to ULONG, where a negative double would be
        // undefined.
        if (args.size() != 1 || !ToNumber(args[0], &n) || n < 0 || n > 1000) return E_INVALIDARG;
        out.vt = VT_ARRAY | VT_UI1;
        out.parray = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(n));
        // Values repeat after 256 bytes: index 255 holds 255 and index 256 holds 0.
        for (ULONG i = 0; i < static_cast<ULONG>(n); ++i) static_cast<BYTE*>(out.parray->pvData)[i] = static_cast<BYTE>(i);
        return S_OK;
      }
      case kGreet: {
        if (!m_context || args.size() != 1 || args[0].vt != VT_BSTR) return E_INVALIDARG;
        m_context->Response()->Write(u"Hello, " + args[0].bstrVal);
        return S_OK;
      }
      case kFail:
        if (error) *error = args.size() == 1 && args[0].vt == VT_BSTR ? args[0].bstrVal : u"failed";
        return E_FAIL;
      case kExhaust:  // as an allocation that fails deep inside a callee
        // Nothing in Invoke or Method catches this, so it reaches the caller as a C++ exception
        // and not as an HRESULT.
        throw std::bad_alloc();
      case kTwin:
        out.vt = VT_DISPATCH;
        // The new object starts with one reference, which passes to the result, so no AddRef is
        // needed.
        out.pdispVal = new Probe;
        return S_OK;
      case kFetch: {  // Fetch(url): the body's length; a failure's text is kept in Probes()
        if (args.size() != 1 || args[0].vt != VT_BSTR) return E_INVALIDARG;
        HxFetchRequest request;
        request.url = std::string(args[0].bstrVal.begin(), args[0].bstrVal.end());
        InetResponse response;
        std::string body;
        if (!HxRoadFetch(request, response, body)) {
          {
            // Calls may come from several threads and a std::string can't be written and read at
            // once, so readers of fetchError need this lock too.
            std::lock_guard<std::mutex> lock(Probes().lock);
            Probes().fetchError = response.errorText;
          }
          if (error) *error = std::u16string(response.errorText.begin(), response.errorText.end());
          return E_FAIL;
        }
        out.vt = VT_I4;
        out.lVal = static_cast<LONG>(body.size());
        return S_OK;
      }
      case kLate: {  // Late(ms, twin): after ms, a new probe (twin true) or 32,000 bytes
        double ms = 0;
        if (args.size() != 2 || !ToNumber(args[0], &ms) || ms < 0 || ms > 10000) return E_INVALIDARG;
        std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(ms)));
        // Only a real Boolean true picks the twin; Late(50, 1) answers the 32,000 bytes.
        if (args[1].vt == VT_BOOL && args[1].boolVal) {
          out.vt = VT_DISPATCH;
          out.pdispVal = new Probe;
          return S_OK;
        }
        return Block(32000, &out);
      }
      case kBlock: {  // Block(n): n bytes, up to 64 MiB
        double n = 0;
        // The limit itself is allowed: 64 << 20 is 67,108,864.
        if (args.size() != 1 || !ToNumber(args[0], &n) || n < 0 || n > (64 << 20)) return E_INVALIDARG;
        return Block(static_cast<ULONG>(n), &out);
      }
      case kEcho:
        if (args.size() != 1) return DISP_E_BADPARAMCOUNT;
        return Echo(args[0], &out);
      case kPutHttp: {
        if (!m_context) return E_FAIL;
        VARIANT head;
        head.vt = VT_BSTR;
        head.bstrVal = u"HTTP/1.0 200 Okay\r\nContent-Type: image/png\r\nContent-Length: 3\r\n\r\nPNG";
        return m_context->Response()->BinaryWrite(head);
      }
      default: return DISP_E_MEMBERNOTFOUND;
    }
  }

  static HRESULT Block(ULONG n, VARIANT* out) {
    out->vt = VT_ARRAY | VT_UI1;
    out->parray = SafeArrayCreateVector(VT_UI1, 0, n);
    // With n zero the result is still an array, just with no elements to fill.
    if (n) memset(out->parray->pvData, 'b', n);
    return S_OK;
  }

  // A copy of the argument: its type and value as the host passed them.
  static HRESULT Echo(const VARIANT& in, VARIANT* out) {
    // Byte arrays get an array of their own, so the argument and the result can be freed
    // separately.
    if (in.vt == (VT_ARRAY | VT_UI1)) {
      const ULONG n = in.parray->rgsabound[0].cElements;
      out->vt = in.vt;
      out->parray = SafeArrayCreateVector(VT_UI1, 0, n);
      if (n) memcpy(out->parray->pvData, in.parray->pvData, n);
      return S_OK;
    }
    // The result holds its own reference to the object, next to the argument's.
    if (in.vt == VT_DISPATCH && in.pdispVal) in.pdispVal->AddRef();
    *out = in;
    return S_OK;
  }

  std::atomic<ULONG> m_refs{1};
  LONG m_width = 100;
  AspScriptingContext* m_context = nullptr;
};

IDispatch* MakeProbe() { return new Probe; }

}  // namespace

ProbeCounts& Probes() {
  // Built on first use, which C++11 makes thread-safe, so registration order doesn't matter.
  static ProbeCounts counts;
  return counts;
}

void RegisterProbeClass() { RegisterDispatchClass(u"KvtTest.Probe", MakeProbe); }
