// One project file is one entry of the started server's cache whichever
// class names it and however: "KvtSv1.Auto" joins DataPath and DataFileName,
// "KvtSv1.AutoEx" is handed the file's path; both get one load and one
// project, so an edit made through one is in what the other draws and saves.
// No log line and no message names the file with a backslash.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "AutoExTestKit.h"
#include "AutoTestKit.h"
#include "ServerTestKit.h"
#include "layer/LayerRecords.h"
#include "server/CKvtSvAuto.h"
#include "server/CKvtSvAutoEx.h"
#include "server/MgrCacheServ.h"

using namespace autotest;
using namespace extest;

namespace {

namespace fs = std::filesystem;

class OneProjectKey : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(server.started);
    dir = TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir + "/data");
    WriteExProject(dir + "/data", "world.kvt");
  }
  // Names the file as pages of the first class do: the folder, then the file.
  static void Name(AutoObject& page, const std::string& folder, const char16_t* file) {
    page.Put(u"DataPath", Text(U16(folder).c_str()));
    page.Put(u"DataFileName", Text(file));
  }
  static std::u16string FirstName(AutoObject& page) {
    VARIANT v = page.Call(u"GetFieldValue", {Int(1), Int(KIND_PNT), Int(0), Int(1)});
    std::u16string text = v.vt == VT_BSTR ? std::u16string(v.bstrVal) : std::u16string();
    VariantClear(&v);
    return text;
  }
  std::vector<std::string> Messages() const { return server.Messages(); }
  servertest::StartedModule server{"[SvApp]\r\nDebugLevel=20\r\n"};
  std::string dir;
};

}  // namespace

TEST_F(OneProjectKey, BothClassesShareOneLoadAndEveryEdit) {
  MgrCacheServ* cache = MgrCacheServ::Started();
  ASSERT_NE(cache, nullptr);
  const uint64_t loadsBefore = cache->Figures().loads, staticBefore = MgrCacheServ::Static().Figures().loads;

  AutoObject page;
  Name(page, dir + "/data", u"world.kvt");  // DataPath takes a trailing backslash
  ExObject ex(u"KvtSv1.AutoEx");
  ASSERT_NE(LoadProject(ex, dir + "/data/world.kvt"), 0);
  const std::u16string before = FirstName(page);
  ASSERT_FALSE(before.empty());

  EXPECT_EQ(cache->Figures().loads - loadsBefore, 1u);
  EXPECT_EQ(MgrCacheServ::Static().Figures().loads, staticBefore);
  KvtMgr* shared = ex.As<CKvtSvAutoEx>()->GetCurrentMgr();
  EXPECT_EQ(dynamic_cast<CKvtSvAuto*>(page.object)->GetCurrentMgr(), shared);
  EXPECT_EQ(cache->GetSessionCount(U16(dir + "/data/world.kvt").c_str()), 2);

  // A name edit through the first class is in the copy the second saves.
  ASSERT_EQ(page.Call(u"SetFieldValue", {Int(1), Int(KIND_PNT), Int(0), Int(1), Text(u"Renamed")}).lVal, 1);
  ASSERT_EQ(ex.Int(u"SaveFile", {Text(u"copy.kvt"), Int(0)}), 1);
  AutoObject reader;
  Name(reader, dir + "/data", u"copy.kvt");
  EXPECT_EQ(FirstName(reader), u"Renamed");

  // Every spelling of the folder reaches the one entry.
  AutoObject other;
  Name(other, dir + "/data/", u"world.kvt");
  EXPECT_EQ(FirstName(other), u"Renamed");
  EXPECT_EQ(dynamic_cast<CKvtSvAuto*>(other.object)->GetCurrentMgr(), shared);
}

TEST_F(OneProjectKey, NoLineOrMessageNamesAFileWithABackslash) {
  AutoObject page;
  Name(page, dir + "/data", u"missing.kvt");
  EXPECT_TRUE(FirstName(page).empty());
  VARIANT message = page.Call(u"GetMessage");
  ASSERT_EQ(message.vt, VT_BSTR);
  const std::u16string text(message.bstrVal);
  VariantClear(&message);
  EXPECT_NE(text.find(U16(dir + "/data/missing.kvt")), std::u16string::npos) << Utf8(text);
  EXPECT_EQ(text.find(u'\\'), std::u16string::npos) << Utf8(text);

  AutoObject loaded;
  Name(loaded, dir + "/data", u"world.kvt");
  EXPECT_FALSE(FirstName(loaded).empty());
  const std::vector<std::string> lines = Messages();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [&](const std::string& l) { return l.find(dir + "/data/world.kvt") != std::string::npos; }));
  for (const std::string& line : lines) EXPECT_EQ(line.find('\\'), std::string::npos) << line;
}
