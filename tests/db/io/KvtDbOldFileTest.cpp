// The three older table forms, read through the reader chain from the
// images that tests/fixtures/make_ndv_fixtures.py writes, and the cell
// conversions of the two oldest forms.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "../NdvTestTable.h"
#include "db/KvtDbFieldBlockLayout.h"
#include "db/KvtDbFieldDefs.h"
#include "db/io/KvtDbOldValues.h"
#include "doc/LegacyFileHeader.h"
#include "tests/platform/odbc/OdbcTestEnv.h"

using namespace ndvtest;

namespace {

std::u16string Text(const KvtDb& t, int field, int row) {
  const void* p = t.GetField(field)->GetValuePtr(row);
  return p ? std::u16string(static_cast<const char16_t*>(p)) : std::u16string(u"<none>");
}
int32_t Int(const KvtDb& t, int field, int row) { return *static_cast<const int32_t*>(t.GetField(field)->GetSlot(row)); }

}  // namespace

TEST(KvtDbOldFile, Version1538Image) {
  const std::vector<uint8_t> image = Fixture("table_v1538.bin");
  ASSERT_FALSE(image.empty());
  KvtDb t;
  int error = -1;
  ASSERT_EQ(Read(t, image, &error), TRUE) << error;
  EXPECT_EQ(error, 0);
  EXPECT_EQ(t.GetFormatVersion(), 600);
  EXPECT_EQ(t.IsModified(), FALSE);
  EXPECT_EQ(t.GetTitle(), u"old six");
  ASSERT_EQ(t.GetFieldCount(), 2);
  ASSERT_EQ(t.GetRecordCount(), 3);
  EXPECT_EQ(Text(t, 0, 2), u"大阪");
  EXPECT_EQ(Text(t, 0, 3), u"Sapporo");
  EXPECT_EQ(Int(t, 1, 3), 30);
  EXPECT_EQ(Text(t, 0, -1), u"head");
  EXPECT_EQ(Int(t, 1, -1), 7);
  EXPECT_EQ(t.Selection(), (std::vector<int>{1, 3}));
  EXPECT_EQ(t.GetLockField(), 2);
  EXPECT_EQ(t.GetDispMode(), 3);
  EXPECT_EQ(t.GetOptionValue(), 100);
  EXPECT_EQ(t.GetFont().lfHeight, 12);
  EXPECT_EQ(t.GetFontFlag(), 1);
  EXPECT_EQ(t.GetFontValue1(), 0);  // this form's font values are not taken
}

TEST(KvtDbOldFile, LegacyImage) {
  // Its active link is refreshed through unixODBC, which reads its driver
  // lists once per process: the tests' private lists must be in place first.
  odbctest::ConfigFolder();
  const std::vector<uint8_t> image = Fixture("table_legacy.bin");
  ASSERT_FALSE(image.empty());
  // The link's driver makes its database file in the current folder: a
  // scratch folder of the test's, not the test data.
  const std::filesystem::path before = std::filesystem::current_path();
  const char* tmp = std::getenv("KVT_TEST_TMP");
  const std::filesystem::path scratch = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / "old-file-legacy";
  std::filesystem::create_directories(scratch);
  std::filesystem::current_path(scratch);
  KvtDb t;
  int error = -1;
  const int read = Read(t, image, &error);
  std::filesystem::current_path(before);
  ASSERT_EQ(read, TRUE) << error;
  EXPECT_EQ(t.GetFormatVersion(), 500);
  EXPECT_EQ(t.GetTitle(), u"旧表");
  ASSERT_EQ(t.GetFieldCount(), 2);
  EXPECT_EQ(std::u16string(t.GetField(1)->Name), u"名前");
  EXPECT_EQ(t.GetField(0)->Qdisp, 1);  // written by 5.2.2.6: Qdisp follows DispKeyF
  EXPECT_EQ(t.GetField(1)->CharSize, 12);
  ASSERT_EQ(t.GetRecordCount(), 3);
  EXPECT_EQ(Int(t, 0, 2), 20);
  EXPECT_EQ(Text(t, 1, 2), u"大阪");
  EXPECT_EQ(Text(t, 1, 3), u"Sapporo");
  EXPECT_EQ(t.Selection(), std::vector<int>{3});
  EXPECT_EQ(t.GetLockField(), 4);
  EXPECT_EQ(t.GetDispMode(), 2);
  EXPECT_EQ(std::u16string(t.GetFont().lfFaceName), u"ＭＳ ゴシック");
  // The DAO link is active: its refresh is not available here.
  EXPECT_EQ(t.IsLinkActive(), 1);
  EXPECT_EQ(t.GetDaoLink().Connect, u"ODBC;");
  EXPECT_EQ(t.GetDaoLink().QueryName, u"q");
  EXPECT_EQ(error, KvtErrDbRefresh);
}

// The legacy fixture with another format level and writer version in its
// header (checksum made again) and without its outside link, so that nothing
// is refreshed.
TEST(KvtDbOldFile, LegacyHeaderLevelAndWriterVersion) {
  const std::vector<uint8_t> fixture = Fixture("table_legacy.bin");
  ASSERT_GE(fixture.size(), 496u + 1116u);
  const struct {
    int level;
    uint8_t build;  // writer version 5.2.2.build
    bool read;      // by the legacy reader (the oldest reader refuses this image)
    int qdisp;      // of field 0, whose DispKeyF is set and Qdisp is not
  } cases[] = {{5, 6, true, 1}, {5, 7, true, 0}, {4, 7, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level) + ", writer 5.2.2." + std::to_string(c.build));
    std::vector<uint8_t> image = fixture;
    LegacyFileHeader header;
    std::memcpy(&header, image.data(), sizeof header);
    header.nLevel = static_cast<uint8_t>(c.level);
    header.version.part[3] = c.build;
    header.nCheckSum = LegacyHeaderChecksum(reinterpret_cast<const uint8_t*>(&header) + LegacyFileHeader::kBodyOffset,
                                            LegacyFileHeader::kBodySize);
    std::memcpy(image.data(), &header, sizeof header);
    std::memset(image.data() + 496 + 604 + 8 * 4, 0, 8);  // head entry 4: the DAO link
    KvtDb t;
    int error = 0;
    EXPECT_EQ(Read(t, image, &error), c.read ? TRUE : FALSE) << error;
    if (!c.read) {
      EXPECT_NE(error, 0);
      EXPECT_NE(t.GetFormatVersion(), 500);
      continue;
    }
    EXPECT_EQ(error, 0);
    EXPECT_EQ(t.GetFormatVersion(), 500);
    EXPECT_EQ(t.IsModified(), FALSE);
    ASSERT_EQ(t.GetFieldCount(), 2);
    EXPECT_EQ(t.GetField(0)->Qdisp, c.qdisp);
    EXPECT_EQ(t.GetRecordCount(), 3);
  }
}

TEST(KvtDbOldFile, OldestImage) {
  const std::vector<uint8_t> image = Fixture("table_oldest.bin");
  ASSERT_FALSE(image.empty());
  KvtDb t;
  int error = -1;
  ASSERT_EQ(Read(t, image, &error), TRUE) << error;
  EXPECT_EQ(error, 0);
  EXPECT_EQ(t.GetFormatVersion(), 400);
  EXPECT_EQ(t.GetTitle(), u"oldest");
  ASSERT_EQ(t.GetFieldCount(), 2);
  EXPECT_EQ(t.GetField(0)->Type, 1);  // stored as type 20
  ASSERT_EQ(t.GetRecordCount(), 3);
  EXPECT_EQ(Int(t, 0, 3), 30);
  EXPECT_EQ(Text(t, 1, 1), u"Tokyo");
  EXPECT_EQ(Text(t, 1, 2), u"大阪");
  EXPECT_EQ(t.GetField(1)->CharSize, 16);
  EXPECT_EQ(t.Selection(), (std::vector<int>{2, 3}));
  EXPECT_EQ(t.GetDispMode(), 5);
  EXPECT_EQ(t.GetFont().lfHeight, 14);
}

TEST(KvtDbOldFile, DamagedOlderImagesNeverCrash) {
  for (const char* name : {"table_v1538.bin", "table_legacy.bin", "table_oldest.bin"}) {
    const std::vector<uint8_t> image = Fixture(name);
    ASSERT_FALSE(image.empty());
    for (size_t n = 0; n < image.size(); n += 17) {
      KvtDb t;
      int error = 0;
      if (!Read(t, std::vector<uint8_t>(image.begin(), image.begin() + static_cast<ptrdiff_t>(n)), &error)) {
        EXPECT_NE(error, 0) << name << " " << n;
      }
    }
    // A huge record count is refused before rows are made.
    std::vector<uint8_t> big = image;
    KvtDb t;
    int error = 0;
    if (std::string(name) == "table_oldest.bin") {
      const int32_t huge = 0x7FFFFF00;
      std::memcpy(big.data() + 496 + 276, &huge, 4);
      EXPECT_EQ(Read(t, big, &error), FALSE);
      EXPECT_NE(error, 0);  // the legacy reader's code: the oldest reader was its fallback
    }
  }
}

TEST(KvtDbOldFile, LegacyCellConversions) {
  // FontFace: 68 -> 108, a wrong head gives head 0 with the rest converted.
  uint8_t legacy[232] = {};
  uint8_t cell[kTextAttribSize] = {};
  RecPut<int32_t>(legacy, 0, 68);
  RecPut<int32_t>(legacy, 4, 0x123456);
  RecPut<int32_t>(legacy, 8, -20);  // lfHeight of the narrow font
  std::memcpy(legacy + 8 + 28, "Arial", 6);
  ConvertLegacyValue(11, cell, legacy);
  EXPECT_EQ(RecGet<int32_t>(cell, 0), kFontFaceSize);
  EXPECT_EQ(RecGet<int32_t>(cell, 4), 0x123456);
  EXPECT_EQ(RecGet<int32_t>(cell, 16), -20);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(cell + 16 + 28)), u"Arial");
  RecPut<int32_t>(legacy, 0, 67);
  ConvertLegacyValue(11, cell, legacy);
  EXPECT_EQ(RecGet<int32_t>(cell, 0), 0);
  EXPECT_EQ(RecGet<int32_t>(cell, 4), 0x123456);

  // Circle: a head other than 328 leaves the whole cell zero.
  uint8_t circle[328] = {};
  RecPut<int32_t>(circle, 0, 300);
  RecPut<double>(circle, 296, 2.5);
  uint8_t big[kCircleSize] = {};
  ConvertLegacyValue(17, big, circle);
  EXPECT_EQ(std::count(big, big + kCircleSize, 0), kCircleSize);
  RecPut<int32_t>(circle, 0, 328);
  ConvertLegacyValue(17, big, circle);
  EXPECT_EQ(RecGet<int32_t>(big, 0), kCircleSize);
  EXPECT_EQ(RecGet<double>(big, 464), 2.5);

  // TextBox: 68 -> 104 with the moved members.
  uint8_t box[68] = {};
  RecPut<int32_t>(box, 0, 68);
  RecPut<float>(box, 28, 1.5f);
  box[56] = 9;
  uint8_t boxCell[kTextBoxSize] = {};
  ConvertLegacyValue(22, boxCell, box);
  EXPECT_EQ(RecGet<int32_t>(boxCell, 0), kTextBoxSize);
  EXPECT_EQ(RecGet<int32_t>(boxCell, 28), 1);
  EXPECT_EQ(RecGet<float>(boxCell, 36), 1.5f);
  EXPECT_EQ(boxCell[84], 9);

  // Oldest ArcArrow: the code at 32 becomes its remainder by 100, keeping the sign.
  uint8_t arrow[104] = {};
  RecPut<int32_t>(arrow, 0, 104);
  RecPut<int32_t>(arrow, 32, -205);
  RecPut<float>(arrow, 4 + 8, 3.0f);  // first block's code is 0: its float is cleared
  uint8_t arrowCell[kArcArrowSize] = {};
  ConvertOldestValue(18, arrowCell, arrow);
  EXPECT_EQ(RecGet<int32_t>(arrowCell, 44), -5);
  EXPECT_EQ(RecGet<float>(arrowCell, 12), 0.0f);
}

// A legacy image that says it stores 20 special rows: each field's cells are
// read for rows -1 to -16 only, one field's after the other's.
TEST(KvtDbOldFile, LegacySpecialRowsStopAtSixteen) {
  std::vector<uint8_t> image = Fixture("table_legacy.bin");
  ASSERT_GE(image.size(), 496u + 1116u);
  const int32_t at = static_cast<int32_t>(image.size());
  for (int32_t i = 1; i <= 16; ++i) {  // field 0, Integer: 4 bytes a row
    const int32_t v = 100 + i;
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    image.insert(image.end(), p, p + 4);
  }
  for (int i = 1; i <= 16; ++i) {  // field 1, text: 12 bytes a row
    std::string text = "s" + std::to_string(i);
    text.resize(12, '\0');
    image.insert(image.end(), text.begin(), text.end());
  }
  const size_t entries = 496 + 604;
  const int32_t special[2] = {20, at};
  std::memcpy(image.data() + entries + 8 * 3, special, sizeof special);
  std::memset(image.data() + entries + 8 * 4, 0, 8);  // no DAO link: nothing to refresh
  KvtDb t;
  int error = -1;
  ASSERT_EQ(Read(t, image, &error), TRUE) << error;
  EXPECT_EQ(error, 0);
  EXPECT_EQ(Int(t, 0, -1), 101);
  EXPECT_EQ(Int(t, 0, -16), 116);
  EXPECT_EQ(Text(t, 1, -1), u"s1");
  EXPECT_EQ(Text(t, 1, -16), u"s16");
  EXPECT_EQ(t.GetRecordCount(), 3);
}

// A version-1538 field of type 13 (TextSize) comes back without its
// RenderSubKey flag; a field of another type keeps it.
TEST(KvtDbOldFile, Version1538TextSizeFieldLosesItsRenderSubKey) {
  std::vector<uint8_t> image = Fixture("table_v1538.bin");
  ASSERT_FALSE(image.empty());
  const size_t look = offsetof(KvtDbFieldBlockHead, Look);
  const size_t subKey = look + offsetof(KvtDbFieldLookRecord, RenderSubKey);
  const int32_t blockSize = sizeof(KvtDbFieldBlockV6);
  std::vector<size_t> blocks;
  for (size_t i = 0; i + blockSize <= image.size(); ++i) {
    int32_t v = 0;
    std::memcpy(&v, image.data() + i, 4);
    if (v == blockSize && image[i + 16] != 0) blocks.push_back(i);
  }
  ASSERT_EQ(blocks.size(), 2u);
  const int32_t textSize = 13;
  std::memcpy(image.data() + blocks[1] + look, &textSize, 4);
  image[blocks[0] + subKey] = 1;
  image[blocks[1] + subKey] = 1;
  KvtDb t;
  int error = -1;
  ASSERT_EQ(Read(t, image, &error, kNdvFlagSelection), TRUE) << error;  // no columns: the sizes changed
  ASSERT_EQ(t.GetFieldCount(), 2);
  EXPECT_EQ(t.GetField(1)->Type, 13);
  EXPECT_EQ(t.GetField(1)->RenderSubKey, 0);
  EXPECT_EQ(t.GetField(0)->RenderSubKey, 1);
}

// An oldest image with a DAO link block reads no records (the refresh is to
// bring them) but its link, title and selection.
TEST(KvtDbOldFile, OldestImageWithALinkReadsNoRecords) {
  std::vector<uint8_t> image = Fixture("table_oldest.bin");
  ASSERT_GE(image.size(), 496u + 1376u);
  static const char kDao[] = "\x38\0\0\0\x02\0\0\0T\0P\0ODBC;\0SELECT\0tab\0q";
  const int32_t link[2] = {static_cast<int32_t>(sizeof kDao), static_cast<int32_t>(image.size())};
  image.insert(image.end(), kDao, kDao + sizeof kDao);
  std::memcpy(image.data() + 496 + 812, link, sizeof link);
  KvtDb t;
  int error = -1;
  ASSERT_EQ(Read(t, image, &error), TRUE) << error;
  EXPECT_EQ(t.GetFormatVersion(), 400);
  EXPECT_EQ(t.GetRecordCount(), 0);
  EXPECT_EQ(t.GetFieldCount(), 2);
  EXPECT_EQ(t.GetTitle(), u"oldest");
  EXPECT_EQ(t.GetDaoLink().Connect, u"ODBC;");
  EXPECT_EQ(t.GetDaoLink().QueryName, u"q");
  EXPECT_EQ(t.GetDaoLink().Mode, 2);
}
