// The table file (".ndv"): round trips of every field type with nullable
// fields, special rows and every section; the flag subsets; the fixture made
// by tests/fixtures/make_ndv_fixtures.py read and written byte for byte; and
// damaged images refused in bounded time.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "../NdvTestTable.h"
#include "db/search/DbSearchCore.h"
#include "db/KvtDbFieldType.h"
#include "db/io/KvtDbFileCircle.h"
#include "doc/KvtKeyList.h"
#include "doc/ObjectFileHeader.h"
#include "../../util/HxProgressLog.h"
#include "../../util/HxTestDir.h"
#include "util/HxFile.h"
#include "util/HxProgress.h"
#include "tests/platform/odbc/OdbcTestEnv.h"
#include "db/link/KvtDbLinkState.h"

using namespace ndvtest;

namespace {

// There are 26 types, just enough for the one-letter names that BuildEveryType gives its fields,
// "Fa" to "Fz". One more would run past the letter z.
constexpr int kTypes[] = {0, 1, 2, 3, 4, 5, 6, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 22, 23, 24, 25, 26, 27, 30, 31, 32};

// Chooses how to write by the storage type, not by the field's own type, and lets the seed decide
// the value. The seed must not be negative, because the text branch takes its remainder as a
// letter.
void FillCell(KvtDbField* f, int row, int seed) {
  void* cell = f->GetSlot(row);
  // A row without a slot is left alone.
  if (!cell) return;
  const int storage = f->GetStorageType();
  if (storage == kFtString) {
    // Seed 30 gives 30 % 26 = 4 and so "text E".
    f->SetStringValue(row, (u"text " + std::u16string(1, static_cast<char16_t>(u'A' + (seed % 26)))).c_str());
  } else if (storage == kFtBlob || storage == kFtDbInDb) {
    uint8_t blob[9];
    Pattern(blob, sizeof blob, seed);
    f->SetBlobValue(row, blob, sizeof blob);
  } else if (storage == kFtCircle) {
    // A Circle cell is made from a record in its file form, 480 bytes against 492 in memory. The
    // cell thus holds what the file can bring back, and a round trip can be compared byte by byte.
    uint8_t record[kCircleFileSize];
    Pattern(record, sizeof record, seed);
    // The record begins with its own size, so the first four bytes of the pattern are written
    // over.
    int32_t head = kCircleFileSize;
    std::memcpy(record, &head, 4);
    CircleFileToCell(record, static_cast<uint8_t*>(cell));
  } else {
    Pattern(cell, f->GetValueSize(), seed);
  }
}

// A table with one field of every type (every third nullable), 3 records and
// the special rows -1 .. -16 set.
void BuildEveryType(KvtDb& t) {
  int i = 0;
  for (int type : kTypes) {
    auto* f = new KvtDbField(type);
    const std::u16string name = u"F" + std::u16string(1, static_cast<char16_t>(u'a' + i));
    KvtCopyFixedText(f->Name, 256, name.c_str());
    // Fields 0, 3, 6 and so on become nullable, so both kinds stand side by side in the image.
    f->Nullable = i % 3 == 0 ? 1 : 0;
    // The table takes over the field made with new. ASSERT_EQ returns from the function it stands
    // in, which is why this helper returns void.
    ASSERT_EQ(t.InsertField(f), 1);
    ++i;
  }
  ASSERT_EQ(t.SetRecordCount(3), 1);
  for (int fi = 0; fi < t.GetFieldCount(); ++fi) {
    KvtDbField* f = t.GetField(fi);
    for (int row = -16; row <= 3; ++row) {
      // Field 2, row -1 gets 2 * 40 - 1 + 20 = 99. The smallest seed is 4, for field 0 at row -16,
      // and each field uses 20 seeds out of its 40, so no two cells share one.
      FillCell(f, row, fi * 40 + row + 20);
      // Neighbouring rows and neighbouring fields alternate. For a negative odd sum the remainder
      // in C++ is -1, so the marks passed are 0, 1 and -1.
      f->SetNull(row, (row + fi) % 2);
    }
  }
}

// Gives the bytes that count for a comparison. For a text field the length is worked out again up
// to the terminator, so "Tokyo" gives 10 bytes and whatever lies behind it is ignored. A row
// without a value gives an empty vector.
std::vector<uint8_t> ValueBytes(const KvtDbField* f, int row) {
  int length = 0;
  const void* p = f->GetValuePtr(row, &length);
  if (!p) return {};
  if (f->Strings) length = static_cast<int>(std::char_traits<char16_t>::length(static_cast<const char16_t*>(p)) * 2);
  return std::vector<uint8_t>(static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + length);
}

// Compares the field definitions first, then value bytes and null marks for each row from firstRow
// to lastRow, both included. Negative rows take in the special rows.
void ExpectSameValues(const KvtDb& a, const KvtDb& b, int firstRow, int lastRow) {
  // Has to stop here on a difference, since the loop uses the same index in both tables.
  ASSERT_EQ(a.GetFieldCount(), b.GetFieldCount());
  for (int fi = 0; fi < a.GetFieldCount(); ++fi) {
    const KvtDbField* fa = a.GetField(fi);
    const KvtDbField* fb = b.GetField(fi);
    EXPECT_TRUE(fa->IsEqual(*fb, 0)) << "field " << fi;
    for (int row = firstRow; row <= lastRow; ++row) {
      EXPECT_EQ(ValueBytes(fa, row), ValueBytes(fb, row)) << "field " << fi << " type " << fa->Type << " row " << row;
      EXPECT_EQ(fa->IsNull(row), fb->IsNull(row)) << "field " << fi << " row " << row;
    }
  }
}

void ExpectSameBytes(const std::vector<uint8_t>& mine, const std::vector<uint8_t>& fixture) {
  // The sizes must agree before std::mismatch runs, because it walks the second range as far as
  // the first one goes.
  ASSERT_EQ(mine.size(), fixture.size());
  const auto diff = std::mismatch(mine.begin(), mine.end(), fixture.begin());
  if (diff.first != mine.end()) {
    const size_t at = static_cast<size_t>(diff.first - mine.begin());
    std::string shown;
    // Shows at most 16 pairs and stops at the end of the image: a difference 3 bytes before the
    // end shows 3 pairs.
    for (size_t i = at; i < std::min(at + 16, mine.size()); ++i)
      shown += std::to_string(mine[i]) + "/" + std::to_string(fixture[i]) + " ";
    ADD_FAILURE() << "first difference at byte " << at << " (written/fixture): " << shown;
  }
}

}  // namespace

TEST(KvtDbFile, EveryTypeWithSectionsRoundTrips) {
  KvtDb t;
  BuildEveryType(t);
  t.SetTitle(u"every type");
  t.SetSelection({2, 3});
  t.SetPairValue(1, 2, 12);
  // A negative first key checks that the sign of a pair's key survives the file.
  t.SetPairValue(-1, 5, 99);
  t.SetKey(u"colour", u"red");
  // The key list is a store of its own: it reads back as "K1=1" alone, while "colour" comes back
  // through GetKeyString.
  t.KeyList().SetKeyTextAll(u"K1=1");
  t.SetLockField(2);
  t.SetDispMode(3);
  t.SetOptionValue(250);
  t.SetDisplayOption(7);
  LOGFONTW lf{};
  lf.lfHeight = -12;
  // Six letters and the terminator, two bytes each, make the 14 bytes.
  std::memcpy(lf.lfFaceName, u"Gothic", 14);
  t.SetFont(lf);
  t.SetFontFlag(1);
  t.SetFontValue1(5);
  t.SetFontValue2(6);
  // The link is defined but not made active. An active one would keep the records out of the image
  // and make the read start a refresh.
  t.SetLinkDefined(1);
  t.GetDaoLink() = {3, u"title", u"C:\\db\\x.mdb", u"ODBC;PWD=hidden", u"SELECT 1", u"T1", u"Q1"};
  t.GetAdoLink().Value = 2;
  t.GetAdoLink().Connect = u"Provider=x;Password=adopw";
  t.GetLinkBuffer().Write("link-buffer", 11);
  t.SetMultiUser(1);
  TableRecordLogEntry entry;
  entry.State = 1;
  entry.Time = 77;
  // Larger than 32 bits can hold, so a record number cut short on its way through the file would
  // be noticed.
  entry.RecordId = 123456789012345;
  // Four states for three records, because row 0 has one as well.
  t.GetMultiUserStates().assign(4, entry);

  int error = -1;
  std::vector<uint8_t> image = Image(t, kNdvWriteAll, &error);
  ASSERT_FALSE(image.empty()) << error;
  // A complete write counts as saving and leaves the table unmodified.
  EXPECT_EQ(t.IsModified(), FALSE);

  KvtDb back;
  error = 0;
  ASSERT_EQ(Read(back, image, &error), TRUE);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(back.GetTitle(), u"every type");
  EXPECT_EQ(back.GetRecordCount(), 3);
  EXPECT_EQ(back.GetHeaderRecordCount(), 3);
  ExpectSameValues(t, back, -16, 3);
  EXPECT_EQ(back.Selection(), (std::vector<int>{2, 3}));
  EXPECT_EQ(back.GetPairMap(), t.GetPairMap());
  EXPECT_EQ(back.GetKeyString(u"colour"), u"red");
  EXPECT_EQ(back.KeyList().GetKeyTextAll(), u"K1=1");
  EXPECT_EQ(back.GetLockField(), 2);
  EXPECT_EQ(back.GetDispMode(), 3);
  EXPECT_EQ(back.GetOptionValue(), 250);
  EXPECT_EQ(back.GetDisplayOption(), 7);
  EXPECT_EQ(back.GetFont().lfHeight, -12);
  EXPECT_EQ(std::u16string(back.GetFont().lfFaceName), u"Gothic");
  EXPECT_EQ(back.GetFontFlag(), 1);
  EXPECT_EQ(back.GetFontValue1(), 5);
  EXPECT_EQ(back.GetFontValue2(), 6);
  EXPECT_EQ(back.IsLinkDefined(), 1);
  EXPECT_EQ(back.IsLinkKept(), 1);
  EXPECT_EQ(back.IsLinkActive(), 0);
  EXPECT_EQ(back.GetDaoLink().Mode, 3);
  EXPECT_EQ(back.GetDaoLink().Connect, u"ODBC;PWD=hidden");
  EXPECT_EQ(back.GetDaoLink().QueryName, u"Q1");
  EXPECT_EQ(back.GetAdoLink().Connect, u"Provider=x;Password=adopw");
  EXPECT_EQ(back.GetAdoLink().Value, 2);
  EXPECT_EQ(back.GetLinkBuffer().GetLength(), 11u);
  EXPECT_EQ(back.IsMultiUser(), 1);
  ASSERT_EQ(back.GetMultiUserStates().size(), 4u);
  EXPECT_EQ(back.GetMultiUserStates()[3].Time, 77u);
  EXPECT_EQ(back.GetMultiUserStates()[3].RecordId, 123456789012345);
  EXPECT_EQ(back.IsModified(), FALSE);

  // Connection strings are stored scrambled: their text is not in the image.
  for (const std::u16string secret : {u"PWD=hidden", u"Password=adopw", u"SELECT 1"}) {
    // The image is searched for the UTF-16 bytes of the text, two for each character, so "SELECT
    // 1" is looked for as 16 bytes.
    const auto* p = reinterpret_cast<const uint8_t*>(secret.data());
    EXPECT_EQ(std::search(image.begin(), image.end(), p, p + secret.size() * 2), image.end());
  }
  // Writing what was read gives the same image.
  EXPECT_EQ(Image(back), image);
}

TEST(KvtDbFile, ActiveOutsideLinkStoresNoRecordsAndAFailedRefreshFailsTheRead) {
  // The refresh reaches unixODBC, which reads its driver lists once per
  // process: the tests' private lists must be in place before it does.
  odbctest::ConfigFolder();
  for (bool ado : {false, true}) {
    KvtDb t;
    t.InsertField(new KvtDbField(1));
    t.SetRecordCount(5);
    t.SetLinkDefined(1);
    // Being active is what changes the image: the records then belong to the outside database, so
    // the five rows here are not stored.
    SetLinkActive(t, 1);
    if (ado)
      t.GetAdoLink() = {1, 0, u"Provider=SQLOLEDB", u"sa", u"pw", u"T", u"", u""};
    else
      t.GetDaoLink() = {1, u"", u"", u"ODBC;", u"", u"T", u""};
    std::vector<uint8_t> image = Image(t);
    const KvtDbNdvHead h = Head(image);
    EXPECT_EQ(static_cast<int64_t>(h.entries[kNdvRecordsEntry].count), 0);
    EXPECT_EQ(static_cast<int64_t>(h.entries[ado ? kNdvAdo : kNdvDao].count), ado ? 9 : 8);
    EXPECT_EQ(static_cast<int64_t>(h.entries[ado ? kNdvAdo : kNdvDao].length), 384);
    EXPECT_EQ(t.GetRecordCount(), 5);  // writing never changes the table

    KvtDb back;
    int error = 0;
    EXPECT_EQ(Read(back, image, &error), FALSE);  // no such outside database
    EXPECT_EQ(error, KvtErrDbRefresh);
    EXPECT_EQ(back.GetRecordCount(), 0);
    // The failed refresh does not undo the link settings already read: the table stays linked and
    // active, but has no records.
    EXPECT_EQ(back.IsLinkActive(), 1);
  }
}

TEST(KvtDbFile, HeadInformationReadKeepsRowZeroAndCountsTheRecords) {
  KvtDb t;
  t.InsertField(new KvtDbField(1));
  t.SetRecordCount(500);
  for (int r = -16; r <= 500; ++r) *static_cast<int32_t*>(t.GetField(0)->GetSlot(r)) = r;
  t.SetSelection({4, 400});
  std::vector<uint8_t> image = Image(t);

  KvtDb info;
  int error = 0;
  ASSERT_EQ(Read(info, image, &error, kNdvReadInfo), TRUE);
  EXPECT_EQ(info.GetRecordCount(), 0);
  EXPECT_EQ(info.GetHeaderRecordCount(), 500);
  EXPECT_EQ(*static_cast<int32_t*>(info.GetField(0)->GetSlot(0)), 0);
  // Row 0 holds 0 in any case, so it is this row that proves the special rows were read.
  EXPECT_EQ(*static_cast<int32_t*>(info.GetField(0)->GetSlot(-16)), -16);
  // The selection is kept as stored, although the table now holds none of the records it names.
  EXPECT_EQ(info.Selection(), (std::vector<int>{4, 400}));

  KvtDb structure;
  ASSERT_EQ(Read(structure, image, &error, kNdvReadStructure), TRUE);
  EXPECT_EQ(structure.GetFieldCount(), 1);
  EXPECT_EQ(structure.GetRecordCount(), 0);
  EXPECT_TRUE(structure.Selection().empty());
  // The row was written as -1, so the 0 shows that a structure read passes over the special rows
  // as well as the selection.
  EXPECT_EQ(*static_cast<int32_t*>(structure.GetField(0)->GetSlot(-1)), 0);
}

TEST(KvtDbFile, SingleTableSelectionRefusesOtherTitles) {
  KvtDb a;
  a.SetTitle(u"A");
  std::vector<uint8_t> imageA = Image(a);
  KvtDb b;
  b.SetTitle(u"a");
  std::vector<uint8_t> imageB = Image(b);

  KvtDb reader;
  // This key names the one title the reader accepts. Upper and lower case count as different, so
  // "a" is turned away.
  reader.SetKey(u"_@tmpdbsel@_", u"A");
  int error = 0;
  EXPECT_EQ(Read(reader, imageB, &error), FALSE);
  // A table passed over because of its title is no error: the result is FALSE and the code stays
  // 0, so a caller has to look at both.
  EXPECT_EQ(error, 0);
  // The same reader is used again, which shows that the refusal leaves the key in place.
  EXPECT_EQ(Read(reader, imageA, &error), TRUE);
  EXPECT_EQ(reader.GetTitle(), u"A");
}

TEST(KvtDbFile, HeadValuesAndFontRecordRules) {
  KvtDb t;
  LOGFONTW lf{};
  lf.lfHeight = 20;
  t.SetFont(lf);
  t.SetFontValue1(3);
  std::vector<uint8_t> image = Image(t);
  // An option value of zero or below is replaced by 100 on reading, and the read still succeeds.
  for (int stored : {0, -5}) {
    KvtDbNdvHead h = Head(image);
    h.nOptionValue = stored;
    std::vector<uint8_t> changed = image;
    PutHead(changed, h);
    KvtDb back;
    int error = 0;
    ASSERT_EQ(Read(back, changed, &error), TRUE);
    EXPECT_EQ(back.GetOptionValue(), 100);
  }
  // A font record whose height is 0 leaves the reader's font alone.
  KvtDb plain;
  plain.SetFont(LOGFONTW{});
  std::vector<uint8_t> noFont = Image(plain);
  KvtDb reader;
  LOGFONTW mine{};
  mine.lfHeight = 33;
  reader.SetFont(mine);
  reader.SetFontValue1(9);
  int error = 0;
  ASSERT_EQ(Read(reader, noFont, &error), TRUE);
  EXPECT_EQ(reader.GetFont().lfHeight, 33);
  // The value beside the font stays as well, so the font record is passed over as a whole and not
  // only its height.
  EXPECT_EQ(reader.GetFontValue1(), 9);
}

TEST(KvtDbFile, EntryCountsAndLengths) {
  KvtDb t;
  t.InsertField(new KvtDbField(1));
  t.SetRecordCount(9);
  t.SetSelection({2, 5, 9});
  t.SetPairValue(1, 1, 1);
  t.SetPairValue(1, 2, 2);
  t.SetPairValue(2, 1, 3);
  std::vector<uint8_t> image = Image(t);
  const KvtDbNdvHead h = Head(image);
  EXPECT_EQ(static_cast<int64_t>(h.entries[kNdvSelect].count), 3);
  // Three record numbers of 4 bytes each. The pairs below take 16 bytes each, so three of them
  // make 48.
  EXPECT_EQ(static_cast<int64_t>(h.entries[kNdvSelect].length), 12);
  int32_t sel[3];
  std::memcpy(sel, image.data() + h.entries[kNdvSelect].offset, 12);
  EXPECT_EQ(sel[0], 2);
  EXPECT_EQ(sel[2], 9);
  EXPECT_EQ(static_cast<int64_t>(h.entries[kNdvPairs].count), 3);
  EXPECT_EQ(static_cast<int64_t>(h.entries[kNdvPairs].length), 48);
  EXPECT_EQ(static_cast<int64_t>(h.entries[kNdvSpecial].count), 16);
  // One 8-byte place for the single column, then the 16 special rows at 4 bytes each: 72 bytes.
  EXPECT_EQ(static_cast<int64_t>(h.entries[kNdvSpecial].length), 8 + 16 * 4);
  EXPECT_EQ(static_cast<int64_t>(h.entries[kNdvFont].length), 236);
  // The entries from 23 to the end of the table of 64 are not in use here and must be written
  // empty.
  for (int n = 23; n < 64; ++n) EXPECT_TRUE(FilePtrIsEmpty(h.entries[n])) << n;
}

TEST(KvtDbFile, TableWithoutFieldsKeepsTheReadersFields) {
  KvtDb empty;
  std::vector<uint8_t> image = Image(empty);
  EXPECT_EQ(static_cast<int>(Head(image).entries[kNdvFields].count), 0);
  KvtDb reader;
  reader.InsertField(new KvtDbField(4));
  int error = 0;
  ASSERT_EQ(Read(reader, image, &error), TRUE);
  // An image with no fields does not clear the fields the reader already has.
  EXPECT_EQ(reader.GetFieldCount(), 1);
}

TEST(KvtDbFile, CircleColumnOfRawCellsIsRead) {
  KvtDb t;
  t.InsertField(new KvtDbField(kFtCircle));
  t.SetRecordCount(2);
  FillCell(t.GetField(0), 1, 5);
  FillCell(t.GetField(0), 2, 6);
  std::vector<uint8_t> image = Image(t);
  const KvtDbNdvHead h = Head(image);
  // The stored records are 480 bytes; point the column at raw 492-byte cells
  // placed at the end of the image instead.
  EXPECT_EQ(static_cast<int64_t>(h.entries[kNdvRecordsEntry].length), 8 + 3 * 480);
  std::vector<uint8_t> moved = image;
  // Noted before anything is appended, since the old end of the image is where the first raw cell
  // will lie.
  const int64_t at = static_cast<int64_t>(moved.size());
  // Row 0 is stored in front of the records, so two records need three cells. The length checked
  // above counts three as well.
  for (int r = 0; r <= 2; ++r) {
    const auto* cell = static_cast<const uint8_t*>(t.GetField(0)->GetSlot(r));
    moved.insert(moved.end(), cell, cell + kCircleSize);
  }
  // The records block begins with one 8-byte place per column, so writing over the first sends the
  // reader to the appended cells. The head itself is not changed.
  std::memcpy(moved.data() + h.entries[kNdvRecordsEntry].offset, &at, 8);
  KvtDb back;
  int error = 0;
  ASSERT_EQ(Read(back, moved, &error), TRUE);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(ValueBytes(back.GetField(0), 2), ValueBytes(t.GetField(0), 2));
  EXPECT_EQ(ValueBytes(back.GetField(0), 1), ValueBytes(t.GetField(0), 1));
}

// ---- the fixture written by the Python script --------------------------------------------

TEST(KvtDbFile, MinimalFixtureReadsAndIsWrittenByteForByte) {
  const std::vector<uint8_t> fixture = Fixture("ndv_minimal.ndv");
  // Without the fixture's bytes there is nothing to compare, so the test ends here.
  ASSERT_FALSE(fixture.empty());
  KvtDb t;
  int error = -1;
  ASSERT_EQ(Read(t, fixture, &error), TRUE);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(t.GetTitle(), u"mini");
  ASSERT_EQ(t.GetFieldCount(), 2);
  EXPECT_EQ(std::u16string(t.GetField(0)->Name), u"Name");
  EXPECT_EQ(t.GetField(1)->Type, 1);
  ASSERT_EQ(t.GetRecordCount(), 3);
  // The first text belongs to row 0, which is empty; the records follow from index 1. The numbers
  // run alongside as row * 10.
  const char16_t* texts[] = {u"", u"Tokyo", u"大阪", u"Sapporo"};
  for (int r = 0; r <= 3; ++r) {
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(t.GetField(0)->GetValuePtr(r))), texts[r]);
    EXPECT_EQ(*static_cast<const int32_t*>(t.GetField(1)->GetSlot(r)), r * 10);
  }
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(t.GetField(0)->GetValuePtr(-1))), u"head");
  EXPECT_EQ(*static_cast<const int32_t*>(t.GetField(1)->GetSlot(-1)), 7);
  EXPECT_EQ(t.Selection(), std::vector<int>{2});

  EXPECT_EQ(t.GetFont().lfHeight, -13);
  EXPECT_EQ(std::u16string(t.GetFont().lfFaceName), u"Meiryo");

  // The writer must lay out every block just as the script did, not merely store the same values.
  ExpectSameBytes(Image(t), fixture);
}

TEST(KvtDbFile, StoredSearchConditionsAreReadAndWrittenBackByteForByte) {
  const std::vector<uint8_t> fixture = Fixture("ndv_search.ndv");
  ASSERT_FALSE(fixture.empty());
  KvtDb t;
  int error = -1;
  ASSERT_EQ(Read(t, fixture, &error), TRUE);
  EXPECT_EQ(error, 0);
  const DbSearchCore& options = *t.GetSearchOptions();
  EXPECT_EQ(options.Title, u"Big towns & ports");
  EXPECT_EQ(options.ClearMark, 1);
  EXPECT_EQ(options.SelectDisp, 1);
  // Guards the indexes up to 2 used below.
  ASSERT_GE(options.Keys().size(), 3u);
  EXPECT_EQ(options.Keys()[0].Key, u"10");
  EXPECT_EQ(options.Keys()[0].Mode, 2);
  EXPECT_EQ(options.Keys()[0].AndOr, 1);
  // The unused condition between two stored ones keeps its place, so the third is still found at
  // index 2 and does not move up.
  EXPECT_FALSE(options.Keys()[1].IsStored());
  EXPECT_EQ(options.Keys()[2].Key, u"大阪 <港>");
  EXPECT_EQ(options.Keys()[2].FieldName, u"Name");
  ExpectSameBytes(Image(t), fixture);

  // Duplicates, of the whole table and of its structure alone, keep them too.
  for (int mode : {1, 0}) {
    std::unique_ptr<KvtDb> copy(t.Dup(mode));
    ASSERT_NE(copy, nullptr) << mode;
    EXPECT_EQ(copy->GetSearchOptions()->Title, u"Big towns & ports") << mode;
    EXPECT_EQ(copy->GetSearchOptions()->Keys()[2].Key, u"大阪 <港>") << mode;
  }
}

// ---- damaged images ----------------------------------------------------------------------

TEST(KvtDbFile, TruncatedImagesNeverCrash) {
  const std::vector<uint8_t> fixture = Fixture("ndv_minimal.ndv");
  ASSERT_FALSE(fixture.empty());
  // The cuts fall at 0, 13, 26 and so on. The first is an empty image, and since 13 is odd the
  // later ones end at every position within an 8-byte unit.
  for (size_t n = 0; n < fixture.size(); n += 13) {
    std::vector<uint8_t> cut(fixture.begin(), fixture.begin() + static_cast<ptrdiff_t>(n));
    KvtDb t;
    int error = 0;
    // A cut image may still be readable, so success is allowed. A refusal, however, must give an
    // error code.
    if (!Read(t, cut, &error)) {
      EXPECT_NE(error, 0) << n;
    }
  }
}

TEST(KvtDbFile, HugeCountsGiveBadBlock) {
  const std::vector<uint8_t> fixture = Fixture("ndv_minimal.ndv");
  ASSERT_FALSE(fixture.empty());
  struct Case {
    int entry;
    int32_t count;
    // A length of 0 means that the length in the fixture stays as it is.
    int64_t length;
  } cases[] = {{kNdvRecordsEntry, 0x7FFFFFF0, 0},
               // Passes the 32-bit limit; the rows of a small file cannot hold it.
               {kNdvRecordsEntry, 1000000, 0},
               {kNdvFields, 0x7FFFFFFF, 0},
               {kNdvSelect, 0x40000000, 0x100000000}};
  for (const Case& c : cases) {
    std::vector<uint8_t> image = fixture;
    KvtDbNdvHead h = Head(image);
    h.entries[c.entry].count = c.count;
    // The selection's length is four times its count, so the two agree with each other. Cut to 32
    // bits, 0x100000000 would be 0.
    if (c.length) h.entries[c.entry].length = c.length;
    PutHead(image, h);
    KvtDb t;
    int error = 0;
    const BOOL ok = Read(t, image, &error);
    // Records and fields that cannot be right make the whole read fail. A selection that cannot be
    // right only has to end up empty, so the result of that read is not checked.
    if (c.entry != kNdvSelect) {
      EXPECT_EQ(ok, FALSE) << c.entry;
      EXPECT_EQ(error, KvtErrBadBlock) << c.entry;
    } else {
      EXPECT_TRUE(t.Selection().empty());
    }
  }
  // Starts again from the fixture, so the damaged size is the only thing wrong with this image.
  std::vector<uint8_t> image = fixture;
  KvtDbNdvHead h = Head(image);
  h.nSize = 1628;
  PutHead(image, h);
  KvtDb t;
  int error = 0;
  EXPECT_EQ(Read(t, image, &error), FALSE);
  EXPECT_EQ(error, KvtErrBadBlock);
}

TEST(KvtDbFile, RandomlyDamagedImagesAreReadOrRefused) {
  const std::vector<uint8_t> fixture = Fixture("ndv_minimal.ndv");
  ASSERT_FALSE(fixture.empty());
  // The seed is fixed and the numbers are used directly, without a distribution, so every run
  // damages the same bytes on every platform.
  std::mt19937 random(11);
  const size_t head = HeadAt(fixture);
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> image = fixture;
    for (int k = 0; k < 6; ++k) {
      // Mostly the table head and its blocks (the header has its own checksum).
      const size_t at = head + random() % (image.size() - head);
      image[at] = static_cast<uint8_t>(random());
    }
    KvtDb t;
    int error = 0;
    // Both outcomes are allowed and the result is dropped. The test is about the read coming to an
    // end without a crash.
    Read(t, image, &error);
  }
}

TEST(KvtDbFile, LinkIndexCachesTravelWithTheRecords) {
  KvtDb t;
  auto* f = new KvtDbField(kFtInteger);
  f->Link.Status = 2;
  ASSERT_EQ(t.InsertField(f), 1);
  t.SetRecordCount(3);
  KvtDbField* linked = t.GetField(0);
  linked->Link.Status = 2;
  auto index = std::make_unique<KvtDbLinkIndexArray>();
  // One entry for each row, row 0 first, so record 1 has 7 and record 3 has 9.
  index->entries = {3, 7, 0, 9};
  linked->SetLinkIndex(std::move(index));
  std::vector<uint8_t> image = Image(t);
  EXPECT_EQ(static_cast<int>(Head(image).entries[kNdvCaches].count), 1);

  KvtDb back;
  int error = 0;
  ASSERT_EQ(Read(back, image, &error), TRUE);
  // The cast gives null when there is no index or one of another class, and the assertion below
  // stops before it is used.
  const auto* read = dynamic_cast<const KvtDbLinkIndexArray*>(back.GetField(0)->Link.LinkIndex.get());
  ASSERT_NE(read, nullptr);
  ASSERT_GE(read->entries.size(), 4u);
  EXPECT_EQ(read->entries[1], 7);
  EXPECT_EQ(read->entries[3], 9);

  KvtDb info;
  ASSERT_EQ(Read(info, image, &error, kNdvReadInfo), TRUE);
  // A head read loads no records, so the index that belongs to them is left out too.
  EXPECT_EQ(dynamic_cast<const KvtDbLinkIndexArray*>(info.GetField(0)->Link.LinkIndex.get()), nullptr);
}

namespace {
// Asks to stop at the n-th poll.
class StopAt : public HxProgress {
public:
  explicit StopAt(int n) : m_left(n) {}
  // Counts down before it compares: StopAt(2) lets the first poll pass and stops at the second. It
  // goes on asking to stop at each later poll, and StopAt(0) acts like StopAt(1).
  int Step(int, int) override { return --m_left <= 0 ? 1 : 0; }

private:
  int m_left;
};
}  // namespace

TEST(KvtDbFile, ProgressObjectStopsWritingAndReading) {
  KvtDb t;
  t.InsertField(new KvtDbField(kFtInteger));
  t.InsertField(new KvtDbField(kFtReal));
  t.SetRecordCount(10);
  HxMemFile f;
  // The writer polls before each column, so the second poll comes when one column is done.
  StopAt stopWriting(2);
  int error = 0;
  EXPECT_EQ(t.WriteNdv(&f, &error, &stopWriting, kNdvWriteAll), FALSE);
  EXPECT_EQ(error, KvtErrStopped);

  // Written without a progress object, so that the read below starts from a complete image.
  std::vector<uint8_t> image = Image(t);
  HxMemFile in(image.data(), static_cast<unsigned>(image.size()), 0, FALSE);
  StopAt stopReading(1);
  KvtDb back;
  EXPECT_EQ(back.ReadNdv(&in, &error, &stopReading, kNdvReadAll), FALSE);
  EXPECT_EQ(error, KvtErrStopped);
}

// The progress object is told the file's path, then polled once per field
// column with (fields done, fields), in both directions; asked to stop, the
// reader and the writer stop (above).
TEST(KvtDbFile, ProgressObjectIsToldThePathAndEachColumn) {
  KvtDb t;
  t.InsertField(new KvtDbField(kFtInteger));
  t.InsertField(new KvtDbField(kFtReal));
  t.InsertField(new KvtDbField(kFtString));
  t.SetRecordCount(4);
  HxTestDir dir;
  const std::u16string path = dir.WPath("towns.ndv");
  {
    HxFile out;
    // The braces end the life of this file object before the path is opened again for reading.
    ASSERT_TRUE(out.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
    HxProgressLog log;
    int error = 0;
    ASSERT_EQ(t.WriteNdv(&out, &error, &log, kNdvWriteAll), TRUE) << error;
    EXPECT_EQ(log.texts, std::vector<std::u16string>{path});
    // The writer goes through the columns twice and polls before each one, so the counts run from
    // 0 to 2 two times.
    EXPECT_EQ(log.steps, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}, {0, 3}, {1, 3}, {2, 3}}));
  }
  HxFile in;
  ASSERT_TRUE(in.Open(path.c_str(), CFile::modeRead));
  HxProgressLog log;
  KvtDb back;
  int error = 0;
  ASSERT_EQ(back.ReadNdv(&in, &error, &log, kNdvReadAll), TRUE) << error;
  EXPECT_EQ(back.GetRecordCount(), 4);
  EXPECT_EQ(log.texts, std::vector<std::u16string>{path});
  // The reader goes through them once and polls after each column, so its counts run from 1 to 3.
  EXPECT_EQ(log.steps, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
}

TEST(KvtDbFile, HeadInformationOfALinkedTableNeedsNoRefresh) {
  KvtDb t;
  t.InsertField(new KvtDbField(kFtInteger));
  t.SetLinkDefined(1);
  SetLinkActive(t, 1);
  t.GetDaoLink().Mode = 1;
  std::vector<uint8_t> image = Image(t);
  HxMemFile in(image.data(), static_cast<unsigned>(image.size()), 0, FALSE);
  KvtDb info;
  int error = 0;
  // A full read of this image would try to refresh the link. The head read must succeed with no
  // outside database at hand.
  EXPECT_EQ(info.ReadInfo(&in, &error), TRUE);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(info.GetKeyInt(u"@ReadInfo", 0), 1);
}

// The reader does not clear the cells it reads into first: a column that
// cannot be read (its place outside the image, its bytes cut short, or the
// read stopped before it) holds zeros as a cleared column would, and the table
// is written the same each time it is read.
TEST(KvtDbFile, ColumnsTheReaderCannotFillHoldZeros) {
  constexpr int kRows = 600;
  KvtDb t;
  for (int type : {kFtInteger, kFtReal, kFtCircle, kFtString}) t.InsertField(new KvtDbField(type));
  ASSERT_EQ(t.SetRecordCount(kRows), 1);
  // Rows 0 and below are left as they are; only the records are compared later.
  for (int fi = 0; fi < t.GetFieldCount(); ++fi)
    for (int row = 1; row <= kRows; ++row) FillCell(t.GetField(fi), row, row + fi);
  KvtDb cleared;  // the same fields, never written
  for (int type : {kFtInteger, kFtReal, kFtCircle, kFtString}) cleared.InsertField(new KvtDbField(type));
  ASSERT_EQ(cleared.SetRecordCount(kRows), 1);
  const std::vector<uint8_t> image = Image(t);
  // Where the places of the columns begin, 8 bytes for each field, so the place of field 2 lies at
  // slots + 16.
  const size_t slots = static_cast<size_t>(Head(image).entries[kNdvRecordsEntry].offset);
  for (int unread = 0; unread < t.GetFieldCount(); ++unread) {
    const struct {
      const char* what;
      int64_t slot;  // 0: the image as written, read with a stop after the column before
    } cases[] = {{"placed outside the image", static_cast<int64_t>(image.size()) + 8},
                 {"cut short", static_cast<int64_t>(image.size()) - 3},
                 {"read stopped", 0}};
    for (const auto& c : cases) {
      // The reader polls only after a column, so no stop can leave field 0 unread.
      if (c.slot == 0 && unread == 0) continue;
      SCOPED_TRACE(std::string(c.what) + ", field " + std::to_string(unread));
      std::vector<uint8_t> damaged = image;
      // Only this column's place is changed. One value starts 8 bytes behind the end of the image,
      // the other leaves 3 bytes to read.
      if (c.slot) std::memcpy(damaged.data() + slots + 8 * static_cast<size_t>(unread), &c.slot, 8);
      const auto read = [&](KvtDb& back) {
        HxMemFile in(damaged.data(), static_cast<unsigned>(damaged.size()), 0, FALSE);
        // StopAt(2) stops after fields 0 and 1 have been read, which leaves field 2 and the ones
        // after it unread.
        StopAt stop(unread);
        int error = 0;
        back.ReadNdv(&in, &error, c.slot ? nullptr : &stop, kNdvReadAll);
      };
      // Two tables read the same bytes. Memory left uncleared could differ between them, and their
      // images would then differ as well.
      KvtDb back, again;
      read(back);
      read(again);
      // The record count stands even when a column could not be filled.
      ASSERT_EQ(back.GetRecordCount(), kRows);
      for (int fi = 0; fi < t.GetFieldCount(); ++fi) {
        // A damaged place empties its own column only, while a stop empties the later ones too.
        // With unread = 1, a stop leaves only field 0 filled, but a bad place leaves 0, 2 and 3
        // filled.
        const KvtDb& expected = fi == unread || (c.slot == 0 && fi > unread) ? cleared : t;
        for (int row = 1; row <= kRows; ++row)
          ASSERT_EQ(ValueBytes(back.GetField(fi), row), ValueBytes(expected.GetField(fi), row)) << fi << " " << row;
      }
      EXPECT_EQ(Image(back), Image(again));
    }
  }
}
