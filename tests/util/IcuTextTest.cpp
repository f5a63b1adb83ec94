// The text, date and sort code reaches ICU through its C functions, opened on
// first use. Judged here by ICU's own C++ interfaces called directly, on the
// same inputs: regular expression matches, locale comparison, dates and
// times, and every character's case and width as the library answers them.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unicode/coll.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/regex.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/uchar.h>
#include <unicode/uvernum.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/lazy/LazyLibrary.h"
#include "util/HxCharWidth.h"
#include "util/HxDateText.h"
#include "util/HxRegExpression.h"
#include "util/HxTextMatch.h"
#include "util/HxTiming.h"
#include "util/HxWideText.h"

namespace {

// Copies by length, since ICU's buffer need not end in a NUL.
std::u16string IcuTextOf(const icu::UnicodeString& s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s.getBuffer()), static_cast<size_t>(s.length()));
}

// What ICU's matcher answers: found, start and length of the match (mode 0
// a search, 1 anchored at the start, else the whole text).
struct IcuJudgedMatch {
  // Start and length stay 0 unless a match is found.
  bool found = false;
  int start = 0, length = 0;
};
IcuJudgedMatch JudgeMatch(const std::u16string& pattern, const std::u16string& text, int mode) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError pe;
  std::unique_ptr<icu::RegexPattern> p(icu::RegexPattern::compile(icu::UnicodeString(pattern.data(), int32_t(pattern.size())), 0, pe, status));
  EXPECT_TRUE(U_SUCCESS(status));
  // Kept in a named variable because the matcher refers to this string without copying it; it must
  // live as long as m.
  const icu::UnicodeString t(text.data(), int32_t(text.size()));
  std::unique_ptr<icu::RegexMatcher> m(p->matcher(t, status));
  IcuJudgedMatch j;
  j.found = mode == 0 ? m->find(0, status) : mode == 1 ? m->lookingAt(status) : m->matches(status);
  if (j.found) {
    // Positions count UTF-16 units, so "." on U+1F600 gives length 2.
    j.start = m->start(status);
    j.length = m->end(status) - j.start;
  }
  return j;
}

// Runs 12 patterns on 12 texts in 3 modes. Some pairs depend on the engine's order of attempts:
// "(a|ab)(c|bcd)" on "abcd" takes "a" first, then "bcd", for a match of length 4.
TEST(IcuText, RegularExpressionsMatchAsIcuDoes) {
  const std::vector<std::u16string> patterns = {u"",         u"a+",           u"(?i)STRASSE", u"\\p{Han}+",
                                                u"^\\w+$",   u"[ぁ-ん]+",     u"\\d{3}-\\d{4}", u"(a|ab)(c|bcd)",
                                                u"\\bcat\\b", u"(?i)ǅ",        u"\\X",          u"."};
  const std::vector<std::u16string> texts = {u"",       u"aaa",      u"strasse",  u"東京123", u"〒160-0022",
                                             u"abcd",   u"a cat sat", u"ǆ",        u"e\u0301x", u"\U0001F600",
                                             u"とうきょう", u"ab"};
  for (const auto& pattern : patterns) {
    HxRegExpression re;
    ASSERT_EQ(re.SetPattern(pattern), 1);
    for (const auto& text : texts)
      for (int mode = 0; mode < 3; ++mode) {
        const IcuJudgedMatch j = JudgeMatch(pattern, text, mode);
        EXPECT_EQ(re.Match(text, mode), j.found ? 1 : 0) << mode;
        // Finding nothing is an ordinary answer, not a failure, so this stays 0 in both cases.
        EXPECT_EQ(re.LastMatchFailed(), 0);
        if (mode != 0) continue;
        // Match takes its mode as an argument, while IsMatch uses the one set on the object. The
        // start and length below belong to this IsMatch call.
        re.SetMode(0);
        // IsMatch answers 0 for an empty text even where ICU finds an empty match, as the pattern
        // "" does; Match above reports that match.
        EXPECT_EQ(re.IsMatch(text), text.empty() ? 0 : (j.found ? 1 : 0));
        if (!text.empty() && j.found) {
          EXPECT_EQ(re.GetMatchStart(), j.start);
          EXPECT_EQ(re.GetMatchLength(), j.length);
        }
      }
  }
}

// The locale comparison's collator: the user's locale, root for C/POSIX,
// identical strength with normalisation.
int JudgeCompare(const std::u16string& a, const std::u16string& b) {
  icu::Locale loc = icu::Locale::getDefault();
  if (std::string(loc.getVariant()) == "POSIX" || *loc.getLanguage() == 0) loc = icu::Locale::getRoot();
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(loc, status));
  // Normalisation lets composed and decomposed spellings compare as equal, such as "café" with
  // U+00E9 and "cafe" followed by U+0301.
  c->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
  // Identical strength adds a last comparison by code point, so texts that tie on all other levels
  // but are not canonically equivalent still get an order.
  c->setAttribute(UCOL_STRENGTH, UCOL_IDENTICAL, status);
  const UCollationResult r = c->compare(a.data(), int32_t(a.size()), b.data(), int32_t(b.size()), status);
  // 1, 2 and 3 mean less, equal and greater, the values HxCompareText returns.
  return r == UCOL_LESS ? 1 : r == UCOL_EQUAL ? 2 : 3;
}

// Decomposes first, because a composed "é" is a single letter and its accent could not be dropped
// by itself. What remains is composed again, so "café" becomes "cafe".
std::u16string WithoutMarks(const std::u16string& s) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  const icu::UnicodeString d = nfd->normalize(icu::UnicodeString(s.data(), int32_t(s.size())), status);
  icu::UnicodeString kept;
  for (int32_t i = 0; i < d.length();) {
    const UChar32 c = d.char32At(i);
    if (u_charType(c) != U_NON_SPACING_MARK) kept.append(c);
    // Steps by one or two units according to the code point. A lone surrogate is read as itself,
    // counts one unit and is kept.
    i += U16_LENGTH(c);
  }
  return IcuTextOf(nfc->normalize(kept, status));
}

TEST(IcuText, LocaleComparisonCollatesAsIcuDoes) {
  // Every word meets every word, itself included, so both orders of each pair are checked. The
  // last word ends in an unpaired surrogate, which a string literal cannot spell, so it is built
  // from single units.
  const std::vector<std::u16string> words = {u"a",     u"B",    u"b",      u"café",  u"cafe",    u"cafe\u0301",
                                             u"Äpfel", u"apfel", u"ｱｲｳ",    u"アイウ", u"あいう",   u"東京",
                                             u"京都",  u"",     u"co-op",  u"coop",  u"\U0001F600", std::u16string{u'z', char16_t(0xD800)}};
  for (const auto& a : words)
    for (const auto& b : words) {
      EXPECT_EQ(HxCompareText(a.c_str(), b.c_str(), 0), JudgeCompare(a, b));
      // Ignoring marks must give the same answer as comparing the two texts with their marks taken
      // out.
      EXPECT_EQ(HxCompareText(a.c_str(), b.c_str(), HX_CMP_IGNORENONSPACE), JudgeCompare(WithoutMarks(a), WithoutMarks(b)));
    }
}

TEST(IcuText, DatesAndTimesReadAsIcuWritesThem) {
  auto judge = [](double ole, bool date) {
    std::unique_ptr<icu::DateFormat> f(date ? icu::DateFormat::createDateInstance(icu::DateFormat::kLong)
                                            : icu::DateFormat::createTimeInstance(icu::DateFormat::kMedium));
    // An OLE date carries no time zone; formatting in the machine's own zone would shift the
    // expected text.
    f->adoptTimeZone(icu::TimeZone::createTimeZone("GMT"));
    icu::UnicodeString out;
    // ICU counts milliseconds from 1970, which is OLE day 25569. For 36526.25 the difference is
    // 10957.25 days, that is 1 January 2000, 06:00.
    f->format((HxOleDateToSeconds(ole) - 25569.0 * 86400.0) * 1000.0, out);
    return IcuTextOf(out);
  };
  for (const double ole : {0.0, 1.5, 36526.25, 45352.999, 2958465.5, -657434.0}) {
    EXPECT_EQ(HxLongDateText(ole), judge(ole, true)) << ole;
    EXPECT_EQ(HxTimeText(ole), judge(ole, false)) << ole;
  }
  std::unique_ptr<icu::DateFormat> f(icu::DateFormat::createDateInstance(icu::DateFormat::kLong));
  icu::UnicodeString pattern;
  dynamic_cast<icu::SimpleDateFormat&>(*f).toPattern(pattern);
  EXPECT_EQ(HxLongDatePicture(), IcuTextOf(pattern));
  // Guards against the comparison above passing because both sides are empty.
  EXPECT_FALSE(HxLongDatePicture().empty());
}

// Every character of the basic plane changes case, and every code point has
// the width, that the library itself gives.
TEST(IcuText, CaseAndWidthOfEveryCharacterAreTheLibrarys) {
  // The library file name ends in the ICU version, so the one loaded matches the headers of this
  // build.
  void* uc = dlopen("libicuuc.so." U_ICU_VERSION_SHORT, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(uc, nullptr) << dlerror();
  // ICU normally exports its C functions with a version suffix, so the plain name would not be
  // found by dlsym.
  const auto lower = reinterpret_cast<UChar32 (*)(UChar32)>(dlsym(uc, KVT_LAZY_NAME(u_tolower)));
  const auto upper = reinterpret_cast<UChar32 (*)(UChar32)>(dlsym(uc, KVT_LAZY_NAME(u_toupper)));
  const auto property = reinterpret_cast<int32_t (*)(UChar32, UProperty)>(dlsym(uc, KVT_LAZY_NAME(u_getIntPropertyValue)));
  ASSERT_TRUE(lower && upper && property);
  int changed = 0;
  // The counter is wider than 16 bits; a char16_t could never exceed 0xFFFF and the loop would not
  // end.
  for (char32_t c = 0x80; c <= 0xFFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const char16_t u = static_cast<char16_t>(c);
    const UChar32 l = lower(UChar32(c)), h = upper(UChar32(c));
    // A mapping beyond 0xFFFF does not fit the 16-bit result, so the character is then expected
    // back unchanged.
    ASSERT_EQ(HxToLowerSimple(u), l <= 0xFFFF ? char16_t(l) : u) << int(c);
    ASSERT_EQ(HxToUpperSimple(u), h <= 0xFFFF ? char16_t(h) : u) << int(c);
    changed += HxToLowerSimple(u) != u;
  }
  // Shows that the loop met real case changes and did not just compare characters with themselves.
  EXPECT_GT(changed, 1000);
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0x20 && c < 0x7F) continue;
    const int32_t w = property(UChar32(c), UCHAR_EAST_ASIAN_WIDTH);
    // Ambiguous width counts as full: U+3042 (wide) and U+00A1 (ambiguous) give 1, the half-width
    // U+FF71 gives 0.
    ASSERT_EQ(HxIsFullWidthCodePoint(c), w == U_EA_WIDE || w == U_EA_FULLWIDTH || w == U_EA_AMBIGUOUS ? 1 : 0) << int(c);
  }
  // The three function pointers are invalid from here on.
  dlclose(uc);
}

}  // namespace
