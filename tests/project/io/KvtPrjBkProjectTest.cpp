/*
 * Checks how a project held inside another one is stored and read back, either embedded in the
 * parent's image or, when it has a file of its own, by path. Each test joins a project from
 * Nested() to one from Parent() with AddSubProject, writes the parent and reads the result into a
 * fresh KvtMgr, so that nothing can come from the objects that were saved. The later tests cover
 * the limits: a second level of nesting, moved or deleted files and a damaged record.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>

#include "project/KvtDispMode.h"
#include "project/KvtPrjStore.h"
#include "project/KvtPrjTestKit.h"

using namespace prjtest;

namespace {

class PrjBk : public PinnedTest {};

// Returns a raw pointer that the tests pass to AddSubProject and never delete; they go on using it
// after the write, while the parent is alive.
KvtMgr* Nested(const char16_t* title, int layers) {
  auto* project = new KvtMgr(nullptr, 1);
  project->SetTitle(title);
  for (int i = 0; i < layers; ++i) project->GetLayerFolder()->Add(NewLayer(u"N"));
  return project;
}

// The one layer is needed: a full read of a project without layers fails with kPrjErrNoLayer, and
// no sub-project would come back.
std::unique_ptr<KvtMgr> Parent() {
  auto parent = std::make_unique<KvtMgr>(nullptr, 1);
  parent->GetLayerFolder()->Add(NewLayer(u"P"));
  return parent;
}

// The record's display-mode table: the nested project's default display
// mode captured from its layers, then its own display mode; read back, the
// captured state is applied to its layers.
TEST_F(PrjBk, NestedDisplayModesComeBack) {
  auto parent = Parent();
  KvtMgr* nested = Nested(u"Inner", 2);
  auto* night = new KvtDispMode;
  night->SetTitle(u"Night");
  // OrderOf lists an entry as its third value and then its first, so {0, 0, 101} is expected back
  // as {101, 0}.
  night->SetDrawOrder({{0, 0, 101}});
  nested->AddDispMode(night, 0);
  nested->GetLayerAt(1)->SetVisible(0);
  parent->AddSubProject(nested);
  const ImageBytes bytes = Write(*parent);
  // The test never calls Capture itself: the two records, one for each layer, come from the write,
  // which must not leave the mode marked as modified.
  EXPECT_EQ(nested->GetDispMode()->GetLayerDispCount(), 2);
  EXPECT_FALSE(nested->GetDispMode()->IsModified());

  KvtMgr back(nullptr, 1);
  int error = 0;
  ASSERT_EQ(Read(back, bytes, &error), 1) << error;
  ASSERT_EQ(back.GetSubProjectCount(), 1);
  KvtMgr* inner = back.GetSubProject(0, 1);
  ASSERT_EQ(inner->GetDispModeCount(), 1);
  EXPECT_EQ(inner->GetDispModeAt(0)->GetTitle(), u"Night");
  EXPECT_EQ(OrderOf(*inner->GetDispModeAt(0)), (DrawCodes{{101, 0}}));
  EXPECT_EQ(inner->GetDispMode()->GetLayerDispCount(), 2);
  EXPECT_FALSE(inner->GetDispModeFolder()->IsModified(9999));
}

TEST_F(PrjBk, EmbeddedNestedProjectComesBack) {
  auto parent = Parent();
  KvtMgr* nested = Nested(u"Inner", 2);
  nested->SetVisible(0);
  const uint8_t scale[12] = {1, 0, 0, 0, 0, 0, 0x7A, 0x44, 0, 0x40, 0x1C, 0x46};
  nested->SetBkStatus(scale);
  parent->AddSubProject(nested);
  const ImageBytes bytes = Write(*parent);
  KvtMgr back(nullptr, 1);
  int error = 0;
  ASSERT_EQ(Read(back, bytes, &error), 1) << error;
  ASSERT_EQ(back.GetSubProjectCount(), 1);
  KvtMgr* inner = back.GetSubProject(0, 1);
  EXPECT_EQ(inner->GetTitle(), u"Inner");
  EXPECT_EQ(inner->GetLayerCount(), 2);
  EXPECT_FALSE(inner->IsVisible());
  EXPECT_EQ(std::memcmp(inner->GetBkStatus(), scale, 12), 0);
  // An embedded project has no file, so its path stays empty; its manager is the project that read
  // it.
  EXPECT_EQ(inner->GetPathName(), u"");
  EXPECT_EQ(inner->GetMgr(), &back);
}

TEST_F(PrjBk, NestedNestedProjectsAreKeptNotRead) {
  auto parent = Parent();
  KvtMgr* middle = Nested(u"Middle", 1);
  middle->AddSubProject(Nested(u"Deep", 1));
  parent->AddSubProject(middle);
  const ImageBytes first = Write(*parent);
  KvtMgr back(nullptr, 1);
  ASSERT_EQ(Read(back, first), 1);
  KvtMgr* inner = back.GetSubProject(0, 1);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->GetSubProjectCount(), 0);
  // Reading stops one level down. Deep does not become an object; its section stays as bytes in
  // the store of Middle, and the next write takes it from there.
  EXPECT_NE(inner->PrjStore().FindKept(kPrjBkProjects), nullptr);
  // Written again, the deep project is still in the file.
  const ImageBytes second = Write(back);
  const std::u16string deep = u"Deep";
  const auto* unit = reinterpret_cast<const uint8_t*>(deep.data());
  // The title is four UTF-16 units of two bytes, hence the 8. Since inner holds no sub-project
  // objects, a match can only come from the kept section.
  EXPECT_NE(std::search(second.begin(), second.end(), unit, unit + 8), second.end());
}

TEST_F(PrjBk, ByPathRelativeToTheParentAndFoundAfterAMove) {
  const std::string dir = TempDir("bkpath");
  std::filesystem::create_directories(dir + "/maps/data");
  KvtMgr* nested = Nested(u"Sub", 1);
  Save(*nested, dir + "/maps/data/sub.kvt");
  auto parent = Parent();
  parent->AddSubProject(nested);
  Save(*parent, dir + "/maps/p.kvt");
  // Moving the whole tree makes the old absolute path invalid but leaves data/sub.kvt in the same
  // place relative to p.kvt, so only the relative form can find it.
  std::filesystem::rename(dir + "/maps", dir + "/moved");

  KvtMgr back(nullptr, 1);
  int error = 0;
  ASSERT_TRUE(back.LoadFile(U16(dir + "/moved/p.kvt"), &error, nullptr)) << error;
  ASSERT_EQ(back.GetSubProjectCount(), 1);
  KvtMgr* inner = back.GetSubProject(0, 1);
  EXPECT_EQ(inner->GetTitle(), u"Sub");
  EXPECT_EQ(inner->GetLayerCount(), 1);
  EXPECT_EQ(inner->GetPathName(), U16(dir + "/moved/data/sub.kvt"));

  // The nested file gone: still placed, empty, with its path.
  std::filesystem::remove(dir + "/moved/data/sub.kvt");
  KvtMgr again(nullptr, 1);
  ASSERT_TRUE(again.LoadFile(U16(dir + "/moved/p.kvt"), &error, nullptr)) << error;
  ASSERT_EQ(again.GetSubProjectCount(), 1);
  EXPECT_EQ(again.GetSubProject(0, 1)->GetLayerCount(), 0);
  EXPECT_FALSE(again.GetSubProject(0, 1)->GetPathName().empty());
}

TEST_F(PrjBk, RecordHeadOfAnotherSizeIsRefused) {
  auto parent = Parent();
  parent->AddSubProject(Nested(u"Inner", 1));
  ImageBytes bytes = Write(*parent);
  const _MGRHEADER head = Header(bytes);
  _FILEPTR member;
  // The record is reached in two steps: the header entry gives the offset of the member table, and
  // the first _FILEPTR there gives the offset of the record, which starts with its four-byte size.
  std::memcpy(&member, bytes.data() + head.fp[kPrjBkProjects].offset, sizeof member);
  const int32_t size = 351;
  std::memcpy(bytes.data() + member.offset, &size, 4);
  KvtMgr back(nullptr, 1);
  // A refused record does not fail the read. The result is still 1, and the loss shows only in the
  // sub-project count.
  ASSERT_EQ(Read(back, bytes), 1);
  EXPECT_EQ(back.GetSubProjectCount(), 0);
}

}  // namespace
