#include <gtest/gtest.h>

#include <dirent.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "db/KvtDb.h"
#include "doc/DocKeys.h"
#include "doc/DocLoadReason.h"
#include "doc/KvtSignList.h"
#include "elev/KvtTin.h"
#include "image/KvtImage.h"
#include "layer/KvtLayer.h"
#include "net/filesvc/NetConnectParams.h"
#include "print/KvtPicture.h"
#include "print/KvtPrintInfo.h"
#include "project/KvtPrjLegacyTestKit.h"
#include "shape/QShape.h"
#include "style/RenderParams.h"
#include "project/io/ProjectFile.h"

using namespace legacytest;

namespace {

int ReadLegacyEntry(KvtMgr& project, CFile* file, int* error) { return project.ReadFile(file, error, nullptr); }

// The entries of a folder, for checking that no temporary copy stays behind.
int CountEntries(const std::string& folder) {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    (void)entry;
    ++n;
  }
  return n;
}

// A private temporary folder for the protected-file reads of one test.
class PrivateTmp {
public:
  PrivateTmp() {
    const char* base = std::getenv("KVT_TEST_TMP");
    m_dir = std::string(base && *base ? base : "/tmp") + "/legacy-prot-" + std::to_string(::getpid());
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir);
    const char* old = std::getenv("TMPDIR");
    m_old = old ? old : "";
    m_had = old != nullptr;
    ::setenv("TMPDIR", m_dir.c_str(), 1);
  }
  ~PrivateTmp() {
    if (m_had) ::setenv("TMPDIR", m_old.c_str(), 1);
    else ::unsetenv("TMPDIR");
    std::filesystem::remove_all(m_dir);
  }
  const std::string& Dir() const { return m_dir; }

private:
  std::string m_dir;
  std::string m_old;
  bool m_had = false;
};

}  // namespace

TEST(PrjLegacyV6, VersionSixImageReadsWithLockModeFormatAndMembers) {
  Loaded l = LoadLegacy("v6_basic.kvt");
  ASSERT_TRUE(l.ok) << l.error;
  KvtMgr& p = *l.project;
  EXPECT_EQ(p.GetTitle(), u"Old six");
  EXPECT_EQ(p.GetFormatVersion(), 600);
  EXPECT_EQ(p.GetLockModeValue(), 3);
  ASSERT_EQ(p.GetLayerFolder()->GetCount(9999), 2);
  EXPECT_EQ(p.GetLayerAt(0)->GetStoredValue(), 42);
  EXPECT_EQ(p.GetLayerAt(1)->GetStoredValue(), 7);
  EXPECT_FALSE(p.GetLayerAt(1)->IsVisible());
  // The layer by path leaves a status of the version 6 kind (1), loaded.
  ASSERT_EQ(p.GetFileStatusList().size(), 1u);
  EXPECT_EQ(p.GetFileStatusList()[0].nKind, 1);
  EXPECT_EQ(p.GetFileStatusList()[0].bLoaded, 1);
  EXPECT_EQ(p.GetFileStatusList()[0].strPath, u"roads.nav");
  EXPECT_EQ(p.GetRenderParamsFolder()->GetCount(9999), 1);
  EXPECT_EQ(p.GetDbFolder()->GetCount(9999), 1);
  std::vector<std::u16string> pairs;
  ASSERT_TRUE(p.GetPathMap(pairs));
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0], u"C:\\old\\roads.nav");
  // Both network entries are present: the direct form (the second) wins.
  ASSERT_NE(p.GetNetConnectParams(0), nullptr);
  EXPECT_EQ(p.GetNetConnectParams(0)->m_strDirectServer, u"server6");
  EXPECT_EQ(p.GetNetConnectParams(0)->m_strOrgPath, u"org6.kvt");
  EXPECT_EQ(p.GetNetConnectParams(0)->m_nDirectPort, 8080);
  EXPECT_TRUE(p.GetNetConnectParams(0)->m_strUrl.empty());
  EXPECT_FALSE(p.IsModified());
}

TEST(PrjLegacyV6, ProjectKeepsItsIdAcrossTheRead) {
  KvtMgr project(nullptr, 1);
  const int id = project.GetId();
  ASSERT_TRUE(project.LoadFile(U16Of(LegacyPath("v6_basic.kvt")), nullptr, nullptr));
  EXPECT_EQ(project.GetId(), id);
}

TEST(PrjLegacyV6, StoredPasswordMustMatchExactly) {
  struct Case {
    const char16_t* password;
    int ok;
    int error;
  } cases[] = {{u"Pw6", 1, 0}, {u"pw6", 0, kPrjErrPassword}, {u"", 0, kPrjErrPassword}};
  for (const Case& c : cases) {
    Loaded l = LoadLegacy("v6_locked.kvt", c.password);
    EXPECT_EQ(l.ok, c.ok) << std::string(c.password, c.password + std::char_traits<char16_t>::length(c.password));
    if (!c.ok) EXPECT_EQ(l.error, c.error);
  }
}

TEST(PrjLegacyV6, ModeTwoFailsWithErrorZero) {
  Loaded l = LoadLegacy("v6_mode2.kvt");
  EXPECT_FALSE(l.ok);
  EXPECT_EQ(l.error, 0);
}

TEST(PrjLegacyV6, ModeOneReadsAsNetworkLinkedStub) {
  // The stub's own parameters are read first; its source is the file
  // service's session form, which this build does not fetch: 102, with the
  // project holding what the stub gave it.
  Loaded l = LoadLegacy("v6_stub.kvt");
  EXPECT_FALSE(l.ok);
  EXPECT_EQ(l.error, 102);
  EXPECT_EQ(l.project->GetTitle(), u"Stub");
  ASSERT_NE(l.project->GetNetConnectParams(0), nullptr);
  EXPECT_EQ(l.project->GetNetConnectParams(0)->m_strUrl, u"http://example.invalid/s");
  EXPECT_EQ(l.project->GetLayerFolder()->GetCount(9999), 0);
}

TEST(PrjLegacyV6, MaskZeroReadsTitlePairsAndSkipsTheLayerCheck) {
  std::vector<uint8_t> bytes = LegacyBytes("v6_nolayers.kvt");
  KvtMgr all(nullptr, 1);
  int error = 0;
  EXPECT_FALSE(ReadLegacyBytes(all, bytes, ReadLegacyEntry, &error));
  EXPECT_EQ(error, kPrjErrNoLayer);
  KvtMgr stub(nullptr, 1);
  HxMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
  ASSERT_TRUE(KvtPrjReadLegacyBody(stub, &file, &error, nullptr, 0)) << error;
  EXPECT_EQ(stub.GetTitle(), u"Empty");
  std::vector<std::u16string> pairs;
  EXPECT_TRUE(stub.GetPathMap(pairs));
}

TEST(PrjLegacyV6, PlacesOfSkippedAndFailedItems) {
  Loaded l = LoadLegacy("v6_places.kvt");
  ASSERT_TRUE(l.ok) << l.error;
  KvtMgr& p = *l.project;
  // Layers: the item of another head size has no place; the failing layer
  // keeps one (folder A stays empty), the good one lands in folder B.
  KvtFolder<KvtLayer>* layers = p.GetLayerFolder();
  ASSERT_EQ(layers->GetFolderCount(0), 2);
  EXPECT_EQ(layers->GetFolderAt(0)->GetCount(0), 0);
  EXPECT_EQ(layers->GetFolderAt(1)->GetCount(0), 1);
  // Render parameters: an item of count 3 leaves a place too.
  KvtFolder<RenderParams>* sets = p.GetRenderParamsFolder();
  ASSERT_EQ(sets->GetFolderCount(0), 2);
  EXPECT_EQ(sets->GetFolderAt(0)->GetCount(0), 0);
  EXPECT_EQ(sets->GetFolderAt(1)->GetCount(0), 1);
  // A table entry of count 0 with an offset still reads the table tree.
  ASSERT_EQ(p.GetDbFolder()->GetFolderCount(0), 1);
  EXPECT_EQ(p.GetDbFolder()->GetFolderAt(0)->GetTitle(), u"T");
}

TEST(PrjLegacyV6, DefaultPaletteNeedsMoreThanThreeBrushes) {
  Loaded three = LoadLegacy("v6_palette3.kvt");
  Loaded four = LoadLegacy("v6_palette4.kvt");
  ASSERT_TRUE(three.ok) << three.error;
  ASSERT_TRUE(four.ok) << four.error;
  EXPECT_NE(three.project->GetRenderParams()->GetTitle(), u"pal");
  EXPECT_EQ(four.project->GetRenderParams()->GetTitle(), u"pal");
}

TEST(PrjLegacyV6, NestedProjectOfMissingFileComesBackEmptyWithItsPath) {
  Loaded l = LoadLegacy("v6_nested_missing.kvt");
  ASSERT_TRUE(l.ok) << l.error;
  ASSERT_EQ(l.project->GetSubProjectCount(), 1);
  KvtMgr* nested = l.project->GetSubProject(0, 1);
  EXPECT_EQ(nested->GetLayerFolder()->GetCount(9999), 0);
  EXPECT_NE(nested->GetPathName().find(u"gone.kvt"), std::u16string::npos);
}

TEST(PrjLegacyV6, SelfReferencingAreaMapStopsAtFiveLevels) {
  Loaded l = LoadLegacy("v6_self.kvt");
  ASSERT_TRUE(l.ok) << l.error;
  int depth = 0;
  for (KvtMgr* m = l.project->GetLinkedProject(); m; m = m->GetLinkedProject()) ++depth;
  EXPECT_EQ(depth, kPrjMaxAreaMapDepth);
  EXPECT_EQ(KvtPrjAreaMapDepth(), 0);
}

// ---- recognition -------------------------------------------------------------------

TEST(PrjLegacyRecognition, HeadSizeWithoutMarkerGoesTheVersionSixRoute) {
  // 180 at byte 0 but no 5555 at byte 12: neither protected nor version 6;
  // the older reader refuses it as not a project of its layouts.
  std::vector<uint8_t> bytes(4096, 0);
  bytes[0] = 180;
  KvtMgr project(nullptr, 1);
  int error = 0;
  EXPECT_FALSE(ReadLegacyBytes(project, bytes, ReadLegacyEntry, &error));
  EXPECT_EQ(error, kPrjErrHeader);
}

// ---- protected files ----------------------------------------------------------------

TEST(PrjLegacyProtected, ScrambledAndEncipheredOutcomes) {
  PrivateTmp tmp;
  struct Case {
    const char* file;
    const char16_t* password;
    int ok;
    int error;
  } cases[] = {
      {"prot_scrambled.kvt", u"Secret1", 1, 0},
      {"prot_scrambled.kvt", u"secret1", 0, kPrjErrPassword},
      {"prot_scrambled_empty.kvt", u"", 1, 0},
      {"prot_scrambled_empty.kvt", u"x", 0, kPrjErrPassword},
      {"prot_scrambled_altered.kvt", u"Secret1", 0, kPrjErrDigest},
      {"prot_enciphered.kvt", u"Secret1", 1, 0},
      {"prot_enciphered.kvt", u"Secret2", 0, kPrjErrPassword},
      {"prot_enciphered_other.kvt", u"Secret1", 0, kPrjErrPassword},
      {"prot_enciphered_300.kvt", u"Secret1", 0, kPrjErrPassword},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Loaded l = LoadLegacy(c.file, c.password);
    EXPECT_EQ(l.ok, c.ok);
    if (c.ok) {
      EXPECT_EQ(l.project->GetTitle(), u"Old six");
      EXPECT_EQ(l.project->GetLayerFolder()->GetCount(9999), 2);
    } else {
      EXPECT_EQ(l.error, c.error);
      // Nothing of the inner project was read.
      EXPECT_EQ(l.project->GetLayerFolder()->GetCount(9999), 0);
    }
    EXPECT_EQ(CountEntries(tmp.Dir()), 0);
  }
}

TEST(PrjLegacyProtected, EncipheredFileInstallsItsSignList) {
  PrivateTmp tmp;
  Loaded l = LoadLegacy("prot_enciphered.kvt", u"Secret1");
  ASSERT_TRUE(l.ok) << l.error;
  ASSERT_NE(l.project->GetSignList(), nullptr);
  ASSERT_EQ(SignListCount(l.project->GetSignList()), 1);
}

TEST(PrjLegacyProtected, CurrentFormInsideIsNotRead) {
  PrivateTmp tmp;
  Loaded l = LoadLegacy("prot_current.kvt", u"Secret1");
  EXPECT_FALSE(l.ok);
  EXPECT_EQ(CountEntries(tmp.Dir()), 0);
}

TEST(PrjLegacyProtected, CheckTextIsASetting) { EXPECT_EQ(DocKeyProtectCheck().size(), 11u); }

namespace {
std::vector<uint8_t> Gunzip(const std::string& path) {
  std::vector<uint8_t> out;
  gzFile in = gzopen(path.c_str(), "rb");
  if (!in) return out;
  std::vector<uint8_t> chunk(1 << 20);
  int n = 0;
  while ((n = gzread(in, chunk.data(), static_cast<unsigned>(chunk.size()))) > 0)
    out.insert(out.end(), chunk.begin(), chunk.begin() + n);
  gzclose(in);
  return out;
}
}  // namespace

TEST(PrjLegacyProtected, NineMiBBodyReadsInThreePiecesAndAFlippedByteIsCaught) {
  PrivateTmp tmp;
  std::vector<uint8_t> bytes = Gunzip(LegacyPath("prot_big.kvt.gz"));
  ASSERT_GT(bytes.size(), 9u * 1024 * 1024);
  auto readAs = [&](std::vector<uint8_t>& image, int* error) {
    KvtMgr project(nullptr, 1);
    project.SetPassword(u"Secret1", 0);
    return ReadLegacyBytes(project, image, ReadLegacyEntry, error);
  };
  int error = -1;
  EXPECT_TRUE(readAs(bytes, &error)) << error;
  bytes[180 + 11 + 4 * 1024 * 1024 + 1000] ^= 0x01;  // inside the second piece
  EXPECT_FALSE(readAs(bytes, &error));
  EXPECT_EQ(error, kPrjErrDigest);
  EXPECT_EQ(CountEntries(tmp.Dir()), 0);
}

TEST(PrjLegacyProtected, NoPrivateTemporaryFileGives105) {
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  ::setenv("TMPDIR", "/nonexistent-kvt-folder", 1);
  Loaded l = LoadLegacy("prot_scrambled.kvt", u"Secret1");
  if (old) ::setenv("TMPDIR", saved.c_str(), 1);
  else ::unsetenv("TMPDIR");
  EXPECT_FALSE(l.ok);
  EXPECT_EQ(l.error, kPrjErrTempWrite);
}

// A version 6 project cut short is refused whole, with the byte where the
// file ends and the block it cuts, wherever the cut falls after the header.
TEST(PrjLegacyV6, ACutFileIsRefusedWithWhereItEnds) {
  const std::vector<uint8_t> whole = LegacyBytes("v6_basic.kvt");
  ASSERT_GT(whole.size(), 4096u);
  const std::string dir = std::string(std::getenv("KVT_TEST_TMP") ? std::getenv("KVT_TEST_TMP") : "/tmp") + "/v6-cut";
  std::filesystem::create_directories(dir);
  for (size_t cut : {size_t{2048}, size_t{10542}, whole.size() / 2, whole.size() - 100, whole.size() - 1}) {
    SCOPED_TRACE(cut);
    const std::string path = dir + "/cut.kvt";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(whole.data()), static_cast<std::streamsize>(cut));
    KvtMgr project(nullptr, 1);
    int error = 0;
    DocClearLoadReason();
    EXPECT_FALSE(project.LoadFile(U16Of(path), &error, nullptr));
    EXPECT_EQ(error, kPrjErrShort);
    EXPECT_EQ(project.GetLayerCount(), 0);
    const std::string reason(DocLoadReason().begin(), DocLoadReason().end());
    EXPECT_EQ(reason.find("file ends at byte " + std::to_string(cut)), 0u) << reason;
  }
  std::filesystem::remove_all(dir);
}

// Pictures, a triangulated network and quick shapes named by path in the
// older images are loaded from the files beside them: in a version 6 image
// a picture whose file is missing stays with its resolved path and the
// network's display control is kept; the version 4 reader keeps only the
// pictures that load (each leaves a file status of kind 1); picture blocks
// without a known layout are left out.
TEST(PrjLegacyMembers, PicturesNetworkAndQuickShapesByPath) {
  const char* base = std::getenv("KVT_TEST_TMP");
  const std::filesystem::path dir = std::filesystem::path(base && *base ? base : "/tmp") / "legacy-members";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  auto wide = [&](const char* name) { return U16Of((dir / name).string()); };
  {
    KvtImage legend;
    ASSERT_TRUE(KvtImage::Create(&legend, 4, 3, 24, 0, nullptr, 0));
    ASSERT_TRUE(legend.Save(wide("legend.png")));
    KvtTin ground;
    const int a = ground.AddPoint(0, 0, 1), b = ground.AddPoint(10, 0, 2), c = ground.AddPoint(0, 10, 3);
    ground.AddTriangle(a, b, c, 0);
    ASSERT_TRUE(ground.Save(wide("ground.ptn")));
    KvtQShape marks;
    auto spot = std::make_unique<QShapeS>();
    spot->Type = 11;
    spot->uID = 77;
    spot->Pos = _FPOINT(5, 6);
    marks.AddElmNoUndo(std::move(spot));
    ASSERT_TRUE(marks.Save(wide("marks.qshp")));
  }
  struct Case {
    const char* fixture;
    int pictures;       // kept by the project
    int pictureStatus;  // file statuses of kind 1
    bool shapes;
    bool tinControl;    // the network's display control is read
  };
  const Case cases[] = {
      {"v6_members.kvt", 2, 0, true, true},
      {"v5_members.kvt", 0, 0, true, false},
      {"v4_members.kvt", 1, 2, false, false},
  };
  for (const Case& c : cases) {
    std::filesystem::copy_file(LegacyPath(c.fixture), dir / c.fixture, std::filesystem::copy_options::overwrite_existing);
    KvtMgr project(nullptr, 1);
    int error = -1;
    ASSERT_TRUE(project.LoadFile(wide(c.fixture), &error, nullptr)) << c.fixture << " " << error;
    ASSERT_EQ(project.GetPictureCount(), c.pictures) << c.fixture;
    if (c.pictures > 0) {
      ASSERT_NE(project.GetPicture(0, 1)->GetImage(), nullptr) << c.fixture;
      EXPECT_EQ(KvtImage::GetDib(project.GetPicture(0, 1)->GetImage())->biHeight, 3);
    }
    if (c.pictures > 1) EXPECT_EQ(project.GetPicture(1, 1)->GetPathName(), wide("gone.png")) << c.fixture;
    int statuses = 0;
    for (const KvtFileStatus& status : project.GetFileStatusList()) {
      if (status.nKind != 1) continue;
      ++statuses;
      EXPECT_EQ(status.nLockResult, 1);
      EXPECT_EQ(status.bLoaded, status.strRealPath == wide("legend.png") ? 1 : 0);
    }
    EXPECT_EQ(statuses, c.pictureStatus) << c.fixture;
    ASSERT_NE(project.GetTin(), nullptr) << c.fixture;
    EXPECT_EQ(project.GetTin()->m_nPoint, 3);
    if (c.tinControl) {
      EXPECT_EQ(project.GetTin()->GetPathName(), wide("ground.ptn"));
      int32_t control = 0;
      float minDenomi = 0;
      std::memcpy(&control, project.GetTinStatus(), 4);
      std::memcpy(&minDenomi, project.GetTinStatus() + 4, 4);
      EXPECT_EQ(control, 1);
      EXPECT_EQ(minDenomi, 50000.0f);
    }
    ASSERT_NE(project.GetQShape(), nullptr);
    if (c.shapes) {
      ASSERT_EQ(project.GetQShape()->GetElmCount(), 1) << c.fixture;
      EXPECT_EQ(project.GetQShape()->GetEntry(1)->uID, 77);
    } else {
      EXPECT_EQ(project.GetQShape()->GetElmCount(), 0) << c.fixture;
    }
    EXPECT_FALSE(project.GetPictureFolder()->IsModified(9999)) << c.fixture;
    EXPECT_FALSE(project.GetQShape()->IsModified()) << c.fixture;
  }
  std::filesystem::remove_all(dir);
}

namespace {

// The print-layout sections of the two older forms, written from their byte
// layouts onto the end of a fixture: the item list (version 5: the 528-byte
// list head and int32 offsets from the section; version 6: 16-byte entries
// with offsets from the image's start), the layouts, and the folder records
// (version 5: 256-byte records with narrow titles; version 6: 64-byte heads
// with UTF-16 titles).
struct OlderLayoutImage {
  std::vector<uint8_t> bytes;
  bool v5 = false;

  void Put32(size_t at, int32_t v) { std::memcpy(bytes.data() + at, &v, 4); }
  void Put64(size_t at, int64_t v) { std::memcpy(bytes.data() + at, &v, 8); }
  size_t Append(const std::vector<uint8_t>& data) {
    const size_t at = bytes.size();
    bytes.insert(bytes.end(), data.begin(), data.end());
    return at;
  }
  // The directory entry n: version 5 (size, offset) behind the 496-byte
  // legacy header; version 6 (length, count, offset) behind the object block.
  void SetEntry(int n, int32_t size, int32_t count, int64_t offset) {
    if (v5) {
      Put32(496 + 528 + 8 * static_cast<size_t>(n), size);
      Put32(496 + 528 + 8 * static_cast<size_t>(n) + 4, static_cast<int32_t>(offset));
    } else {
      int32_t block = 0;
      std::memcpy(&block, bytes.data() + 16, 4);
      const size_t entry = static_cast<size_t>(block) + 8 + 32 + 16 * static_cast<size_t>(n);
      Put32(entry, size);
      Put32(entry + 4, count);
      Put64(entry + 8, offset);
    }
  }
};

std::vector<uint8_t> OlderLayoutItem(bool v5, const char* title) {
  if (!title) return std::vector<uint8_t>(32, 0x5A);  // no layout at all
  if (v5) {
    const size_t n = std::strlen(title);
    std::vector<uint8_t> b(208 + 30808 + n, 0);
    const int32_t head = 208, record = 30808, length = static_cast<int32_t>(n), at = 208 + 30808;
    std::memcpy(b.data(), &head, 4);
    std::memcpy(b.data() + 16, &length, 4);
    std::memcpy(b.data() + 20, &at, 4);
    std::memcpy(b.data() + 208, &record, 4);
    std::memcpy(b.data() + at, title, n);
    return b;
  }
  KvtPrintInfo layout;
  layout.SetTitle(U16Of(title));
  HxMemFile out;
  EXPECT_TRUE(layout.WriteBinary(&out, nullptr, nullptr));
  return std::vector<uint8_t>(out.GetBufferPtr(), out.GetBufferPtr() + out.GetLength());
}

std::vector<uint8_t> OlderFolderRecord(bool v5, int32_t folders, int32_t items, const std::string& title) {
  std::vector<uint8_t> b(v5 ? 256 : 64 + 2 * title.size(), 0);
  const int32_t head[] = {v5 ? 256 : 64, folders, items, static_cast<int32_t>(title.size()), 1};
  std::memcpy(b.data(), head, v5 ? 12 : sizeof head);
  for (size_t i = 0; i < title.size(); ++i) {
    if (v5) b[12 + i] = static_cast<uint8_t>(title[i]);
    else b[64 + 2 * i] = static_cast<uint8_t>(title[i]);
  }
  return b;
}

}  // namespace

// The print layouts of both older forms: item 0 becomes the project's own
// layout, the others are dealt into the print-layout tree by its folder
// records (or all into the root without them); an item that does not read
// leaves no place, and the root takes the project's title.
TEST(PrjLegacyMembers, PrintLayoutsGoToTheCurrentLayoutAndTheTree) {
  struct Case {
    bool v5;
    bool tree;
  };
  for (const Case c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
    SCOPED_TRACE(std::string(c.v5 ? "version 5" : "version 6") + (c.tree ? " with tree" : " flat"));
    OlderLayoutImage image{LegacyBytes(c.v5 ? "v5_basic.kvt" : "v6_nolayers.kvt"), c.v5};
    ASSERT_GT(image.bytes.size(), 1100u);
    const char* titles[] = {"Current", "Second", nullptr, "Third"};
    std::vector<std::vector<uint8_t>> items;
    for (const char* title : titles) items.push_back(OlderLayoutItem(c.v5, title));
    const int32_t n = static_cast<int32_t>(items.size());
    const size_t section = image.bytes.size();
    std::vector<uint8_t> list(c.v5 ? 528 + 4 * items.size() : 16 * items.size(), 0);
    if (c.v5) {
      const int32_t head[] = {528, n};
      std::memcpy(list.data(), head, sizeof head);
    }
    image.Append(list);
    for (size_t k = 0; k < items.size(); ++k) {
      const size_t at = image.Append(items[k]);
      if (c.v5) {
        image.Put32(section + 528 + 4 * k, static_cast<int32_t>(at - section));
      } else {
        image.Put32(section + 16 * k, static_cast<int32_t>(items[k].size()));
        image.Put32(section + 16 * k + 4, 1);
        image.Put64(section + 16 * k + 8, static_cast<int64_t>(at));
      }
    }
    image.SetEntry(22, static_cast<int32_t>(image.bytes.size() - section), n, static_cast<int64_t>(section));
    if (c.tree) {
      const size_t tree = image.Append(OlderFolderRecord(c.v5, 1, 1, "Root"));
      image.Append(OlderFolderRecord(c.v5, 0, 1, "Sheets"));
      image.SetEntry(23, static_cast<int32_t>(image.bytes.size() - tree), 2, static_cast<int64_t>(tree));
    }
    KvtMgr project(nullptr, 1);
    HxMemFile file(image.bytes.data(), static_cast<unsigned>(image.bytes.size()), 0, FALSE);
    int error = -1;
    const int ok = c.v5 ? KvtPrjReadOldProjectBody(project, &file, &error, nullptr, kPrjMaskPrintInfos)
                        : KvtPrjReadLegacyBody(project, &file, &error, nullptr, kPrjMaskPrintInfos);
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(project.GetCurrentPrintInfo()->GetTitle(), u"Current");
    KvtFolder<KvtPrintInfo>* root = project.GetPrintInfoFolder();
    ASSERT_EQ(project.GetPrintInfoCount(), 2);
    EXPECT_EQ(root->GetTitle(), project.GetTitle());
    EXPECT_FALSE(project.GetTitle().empty());
    EXPECT_EQ(root->GetAt(0)->GetTitle(), u"Second");
    EXPECT_EQ(root->GetAt(1)->GetTitle(), u"Third");
    if (c.tree) {
      ASSERT_EQ(root->GetFolderCount(0), 1);
      EXPECT_EQ(root->GetFolderAt(0)->GetTitle(), u"Sheets");
      EXPECT_EQ(root->GetCount(0), 1);
      EXPECT_EQ(root->GetFolderAt(0)->GetCount(0), 1);
    } else {
      EXPECT_EQ(root->GetFolderCount(0), 0);
      EXPECT_EQ(root->GetCount(0), 2);
    }
    EXPECT_EQ(root->GetAt(1)->GetMgr(), &project);
    EXPECT_FALSE(root->IsModified(9999));
    EXPECT_FALSE(project.GetCurrentPrintInfo()->IsModified());
  }
}
