/*
 * Checks KvtMgr::Dup and the write it relies on, KvtPrjWriteForDup. Source() gives each test a
 * project with recognisable settings, a password and the modified flag set; the tests then compare
 * copy and source. The copy must be independent and come without the password, while the source
 * keeps its paths, flags and password. The last test makes the temporary file fail and follows the
 * fallback to memory through the log.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "project/KvtPrjTestKit.h"
#include "project/KvtSysEnv.h"
#include "project/io/KvtPrjFile.h"
#include "project/ops/ProjectDup.h"
#include "util/HxLog.h"
#include "util/HxMemFile.h"

using namespace prjtest;

namespace {

class PrjDup : public ::testing::Test {};

// Three layers in two folders and a table.
std::unique_ptr<KvtMgr> Source() {
  auto project = std::make_unique<KvtMgr>(nullptr, 1);
  project->SetTitle(u"Source");
  project->GetLayerFolder()->Add(NewLayer(u"A"));
  project->GetLayerFolder()->AddFolder(u"F1")->Add(NewLayer(u"B"));
  project->GetLayerFolder()->AddFolder(u"F2")->Add(NewLayer(u"C"));
  project->GetDbFolder()->Add(NewDb(u"T"));
  // The cross-hair value, the palette title and the password are markers: the first two must reach
  // a copy, the password must not.
  project->GetSysEnv()->CrossHair1 = 5;
  project->GetRenderParams()->SetTitle(u"pal");
  project->SetPassword(u"pw", 0);
  project->SetModified(TRUE);
  return project;
}

TEST_F(PrjDup, ModeTwoCopiesTheTreeAndKeepsTheSource) {
  auto source = Source();
  std::unique_ptr<KvtMgr> dup(source->Dup(0x30, 2));
  ASSERT_NE(dup, nullptr);
  EXPECT_EQ(dup->GetTitle(), u"Source");
  ASSERT_EQ(dup->GetLayerCount(), 3);
  KvtFolder<KvtLayer>* root = dup->GetLayerFolder();
  EXPECT_EQ(root->GetAt(0)->GetTitle(), u"A");
  ASSERT_EQ(root->GetFolderCount(0), 2);
  EXPECT_EQ(root->GetFolderAt(0)->GetName(), u"F1");
  EXPECT_EQ(root->FindByPath(u"F2\\C")->GetTitle(), u"C");
  // A different pointer and a manager equal to dup show that the layer was really copied and
  // belongs to the new project, not shared with the source.
  EXPECT_NE(root->GetAt(0), source->GetLayerAt(0));
  EXPECT_EQ(root->GetAt(0)->GetMgr(), dup.get());
  EXPECT_EQ(dup->GetDbCount(), 1);
  EXPECT_EQ(dup->GetSysEnv()->CrossHair1, 5);
  EXPECT_EQ(dup->GetRenderParams()->GetTitle(), u"pal");
  EXPECT_EQ(dup->GetPassword(), u"");
  EXPECT_TRUE(dup->IsModified());
  EXPECT_EQ(source->GetPassword(), u"pw");
  EXPECT_TRUE(source->IsModified());

  // Mode 0 still gives a project, but one without layers and tables; it does not return null.
  std::unique_ptr<KvtMgr> bare(source->Dup(0x30, 0));
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->GetLayerCount(), 0);
  EXPECT_EQ(bare->GetDbCount(), 0);

  // An unmodified source stays unmodified, whichever members are copied.
  for (const int mode : {0, 1, 2, 3}) {
    // The flag is cleared and checked again in each pass, so a mode that sets it cannot affect the
    // result of the next one.
    source->ClearModified();
    ASSERT_FALSE(source->IsModified());
    std::unique_ptr<KvtMgr> again(source->Dup(0x30, mode));
    ASSERT_NE(again, nullptr) << mode;
    EXPECT_FALSE(source->IsModified()) << mode;
  }
}

// Writing for a copy, embedded or referring to the members' files, gives
// every member back the path and the modified flag it had.
TEST_F(PrjDup, WriteForDupGivesMembersTheirPathsAndFlagsBack) {
  for (const int embed : {1, 0}) {
    auto source = Source();
    KvtLayer* a = source->GetLayerAt(0);
    KvtDb* t = source->GetDbFolder()->GetAt(0);
    // Layer and table get opposite states: a relative path and unmodified, an absolute path and
    // modified. A write that made all paths absolute, or set or cleared every flag, would fail on
    // one of them.
    a->SetPathName(u"data/a.nav");
    a->SetModified(FALSE);
    t->SetPathName(u"/tables/t.kvd");
    t->SetModified(TRUE);
    HxMemFile file;
    EXPECT_TRUE(KvtPrjWriteForDup(*source, &file, embed, kPrjMaskLayers | kPrjMaskDbs)) << embed;
    EXPECT_GT(file.GetLength(), 0u);
    EXPECT_EQ(a->GetPathName(), u"data/a.nav") << embed;
    EXPECT_FALSE(a->IsModified()) << embed;
    EXPECT_EQ(t->GetPathName(), u"/tables/t.kvd") << embed;
    EXPECT_TRUE(t->IsModified()) << embed;
    EXPECT_EQ(source->GetPassword(), u"pw");
  }
}

TEST_F(PrjDup, UnwritableTemporaryFolderFallsBackToMemory) {
  const std::string dir = TempDir("dup-ro");
  // A temporary folder that does not exist takes no file (whoever runs the test).
  const std::string locked = dir + "/missing/folder";
  const char* old = std::getenv("TMPDIR");
  // The value is copied because setenv may invalidate the pointer from getenv; after that, old
  // only tells whether the variable was set.
  const std::string saved = old ? old : "";
  const std::string logPath = dir + "/dup.log";
  ASSERT_TRUE(HxLogOpen(U16(logPath).c_str(), 1));
  setenv("TMPDIR", locked.c_str(), 1);
  auto source = Source();
  std::unique_ptr<KvtMgr> dup(source->Dup(0x30, 2));
  // TMPDIR belongs to the whole process, so it is restored before the first ASSERT after the copy,
  // which would leave the test early and pass the bad folder on to later tests.
  if (old) setenv("TMPDIR", saved.c_str(), 1);
  else unsetenv("TMPDIR");
  // Closed before the file is read below, so that the log is complete.
  HxLogClose();
  ASSERT_NE(dup, nullptr);
  EXPECT_EQ(dup->GetLayerCount(), 3);
  EXPECT_EQ(dup->GetPassword(), u"");
  EXPECT_EQ(source->GetPassword(), u"pw");
  // The missing temporary file is logged once; the memory copy succeeds.
  std::ifstream in(logPath);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(log.find("KvtMgr::Dup(Source) OpenTemp() failed & retry."), std::string::npos) << log;
  // Equal first and last positions mean one occurrence at most; the check above has already ruled
  // out none.
  EXPECT_EQ(log.find("failed & retry."), log.rfind("failed & retry.")) << log;
  EXPECT_EQ(log.find("[HxMemFile]"), std::string::npos) << log;
}

}  // namespace
