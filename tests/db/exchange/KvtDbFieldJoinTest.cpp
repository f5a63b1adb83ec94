// Rank fields, the field join, key-value expansion, the table join by key
// pairs, approximate field names and the retyping of imported fields.
#include <gtest/gtest.h>

#include "ExchangeTestSupport.h"
#include "db/KvtDbFieldType.h"
#include "db/exchange/CalcTextFunctions.h"
#include "db/exchange/KvtDbFieldRetype.h"
#include "db/exchange/KvtDbJoinTable.h"
#include "db/exchange/KvtDbRankFields.h"

using namespace exchangetest;

namespace {

// A rank field over field 0 with ranges 0-10 (rank 1) and 10-20 (rank 2).
int AddRankField(KvtDb& t, const char16_t* reference) {
  t.AddFieldNamed(kFtInteger, u"rank", 0, 16);
  const int field = t.GetFieldCount() - 1;
  KvtDbRankDef def;
  KvtCopyFixedText(def.Head.Ref, 256, reference);
  def.Head.Count = 2;
  def.Ranks = {{1, 0, 0.0, 10.0}, {2, 0, 10.0, 20.0}};
  t.SetRankDef(field, def);
  t.GetField(field)->CalcKind = 2;
  t.Refresh(0xFFFF);
  return field;
}

}  // namespace

TEST(KvtDbRankFields, RanksOfTheReferenceValue) {
  KvtDb t;
  AddColumn(t, kFtReal, u"x", {u"10", u"20", u"20.5", u"-1", u"0", u"9.99"});
  const int rank = AddRankField(t, u"X");
  EXPECT_EQ(IsRankField(t, rank), 1);
  EXPECT_EQ(HasRankDef(t, rank), 1);
  const int expected[] = {2, 2, 0, 0, 1, 1};
  for (int r = 1; r <= 6; ++r) {
    EXPECT_EQ(t.GetRankValue(rank, r), expected[r - 1]) << r;
    EXPECT_EQ(t.GetInt(rank, r), expected[r - 1]) << r;  // through the table's computed values
  }
  KvtDbRankDef copy;
  ASSERT_EQ(t.GetRankDef(rank, copy), 1);
  EXPECT_EQ(copy.Ranks.size(), 2u);
}

TEST(KvtDbRankFields, AMissingReferenceRanksNothing) {
  KvtDb t;
  AddColumn(t, kFtReal, u"x", {u"5"});
  const int rank = AddRankField(t, u"nowhere");
  EXPECT_EQ(ResolveRankRef(t, rank), 0);
  EXPECT_EQ(t.GetRankValue(rank, 1), 0);
  EXPECT_EQ(IsRankField(t, 0), 0);
  EXPECT_EQ(t.GetRankValue(0, 1), 0);
}

TEST(KvtDbFieldJoin, CopiesTheFirstPartnersValues) {
  KvtDb t, other;
  AddColumn(t, kFtInteger, u"key", {u"1", u"2", u"3"});
  AddColumn(other, kFtInteger, u"k", {u"2", u"1", u"2"});
  AddColumn(other, kFtString, u"name", {u"two", u"one", u"second two"});
  EXPECT_EQ(JoinFields(t, 0, &other, 0, {1, 7}, 0, nullptr), 2);
  ASSERT_EQ(t.GetFieldCount(), 2);
  EXPECT_EQ(Utf8(t.GetFieldName(1)), "name");
  EXPECT_EQ(ExText(t, 1, 1), "one");
  EXPECT_EQ(ExText(t, 1, 2), "two");
  EXPECT_EQ(ExText(t, 1, 3), "");
  EXPECT_EQ(JoinFields(t, 0, &other, 0, {}, 0, nullptr), 0);
  EXPECT_EQ(JoinFields(t, 0, nullptr, 0, {1}, 0, nullptr), 0);
}

TEST(KvtDbFieldJoin, TextKeysCompareExactly) {
  KvtDb t, other;
  AddColumn(t, kFtString, u"key", {u"A", u"a"});
  AddColumn(other, kFtString, u"k", {u"a"});
  AddColumn(other, kFtInteger, u"v", {u"9"});
  EXPECT_EQ(JoinFields(t, 0, &other, 0, {1}, 0, nullptr), 1);
  EXPECT_EQ(t.GetInt(1, 2), 9);
}

TEST(KvtDbKeyValue, NamesBecomeFieldsFromTheLastRecordOn) {
  KvtDb t;
  AddColumn(t, kFtString, u"kv", {u"Name=B", u"Name=A,Link=x,plain,Url=a=b"});
  EXPECT_EQ(t.ExpandKeyValueField(0, 1), 3);
  ASSERT_EQ(t.GetFieldCount(), 4);
  EXPECT_EQ(Utf8(t.GetFieldName(0)), "Name");
  EXPECT_EQ(Utf8(t.GetFieldName(1)), "Link");
  EXPECT_EQ(Utf8(t.GetFieldName(2)), "Url");
  EXPECT_EQ(Utf8(t.GetFieldName(3)), "kv");  // moved behind the new fields
  EXPECT_EQ(t.GetField(0)->Flags & kFieldRelation, 0u);
  EXPECT_EQ(t.GetField(2)->Flags & kFieldRelation, kFieldRelation);
  EXPECT_EQ(t.GetField(3)->Hide[0], 1);
  EXPECT_EQ(ExText(t, 0, 1), "B");
  EXPECT_EQ(ExText(t, 0, 2), "A");
  EXPECT_EQ(ExText(t, 1, 2), "x");
  EXPECT_EQ(ExText(t, 1, 1), "");
  EXPECT_EQ(ExText(t, 2, 2), "a=b");
}

TEST(KvtDbTableJoin, ExactNearestAndAddressKeys) {
  KvtDb source;
  AddColumn(source, kFtInteger, u"k", {u"7", u"13", u"9", u"8", u"12", u"5", u"5"});
  AddColumn(source, kFtString, u"v", {u"seven", u"thirteen", u"nine", u"eight", u"twelve", u"five", u"later five"});
  // Exact: the first record matches nothing; duplicate keys give the later source record.
  KvtDb exact;
  AddColumn(exact, kFtInteger, u"k", {u"1", u"9", u"5"});
  ASSERT_EQ(JoinTable(exact, &source, {0}, {0}, {}, {1}, nullptr), 1);
  EXPECT_EQ(ExText(exact, 1, 1), "");
  EXPECT_EQ(ExText(exact, 1, 2), "nine");
  EXPECT_EQ(ExText(exact, 1, 3), "later five");
  // Nearest: 10 among 7, 13, 9 gives 9 (sources 4 and 5 left out); 10 between 8 and 12 gives the first.
  KvtDb near3;
  AddColumn(near3, kFtInteger, u"k", {u"10"});
  KvtDb three;
  AddColumn(three, kFtInteger, u"k", {u"7", u"13", u"9"});
  AddColumn(three, kFtString, u"v", {u"seven", u"thirteen", u"nine"});
  ASSERT_EQ(JoinTable(near3, &three, {0}, {0}, {2}, {1}, nullptr), 1);
  EXPECT_EQ(ExText(near3, 1, 1), "nine");
  KvtDb tie, pair;
  AddColumn(tie, kFtInteger, u"k", {u"10"});
  AddColumn(pair, kFtInteger, u"k", {u"12", u"8"});
  AddColumn(pair, kFtString, u"v", {u"twelve", u"eight"});
  ASSERT_EQ(JoinTable(tie, &pair, {0}, {0}, {2}, {1}, nullptr), 1);
  EXPECT_EQ(ExText(tie, 1, 1), "twelve");
  // A key that reads as no number has no nearest partner, and a partner whose key reads as none is passed by.
  KvtDb words, numbers;
  AddColumn(words, kFtString, u"k", {u"none", u"1"});
  AddColumn(numbers, kFtString, u"k", {u"x", u"0"});
  AddColumn(numbers, kFtString, u"v", {u"not a number", u"zero"});
  ASSERT_EQ(JoinTable(words, &numbers, {0}, {0}, {2}, {1}, nullptr), 1);
  EXPECT_EQ(ExText(words, 1, 1), "");
  EXPECT_EQ(ExText(words, 1, 2), "zero");
  // Address texts made uniform: half-width and full-width digits meet.
  KvtDb addr, places;
  AddColumn(addr, kFtString, u"a", {u"千代田区1番"});
  AddColumn(places, kFtString, u"a", {u"  千代田区１番"});
  AddColumn(places, kFtInteger, u"n", {u"42"});
  ASSERT_EQ(JoinTable(addr, &places, {0}, {0}, {1}, {1}, nullptr), 1);
  EXPECT_EQ(addr.GetInt(1, 1), 42);
  // Refusals.
  EXPECT_EQ(JoinTable(addr, nullptr, {0}, {0}, {}, {1}, nullptr), 0);
  EXPECT_EQ(JoinTable(addr, &places, {0}, {0, 1}, {}, {1}, nullptr), 0);
  EXPECT_EQ(JoinTable(addr, &places, {0}, {0}, {1, 1}, {1}, nullptr), 0);
  EXPECT_EQ(JoinTable(addr, &places, {0}, {9}, {}, {1}, nullptr), 0);
}

TEST(KvtDbFieldUtilities, ApproximateFieldNames) {
  KvtDb t;
  AddColumn(t, kFtString, u"Address", {});
  AddColumn(t, kFtString, u"Name", {});
  double score = 0;
  EXPECT_EQ(FindFieldFuzzy(t, u"name", &score), 1);
  EXPECT_EQ(FindFieldFuzzy(t, u"Adres", &score), 0);
  EXPECT_DOUBLE_EQ(score, 5.0 / 7.0);
  EXPECT_EQ(FindFieldFuzzy(t, u"", &score), -1);
  EXPECT_EQ(FindFieldFuzzy(t, u"zzz", &score), -1);
}

TEST(KvtDbFieldUtilities, TextsToNumbersAndRealsToIntegers) {
  KvtDb t;
  AddColumn(t, kFtString, u"real", {u"12", u"-3", u"4.5"});
  AddColumn(t, kFtString, u"wide", {u"12", u"3000000000", u""});
  AddColumn(t, kFtString, u"comma", {u"1,234", u"5", u""});
  AddColumn(t, kFtString, u"word", {u"12", u"abc", u""});
  EXPECT_EQ(ConvertNumericTexts(t, nullptr), 2);
  EXPECT_EQ(t.GetField(0)->Type, kFtReal);
  EXPECT_DOUBLE_EQ(t.GetDouble(0, 3), 4.5);
  EXPECT_EQ(t.GetField(1)->Type, kFtInteger64);
  EXPECT_EQ(t.GetInt64(1, 2), 3000000000LL);
  EXPECT_EQ(t.GetField(2)->Type, kFtString);
  EXPECT_EQ(t.GetField(3)->Type, kFtString);
  EXPECT_EQ(TextFieldToNumber(t, 2, u","), 1);
  EXPECT_EQ(t.GetField(2)->Type, kFtInteger);
  EXPECT_EQ(t.GetInt(2, 1), 1234);

  KvtDb reals;
  AddColumn(reals, kFtReal, u"whole", {u"1", u"-7", u"2000000000"});
  AddColumn(reals, kFtReal, u"half", {u"1", u"2.5", u"3"});
  EXPECT_EQ(ConvertIntegralReals(reals), 1);
  EXPECT_EQ(reals.GetField(0)->Type, kFtInteger);
  EXPECT_EQ(reals.GetInt(0, 2), -7);
  EXPECT_EQ(reals.GetInt(0, 3), 2000000000);
  EXPECT_EQ(reals.GetField(1)->Type, kFtReal);
}

TEST(KvtDbFieldUtilities, LinkIndexPresence) {
  KvtDb t;
  AddColumn(t, kFtInteger, u"k", {u"1"});
  EXPECT_EQ(t.HasLinkIndex(0), 0);
  t.GetField(0)->SetLinkIndex(std::make_unique<KvtDbLinkIndexArray>());
  EXPECT_EQ(t.HasLinkIndex(0), 1);
  t.ClearLinkIndex(0);
  EXPECT_EQ(t.HasLinkIndex(0), 0);
  EXPECT_EQ(t.HasLinkIndex(5), 0);
}

TEST(CalcTextFunctions, ColoursReplacementsAndTokens) {
  EXPECT_EQ(ParseRrggbb(u"FF8000"), 0x0080FFu);
  EXPECT_EQ(ParseRrggbb(u"ff8000"), 0x0080FFu);
  EXPECT_EQ(ParseRrggbb(u"ff80"), 0xFFFFFFu);
  EXPECT_EQ(ParseRrggbb(u"zz0000"), 0u);
  EXPECT_EQ(ParseRrggbb(u"0000ff"), 0xFF0000u);
  std::u16string out;
  ReplaceText(u"aaa", u"aa", u"b", out);
  EXPECT_EQ(out, u"ba");
  ReplaceText(u"abc", u"", u"x", out);
  EXPECT_EQ(out, u"abc");
  ReplaceText(u"a.b.c", u".", u"..", out);
  EXPECT_EQ(out, u"a..b..c");
  TokenReplace(u",a,,b,", u",", u"-", out);
  EXPECT_EQ(out, u"a-b");
  TokenReplace(u",;,", u",;", u"-", out);
  EXPECT_EQ(out, u"");
  TokenReplace(u"a b;c", u" ;", u"+", out);
  EXPECT_EQ(out, u"a+b+c");
}

TEST(CalcTextFunctions, TextBufferGrowth) {
  TextBuffer buffer;
  EXPECT_EQ(buffer.GetCapacity(), 0);
  ASSERT_EQ(buffer.Append(u"x", 1), 1);
  EXPECT_EQ(buffer.GetCapacity(), 0x100000);
  EXPECT_EQ(buffer.View(), u"x");
  const std::u16string big(0x180000, u'y');
  ASSERT_EQ(buffer.Append(big.data(), static_cast<int>(big.size())), 1);
  EXPECT_EQ(buffer.GetCapacity(), 2 * 0x100000 + 0x180000);
  EXPECT_EQ(buffer.GetLength(), 0x180001);
  buffer.Clear();
  EXPECT_EQ(buffer.GetLength(), 0);
  EXPECT_EQ(buffer.GetCapacity(), 2 * 0x100000 + 0x180000);
  buffer.Free();
  EXPECT_EQ(buffer.GetCapacity(), 0);
  EXPECT_EQ(buffer.Reserve(-1), 0);
}
