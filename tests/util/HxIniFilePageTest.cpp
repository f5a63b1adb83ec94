// Settings read within pages: the page's first read looks at the file, its
// later reads keep what that read found, and the next page on the same
// thread sees the file as it is then (when it is whole); what the page's own thread writes is
// read back at once, and outside a page every read sees the file's changes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "HxTestDir.h"
#include "util/HxIniFile.h"
#include "util/HxPageScope.h"

namespace {

std::u16string ReadA(const std::u16string& file) { return HxIniRead(file, u"S", u"a").value_or(u"-"); }

}  // namespace

TEST(HxIniFilePage, AFileChangedBetweenTwoPagesIsReadByTheSecond) {
  HxTestDir dir;
  const std::u16string file = dir.WPath("Kvt.ini");
  // Each version has a length of its own (the file's clock may not tell two
  // quick rewrites apart).
  const char* versions[] = {"[S]\na=1\n", "[S]\na=22\n", "[S]\na=333\n", "[S]\nb=4444\n", "[S]\na=55555\n"};
  const char16_t* values[] = {u"1", u"22", u"333", u"-", u"55555"};
  dir.Write("Kvt.ini", versions[0]);
  for (size_t i = 0; i + 1 < std::size(versions); ++i) {
    SCOPED_TRACE(i);
    {
      HxPageScope page;
      EXPECT_EQ(ReadA(file), values[i]);
      dir.Write("Kvt.ini", versions[i + 1]);  // by someone else, while the page runs
      EXPECT_EQ(ReadA(file), values[i]) << "a page reads one version of the file";
      EXPECT_EQ(HxIniReadSection(file, u"S"), i == 3 ? u"b=4444\r\n" : std::u16string(u"a=") + values[i] + u"\r\n");
    }
    HxPageScope next;
    EXPECT_EQ(ReadA(file), values[i + 1]);
  }
  // The same on a thread that runs one page after another, with a removal.
  std::thread([&] {
    {
      HxPageScope page;
      EXPECT_EQ(ReadA(file), u"55555");
      ASSERT_EQ(std::remove(dir.Path("Kvt.ini").c_str()), 0);
      EXPECT_EQ(ReadA(file), u"55555");
    }
    HxPageScope next;
    EXPECT_EQ(ReadA(file), u"55555") << "a file removed leaves the version in use";
  }).join();
}

TEST(HxIniFilePage, APageReadsWhatItsThreadWritesAndOtherThreadsSeeEveryChange) {
  HxTestDir dir;
  dir.Write("Kvt.ini", "[S]\na=1\n");
  const std::u16string file = dir.WPath("Kvt.ini");
  HxPageScope page;
  EXPECT_EQ(ReadA(file), u"1");
  const std::u16string two = u"2";
  EXPECT_EQ(HxIniWrite(file, u"S", u"a", &two), 1);
  EXPECT_EQ(ReadA(file), u"2");
  EXPECT_EQ(HxIniWrite(file, u"S", u"a", nullptr), 1);
  EXPECT_EQ(ReadA(file), u"-");
  // A thread that runs no page reads the file as it is at each read.
  std::thread([&] {
    dir.Write("Kvt.ini", "[S]\na=7\n");
    EXPECT_EQ(ReadA(file), u"7");
    dir.Write("Kvt.ini", "[S]\na=88\n");
    EXPECT_EQ(ReadA(file), u"88");
  }).join();
  EXPECT_EQ(ReadA(file), u"-") << "the page keeps the version it wrote";
}

// A write that cannot replace the file (a folder stands under its name)
// reports failure, and no read takes the value it did not store.
TEST(HxIniFilePage, AWriteThatFailedIsNotReadBack) {
  HxTestDir dir;
  ASSERT_EQ(::mkdir(dir.Path("Kvt.ini").c_str(), 0755), 0);
  const std::u16string file = dir.WPath("Kvt.ini");
  const std::u16string value = u"9";
  for (bool inPage : {false, true}) {
    SCOPED_TRACE(inPage ? "in a page" : "outside a page");
    std::optional<HxPageScope> page;
    if (inPage) page.emplace();
    EXPECT_EQ(ReadA(file), u"-");
    EXPECT_EQ(HxIniWrite(file, u"S", u"a", &value), 0);
    EXPECT_EQ(ReadA(file), u"-");
  }
}
