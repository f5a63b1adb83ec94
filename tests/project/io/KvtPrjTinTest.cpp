// The project's TIN section: the network read into the project and written
// back, held in a file of its own, and kept as stored when it cannot be read.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "project/KvtPrjTestKit.h"
#include "elev/KvtTin.h"
#include "project/KvtPrjStore.h"

using namespace prjtest;

namespace {

class PrjTin : public PinnedTest {};

constexpr uint8_t kTinScale[12] = {1, 0, 0, 0, 0x10, 0x27, 0, 0, 0x40, 0x42, 0x0F, 0};

// A unit square of two triangles with heights.
KvtTin* SquareTin() {
  auto* tin = new KvtTin;
  tin->SetTitle(u"Square");
  tin->AddPoint(0, 0, 10);
  tin->AddPoint(100, 0, 11);
  tin->AddPoint(100, 100, 12);
  tin->AddPoint(0, 100, 13);
  tin->AddTriangle(1, 2, 3, 0);
  tin->AddTriangle(1, 3, 4, 0);
  tin->UpdateNeighbours();
  tin->OrientTriangles();
  return tin;
}

std::unique_ptr<KvtMgr> ProjectWithTin(KvtTin* tin) {
  auto project = std::make_unique<KvtMgr>(nullptr, 1);
  project->AddLayer(NewLayer(u"Base"));
  project->SetTin(tin);
  project->SetTinStatus(kTinScale);
  return project;
}

std::vector<uint8_t> TinSection(const ImageBytes& image) {
  const _FILEPTR fp = Header(image).fp[kPrjTin];
  if (fp.offset <= 0 || fp.length <= 0 || static_cast<uint64_t>(fp.offset + fp.length) > image.size()) return {};
  return {image.begin() + fp.offset, image.begin() + fp.offset + fp.length};
}

double TinHeightAt(KvtTin& tin, double x, double y) {
  double z = -1;
  _FPOINT p(x, y);
  EXPECT_TRUE(tin.HeightAt(p, &z));
  return z;
}

}  // namespace

TEST_F(PrjTin, EmbeddedNetworkComesBackWhole) {
  KvtTin* original = SquareTin();
  auto project = ProjectWithTin(original);
  const ImageBytes first = Write(*project);
  ASSERT_FALSE(first.empty());

  KvtMgr back(nullptr, 1);
  int error = 0;
  ASSERT_TRUE(Read(back, first, &error)) << error;
  KvtTin* tin = back.GetTin();
  ASSERT_NE(tin, nullptr);
  ASSERT_EQ(tin->m_nPoint, 4);
  ASSERT_EQ(tin->m_nTri, 2);
  EXPECT_EQ(std::memcmp(tin->m_pPoint, original->m_pPoint, 5 * sizeof(_FPOINT)), 0);
  EXPECT_EQ(std::memcmp(tin->m_pTri, original->m_pTri, 3 * sizeof(_TINTRI)), 0);
  EXPECT_NEAR(TinHeightAt(*tin, 50, 10), 10.6, 1e-9);
  EXPECT_EQ(std::memcmp(back.GetTinStatus(), kTinScale, sizeof kTinScale), 0);
  EXPECT_EQ(back.PrjStore().FindKept(kPrjTin), nullptr);
  EXPECT_FALSE(back.IsModified());
  // Written again, the section keeps its size (its object block carries the
  // write time and the TIN's session ID).
  EXPECT_EQ(TinSection(Write(back)).size(), TinSection(first).size());
}

TEST_F(PrjTin, NetworkInAFileOfItsOwnIsSavedAndLoadedByReference) {
  const std::string dir = TempDir("tin-ref");
  KvtTin* tin = SquareTin();
  tin->SetPathName(U16(dir + "/square.ptn"));
  tin->SetModified(TRUE);
  auto project = ProjectWithTin(tin);
  project->SetPathName(U16(dir + "/p.kvt"));
  const ImageBytes image = Write(*project);
  ASSERT_FALSE(image.empty());
  EXPECT_TRUE(std::filesystem::exists(dir + "/square.ptn"));

  KvtMgr back(nullptr, 1);
  back.SetPathName(U16(dir + "/p.kvt"));
  ASSERT_TRUE(Read(back, image));
  ASSERT_NE(back.GetTin(), nullptr);
  EXPECT_EQ(back.GetTin()->m_nTri, 2);
  EXPECT_EQ(std::memcmp(back.GetTinStatus(), kTinScale, sizeof kTinScale), 0);
  bool listed = false;
  for (const KvtFileStatus& s : back.GetFileStatusList()) listed |= s.nKind == 8 && s.nLockResult == 1;
  EXPECT_TRUE(listed);
}

TEST_F(PrjTin, UnreadableNetworkIsKeptAsStoredAndWrittenBack) {
  auto project = ProjectWithTin(SquareTin());
  ImageBytes image = Write(*project);
  const _FILEPTR fp = Header(image).fp[kPrjTin];
  ASSERT_GT(fp.length, 60);
  // Damage the TIN's own object block after the item head and the status
  // (offsets count from the block start, here 0).
  const size_t tinAt = static_cast<size_t>(fp.offset) + sizeof(_ITEMHEAD) + 12;
  ASSERT_LT(tinAt + 8, image.size());
  for (size_t i = 0; i < 8; ++i) image[tinAt + i] ^= 0xFF;
  const std::vector<uint8_t> section = TinSection(image);

  KvtMgr back(nullptr, 1);
  ASSERT_TRUE(Read(back, image));
  EXPECT_EQ(back.GetTin(), nullptr);
  ASSERT_NE(back.PrjStore().FindKept(kPrjTin), nullptr);
  EXPECT_EQ(TinSection(Write(back)), section);
}
