/*
 * Projects stored on disk are loaded and checked twice over, as objects through the getters and as
 * bytes after writing them back. The helpers find a fixture, read it raw and cut one directory
 * entry's section out of an image, so that sections can be compared without regard to where they
 * lie. A written image goes either against the fixture's own bytes or into a second project, which
 * must then pass the same checks as the first.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "project/KvtBookmark.h"
#include "project/KvtPrjStore.h"
#include "project/KvtPrjTestKit.h"
#include "project/KvtSysEnv.h"

using namespace prjtest;

namespace {

// An unset and an empty KVT_TEST_DATA both fall back to the working directory, so "minimal.kvt"
// becomes "./project/minimal.kvt".
std::string DataPath(const std::string& name) {
  const char* root = std::getenv("KVT_TEST_DATA");
  return std::string(root && *root ? root : ".") + "/project/" + name;
}

// A file that cannot be opened yields an empty image, not an error. The stream buffer iterators
// keep whitespace bytes, which formatted reading would skip.
ImageBytes FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return ImageBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An entry without a positive offset, or one ending past the image, gives an empty result.
ImageBytes Section(const ImageBytes& image, int entry) {
  const _FILEPTR fp = Header(image).fp[entry];
  if (fp.offset <= 0 || static_cast<size_t>(fp.offset + fp.length) > image.size()) return {};
  return ImageBytes(image.begin() + fp.offset, image.begin() + fp.offset + fp.length);
}

class PrjFixture : public PinnedTest {};

TEST_F(PrjFixture, IndependentlyWrittenProjectLoads) {
  KvtMgr project(nullptr, 1);
  int error = -1;
  ASSERT_TRUE(project.LoadFile(U16(DataPath("minimal.kvt")), &error, nullptr)) << error;
  EXPECT_EQ(project.GetTitle(), u"Minimal");
  ASSERT_EQ(project.GetLayerCount(), 1);
  KvtLayer* layer = project.GetLayerAt(0);
  EXPECT_EQ(layer->GetTitle(), u"Roads");
  EXPECT_EQ(layer->GetTableCount(KIND_ARC), 1);
  EXPECT_TRUE(layer->IsUntitled());
  ASSERT_EQ(project.GetDbCount(), 1);
  EXPECT_EQ(project.GetDbAt(0)->GetTitle(), u"mini");
  ASSERT_EQ(project.GetFileStatusList().size(), 1u);
  const KvtFileStatus& status = project.GetFileStatusList()[0];
  EXPECT_EQ(status.nKind, 3);
  EXPECT_EQ(status.bLoaded, 1);
  EXPECT_EQ(status.strPath, u"owners.ndv");
  // The stored name is bare, and the real path places it in the folder of the project file.
  EXPECT_EQ(status.strRealPath, U16(DataPath("owners.ndv")));
  EXPECT_EQ(project.GetRenderParams()->GetArcPenCount(), 3);
  EXPECT_EQ(project.GetSysEnv()->CrossHair1, 7);
  EXPECT_EQ(project.GetSysEnv()->Separator, u",");
  EXPECT_EQ(project.GetViewLevel(), 1);
  EXPECT_EQ(project.GetAdminLevel(), 4);
  EXPECT_FALSE(project.IsModified());
}

TEST_F(PrjFixture, WrittenBackSectionsMatchTheIndependentWriter) {
  const ImageBytes fixture = FileBytes(DataPath("minimal.kvt"));
  KvtMgr project(nullptr, 1);
  ASSERT_TRUE(project.LoadFile(U16(DataPath("minimal.kvt")), nullptr, nullptr));
  project.SetCurrentFilePath(U16(DataPath("minimal.kvt")));
  const ImageBytes written = Write(project);
  const size_t headAt = HeaderAt(fixture);
  // The comparison below gives std::equal no end for the written image, so the headers must first
  // be known to start at the same offset.
  ASSERT_EQ(HeaderAt(written), headAt);
  // The object file block (project password, pinned time) is the same.
  EXPECT_TRUE(std::equal(fixture.begin(), fixture.begin() + static_cast<std::ptrdiff_t>(headAt), written.begin()));
  for (int entry : {kPrjTitle, kPrjDbs, kPrjAccess}) {
    const ImageBytes a = Section(fixture, entry), b = Section(written, entry);
    // Two empty sections would compare equal and prove nothing.
    ASSERT_FALSE(a.empty()) << entry;
    // The table's member entry holds its offset, which moves with the sections before it.
    if (entry == kPrjDbs) {
      // With both ends given, std::equal also fails when the lengths differ. Only the first 24
      // bytes are left out.
      EXPECT_TRUE(std::equal(a.begin() + 24, a.end(), b.begin() + 24, b.end())) << entry;
      continue;
    }
    EXPECT_EQ(a, b) << entry;
  }
}

// What the display-mode and bookmark sections of modes.kvt hold.
void ExpectModesAndBookmarks(KvtMgr& project, const char* when) {
  // The trace tells which of the two passes a failure belongs to. A failed ASSERT in here leaves
  // this function only, and the calling test goes on.
  SCOPED_TRACE(when);
  KvtDispMode* standard = project.GetDispMode();
  EXPECT_EQ(standard->GetTitle(), u"Roads view");
  ASSERT_EQ(standard->GetLayerDispCount(), 1);
  EXPECT_EQ(standard->GetLayerDispMode(0)->m_strTitle, u"\\Base\\Roads");
  EXPECT_EQ(standard->GetLayerDispMode(0)->m_nStatus, 2);
  EXPECT_EQ(standard->GetModeRecord()->Grid, 1);
  EXPECT_EQ(OrderOf(*standard), (DrawCodes{{2, 1}, {101, 0}, {999, 0}}));
  ASSERT_EQ(project.GetDispModeCount(), 2);
  for (int i = 0; i < 2; ++i) {
    KvtDispMode* mode = project.GetDispModeAt(i);
    EXPECT_EQ(mode->GetTitle(), u"Roads view") << i;
    EXPECT_EQ(mode->GetLayerDispCount(), 1) << i;
    EXPECT_FALSE(mode->IsModified()) << i;
  }
  KvtBookMarkList* marks = project.GetBookMarkList();
  ASSERT_EQ(marks->GetCount(1), 3);
  EXPECT_EQ(marks->GetName(), u"Root");
  ASSERT_EQ(marks->GetListCount(), 1);
  EXPECT_EQ(marks->GetListAt(0)->GetName(), u"Sub");
  KvtBookMark* c = marks->FindByName(u"C", 1);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(marks->IndexOf(c->GetId()), 2);
  EXPECT_EQ(marks->FindByName(u"A", 0)->GetComment(), u"first");
  EXPECT_FALSE(project.IsModified());
}

TEST_F(PrjFixture, DisplayModesAndBookmarksSurviveReadWriteRead) {
  KvtMgr first(nullptr, 1);
  int error = -1;
  ASSERT_TRUE(first.LoadFile(U16(DataPath("modes.kvt")), &error, nullptr)) << error;
  ExpectModesAndBookmarks(first, "fixture");
  first.SetCurrentFilePath(U16(DataPath("modes.kvt")));
  const ImageBytes written = Write(first);
  ASSERT_FALSE(written.empty());
  // One more than GetDispModeCount gives, which fits the standard mode being stored along with the
  // two listed ones.
  EXPECT_EQ(Header(written).fp[kPrjDispModes].count, 3);

  KvtMgr second(nullptr, 1);
  // Read is handed bytes and no path, so the project's path is set by hand beforehand.
  second.SetCurrentFilePath(U16(DataPath("modes.kvt")));
  ASSERT_EQ(Read(second, written, &error), 1) << error;
  ExpectModesAndBookmarks(second, "written back");
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing both byte vectors.
  EXPECT_TRUE(Section(Write(second), kPrjDispModes) == Section(written, kPrjDispModes));
  EXPECT_TRUE(Section(Write(second), kPrjBookMarks) == Section(written, kPrjBookMarks));
}

}  // namespace
