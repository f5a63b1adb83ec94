// Defaults and setters of "KvtSv1.Auto", the view helpers, the log prefix and
// the random numbers.
#include <cmath>
#include <cstdlib>
#include <string>

#include "AutoTestKit.h"
#include "layer/KvtLayer.h"
#include "project/KvtMgr.h"
#include "server/CKvtSvAuto.h"

using namespace autotest;

namespace {

TEST(KvtSvAutoProperties, Defaults) {
  LogCapture log;
  AutoObject page;
  struct Case {
    const char16_t* name;
    double expect;
  } cases[] = {{u"width", 400}, {u"height", 300}, {u"bits", 8},   {u"PngFilterMode", 1}, {u"JpegQ", 90},
               {u"JpegMode", 1}, {u"cx", 1000},    {u"cy", 750},  {u"dx", 2000},         {u"dy", 1500},
               {u"rot", 0},      {u"ID", 0},       {u"CurrentLayer", 0}};
  for (const Case& c : cases) {
    const VARIANT v = page.Get(c.name);
    // Integer properties come back in lVal and real ones in dblVal. The conditional widens both to
    // double, so one column of expected values serves either type.
    EXPECT_EQ(v.vt == VT_R8 ? v.dblVal : v.lVal, c.expect) << Utf8(c.name);
  }
  EXPECT_EQ(page.Get(u"PngInterlace").boolVal, VARIANT_TRUE);
  EXPECT_EQ(page.Call(u"GetMessage").bstrVal, u"");
  EXPECT_EQ(page.Call(u"GetStatus", {Int(12)}).lVal, 0);
  // Without a project the project's values are their failure values.
  EXPECT_EQ(page.Get(u"NumOfLayer").lVal, 0);
  EXPECT_EQ(page.Get(u"KvtCoordType").lVal, 1);
  EXPECT_EQ(page.Get(u"KvtResoMeterX").dblVal, 1.0);
  EXPECT_EQ(page.Get(u"KvtRx1").dblVal, 0.0);
  EXPECT_EQ(page.Get(u"ScaleDenomi").dblVal, 0.0);
  // Only the start of the line is matched, so whatever follows the bracket may vary from run to
  // run.
  EXPECT_TRUE(log.HasPrefix("CKvtSvAuto Start...("));
}

// On a project in degrees (the world sample) the frame's type is 2 and the
// resolutions are the metres of a degree its frame holds, not 1.
TEST(KvtSvAutoProperties, ADegreeProjectAnswersItsFrame) {
  LogCapture log;
  const char* data = std::getenv("KVT_TEST_DATA");
  ASSERT_NE(data, nullptr);
  const std::string folder = std::string(data) + "/../../samples/world";
  // The sample is loaded a second time, directly through KvtMgr, so the expected values come from
  // the layer itself and not from the page under test.
  KvtMgr world(1);
  int error = 0;
  ASSERT_TRUE(world.LoadFile(U16(folder + "/world.kvt"), &error)) << error;
  const KvtLayer* base = world.GetBaseLayer();
  ASSERT_NE(base, nullptr);
  ASSERT_EQ(base->Info().CoordType, 2);
  const double mx = base->Info().MetersPerDegree.x, my = base->Info().MetersPerDegree.y;
  // A page without a project answers 1.0 for the resolution. Factors above 1000 keep that fallback
  // from passing as the frame's own value.
  ASSERT_GT(mx, 1000.0);
  ASSERT_GT(my, 1000.0);
  AutoObject page;
  OpenWorldPage(page, folder, 360, 180);
  EXPECT_EQ(page.Get(u"KvtCoordType").lVal, 2);
  EXPECT_EQ(page.Get(u"KvtResoMeterX").dblVal, mx);
  EXPECT_EQ(page.Get(u"KvtResoMeterY").dblVal, my);
}

TEST(KvtSvAutoProperties, SettersKeepTheirRanges) {
  LogCapture log;
  struct Case {
    const char16_t* name;
    int set;
    int expect;
  } cases[] = {
      {u"width", 32, 400},   {u"width", 16001, 400}, {u"width", 33, 33},      {u"width", 16000, 16000},
      {u"height", 32, 300},  {u"height", 33, 33},    {u"height", 16000, 16000}, {u"height", 16001, 300},
      {u"bits", 24, 24},     {u"bits", 16, 8},       {u"bits", 1, 8},
      {u"PngFilterMode", 6, 1}, {u"PngFilterMode", -1, 1}, {u"PngFilterMode", 4, 4},
      {u"CurrentLayer", 0, 0},  // no project: refused, stays 0
  };
  // A new page for each case means a refused value shows the default and not the value of the case
  // before: width 16001 reads back as 400, not 33.
  for (const Case& c : cases) {
    AutoObject page;
    // The put succeeds even for a value out of range. The refusal shows only when the property is
    // read back.
    ASSERT_EQ(page.Put(c.name, Int(c.set)), S_OK);
    EXPECT_EQ(page.Get(c.name).lVal, c.expect) << Utf8(c.name) << " = " << c.set;
  }
}

TEST(KvtSvAutoProperties, PngOptionWord) {
  LogCapture log;
  AutoObject page;
  auto* object = static_cast<CKvtSvAuto*>(page.object);
  // The word holds the interlace switch in bit 0 and the filter mode above it: mode 1 with
  // interlace gives 1 * 2 + 1 = 3. With interlace off, mode 5 gives 10 and mode 4 gives 8. A
  // refused mode must leave the word as it was.
  EXPECT_EQ(object->m_nPngOption, 3);
  page.Put(u"PngFilterMode", Int(6));
  EXPECT_EQ(object->m_nPngOption, 3);
  page.Put(u"PngInterlace", Int(0));
  page.Put(u"PngFilterMode", Int(5));
  EXPECT_EQ(object->m_nPngOption, 10);
  page.Put(u"PngFilterMode", Int(4));
  EXPECT_EQ(object->m_nPngOption, 8);
}

TEST(KvtSvAutoProperties, DataPathGetsOneTrailingBackslash) {
  LogCapture log;
  struct Case {
    const char16_t* set;
    const char16_t* expect;
  } cases[] = {{u"/srv/maps", u"/srv/maps\\"}, {u"C:\\maps\\", u"C:\\maps\\"}, {u"", u""}};
  // The backslash is added even to a path with forward slashes, is not doubled when already there,
  // and is not added to an empty path.
  for (const Case& c : cases) {
    AutoObject page;
    page.Put(u"DataPath", Text(c.set));
    EXPECT_EQ(page.Get(u"DataPath").bstrVal, c.expect);
  }
  AutoObject page;
  page.Put(u"DataFileName", Text(u"a b.kvt"));
  EXPECT_EQ(page.Get(u"DataFileName").bstrVal, u"a b.kvt");
  page.Put(u"TempFolder", Text(u"/tmp/pics"));
  EXPECT_TRUE(log.Has("SetTempFolder-->/tmp/pics"));
}

TEST(KvtSvAutoProperties, ViewFromARectangleAndPicturePositions) {
  LogCapture log;
  AutoObject page;
  // A rotation is set first so that the 0 read further down proves SetViewRect resets it.
  page.Put(u"rot", Num(10));
  EXPECT_EQ(page.Call(u"SetViewRect", {Num(0), Num(0), Num(100), Num(50)}).boolVal, VARIANT_TRUE);
  EXPECT_EQ(page.Get(u"cx").dblVal, 50.0);
  EXPECT_EQ(page.Get(u"cy").dblVal, 25.0);
  EXPECT_EQ(page.Get(u"dx").dblVal, 100.0);
  EXPECT_EQ(page.Get(u"dy").dblVal, 50.0);
  EXPECT_EQ(page.Get(u"rot").dblVal, 0.0);
  // A rectangle without width is refused, and the view set before it stays in force.
  EXPECT_EQ(page.Call(u"SetViewRect", {Num(1), Num(0), Num(1), Num(5)}).boolVal, VARIANT_FALSE);
  EXPECT_EQ(page.Get(u"cx").dblVal, 50.0);

  // 200 x 100 pixels over 100 x 50 map units make 0.5 units a pixel, so column 150 lies at 0 + 150
  // * 0.5 = 75. Row 100, one past the last, lies on the lower edge.
  page.Put(u"width", Int(200));
  page.Put(u"height", Int(100));
  EXPECT_DOUBLE_EQ(page.Call(u"PictToRealX", {Int(0)}).dblVal, 0.0);
  EXPECT_DOUBLE_EQ(page.Call(u"PictToRealX", {Int(150)}).dblVal, 75.0);
  EXPECT_DOUBLE_EQ(page.Call(u"PictToRealY", {Int(0)}).dblVal, 50.0);  // row 0 is the top
  EXPECT_DOUBLE_EQ(page.Call(u"PictToRealY", {Int(100)}).dblVal, 0.0);
  // With a rotated view both helpers answer 0. Unrotated, column 150 would give 75 and row 10
  // would give 45, so these zeros are not positions.
  page.Put(u"rot", Num(30));
  EXPECT_EQ(page.Call(u"PictToRealX", {Int(150)}).dblVal, 0.0);
  EXPECT_EQ(page.Call(u"PictToRealY", {Int(10)}).dblVal, 0.0);
}

TEST(KvtSvAutoProperties, StatusStore) {
  LogCapture log;
  AutoObject page;
  // The later value for a key replaces the earlier one, negative keys are stored like others, and
  // a key never set reads 0.
  page.Call(u"SetStatus", {Int(3), Int(7)});
  page.Call(u"SetStatus", {Int(3), Int(9)});
  page.Call(u"SetStatus", {Int(-1), Int(5)});
  EXPECT_EQ(page.Call(u"GetStatus", {Int(3)}).lVal, 9);
  EXPECT_EQ(page.Call(u"GetStatus", {Int(-1)}).lVal, 5);
  EXPECT_EQ(page.Call(u"GetStatus", {Int(4)}).lVal, 0);
}

TEST(KvtSvAutoProperties, LogPrefixes) {
  LogCapture log;
  AutoObject page;
  struct Case {
    int id;
    const char16_t* addr;
    const char16_t* host;
    const char* line;
  } cases[] = {
      {0, u"10.0.0.1", u"10.0.0.1", "hello %s"},
      {0x1A2B, u"", u"", "Session[00001A2B] hello %s"},
      {0x1A2B, u"10.0.0.1", u"10.0.0.1", "Session[00001A2B] Remote[10.0.0.1] hello %s"},
      {0x1A2B, u"10.0.0.1", u"client.example", "Session[00001A2B] Remote[10.0.0.1:client.example] hello %s"},
  };
  // ID 0 drops the whole prefix, even with an address set, and a host equal to the address is not
  // repeated. The %s must come out unchanged, which shows the text is not used as a format.
  for (const Case& c : cases) {
    page.Put(u"ID", Int(c.id));
    page.Put(u"RemoteAddr", Text(c.addr));
    page.Put(u"RemoteHost", Text(c.host));
    log.Clear();
    page.Call(u"SysPrint", {Text(u"hello %s")});
    EXPECT_TRUE(log.Has(c.line)) << c.line;
  }
}

TEST(KvtSvAutoProperties, RandomNumbersStayBelowTwoToThe23) {
  LogCapture log;
  AutoObject page;
  int high = 0;
  for (int i = 0; i < 2000; ++i) {
    const int r = page.Call(u"GetRand").lVal;
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 1 << 23);
    // Collecting the bits of all draws shows how far the range reaches: if every draw stayed below
    // 2^20, the result would too.
    high |= r;
  }
  EXPECT_GT(high, 1 << 20);  // the range is used, not just the low bits
}

TEST(KvtSvAutoProperties, SessionKeysAreDistinctAndCounted) {
  LogCapture log;
  // Counts are compared with this starting value, so the test does not depend on other objects
  // being gone.
  const int before = CKvtSvAuto::SessionCount();
  {
    // Both pages end with this inner block while the log lives on, so their release lines are
    // captured and the count can be checked afterwards.
    AutoObject a, b;
    EXPECT_EQ(CKvtSvAuto::SessionCount(), before + 2);
    const uint32_t ka = static_cast<CKvtSvAuto*>(a.object)->SessionKey();
    const uint32_t kb = static_cast<CKvtSvAuto*>(b.object)->SessionKey();
    EXPECT_NE(ka, 0u);
    EXPECT_NE(ka, kb);
  }
  EXPECT_EQ(CKvtSvAuto::SessionCount(), before);
  EXPECT_TRUE(log.Has("CKvtSvAuto FinalRelease"));
  EXPECT_TRUE(log.HasPrefix("CKvtSvAuto End...("));
}

TEST(KvtSvAutoProperties, MembersOfLaterLibrariesAnswerFailureValues) {
  LogCapture log;
  AutoObject page;
  EXPECT_EQ(page.Call(u"SearchLayer", {Text(u"Roads")}).lVal, -1);
  EXPECT_EQ(page.Call(u"GetFieldValue", {Int(0), Int(0), Int(0), Int(0)}).bstrVal, u"");
  EXPECT_EQ(page.Call(u"GetDispMode2", {Int(1)}).dblVal, 0.0);
  page.Call(u"SearchLayer", {Text(u"Rivers")});
  int lines = 0;
  // rfind with position 0 can match only at the start of the line, so this counts the lines that
  // begin with the member's name.
  for (const std::string& l : log.Lines()) lines += l.rfind("SearchLayer", 0) == 0;
  EXPECT_LE(lines, 1);  // logged once per process
}

}  // namespace
