#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "KvtDbTestSupport.h"
#include "db/KvtDbFieldDefs.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbFind.h"
#include "db/KvtDbValueRecords.h"
#include "util/HxArray.h"

namespace {

std::vector<int> FindIds(const HxArray<int>& a) { return std::vector<int>(a.GetData(), a.GetData() + a.GetSize()); }

// Text field "t" and integer field "i" over four records.
struct FindTable {
  KvtDb t;
  int text = -1, num = -1;
  FindTable() {
    text = AddNamed(t, kFtString, u"t");
    num = AddNamed(t, kFtInteger, u"i");
    t.SetRecordCount(4);
    const char16_t* texts[4] = {u"alpha", u"a\tb", u"Beta", u""};
    const int nums[4] = {12, 123, 7, 12};
    for (int r = 1; r <= 4; ++r) {
      t.SetText(text, r, texts[r - 1]);
      t.SetInt(num, r, nums[r - 1]);
    }
  }
};

}  // namespace

TEST(KvtDbFind, UnescapingTheFindText) {
  struct Case {
    std::u16string in, out;
  } cases[] = {
      {u"a\\tb", u"a\tb"}, {u"\\n\\r", u"\n\r"}, {u"a\\\\b", u"a\\b"}, {u"\\x", u"\\x"}, {u"end\\", u"end\\"}, {u"", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(HxUnescapeFindText(c.in), c.out);
}

TEST(KvtDbFind, FindNextInOneField) {
  FindTable f;
  int r = 1;
  EXPECT_EQ(KvtDb::FindNextInField(&f.t, r, f.text, 1, u"a\\tb", 1, 0, 0, 0), 1);
  EXPECT_EQ(r, 2);
  r = 1;
  EXPECT_EQ(KvtDb::FindNextInField(&f.t, r, f.text, 1, u"beta", 0, 0, 0, 1), 1);
  EXPECT_EQ(r, 3);
  r = 1;
  EXPECT_EQ(KvtDb::FindNextInField(&f.t, r, f.text, 1, u"beta", 1, 0, 0, 1), 0);
  EXPECT_EQ(r, 5);
  r = 4;
  EXPECT_EQ(KvtDb::FindNextInField(&f.t, r, f.text, 1, u"zzz", 0, 0, 0, 0), 0);
  EXPECT_EQ(r, 5);  // count + 1
  r = 4;
  EXPECT_EQ(KvtDb::FindNextInField(&f.t, r, f.text, 0, u"zzz", 0, 0, 0, 0), 0);
  EXPECT_EQ(r, 0);
  r = 4;
  EXPECT_EQ(KvtDb::FindNextInField(&f.t, r, f.text, 0, u"", 0, 0, 0, 0), 1);  // an empty text finds an empty value
  EXPECT_EQ(r, 4);
  // A number field needs the whole value.
  r = 2;
  EXPECT_EQ(KvtDb::FindNextInField(&f.t, r, f.num, 1, u"12", 0, 0, 0, 0), 1);
  EXPECT_EQ(r, 4);
  // Selected only.
  f.t.SetSelection({3});
  r = 1;
  EXPECT_EQ(KvtDb::FindNextInField(&f.t, r, f.text, 1, u"a", 0, 0, 1, 0), 1);
  EXPECT_EQ(r, 3);
  std::vector<std::u16string> texts{u"zz", u"et"};
  r = 1;
  EXPECT_EQ(KvtDb::FindNextAnyInField(&f.t, r, f.text, 1, texts, 1, 0, 0, 0), 2);
  EXPECT_EQ(r, 3);
}

TEST(KvtDbFind, FindNextAcrossFields) {
  FindTable f;
  int r = 1, field = 1;  // record 1 from its second field on: "12" is no "alpha"
  EXPECT_EQ(KvtDb::FindNextInRecords(&f.t, r, field, 1, u"7", 0, 0, 0, 0), 1);
  EXPECT_EQ(r, 3);
  EXPECT_EQ(field, f.num);
  r = 3;
  field = 0;
  EXPECT_EQ(KvtDb::FindNextInRecords(&f.t, r, field, 0, u"alpha", 0, 0, 0, 0), 1);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(field, f.text);
  r = 1;
  field = 0;
  EXPECT_EQ(KvtDb::FindNextInRecords(&f.t, r, field, 1, nullptr, 0, 0, 0, 0), 0);
  std::vector<std::u16string> texts{u"123", u"Be"};
  r = 2;
  field = 1;
  EXPECT_EQ(KvtDb::FindNextAnyInRecords(&f.t, r, field, 1, texts, 1, 0, 0, 0), 1);
  EXPECT_EQ(r, 2);
  EXPECT_EQ(field, f.num);
}

TEST(KvtDbFind, IntegerComparisons) {
  FindTable f;
  HxArray<int> out;
  EXPECT_EQ(KvtDb::FindByIntCompare(&f.t, f.num, 12, 1, out), 3);
  EXPECT_EQ(FindIds(out), (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(KvtDb::FindByIntCompare(&f.t, f.num, 12, 2, out), 2);
  EXPECT_EQ(KvtDb::FindByIntCompare(&f.t, f.num, 12, 3, out), 3);
  EXPECT_EQ(KvtDb::FindByIntCompare(&f.t, f.num, 12, 4, out), 2);
  EXPECT_EQ(KvtDb::FindByIntCompare(&f.t, f.num, 12, 9, out), 0);
}

TEST(KvtDbFind, KeyValuesOfAnotherType) {
  FindTable f;
  KvtDb keys;
  const int kt = AddNamed(keys, kFtString, u"kt");
  const int kr = AddNamed(keys, kFtReal, u"kr");
  keys.SetRecordCount(1);
  keys.SetText(kt, 1, u"0012");
  keys.SetDouble(kr, 1, 7.0);
  HxArray<int> out;
  EXPECT_EQ(KvtDb::FindByKeyValue(&f.t, f.num, keys.GetField(kt), keys.GetRawValue(kt, 1, 0), out, 0), 2);
  EXPECT_EQ(FindIds(out), (std::vector<int>{1, 4}));
  EXPECT_EQ(KvtDb::FindByKeyValue(&f.t, f.num, keys.GetField(kt), keys.GetRawValue(kt, 1, 0), out, 1), 1);
  EXPECT_EQ(FindIds(out), (std::vector<int>{1}));
  EXPECT_EQ(KvtDb::FindByKeyValue(&f.t, f.num, keys.GetField(kr), keys.GetRawValue(kr, 1, 0), out, 0), 1);
  EXPECT_EQ(out[0], 3);
  keys.SetText(kt, 1, u"Beta");
  EXPECT_EQ(KvtDb::FindByKeyValue(&f.t, f.text, keys.GetField(kt), keys.GetRawValue(kt, 1, 0), out, 0), 1);
  EXPECT_EQ(out[0], 3);
}

TEST(KvtDbFind, FontValuesDifferByWeightButNotByMark) {
  KvtFontFaceRecord a{};
  a.Size = 10;
  a.Font.lfWeight = 400;
  std::memcpy(a.Font.lfFaceName, u"Sans", 10);
  KvtFontFaceRecord b = a;
  b.Mark = 1;
  EXPECT_TRUE(KvtFontValueEquals(&a, &b));
  b.Font.lfWeight = 700;
  EXPECT_FALSE(KvtFontValueEquals(&a, &b));
  b = a;
  b.Font.lfFaceName[0] = u's';
  EXPECT_FALSE(KvtFontValueEquals(&a, &b));
}
