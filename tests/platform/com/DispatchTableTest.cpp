// Member tables: lookup in any case, the kinds of call, argument conversion,
// the read-only put error and object references.
#include <gtest/gtest.h>

#include "platform/com/OleCoerce.h"
#include "platform/com/OleDispatch.h"

namespace {

// Each row gives id, name, kind, result type and parameter types. The last number in the Label row
// says how many parameters at the end may be left out: with 2 of 3, only the first is required.
const DispMember kProbeMembers[] = {
    {1, u"width", DispKind::Property, VT_I4, {}},
    {2, u"Extent", DispKind::ReadOnlyProperty, VT_R8, {}},
    {3, u"SetViewRect", DispKind::Method, VT_BOOL, {VT_R8, VT_R8, VT_R8, VT_R8}},
    {4, u"Item", DispKind::Property, VT_BSTR, {VT_I4}},
    {5, u"Keep", DispKind::Method, VT_VOID, {VT_DISPATCH}},
    {6, u"Label", DispKind::Method, VT_BSTR, {VT_BSTR, VT_BSTR, VT_I4}, 2},
};
// The 6 is the number of rows above and has to change with them.
const DispTable kProbeTable{u"IProbe", kProbeMembers, 6};

// Counts destroyed probes over the whole process. Every test here destroys some, so a test that
// reads the count sets it to 0 first.
int g_probeDeleted = 0;

class Probe : public DispatchObject {
public:
  Probe() : DispatchObject(kProbeTable) {}
  LONG width = 400;
  double sum = 0.0;
  IDispatch* kept = nullptr;

protected:
  // Being protected, it keeps tests from deleting a probe directly or putting one on the stack; a
  // probe goes away through Release.
  ~Probe() override {
    if (kept) kept->Release();
    ++g_probeDeleted;
  }
  // Arguments arrive here already counted and converted to the types of the member's row, with
  // left-out optional ones filled in. That is why the cases read lVal, dblVal or bstrVal without
  // looking at vt.
  HRESULT CallMember(const DispMember& m, bool put, std::vector<VARIANT>& args, VARIANT* result) override {
    switch (m.id) {
      case 1:
        if (put) width = args[0].lVal;
        else result->vt = VT_I4, result->lVal = width;
        return S_OK;
      case 2: result->vt = VT_R8, result->dblVal = 12.5; return S_OK;
      case 3:
        sum = args[0].dblVal + args[1].dblVal + args[2].dblVal + args[3].dblVal;
        result->vt = VT_BOOL, result->boolVal = VARIANT_TRUE;
        return S_OK;
      // Adding the index to '0' gives a single digit, so this works for 0 to 9 only.
      case 4: result->vt = VT_BSTR, result->bstrVal = u"item" + std::u16string(1, u'0' + args[0].lVal); return S_OK;
      case 5:
        if (kept) kept->Release();
        kept = args[0].pdispVal;
        if (kept) kept->AddRef();  // the callee keeps its own reference
        return S_OK;
      case 6:
        result->vt = VT_BSTR;
        result->bstrVal = args[0].bstrVal + u"|" + args[1].bstrVal + u"|" + std::u16string(1, u'0' + args[2].lVal);
        return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
  }
};

VARIANT Num(double d) { return VariantOfDouble(d); }
VARIANT Text(const char16_t* t) { return VariantOfText(t); }

TEST(DispatchTable, NamesInAnyCaseFindOneMember) {
  auto* p = new Probe;
  for (const char16_t* name : {u"setviewrect", u"SETVIEWRECT", u"SetViewRect", u"sEtViEwReCt"}) {
    DISPID id = 0;
    EXPECT_EQ(p->GetIDOfName(name, &id), S_OK);
    EXPECT_EQ(id, 3);
  }
  // One letter short of a real name: a prefix does not match, and the id is set to DISPID_UNKNOWN
  // instead of keeping its old 0.
  DISPID id = 0;
  EXPECT_EQ(p->GetIDOfName(u"SetViewRec", &id), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(id, DISPID_UNKNOWN);
  // Numbers and text are mixed on purpose. The table asks for VT_R8, so "2" and " 4e0 " become 2
  // and 4, and the sum is 1 + 2 + 3 + 4 = 10.
  std::vector<VARIANT> args{Num(1), Text(u"2"), Num(3), Text(u" 4e0 ")};
  VARIANT r;
  std::u16string error;
  ASSERT_EQ(InvokeByName(p, u"SETviewRECT", DISPATCH_METHOD, args, &r, &error), S_OK);
  EXPECT_EQ(p->sum, 10.0);
  EXPECT_EQ(r.vt, VT_BOOL);
  EXPECT_EQ(InvokeByName(p, u"NoSuch", DISPATCH_METHOD, args, &r, &error), DISP_E_UNKNOWNNAME);
  EXPECT_NE(error.find(u"NoSuch"), std::u16string::npos);
  p->Release();
}

TEST(DispatchTable, PropertiesGetPutAndReadOnly) {
  auto* p = new Probe;
  std::vector<VARIANT> put{Text(u"2.5")};
  VARIANT r;
  std::u16string error;
  ASSERT_EQ(p->Invoke(1, DISPATCH_PROPERTYPUT, put, nullptr, &error), S_OK);
  EXPECT_EQ(p->width, 2);  // half to even
  std::vector<VARIANT> none;
  ASSERT_EQ(p->Invoke(1, DISPATCH_PROPERTYGET, none, &r, &error), S_OK);
  EXPECT_EQ(r.lVal, 2);
  std::vector<VARIANT> value{Num(1)};
  EXPECT_EQ(p->Invoke(2, DISPATCH_PROPERTYPUT, value, nullptr, &error), CTL_E_SETNOTSUPPORTED);
  EXPECT_NE(error.find(u"Extent"), std::u16string::npos);
  // Automation callers may set both flags when the syntax does not tell a property read from a
  // method call; a property must answer to the pair.
  ASSERT_EQ(p->Invoke(2, DISPATCH_PROPERTYGET | DISPATCH_METHOD, none, &r, &error), S_OK);
  EXPECT_EQ(r.dblVal, 12.5);
  std::vector<VARIANT> index{Num(3)};
  ASSERT_EQ(p->Invoke(4, DISPATCH_PROPERTYGET, index, &r, &error), S_OK);
  EXPECT_EQ(r.bstrVal, u"item3");
  // A method cannot be assigned to, and the answer differs from that of a read-only property.
  EXPECT_EQ(p->Invoke(3, DISPATCH_PROPERTYPUT, value, nullptr, &error), DISP_E_MEMBERNOTFOUND);
  p->Release();
}

TEST(DispatchTable, BadArgumentsAreRefusedWithAMessage) {
  auto* p = new Probe;
  std::vector<VARIANT> three{Num(1), Num(2), Num(3)};
  std::u16string error;
  EXPECT_EQ(p->Invoke(3, DISPATCH_METHOD, three, nullptr, &error), DISP_E_BADPARAMCOUNT);
  std::vector<VARIANT> bad{Num(1), Num(2), Text(u"x"), Num(4)};
  EXPECT_EQ(p->Invoke(3, DISPATCH_METHOD, bad, nullptr, &error), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(error, u"SetViewRect: argument 3 has the wrong type");
  // Still 0 because a failed conversion stops the call before CallMember, even though arguments 1
  // and 2 were good.
  EXPECT_EQ(p->sum, 0.0);
  EXPECT_EQ(p->Invoke(99, DISPATCH_METHOD, bad, nullptr, &error), DISP_E_MEMBERNOTFOUND);
  p->Release();
}

TEST(DispatchTable, OptionalParametersMayBeLeftOutOrNull) {
  auto* p = new Probe;
  VARIANT null;
  null.vt = VT_NULL;
  struct Case {
    std::vector<VARIANT> args;
    HRESULT hr;
    const char16_t* label;
  } cases[] = {
      {{Text(u"a")}, S_OK, u"a||0"},
      {{Text(u"a"), Text(u"b")}, S_OK, u"a|b|0"},
      {{Text(u"a"), null, null}, S_OK, u"a||0"},
      {{Text(u"a"), VARIANT(), Num(5)}, S_OK, u"a||5"},
      {{Text(u"a"), Text(u"b"), Num(5)}, S_OK, u"a|b|5"},
      {{}, DISP_E_BADPARAMCOUNT, u""},
      {{Text(u"a"), Text(u"b"), Num(5), Num(6)}, DISP_E_BADPARAMCOUNT, u""},
      {{null}, DISP_E_TYPEMISMATCH, u""},  // a required parameter takes no null
  };
  // In the labels a left-out text shows as nothing and a left-out number as 0, so "a" alone gives
  // "a||0". VT_NULL and an empty VARIANT count as left out too, which lets a later argument be
  // given without the one before it.
  for (Case& c : cases) {
    VARIANT r;
    std::u16string error;
    EXPECT_EQ(p->Invoke(6, DISPATCH_METHOD, c.args, &r, &error), c.hr) << c.args.size();
    if (c.hr == S_OK) EXPECT_EQ(r.bstrVal, c.label);
  }
  p->Release();
}

TEST(DispatchTable, ObjectReferencesAreCountedAndReleased) {
  g_probeDeleted = 0;
  auto* holder = new Probe;
  auto* held = new Probe;
  VARIANT arg;
  arg.vt = VT_DISPATCH;
  arg.pdispVal = held;  // the variant holds the creator's reference
  std::vector<VARIANT> args{arg};
  ASSERT_EQ(holder->Invoke(5, DISPATCH_METHOD, args, nullptr, nullptr), S_OK);
  // Only args[0] is cleared. arg is a plain copy of the same pointer without a reference of its
  // own, so clearing both would release held twice.
  VariantClear(&args[0]);  // the caller lets go; the holder keeps its own
  EXPECT_EQ(g_probeDeleted, 0);
  holder->Release();
  // Releasing the holder runs its destructor, which releases the last reference to held: two
  // probes destroyed.
  EXPECT_EQ(g_probeDeleted, 2);
}

TEST(DispatchTable, DumpIsOneLinePerMember) {
  EXPECT_EQ(DispDumpTable(kProbeTable),
            "interface IProbe {\n"
            "  [id(1)] property long width;\n"
            "  [id(2), readonly] property double Extent;\n"
            "  [id(3)] BOOL SetViewRect(double, double, double, double);\n"
            "  [id(4)] property BSTR Item(long);\n"
            "  [id(5)] void Keep(IDispatch*);\n"
            "  [id(6)] BSTR Label(BSTR, [optional] BSTR, [optional] long);\n"
            "};\n");
}

}  // namespace
