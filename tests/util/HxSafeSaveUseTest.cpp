// The savers of the utility library replace a file through the one safe save:
// the old file's mode stays and no temporary file is left beside it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "HxTestDir.h"
#include "util/HxFileTree.h"
#include "util/HxIniFile.h"
#include "util/HxScript.h"
#include "util/HxXmlFile.h"

namespace {

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

int Entries(const HxTestDir& dir) {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path())) ++n;
  return n;
}

}  // namespace

TEST(HxSafeSaveUse, SaversKeepTheOldModeAndLeaveNoTemporaryFile) {
  struct Case {
    const char* name;
    std::function<int(const std::u16string& target, const HxTestDir& dir)> save;
  } cases[] = {
      {"settings file",
       [](const std::u16string& target, const HxTestDir&) {
         const std::u16string value = u"1";
         return HxIniWrite(target, u"Section", u"Key", &value);
       }},
      {"script file", [](const std::u16string& target, const HxTestDir&) { return HxSaveScriptFile(target.c_str(), u"x", 0); }},
      {"XML save file",
       [](const std::u16string& target, const HxTestDir&) {
         std::unique_ptr<HxXmlSaveFile> file = HxXmlSaveFile::Create(target);
         if (!file) return 0;
         file->Write("<a/>", 4);
         return file->Commit();
       }},
      {"file copy",
       [](const std::u16string& target, const HxTestDir& dir) {
         dir.Write("source", "copied");
         ::chmod(dir.Path("source").c_str(), 0640);
         int ok = HxCopyFileProgress(dir.WPath("source").c_str(), target.c_str(), nullptr, nullptr);
         std::filesystem::remove(dir.Path("source"));
         return ok;
       }},
  };
  for (const Case& c : cases) {
    HxTestDir dir;
    dir.Write("target", "old");
    ::chmod(dir.Path("target").c_str(), 0640);
    ASSERT_EQ(c.save(dir.WPath("target"), dir), 1) << c.name;
    EXPECT_NE(dir.Read("target"), "old") << c.name;
    EXPECT_EQ(ModeOf(dir.Path("target")), 0640u) << c.name;
    EXPECT_EQ(Entries(dir), 1) << c.name;
  }
}
