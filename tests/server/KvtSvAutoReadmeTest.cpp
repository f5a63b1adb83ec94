// The README's claims about "KvtSv1.Auto" held against the member table: every
// member its list of what answers today names is a member, and answers
// (never "not available in this version").
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "AutoTestKit.h"
#include "platform/com/OleCoerce.h"
#include "server/CKvtSvAuto.h"

using namespace autotest;

namespace {

// The text of the README section whose heading begins with `heading`, up to
// the next heading.
std::string Section(const std::string& readme, const std::string& heading) {
  const size_t start = readme.find("\n" + heading);
  if (start == std::string::npos) return {};
  size_t end = readme.find("\n#", start + 1);
  return readme.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

const DispMember* FindMember(const std::string& name) {
  const DispTable& table = KvtSvAutoTable();
  for (size_t i = 0; i < table.count; ++i)
    if (Utf8(table.members[i].name) == name) return &table.members[i];
  return nullptr;
}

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

TEST(KvtSvAutoReadme, EveryMemberTheReadmeSaysAnswersDoesAnswer) {
  const char* data = std::getenv("KVT_TEST_DATA");
  ASSERT_NE(data, nullptr);
  std::ifstream in(std::string(data) + "/../../README.md");
  const std::string readme((std::istreambuf_iterator<char>(in)), {});
  const std::string section = Section(readme, "## What \"KvtSv1.Auto\" answers today");
  ASSERT_FALSE(section.empty()) << "the README has no list of the members that answer";
  std::set<std::string> claimed;
  const std::regex name("`([A-Za-z][A-Za-z0-9]*)`");
  for (std::sregex_iterator it(section.begin(), section.end(), name), end; it != end; ++it) claimed.insert((*it)[1]);
  ASSERT_GE(claimed.size(), 20u);

  const std::string dir = TempDir("readme");
  const std::string samples = std::string(data) + "/../../samples/world";
  AutoObject page;
  OpenWorldPage(page, samples, 64, 32);
  page.Put(u"TempFolder", Text(U16(dir).c_str()));
  for (const std::string& member : claimed) {
    const DispMember* m = FindMember(member);
    ASSERT_NE(m, nullptr) << "the README names " << member << ", which is no member of \"KvtSv1.Auto\"";
    if (m->kind == DispKind::Method && m->params[0] == VT_UNKNOWN) continue;  // the page's own call
    const int before = KvtSvAutoLaterCalls();
    CallOnce(page, *m);
    EXPECT_EQ(KvtSvAutoLaterCalls(), before) << member << " is not available in this version";
  }
}

// Which members answer, for whoever updates the README (not a check).
TEST(KvtSvAutoReadme, DISABLED_ListTheMembersThatAnswer) {
  const char* data = std::getenv("KVT_TEST_DATA");
  AutoObject page;
  OpenWorldPage(page, std::string(data) + "/../../samples/world", 64, 32);
  page.Put(u"TempFolder", Text(U16(TempDir("readme-list")).c_str()));
  const DispTable& table = KvtSvAutoTable();
  for (size_t i = 0; i < table.count; ++i) {
    const DispMember& m = table.members[i];
    if (m.kind == DispKind::Method && m.params[0] == VT_UNKNOWN) continue;
    const int before = KvtSvAutoLaterCalls();
    CallOnce(page, m);
    std::printf("%d %s %s\n", static_cast<int>(m.id), Utf8(m.name).c_str(),
                KvtSvAutoLaterCalls() == before ? "answers" : "later");
  }
}
