/*
 * Pins down the text a printf-like formatter produces for UTF-16 and narrow formats, and which
 * argument types it accepts. Expected results are either written out or taken from the C library's
 * snprintf for the same specification. Literal formats are checked against their arguments when
 * the call compiles; formats built at run time are wrapped explicitly and checked during the call,
 * which ends the process on a misfit. The last tests cover both checks.
 */
#include "util/HxFormat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// Brings a result down to char for comparison with snprintf. Anything outside ASCII becomes '?',
// which no expected number contains, so a stray character shows up as a mismatch.
std::string Narrow(const std::u16string& s) {
  std::string r;
  for (char16_t c : s) r.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return r;
}

}  // namespace

TEST(HxFormat, IntegerTable) {
  EXPECT_EQ(HxFormat(u"%5d", 42), u"   42");
  EXPECT_EQ(HxFormat(u"%-5d|", 42), u"42   |");
  EXPECT_EQ(HxFormat(u"%04d", 7), u"0007");
  // The width counts the sign, so only two zeros are added.
  EXPECT_EQ(HxFormat(u"%04d", -7), u"-007");
  // The blank flag reserves the place of a plus sign, which gives two blanks: one from the format
  // and one from the flag.
  EXPECT_EQ(HxFormat(u"%+d % d", 3, 3), u"+3  3");
  EXPECT_EQ(HxFormat(u"%i %u", -1, 4294967295u), u"-1 4294967295");
  EXPECT_EQ(HxFormat(u"%x %X %#x %o", 255, 255, 255, 8), u"ff FF 0xff 10");
  EXPECT_EQ(HxFormat(u"%.3d", 5), u"005");
  EXPECT_EQ(HxFormat(u"%08X", 0xC0FFEEu), u"00C0FFEE");
}

TEST(HxFormat, LengthModifiersTakeTheArgumentSizeTheyName) {
  EXPECT_EQ(HxFormat(u"%I64X", static_cast<uint64_t>(0x123456789ABCDEF0ull)), u"123456789ABCDEF0");
  EXPECT_EQ(HxFormat(u"%I64d", static_cast<int64_t>(-9000000000ll)), u"-9000000000");
  EXPECT_EQ(HxFormat(u"%I64u", static_cast<uint64_t>(18446744073709551615ull)), u"18446744073709551615");
  EXPECT_EQ(HxFormat(u"%lld|%llu", -5ll, 5ull), u"-5|5");
  // 'l' is 32 bits, as long is in the stored world.
  EXPECT_EQ(HxFormat(u"%lX %ld %lu", static_cast<uint32_t>(0xFFFFFFFFu), static_cast<int32_t>(-2), 7u),
            u"FFFFFFFF -2 7");
  // The values are cut to the named size: 70000 - 65536 = 4464 for 16 bits, and 300 - 256 = 44 for
  // 8 bits.
  EXPECT_EQ(HxFormat(u"%hd %hu %hhd", 70000, 70000, 300), u"4464 4464 44");
  EXPECT_EQ(HxFormat(u"%zu %Iu %I32d", static_cast<size_t>(1) << 40, static_cast<size_t>(3), -4),
            u"1099511627776 3 -4");
}

TEST(HxFormat, TextArgumentsWideAndNarrow) {
  EXPECT_EQ(HxFormat(u"[%s]", u"地図"), u"[地図]");
  EXPECT_EQ(HxFormat(u"[%ls|%ws]", u"a", u"b"), u"[a|b]");
  EXPECT_EQ(HxFormat(u"[%hs|%S]", "narrow", "N"), u"[narrow|N]");
  // Narrow text is read as UTF-8: the two bytes C3 A9 become the one character é.
  EXPECT_EQ(HxFormat(u"[%hs]", "caf\xC3\xA9"), u"[café]");
  EXPECT_EQ(HxFormat(u"[%6s|%-6s]", u"ab", u"cd"), u"[    ab|cd    ]");
  EXPECT_EQ(HxFormat(u"[%.2s]", u"abcdef"), u"[ab]");
  // The stars take width 5 and precision 1 in that order, before the text: one character is kept
  // and four blanks are put before it.
  EXPECT_EQ(HxFormat(u"[%*.*s]", 5, 1, u"xyz"), u"[    x]");
  EXPECT_EQ(HxFormat(u"[%s]", static_cast<const char16_t*>(nullptr)), u"[(null)]");
  EXPECT_EQ(HxFormat(u"%c%c%hc%C", u'地', u'A', 'b', 'c'), u"地Abc");
}

TEST(HxFormat, PrecisionLimitsTextWithoutTerminator) {
  const char16_t field[3] = {u'a', u'b', u'c'};  // fixed field, no terminator
  // The precision has to bound the search for the terminator too; measuring the whole text first
  // would read past the array.
  EXPECT_EQ(HxFormat(u"%.3s", field), u"abc");
}

TEST(HxFormat, FloatingConversionsMatchTheCLibrary) {
  // Each format is held in both widths because snprintf takes the narrow one. 2.5 without decimals
  // lies exactly halfway, so the way ties are rounded has to agree as well.
  struct Case { const char16_t* wide; const char* narrow; double v; };
  const Case cases[] = {
    {u"%20.15e", "%20.15e", 1234.5678},
    {u"%e", "%e", 1e-300},
    {u"%E", "%E", -6.02214076e23},
    {u"%f", "%f", 0.1},
    {u"%.0f", "%.0f", 2.5},
    {u"%.3f", "%.3f", 1.0005},
    {u"%g", "%g", 1e-5},
    {u"%G", "%G", 123456789.0},
    {u"%#.0f", "%#.0f", 3.0},
    {u"%+010.2f", "%+010.2f", -3.14159},
    {u"%-10.1f|", "%-10.1f|", 2.25},
  };
  for (const Case& c : cases) {
    char expect[128];
    std::snprintf(expect, sizeof expect, c.narrow, c.v);
    EXPECT_EQ(Narrow(HxFormat(HxRuntimeFormat(c.wide), c.v)), expect) << c.narrow;
  }
  EXPECT_EQ(HxFormat(u"%20.15e", 1234.5678), u"1.234567800000000e+03");
  EXPECT_EQ(HxFormat(u"%e", 1.0), u"1.000000e+00");
}

TEST(HxFormat, StarWidthAndPrecision) {
  EXPECT_EQ(HxFormat(u"%*d", 6, 12), u"    12");
  // A negative width from a star means left alignment in a field of its absolute value, here 6.
  EXPECT_EQ(HxFormat(u"%*d|", -6, 12), u"12    |");
  EXPECT_EQ(HxFormat(u"%.*f", 2, 3.14159), u"3.14");
  EXPECT_EQ(HxFormat(u"%.*f", -1, 1.5), u"1.500000");  // negative precision: as if absent
}

TEST(HxFormat, FormatBuiltAtRunTime) {
  // The doubled percent gives a single one and %d gives 3, so the result is itself a format. Such
  // text is unknown to the compiler and has to go through HxRuntimeFormat.
  const std::u16string fmt = HxFormat(u"%%.%df", 3);
  EXPECT_EQ(fmt, u"%.3f");
  EXPECT_EQ(HxFormat(HxRuntimeFormat(fmt), 2.0 / 3.0), u"0.667");
  const std::u16string fmt2 = HxFormat(u"%%0%d.%df", 7, 2);
  EXPECT_EQ(HxFormat(HxRuntimeFormat(fmt2), 3.14159), u"0003.14");
}

TEST(HxFormat, PercentPointerAndUnknownConversions) {
  EXPECT_EQ(HxFormat(u"100%%"), u"100%");
  // A pointer is written as 16 upper-case hexadecimal digits with leading zeros and no prefix.
  EXPECT_EQ(HxFormat(u"%p", reinterpret_cast<void*>(static_cast<uintptr_t>(0x12FF7C))), u"000000000012FF7C");
  // An unknown conversion and a lone percent at the end are copied as they stand.
  EXPECT_EQ(HxFormat(u"%q|%"), u"%q|%");
  EXPECT_EQ(HxFormat(nullptr), u"");
}

TEST(HxFormat, AppendAndBuffer) {
  std::u16string s = u"x=";
  HxAppendFormat(s, u"%d", 5);
  EXPECT_EQ(s, u"x=5");

  char16_t buf[6];
  // Five digits and the terminator fill the six units exactly. One digit more returns -1, but the
  // buffer still holds a terminated beginning.
  EXPECT_EQ(HxFormatBuffer(buf, 6, u"%d", 12345), 5);
  EXPECT_EQ(std::u16string(buf), u"12345");
  EXPECT_EQ(HxFormatBuffer(buf, 6, u"%d", 123456), -1);
  EXPECT_EQ(std::u16string(buf), u"12345");  // cut and terminated
}

TEST(HxFormat, NarrowFormats) {
  EXPECT_EQ(HxFormatA("%s=%5.2f", "pi", 3.14159), "pi= 3.14");
  // In a narrow format %S takes wide text, the reverse of its meaning in a wide one, and the
  // character comes out as its three UTF-8 bytes.
  EXPECT_EQ(HxFormatA("[%ls|%S]", u"地", u"b"), "[\xE5\x9C\xB0|b]");
  EXPECT_EQ(HxFormatA("%I64d", static_cast<int64_t>(1) << 40), "1099511627776");
}

TEST(HxFormat, HugeWidthsAndPrecisionsAreBounded) {
  EXPECT_EQ(HxFormat(u"%*d", 2000000000, 1).size(), size_t{1} << 20);
  // Width and precision are each capped at 1048576, whether they come from a star or from digits
  // in the format. The 2 counts the leading digit and the point before the decimals.
  EXPECT_EQ(HxFormat(u"%.*f", 2000000000, 1.0).size(), 2 + (size_t{1} << 20));
  EXPECT_EQ(HxFormat(u"%2000000000d", 1).size(), size_t{1} << 20);
}

TEST(HxFormat, IntegerAndFloatSpecsAgreeWithTheCLibraryAcrossFlags) {
  const char* flags[] = {"", "-", "+", " ", "#", "0", "-+", "+0", "#0", " 0"};
  const char* sizes[] = {"", "5", "12", ".3", "8.4", "01"};
  const char convInt[] = {'d', 'u', 'x', 'X', 'o'};
  const char convFloat[] = {'e', 'E', 'f', 'g', 'G'};
  // The smallest int is written as a subtraction because 2147483648 does not fit an int, so
  // negating it would give a wider type.
  const int ints[] = {0, 1, -1, 42, -12345, 2147483647, -2147483647 - 1};
  const double doubles[] = {0.0, -0.0, 1.5, -2.25, 123456.789, 1e-7, 6.02e23};
  for (const char* f : flags) {
    for (const char* s : sizes) {
      for (char c : convInt) {
        const std::string spec = std::string("%") + f + s + c;
        const std::u16string wide(spec.begin(), spec.end());
        for (int v : ints) {
          char expect[64];
          std::snprintf(expect, sizeof expect, spec.c_str(), v);
          ASSERT_EQ(Narrow(HxFormat(HxRuntimeFormat(wide), v)), expect) << spec << " " << v;
        }
      }
      for (char c : convFloat) {
        const std::string spec = std::string("%") + f + s + c;
        const std::u16string wide(spec.begin(), spec.end());
        for (double v : doubles) {
          // The longest text is 6.02e23 under %f: 24 digits, a point, six decimals and at most a
          // sign, 32 characters in all.
          char expect[64];
          std::snprintf(expect, sizeof expect, spec.c_str(), v);
          ASSERT_EQ(Narrow(HxFormat(HxRuntimeFormat(wide), v)), expect) << spec << " " << v;
        }
      }
    }
  }
}

namespace {

// The check a literal format gets when the call compiles, for argument types A.
template <class... A, class C>
constexpr int Misfit(const C* format) {
  // The extra entry keeps the array from having size zero when there are no arguments. The count
  // passed on leaves it out.
  constexpr hx_format::ArgKind kinds[] = {hx_format::KindOf<A>()..., hx_format::ArgKind::Other};
  return hx_format::FirstMisfit<C>(format, kinds, static_cast<int>(sizeof...(A)));
}

// Colour passes for %d below, while Wide64 with its 64-bit base is refused for %x.
enum Colour { kRed };
enum class Wide64 : int64_t { kOne };

}  // namespace

// The checks are made while compiling, so a wrong answer stops the build and not the test run. A
// result of -1 means that every argument fits and none is left over.
TEST(HxFormat, ArgumentsAreCheckedAgainstTheFormat) {
  // Fitting arguments: promotions as in a C variadic call.
  static_assert(Misfit<int, unsigned, short, char16_t, bool, Colour>(u"%d %u %hd %c %x %d") == -1);
  static_assert(Misfit<int64_t, uint64_t, size_t, long long>(u"%I64d %I64u %zu %lld") == -1);
  static_assert(Misfit<float, double, long double>(u"%f %g %Lf") == -1);
  static_assert(Misfit<const char16_t*, const char*, const char*, std::nullptr_t>(u"%s %hs %S %s") == -1);
  // Each star uses up an int of its own, so the double is the third argument; %p accepts both the
  // void and the char pointer.
  static_assert(Misfit<int, int, double, const void*, const char*>(u"%*.*f %p %p") == -1);
  static_assert(Misfit<>(u"100%% %q done") == -1);  // unknown conversions read nothing
  static_assert(Misfit<const char*, const char16_t*>("%s %ls") == -1);
  static_assert(Misfit<>(static_cast<const char16_t*>(nullptr)) == -1);
  // Misfits: the index of the first argument that does not fit.
  static_assert(Misfit<int64_t>(u"%d") == 0);                 // 64 bits for 32
  static_assert(Misfit<int>(u"%I64d") == 0);                  // 32 bits for 64
  static_assert(Misfit<Wide64>(u"%x") == 0);
  static_assert(Misfit<int, const char*>(u"%d %s") == 1);     // narrow text for wide
  static_assert(Misfit<const char16_t*>("%s") == 0);          // wide text for narrow
  static_assert(Misfit<int>(u"%f") == 0);
  static_assert(Misfit<double>(u"%d") == 0);
  static_assert(Misfit<double, int>(u"%*d") == 0);            // the width is an int
  // A missing argument is reported by the index just past the last one, and a surplus one by its
  // own index, so both lines give 1.
  static_assert(Misfit<int>(u"%d %d") == 1);                  // one too few
  static_assert(Misfit<int, int>(u"%d") == 1);                // one too many
  static_assert(Misfit<int>(u"%s") == 0);
  static_assert(Misfit<const char16_t*>(u"%c") == 0);
}

TEST(HxFormat, ChoiceOfTwoLiteralFormats) {
  for (const bool compact : {true, false}) {
    // The flag picks the first literal when true and the second when false; the same arguments
    // serve both.
    EXPECT_EQ(HxFormat({compact, u"%d%s", u"%d-%s"}, 54, u"SU"), compact ? u"54SU" : u"54-SU");
  }
}

TEST(HxFormatDeathTest, RunTimeFormatWithMisfittingArgumentsStops) {
  const std::u16string format = u"%d and %s";
  EXPECT_EQ(HxFormat(HxRuntimeFormat(format), 1, u"x"), u"1 and x");
  // The message counts arguments from 1, while the index in the checks above starts at 0.
  // EXPECT_DEATH runs the call in a child process, so the test itself goes on.
  EXPECT_DEATH(HxFormat(HxRuntimeFormat(format), 1, "narrow"), "argument 2 of 2 does not fit the format \"%d and %s\"");
  EXPECT_DEATH(HxFormat(HxRuntimeFormat(format), 1), "the format \"%d and %s\" reads more than the 1 arguments");
  EXPECT_DEATH(HxFormatA(HxRuntimeFormatA(std::string("%I64d")), 5), "argument 1 of 1 does not fit the format \"%I64d\"");
}
