/*
 * Checks the tokenizers that hand out one field at a time from a writable buffer. The first call
 * gets the text, later calls get null and go on from the cursor, and a null result ends the loop.
 * The helpers take the text by value, so each run has its own buffer, and copy the fields out
 * before it goes away. Separator runs count as one for the general tokenizer, while the CSV one
 * reports an empty field between two commas.
 */
#include "util/HxTokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Every field of a text cut by a tokenizer call, with its quoted flag.
std::vector<std::pair<std::u16string, int>> Fields(std::u16string text, const char16_t* seps) {
  std::vector<std::pair<std::u16string, int>> out;
  char16_t* cursor = nullptr;
  // Starts at -1 so that a flag the call failed to set would show up in the comparison.
  int quoted = -1;
  for (char16_t* t = HxTokenize(text.data(), seps, &cursor, &quoted); t;
       t = HxTokenize(nullptr, seps, &cursor, &quoted))
    out.emplace_back(t, quoted);
  return out;
}

std::vector<std::u16string> Csv(std::u16string text) {
  std::vector<std::u16string> out;
  char16_t* cursor = nullptr;
  for (char16_t* t = HxCsvTokenize(text.data(), &cursor); t; t = HxCsvTokenize(nullptr, &cursor)) out.emplace_back(t);
  return out;
}

using F = std::vector<std::pair<std::u16string, int>>;
using S = std::vector<std::u16string>;

}  // namespace

TEST(HxTokenize, FieldsAndQuotes) {
  EXPECT_EQ(Fields(u"a,,b", u","), (F{{u"a", 0}, {u"b", 0}}));
  EXPECT_EQ(Fields(u"\"x,y\",z", u","), (F{{u"x,y", 1}, {u"z", 0}}));
  // Inside quotes a doubled quote stands for one, so the outer pair goes and "hi" keeps its own.
  // An unclosed quote, as in the next case, takes the rest of the text, commas included.
  EXPECT_EQ(Fields(u"\"\"\"hi\"\"\"", u","), (F{{u"\"hi\"", 1}}));
  EXPECT_EQ(Fields(u"\"open,end", u","), (F{{u"open,end", 1}}));
  EXPECT_EQ(Fields(u"a\"\"b c", u" "), (F{{u"a\"b", 0}, {u"c", 0}}));
  EXPECT_EQ(Fields(u"", u","), F{});
  EXPECT_EQ(Fields(u",,,", u","), F{});
}

// Both characters begin with the unit D83D, so a separator search by single units would wrongly
// cut inside the field.
TEST(HxTokenize, SurrogatePairSeparatorAndFields) {
  // U+1F600 as a separator; U+1F601 inside a field is stepped over whole.
  EXPECT_EQ(Fields(u"a\U0001F600b\U0001F601c", u"\U0001F600"), (F{{u"a", 0}, {u"b\U0001F601c", 0}}));
}

TEST(HxTokenizeNext, SharedCursorIsPerThread) {
  std::u16string a = u"1 2 3";
  EXPECT_EQ(std::u16string(HxTokenizeNext(a.data(), u" ")), u"1");
  std::thread([] {
    std::u16string b = u"x y";
    HxTokenizeNext(b.data(), u" ");
    HxTokenizeNext(nullptr, u" ");
  }).join();
  // The other thread ran through its own text in between, and this thread's cursor must still
  // stand before "2".
  EXPECT_EQ(std::u16string(HxTokenizeNext(nullptr, u" ")), u"2");
  EXPECT_EQ(std::u16string(HxTokenizeCursor()), u"3");
}

TEST(HxCsvTokenize, Fields) {
  EXPECT_EQ(Csv(u"a,,b"), (S{u"a", u"", u"b"}));
  // The line break ends the record, so "c" is not read.
  EXPECT_EQ(Csv(u"a,b\r\nc"), (S{u"a", u"b"}));
  EXPECT_EQ(Csv(u" \t a,\tb"), (S{u"a", u"b"}));
  EXPECT_EQ(Csv(u"\"q,1\",2"), (S{u"q,1", u"2"}));
  EXPECT_EQ(Csv(u"\"say \"\"hi\"\"\",x"), (S{u"say \"hi\"", u"x"}));
  EXPECT_EQ(Csv(u"1,\"last\"\r\n2"), (S{u"1", u"last"}));
  EXPECT_EQ(Csv(u""), S{});
}

TEST(HxCsvTokenize, TextAfterAClosingQuoteStaysInItsCellAsGdalReadsIt) {
  // ogr2ogr's CSV driver reads these lines as "a,b " and 7, "cx" and 8,
  // "d\"efg" and 9, "h\u00FF" and 10: the value after the cell is never lost.
  EXPECT_EQ(Csv(u"3,,\"a,b\" ,7\n"), (S{u"3", u"", u"a,b ", u"7"}));
  EXPECT_EQ(Csv(u"4,,\"c\"x,8\n"), (S{u"4", u"", u"cx", u"8"}));
  // Read as "d""e" giving d"e, then f, then the quotes around g dropped, so the cell is d"efg.
  EXPECT_EQ(Csv(u"5,,\"d\"\"e\"f\"g\",9\n"), (S{u"5", u"", u"d\"efg", u"9"}));
  EXPECT_EQ(Csv(u"6,\"h\"\u00FF,10\r\n"), (S{u"6", u"h\u00FF", u"10"}));
  EXPECT_EQ(Csv(u"\"open, to the end\n"), (S{u"open, to the end\n"}));
}

TEST(HxTokenizer, CollectionsAndBars) {
  std::vector<std::u16string> v;
  EXPECT_EQ(HxCsvToVector(u"a,b,,c", v), 4);
  CStringArray arr;
  EXPECT_EQ(HxTokensToStringArray(u"  x  y ", u" ", arr), 2);
  EXPECT_EQ(arr[1], u"y");
  // A null text still empties the array, which held two fields from the call above.
  EXPECT_EQ(HxCsvToStringArray(nullptr, arr), 0);
  EXPECT_EQ(arr.GetSize(), 0);
  std::u16string t = u"p;q;;r";
  std::vector<char16_t*> ptrs;
  // The pointers are not copies of the fields, so the text must outlive them.
  EXPECT_EQ(HxTokensToPtrArray(t.data(), u";", ptrs), 3);

  std::u16string bars = u"a|b|c";
  char16_t* fields[4];
  // Only fields closed by a bar are counted: "c" has none after it, so the count is 2. With a
  // closing bar, as in bars3, it is counted too.
  EXPECT_EQ(HxSplitBars(fields, 4, bars.data()), 2);
  EXPECT_EQ(std::u16string(fields[1]), u"b");
  std::u16string bars2 = u"a|b|c|";
  EXPECT_EQ(HxSplitBars(fields, 2, bars2.data()), 2);  // at most the given count
  std::u16string bars3 = u"a|b|c|";
  EXPECT_EQ(HxSplitBarsToArray(bars3.data(), arr), 3);
  EXPECT_EQ(arr[2], u"c");
}

TEST(HxStrTok, RunsOfSeparatorsCountAsOne) {
  std::u16string t = u"::a::b:";
  std::vector<std::u16string> out;
  for (char16_t* f = HxStrTok(t.data(), u":"); f; f = HxStrTok(nullptr, u":")) out.emplace_back(f);
  EXPECT_EQ(out, (S{u"a", u"b"}));
  EXPECT_EQ(HxUnquote(nullptr), nullptr);
}
