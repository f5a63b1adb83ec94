// The project's elevation section: the elevation project read into the
// project and written back, in XML, in a file of its own, and kept as stored
// when it cannot be read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>

#include "elev/KvtHMesh.h"
#include "elev/KvtHMeshMgr.h"
#include "project/KvtPrjLegacyTestKit.h"
#include "project/KvtPrjStore.h"
#include "project/KvtPrjTestKit.h"
#include "doc/FilePtr.h"
#include "doc/ObjectFileHeaderV6.h"
#include "project/io/KvtPrjFile.h"
#include "project/io/KvtPrjLegacy.h"
#include "util/HxMemFile.h"
#include "util/HxXmlWriter.h"

using namespace prjtest;

namespace {

class PrjHMesh : public PinnedTest {};

// The tests compare these twelve bytes as a block with memcmp. Their number also counts in the
// offset at which the damage test below starts to change bytes.
constexpr uint8_t kMeshScale[12] = {1, 0, 0, 0, 0x10, 0x27, 0, 0, 0x40, 0x42, 0x0F, 0};

// Builds a mesh of 3 columns by 2 rows over a rectangle 30 wide and 20 high, starting at x1.
// Values run row by row from base, so Cell(column, row) holds base + row * 3 + column: with base
// 200, Cell(2, 1) is 200 + 3 + 2 = 205. The tests' expected heights follow from this.
KvtHMesh* Grid(double x1, int32_t base) {
  auto* mesh = new KvtHMesh;
  mesh->Create(1, _FRECT(x1, 0, x1 + 30, 20), 1.0, 10, nullptr, 3, 2, nullptr);
  for (int k = 0; k < 6; ++k) mesh->GetData()[k] = base + k;
  mesh->SetKeiUtmZone(9, 0);
  // The values were written straight through GetData, so the extremes are worked out only once all
  // six are in place.
  mesh->UpdateMinMax();
  return mesh;
}

// The two meshes lie side by side, covering x from 0 to 30 and from 30 to 60, so the whole project
// reaches to 60. Title, colour map settings and scale control get recognisable values that the
// tests look for after reading back.
std::unique_ptr<KvtMgr> ProjectWithMeshes() {
  auto project = std::make_unique<KvtMgr>(nullptr, 1);
  project->AddLayer(NewLayer(u"Base"));
  auto* mesh = new KvtHMeshMgr;
  mesh->SetTitle(u"Valley");
  mesh->AddMesh(Grid(0, 100));
  mesh->AddMesh(Grid(30, 200));
  mesh->GetColorMap(0)->SetExMode(2);
  mesh->GetColorMap(5)->LightAzimuth = 77;
  // Comes after both AddMesh calls, so that the frame can take in the second mesh too.
  mesh->UpdateFrame();
  project->SetHMeshMgr(mesh);
  project->SetHMeshScaleCtrl(kMeshScale);
  return project;
}

// An entry that is unset, has no length or ends past the image gives an empty vector.
std::vector<uint8_t> Section(const ImageBytes& image) {
  const _FILEPTR fp = Header(image).fp[kPrjHMesh];
  if (fp.offset <= 0 || fp.length <= 0 || static_cast<uint64_t>(fp.offset + fp.length) > image.size()) return {};
  return {image.begin() + fp.offset, image.begin() + fp.offset + fp.length};
}

// The older project forms name their elevation project by a narrow path:
// the directory entry at entryAt (size, offset) pointed at `record` and the
// path, both appended to the file.
std::vector<uint8_t> WithMeshEntry(std::vector<uint8_t> bytes, size_t entryAt, const std::string& record,
                                   const std::string& path) {
  // The offset is the file's length before anything is appended, so the entry has to be built
  // ahead of the inserts. With a file of 1000 bytes, no record and a path of 30 characters it
  // becomes size 30, offset 1000.
  const _FILEPTR4 entry{static_cast<int32_t>(record.size() + path.size()), static_cast<int32_t>(bytes.size())};
  std::memcpy(bytes.data() + entryAt, &entry, sizeof entry);
  bytes.insert(bytes.end(), record.begin(), record.end());
  bytes.insert(bytes.end(), path.begin(), path.end());
  return bytes;
}

// The version 4 and 5 projects' directories lie behind the 496-byte legacy header.
constexpr size_t kLegacyHead = 496;
// Position of directory entry 11, counted from zero: the legacy header, then the directory's place
// in the project head, then eleven entries. Version 5 uses entry 15 in the same way.
constexpr size_t kV4MeshEntry = kLegacyHead + offsetof(_PROJHEAD4, fp) + 11 * sizeof(_FILEPTR4);
constexpr size_t kV5MeshEntry = kLegacyHead + offsetof(_PROJHEAD5, fp) + 15 * sizeof(_FILEPTR4);

// The version 5 reference record before the path: its length and the scale control.
std::string DocRef5(size_t pathLength) {
  // Starts zeroed, so fields not set below are stored as zero. The path length leaves out a
  // terminator, as none is appended after the path.
  _DOCREF5 ref{};
  ref.nSize = sizeof ref;
  ref.bVisible = 1;
  ref.nPathLen = static_cast<int32_t>(pathLength);
  std::memcpy(ref.scaleControl, kMeshScale, sizeof kMeshScale);
  return std::string(reinterpret_cast<const char*>(&ref), sizeof ref);
}

// A version 6 project (v6_basic) whose elevation entry names the path: the
// item head with the path's length, the scale control and the path.
std::vector<uint8_t> V6WithMeshPath(const std::string& path) {
  std::vector<uint8_t> bytes = legacytest::LegacyBytes("v6_basic.kvt");
  HxMemFile in(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
  ObjectFileHeaderV6 block;
  int code = 0;
  // Reading the object file block moves the stream to the project header behind it, which is how
  // headAt is found without a fixed size. A failure returns an empty vector, which the calling
  // test rejects.
  if (!block.Read(&in, &code)) return {};
  const size_t headAt = static_cast<size_t>(in.GetPosition());
  HxMemFile section;
  _ITEMHEAD head{};
  head.nSize = sizeof head;
  // The path is widened character by character further down, so its narrow length is also its
  // length in UTF-16 units.
  head.v[kItemPathLen] = static_cast<int32_t>(path.size());
  section.Write(&head, sizeof head);
  section.Write(kMeshScale, sizeof kMeshScale);
  WriteFileStringV6(&section, std::u16string(path.begin(), path.end()), 0);
  std::vector<uint8_t> tail(static_cast<size_t>(section.GetLength()));
  // The writes left the position at the end, and without going back the read would find nothing to
  // copy.
  section.SeekToBegin();
  section.Read(tail.data(), static_cast<unsigned>(tail.size()));
  // Version 6 entries hold a 64-bit offset, unlike those of versions 4 and 5. As there, it is
  // taken before the section is appended.
  const _FILEPTR_S entry{static_cast<int32_t>(tail.size()), 1, static_cast<int64_t>(bytes.size())};
  std::memcpy(bytes.data() + headAt + offsetof(_PROJHEAD6, fp) + 15 * sizeof(_FILEPTR_S), &entry, sizeof entry);
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

// An elevation project saved in a file of its own; its path.
std::string SavedMeshProject(const std::string& dir) {
  // Writing the main project is what creates the elevation file: the mesh manager has a path of
  // its own and is marked as modified, so Write saves it there. The main image itself is only
  // checked for not being empty and then dropped.
  auto project = ProjectWithMeshes();
  project->GetHMeshMgr()->SetPathName(U16(dir + "/valley.hms"));
  project->GetHMeshMgr()->SetModified(TRUE);
  project->SetPathName(U16(dir + "/p.kvt"));
  EXPECT_FALSE(Write(*project).empty());
  return dir + "/valley.hms";
}

}  // namespace

// The version 4, 5 and 6 readers load the elevation project their directory
// names, list it among the project's files, and take the scale control of
// versions 5 and 6; a path that does not load leaves the project without one.
TEST_F(PrjHMesh, OlderFormsLoadTheElevationProjectTheyName) {
  const std::string dir = TempDir("hmesh-legacy");
  const std::string path = SavedMeshProject(dir);
  ASSERT_TRUE(std::filesystem::exists(path));
  // A null path stands for the elevation project saved above, whose name is known only at run
  // time.
  struct Case {
    int version;
    const char* path;
    bool loads;
  };
  const Case cases[] = {
      {4, nullptr, true}, {5, nullptr, true}, {6, nullptr, true},
      {4, "/nowhere/gone.hms", false}, {5, "/nowhere/gone.hms", false}, {6, "/nowhere/gone.hms", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("version " + std::to_string(c.version) + (c.loads ? " named" : " missing"));
    const std::string named = c.path ? c.path : path;
    std::vector<uint8_t> bytes;
    switch (c.version) {
      // Version 4 has no record in front of the path, and so no scale control, which is why that
      // check further down starts at version 5.
      case 4: bytes = WithMeshEntry(legacytest::LegacyBytes("v4_basic.kvt"), kV4MeshEntry, {}, named); break;
      case 5: bytes = WithMeshEntry(legacytest::LegacyBytes("v5_basic.kvt"), kV5MeshEntry, DocRef5(named.size()), named); break;
      default: bytes = V6WithMeshPath(named); break;
    }
    ASSERT_FALSE(bytes.empty());
    KvtMgr back(nullptr, 1);
    int error = 0;
    HxMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
    ASSERT_TRUE(back.ReadFile(&file, &error, nullptr)) << error;
    // The format version is a hundred times the file version, 400 or 500 here.
    if (c.version < 6) EXPECT_EQ(back.GetFormatVersion(), c.version * 100);
    KvtHMeshMgr* mesh = back.GetHMeshMgr();
    // A missing elevation file does not make ReadFile fail. The project loads and just has no mesh
    // manager.
    if (!c.loads) {
      EXPECT_EQ(mesh, nullptr);
      continue;
    }
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetTitle(), u"Valley");
    ASSERT_EQ(mesh->GetMeshCount(), 2);
    EXPECT_EQ(mesh->GetMesh(1)->Cell(2, 1), 205);
    // The order of the status list does not matter: one entry of kind 5 with lock result 1 is
    // enough.
    bool listed = false;
    for (const KvtFileStatus& s : back.GetFileStatusList()) listed |= s.nKind == 5 && s.nLockResult == 1;
    EXPECT_TRUE(listed);
    if (c.version > 4) EXPECT_EQ(std::memcmp(back.GetHMeshScaleCtrl(), kMeshScale, sizeof kMeshScale), 0);
  }
}

TEST_F(PrjHMesh, EmbeddedProjectComesBackWhole) {
  auto project = ProjectWithMeshes();
  const ImageBytes first = Write(*project);
  ASSERT_FALSE(first.empty());
  KvtMgr back(nullptr, 1);
  int error = 0;
  ASSERT_TRUE(Read(back, first, &error)) << error;
  KvtHMeshMgr* mesh = back.GetHMeshMgr();
  ASSERT_NE(mesh, nullptr);
  // The manager must point to the project that read it, not to the one it was written from.
  EXPECT_EQ(mesh->GetMgr(), &back);
  EXPECT_EQ(mesh->GetTitle(), u"Valley");
  ASSERT_EQ(mesh->GetMeshCount(), 2);
  EXPECT_EQ(mesh->GetMesh(1)->Cell(2, 1), 205);
  EXPECT_EQ(mesh->PeekColorMap(0)->GetExMode(), 2);
  EXPECT_EQ(mesh->PeekColorMap(5)->LightAzimuth, 77);
  double h = 0;
  // x = 45 lies 15 into the second mesh, in column 1, and y = 5 in row 0, so the height is 200 + 1
  // = 201.
  ASSERT_EQ(mesh->HeightAt(_FPOINT(45, 5, 0), &h, 0), 1);
  EXPECT_EQ(h, 201);
  _FRECT b;
  ASSERT_EQ(mesh->GetBounds(&b), 1);
  EXPECT_EQ(b.x2, 60);
  EXPECT_EQ(std::memcmp(back.GetHMeshScaleCtrl(), kMeshScale, sizeof kMeshScale), 0);
  // A section that could be read must not also be held as raw bytes.
  EXPECT_EQ(back.PrjStore().FindKept(kPrjHMesh), nullptr);
  EXPECT_FALSE(back.IsModified());
  // Written again, the section keeps its size (the object header carries the
  // write time).
  EXPECT_EQ(Section(Write(back)).size(), Section(first).size());
}

TEST_F(PrjHMesh, ProjectInAFileOfItsOwnIsSavedAndLoadedByReference) {
  const std::string dir = TempDir("hmesh-ref");
  auto project = ProjectWithMeshes();
  // Having a path makes the difference from the embedded case: the project goes into that file and
  // the main image refers to it.
  project->GetHMeshMgr()->SetPathName(U16(dir + "/valley.hms"));
  project->GetHMeshMgr()->SetModified(TRUE);
  project->SetPathName(U16(dir + "/p.kvt"));
  const ImageBytes image = Write(*project);
  ASSERT_FALSE(image.empty());
  EXPECT_TRUE(std::filesystem::exists(dir + "/valley.hms"));
  KvtMgr back(nullptr, 1);
  // Read gets only bytes, so the new project is told where it lies before it has to find the
  // elevation file.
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
  // Skips the item head and the twelve bytes of scale control, so the damage falls on the start of
  // the embedded elevation project. XOR with 0xFF is certain to change each of the eight bytes.
  const size_t at = static_cast<size_t>(fp.offset) + sizeof(_ITEMHEAD) + 12;
  for (size_t i = 0; i < 8; ++i) image[at + i] ^= 0xFF;
  // Taken after the damage, since these are the bytes that must come back.
  const std::vector<uint8_t> section = Section(image);
  KvtMgr back(nullptr, 1);
  ASSERT_TRUE(Read(back, image));
  EXPECT_EQ(back.GetHMeshMgr(), nullptr);
  // The damage stays confined to its section, and the layer still loads.
  EXPECT_EQ(back.GetLayerCount(), 1);
  ASSERT_NE(back.PrjStore().FindKept(kPrjHMesh), nullptr);
  // Whole contents can be compared here, where the embedded test compares sizes only, because a
  // kept section is written as stored and gets no new write time.
  EXPECT_EQ(Section(Write(back)), section);
}

// Sends the meshes through the XML form on disk into a fresh project. Cell(1, 0) of the first mesh
// must be 100 + 1 = 101, so the values have to survive as well as the title and the number of
// meshes.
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
