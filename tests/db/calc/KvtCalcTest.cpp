// The field calculation language: compiling both syntaxes, the limits and
// failure reasons, the vocabulary, and the evaluation of expressions on a
// small table (numbers, texts, result kinds, failures read as 0, nesting).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../KvtCalcTestTable.h"
#include "../KvtDbTestSupport.h"

#include "db/calc/KvtCalc.h"
#include "db/calc/KvtCalcNames.h"
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbServices.h"
#include "util/EngineServices.h"

using namespace calctest;

// Bytes the heap holds now (known under the address sanitizer only).
#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
// The figure covers the whole process, so a test has to compare two readings taken around the work
// it measures.
static size_t HeapBytes() { return __sanitizer_get_current_allocated_bytes(); }
#else
// Without the sanitizer both readings are 0, so the memory check in BadDefinitions compares 0 with
// its limit and cannot fail.
static size_t HeapBytes() { return 0; }
#endif

namespace {


}  // namespace

// Each row compiles one definition as a calculated field of a fresh table and evaluates it for one
// record. Kind, number and text are checked separately because a text result also carries a
// number: 'ab' & 12 gives the text ab12 and the number 12.
TEST(KvtCalc, ExpressionTable) {
  struct Row {
    const char16_t* def;
    // kX accepts operators that kB rejects: the same comparison with >= and && is a number in a kX
    // row and a failure in a kB row.
    int syntax;
    int record;
    int kind;
    // Checked for failures too, where it must be 0, and for texts, where it is the number that
    // goes with the text.
    double number;
    const char16_t* text;  // null: not checked
  } rows[] = {
      {u"[2]*1.08", kB, 1, kNum, 3.24, u"3.24"},
      {u"[0]", kB, 1, kNum, 0, u"0"},
      {u"[9]+1", kB, 1, kNum, 1, u"1"},
      {u"<price> * 2", kB, 1, kNum, 300, u"300"},
      {u"[Price] >= 100 && [Kind] = 3", kX, 1, kNum, 1, u"1"},
      {u"[Price] >= 100 && [Kind] = 3", kX, 2, kNum, 0, u"0"},
      {u"[Price] >= 100 && [Kind] = 3", kB, 1, kFail, 0, nullptr},
      {u"1e-5", kB, 1, kNum, -4, u"-4"},
      {u"-3+4", kB, 1, kNum, 1, u"1"},
      {u"'it\\'s'", kB, 1, kText, 0, u"it's"},
      {u"'it''s'", kB, 1, kFail, 0, nullptr},  // two texts side by side
      {u"'a\\tb'", kX, 1, kText, 0, u"a\tb"},
      {u"\"say 'x'\\n\"", kX, 1, kText, 0, u"say 'x'\n"},
      {u"abc", kB, 1, kText, 0, u"abc"},
      {u"7/2", kB, 1, kNum, 3.5, u"3.5"},
      {u"1/0", kB, 1, kFail, 0, nullptr},
      {u"mod(5, 0)", kB, 1, kFail, 0, nullptr},
      {u"mod(-7, 3)", kB, 1, kNum, -1, u"-1"},
      {u"1 + '2'", kB, 1, kText, 3, u"3"},
      {u"'ab' & 12", kB, 1, kText, 12, u"ab12"},
      {u"[Name] & '!'", kX, 1, kText, 0, u"abc!"},
      {u"eq(0.1 + 0.2, 0.3)", kB, 1, kNum, 1, u"1"},
      {u"0.1 + 0.2 = 0.3", kX, 1, kNum, 0, u"0"},
      {u"0.1 + 0.2 == 0.3", kX, 1, kNum, 0, u"0"},
      {u"1 <> 2", kX, 1, kNum, 1, u"1"},
      {u"round(2.5)", kB, 1, kNum, 3, u"3"},
      {u"round(-2.5)", kB, 1, kNum, -3, u"-3"},
      {u"round(1e30)", kX, 1, kNum, 2147483647, nullptr},
      {u"roundx(2.345, 2)", kB, 1, kNum, 2.35, u"2.35"},
      {u"sqrt(-4)", kB, 1, kNum, 0, u"0"},
      {u"log(0)", kB, 1, kNum, 0, u"0"},
      {u"tan($PI/2)", kB, 1, kNum, 0, u"0"},
      {u"cond(0, 'yes', 'no')", kB, 1, kText, 0, u"no"},
      {u"cond(0.0000000000001, 1, 2)", kB, 1, kNum, 2, u"2"},
      {u"cond(1e-13, 1, 2)", kB, 1, kNum, 1, u"1"},  // 1e-13 scans as 1e minus 13
      {u"1 2", kB, 1, kFail, 0, nullptr},
      {u"1, 2", kB, 1, kFail, 0, nullptr},
      {u"2*-3", kB, 1, kFail, 0, nullptr},
      {u"2*(-3)", kB, 1, kNum, -6, u"-6"},
      {u"2^10", kX, 1, kNum, 1024, u"1024"},
      {u"1+2*3^2", kX, 1, kNum, 19, u"19"},
      {u"10-4-3", kB, 1, kNum, 3, u"3"},
      {u"!0", kX, 1, kNum, 1, u"1"},
      {u"!(2 - 2) & ''", kX, 1, kText, 1, u"1"},
      {u"max(1,2)*min(3,4)", kB, 1, kNum, 6, u"6"},
      {u"ABS(-2)+Sqr(9)", kB, 1, kNum, 5, u"5"},
      {u"$pi", kB, 1, kNum, M_PI, nullptr},
      {u"$NumOfField + $RecIndex*10 + $FieldIndex*100", kB, 2, kNum, 4 + 20 + 300, nullptr},
      {u"rgb(255, 1, 2) + cmyk(0, 0, 0, 1)", kB, 1, kNum, 255 + 256 + 2 * 65536, nullptr},
      {u"bitand(12, 10) + bitor(1, 2)*10 + bitxor(3, 1)*100", kB, 1, kNum, 8 + 30 + 200, nullptr},
      {u"bitnot(0)", kB, 1, kNum, -1, u"-1"},
      {u"and(1,0)+or(1,0)*2+xor(1,1)*4+eqv(0,0)*8+imp(0,0)*16+not(0)*32", kB, 1, kNum, 58, nullptr},
      {u"trunc(-2.7) + floor(2.7)*10 + ceil(2.1)*100", kB, 1, kNum, -2 + 20 + 300, nullptr},
      {u"round2(1.25, 1)", kB, 1, kNum, 1.3, u"1.3"},
      {u"Field_1", kB, 1, kFail, 0, nullptr},
      {u"1e20", kB, 1, kNum, 1e20, u"1.000000000000000e+20"},
  };
  for (const Row& row : rows) {
    // A new table per row keeps the field count fixed. The $NumOfField row relies on it: the
    // calculated field is the fourth, at index 3, so record 2 gives 4 + 2*10 + 3*100 = 324.
    CalcTable c;
    const Result r = Eval(c, row.def, row.syntax, row.record);
    const std::string what(row.def, row.def + std::char_traits<char16_t>::length(row.def));
    EXPECT_EQ(r.kind, row.kind) << what;
    EXPECT_NEAR(r.number, row.number, 1e-9) << what;
    if (row.text) {
      EXPECT_EQ(r.text, std::u16string(row.text)) << what;
    }
    // A failed evaluation sets the number to 0 but leaves the caller's text alone, so the marker
    // put there beforehand must still be present.
    if (row.kind == kFail) {
      EXPECT_EQ(r.text, u"(untouched)") << what;
    }
  }
}

// Checks the compiled token list itself: operands come before their operator, and the operator
// that binds weakest comes last.
TEST(KvtCalc, PostfixOrder) {
  CalcTable c;
  std::vector<__POLISH> tokens;
  // The last argument picks the syntax; this definition needs the extended one for >= and &&.
  ASSERT_EQ(KvtCalcParseText(&c.t, u"[Price] >= 100 && [Kind] = 3", tokens, 1), 1);
  // A one-character operator has its own character as kind, while >= and && have named constants.
  // Both comparisons are complete before kCalcOpAnd joins them.
  const int kinds[] = {kCalcTokField, kCalcTokNumber, kCalcOpGe, kCalcTokField, kCalcTokNumber, '=', kCalcOpAnd};
  // Must stop the test on a mismatch, because the loop below indexes kinds by the number of
  // tokens.
  ASSERT_EQ(tokens.size(), std::size(kinds));
  for (size_t i = 0; i < tokens.size(); ++i) EXPECT_EQ(tokens[i].kind, kinds[i]) << i;
  // Token field indexes count from 0, while a number in brackets counts from 1: [2] in
  // ExpressionTable reads Kind, which is index 1 here.
  EXPECT_EQ(tokens[0].field, 0);
  EXPECT_EQ(tokens[3].field, 1);

  // The same vector is passed again, and the sizes asserted below show that a parse replaces the
  // earlier tokens instead of appending to them.
  ASSERT_EQ(KvtCalcParseText(&c.t, u"-3+4", tokens, 0), 1);
  const double values[] = {0, 3, 0, 4};
  // A leading minus is compiled as a subtraction from an inserted 0, so -3+4 becomes 0 3 - 4 +,
  // which is (0-3)+4 = 1.
  const int kinds2[] = {kCalcTokNumber, kCalcTokNumber, '-', kCalcTokNumber, '+'};
  ASSERT_EQ(tokens.size(), std::size(kinds2));
  for (size_t i = 0; i < tokens.size(); ++i) EXPECT_EQ(tokens[i].kind, kinds2[i]) << i;
  EXPECT_EQ(tokens[1].value, values[1]);

  // The braces hold a field name, a link depth and an ordinal. A name that no field has does not
  // stop the parse: {Nobody} turns into a plain number token.
  ASSERT_EQ(KvtCalcParseText(&c.t, u"{Name,2,7} & {Nobody}", tokens, 0), 1);
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_EQ(tokens[0].kind, kCalcTokBraced);
  EXPECT_EQ(tokens[0].field, 2);
  EXPECT_EQ(tokens[0].linkDepth, 2);
  EXPECT_EQ(tokens[0].ordinal, 7);
  EXPECT_EQ(tokens[1].kind, kCalcTokNumber);
}

// Tests each limit on both sides, one definition just over it and one exactly at it, along with
// the syntax errors and the column reported for them.
TEST(KvtCalc, BadDefinitions) {
  // One operand plus 256 more makes 257, one too many. Operand n, counted from 0, stands at column
  // 2n, so the rejected one is at 2*256 = 512.
  const std::u16string ops257 = [] {
    std::u16string s = u"1";
    for (int i = 0; i < 256; ++i) s += u"+1";
    return s;
  }();
  // Dropping the leading "1+" leaves exactly 256 operands, which still compile and add up to 256.
  const std::u16string ops256 = ops257.substr(2);
  // Every ! counts as a token but adds no operand, so 2047 of them and the 1 make 2048 tokens
  // without touching the operand limit.
  const std::u16string tokens2048 = std::u16string(2047, u'!') + u"1";
  const std::u16string tokens2047 = std::u16string(2046, u'!') + u"1";
  const std::u16string name1024 = std::u16string(1024, u'a');
  const std::u16string name1023 = std::u16string(1023, u'a');
  // The limit of 255 applies to the characters between the quotes; the quotes themselves do not
  // count.
  const std::u16string text256 = u"'" + std::u16string(256, u'x') + u"'";
  const std::u16string text255 = u"'" + std::u16string(255, u'x') + u"'";
  // The scan gives up at kCalcMaxScanItems, so this is reported as too many tokens and not as an
  // unclosed parenthesis.
  const std::u16string parens = std::u16string(10000, u'(');
  struct Row {
    std::u16string def;
    int syntax;
    int reason;
    // Counted from 0 in UTF-16 units: in "1 + [2" the bracket is at 4. A negative value skips the
    // check.
    int column;
  } rows[] = {
      {u"1 + [2", kB, kCalcUnclosedBracket, 4},
      {u"<Price", kB, kCalcUnclosedBracket, 0},
      {u"{Price", kX, kCalcUnclosedBracket, 0},
      {u"'abc", kB, kCalcUnclosedQuote, 0},
      {u"\"abc\\", kB, kCalcTrailingEscape, 4},
      {u"1)", kB, kCalcUnmatchedClose, 1},
      {u"max(1,2", kB, kCalcUnclosedParen, 3},
      {u"", kB, kCalcEmpty, 0},
      {u" \t ", kB, kCalcEmpty, 0},
      {ops257, kB, kCalcTooManyOperands, 512},
      {tokens2048, kB, kCalcTooManyTokens, -1},
      {name1024, kB, kCalcTokenTooLong, 0},
      {text256, kX, kCalcTextTooLong, 0},
      {parens, kB, kCalcTooManyTokens, kCalcMaxScanItems},
      {ops256, kB, kCalcOk, 0},
      {tokens2047, kB, kCalcOk, 0},
      {name1023, kB, kCalcOk, 0},
      {text255, kB, kCalcOk, 0},
  };
  for (const Row& row : rows) {
    CalcTable c;
    // Read after the table has been built, so the growth measured below comes from the field and
    // its evaluation alone. The subtraction there is clamped, since an unsigned difference would
    // wrap if the heap had shrunk.
    const size_t heapBefore = HeapBytes();
    const int field = c.AddCalc(row.def.c_str(), row.syntax);
    const KvtCalcError error = KvtCalcGetError(c.t, field);
    // Definitions run to 10000 units, so a failure message shows the length and only the first 20.
    const std::string what = std::to_string(row.def.size()) + " units: " +
                             std::string(row.def.begin(), row.def.begin() + std::min<size_t>(row.def.size(), 20));
    EXPECT_EQ(error.reason, row.reason) << what;
    if (row.column >= 0) {
      EXPECT_EQ(error.column, row.column) << what;
    }
    EXPECT_EQ(KvtCalcHasCompiled(c.t, field), row.reason == kCalcOk ? 1 : 0) << what;
    // Starts at -1 so that the 0 expected after a failure proves the call wrote it.
    double number = -1;
    const int kind = KvtCalcFieldValue(c.t, field, 1, &number, nullptr);
    if (row.reason != kCalcOk) {
      EXPECT_EQ(kind, kFail) << what;
      EXPECT_EQ(number, 0) << what;
      EXPECT_EQ(c.t.GetDouble(field, 1), 0) << what;
    }
    // What a compiled field keeps and the evaluation buffers stay within a few megabytes.
    EXPECT_LT(HeapBytes() - std::min(HeapBytes(), heapBefore), size_t{8} << 20) << what;
  }
  // The largest accepted definitions must also evaluate in full, not merely compile.
  CalcTable c;
  const int text = c.AddCalc(text255.c_str(), kB, kFtString);
  EXPECT_EQ(c.t.GetTextString(text, 1), std::u16string(255, u'x'));
  const int sum = c.AddCalc(ops256.c_str(), kB);
  EXPECT_EQ(c.t.GetDouble(sum, 1), 256);
}

// A direct reference to the field itself fails outright, unlike a cycle through a second field,
// which is cut off at a nesting depth and still gives a number. An unknown variable compiles and
// fails only when evaluated.
TEST(KvtCalc, SelfReferenceAndUnknownVariableFail) {
  CalcTable c;
  const int self = c.AddCalc(u"[Self] + 1", kX, kFtReal, u"Self");
  double number = -1;
  EXPECT_EQ(KvtCalcFieldValue(c.t, self, 1, &number, nullptr), kFail);
  EXPECT_EQ(number, 0);
  const int unknown = c.AddCalc(u"$NoSuchVariableAnywhere1", kB);
  EXPECT_TRUE(KvtCalcHasCompiled(c.t, unknown));
  EXPECT_EQ(KvtCalcFieldValue(c.t, unknown, 1, &number, nullptr), kFail);
}

TEST(KvtCalc, UnknownVariablesTakeTableKeysButNotTheEnvironment) {
  CalcTable c;
  c.t.SetKey(u"Region", u"North");
  const int keyed = c.AddCalc(u"$Region & '-1'", kB, kFtString);
  EXPECT_EQ(c.t.GetTextString(keyed, 1), u"North-1");
  // HOME has to exist, otherwise the failure below would not show that the list of allowed names
  // is what blocks it.
  ASSERT_NE(getenv("HOME"), nullptr);
  const int home = c.AddCalc(u"$HOME", kB);  // not listed in CalcEnvNames
  double number = -1;
  EXPECT_EQ(KvtCalcFieldValue(c.t, home, 1, &number, nullptr), kFail);
}

TEST(KvtCalc, ListedEnvironmentVariablesAreTaken) {
  const char* home = getenv("HOME");
  ASSERT_NE(home, nullptr);
  // The settings hold while this object lives, so it is created before the table and stays until
  // the test ends.
  KvtDbSettingsScope settings("[SystemEnvMgr]\nCalcEnvNames=PATH, HOME\n");
  CalcTable c;
  const int field = c.AddCalc(u"$HOME", kB, kFtString);
  std::u16string text;
  double number = 0;
  ASSERT_EQ(KvtCalcFieldValue(c.t, field, 1, &number, &text), kText);
  // A variable's value is cut to 255 characters, so a longer HOME is expected shortened.
  EXPECT_EQ(text, std::u16string(home, home + std::min<size_t>(std::strlen(home), 255)));
}

// A field of the basic syntax compiles in the extended one when the setting
// asks for it.
TEST(KvtCalc, TheSettingChoosesTheExtendedSyntax) {
  {
    // This block runs under the default setting and closes before the setting is changed; the
    // basic syntax has no >=, so the field fails.
    CalcTable c;
    const int field = c.AddCalc(u"[Price] >= 100", kB);
    double number = -1;
    EXPECT_EQ(KvtCalcFieldValue(c.t, field, 1, &number, nullptr), kFail);
  }
  KvtDbSettingsScope settings("[SystemEnvMgr]\nDbCalcMode=1\n");
  CalcTable c;
  const int field = c.AddCalc(u"[Price] >= 100", kB);
  double number = -1;
  EXPECT_EQ(KvtCalcFieldValue(c.t, field, 1, &number, nullptr), kNum);
  EXPECT_EQ(number, 1);
  // A false comparison is a valid number 0, which the result kind tells apart from a failure that
  // also reports 0.
  EXPECT_EQ(KvtCalcFieldValue(c.t, field, 2, &number, nullptr), kNum);
  EXPECT_EQ(number, 0);
}

namespace {

// A table that belongs to a project, and services that answer for it.
struct ProjectTable : KvtDb {
  KvtMgr* project = nullptr;
  KvtMgr* GetMgr() const override { return project; }
};

// Answers with real values for one project and -1 for others. No row expects -1, so a query made
// for the wrong project shows up at once.
class ProjectViewServices : public KvtDbServices {
public:
  KvtMgr* project = nullptr;
  double GetDispScaleDenomi(KvtMgr* p) override { return p == project ? 25000 : -1; }
  double GetViewRotation(KvtMgr* p) override { return p == project ? 30 : -1; }
  // Says yes for every layer, so the 0 expected for $IsForeground must come from the table being
  // outside a layer.
  int IsProjectBaseLayer(KvtMgr*, KvtBase*) override { return 1; }
};

}  // namespace

// The record variables of a table: in a layer or not, its live records, the
// selection, and the view of its project (0 without one).
TEST(KvtCalc, RecordVariables) {
  // Provides a unique address to act as the project's identity. No KvtMgr is ever constructed
  // there, so the pointer may be compared but not dereferenced.
  alignas(16) static unsigned char projectStandIn[16];
  ProjectViewServices services;
  services.project = reinterpret_cast<KvtMgr*>(projectStandIn);
  // Declared after the services, so it is destroyed before the object it refers to.
  EngineServicesScope scope;
  scope.Set(&EngineServices::Db, &services);
  ProjectTable inProject;
  inProject.project = services.project;
  CalcTable free;
  for (KvtDb* table : {static_cast<KvtDb*>(&free.t), static_cast<KvtDb*>(&inProject)}) {
    // The plain table already comes with its two records; the project table starts empty and gets
    // three, so $NumOfRec tells them apart.
    if (table == &inProject) {
      inProject.AddFieldNamed(kFtReal, u"Price", 0, 16);
      inProject.SetRecordCount(3);
    }
    table->SetSelection({2});
    const bool project = table == &inProject;
    struct Row {
      const char16_t* def;
      int record;
      double value;
    } rows[] = {
        {u"$IsInData", 1, 0},
        {u"$IsForeground", 1, 0},  // a table outside a layer is never the current layer
        {u"$NumOfRec", 1, project ? 3.0 : 2.0},
        {u"$IsSelected", 1, 0},
        {u"$IsSelected", 2, 1},
        {u"$DispScaleDenomi", 1, project ? 25000.0 : 0.0},
        {u"$ViewRot", 1, project ? 30.0 : 0.0},
    };
    for (const Row& row : rows) {
      const int field = AddCalcField(*table, row.def, kB);
      double number = -1;
      // Without a project the view variables are still numbers with value 0, not failures.
      EXPECT_EQ(KvtCalcFieldValue(*table, field, row.record, &number, nullptr), kNum)
          << std::string(row.def, row.def + std::char_traits<char16_t>::length(row.def));
      EXPECT_EQ(number, row.value) << std::string(row.def, row.def + std::char_traits<char16_t>::length(row.def))
                                   << " project " << project;
    }
  }
}

// Feeds random, mostly malformed definitions through compile and evaluation, and checks only what
// must hold for all of them: matching error state, a known kind, 0 on failure and a bounded text.
TEST(KvtCalc, RandomExpressionsCompileAndEvaluateSafely) {
  const char16_t* pieces[] = {
      u"[1]", u"[2]", u"[9]", u"[Price]", u"<Name>", u"[Calc]", u"{Name,1,2}", u"{Kind,300,9}", u"1e-5", u"2.5",
      u"0", u"'t'", u"\"a\\n\"", u"'", u"$PI", u"$Nope", u"$NumOfRec", u"abs", u"roundx", u"cond", u"mod",
      u"max", u"eq", u"bitnot", u"rgb", u"(", u"(", u")", u",", u"+", u"-", u"*", u"/", u"^", u"&", u"&&", u"||",
      u"=", u"<", u">", u">=", u"!=", u"<>", u"!", u" ", u"_", u"[", u"{", u"\\", u"\xD83D\xDE00",
      u"DBLookup", u"MultiLink", u"FieldData", u"SearchField", u"EnvStr", u"filedir", u"SearchPath", u"NumOfPage",
      u"M2CodeRel", u"DmCodeRel", u"ArcPos", u"NodeArc", u"$DBTitle", u"$PrjFolder", u"{Name,3,1}"};
  // The fixed seed repeats the same definitions on each run with the same standard library, so a
  // failing round can be reproduced.
  std::mt19937 random(36);
  // The distribution includes both ends, hence the - 1.
  std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(1, 40);
  CalcTable c;
  // Named Calc so that the piece [Calc] makes the field refer to itself.
  const int field = c.AddCalc(u"1", kB, kFtString, u"Calc");
  for (int round = 0; round < 4000; ++round) {
    std::u16string def;
    // Pieces are joined without separators, so neighbours can merge into new names or leave quotes
    // and brackets open.
    for (int n = length(random); n > 0; --n) def += pieces[pick(random)];
    KvtDbField* f = c.t.GetField(field);
    // Alternates between two calculation kinds, so both get half of the rounds.
    f->CalcKind = (round & 1) ? 3 : 1;
    f->SetCalcText(def.c_str());
    const int compiled = KvtCalcCompileField(c.t, field);
    EXPECT_EQ(compiled != 0, KvtCalcGetError(c.t, field).reason == kCalcOk);
    double number = -1;
    std::u16string text;
    const int kind = KvtCalcFieldValue(c.t, field, 1 + (round & 1), &number, &text);
    ASSERT_TRUE(kind == kFail || kind == kNum || kind == kText);
    if (kind == kFail) {
      EXPECT_EQ(number, 0);
    }
    // The capacity itself is never reached; the longest text is one unit shorter, as
    // JoinedTextsAreCutToTheValueLength also expects.
    EXPECT_LT(text.size(), static_cast<size_t>(KvtCalcTextCapacity()));
    // This holds in one direction only: a definition that compiles may still fail, for example on
    // an unknown variable.
    if (!compiled) {
      EXPECT_EQ(kind, kFail);
    }
  }
}

TEST(KvtCalc, JoinedTextsAreCutToTheValueLength) {
  const std::u16string part = u"'" + std::u16string(255, u'x') + u"'";
  std::u16string def = part;
  // Gives 81 operands of 255 units each, 20655 in all, far below the operand limit, so only the
  // value length can cut the result.
  for (int i = 0; i < 80; ++i) def += u" & " + part;
  CalcTable c;
  const int field = c.AddCalc(def.c_str(), kB, kFtString);
  std::u16string text;
  double number = 0;
  ASSERT_EQ(KvtCalcFieldValue(c.t, field, 1, &number, &text), kText);
  // Taking the smaller value keeps the check right whether or not the capacity exceeds the 20655
  // units joined.
  EXPECT_EQ(text.size(), static_cast<size_t>(std::min(KvtCalcTextCapacity() - 1, 81 * 255)));
}

namespace {

// Counts every value request that reaches the services.
class CountingServices : public KvtDbServices {
public:
  int calls = 0;
  // Counts and then forwards to the base class, so results stay the same while nested field reads
  // become visible.
  int CalcFieldValue(KvtDb& table, int field, int record, double* number, std::u16string* text) override {
    ++calls;
    return KvtDbServices::CalcFieldValue(table, field, record, number, text);
  }
};

}  // namespace

// A and B refer to each other, so evaluation descends until the nesting limit, where the reference
// contributes 0. Eleven levels each add 1, giving 11. If both reads of a reference ran the nested
// field again, the work would double per level, to about 2048.
TEST(KvtCalc, CycleOfTwoFieldsNestsElevenTimesWithoutDoubling) {
  CountingServices counting;
  EngineServicesScope scope;
  scope.Set(&EngineServices::Db, &counting);
  CalcTable c;
  // B does not exist yet when A is added, so A has to be compiled again once it does.
  const int a = c.AddCalc(u"[B] + 1", kX, kFtReal, u"A");
  c.AddCalc(u"[A] + 1", kX, kFtReal, u"B");
  KvtCalcCompileField(c.t, a);  // kB exists now
  double number = 0;
  EXPECT_EQ(KvtCalcFieldValue(c.t, a, 1, &number, nullptr), kNum);
  EXPECT_EQ(number, 11);
  // Two reads per reference (number and text), each nested evaluation run once.
  EXPECT_LE(counting.calls, 2 * 12);
  counting.calls = 0;
  EXPECT_EQ(c.t.GetDouble(a, 1), 11);
  // Allows one call more than above, for the outer request made through GetDouble.
  EXPECT_LE(counting.calls, 2 * 12 + 1);
}

// Four threads evaluate the same cycle at once. With a shared nesting counter they would use up
// each other's depth and some results would fall below 11.
TEST(KvtCalc, NestingIsCountedPerThread) {
  CalcTable c;
  const int a = c.AddCalc(u"[B] + 1", kX, kFtReal, u"A");
  c.AddCalc(u"[A] + 1", kX, kFtReal, u"B");
  // Done before the threads start, so they share a field that is already compiled.
  KvtCalcCompileField(c.t, a);
  std::vector<std::thread> threads;
  std::vector<double> results(4, -1);
  for (size_t i = 0; i < results.size(); ++i) {
    // The index is captured by value because the loop goes on changing it; each thread writes only
    // its own element, so no lock is needed.
    threads.emplace_back([&, i] {
      for (int k = 0; k < 20; ++k) {
        double number = 0;
        KvtCalcFieldValue(c.t, a, 1, &number, nullptr);
        // Stores the first result and afterwards only wrong ones, so a single bad value in 20
        // rounds is not overwritten by a later 11.
        if (k == 0 || number != 11) results[i] = number;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (double r : results) EXPECT_EQ(r, 11);
}

TEST(KvtCalc, NestedFieldGivesTheSameNumberAndText) {
  CalcTable c;
  c.AddCalc(u"[Price] / 3", kX, kFtReal, u"Third");
  const int outer = c.AddCalc(u"[Third] & '|' & [Third]*3", kX, kFtString, u"Outer");
  std::u16string text;
  double number = 0;
  ASSERT_EQ(KvtCalcFieldValue(c.t, outer, 1, &number, &text), kText);
  // Field 3 is Third, the first one added after the table's own three. The joined text must use
  // its display form, whatever number of decimals that has.
  EXPECT_EQ(text, c.t.GetDispTextString(3, 1) + u"|150");
  // The & operator joins texts and adds their numbers: 150/3 = 50, the bar counts 0, and 50*3 =
  // 150, so 200 in all.
  EXPECT_EQ(number, 50 + 150);
}

TEST(KvtCalc, Vocabulary) {
  ASSERT_NE(KvtCalcFindFunction(u"aBs"), nullptr);
  EXPECT_EQ(KvtCalcFindFunction(u"aBs")->code, 1);
  EXPECT_EQ(KvtCalcFindFunction(u"sqrt")->code, KvtCalcFindFunction(u"SQR")->code);
  EXPECT_EQ(KvtCalcFindFunction(u"datetime")->argc, 6);
  EXPECT_EQ(KvtCalcFindFunction(u"cond")->result, kCalcResultCopied);
  // Lookup ignores case but needs the whole name; neither a longer nor a shorter one matches.
  EXPECT_EQ(KvtCalcFindFunction(u"abs2"), nullptr);
  EXPECT_EQ(KvtCalcFindFunction(u"ab"), nullptr);
  ASSERT_NE(KvtCalcFindVariable(u"$pi"), nullptr);
  EXPECT_EQ(KvtCalcFindVariable(u"$pi")->code, 38);
  EXPECT_EQ(KvtCalcFindVariable(u"$DBFolder")->code, 58);
  EXPECT_EQ(KvtCalcFindVariable(u"$DBTitle")->kind, kCalcTokTextVar);
  EXPECT_EQ(KvtCalcFindVariable(u"$PI2"), nullptr);
  // These codes must stay without a function. Functions and variables are numbered separately: 38
  // is free here, yet it is the variable $pi.
  const int unused[] = {37, 38, 39, 84, 99, 115, 120, 121, 124, 149, 154, 200, 202, 249, 251, 259, 265, 269, 275, 300, 314, 319};
  for (int code : unused) EXPECT_EQ(KvtCalcFunctionByCode(code), nullptr) << code;
  for (int code = 1; code <= 72; ++code) {
    // A variable's code is looked up together with its kind, so each code from 1 to 72 may be
    // either a number or a text variable.
    const bool listed = KvtCalcVariableByCode(code, kCalcTokNumVar) || KvtCalcVariableByCode(code, kCalcTokTextVar);
    EXPECT_TRUE(listed) << code;
  }
}

TEST(KvtCalc, NumberForms) {
  // The sum is slightly above 0.3 in binary; formatting hides that, while the = operator in
  // ExpressionTable still sees the difference.
  EXPECT_EQ(CalcFormatNumber(0.1 + 0.2), u"0.3");
  EXPECT_EQ(CalcFormatNumber(-0.0), u"0");
  EXPECT_EQ(CalcFormatNumber(1.5e-11), u"1.500000000000000e-11");
  EXPECT_EQ(CalcCanonicalNumber(0.1 + 0.2), CalcCanonicalNumber(0.3));
  // Halves round away from zero. Values out of range stop at the nearest limit of the integer
  // type, and NaN becomes 0.
  EXPECT_EQ(HxRound64(2.5), 3);
  EXPECT_EQ(HxRound64(-2.5), -3);
  EXPECT_EQ(HxRound64(1e300), INT64_MAX);
  EXPECT_EQ(HxRound64(-1e300), INT64_MIN);
  EXPECT_EQ(HxRound64(NAN), 0);
  EXPECT_EQ(CalcRound32(-1e12), INT32_MIN);
}
