/*
 * Loads stored version 4 and version 5 projects, some of them damaged in memory first, and checks
 * the project they produce or the error code they end with. A test goes in through the public
 * load, through the shared reader of the older forms, or directly into one version's body reader
 * with a section mask. Damage is written into a copy of a fixture, so a test has to keep the
 * header checksum valid whenever it wants to reach anything behind the header. The nesting depth
 * of linked projects is counted outside the projects, so tests that follow such links also check
 * that the count is back at zero.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>

#include "db/KvtDb.h"
#include "doc/LegacyFileHeader.h"
#include "layer/KvtLayer.h"
#include "project/KvtDispMode.h"
#include "project/KvtPrjLegacyTestKit.h"
#include "project/KvtSysEnv.h"
#include "style/RenderParams.h"
#include "util/HxProgress.h"
#include "project/io/ProjectFile.h"

using namespace legacytest;

namespace {

// ReadOldEntry calls the reader of versions 4 and 5 directly, while ReadFileEntry goes through
// KvtMgr::ReadFile, which has to recognise the form first. Both have the signature that
// ReadLegacyBytes takes as its entry argument.
int ReadOldEntry(KvtMgr& project, CFile* file, int* error) { return KvtPrjReadOldProject(project, file, error, nullptr); }
int ReadFileEntry(KvtMgr& project, CFile* file, int* error) { return project.ReadFile(file, error, nullptr); }

// Reads bytes through the version 5 body reader with a mask.
int ReadBodyWithMask(const std::string& name, const std::u16string& password, int mask, int* error) {
  std::vector<uint8_t> bytes = LegacyBytes(name);
  KvtMgr project(nullptr, 1);
  // The password has to be in place before the read: for v5_protected a wrong one ends a full read
  // with kPrjErrPassword.
  project.SetPassword(password, 0);
  HxMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
  return KvtPrjReadOldProjectBody(project, &file, error, nullptr, mask);
}

}  // namespace

TEST(PrjLegacyV5, LayersKeepTheirFoldersAfterAMissingOne) {
  Loaded l = LoadLegacy("v5_basic.kvt");
  ASSERT_TRUE(l.ok) << l.error;
  KvtMgr& p = *l.project;
  EXPECT_EQ(p.GetTitle(), u"Old five");
  EXPECT_EQ(p.GetFormatVersion(), 500);
  KvtFolder<KvtLayer>* root = p.GetLayerFolder();
  ASSERT_EQ(root->GetFolderCount(0), 2);
  EXPECT_EQ(root->GetFolderAt(0)->GetTitle(), u"A");
  // Folder A: the missing layer's null and one embedded layer; folder B: two
  // embedded layers and roads.nav.
  EXPECT_EQ(root->GetFolderAt(0)->GetCount(0), 1);
  // A holding 1 and B holding 3 shows that the missing layer used up one of A's places. Had it
  // been dropped before the layers were dealt out, B's first layer would have moved up into A.
  EXPECT_EQ(root->GetFolderAt(1)->GetCount(0), 3);
  EXPECT_EQ(root->GetTitle(), u"Old five");
  // The missing layer's status: kind 2, not loaded, the open error.
  const std::vector<KvtFileStatus>& statuses = p.GetFileStatusList();
  // Two records are needed before the lines below may index them. The missing layer has a record
  // as well as the one that loaded.
  ASSERT_GE(statuses.size(), 2u);
  EXPECT_EQ(statuses[0].nKind, 2);
  EXPECT_EQ(statuses[0].bLoaded, 0);
  EXPECT_NE(statuses[0].nError, 0);
  EXPECT_EQ(statuses[0].strPath, u"missing.nav");
  EXPECT_EQ(statuses[1].bLoaded, 1);
  // nCurrent 3: the fourth layer in tree order (roads.nav, last of B).
  EXPECT_EQ(p.GetBaseLayerIndex(), 3);
  // The index counts only layers that exist: A supplies index 0 and B supplies 1 to 3, so 3 is
  // place 2 in B. If the missing layer were still counted, 3 would mean B's second layer, at place
  // 1.
  EXPECT_EQ(p.GetBaseLayer(), root->GetFolderAt(1)->GetAt(2));
  EXPECT_FALSE(p.IsModified());
}

TEST(PrjLegacyV5, SectionsOfTheBasicProject) {
  Loaded l = LoadLegacy("v5_basic.kvt");
  ASSERT_TRUE(l.ok) << l.error;
  KvtMgr& p = *l.project;
  // _SYSENVREC5: offset 12 DrawAttrWnd, offset 420 CrossHair2.
  EXPECT_EQ(p.GetSysEnv()->CrossHair1, 5);
  EXPECT_EQ(p.GetSysEnv()->DrawAttrWnd, 7);
  EXPECT_EQ(p.GetSysEnv()->CrossHair2, 9);
  EXPECT_EQ(p.GetSysEnv()->Separator, u";");
  EXPECT_EQ(p.GetSysEnv()->LengthUnitText, u"(k)");
  // Blob ID 2 of 10 bytes is blob 258; the empty entry makes none.
  HxMemFile* blob = p.GetBlob(258);
  ASSERT_NE(blob, nullptr);
  EXPECT_EQ(blob->GetLength(), 10u);
  // The stored ID is shifted by 256 (256 + 2 = 258), so looking up the bare 2 finds nothing.
  EXPECT_EQ(p.GetBlob(2), nullptr);
  EXPECT_EQ(p.GetBlob(5), nullptr);
  // Script text and flags 1 and 8.
  EXPECT_EQ(p.GetScriptText(), u"Sub Main()");
  EXPECT_EQ(p.GetScriptEvent(1), 1);
  EXPECT_EQ(p.GetScriptEvent(8), 1);
  EXPECT_EQ(p.GetScriptEvent(2), 0);
  EXPECT_EQ(p.PrjStore().m_strMemo, u"memo");
  // The embedded table with its link data as blob 0xF100.
  ASSERT_EQ(p.GetDbFolder()->GetCount(9999), 1);
  // The qualified call picks the GetBlob of KvtBase, whatever a derived class declares under the
  // same name.
  HxMemFile* link = p.GetDbFolder()->GetAt(0)->KvtBase::GetBlob(0xF100);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->GetLength(), 10u);
  // The linked project embedded in the file.
  ASSERT_NE(p.GetLinkedProject(), nullptr);
  EXPECT_EQ(p.GetLinkedProject()->GetTitle(), u"Linked");
  // Display modes: item 0 the default one, the other in the folder.
  EXPECT_EQ(p.GetDispModeCount(), 1);
}

// Offsets inside the project have to count from its own start, here byte 10000. One counted from
// the start of the buffer would land 10000 bytes too early, and the sections compared below would
// differ or fail.
TEST(PrjLegacyV5, ProjectEmbeddedAtAnOffsetReadsTheSame) {
  std::vector<uint8_t> alone = LegacyBytes("v5_basic.kvt");
  std::vector<uint8_t> inside = LegacyBytes("v5_embedded.bin");
  KvtMgr a(nullptr, 1), b(nullptr, 1);
  int ea = -1, eb = -1;
  ASSERT_TRUE(ReadLegacyBytes(a, alone, ReadOldEntry, &ea)) << ea;
  ASSERT_TRUE(ReadLegacyBytes(b, inside, ReadOldEntry, &eb, 10000)) << eb;
  EXPECT_EQ(a.GetTitle(), b.GetTitle());
  EXPECT_EQ(a.GetLayerFolder()->GetCount(9999), b.GetLayerFolder()->GetCount(9999));
  EXPECT_EQ(a.GetDbFolder()->GetCount(9999), b.GetDbFolder()->GetCount(9999));
  EXPECT_EQ(a.GetSysEnv()->CrossHair2, b.GetSysEnv()->CrossHair2);
  ASSERT_NE(b.GetBlob(258), nullptr);
  EXPECT_EQ(b.GetScriptText(), a.GetScriptText());
}

TEST(PrjLegacyV5, IdentifierPasswordAndHeaderCopy) {
  // A mask of -1 has every bit set and so asks for all sections. 0x10080 sets just two bits, and
  // with it even the wrong password "abd" reads.
  struct Case {
    const char* file;
    const char16_t* password;
    int mask;
    int ok;
    int error;
  } cases[] = {
      {"v5_protected.kvt", u"abc", -1, 1, 0},
      {"v5_protected.kvt", u"abd", -1, 0, kPrjErrPassword},
      {"v5_protected.kvt", u"", -1, 0, kPrjErrPassword},
      // The index map and thumbnail alone are read without the password.
      {"v5_protected.kvt", u"abd", 0x10080, 1, 0},
      {"v5_badcopy.kvt", u"abc", -1, 0, kPrjErrHeader},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " mask " + std::to_string(c.mask));
    // Reset for each row, so that a code left by the previous row cannot pass for this one.
    int error = -1;
    EXPECT_EQ(ReadBodyWithMask(c.file, c.password, c.mask, &error), c.ok);
    if (!c.ok) EXPECT_EQ(error, c.error);
  }
}

TEST(PrjLegacyV5, EmptyIdentifierMeansNoHeaderCopy) {
  // v5_basic has no identifier: its sections start right behind the first header.
  int error = -1;
  EXPECT_TRUE(ReadBodyWithMask("v5_basic.kvt", u"", -1, &error)) << error;
}

TEST(PrjLegacyV5, ScrambledScriptIsNotTakenButItsFlagsAre) {
  Loaded magic = LoadLegacy("v5_script_magic.kvt");
  Loaded exact = LoadLegacy("v5_script_exact.kvt");
  // Neither has layers: read them with a mask that does not ask for any.
  int error = -1;
  EXPECT_FALSE(magic.ok);
  EXPECT_EQ(magic.error, kPrjErrNoLayer);
  std::vector<uint8_t> bytes = LegacyBytes("v5_script_magic.kvt");
  KvtMgr m(nullptr, 1);
  HxMemFile f1(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
  ASSERT_TRUE(KvtPrjReadOldProjectBody(m, &f1, &error, nullptr, 0x40000)) << error;
  // The text is left out without failing the read, and flag 3 is still taken. A change that gives
  // up on the script at this point must not lose the flags.
  EXPECT_TRUE(m.GetScriptText().empty());
  EXPECT_EQ(m.GetScriptEvent(3), 1);
  std::vector<uint8_t> bytes2 = LegacyBytes("v5_script_exact.kvt");
  KvtMgr x(nullptr, 1);
  HxMemFile f2(bytes2.data(), static_cast<unsigned>(bytes2.size()), 0, FALSE);
  ASSERT_TRUE(KvtPrjReadOldProjectBody(x, &f2, &error, nullptr, 0x40000)) << error;
  EXPECT_EQ(x.GetScriptText(), u"Ondrivelia/Vbsript");
  (void)exact;
}

TEST(PrjLegacyV5, SubProjectsOfSubProjectsAreNotRead) {
  Loaded l = LoadLegacy("v5_sub.kvt");
  ASSERT_TRUE(l.ok) << l.error;
  ASSERT_EQ(l.project->GetSubProjectCount(), 1);
  KvtMgr* child = l.project->GetSubProject(0, 1);
  EXPECT_EQ(child->GetTitle(), u"Child");
  EXPECT_EQ(child->GetLayerFolder()->GetCount(9999), 1);
  // Reading goes one level down: the child has its own layer, but its list of sub projects stays
  // empty.
  EXPECT_EQ(child->GetSubProjectCount(), 0);
  EXPECT_TRUE(child->IsVisible());
}

TEST(PrjLegacyV5, SubProjectRecordWithNegativePathLengthIsRefused) {
  std::vector<uint8_t> record(64 + 528, 0);
  // The head gives its own size, 64, and then a path length of -5. Taken as unsigned 32-bit, -5
  // would be 4294967291 bytes, so the sign has to be checked before the length is used.
  const int32_t head[3] = {64, -5, 1};
  std::memcpy(record.data(), head, sizeof head);
  HxMemFile file(record.data(), static_cast<unsigned>(record.size()), 0, FALSE);
  KvtMgr parent(nullptr, 1);
  KvtFileStatus status;
  EXPECT_EQ(ReadV5SubProject(&parent, &file, &status), nullptr);
}

// ---- version 4 ------------------------------------------------------------------------

TEST(PrjLegacyV4, FailedLayerKeepsItsPlaceAndTablesAndSetsRead) {
  Loaded l = LoadLegacy("v4_basic.kvt");
  ASSERT_TRUE(l.ok) << l.error;
  KvtMgr& p = *l.project;
  EXPECT_EQ(p.GetFormatVersion(), 400);
  EXPECT_EQ(p.GetLockModeValue(), 2);
  EXPECT_EQ(p.GetTitle(), u"Old four");
  KvtFolder<KvtLayer>* root = p.GetLayerFolder();
  ASSERT_EQ(root->GetFolderCount(0), 2);
  // The missing layer's null stays in folder A: the third layer is in B.
  EXPECT_EQ(root->GetFolderAt(0)->GetCount(0), 1);
  EXPECT_EQ(root->GetFolderAt(1)->GetCount(0), 1);
  ASSERT_EQ(p.GetFileStatusList().size(), 1u);
  // Version 4 records a layer file as kind 1, where the version 5 reader uses kind 2 for the same
  // failure.
  EXPECT_EQ(p.GetFileStatusList()[0].nKind, 1);
  EXPECT_EQ(p.GetFileStatusList()[0].bLoaded, 0);
  // The damaged render parameter set ends the list.
  EXPECT_EQ(p.GetRenderParamsFolder()->GetCount(9999), 1);
  // nDispState 2 loads the table hidden.
  ASSERT_EQ(p.GetDbFolder()->GetCount(9999), 2);
  EXPECT_FALSE(p.GetDbFolder()->GetAt(0)->IsVisible());
  EXPECT_TRUE(p.GetDbFolder()->GetAt(1)->IsVisible());
  // 0x20 reads nothing: the environment keeps its defaults.
  KvtSysEnv defaults;
  // Compared with a freshly built KvtSysEnv instead of a number, so the check still holds if the
  // default changes.
  EXPECT_EQ(p.GetSysEnv()->CrossHair1, defaults.CrossHair1);
}

// The header's version byte, read as a signed byte, picks the layout: 5 and
// up the version 5 reader, anything else (128 to 255 included) version 4.
TEST(PrjLegacyV4, VersionByteChoosesTheLayout) {
  // As signed bytes 0x7F is 127, which is at least 5, while 0x85 is -123 and 0xFF is -1, which are
  // below it. Both therefore go to the version 4 reader, which reads v4_basic and refuses
  // v5_basic.
  struct Case {
    const char* file;
    uint8_t level;
    int version;  // format version after the read; 0: the read fails
  } cases[] = {
      {"v4_basic.kvt", 4, 400}, {"v4_basic.kvt", 0x85, 400}, {"v5_basic.kvt", 5, 500},
      {"v5_basic.kvt", 0x7F, 500}, {"v5_basic.kvt", 4, 0}, {"v5_basic.kvt", 0x85, 0}, {"v5_basic.kvt", 0xFF, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = LegacyBytes(c.file);
    ASSERT_GE(bytes.size(), sizeof(LegacyFileHeader)) << c.file;
    LegacyFileHeader head;
    std::memcpy(&head, bytes.data(), sizeof head);
    head.nLevel = c.level;
    // Computed after the level is set, because a sum that does not match ends the read with
    // kPrjErrHeader and the choice of layout would go untested.
    head.nCheckSum = LegacyHeaderChecksum(reinterpret_cast<const uint8_t*>(&head) + LegacyFileHeader::kBodyOffset,
                                          LegacyFileHeader::kBodySize);
    std::memcpy(bytes.data(), &head, sizeof head);
    KvtMgr project(nullptr, 1);
    int error = -1;
    const int ok = ReadLegacyBytes(project, bytes, ReadFileEntry, &error);
    EXPECT_EQ(ok != 0, c.version != 0) << c.file << " level " << int(c.level) << " error " << error;
    if (ok) EXPECT_EQ(project.GetFormatVersion(), c.version) << c.file << " level " << int(c.level);
  }
}

TEST(PrjLegacyV4, NoLayersFailsOnlyWhenLayersAreAsked) {
  std::vector<uint8_t> bytes = LegacyBytes("v4_nolayers.kvt");
  for (int mask : {-1, 0x2}) {
    KvtMgr project(nullptr, 1);
    HxMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
    int error = -1;
    const int ok = KvtPrjReadV4Project(project, &file, &error, nullptr, mask);
    // The comparison is with exactly 1, so another nonzero result for success would fail here.
    EXPECT_EQ(ok, mask == -1 ? 0 : 1);
    if (mask == -1) EXPECT_EQ(error, kPrjErrNoLayer);
  }
}

TEST(PrjLegacyV4, LayersWithoutATreeLieFlatAndTheFirstIsCurrent) {
  Loaded l = LoadLegacy("v4_flat.kvt");
  ASSERT_TRUE(l.ok) << l.error;
  EXPECT_EQ(l.project->GetLayerFolder()->GetCount(0), 2);
  EXPECT_EQ(l.project->GetLayerFolder()->GetFolderCount(0), 0);
  EXPECT_EQ(l.project->GetBaseLayerIndex(), 0);
}

TEST(PrjLegacyV4, ItemIdAtTreeIndex) {
  KvtFolder<KvtLayer> root;
  std::vector<KvtLayer*> layers;
  for (int i = 0; i < 4; ++i) layers.push_back(new KvtLayer);
  root.Add(layers[0]);
  root.Add(layers[1]);
  KvtFolder<KvtLayer>* sub = root.AddFolder(u"Sub");
  sub->Add(layers[2]);
  sub->Add(layers[3]);
  // A folder's own items come before those of its subfolders: index 3 passes the two in the root
  // and reaches the second in "Sub". Indexes outside 0 to 3 give 0, which stands for no item.
  EXPECT_EQ(root.GetItemIdAt(3), layers[3]->GetId());
  EXPECT_EQ(root.GetItemIdAt(0), layers[0]->GetId());
  EXPECT_EQ(root.GetItemIdAt(4), 0);
  EXPECT_EQ(root.GetItemIdAt(-1), 0);
}

// ---- error codes and damaged files ------------------------------------------------------

TEST(PrjLegacyErrors, CodesOfTheOlderReaders) {
  std::vector<uint8_t> v4 = LegacyBytes("v4_basic.kvt");
  std::vector<uint8_t> v5 = LegacyBytes("v5_basic.kvt");
  // Both helpers take the bytes by value, so each row damages its own copy and v4 and v5 stay
  // whole for the rows after it.
  auto patched = [](std::vector<uint8_t> bytes, size_t at, int32_t value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
    return bytes;
  };
  // A legacy header of another class with a valid checksum.
  auto withClass = [](std::vector<uint8_t> bytes, int32_t cls) {
    LegacyFileHeader h;
    std::memcpy(&h, bytes.data(), sizeof h);
    h.nClass = cls;
    // The sum covers 480 bytes from byte 16, up to the header's end at 496. Patches at 496 and
    // beyond therefore need no new checksum, while byte 8 is the stored sum itself.
    h.nCheckSum = LegacyHeaderChecksum(reinterpret_cast<const uint8_t*>(&h) + 16, 480);
    std::memcpy(bytes.data(), &h, sizeof h);
    return bytes;
  };
  // In version 4 the project head starts at 496 and takes 1548 bytes, so the first layer record
  // starts at 2044. Cutting 100 bytes into that record is "short", while a wrong size in it is
  // "malformed". In version 5 the directory starts at 496 + 528 = 1024 with 8 bytes an entry, so
  // the last row sets the size in entry 1 to 1, and that project must still read.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int code;
  } cases[] = {
      {"v4 short header", std::vector<uint8_t>(v4.begin(), v4.begin() + 400), kPrjErrShort},
      {"v4 bad checksum", patched(v4, 8, 12345), kPrjErrHeader},
      {"v4 other class", withClass(v4, 3), kPrjErrKind},
      {"v4 project head size", patched(v4, 496, 1000), kPrjErrMalformed},
      {"v4 short layer record", std::vector<uint8_t>(v4.begin(), v4.begin() + 496 + 1548 + 100), kPrjErrShort},
      {"v4 layer record size", patched(v4, 496 + 1548, 495), kPrjErrMalformed},
      {"v4 layer count past the end", patched(v4, 496 + 8, 0x7FFFFFFF), kPrjErrShort},
      {"v5 copy of the layers", patched(v5, 496 + 528 + 8 * 1, 1), 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvtMgr project(nullptr, 1);
    int error = -1;
    const int ok = ReadLegacyBytes(project, c.bytes, ReadOldEntry, &error);
    if (c.code == 0) {
      EXPECT_TRUE(ok) << error;
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(error, c.code);
    }
  }
}

TEST(PrjLegacyErrors, HugeCountsAndNegativeLengthsFailInBoundedTime) {
  std::vector<uint8_t> v5 = LegacyBytes("v5_basic.kvt");
  // The directory entries v5_basic uses: each count and offset set to the extremes.
  const size_t dir = 496 + 528;
  // 0x40000000 is there for products that wrap: times 4 bytes it is 2 to the power 32, which is 0
  // in 32 bits and would pass a plain size check.
  const int32_t values[] = {0x7FFFFFFF, -1, -0x7FFFFFFF, 0x40000000};
  for (int entry : {0, 1, 2, 5, 7, 8, 14, 24, 25, 26}) {
    for (int field = 0; field < 2; ++field) {
      for (int32_t value : values) {
        std::vector<uint8_t> bytes = v5;
        std::memcpy(bytes.data() + dir + 8 * entry + 4 * field, &value, 4);
        KvtMgr project(nullptr, 1);
        int error = 0;
        // The result is ignored, since some of the 80 combinations may still read. What counts is
        // that each call returns.
        ReadLegacyBytes(project, bytes, ReadFileEntry, &error);
      }
    }
  }
  SUCCEED();
}

TEST(PrjLegacyErrors, RandomMutationsOfEveryFormNeverCrash) {
  const char* files[] = {"v6_basic.kvt", "v6_places.kvt", "v5_basic.kvt", "v5_sub.kvt", "v4_basic.kvt",
                         "prot_scrambled.kvt", "prot_enciphered.kvt"};
  // The fixed seed gives the same edits on every run, so a failure can be repeated. Adding a file
  // or changing the number of rounds shifts the edits of all later files.
  std::mt19937 rng(29);
  const auto start = std::chrono::steady_clock::now();
  for (const char* name : files) {
    const std::vector<uint8_t> original = LegacyBytes(name);
    ASSERT_FALSE(original.empty()) << name;
    for (int round = 0; round < 40; ++round) {
      std::vector<uint8_t> bytes = original;
      const int edits = 1 + static_cast<int>(rng() % 8);
      for (int k = 0; k < edits; ++k) {
        // The size is at least 1 here: the original is checked for content and a cut keeps at + 1
        // bytes. The remainder is therefore never taken by zero.
        const size_t at = rng() % bytes.size();
        switch (rng() % 3) {
          case 0: bytes[at] = static_cast<uint8_t>(rng()); break;
          case 1:
            if (at + 4 <= bytes.size()) {
              // The last value is the current size, an offset just past the end, which catches a
              // bounds check that is off by one.
              const int32_t extreme[] = {0x7FFFFFFF, -1, 0, static_cast<int32_t>(bytes.size())};
              std::memcpy(bytes.data() + at, &extreme[rng() % 4], 4);
            }
            break;
          default: bytes.resize(at + 1); break;
        }
      }
      KvtMgr project(nullptr, 1);
      // The correct password for the two protected fixtures. Without it they would stop at the
      // password check and the edits behind it would not be exercised.
      project.SetPassword(u"Secret1", 0);
      int error = 0;
      ReadLegacyBytes(project, bytes, ReadFileEntry, &error);
    }
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

namespace {
// A progress object that asks every reader to stop.
class StopAtOnce : public HxProgress {
public:
  // A nonzero result asks the reader to stop.
  int Step(int, int) override { return 1; }
};
}  // namespace

TEST(PrjLegacyV5, EmbeddedLayerStoppedThroughProgressEndsTheReadWithNoLayers) {
  std::vector<uint8_t> bytes = LegacyBytes("v5_basic.kvt");
  KvtMgr project(nullptr, 1);
  HxMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
  StopAtOnce stop;
  int error = -1;
  EXPECT_FALSE(KvtPrjReadOldProjectBody(project, &file, &error, &stop, -1));
  // The stop has to keep its own code even though the project ends up without layers, which
  // otherwise gives kPrjErrNoLayer.
  EXPECT_EQ(error, kPrjErrStopped);
  EXPECT_EQ(project.GetLayerFolder()->GetCount(9999), 0);
}

TEST(PrjLegacyV5, EmbeddedLinkedProjectsShareTheAreaMapBudget) {
  Loaded l = LoadLegacy("v5_linked_deep.kvt");
  ASSERT_TRUE(l.ok) << l.error;
  int depth = 0;
  // Counts the projects below the outer one, which is not included itself.
  for (KvtMgr* m = l.project->GetLinkedProject(); m; m = m->GetLinkedProject()) ++depth;
  EXPECT_EQ(depth, kPrjMaxAreaMapDepth);
  // The depth belongs to no single project, so a level left counted here would shorten the chain
  // in the next read.
  EXPECT_EQ(KvtPrjAreaMapDepth(), 0);
}

// A linked project that names its own file is read five levels deep; the
// fifth reads no linked project and leaves no status record for one.
TEST(PrjLegacyV5, SelfLinkedProjectStopsAtFiveLevels) {
  Loaded l = LoadLegacy("v5_self.kvt");
  ASSERT_TRUE(l.ok) << l.error;
  auto linkedRecords = [](KvtMgr& project) {
    int n = 0;
    for (const KvtFileStatus& s : project.GetFileStatusList()) n += s.nKind == 0 ? 1 : 0;
    return n;
  };
  EXPECT_EQ(linkedRecords(*l.project), 1);
  int depth = 0;
  KvtMgr* last = nullptr;
  for (KvtMgr* m = l.project->GetLinkedProject(); m; m = m->GetLinkedProject()) {
    ++depth;
    last = m;
  }
  EXPECT_EQ(depth, kPrjMaxAreaMapDepth);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->GetTitle(), u"Self");
  // The deepest project must not even try its link. A failed attempt would show up as a record of
  // kind 0.
  EXPECT_EQ(linkedRecords(*last), 0);
  EXPECT_EQ(KvtPrjAreaMapDepth(), 0);
}

// A version 5 project without a layer section fails with 1010 only when the
// mask asks for layers.
TEST(PrjLegacyV5, NoLayersFailsOnlyWhenLayersAreAsked) {
  for (int mask : {-1, 0x2}) {
    int error = -1;
    // The script fixture serves again because it has no layers. With 0x2 the same bytes read
    // successfully, so the missing section is an error only to a caller who wants it.
    EXPECT_EQ(ReadBodyWithMask("v5_script_magic.kvt", u"", mask, &error), mask == -1 ? 0 : 1) << mask;
    if (mask == -1) EXPECT_EQ(error, kPrjErrNoLayer);
  }
}
