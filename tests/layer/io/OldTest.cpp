// Older layer images (read only), from tests/fixtures/make_nav_fixtures.py:
// version 6 with int32-step coordinates, and the chain of readers behind the
// current one.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "coord/CoordInfo.h"
#include "layer/io/FileBlocks.h"
#include "util/HxMemFile.h"
#include "util/HxProgressLog.h"

namespace {

std::vector<BYTE> Fixture(const std::string& name) {
  const char* root = std::getenv("KVT_TEST_DATA");
  const std::string path = std::string(root && *root ? root : ".") + "/layer/" + name;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int Read(KvtLayer& layer, std::vector<BYTE> bytes, int* error, HxProgress* progress = nullptr) {
  HxMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
  return layer.ReadBinary(&file, error, progress);
}

// The legacy images start the fixture files: the head block follows the
// 496-byte header, its entries (byte length or count, offset) at 1040 in
// version 5 and at 520 in version 4; either kind of offset is then a file
// position.
void PutI32(std::vector<BYTE>& bytes, size_t at, int32_t value) { std::memcpy(bytes.data() + at, &value, 4); }
int32_t GetI32(const std::vector<BYTE>& bytes, size_t at) {
  int32_t value = 0;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}
size_t LegacyEntryAt(bool v5, int entry) { return 496 + (v5 ? 1040 : 520) + 8 * static_cast<size_t>(entry); }

// Appends `block` and points the head entry at it.
void AppendEntry(std::vector<BYTE>& bytes, bool v5, int entry, int32_t size, const std::vector<BYTE>& block) {
  PutI32(bytes, LegacyEntryAt(v5, entry), size);
  PutI32(bytes, LegacyEntryAt(v5, entry) + 4, static_cast<int32_t>(bytes.size()));
  bytes.insert(bytes.end(), block.begin(), block.end());
}

}  // namespace

TEST(LayerOldV6, ElementsAreConvertedFromSteps) {
  KvtLayer layer;
  int error = -1;
  ASSERT_EQ(Read(layer, Fixture("v6.nav"), &error), 1);
  EXPECT_EQ(error, 0);  // the older reader's success replaces 1002
  EXPECT_EQ(layer.GetTitle(), u"Old roads");
  EXPECT_EQ(layer.GetFormatVersion(), 600);
  EXPECT_EQ(layer.GetOrder(), 4);
  ASSERT_NE(layer.GetArc(1), nullptr);
  const _ARC& arc = *layer.GetArc(1);
  ASSERT_EQ(arc.nAP, 3);
  EXPECT_DOUBLE_EQ(arc.AP[1].x, 1000.5);
  EXPECT_DOUBLE_EQ(arc.AP[1].y, 2000.8);
  EXPECT_DOUBLE_EQ(arc.AP[2].z, 3.0);
  EXPECT_DOUBLE_EQ(arc.Box.x2, 1001.0);
  EXPECT_DOUBLE_EQ(arc.CP.x, 1000.5);
  EXPECT_EQ(arc.Flag, 1u);
  EXPECT_DOUBLE_EQ(layer.GetNode(2)->P.x, 1001.0);
  EXPECT_EQ(layer.GetNode(2)->A[0], -1);
  EXPECT_EQ(layer.GetPol(1)->PBA[0], 1);
  EXPECT_DOUBLE_EQ(layer.GetPol(1)->CP.y, 2000.2);
  EXPECT_EQ(layer.GetPol(0, 1)->PCH[0], 1);
  EXPECT_DOUBLE_EQ(layer.GetPnt(1)->GetP().x, 1000.3);
  ASSERT_NE(layer.GetUnion(KIND_ARC, 1), nullptr);
  EXPECT_EQ(layer.GetUnion(KIND_ARC, 1)->Member[0], 1u);
  EXPECT_EQ(*layer.GetRenderName(KIND_ARC), u"Old render");
  EXPECT_EQ(layer.GetScaleDispControl().MaxDenomi, 50000.0f);
  EXPECT_EQ(layer.IsModified(), 0);
}

TEST(LayerOldV6, HeadOnlyReadGivesTheStoredCounts) {
  KvtLayer layer;
  std::vector<BYTE> bytes = Fixture("v6.nav");
  HxMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
  ASSERT_EQ(layer.ReadInfo(&file, nullptr), 1);
  EXPECT_EQ(layer.GetStoredArcCount(), 1);
  EXPECT_EQ(layer.GetTableCount(KIND_ARC), 0);
}

TEST(LayerOldV6, ListsPastTheBulkAreRefused) {
  std::vector<BYTE> bytes = Fixture("v6.nav");
  // The arc record's vertex count (record 1 of the arc table) made huge.
  KvtLayer probe;
  ASSERT_EQ(Read(probe, bytes, nullptr), 1);
  int32_t headerTotal = 0;
  std::memcpy(&headerTotal, bytes.data() + 16, 4);
  const size_t head = static_cast<size_t>(headerTotal) + 8;
  int64_t infoOffset = 0;
  std::memcpy(&infoOffset, bytes.data() + head + 1040 + 16 + 8, 8);
  int64_t arcTable = 0;
  std::memcpy(&arcTable, bytes.data() + infoOffset + 720 + 16 + 4, 8);
  for (int64_t limit : {INT64_MAX, int64_t{0}}) {
    std::vector<BYTE> damaged = bytes;
    const int32_t huge = 50000000;
    std::memcpy(damaged.data() + arcTable + 64 + 28, &huge, 4);
    KvtLayerSetBulkBlockLimit(limit);
    KvtLayer layer;
    int error = 0;
    EXPECT_EQ(Read(layer, damaged, &error), 0);
    EXPECT_EQ(error, 1003);
    KvtLayerSetBulkBlockLimit(INT64_MAX);
  }
}

// Records of the version-6 fixture changed where they lie: arc and polygon
// centres whose stored z is 0 or below, a normal-point table appended, and a
// union table of a dead union, a live one without members and a live one.
TEST(LayerOldV6, StoredCentresNormalPointsAndUnionsAsTheyConvert) {
  std::vector<BYTE> bytes = Fixture("v6.nav");
  int32_t headerTotal = 0;
  std::memcpy(&headerTotal, bytes.data() + 16, 4);
  const size_t head = static_cast<size_t>(headerTotal) + 8;
  int64_t infoOffset = 0;
  std::memcpy(&infoOffset, bytes.data() + head + 1040 + 16 + 8, 8);
  const auto entry = [&](int i) { return static_cast<size_t>(infoOffset) + 720 + 16 * static_cast<size_t>(i); };
  const auto table = [&](int i) {
    int64_t at = 0;
    std::memcpy(&at, bytes.data() + entry(i) + 4, 8);
    return static_cast<size_t>(at);
  };
  PutI32(bytes, table(1) + 64 + 60, 0);   // arc 1: CP z 0
  PutI32(bytes, table(2) + 60 + 56, -5);  // polygon 1: CP z below 0
  const size_t point = table(3) + 24;
  std::vector<BYTE> nrm(128, 0);
  nrm[64] = 1;
  nrm[65] = 3;  // CoordType
  std::memcpy(nrm.data() + 64 + 12, bytes.data() + point + 12, 12);
  const double w = 2.5;
  std::memcpy(nrm.data() + 64 + 48, &w, 8);
  PutI32(bytes, entry(4), 1);
  const int64_t nrmAt = static_cast<int64_t>(bytes.size());
  std::memcpy(bytes.data() + entry(4) + 4, &nrmAt, 8);
  bytes.insert(bytes.end(), nrm.begin(), nrm.end());
  std::vector<BYTE> unions(4 * 68, 0);
  std::memcpy(unions.data() + 68, bytes.data() + table(5) + 68, 68);
  unions[68] = 0;                                         // 1: dead
  std::memcpy(unions.data() + 2 * 68, bytes.data() + table(5) + 68, 68);
  PutI32(unions, 2 * 68 + 44, 0);                         // 2: live, no members
  std::memcpy(unions.data() + 3 * 68, bytes.data() + table(5) + 68, 68);
  PutI32(unions, 3 * 68 + 12, 7);                         // 3: live, pilot 7
  PutI32(bytes, entry(5), 3);
  const int64_t unionAt = static_cast<int64_t>(bytes.size());
  std::memcpy(bytes.data() + entry(5) + 4, &unionAt, 8);
  bytes.insert(bytes.end(), unions.begin(), unions.end());

  KvtLayer layer;
  int error = -1;
  ASSERT_EQ(Read(layer, bytes, &error), 1);
  EXPECT_EQ(layer.GetArc(1)->CP.x, 0);
  EXPECT_EQ(layer.GetArc(1)->CP.y, 0);
  EXPECT_EQ(layer.GetPol(1)->CP.x, 0);
  EXPECT_EQ(layer.GetPol(1)->CP.z, 0);
  EXPECT_DOUBLE_EQ(layer.GetArc(1)->AP[1].x, 1000.5);  // the lists are untouched
  EXPECT_EQ(layer.GetStoredCount(KIND_NRMPNT), 1);
  ASSERT_NE(layer.GetNrmPnt(1), nullptr);
  EXPECT_EQ(layer.GetNrmPnt(1)->CoordType, 3);
  EXPECT_DOUBLE_EQ(layer.GetNrmPnt(1)->GetP().x, layer.GetPnt(1)->GetP().x);
  EXPECT_DOUBLE_EQ(layer.GetNrmPnt(1)->W, 2.5);
  // One union, numbered 1: the dead one and the empty one leave no gap.
  EXPECT_EQ(layer.CountUnions(KIND_ARC), 1);
  ASSERT_NE(layer.GetUnion(KIND_ARC, 1), nullptr);
  EXPECT_EQ(layer.GetUnion(KIND_ARC, 1)->Member[0], 1u);
  EXPECT_EQ(layer.GetUnion(KIND_ARC, 1)->Pilot, 7);
}

TEST(LayerOldChain, ForeignImagesEndWithUnsupported) {
  std::vector<BYTE> junk(4096, 0);
  KvtLayer layer;
  int error = 0;
  EXPECT_EQ(Read(layer, junk, &error), 0);
  EXPECT_EQ(error, 1002);
}

TEST(LayerOldLegacy, VersionsFiveAndFourReadTheSameElements) {
  struct Case {
    const char* file;
    int format;
  };
  for (const Case& c : {Case{"v5.nav", 500}, Case{"v5_packed.nav", 500}, Case{"v4.nav", 400}}) {
    KvtLayer layer;
    int error = -1;
    ASSERT_EQ(Read(layer, Fixture(c.file), &error), 1) << c.file << " " << error;
    EXPECT_EQ(error, 0) << c.file;
    EXPECT_EQ(layer.GetFormatVersion(), c.format) << c.file;
    EXPECT_EQ(layer.GetTitle(), u"Old roads") << c.file;
    EXPECT_EQ(layer.GetPolType(), 1) << c.file;
    const _ARC* arc = layer.GetArc(1);
    ASSERT_NE(arc, nullptr) << c.file;
    ASSERT_EQ(arc->nAP, 3) << c.file;
    EXPECT_DOUBLE_EQ(arc->AP[1].y, 2000.8) << c.file;
    EXPECT_EQ(arc->CP.x, 0.0) << c.file;  // the 52-byte records carry no label point
    EXPECT_EQ(layer.GetNode(1)->A[0], 1) << c.file;
    EXPECT_EQ(layer.GetPol(1)->PBA[0], 1) << c.file;
    EXPECT_EQ(layer.GetUnion(KIND_ARC, 1)->Member[0], 1u) << c.file;
    EXPECT_DOUBLE_EQ(layer.GetPnt(1)->GetP().y, 2000.4) << c.file;
    EXPECT_EQ(*layer.GetRenderName(KIND_ARC), u"Old render") << c.file;
    EXPECT_EQ(layer.GetScaleDispControl().MaxDenomi, 50000.0f) << c.file;
    if (c.format == 500) {
      EXPECT_DOUBLE_EQ(layer.GetPol(1)->CP.y, 2000.2) << c.file;
    }
  }
}

TEST(LayerOldLegacy, TablesOfAttributesAndDamagedLegacyImagesAreRefused) {
  // A legacy header of an attribute table (kind 2).
  std::vector<BYTE> table = Fixture("v5.nav");
  const int32_t kind = 2;
  std::memcpy(table.data() + 4, &kind, 4);
  KvtLayer a;
  int error = 0;
  EXPECT_EQ(Read(a, table, &error), 0);
  EXPECT_EQ(error, 1002);

  // A compressed bulk that does not inflate to its stated size.
  std::vector<BYTE> packed = Fixture("v5_packed.nav");
  for (size_t i = 496 + 2064 + 9 + 1916; i < 496 + 2064 + 9 + 1916 + 20; ++i) packed[i] ^= 0x55;
  KvtLayer b;
  EXPECT_EQ(Read(b, packed, &error), 0);
  EXPECT_EQ(error, 1003);

  // A vertex count the bulk cannot hold.
  std::vector<BYTE> v4 = Fixture("v4.nav");
  int32_t arcTable = 0;
  std::memcpy(&arcTable, v4.data() + 496 + 1544 + 9 + 432 + 12 + 4, 4);
  const int32_t huge = 1000000;
  std::memcpy(v4.data() + arcTable + 52 + 28, &huge, 4);
  KvtLayer c;
  EXPECT_EQ(Read(c, v4, &error), 0);
  EXPECT_EQ(error, 1002);  // the chain reports that no reader took the image
}

// The frame's UTM zone is checked where the frame is read: 0 (none) and
// 1..60 are taken, anything else refuses the image instead of reaching the
// zone arithmetic.
TEST(LayerOldLegacy, FrameZoneOutsideOneToSixtyIsRefused) {
  const std::vector<BYTE> v4 = Fixture("v4.nav");
  const size_t zoneAt = 496 + 1544 + 9 + 4 + offsetof(_COORDINFO, UtmZone);
  struct Case {
    uint32_t zone;
    int read;
  };
  for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{54, 1}, Case{60, 1}, Case{61, 0}, Case{0x7FFFFFFFu, 0},
                        Case{0x80000000u, 0}, Case{0xFFFFFFFFu, 0}}) {
    std::vector<BYTE> bytes = v4;
    std::memcpy(bytes.data() + zoneAt, &c.zone, 4);
    KvtLayer layer;
    int error = 0;
    EXPECT_EQ(Read(layer, bytes, &error), c.read) << c.zone;
    if (c.read) EXPECT_EQ(layer.GetUtmZone(), static_cast<int>(c.zone));
    else EXPECT_NE(error, 0);
  }
  KvtLayer found;
  int error = 0;
  EXPECT_EQ(Read(found, Fixture("v4-zone-out-of-range.nav"), &error), 0);
  EXPECT_NE(error, 0);
}

// Packing on load clears the records it frees (points included, whose
// packed records once constructed a point at an unaligned address).
TEST(LayerOldLegacy, PackOnLoadOfOlderImages) {
  for (const char* name : {"v4.nav", "v5.nav", "v6.nav", "v4-pack-on-load.nav"}) {
    KvtLayer plain;
    int plainError = 0;
    const int read = Read(plain, Fixture(name), &plainError);
    KvtLayer packed;
    packed.SetPackOnLoad(1);
    int error = 0;
    EXPECT_EQ(Read(packed, Fixture(name), &error), read) << name;
    if (!read) continue;
    for (int kind : {KIND_ARC, KIND_NODE, KIND_POL, KIND_PNT})
      EXPECT_EQ(packed.GetElementCount(kind, 0), plain.GetElementCount(kind, 0)) << name << " kind " << kind;
  }
}

// Both legacy forms carry a memo (entry 7) and twelve older display records
// (entry 3) of which the first ten are the layer's, two per table index; the
// progress object is told the title.
TEST(LayerOldLegacy, MemoDisplayRecordsAndTitleOfBothVersions) {
  for (const char* name : {"v5.nav", "v4.nav"}) {
    const bool v5 = name[1] == '5';
    std::vector<BYTE> bytes = Fixture(name);
    const std::string memo = "Surveyed 1996";
    AppendEntry(bytes, v5, 7, static_cast<int32_t>(memo.size()), std::vector<BYTE>(memo.begin(), memo.end()));
    // Record r: NoMark r, FontColor 1000 + r.
    std::vector<BYTE> records(12 * 152, 0);
    for (int r = 0; r < 12; ++r) {
      records[152 * static_cast<size_t>(r) + 19] = static_cast<BYTE>(r);
      PutI32(records, 152 * static_cast<size_t>(r) + 84, 1000 + r);
    }
    std::vector<BYTE> block(v5 ? 80 : 84, 0);
    PutI32(block, 0, static_cast<int32_t>(block.size()));
    PutI32(block, 4, 152);
    // Version 5: the records follow the block; version 4: a file position at 16.
    if (!v5) PutI32(block, 16, static_cast<int32_t>(bytes.size() + block.size()));
    block.insert(block.end(), records.begin(), records.end());
    AppendEntry(bytes, v5, 3, v5 ? 80 : 84, block);

    KvtLayer layer;
    HxProgressLog progress;
    int error = -1;
    ASSERT_EQ(Read(layer, bytes, &error, &progress), 1) << name << " " << error;
    EXPECT_EQ(layer.GetKeyString(u"Memo"), u"Surveyed 1996") << name;
    ASSERT_FALSE(progress.texts.empty()) << name;
    EXPECT_EQ(progress.texts.front(), u"Old roads") << name;
    const int kinds[] = {KIND_NODE, KIND_ARC, KIND_POL, KIND_PNT, KIND_MESH};
    for (int i = 0; i < 5; ++i) {
      for (int bk = 0; bk < 2; ++bk) {
        const LayerDisp* d = layer.GetLayerDisp(kinds[i], bk);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->FontColor, 1000 + 2 * i + bk) << name << " index " << i << " bk " << bk;
        EXPECT_EQ(d->NoMark, 2 * i + bk) << name << " index " << i << " bk " << bk;
      }
    }
  }
}

// A version-5 header whose head block is short or of another size fails with
// that block's code; the image is not handed to the version-4 reader.
TEST(LayerOldLegacy, DamagedVersionFiveHeadFailsWithItsOwnCode) {
  const std::vector<BYTE> v5 = Fixture("v5.nav");
  struct Case {
    const char* what;
    size_t keep;     // bytes kept of the image
    int32_t size;    // the head block's size field (0: as written)
    int error;
  };
  const Case cases[] = {{"head cut short", 496 + 100, 0, 102}, {"size field 2000", v5.size(), 2000, 1003},
                        {"size field 1544", v5.size(), 1544, 1003}};
  for (const Case& c : cases) {
    std::vector<BYTE> bytes(v5.begin(), v5.begin() + static_cast<ptrdiff_t>(c.keep));
    if (c.size) PutI32(bytes, 496, c.size);
    KvtLayer layer;
    int error = 0;
    EXPECT_EQ(Read(layer, bytes, &error), 0) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
}

// Version 4 written before program version 4512: a table whose title begins
// with the table word or the layer word and goes on keeps its title as fixed
// (and so keeps it when the layer is renamed); a table titled the word itself
// follows the layer's title. From 4512 on the stored flags stand.
TEST(LayerOldLegacy, OlderVersionFourTablesFixTitlesThatBeginWithTheWords) {
  const std::vector<BYTE> fixture = Fixture("v4-tables.nav");
  ASSERT_GT(fixture.size(), 2100u);
  const size_t block = static_cast<size_t>(GetI32(fixture, LegacyEntryAt(false, 2) + 4));
  ASSERT_EQ(GetI32(fixture, block), 1092);
  const int kinds[] = {KIND_NODE, KIND_ARC, KIND_POL, KIND_PNT, KIND_MESH};
  const char16_t* titles[] = {u"DBroads", u"DB", u"Layer 7", u"Old roads-Point", u"Mesh"};
  struct Case {
    int32_t writer;
    int fixed[5];
  };
  const Case cases[] = {{4511, {1, 0, 1, 0, 1}}, {4512, {0, 0, 0, 0, 1}}};
  for (const Case& c : cases) {
    std::vector<BYTE> bytes = fixture;
    PutI32(bytes, block + 84, c.writer);
    KvtLayer layer;
    int error = -1;
    ASSERT_EQ(Read(layer, bytes, &error), 1) << c.writer << " " << error;
    for (int i = 0; i < 5; ++i) {
      const KvtDb* table = layer.GetDb(kinds[i]);
      ASSERT_NE(table, nullptr);
      EXPECT_EQ(table->GetTitle(), titles[i]) << c.writer << " index " << i;
      EXPECT_EQ(layer.IsDbTitleFixed(kinds[i]), c.fixed[i]) << c.writer << " index " << i;
    }
    layer.SetTitle(u"Streets");
    for (int i = 0; i < 5; ++i) {
      const std::u16string title = layer.GetDb(kinds[i])->GetTitle();
      if (c.fixed[i]) EXPECT_EQ(title, titles[i]) << c.writer << " index " << i;
      else if (kinds[i] != KIND_MESH) EXPECT_EQ(title.rfind(u"Streets", 0), 0u) << c.writer << " " << i;
    }
  }
}
