/*
 * Loads a stored project file and checks the values read from it, then writes the project back and
 * compares the result with the stored bytes. The second test depends on the same loading that the
 * first checks in detail. Sections are cut out of both images through the offsets in their
 * headers, so each can be compared alone. The data directory is taken from the environment.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "project/KvtPrjStore.h"
#include "project/KvtPrjTestKit.h"
#include "project/KvtSysEnv.h"

using namespace prjtest;

namespace {

// An unset and an empty variable both fall back to the current directory.
std::string DataPath(const std::string& name) {
  const char* root = std::getenv("KVT_TEST_DATA");
  return std::string(root && *root ? root : ".") + "/project/" + name;
}

ImageBytes FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return ImageBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Returns nothing for an absent entry or one that runs past the image: offset 100 with length 50
// in 120 bytes gives an empty result.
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
  // The file stores a relative name; the loader resolves it beside the project file.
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
  // Must hold before the comparison below, which reads that many bytes from the written image
  // without a bound of its own.
  ASSERT_EQ(HeaderAt(written), headAt);
  // The object file block (project password, pinned time) is the same.
  EXPECT_TRUE(std::equal(fixture.begin(), fixture.begin() + static_cast<std::ptrdiff_t>(headAt), written.begin()));
  for (int entry : {kPrjTitle, kPrjDbs, kPrjAccess}) {
    const ImageBytes a = Section(fixture, entry), b = Section(written, entry);
    // Two missing sections would compare as equal, so an empty one has to fail first.
    ASSERT_FALSE(a.empty()) << entry;
    // The table's member entry holds its offset, which moves with the sections before it.
    if (entry == kPrjDbs) {
      // Both ends are passed, so a difference in length fails too.
      EXPECT_TRUE(std::equal(a.begin() + 24, a.end(), b.begin() + 24, b.end())) << entry;
      continue;
    }
    EXPECT_EQ(a, b) << entry;
  }
}

}  // namespace
