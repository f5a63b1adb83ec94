// The project's elevation section: the elevation project read into the
// project and written back, in XML, in a file of its own, and kept as stored
// when it cannot be read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "elev/KvtHMesh.h"
#include "elev/KvtHMeshMgr.h"
#include "project/KvtPrjStore.h"
#include "project/KvtPrjTestKit.h"
#include "util/HxMemFile.h"
#include "util/HxXmlWriter.h"

using namespace prjtest;

namespace {

class PrjHMesh : public PinnedTest {};

constexpr uint8_t kMeshScale[12] = {1, 0, 0, 0, 0x10, 0x27, 0, 0, 0x40, 0x42, 0x0F, 0};

KvtHMesh* Grid(double x1, int32_t base) {
  auto* mesh = new KvtHMesh;
  mesh->Create(1, _FRECT(x1, 0, x1 + 30, 20), 1.0, 10, nullptr, 3, 2, nullptr);
  for (int k = 0; k < 6; ++k) mesh->GetData()[k] = base + k;
  mesh->SetKeiUtmZone(9, 0);
  mesh->UpdateMinMax();
  return mesh;
}

std::unique_ptr<KvtMgr> ProjectWithMeshes() {
  auto project = std::make_unique<KvtMgr>(nullptr, 1);
  project->AddLayer(NewLayer(u"Base"));
  auto* mesh = new KvtHMeshMgr;
  mesh->SetTitle(u"Valley");
  mesh->AddMesh(Grid(0, 100));
  mesh->AddMesh(Grid(30, 200));
  mesh->GetColorMap(0)->SetExMode(2);
  mesh->GetColorMap(5)->LightAzimuth = 77;
  mesh->UpdateFrame();
  project->SetHMeshMgr(mesh);
  project->SetHMeshScaleCtrl(kMeshScale);
  return project;
}

std::vector<uint8_t> Section(const ImageBytes& image) {
  const _FILEPTR fp = Header(image).fp[kPrjHMesh];
  if (fp.offset <= 0 || fp.length <= 0 || static_cast<uint64_t>(fp.offset + fp.length) > image.size()) return {};
  return {image.begin() + fp.offset, image.begin() + fp.offset + fp.length};
}

}  // namespace

TEST_F(PrjHMesh, EmbeddedProjectComesBackWhole) {
  auto project = ProjectWithMeshes();
  const ImageBytes first = Write(*project);
  ASSERT_FALSE(first.empty());
  KvtMgr back(nullptr, 1);
  int error = 0;
  ASSERT_TRUE(Read(back, first, &error)) << error;
  KvtHMeshMgr* mesh = back.GetHMeshMgr();
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->GetMgr(), &back);
  EXPECT_EQ(mesh->GetTitle(), u"Valley");
  ASSERT_EQ(mesh->GetMeshCount(), 2);
  EXPECT_EQ(mesh->GetMesh(1)->Cell(2, 1), 205);
  EXPECT_EQ(mesh->PeekColorMap(0)->GetExMode(), 2);
  EXPECT_EQ(mesh->PeekColorMap(5)->LightAzimuth, 77);
  double h = 0;
  ASSERT_EQ(mesh->HeightAt(_FPOINT(45, 5, 0), &h, 0), 1);
  EXPECT_EQ(h, 201);
  _FRECT b;
  ASSERT_EQ(mesh->GetBounds(&b), 1);
  EXPECT_EQ(b.x2, 60);
  EXPECT_EQ(std::memcmp(back.GetHMeshScaleCtrl(), kMeshScale, sizeof kMeshScale), 0);
  EXPECT_EQ(back.PrjStore().FindKept(kPrjHMesh), nullptr);
  EXPECT_FALSE(back.IsModified());
  // Written again, the section keeps its size (the object header carries the
  // write time).
  EXPECT_EQ(Section(Write(back)).size(), Section(first).size());
}

TEST_F(PrjHMesh, ProjectInAFileOfItsOwnIsSavedAndLoadedByReference) {
  const std::string dir = TempDir("hmesh-ref");
  auto project = ProjectWithMeshes();
  project->GetHMeshMgr()->SetPathName(U16(dir + "/valley.hms"));
  project->GetHMeshMgr()->SetModified(TRUE);
  project->SetPathName(U16(dir + "/p.kvt"));
  const ImageBytes image = Write(*project);
  ASSERT_FALSE(image.empty());
  EXPECT_TRUE(std::filesystem::exists(dir + "/valley.hms"));
  KvtMgr back(nullptr, 1);
  back.SetPathName(U16(dir + "/p.kvt"));
  ASSERT_TRUE(Read(back, image));
  ASSERT_NE(back.GetHMeshMgr(), nullptr);
  EXPECT_EQ(back.GetHMeshMgr()->GetMeshCount(), 2);
  bool listed = false;
  for (const KvtFileStatus& s : back.GetFileStatusList()) listed |= s.nKind == 5 && s.nLockResult == 1;
  EXPECT_TRUE(listed);
}

TEST_F(PrjHMesh, UnreadableProjectIsKeptAsStoredAndWrittenBack) {
  auto project = ProjectWithMeshes();
  ImageBytes image = Write(*project);
  const _FILEPTR fp = Header(image).fp[kPrjHMesh];
  ASSERT_GT(fp.length, 100);
  const size_t at = static_cast<size_t>(fp.offset) + sizeof(_ITEMHEAD) + 12;
  for (size_t i = 0; i < 8; ++i) image[at + i] ^= 0xFF;
  const std::vector<uint8_t> section = Section(image);
  KvtMgr back(nullptr, 1);
  ASSERT_TRUE(Read(back, image));
  EXPECT_EQ(back.GetHMeshMgr(), nullptr);
  EXPECT_EQ(back.GetLayerCount(), 1);
  ASSERT_NE(back.PrjStore().FindKept(kPrjHMesh), nullptr);
  EXPECT_EQ(Section(Write(back)), section);
}

TEST_F(PrjHMesh, XmlDescriptionCarriesTheMeshes) {
  auto project = ProjectWithMeshes();
  const std::string dir = TempDir("hmesh-xml");
  const std::u16string path = U16(dir + "/p.kvtex");
  int error = 0;
  ASSERT_TRUE(project->SaveXml(path, &error, nullptr, 0)) << error;
  KvtMgr back(nullptr, 1);
  ASSERT_TRUE(back.ReadXml(path, &error, nullptr)) << error;
  ASSERT_NE(back.GetHMeshMgr(), nullptr);
  EXPECT_EQ(back.GetHMeshMgr()->GetTitle(), u"Valley");
  ASSERT_EQ(back.GetHMeshMgr()->GetMeshCount(), 2);
  EXPECT_EQ(back.GetHMeshMgr()->GetMesh(0)->Cell(1, 0), 101);
}
