// The record search: each type group's key reading and match modes, the
// text numbering of non-text fields, regular expressions, loose equality,
// candidate masks, deleted layer elements and the failures.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../KvtDbFakeOwner.h"
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "util/HxConf.h"
#include "util/HxTestDir.h"

namespace {

int Add(KvtDb& t, int type, const char16_t* name) {
  EXPECT_TRUE(t.AddFieldNamed(type, name, 0, 16));
  return t.GetFieldCount() - 1;
}

std::vector<int> Find(KvtDb& t, int field, int code, const char16_t* key, int ref = -1,
                      const uint8_t* mask = nullptr) {
  std::vector<int> hits;
  const int n = t.SearchRecords(field, code, key, ref, mask, hits, 0);
  EXPECT_EQ(n < 0 ? 0 : n, static_cast<int>(hits.size()));
  return hits;
}

using Hits = std::vector<int>;

}  // namespace

TEST(KvtDbSearch, IntegerCodesAndTextNumbering) {
  KvtDb t;
  const int f = Add(t, kFtInteger, u"n");
  const int values[] = {1, 5, 10, 15, 100, 3, 5};
  ASSERT_EQ(t.SetRecordCount(7), 1);
  for (int r = 1; r <= 7; ++r) t.SetInt(f, r, values[r - 1]);
  struct Case {
    int code;
    const char16_t* key;
    Hits hits;
  } cases[] = {
      {0, u"5", {3, 4, 5}},        {100, u"5", {2, 7}},       {101, u"1", {1, 3, 4, 5}},
      {2, u" +5x", {2, 7}},        {5, u"5", {1, 3, 4, 5, 6}}, {4, u"5", {1, 6}},
      {3, u"5", {1, 2, 6, 7}},     {1, u"", {1, 2, 3, 4, 5, 6, 7}},  // no digits: 0
      {-1, u"5", {}},              {11, u"5", {}},            {-100, u"5", {3, 4, 5}},
  };
  for (const Case& c : cases) EXPECT_EQ(Find(t, f, c.code, c.key), c.hits) << c.code;
}

TEST(KvtDbSearch, TextModes) {
  KvtDb t;
  const int f = Add(t, kFtString, u"s");
  const char16_t* texts[] = {u"Apple", u"", u"AxZ", u"B", u"Banana", u"(x)", u"abc", u"ｱｲｳ"};
  ASSERT_EQ(t.SetRecordCount(8), 1);
  for (int r = 1; r <= 8; ++r) t.SetText(f, r, texts[r - 1]);
  struct Case {
    int code;
    const char16_t* key;
    Hits hits;
  } cases[] = {
      {0, u"", {2}},
      {1, u"", {}},
      {2, u"", {}},
      {3, u"", {1, 2, 3, 4, 5, 6, 7, 8}},
      {4, u"", {}},
      {1, u"B", {4, 5}},
      {2, u"a", {5}},
      {3, u"an", {5}},
      {4, u"a", {1, 2, 3, 4, 6, 8}},
      {5, u"B", {1, 2, 3, 5, 6, 7, 8}},
      {6, u"B", {5, 7, 8}},  // code-unit order: "(x)" sorts before "B"
      {10, u"B", {1, 2, 3, 6}},
      {11, u"^A.*Z$", {3}},
      {12, u"B", {4, 5}},
      {13, u"B", {4}},
      {11, u"(", {6}},  // does not compile: searched as text
      {14, u"ＡＢＣ", {7}},
      {15, u"アイ", {8}},
      {16, u"x", {}},
      {111, u"an", {5}},
  };
  for (const Case& c : cases) EXPECT_EQ(Find(t, f, c.code, c.key), c.hits) << c.code;
  // A key too long to compile is searched as text.
  const std::u16string longKey = u"(" + std::u16string(1001, u'x') + u")";
  EXPECT_EQ(Find(t, f, 11, longKey.c_str()), Hits{});
  t.SetText(f, 2, longKey.c_str());
  EXPECT_EQ(Find(t, f, 11, longKey.c_str()), Hits{2});
  // A backtracking pattern on a long text ends without a match.
  t.SetText(f, 1, (std::u16string(40, u'a') + u"b").c_str());
  EXPECT_EQ(Find(t, f, 11, u"^(a+)+$"), Hits{}) << "runaway pattern";
}

TEST(KvtDbSearch, RealDegreeDateAndBoolGroups) {
  KvtDb t;
  const int real = Add(t, kFtReal, u"r");
  t.GetField(real)->Disp2 = 2;
  t.GetField(real)->Flags |= kFieldCurrency;  // two decimals shown
  const int deg = Add(t, kFtDegree, u"d");
  const int date = Add(t, kFtDateTime, u"t");
  const int flag = Add(t, kFtBool, u"b");
  const int date2 = Add(t, kFtDateTime, u"t2");
  ASSERT_EQ(t.SetRecordCount(3), 1);
  t.SetDouble(real, 1, 1.234);
  t.SetDouble(real, 2, 5.0);
  t.SetDouble(deg, 1, 135.0 + 30.0 / 60 + 15.5 / 3600);
  t.SetDouble(deg, 2, 10.0);
  t.SetDouble(date, 1, 45000.0);
  t.SetDouble(date2, 1, 45001.0);
  t.SetInt(flag, 1, 1);
  t.SetInt(flag, 3, 1);
  EXPECT_EQ(Find(t, real, 8, u"1.23"), Hits{});
  EXPECT_EQ(Find(t, real, 2, u"1.23"), Hits{1});
  EXPECT_EQ(Find(t, real, 0, u"2"), Hits{2});
  EXPECT_EQ(Find(t, deg, 8, u"135:30:15.5"), Hits{1});
  EXPECT_EQ(Find(t, deg, 2, u"135:30:15.5"), Hits{1});  // by the display text 135:30:15.500
  EXPECT_EQ(Find(t, deg, 0, u"100"), Hits{1});
  // Records 2 and 3 have no date: no order test finds them, equality only with date 0.
  EXPECT_EQ(Find(t, date, 4, u""), Hits{1});
  EXPECT_EQ(Find(t, date, 6, u"0"), Hits{1});
  EXPECT_EQ(Find(t, date, 2, u"0"), (Hits{2, 3}));
  EXPECT_EQ(Find(t, date, 2, nullptr, date2), (Hits{2, 3}));
  for (const char16_t* on : {u"on", u"On", u"ON"}) {
    EXPECT_EQ(Find(t, flag, 0, on), (Hits{1, 3}));
    EXPECT_EQ(Find(t, flag, 100, on), (Hits{1, 3}));
    EXPECT_EQ(Find(t, flag, 1, on), Hits{2});
  }
}

TEST(KvtDbSearch, MasksDeletedElementsResultsAndFailures) {
  KvtDb t;
  const int f = Add(t, kFtInteger, u"n");
  ASSERT_EQ(t.SetRecordCount(8), 1);
  for (int r = 1; r <= 8; ++r) t.SetInt(f, r, r);
  uint8_t mask[9] = {0, 1, 1, 1, 1, 1, 1, 0, 1};
  EXPECT_EQ(Find(t, f, 8, u"7", -1, mask), Hits{});
  EXPECT_EQ(Find(t, f, 6, u"5", -1, mask), (Hits{6, 8}));
  std::vector<int> hits{42};
  EXPECT_EQ(t.SearchRecords(f, 10, u"3", -1, nullptr, hits, 0), 2);
  EXPECT_EQ(hits, (Hits{42, 1, 2}));
  EXPECT_EQ(t.SearchRecords(9, 0, u"1", -1, nullptr, hits, 0), -1);
  EXPECT_EQ(t.SearchRecords(f, 0, nullptr, -1, nullptr, hits, 0), -1);
  EXPECT_EQ(hits, (Hits{42, 1, 2}));

  KvtDbFakeOwner layer;
  layer.live = {true, false, true, true, true, true, true, true};
  KvtDb l;
  const int g = Add(l, kFtInteger, u"n");
  l.SetLayer(&layer, 1);
  ASSERT_EQ(l.SetRecordCount(8), 1);
  for (int r = 1; r <= 8; ++r) l.SetInt(g, r, r);
  EXPECT_EQ(Find(l, g, 10, u"4"), (Hits{1, 3}));
  l.SetLayer(nullptr, 0);
}

// Code 7 (fractions) has no entry in the field-type table, so a table never
// stores a pair under it: the fraction group finds nothing, whatever the key.
TEST(KvtDbSearch, FractionFieldsHoldNoPairsToFind) {
  KvtDb t;
  const int f = Add(t, kFtFraction, u"f");
  ASSERT_EQ(t.SetRecordCount(3), 1);
  EXPECT_EQ(t.SetText(f, 1, u"1/2"), 0);
  for (const char16_t* key : {u"1/2", u"1/-2", u"3", u""})
    for (int code : {2, 5, 6, 8, 10}) {
      std::vector<int> hits;
      EXPECT_EQ(t.SearchRecords(f, code, key, -1, nullptr, hits, 0), 0) << code;
      EXPECT_TRUE(hits.empty());
    }
}

TEST(KvtDbSearch, DecimalNumericAndInteger64Groups) {
  KvtDb t;
  const int dec = Add(t, kFtDecimal, u"dec");
  const int num = Add(t, kFtNumeric, u"num");
  const int big = Add(t, kFtInteger64, u"big");
  ASSERT_EQ(t.SetRecordCount(4), 1);
  const char16_t* decimals[] = {u"0.1", u"0.3", u"12.345", u"-5"};
  const char16_t* numerics[] = {u"1.0", u"1", u"2.5", u"-3"};
  const int64_t bigs[] = {5000000000LL, -5000000000LL, 7, 4294967297LL};
  for (int r = 1; r <= 4; ++r) {
    t.SetText(dec, r, decimals[r - 1]);
    t.SetText(num, r, numerics[r - 1]);
    t.SetInt64(big, r, bigs[r - 1]);
  }
  struct Case {
    int field;
    int code;
    const char16_t* key;
    Hits hits;
  } cases[] = {
      // Decimals compare exactly: 0.30000000000000001 is not 0.3, though both are the same double.
      {dec, 8, u"0.3", {2}},
      {dec, 8, u"0.30000000000000001", {}},
      {dec, 10, u"0.30000000000000001", {1, 2, 4}},
      {dec, 10, u"0.3", {1, 4}},
      {dec, 0, u"-5", {1, 2, 3}},
      {dec, 2, u"12.345", {3}},
      // Numeric equality is on the canonical text ("1.0" is not "1"), order on its number.
      {num, 8, u"1", {2}},
      {num, 8, u"1.0", {1}},
      {num, 7, u"1", {1, 2, 3}},
      {num, 4, u"0", {4}},
      // 64-bit keys and values are not cut to 32 bits.
      {big, 8, u"5000000000", {1}},
      {big, 0, u"4999999999", {1}},
      {big, 4, u"0", {2}},
      {big, 8, u"1", {}},  // 4294967297 keeps its high word
      {big, 6, u"4294967296", {1, 4}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Find(t, c.field, c.code, c.key), c.hits)
        << c.field << " " << c.code << " " << std::string(c.key, c.key + std::char_traits<char16_t>::length(c.key));
}

// Keys past the 64-bit range stand for its nearest end, and the smallest
// value reads back as itself; the fraction group reads its terms without
// overflowing (a fuzzed key of 1/2147483648 once negated the smallest int).
TEST(KvtDbSearch, KeysAtAndPastTheEndsOfTheIntegerRange) {
  KvtDb t;
  const int big = Add(t, kFtInteger64, u"big");
  const int f = Add(t, kFtFraction, u"f");
  ASSERT_EQ(t.SetRecordCount(3), 1);
  t.SetInt64(big, 1, INT64_MIN);
  t.SetInt64(big, 2, INT64_MAX);
  t.SetInt64(big, 3, 0);
  struct Case {
    const char16_t* key;
    Hits hits;
  } cases[] = {
      {u"-9223372036854775808", {1}},
      {u"-9223372036854775809", {1}},
      {u"-99999999999999999999999", {1}},
      {u"9223372036854775807", {2}},
      {u"9223372036854775808", {2}},
      {u"46116860184273879040", {2}},
      {u"-0", {3}},
  };
  for (const Case& c : cases) EXPECT_EQ(Find(t, big, 2, c.key), c.hits) << "case " << (&c - cases);
  for (const char16_t* key : {u"1/2147483648", u"-2147483648/-2147483648", u"1/-2147483649", u"99999999999/0"})
    EXPECT_TRUE(Find(t, f, 2, key).empty());
}

// A pattern that backtracks on every record ends the whole search at the
// time limit, as a search that cannot run; a quick pattern on the same
// records is unaffected.
TEST(KvtDbSearch, RegularExpressionSearchesHaveATimeLimit) {
  HxTestDir dir;
  dir.Write("limit.ini", "[DbSearch]\r\nRegexSeconds=1\r\n");
  HxConfSetTarget(dir.WPath("limit.ini").c_str());
  KvtDb t;
  const int f = Add(t, kFtString, u"s");
  ASSERT_EQ(t.SetRecordCount(10000), 1);
  for (int r = 1; r <= 10000; ++r) t.SetText(f, r, u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab");
  std::vector<int> hits{7};  // what the caller held before stays
  EXPECT_EQ(t.SearchRecords(f, 11, u"(a+)+$", -1, nullptr, hits, 0), -1);
  EXPECT_EQ(hits, (Hits{7}));
  hits.clear();
  EXPECT_EQ(t.SearchRecords(f, 11, u"b$", -1, nullptr, hits, 0), 10000);
  HxConfSetTarget(u"@None");
}
