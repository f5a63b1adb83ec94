// Conversions of page values: C-locale text, half-to-even rounding, booleans, byte arrays.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cmath>
#include <string>

#include "platform/com/OleCoerce.h"

namespace {

// A locale with a decimal comma: an installed one, else one made once with
// localedef in the test temporary folder (found through LOCPATH).
const char* CommaLocaleName() {
  // The search runs once per process, on the first call; later calls return the same pointer,
  // which is null when no such locale could be had.
  static const char* name = []() -> const char* {
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied into a string because later setlocale calls may overwrite the text behind the
    // returned pointer.
    const std::string saved = old ? old : "C";
    const char* found = nullptr;
    for (const char* candidate : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
      if (std::setlocale(LC_NUMERIC, candidate)) {
        found = candidate;
        break;
      }
    if (!found) {
      const char* tmp = std::getenv("KVT_TEST_TMP");
      // The process id keeps test programs running at the same time out of each other's folder.
      const std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/com-locale-" + std::to_string(::getpid());
      std::filesystem::create_directories(dir);
      // Static because the exit handler below captures nothing and can reach only such objects. It
      // is constructed before the handler is registered, so it is destroyed after the handler has
      // run.
      static std::string made;
      made = dir;
      std::atexit([] {
        // With an error code remove_all reports a failure instead of throwing; an exception
        // leaving an exit handler would end the process abnormally.
        std::error_code ignored;
        std::filesystem::remove_all(made, ignored);
      });
      // The slash in the name makes localedef write to this path instead of the system's locale
      // archive.
      const std::string target = dir + "/de_DE.UTF-8";
      char* argv[] = {const_cast<char*>("localedef"), const_cast<char*>("-i"), const_cast<char*>("de_DE"),
                      const_cast<char*>("-f"), const_cast<char*>("UTF-8"), const_cast<char*>(target.c_str()),
                      nullptr};
      pid_t pid = 0;
      int status = 0;
      // The exit status is not looked at; whether setlocale accepts the result decides. LOCPATH
      // has to be set before that call, or the new folder would not be searched.
      if (posix_spawnp(&pid, "localedef", nullptr, nullptr, argv, environ) == 0 && waitpid(pid, &status, 0) == pid) {
        ::setenv("LOCPATH", dir.c_str(), 1);
        if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) found = "de_DE.UTF-8";
      }
    }
    // A successful trial above has already switched the locale, so it is put back here; switching
    // is left to CommaLocale.
    std::setlocale(LC_NUMERIC, saved.c_str());
    return found;
  }();
  return name;
}

// LC_NUMERIC switched to the comma locale for one scope.
class CommaLocale {
public:
  CommaLocale() {
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    m_old = old ? old : "C";
    const char* name = CommaLocaleName();
    // Stays false when there is no name or setlocale refuses it. The locale is then unchanged, and
    // the destructor merely sets the old one again.
    m_active = name && std::setlocale(LC_NUMERIC, name);
  }
  ~CommaLocale() { std::setlocale(LC_NUMERIC, m_old.c_str()); }
  bool Active() const { return m_active; }

private:
  std::string m_old;
  bool m_active = false;
};

TEST(OleCoerce, TextToNumbersInTheCLocale) {
  CommaLocale comma;  // whatever the process locale, text is read as C
  if (!comma.Active()) GTEST_SKIP() << "no locale with a decimal comma can be had here";
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  ASSERT_STREQ(probe, "1,5");  // the process really formats with a comma now
  struct Case {
    const char16_t* text;
    VARTYPE vt;
    double expect;
  } cases[] = {
      {u"1.5e3", VT_R8, 1500.0}, {u" 42 ", VT_I4, 42},   {u"-7", VT_I4, -7},     {u"2.5", VT_I4, 2},
      {u"3.5", VT_I4, 4},        {u"-2.5", VT_I4, -2},   {u"&H1A2B", VT_I4, 0x1A2B}, {u"true", VT_I4, -1},
      {u"False", VT_I4, 0},      {u"0.25", VT_R4, 0.25}, {u"+8", VT_I2, 8},
  };
  for (const Case& c : cases) {
    VARIANT out;
    // Three units can be read from every case for the message: the shortest texts, such as "-7",
    // have two and their terminator.
    ASSERT_EQ(VariantChangeTypeC(&out, VariantOfText(c.text), c.vt), S_OK) << std::string(c.text, c.text + 3);
    ASSERT_EQ(out.vt, c.vt);
    const double got = c.vt == VT_R8 ? out.dblVal : c.vt == VT_R4 ? out.fltVal : c.vt == VT_I2 ? out.iVal : out.lVal;
    EXPECT_EQ(got, c.expect);
  }
  VARIANT out;
  // A decimal comma is refused even while the process locale uses one.
  EXPECT_EQ(VariantChangeTypeC(&out, VariantOfText(u"1,5"), VT_R8), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(VariantChangeTypeC(&out, VariantOfText(u"abc"), VT_I4), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(VariantChangeTypeC(&out, VariantOfText(u""), VT_I4), DISP_E_TYPEMISMATCH);
  // Well-formed numbers that are too large report overflow, not a type mismatch: 4000000000
  // exceeds 2147483647, and 40000 exceeds 32767.
  EXPECT_EQ(VariantChangeTypeC(&out, VariantOfText(u"4000000000"), VT_I4), DISP_E_OVERFLOW);
  EXPECT_EQ(VariantChangeTypeC(&out, VariantOfText(u"40000"), VT_I2), DISP_E_OVERFLOW);
}

TEST(OleCoerce, DoublesToIntegersRoundHalfToEven) {
  struct Case {
    double in;
    LONG out;
  } cases[] = {{2.5, 2}, {3.5, 4}, {0.5, 0}, {1.5, 2}, {-0.5, 0}, {-1.5, -2}, {2.4999, 2}, {2.5001, 3}, {-3.7, -4}};
  // Only exact halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4, but 2.5001 gives 3.
  for (const Case& c : cases) {
    VARIANT out;
    ASSERT_EQ(VariantChangeTypeC(&out, VariantOfDouble(c.in), VT_I4), S_OK);
    EXPECT_EQ(out.lVal, c.out) << c.in;
  }
  VARIANT out;
  EXPECT_EQ(VariantChangeTypeC(&out, VariantOfDouble(3e9), VT_I4), DISP_E_OVERFLOW);
  // NaN has no integer value and is reported as overflow.
  EXPECT_EQ(VariantChangeTypeC(&out, VariantOfDouble(NAN), VT_I4), DISP_E_OVERFLOW);
}

TEST(OleCoerce, BooleansAndNumbersAndText) {
  VARIANT b;
  b.vt = VT_BOOL;
  b.boolVal = VARIANT_TRUE;
  VARIANT out;
  ASSERT_EQ(VariantChangeTypeC(&out, b, VT_I4), S_OK);
  EXPECT_EQ(out.lVal, -1);
  // Any value but zero is true. Rounding to an integer first would turn 0.1 into 0 and so into
  // false.
  ASSERT_EQ(VariantChangeTypeC(&out, VariantOfDouble(0.1), VT_BOOL), S_OK);
  EXPECT_EQ(out.boolVal, VARIANT_TRUE);
  ASSERT_EQ(VariantChangeTypeC(&out, VariantOfDouble(0.0), VT_BOOL), S_OK);
  EXPECT_EQ(out.boolVal, VARIANT_FALSE);
  // No skip here when the locale is missing, since the expected texts are the same with or without
  // it.
  CommaLocale comma;
  ASSERT_EQ(VariantChangeTypeC(&out, VariantOfDouble(1234.5), VT_BSTR), S_OK);
  EXPECT_EQ(out.bstrVal, u"1234.5");
  VARIANT n;
  n.vt = VT_I4;
  n.lVal = -12;
  ASSERT_EQ(VariantChangeTypeC(&out, n, VT_BSTR), S_OK);
  EXPECT_EQ(out.bstrVal, u"-12");
  VARIANT empty;
  ASSERT_EQ(VariantChangeTypeC(&out, empty, VT_I4), S_OK);
  EXPECT_EQ(out.lVal, 0);
  ASSERT_EQ(VariantChangeTypeC(&out, empty, VT_BSTR), S_OK);
  EXPECT_EQ(out.bstrVal, u"");
}

TEST(OleCoerce, ByteArraysRoundTripAndStringsGiveUtf8) {
  const BYTE bytes[] = {0x89, 'P', 'N', 'G', 0, 255};
  VARIANT v;
  ASSERT_EQ(VariantFromBytes(bytes, sizeof bytes, &v), S_OK);
  EXPECT_EQ(v.vt, VT_ARRAY | VT_UI1);
  // Neither -1 is an expected bound, so a call that wrote nothing would show. The upper bound is
  // the last index: 5 for six bytes.
  LONG lo = -1, hi = -1;
  SafeArrayGetLBound(v.parray, 1, &lo);
  SafeArrayGetUBound(v.parray, 1, &hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 5);
  std::vector<BYTE> back;
  ASSERT_EQ(VariantToBytes(v, back), S_OK);
  EXPECT_EQ(back, std::vector<BYTE>(bytes, bytes + sizeof bytes));

  VARIANT copy;
  ASSERT_EQ(VariantCopy(&copy, &v), S_OK);
  EXPECT_NE(copy.parray, v.parray);
  // Clearing the original first shows that the copy owns its array.
  VariantClear(&v);
  ASSERT_EQ(VariantToBytes(copy, back), S_OK);
  EXPECT_EQ(back.size(), 6u);
  VariantClear(&copy);

  ASSERT_EQ(VariantToBytes(VariantOfText(u"A\u00e9"), back), S_OK);
  // U+00E9 takes two bytes in UTF-8, so two characters give three bytes.
  EXPECT_EQ(back, (std::vector<BYTE>{'A', 0xC3, 0xA9}));
  EXPECT_EQ(VariantToBytes(VariantOfDouble(1.0), back), DISP_E_TYPEMISMATCH);

  VARIANT empty;
  ASSERT_EQ(VariantFromBytes(nullptr, 0, &empty), S_OK);
  ASSERT_EQ(VariantToBytes(empty, back), S_OK);
  EXPECT_TRUE(back.empty());
  VariantClear(&empty);
}

}  // namespace
