// Loading and saving tables by extension, the head information of a table
// file, duplication of structure, table and selection, and the image of the
// selected records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include "../NdvTestTable.h"
#include "util/HxFileTemp.h"
#include "util/HxMemFile.h"
#include "util/HxOsPath.h"
#include "db/io/KvtDbFileLoad.h"
#include "db/link/KvtDbLinkState.h"
#include "db/search/DbSearchCore.h"
#include "doc/KvtKeyList.h"

using namespace ndvtest;

namespace {

// A table of one Integer field whose records hold 10 * record, rows -16 .. 0 the row.
void BuildNumbers(KvtDb& t, int records) {
  // The field goes in before the record count is set, because the loop below writes through
  // GetField(0).
  t.InsertField(new KvtDbField(1));
  t.SetRecordCount(records);
  // Each row below 1 holds its own number, so a misplaced or cleared special row shows up: row -16
  // holds -16, row 0 holds 0 and record 4 holds 40.
  for (int r = -16; r <= records; ++r) *static_cast<int32_t*>(t.GetField(0)->GetSlot(r)) = r > 0 ? 10 * r : r;
}

// Reads the slot of field 0 as a raw 32-bit integer. There is no check of type or row here, so the
// first field must be an Integer and the row one the table holds.
int Cell(const KvtDb& t, int row) { return *static_cast<const int32_t*>(t.GetField(0)->GetSlot(row)); }

// The extension matters to the callers, since Save and LoadFile choose the form by it. Each caller
// removes the file itself at its end.
std::u16string TempPath(const char16_t* extension) {
  const std::u16string path = HxMakeTempFile(u"ndvtest", extension);
  return path;
}

// Binary mode keeps line ends and control bytes as stored. A file that cannot be opened gives an
// empty string, which the callers' checks then report.
std::string ReadAll(const std::u16string& path) {
  std::ifstream in(HxOsPath(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// FALSE with error 0 is not a failure to read: the load only turns the path into the ".ndv" one
// and leaves the reading to a later call.
TEST(KvtDbLoad, NdbPathBecomesNdvWithoutReading) {
  KvtDb t;
  int error = 0;
  EXPECT_EQ(t.LoadFile(u"D:\\data\\roads.NDB", &error), FALSE);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(t.GetPathNameRaw(), u"D:\\data\\roads.ndv");
}

TEST(KvtDbLoad, TextImportThatFailsNamesNoFile) {
  // No save can then put the failed import's empty table over the ".ndv".
  KvtDb t;
  int error = 0;
  EXPECT_EQ(t.LoadFile(u"D:\\data\\points.TXT", &error), FALSE);
  // Unlike the ".NDB" case above, which also returns FALSE but keeps a path, the table here must
  // stay without one.
  EXPECT_EQ(t.GetPathNameRaw(), u"");
}

TEST(KvtDbLoad, SaveAndLoadTheTableFileByPath) {
  KvtDb t;
  BuildNumbers(t, 4);
  t.SetTitle(u"saved");
  const std::u16string path = TempPath(u".dat");
  int error = 0;
  ASSERT_EQ(t.Save(path, &error), TRUE) << error;
  const std::string bytes = ReadAll(path);
  // Stops the test before bytes[4] is looked at in a file too short to have it.
  ASSERT_GT(bytes.size(), 100u);
  EXPECT_EQ(bytes[4], 3);  // kind 3: a table

  KvtDb back;
  ASSERT_EQ(back.LoadFile(path, &error), TRUE) << error;
  EXPECT_EQ(back.GetRecordCount(), 4);
  EXPECT_EQ(Cell(back, 4), 40);
  std::remove(HxOsPath(path).c_str());
}

// The extension chooses the form, in any letter case: ".ndvex" the XML form,
// everything else the table file; each loads back by the same path.
TEST(KvtDbLoad, SaveChoosesTheFormByExtension) {
  const struct {
    const char16_t* extension;
    bool xml;
  } cases[] = {{u".NDVEX", true}, {u".ndvex", true}, {u".ndv", false}, {u".dat", false}};
  for (const auto& c : cases) {
    // All cases share the same assertions, so a failure needs the extension in its message.
    SCOPED_TRACE(HxOsPath(c.extension));
    KvtDb t;
    BuildNumbers(t, 3);
    const std::u16string path = TempPath(c.extension);
    int error = 0;
    ASSERT_EQ(t.Save(path, &error), TRUE) << error;
    const std::string bytes = ReadAll(path);
    // The XML form may start with the UTF-8 byte order mark or directly with the declaration.
    // Comparing with c.xml also checks the opposite: a table file must start with neither.
    EXPECT_EQ(bytes.find("<?xml") == 0 || bytes.find("\xEF\xBB\xBF<?xml") == 0, c.xml);
    KvtDb back;
    ASSERT_EQ(back.LoadFile(path, &error), TRUE) << error;
    EXPECT_EQ(back.GetRecordCount(), 3);
    EXPECT_EQ(Cell(back, 3), 30);
    std::remove(HxOsPath(path).c_str());
  }
}

TEST(KvtDbLoad, ReadInfoFromPathMarksTheTable) {
  KvtDb t;
  BuildNumbers(t, 500);
  const std::u16string path = TempPath(u".ndv");
  int error = 0;
  ASSERT_EQ(t.Save(path, &error), TRUE);
  KvtDb info;
  ASSERT_EQ(info.ReadInfoFromPath(path, &error), TRUE);
  // Two counts are kept apart: the table holds 0 records, while the header count still tells the
  // 500 that are in the file.
  EXPECT_EQ(info.GetRecordCount(), 0);
  EXPECT_EQ(info.GetHeaderRecordCount(), 500);
  EXPECT_EQ(info.GetKeyInt(u"@ReadInfo", 0), 1);
  // The path stays empty, so this table without records is not tied to the file of 500 records.
  EXPECT_EQ(info.GetPathNameRaw(), u"");
  std::remove(HxOsPath(path).c_str());

  KvtDb missing;
  EXPECT_EQ(missing.ReadInfoFromPath(u"/nonexistent/x.ndv", &error), FALSE);
  EXPECT_EQ(error, KvtErrOpen);
}

TEST(KvtDbLoad, LoadDeferredOfAFreeTableNeedsTheDeferredState) {
  KvtDb t;
  for (int state : {KvtLoadNormal, KvtLoadOnDemand}) {
    t.SetLoadState(state);
    EXPECT_EQ(t.LoadDeferred(0, nullptr), FALSE);
  }
}

TEST(KvtDbDup, StructureCopyHasRowZeroAndSpecialRowsOnly) {
  KvtDb t;
  BuildNumbers(t, 1000);
  // Writing a full image leaves a table unmodified, as the round trip in KvtDbFileTest.cpp checks.
  // The flag and the serial noted here show that Dup has no such effect on its source.
  t.SetModified(TRUE);
  const int64_t serial = t.GetChangeSerial64();
  std::unique_ptr<KvtDb> copy(t.Dup(0));
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->GetFieldCount(), 1);
  EXPECT_EQ(copy->GetRecordCount(), 0);
  // The rows below 0 hold nonzero numbers, so special rows that were merely created and not copied
  // would fail here.
  for (int r = -15; r <= 0; ++r) EXPECT_EQ(Cell(*copy, r), Cell(t, r)) << r;
  EXPECT_EQ(copy->GetPathNameRaw(), u"");
  EXPECT_EQ(t.IsModified(), TRUE);
  EXPECT_EQ(t.GetChangeSerial64(), serial);
  EXPECT_EQ(t.GetRecordCount(), 1000);
}

TEST(KvtDbDup, WholeTableAndSelectedRecords) {
  KvtDb t;
  BuildNumbers(t, 6);
  // The selection may name a record beyond the last one; 9 is kept in the list although there are
  // only 6 records.
  t.SetSelection({2, 4, 9});
  std::unique_ptr<KvtDb> whole(t.Dup(1));
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->GetRecordCount(), 6);
  EXPECT_EQ(Cell(*whole, 6), 60);

  std::unique_ptr<KvtDb> selected(t.Dup(2));
  ASSERT_TRUE(selected);
  ASSERT_EQ(selected->GetRecordCount(), 2);  // record 9 does not exist
  // The selected records are packed from row 1 on: record 2 becomes row 1 and record 4 becomes row
  // 2.
  EXPECT_EQ(Cell(*selected, 1), 20);
  EXPECT_EQ(Cell(*selected, 2), 40);
}

TEST(KvtDbDup, SelectedRecordsImageCarriesNoActiveLink) {
  KvtDb t;
  BuildNumbers(t, 3);
  t.SetSelection({3});
  t.SetLinkDefined(1);
  // With an active link in the image, reading it back would start a refresh from the outside
  // database and fail, and no records would be stored at all.
  SetLinkActive(t, 1);
  t.GetDaoLink().Mode = 1;
  HxMemFile f;
  ASSERT_EQ(t.WriteSelectedRecords(&f), TRUE);
  f.SeekToBegin();
  KvtDb back;
  int error = 0;
  ASSERT_EQ(back.ReadBinary(&f, &error, nullptr), TRUE);
  EXPECT_EQ(error, 0);
  ASSERT_EQ(back.GetRecordCount(), 1);
  EXPECT_EQ(Cell(back, 1), 30);
  EXPECT_EQ(back.IsLinkActive(), 0);
}

// The structure copied in memory is what the image of row 0 alone gives
// when it is read back: every case's two tables write the same image and
// hold the same rows, texts, nulls and marks. A table whose image carries
// what the copy does not take in memory is refused and left untouched.
TEST(KvtDbDup, StructureCopiedInMemoryIsTheImageOfRowZeroReadBack) {
  struct Case {
    const char* name;
    std::function<void(KvtDb&)> build;
    // Tells which answer CopyStructureInto must give: 1 for a table it copies, 0 for one it
    // refuses.
    bool inMemory;
  };
  // Sets texts and null marks in row 0 and in special rows, which a structure copy must keep, and
  // a text in record 2, which it must drop.
  auto texts = [](KvtDb& t) {
    t.AddFieldNamed(0, u"name", 0, 16);
    auto nullable = std::make_unique<KvtDbField>(1);
    nullable->Nullable = 1;
    t.InsertField(std::move(nullable));
    t.SetRecordCount(3);
    t.SetText(0, 0, u"row zero");
    t.SetText(0, -1, u"first special");
    t.SetText(0, -16, u"last special");
    t.SetText(0, 2, u"a record");
    t.GetField(1)->SetNull(0, 1);
    t.GetField(1)->SetNull(-3, 1);
    *static_cast<int32_t*>(t.GetField(1)->GetSlot(-2)) = 77;
  };
  // Some builders hold texts by reference, so it has to live as long as this list.
  const std::vector<Case> cases = {
      {"numbers", [](KvtDb& t) { BuildNumbers(t, 40); }, true},
      {"texts and nulls", texts, true},
      {"settings, keys, pairs and font",
       [&](KvtDb& t) {
         texts(t);
         t.SetTitle(u"Countries");
         t.KeyList().SetKey(u"@TextEdge", u"1");
         t.KeyList().SetKeyTextAll(u"a=1;b=2");
         t.SetPairValue(3, 4, 5);
         t.SetDispMode(2);
         t.SetDisplayOption(3);
         t.SetOptionValue(150);
         t.SetLockField(1);
         // The braces zero the whole structure, which also ends the one-letter face name set
         // below.
         LOGFONTW font{};
         font.lfHeight = -13;
         font.lfFaceName[0] = u'A';
         t.SetFont(font);
         t.SetFontFlag(1);
         t.SetFontValue1(4);
       },
       true},
      {"no fields", [](KvtDb& t) { t.SetTitle(u"empty"); }, true},
      {"search conditions",
       [&](KvtDb& t) {
         texts(t);
         t.GetSearchOptions()->Title = u"find";
         t.GetSearchOptions()->Keys()[0].Key = u"Fr";
       },
       false},
      {"script", [&](KvtDb& t) { texts(t); t.SetScript(u"print(1)", 0); }, false},
      {"view level", [&](KvtDb& t) { texts(t); t.SetViewLevel(0xFF, 3); }, false},
      {"multi-user states",
       [](KvtDb& t) {
         BuildNumbers(t, 2);
         // Three states for two records: row 0 has one too.
         t.GetMultiUserStates().resize(3);
         t.SetMultiUser(1);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvtDb source;
    c.build(source);
    KvtDb read, copied;
    int error = 0;
    // The expected result comes the long way, through an image of row 0 alone that is read into a
    // fresh table.
    Read(read, Image(source, kNdvWriteAll | kNdvFlagAside | kNdvFlagRowZeroOnly), &error);
    // Taken before the copy is tried, so that a refusal can be shown to have changed nothing.
    const std::vector<uint8_t> untouched = Image(copied);
    ASSERT_EQ(CopyStructureInto(copied, source), c.inMemory ? 1 : 0);
    if (!c.inMemory) {
      EXPECT_EQ(Image(copied), untouched);
      // A refused copy is still an empty table, so it cannot be compared with the one read back.
      continue;
    }
    EXPECT_EQ(Image(copied), Image(read));
    ASSERT_EQ(copied.GetFieldCount(), read.GetFieldCount());
    EXPECT_EQ(copied.GetRecordCount(), 0);
    EXPECT_EQ(copied.GetHeaderRecordCount(), read.GetHeaderRecordCount());
    EXPECT_EQ(copied.IsModified(), read.IsModified());
    EXPECT_EQ(copied.GetStatusBytes(), read.GetStatusBytes());
    // The rows start at -20, four below the last special row, so both tables must also answer
    // alike for rows that do not exist.
    for (int i = 0; i < copied.GetFieldCount(); ++i)
      for (int row = -20; row <= 0; ++row) {
        // Zeroed buffers compare as empty texts even where GetText writes nothing.
        char16_t a[64] = {}, b[64] = {};
        copied.GetText(i, row, a, 64, 0);
        read.GetText(i, row, b, 64, 0);
        EXPECT_EQ(std::u16string(a), std::u16string(b)) << i << " " << row;
        EXPECT_EQ(copied.GetField(i)->IsNull(row), read.GetField(i)->IsNull(row)) << i << " " << row;
      }
  }
}
