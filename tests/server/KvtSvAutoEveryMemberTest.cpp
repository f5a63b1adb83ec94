// Every member of "KvtSv1.Auto" answers: none is left "not available in this
// version".
#include <cstdlib>
#include <string>

#include "AutoTestKit.h"
#include "platform/com/OleCoerce.h"
#include "server/CKvtSvAuto.h"

using namespace autotest;

namespace {

// A plain value of a parameter type.
VARIANT ArgumentOf(VARTYPE type) {
  switch (type) {
    case VT_R8: return Num(0.5);
    case VT_BSTR: return Text(u"");
    case VT_BOOL: {
      VARIANT v;
      v.vt = VT_BOOL;
      v.boolVal = VARIANT_FALSE;
      return v;
    }
    default: return Int(0);
  }
}

// Calls the member once (a property is read) on a page with the world open.
void CallOnce(AutoObject& page, const DispMember& m) {
  std::vector<VARIANT> args;
  for (VARTYPE t : m.params) {
    if (t == VT_EMPTY) break;
    args.push_back(ArgumentOf(t));
  }
  HRESULT hr = S_OK;
  VARIANT result = page.Call(m.name, args, &hr);
  VariantClear(&result);
}

}  // namespace

// The README and the page reference say every member answers: each member of
// "KvtSv1.Auto", called once (a property read) with plain arguments on a page
// with the world open, is answered by its member group.
TEST(KvtSvAutoEveryMember, EveryMemberAnswers) {
  const char* data = std::getenv("KVT_TEST_DATA");
  ASSERT_NE(data, nullptr);
  AutoObject page;
  OpenWorldPage(page, std::string(data) + "/../../samples/world", 64, 32);
  page.Put(u"TempFolder", Text(U16(TempDir("every-member")).c_str()));
  const DispTable& table = KvtSvAutoTable();
  ASSERT_EQ(table.count, 104u);
  for (size_t i = 0; i < table.count; ++i) {
    const DispMember& m = table.members[i];
    if (m.kind == DispKind::Method && m.params[0] == VT_UNKNOWN) continue;  // the page's own call
    const int before = KvtSvAutoUnhandledCalls();
    CallOnce(page, m);
    EXPECT_EQ(KvtSvAutoUnhandledCalls(), before) << Utf8(m.name) << " reached no member group";
  }
}
