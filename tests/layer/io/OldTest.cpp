// Older layer images (read only), from tests/fixtures/make_nav_fixtures.py:
// version 6 with int32-step coordinates, and the chain of readers behind the
// current one.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "layer/KvtLayer.h"
#include "coord/CoordInfo.h"
#include "layer/io/FileBlocks.h"
#include "util/HxMemFile.h"

namespace {

std::vector<BYTE> Fixture(const std::string& name) {
  const char* root = std::getenv("KVT_TEST_DATA");
  const std::string path = std::string(root && *root ? root : ".") + "/layer/" + name;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int Read(KvtLayer& layer, std::vector<BYTE> bytes, int* error) {
  HxMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
  return layer.ReadBinary(&file, error, nullptr);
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
