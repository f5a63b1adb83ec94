// The member table of "KvtSv1.Auto" against its listing, calls by name in any
// case, the read-only put error and argument conversion through the object.
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "AutoTestKit.h"
#include "server/CKvtSvAuto.h"
#include "support/TestDataPath.h"

using namespace autotest;

namespace {

// A file that cannot be opened yields an empty string rather than an error, so a missing listing
// shows up as a text mismatch in the caller.
std::string ReadListing(const std::string& name) {
  std::ifstream in(KvtTestDataPath("server/" + name));
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(KvtSvAutoTable, MatchesTheListing) {
  const DispTable& table = KvtSvAutoTable();
  // Stops the test here on a wrong count, so the sets below are not empty when their first and
  // last elements are dereferenced.
  ASSERT_EQ(table.count, 104u);
  std::set<DISPID> ids;
  std::set<std::u16string> names;
  for (size_t i = 0; i < table.count; ++i) {
    ids.insert(table.members[i].id);
    names.insert(table.members[i].name);
  }
  EXPECT_EQ(ids.size(), 104u);
  EXPECT_EQ(names.size(), 104u);
  // With 104 distinct ids, a lowest of 1 and a highest of 104 prove that the ids run from 1 to 104
  // without a gap.
  EXPECT_EQ(*ids.begin(), 1);
  EXPECT_EQ(*ids.rbegin(), 104);
  EXPECT_EQ(DispDumpTable(table), ReadListing("KvtSvAuto.idl"));
}

TEST(KvtSvAutoTable, CalledByNameInAnyCase) {
  LogCapture log;
  AutoObject page;
  ASSERT_TRUE(page.object);
  EXPECT_EQ(page.Put(u"WIDTH", Int(640)), S_OK);
  EXPECT_EQ(page.Get(u"width").lVal, 640);
  EXPECT_EQ(page.Get(u"Width").lVal, 640);
  VARIANT ok = page.Call(u"setviewrect", {Num(0), Num(0), Num(100), Num(50)});
  EXPECT_EQ(ok.vt, VT_BOOL);
  EXPECT_EQ(ok.boolVal, VARIANT_TRUE);
  // The view just set spans 0 to 100 in x, so its centre is (0 + 100) / 2 = 50.
  EXPECT_EQ(page.Get(u"CX").dblVal, 50.0);
  HRESULT hr = S_OK;
  page.Call(u"NoSuchMember", {}, &hr);
  EXPECT_EQ(hr, DISP_E_UNKNOWNNAME);
}

TEST(KvtSvAutoTable, ReadOnlyPutGivesTheDispatchError) {
  LogCapture log;
  AutoObject page;
  for (const char16_t* name : {u"KvtRx0", u"NumOfLayer", u"KvtCoordType", u"FindLayerIndex", u"FindPosY"})
    EXPECT_EQ(page.Put(name, Int(1)), CTL_E_SETNOTSUPPORTED) << Utf8(name);
  // The indexed read-only properties refuse too; the search results take a set and ignore it.
  std::vector<VARIANT> args{Int(0), Int(1)};
  // Both indexed puts pass the same arguments, so the differing results come from the member
  // alone.
  EXPECT_EQ(InvokeByName(page.object, u"FindItemIDEx", DISPATCH_PROPERTYPUT, args, nullptr, nullptr),
            CTL_E_SETNOTSUPPORTED);
  EXPECT_EQ(InvokeByName(page.object, u"SearchResultType", DISPATCH_PROPERTYPUT, args, nullptr, nullptr), S_OK);
}

TEST(KvtSvAutoTable, ArgumentsAreConvertedAsPagesPassThem) {
  LogCapture log;
  AutoObject page;
  // The two height cases pin ties going to the even number: 40.5 gives 40 and 41.5 gives 42.
  struct Case {
    const char16_t* name;
    VARIANT value;
    double expect;
  } cases[] = {
      {u"width", Text(u"1.5e3"), 1500}, {u"height", Num(40.5), 40}, {u"height", Num(41.5), 42},
      {u"JpegQ", Text(u" 75 "), 75},     {u"cx", Text(u"-12.25"), -12.25}, {u"rot", Int(30), 30},
  };
  for (Case& c : cases) {
    ASSERT_EQ(page.Put(c.name, c.value), S_OK) << Utf8(c.name);
    const VARIANT got = page.Get(c.name);
    // Members answer as a double or as an integer; the conditional widens lVal to double, so one
    // comparison serves both.
    EXPECT_EQ(got.vt == VT_R8 ? got.dblVal : got.lVal, c.expect) << Utf8(c.name);
  }
  VARIANT b;
  b.vt = VT_BOOL;
  b.boolVal = VARIANT_FALSE;
  ASSERT_EQ(page.Put(u"PngInterlace", b), S_OK);
  EXPECT_EQ(page.Get(u"PngInterlace").boolVal, VARIANT_FALSE);
  EXPECT_EQ(page.Put(u"width", Text(u"wide")), DISP_E_TYPEMISMATCH);
  // The refused put must leave the 1500 stored by the first case, so no later case may set width.
  EXPECT_EQ(page.Get(u"width").lVal, 1500);
}

}  // namespace
