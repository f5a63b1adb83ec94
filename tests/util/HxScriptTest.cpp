#include "util/HxConf.h"
#include "util/HxScript.h"

#include "HxXmlTestUtil.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(HxScriptFile, ScrambledUtf8RoundTrip) {
  auto dir = TestFolder("script");
  std::u16string path = PathU(dir / "macro.vbs");
  const char16_t* text = u"MsgBox \"日本\"\r\n' end";
  ASSERT_EQ(HxSaveScriptFile(path.c_str(), text, HXSCRIPT_SCRAMBLE | HXSCRIPT_UTF8), 1);
  EXPECT_FALSE(std::filesystem::exists(dir / "macro-.vbs"));
  std::string bytes = ReadAll(dir / "macro.vbs");
  ASSERT_GT(bytes.size(), 18u);
  EXPECT_EQ(bytes.substr(0, 18), "Ondrivelia/Vbsript");
  EXPECT_EQ(bytes.find("MsgBox"), std::string::npos);
  std::u16string back;
  int scrambled = 0;
  ASSERT_EQ(HxLoadScriptFile(path.c_str(), back, &scrambled), 1);
  EXPECT_EQ(back, text);
  EXPECT_EQ(scrambled, 1);
}

TEST(HxScriptFile, BodyForms) {
  auto dir = TestFolder("script-forms");
  std::u16string path = PathU(dir / "m.vbs");
  ASSERT_EQ(HxSaveScriptFile(path.c_str(), u"ab", HXSCRIPT_UTF16), 1);
  EXPECT_EQ(ReadAll(dir / "m.vbs"), std::string("\xFF\xFE" "a\0b\0", 6));
  std::u16string read;
  ASSERT_EQ(HxLoadScriptFile(path.c_str(), read), 1);
  EXPECT_EQ(read, u"ab");  // without its mark
  ASSERT_EQ(HxSaveScriptFile(path.c_str(), u"ab", HXSCRIPT_UTF16 | HXSCRIPT_UTF8), 1);
  EXPECT_EQ(ReadAll(dir / "m.vbs"), "\xEF\xBB\xBF" "ab");
  ASSERT_EQ(HxSaveScriptFile(path.c_str(), u"日", 0), 1);
  EXPECT_EQ(ReadAll(dir / "m.vbs"), "\x93\xfa");
  EXPECT_EQ(HxSaveScriptFile(path.c_str(), nullptr, 0), 0);

  // The marker alone is read as plain text.
  std::ofstream(dir / "marker.vbs", std::ios::binary) << "Ondrivelia/Vbsript";
  std::u16string back;
  int scrambled = 7;
  ASSERT_EQ(HxLoadScriptFile(PathU(dir / "marker.vbs").c_str(), back, &scrambled), 1);
  EXPECT_EQ(back, u"Ondrivelia/Vbsript");
  EXPECT_EQ(scrambled, 0);
  // A big-endian file is not recognised: read as narrow text.
  std::ofstream(dir / "be.vbs", std::ios::binary) << std::string("\xFE\xFF\0a", 4);
  ASSERT_EQ(HxLoadScriptFile(PathU(dir / "be.vbs").c_str(), back), 1);
  EXPECT_NE(back, u"a");
  std::ofstream(dir / "empty.vbs", std::ios::binary);
  EXPECT_EQ(HxLoadScriptFile(PathU(dir / "empty.vbs").c_str(), back), 0);
  EXPECT_EQ(HxLoadScriptFile(PathU(dir / "none.vbs").c_str(), back), 0);
}

TEST(HxScriptCode, LanguageFromTheFoundExtension) {
  auto dir = TestFolder("script-code");
  std::ofstream(dir / "macro.js", std::ios::binary) << "\xEF\xBB\xBF" "var a = 1;";
  std::ofstream(dir / "macro.txt", std::ios::binary) << "\xFF\xFE" << std::string("x\0", 2);
  HxScript s;
  EXPECT_EQ(s.GetLanguage(), HxScript::VBScript);
  ASSERT_EQ(HxLoadScriptCode(&s, PathU(dir / "macro").c_str()), 1);
  EXPECT_EQ(s.GetLanguage(), HxScript::JScript);
  EXPECT_EQ(s.GetCode(), u"var a = 1;");
  s.SetLanguage(HxScript::VBScript);
  ASSERT_EQ(HxLoadScriptCode(&s, PathU(dir / "macro.txt").c_str()), 1);
  EXPECT_EQ(s.GetLanguage(), HxScript::VBScript);
  EXPECT_EQ(s.GetCode(), u"x");
  EXPECT_EQ(HxLoadScriptCode(&s, PathU(dir / "other").c_str()), 0);
  EXPECT_EQ(s.SetCode(nullptr), 0);
  EXPECT_EQ(s.GetCode(), u"");
  EXPECT_EQ(HxGetMainWnd(), nullptr);
}

// The time-out lives in the settings ("ScriptControl" / "TimeOut"), -1 when none is set.
TEST(HxScriptCode, TimeOutFromTheSettings) {
  auto dir = TestFolder("script-timeout");
  HxConfSetTarget(PathU(dir / "s.ini").c_str());
  EXPECT_EQ(HxGetScriptTimeOut(), -1);
  EXPECT_EQ(HxScript().GetTimeOut(), -1);
  ASSERT_EQ(HxSetScriptTimeOut(45), 1);
  EXPECT_EQ(HxGetScriptTimeOut(), 45);
  EXPECT_EQ(HxScript().GetTimeOut(), 45);
  HxConfSetTarget(u"@None");
  EXPECT_EQ(HxGetScriptTimeOut(), -1);
}

}  // namespace
