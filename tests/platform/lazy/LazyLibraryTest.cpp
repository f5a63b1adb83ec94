#include <gtest/gtest.h>
#include <tiffio.h>
#include <unicode/uchar.h>
#include <unicode/uregex.h>

#include <cstring>
#include <string>

#include "platform/inet/InetSession.h"
#include "platform/lazy/LazyLibrary.h"
#include "platform/text/TextFontMap.h"

namespace {

// The font file found for a bold face the font map does not name is the
// map's stand-in for it.
bool FindsTheStandIn(const std::u16string& face) {
  LOGFONTW lf{};
  std::memcpy(reinterpret_cast<char*>(&lf) + offsetof(LOGFONTW, lfFaceName), face.c_str(),
              (face.size() + 1) * sizeof(char16_t));
  lf.lfWeight = 700;
  TextFontFile found;
  TextFontFile standIn;
  return TextFindFontFile(lf, found) &&
         TextFontMapStandIn(*TextCurrentFontMap(), face, ANSI_CHARSET, true, false, standIn) &&
         !found.path.empty() && found.path == standIn.path && found.index == standIn.index;
}

}  // namespace

TEST(LazyLibrary, AMissingLibraryIsNamedWithWhatItIsFor) {
  LazyLibrary missing("libkvt-no-such-library.so.1", "a test's pictures");
  EXPECT_FALSE(missing.Load());
  const std::string error = missing.Error();
  EXPECT_EQ(error.rfind("libkvt-no-such-library.so.1 (a test's pictures) cannot be opened: ", 0), 0u) << error;
  EXPECT_EQ(missing.Symbol("anything"), nullptr);
  EXPECT_FALSE(missing.Load());  // asked once, the answer stays
}

// Each library the engine opens on first use is installed and has the
// functions its forwarders name.
TEST(LazyLibrary, EveryLibraryOpensWithItsFunctions) {
  struct {
    LazyLibrary& library;
    const char* function;
  } cases[] = {{LazyCurl(), "curl_easy_setopt"},      {LazyOdbc(), "SQLDriverConnectW"},
               {LazyOdbcInstaller(), "SQLGetPrivateProfileStringW"}, {LazyOpenJpeg(), "opj_decode"},
               {LazyTiff(), "TIFFVGetFieldDefaulted"}, {LazyMinizip(), "zipOpenNewFileInZip4_64"},
               {LazyXml2(), "xmlTextReaderRead"},      {LazyCrypto(), "PKCS5_PBKDF2_HMAC"},
               {LazyFontconfig(), "FcFontMatch"},      {LazyFontconfig(), "FcPatternGetFTFace"},
               {LazyIcuUc(), KVT_LAZY_NAME(u_getIntPropertyValue)}, {LazyIcuI18n(), KVT_LAZY_NAME(uregex_open)}};
  for (const auto& c : cases) {
    EXPECT_TRUE(c.library.Load()) << c.library.Error();
    EXPECT_EQ(c.library.Error(), "");
    EXPECT_NE(c.library.Symbol(c.function), nullptr) << c.library.File() << " " << c.function;
  }
}

// Without libcurl a transfer fails with the library's name in its text,
// without libtiff a TIFF does not open, without fontconfig a face takes the
// font map's stand-in; none crashes. Each in a child
// process, where nothing opened the library before.
TEST(LazyLibraryDeathTest, OperationsWithoutTheirLibraryFailWithItsName) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        LazyCurl().SetFileBeforeUse("libkvt-missing-curl.so.4");
        InetSession session;
        InetResponse response;
        std::string body;
        const bool ok = session.Get("http://127.0.0.1:9/", response, body);
        fprintf(stderr, "[%s]", response.errorText.c_str());
        _exit(!ok && response.errorText.find("libkvt-missing-curl.so.4 (HTTP and HTTPS transfers)") == 0 ? 7 : 1);
      },
      ::testing::ExitedWithCode(7), "libkvt-missing-curl.so.4");
  EXPECT_EXIT(
      {
        LazyTiff().SetFileBeforeUse("libkvt-missing-tiff.so.6");
        TIFF* tif = TIFFOpenExt("/nonexistent.tif", "r", nullptr);
        uint32_t width = 5;
        const int got = TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
        _exit(tif == nullptr && got == 0 && width == 5 ? 7 : 1);
      },
      ::testing::ExitedWithCode(7), "libkvt-missing-tiff.so.6 \\(TIFF pictures\\) cannot be opened");
  // Without ICU a pattern does not compile and a character has no
  // properties, as ICU answers for an unassigned one.
  EXPECT_EXIT(
      {
        LazyIcuI18n().SetFileBeforeUse("libkvt-missing-icui18n.so");
        LazyIcuUc().SetFileBeforeUse("libkvt-missing-icuuc.so");
        UErrorCode status = U_ZERO_ERROR;
        URegularExpression* re = uregex_open(u"a+", -1, 0, nullptr, &status);
        const bool none = re == nullptr && U_FAILURE(status) && u_tolower(u'A') == u'A' &&
                          u_charType(u'A') == U_UNASSIGNED &&
                          u_getIntPropertyValue(0x3042, UCHAR_EAST_ASIAN_WIDTH) == U_EA_NEUTRAL;
        _exit(none ? 7 : 1);
      },
      ::testing::ExitedWithCode(7), "libkvt-missing-icui18n.so \\(regular expressions, collation and dates\\)");
  // Without fontconfig a face the font map does not name is drawn with the
  // map's stand-in, as when no installed font has that family.
  EXPECT_EXIT(
      {
        LazyFontconfig().SetFileBeforeUse("libkvt-missing-fontconfig.so.1");
        _exit(FindsTheStandIn(u"Kvt No Such Face") ? 7 : 1);
      },
      ::testing::ExitedWithCode(7),
      "libkvt-missing-fontconfig.so.1 \\(installed fonts for faces the font map does not name\\) cannot be opened");
}
