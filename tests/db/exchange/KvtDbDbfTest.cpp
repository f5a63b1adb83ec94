// dBASE import and export: files written byte by byte by an independent
// fixture writer (tests/fixtures/dbf_cases.py) and by GDAL's ogr2ogr are
// imported, and GDAL's ogrinfo reads what the export writes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>

#include "ExchangeTestSupport.h"
#include "../KvtDbTestSupport.h"
#include "db/KvtDbFieldType.h"
#include "db/exchange/DbfFormat.h"
#include "db/exchange/KvtDbDbfExport.h"
#include "db/exchange/KvtDbTextExport.h"

using namespace exchangetest;

namespace {

// The fixture files, written once for the suite.
class DbfFixtures : public ::testing::Test {
protected:
  // Runs once before the first test of the suite. The script gets the scratch folder as its
  // argument and writes the files there; without Python, or when the script fails, s_ready stays
  // false and the tests skip instead of failing.
  static void SetUpTestSuite() {
    s_dir = new HxTestDir;
    bool ok = false;
    if (HavePython()) RunTool({Python(), FixtureScript("dbf_cases.py"), s_dir->Path()}, "", ok);
    s_ready = ok;
  }
  // The folder object lives on the heap so that it can be removed here, when the last test of the
  // suite is done, and not at program exit.
  static void TearDownTestSuite() {
    delete s_dir;
    s_dir = nullptr;
  }
  void SetUp() override {
    if (!s_ready) GTEST_SKIP() << "python3 is needed to write the dBASE fixtures";
  }
  static std::u16string Path(const std::string& name) { return s_dir->WPath(name + ".dbf"); }

  // googletest makes a new fixture object for each test, so what the whole suite shares has to be
  // static.
  static HxTestDir* s_dir;
  static bool s_ready;
};
HxTestDir* DbfFixtures::s_dir = nullptr;
bool DbfFixtures::s_ready = false;

// The fields and rows of `ogrinfo -al` on a file: "name: Type (w.d)" per field
// and "name (Type) = value" per cell.
struct OgrListing {
  std::vector<std::string> fields;
  std::vector<std::map<std::string, std::string>> rows;
};

// Runs ogrinfo with the encoding forced and sorts its output into fields and rows. The tool's
// status is not passed on: output without a layer simply gives an empty listing, which the
// callers' size checks catch.
OgrListing OgrInfo(const std::string& path, const std::string& encoding) {
  bool ok = false;
  const std::string out = RunTool({"ogrinfo", "-ro", "-al", "-oo", "ENCODING=" + encoding, path}, "", ok);
  OgrListing listing;
  std::istringstream lines(out);
  std::string line;
  bool inSchema = false;
  while (std::getline(lines, line)) {
    // The field lines follow the SRS heading. Its value stands on a line of its own, which is read
    // and thrown away so that it is not taken for a field.
    if (line.rfind("Layer SRS WKT:", 0) == 0) {
      inSchema = true;
      std::getline(lines, line);  // (unknown)
      continue;
    }
    // The first feature ends the field list, and each feature opens a new row for the cell lines
    // after it.
    if (line.rfind("OGRFeature(", 0) == 0) {
      inSchema = false;
      listing.rows.emplace_back();
      continue;
    }
    if (inSchema && !line.empty()) listing.fields.push_back(line);
    const size_t eq = line.find(" = ");
    if (!listing.rows.empty() && line.rfind("  ", 0) == 0 && eq != std::string::npos) {
      // The name runs from column 2 to the next blank: "  ID (Integer) = -20" gives ID and -20. A
      // field name with a blank in it would be cut there.
      const std::string name = line.substr(2, line.find(' ', 2) - 2);
      listing.rows.back()[name] = line.substr(eq + 3);
    }
  }
  return listing;
}

std::vector<uint8_t> ReadBytes(const HxTestDir& dir, const std::string& name) {
  const std::string s = dir.Read(name);
  return std::vector<uint8_t>(s.begin(), s.end());
}

// Descriptors follow the 32-byte file header, 32 bytes each, so number 1 starts at byte 64. The
// caller must pass a file long enough to hold number i.
DbfFieldDescriptor Descriptor(const std::vector<uint8_t>& file, int i) {
  DbfFieldDescriptor d{};
  std::memcpy(&d, file.data() + 32 + 32 * i, sizeof d);
  return d;
}

}  // namespace

// ---- import -----------------------------------------------------------------------------

TEST_F(DbfFixtures, CompanionNamingUtf8InAnyCaseDecodesUtf8) {
  KvtDb t;
  // Starting from -1 shows that the import itself sets the error to 0 on success.
  int error = -1;
  ASSERT_EQ(t.ImportDbf(Path("cpg_lower"), &error, nullptr), 1);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(Utf8(t.GetFieldName(0)), "名前");
  EXPECT_EQ(ExText(t, 0, 1), "東京");
  EXPECT_EQ(t.GetTitle(), u"cpg_lower");
}

TEST_F(DbfFixtures, CompanionWithALineEndIsUtf8AsGdalReadsIt) {
  KvtDb t;
  // The line end after the encoding name in the companion file must not keep the name from being
  // recognized.
  ASSERT_EQ(t.ImportDbf(Path("cpg_line_end"), nullptr, nullptr), 1);
  EXPECT_EQ(Utf8(t.GetFieldName(0)), "名前");
  EXPECT_EQ(ExText(t, 0, 1), "東京");
}

TEST_F(DbfFixtures, NumberFieldsWidenWhileRead) {
  KvtDb real, wide;
  ASSERT_EQ(real.ImportDbf(Path("numbers_real"), nullptr, nullptr), 1);
  // The type is settled by the values: 2.5 in record 2 makes the field Real, and the 1 read before
  // it must survive the change as 1.0.
  EXPECT_EQ(real.GetField(0)->Type, kFtReal);
  EXPECT_DOUBLE_EQ(real.GetDouble(0, 1), 1.0);
  EXPECT_DOUBLE_EQ(real.GetDouble(0, 2), 2.5);
  EXPECT_DOUBLE_EQ(real.GetDouble(0, 3), 3.0);
  ASSERT_EQ(wide.ImportDbf(Path("numbers_wide"), nullptr, nullptr), 1);
  // 3000000000 is above 2147483647, the largest 32-bit integer, so the field widens to 64 bits and
  // keeps the earlier 1.
  EXPECT_EQ(wide.GetField(0)->Type, kFtInteger64);
  EXPECT_EQ(wide.GetInt64(0, 1), 1);
  EXPECT_EQ(wide.GetInt64(0, 2), 3000000000LL);
}

TEST_F(DbfFixtures, LongCharacterFieldsTakeTheSurplusOnlyWhenSet) {
  {
    KvtDbSettingsScope settings("[DbfImport]\nC254=1\n");
    KvtDb t;
    int error = 0;
    ASSERT_EQ(t.ImportDbf(Path("long_char"), &error, nullptr), 1);
    // The record is 301 bytes long but its fields add up to 254 + 10 + 8 = 272. The 29 bytes of
    // surplus go to the long field, giving 254 + 29 = 283 characters: 270 letters and the 13 at
    // the end.
    EXPECT_EQ(ExText(t, 0, 1), std::string(270, 'A') + "0123456789end");
    // The fields behind the long one have to shift by the same 29 bytes, or this number would be
    // read out of the text.
    EXPECT_EQ(t.GetInt(1, 1), 42);
    // 301 - (254 + 10 + 8) leaves no room for the deletion byte: the last
    // field runs one byte past the record length and is not read.
    EXPECT_EQ(error, 102);
    EXPECT_EQ(ExText(t, 2, 1), "");
  }
  // The settings scope has ended, so the field keeps the 254 bytes its descriptor states.
  KvtDb plain;
  ASSERT_EQ(plain.ImportDbf(Path("long_char"), nullptr, nullptr), 1);
  EXPECT_EQ(ExText(plain, 0, 1), std::string(254, 'A'));
}

TEST_F(DbfFixtures, FieldsTakeTheirDisplaySizesFromTheDescriptor) {
  KvtDb t;
  ASSERT_EQ(t.ImportDbf(Path("blank_date"), nullptr, nullptr), 1);
  const KvtDbField* day = t.GetField(0);
  const KvtDbField* name = t.GetField(1);
  EXPECT_EQ(day->Type, kFtDateTime);
  EXPECT_EQ(name->Type, kFtString);
  EXPECT_EQ(name->CharSize, 4);
  EXPECT_EQ(name->Disp1, 4);
  // The storage is larger than the 4 characters shown and a multiple of 4, hence at least 8.
  EXPECT_GT(name->FieldSize, 4);
  EXPECT_EQ(name->FieldSize % 4, 0);
  EXPECT_EQ(day->DateTimeType, 0x10);
  // A date of blanks is no error and reads as an empty text.
  EXPECT_EQ(ExText(t, 0, 1), "");
  EXPECT_EQ(ExText(t, 1, 1), "abcd");
}

TEST_F(DbfFixtures, AFileWithoutEndMarkKeepsItsPartialLastRecord) {
  KvtDb t;
  int error = 0;
  ASSERT_EQ(t.ImportDbf(Path("partial"), &error, nullptr), 1);
  // The import returns 1 and still reports 102, so a caller who looks only at the return value
  // misses that the data broke off.
  EXPECT_EQ(error, 102);
  ASSERT_EQ(t.GetRecordCount(), 3);
  EXPECT_EQ(ExText(t, 1, 2), "two");
  // The cut record keeps the fields that were complete: its number is there, its text is empty.
  EXPECT_EQ(t.GetInt(0, 3), 3);
  EXPECT_EQ(ExText(t, 1, 3), "");
}

TEST_F(DbfFixtures, LogicalAndDeletedRecords) {
  KvtDb flags;
  ASSERT_EQ(flags.ImportDbf(Path("logical"), nullptr, nullptr), 1);
  ASSERT_EQ(flags.GetRecordCount(), 5);
  const int expected[] = {1, 1, 1, 0, 0};
  for (int r = 1; r <= 5; ++r) EXPECT_EQ(flags.GetInt(0, r), expected[r - 1]) << r;
  KvtDb deleted;
  ASSERT_EQ(deleted.ImportDbf(Path("deleted"), nullptr, nullptr), 1);
  // The record is not left out. Its text comes back behind an asterisk, the character dBASE uses
  // to mark a deleted record.
  EXPECT_EQ(ExText(deleted, 0, 1), "*ab");
}

TEST_F(DbfFixtures, LoadFileImportsAndNamesTheTableFileBeside) {
  KvtDb t;
  int error = -1;
  ASSERT_EQ(t.LoadFile(Path("numbers_real"), &error), TRUE);
  EXPECT_EQ(t.GetRecordCount(), 3);
  // The table takes the name of a table file beside the source, so saving under its own name does
  // not write to the .dbf.
  EXPECT_EQ(t.GetPathNameRaw(), s_dir->WPath("numbers_real.ndv"));
}

TEST(KvtDbDbf, AFailedImportNamesNoFileToSaveOver) {
  // A table file beside the source, and sources that cannot be read: the
  // load fails and leaves the table named after no file, so a save cannot
  // replace the file beside with an empty table.
  for (const char* name : {"missing.dbf", "bad.dbf", "missing.csv"}) {
    // A fresh folder for each name, so the missing files really are missing and the file beside
    // starts out as "kept".
    HxTestDir dir;
    dir.Write("bad.dbf", "not a dBASE file at all, longer than a header...");
    const std::string stem = std::string(name).substr(0, std::string(name).find('.'));
    dir.Write(stem + ".ndv", "kept");
    KvtDb t;
    // An earlier name is set first; the empty name after the load then shows that the failure
    // cleared it and did not just leave it unset.
    t.SetPathName(dir.WPath("before.ndv"));
    EXPECT_EQ(t.LoadFile(dir.WPath(name), nullptr), FALSE) << name;
    EXPECT_EQ(t.GetPathNameRaw(), u"") << name;
    // With an empty name the save has no target and must fail, which is what keeps the file beside
    // intact.
    EXPECT_EQ(t.Save(t.GetPathNameRaw(), nullptr, nullptr), FALSE) << name;
    EXPECT_EQ(dir.Read(stem + ".ndv"), "kept") << name;
  }
}

TEST(KvtDbDbf, FilesMadeByOgr2ogrImportWithTheTypeRules) {
  if (!ToolAvailable("ogr2ogr")) GTEST_SKIP() << "ogr2ogr is not installed";
  HxTestDir dir;
  // The second row sets the types: 3.25 keeps price a real number, and 5000000000 does not fit 32
  // bits, so big needs 64.
  dir.Write("in.csv", "id,name,price,big\n1,東京,2.5,1\n2,b,3.25,5000000000\n");
  bool ok = false;
  // Without AUTODETECT_TYPE the CSV driver gives every column as text, and there would be no
  // number fields to check.
  RunTool({"ogr2ogr", "-f", "ESRI Shapefile", "-lco", "ENCODING=UTF-8", dir.Path("out.dbf"), dir.Path("in.csv"), "-oo",
           "AUTODETECT_TYPE=YES"},
          "", ok);
  ASSERT_TRUE(ok);
  KvtDb t;
  int error = -1;
  ASSERT_EQ(t.ImportDbf(dir.WPath("out.dbf"), &error, nullptr), 1);
  EXPECT_EQ(error, 0);
  ASSERT_EQ(t.GetFieldCount(), 4);
  EXPECT_EQ(t.GetField(0)->Type, kFtInteger);
  EXPECT_EQ(t.GetField(1)->Type, kFtString);
  EXPECT_EQ(t.GetField(2)->Type, kFtReal);
  EXPECT_EQ(t.GetField(3)->Type, kFtInteger64);
  ASSERT_EQ(t.GetRecordCount(), 2);
  EXPECT_EQ(t.GetInt(0, 2), 2);
  EXPECT_EQ(ExText(t, 1, 1), "東京");
  EXPECT_DOUBLE_EQ(t.GetDouble(2, 2), 3.25);
  EXPECT_EQ(t.GetInt64(3, 2), 5000000000LL);
}

// ---- export -----------------------------------------------------------------------------

TEST(KvtDbDbf, OgrinfoReadsTheExportedFieldsAndValues) {
  if (!ToolAvailable("ogrinfo")) GTEST_SKIP() << "ogrinfo is not installed";
  HxTestDir dir;
  KvtDb t;
  AddColumn(t, kFtInteger, u"ID", {u"1", u"-20"});
  const int price = AddColumn(t, kFtReal, u"PRICE", {u"2.5", u"1234.125"});
  // Disp2 sets the decimals of the exported field, seen below as the 3 in 8.3 and in the value
  // 1234.125.
  t.GetField(price)->Disp2 = 3;
  const int day = AddColumn(t, kFtDateTime, u"DAY", {u"2024/03/05", u"1999/12/31"});
  t.GetField(day)->DateTimeType = 0x10;
  AddColumn(t, kFtBool, u"OK", {u"1", u"0"});
  AddColumn(t, kFtString, u"名前", {u"東京", u"abc"});
  int error = -1;
  ASSERT_EQ(ExportDbf(t, dir.WPath("t.dbf"), 0, 0, nullptr, &error, nullptr), 1);
  EXPECT_EQ(error, 0);
  const OgrListing ogr = OgrInfo(dir.Path("t.dbf"), "CP932");
  ASSERT_EQ(ogr.fields.size(), 5u);
  EXPECT_EQ(ogr.fields[0], "ID: Integer (8.0)");  // Disp1 raises the measured width
  EXPECT_EQ(ogr.fields[1], "PRICE: Real (8.3)");
  EXPECT_EQ(ogr.fields[2], "DAY: Date (10.0)");  // GDAL shows dates 10 wide
  EXPECT_EQ(ogr.fields[3].substr(0, 4), "OK: ");
  EXPECT_EQ(ogr.fields[4], "名前: String (8.0)");
  ASSERT_EQ(ogr.rows.size(), 2u);
  EXPECT_EQ(ogr.rows[1].at("ID"), "-20");
  EXPECT_EQ(ogr.rows[1].at("PRICE").substr(0, 8), "1234.125");
  EXPECT_EQ(ogr.rows[0].at("DAY"), "2024/03/05");
  EXPECT_EQ(ogr.rows[0].at("OK"), "T");
  EXPECT_EQ(ogr.rows[1].at("OK"), "F");
  EXPECT_EQ(ogr.rows[0].at("名前"), "東京");
  // No file of this name, the target's with a tilde added, may be left behind after a successful
  // export.
  EXPECT_FALSE(dir.Exists("t.dbf~"));
}

TEST(KvtDbDbf, HeaderAndDescriptorsAsTheLayoutSays) {
  HxTestDir dir;
  KvtDb t;
  const int stamp = AddColumn(t, kFtDateTime, u"STAMP", {u"2024/03/05 10:20:30"});
  // 0x12 is a date with a time and 0x10 a date alone; both end up as 8-byte date fields below.
  t.GetField(stamp)->DateTimeType = 0x12;
  const int day = AddColumn(t, kFtDateTime, u"DAY", {u"2024/03/05"});
  t.GetField(day)->DateTimeType = 0x10;
  const int shortText = AddColumn(t, kFtString, u"SHORT", {u"abcde"});
  // A display width above the longest text widens the field: 5 characters go out in 20 bytes.
  t.GetField(shortText)->Disp1 = 20;
  // The length of a field is a single byte in its descriptor, so 300 characters are cut to 255.
  AddColumn(t, kFtString, u"LONG", {std::u16string(300, u'x')});
  ASSERT_EQ(ExportDbf(t, dir.WPath("t.dbf"), 0, 0, nullptr, nullptr, nullptr), 1);
  const std::vector<uint8_t> file = ReadBytes(dir, "t.dbf");
  DbfFileHeader h{};
  std::memcpy(&h, file.data(), sizeof h);
  EXPECT_EQ(h.Version, 3);
  EXPECT_EQ(h.RecordCount, 1u);
  // The file header takes 32 bytes, the four descriptors 32 each and the end byte 1, which makes
  // 161.
  EXPECT_EQ(h.HeaderLength, 32 * 4 + 33);
  const DbfFieldDescriptor d0 = Descriptor(file, 0), d1 = Descriptor(file, 1), d2 = Descriptor(file, 2),
                           d3 = Descriptor(file, 3);
  // A date with a time goes out as its date, as OGR writes it.
  EXPECT_EQ(d0.Type, 'D');
  EXPECT_EQ(d0.Length, 8);
  EXPECT_EQ(d1.Type, 'D');
  EXPECT_EQ(d1.Length, 8);
  EXPECT_EQ(d1.Decimals, 8);
  EXPECT_EQ(d2.Type, 'C');
  EXPECT_EQ(d2.Length, 20);
  EXPECT_EQ(d3.Length, 255);
  // The deletion byte comes first: 1 + 8 + 8 + 20 + 255 = 292.
  EXPECT_EQ(h.RecordLength, 1 + d0.Length + 8 + 20 + 255);
  // 161 bytes of header, one record of 292 and the end mark give 454.
  EXPECT_EQ(file.size(), 32u * 5 + 1 + h.RecordLength + 1);
  EXPECT_EQ(file[32 * 5], 0x0D);
  EXPECT_EQ(file.back(), 0x1A);
  // Cuts out the one record, from behind the 0x0D of the header up to the end mark.
  const std::string record(file.begin() + 32 * 5 + 1, file.end() - 1);
  EXPECT_EQ(record[0], ' ');
  EXPECT_EQ(record.substr(1 + d0.Length, 8), "20240305");
  // Text is aligned left and filled with blanks to the width of the field.
  EXPECT_EQ(record.substr(1 + d0.Length + 8, 20), "abcde" + std::string(15, ' '));
  EXPECT_EQ(record.substr(1 + d0.Length + 28), std::string(255, 'x'));
  EXPECT_EQ(record.substr(1, 8), "20240305");
  // No character beyond ASCII: the legacy code page, named in the header and beside the file.
  EXPECT_EQ(file[29], 0x13);
  EXPECT_EQ(dir.Read("t.cpg"), "932");
}

// Tables with names in Japanese, Russian, Greek and French, numbers with
// nulls, dates and a date with a time, exported in the default code page
// (932) and as UTF-8: GDAL, reading by the ".cpg" and the header alone (no
// encoding given), sees every name, type and value, and nulls as nulls; a
// text beyond the code page makes the file UTF-8 instead of "?".
TEST(KvtDbDbf, GdalReadsEveryExportByItsCodePage) {
  if (!ToolAvailable("ogrinfo")) GTEST_SKIP() << "ogrinfo is not installed";
  struct Case {
    const char* name;
    std::vector<std::u16string> texts;
    unsigned flags;
    const char* cpg;
    uint8_t ldid;
  };
  const Case cases[] = {
      {"cp932", {u"日本", u"東京都", u"ｶﾅ"}, 0, "932", 0x13},
      {"russia", {u"日本", u"Россия", u"x"}, 0, "932", 0x13},  // Cyrillic is in CP932
      {"beyond", {u"日本", u"Côte d'Ivoire", u"Ελλάδα"}, 0, "UTF-8", 0},
      {"utf8", {u"日本", u"Français", u"Ελλάδα"}, 0x10, "UTF-8", 0},
  };
  for (const Case& c : cases) {
    HxTestDir dir;
    KvtDb t;
    AddColumn(t, kFtString, u"名前", c.texts);
    const int n = AddColumn(t, kFtInteger, u"N", {u"1", u"", u"-3"});
    // The order counts: the field is made nullable, then given room for the table's whole
    // capacity, and only then is row 2 marked null.
    t.GetField(n)->Nullable = 1;
    t.GetField(n)->ReserveRows(t.GetCapacity());
    t.GetField(n)->SetNull(2, 1);
    const int r = AddColumn(t, kFtReal, u"R", {u"", u"2.5", u"-0.125"});
    t.GetField(r)->Disp2 = 3;
    t.GetField(r)->Nullable = 1;
    t.GetField(r)->ReserveRows(t.GetCapacity());
    t.GetField(r)->SetNull(1, 1);
    // The empty dates are not marked null by hand. They are written as blanks, which both GDAL and
    // the import below take for null.
    const int day = AddColumn(t, kFtDateTime, u"DAY", {u"2024/03/05", u"1999/12/31", u""});
    t.GetField(day)->DateTimeType = 0x10;
    const int stamp = AddColumn(t, kFtDateTime, u"STAMP", {u"2024/03/05 10:20:30", u"", u"2000/01/01 00:00:00"});
    t.GetField(stamp)->DateTimeType = 0x12;
    ASSERT_EQ(ExportDbf(t, dir.WPath("t.dbf"), c.flags, 0, nullptr, nullptr, nullptr), 1) << c.name;
    EXPECT_EQ(dir.Read("t.cpg"), c.cpg) << c.name;
    EXPECT_EQ(ReadBytes(dir, "t.dbf")[29], c.ldid) << c.name;
    bool ok = false;
    // Unlike OgrInfo above, this call gives no encoding, so GDAL has only the files themselves to
    // go by.
    const std::string out = RunTool({"ogrinfo", "-ro", "-al", dir.Path("t.dbf")}, "", ok);
    ASSERT_TRUE(ok) << out;
    for (const std::u16string& text : c.texts)
      EXPECT_NE(out.find("名前 (String) = " + Utf8(text) + "\n"), std::string::npos) << c.name << "\n" << out;
    // Where a value ends in a line break the whole value must match, so a 1 is not found in a
    // longer number. The width after "Integer (" is left open.
    for (const char* line : {"N: Integer (", "R: Real (", "DAY: Date (10.0)", "STAMP: Date (10.0)", "N (Integer) = 1\n",
                             "N (Integer) = (null)", "N (Integer) = -3\n", "R (Real) = (null)", "R (Real) = 2.500",
                             "R (Real) = -0.125", "DAY (Date) = 2024/03/05", "DAY (Date) = (null)",
                             "STAMP (Date) = 2024/03/05", "STAMP (Date) = (null)", "STAMP (Date) = 2000/01/01"})
      EXPECT_NE(out.find(line), std::string::npos) << c.name << ": " << line << "\n" << out;
    // Read back here: the same texts, nulls still null.
    KvtDb back;
    ASSERT_EQ(back.ImportDbf(dir.WPath("t.dbf"), nullptr, nullptr), 1) << c.name;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ExText(back, 0, i + 1), Utf8(c.texts[static_cast<size_t>(i)])) << c.name;
    // Fields count from 0 and records from 1: this is N in the second record, and the next line
    // makes sure that a real value did not turn into null.
    EXPECT_EQ(back.GetField(1)->IsNull(2), 1) << c.name;
    EXPECT_EQ(back.GetField(1)->IsNull(1), 0) << c.name;
    EXPECT_EQ(back.GetField(2)->IsNull(1), 1) << c.name;
    EXPECT_EQ(back.GetField(3)->IsNull(3), 1) << c.name;
  }
}

TEST(KvtDbDbf, NamesAndValuesRoundTripInBothCodings) {
  HxTestDir dir;
  KvtDb t;
  AddColumn(t, kFtString, u"住所", {u"東京都千代田区", u"ａｂｃ"});
  ASSERT_EQ(ExportDbf(t, dir.WPath("legacy.dbf"), 0, 0, nullptr, nullptr, nullptr), 1);
  KvtDb back;
  ASSERT_EQ(back.ImportDbf(dir.WPath("legacy.dbf"), nullptr, nullptr), 1);
  EXPECT_EQ(Utf8(back.GetFieldName(0)), "住所");
  EXPECT_EQ(ExText(back, 0, 1), "東京都千代田区");

  KvtDb ascii;
  AddColumn(ascii, kFtString, u"ADDR", {u"東京都千代田区", u"ａｂｃ"});
  // Flag 0x10 asks for UTF-8 whatever the texts contain; with 0 the code page is tried first.
  ASSERT_EQ(ExportDbf(ascii, dir.WPath("utf8.dbf"), 0x10, 0, nullptr, nullptr, nullptr), 1);
  dir.Write("utf8.cpg", "UTF-8");
  KvtDb utf8;
  ASSERT_EQ(utf8.ImportDbf(dir.WPath("utf8.dbf"), nullptr, nullptr), 1);
  EXPECT_EQ(ExText(utf8, 0, 1), "東京都千代田区");
  EXPECT_EQ(ExText(utf8, 0, 2), "ａｂｃ");
  // Widths are counted in bytes: the longer text has 7 characters of 3 bytes each in UTF-8, hence
  // 21.
  EXPECT_EQ(utf8.GetField(0)->Disp1, 21);
}

// More than a megabyte of records: the reader takes the file a block at a
// time, and records that straddle two blocks read whole.
TEST(KvtDbDbf, RecordsAcrossReadBlocksComeBackWhole) {
  HxTestDir dir;
  KvtDb t;
  t.AddFieldNamed(kFtInteger, u"N", 0, 16);
  t.AddFieldNamed(kFtString, u"S", 0, 16);
  t.GetField(1)->Disp1 = 199;  // 1 + 11 + 199 bytes a record: 1 MiB is no multiple of it
  // 6,000 records of 211 bytes are 1,266,000 bytes, which is more than the 1,048,576 of one block.
  const int count = 6000;
  ASSERT_EQ(t.SetRecordCount(count), 1);
  for (int r = 1; r <= count; ++r) {
    t.SetInt(0, r, r * 7);
    // The lengths vary from 4 to 153 characters, all below the width of 199, so nothing is cut and
    // a shifted record shows up as a difference.
    t.SetText(1, r, (u"row" + std::u16string(static_cast<size_t>(r % 150), u'x') + u"!").c_str());
  }
  ASSERT_EQ(ExportDbf(t, dir.WPath("big.dbf"), 0, 0, nullptr, nullptr, nullptr), 1);
  KvtDb back;
  int error = -1;
  ASSERT_EQ(back.ImportDbf(dir.WPath("big.dbf"), &error, nullptr), 1);
  EXPECT_EQ(error, 0);
  ASSERT_EQ(back.GetRecordCount(), count);
  // Differences are counted and checked once, so one misread block does not print thousands of
  // failures.
  int wrong = 0;
  for (int r = 1; r <= count; ++r) {
    wrong += back.GetInt(0, r) != r * 7;
    wrong += back.GetTextString(1, r, 0) != t.GetTextString(1, r, 0);
  }
  EXPECT_EQ(wrong, 0);
}

TEST(KvtDbDbf, NamesAreCutToTenBytesAtACharacterBoundary) {
  HxTestDir dir;
  KvtDb t;
  // In code page 932 these six characters take 12 bytes, and the first five fill the 10 bytes
  // exactly. The next name is 1 + 5 * 2 = 11 bytes long; a cut at 10 would split its last
  // character, so it ends after 9.
  AddColumn(t, kFtString, u"あいうえお六", {u"x"});
  AddColumn(t, kFtString, u"aあいうえお", {u"x"});
  AddColumn(t, kFtString, u"ABCDEFGHIJKL", {u"x"});
  ASSERT_EQ(ExportDbf(t, dir.WPath("t.dbf"), 0, 0, nullptr, nullptr, nullptr), 1);
  const std::vector<uint8_t> file = ReadBytes(dir, "t.dbf");
  // The name field is 11 bytes long, and the bound keeps the length search inside it even if no
  // zero byte ends the name.
  auto name = [&](int i) { return std::string(Descriptor(file, i).Name, strnlen(Descriptor(file, i).Name, 11)); };
  EXPECT_EQ(name(0), Cp932(u"あいうえお"));
  EXPECT_EQ(name(1), Cp932(u"aあいうえ"));
  EXPECT_EQ(name(2), "ABCDEFGHIJ");
}

TEST(KvtDbDbf, SelectedRecordsHiddenAndListedFields) {
  HxTestDir dir;
  KvtDb t;
  AddColumn(t, kFtInteger, u"A", {u"1", u"2", u"3"});
  const int hidden = AddColumn(t, kFtInteger, u"B", {u"4", u"5", u"6"});
  t.GetField(hidden)->Hide[0] = 1;
  AddColumn(t, kFtInteger, u"C", {u"7", u"8", u"9"});
  t.SetSelection({1, 3});
  // The two flag bits limit the export to the selected records and leave out the hidden field B.
  ASSERT_EQ(ExportDbf(t, dir.WPath("t.dbf"), 0, 0x3, nullptr, nullptr, nullptr), 1);
  KvtDb back;
  ASSERT_EQ(back.ImportDbf(dir.WPath("t.dbf"), nullptr, nullptr), 1);
  ASSERT_EQ(back.GetFieldCount(), 2);
  EXPECT_EQ(Utf8(back.GetFieldName(1)), "C");
  ASSERT_EQ(back.GetRecordCount(), 2);
  // Output records are numbered afresh: the second one is source record 3.
  EXPECT_EQ(back.GetInt(0, 2), 3);
  EXPECT_EQ(back.GetInt(1, 1), 7);
  // A list picks the fields and their order, so C comes first and A second. With flags 0 the
  // selection is ignored, and record 2 is the source's own.
  const std::vector<int> list = {2, 0};
  ASSERT_EQ(ExportDbf(t, dir.WPath("l.dbf"), 0, 0, &list, nullptr, nullptr), 1);
  KvtDb listed;
  ASSERT_EQ(listed.ImportDbf(dir.WPath("l.dbf"), nullptr, nullptr), 1);
  EXPECT_EQ(Utf8(listed.GetFieldName(0)), "C");
  EXPECT_EQ(listed.GetInt(1, 2), 2);
}

TEST(KvtDbDbf, ARecordTooLongForItsWordIsRefusedAndTheTargetKept) {
  HxTestDir dir;
  dir.Write("t.dbf", "old");
  KvtDb t;
  // 300 fields of 255 bytes and the deletion byte make 76,501, while the 16-bit record length ends
  // at 65,535.
  for (int i = 0; i < 300; ++i) {
    const int f = AddColumn(t, kFtString, u"F", {u"x"});
    t.GetField(f)->Disp1 = 255;
  }
  int error = 0;
  EXPECT_EQ(ExportDbf(t, dir.WPath("t.dbf"), 0, 0, nullptr, &error, nullptr), 0);
  EXPECT_EQ(error, 103);
  // The refusal must leave the existing file as it was, with no partly written file beside it.
  EXPECT_EQ(dir.Read("t.dbf"), "old");
  EXPECT_FALSE(dir.Exists("t.dbf~"));
}

TEST(KvtDbDbf, ExportToAMissingFolderFailsWithoutTouchingAnything) {
  KvtDb t;
  AddColumn(t, kFtInteger, u"A", {u"1"});
  HxTestDir dir;
  int error = 0;
  EXPECT_EQ(ExportDbf(t, dir.WPath("missing/t.dbf"), 0, 0, nullptr, &error, nullptr), 0);
  // A target that cannot be created has its own code, 101, apart from the 103 of a record that is
  // too long.
  EXPECT_EQ(error, 101);
}

// ---- hostile files ----------------------------------------------------------------------------

namespace {

// Builds a valid file of 114 bytes in memory for the tests below to damage: 32 bytes of header,
// two descriptors, the end byte at offset 96, two records of 8 bytes and the end mark.
std::string SmallDbf() {
  DbfFileHeader h{};
  h.Version = 3;
  h.RecordCount = 2;
  h.HeaderLength = 32 * 2 + 33;
  h.RecordLength = 1 + 4 + 3;
  std::string s(reinterpret_cast<const char*>(&h), sizeof h);
  DbfFieldDescriptor a{}, b{};
  std::memcpy(a.Name, "NUM", 3);
  a.Type = 'N', a.Length = 4;
  std::memcpy(b.Name, "TXT", 3);
  b.Type = 'C', b.Length = 3;
  s.append(reinterpret_cast<const char*>(&a), sizeof a).append(reinterpret_cast<const char*>(&b), sizeof b);
  s += "\x0d";
  // Each record is a blank deletion byte, the number right-aligned in 4 bytes and 3 bytes of text.
  s += "    1abc    2def\x1a";
  return s;
}

struct DbfImportResult {
  int ok = 0, error = 0, fields = 0, records = 0;
};

// Writes the bytes over the file of the previous call and imports them into a new table. The
// counts are read after a failure too, so a test can check that a refused file leaves no fields
// behind.
DbfImportResult ImportBytes(const HxTestDir& dir, const std::string& bytes) {
  dir.Write("h.dbf", bytes);
  KvtDb t;
  DbfImportResult r;
  r.ok = t.ImportDbf(dir.WPath("h.dbf"), &r.error, nullptr);
  r.fields = t.GetFieldCount();
  r.records = t.GetRecordCount();
  return r;
}

}  // namespace

TEST(KvtDbDbfHostile, HeadersCutAtEveryLength) {
  HxTestDir dir;
  const std::string whole = SmallDbf();
  for (size_t n = 0; n <= 100 && n <= whole.size(); ++n) {
    const DbfImportResult r = ImportBytes(dir, whole.substr(0, n));
    // Below 32 bytes there is not even a whole header; the import fails without setting an error
    // code.
    if (n < 32) {
      EXPECT_EQ(r.ok, 0) << n;
      EXPECT_EQ(r.error, 0) << n;
    } else if (n <= 32 + 64) {
      EXPECT_EQ(r.ok, 0) << n;
      EXPECT_EQ(r.error, 102) << n;
      EXPECT_EQ(r.fields, 0) << n;
    } else {
      // From 97 bytes on the field list is closed, and the import succeeds although the records
      // are cut off.
      EXPECT_EQ(r.ok, 1) << n;
    }
  }
  const DbfImportResult r = ImportBytes(dir, whole);
  EXPECT_EQ(r.ok, 1);
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.records, 2);
}

TEST(KvtDbDbfHostile, BadListsAndRecordLengths) {
  HxTestDir dir;
  // The first 96 bytes hold the header and both descriptors, but not the end byte.
  std::string noEnd = SmallDbf().substr(0, 96);
  EXPECT_EQ(ImportBytes(dir, noEnd).error, 102);

  std::string version = SmallDbf();
  version[0] = 0x02;
  EXPECT_EQ(ImportBytes(dir, version).error, 102);

  // A list that is closed properly but names no field has its own code, 1010.
  std::string none = SmallDbf().substr(0, 32) + "\x0d";
  EXPECT_EQ(ImportBytes(dir, none).error, 1010);

  std::string many = SmallDbf().substr(0, 32);
  DbfFieldDescriptor d{};
  d.Name[0] = 'F', d.Type = 'C', d.Length = 1;
  // Each descriptor is well formed; it is their number that gets the file refused, and before any
  // field is added to the table.
  for (int i = 0; i < 100000; ++i) many.append(reinterpret_cast<const char*>(&d), sizeof d);
  many += "\x0d";
  const DbfImportResult r = ImportBytes(dir, many);
  EXPECT_EQ(r.ok, 0);
  EXPECT_EQ(r.error, 102);
  EXPECT_EQ(r.fields, 0);

  std::string zero = SmallDbf();
  // Bytes 10 and 11 hold the record length. At zero no record can be stepped over, so the fields
  // are read and the table stays without records.
  zero[10] = 0, zero[11] = 0;
  const DbfImportResult z = ImportBytes(dir, zero);
  EXPECT_EQ(z.ok, 1);
  EXPECT_EQ(z.records, 0);

  std::string huge = SmallDbf();
  // A record length of 65,535 goes far beyond the end of the file; what is there is read as one
  // record, without an error.
  huge[10] = '\xff', huge[11] = '\xff';
  const DbfImportResult h = ImportBytes(dir, huge);
  EXPECT_EQ(h.ok, 1);
  EXPECT_EQ(h.records, 1);
  EXPECT_EQ(h.error, 0);
}

TEST(KvtDbDbfHostile, TheFieldLimitIsASetting) {
  HxTestDir dir;
  // The same file of two fields imports without complaint under the default settings, so the limit
  // of 1 alone causes the refusal.
  KvtDbSettingsScope settings("[DbfImport]\nMaxFields=1\n");
  const DbfImportResult r = ImportBytes(dir, SmallDbf());
  EXPECT_EQ(r.ok, 0);
  EXPECT_EQ(r.error, 102);
  EXPECT_EQ(r.fields, 0);
}

TEST(KvtDbExchangeNames, ImportsTakeARelativeNameAsTheExportsDo) {
  // A name relative to the current folder: the export writes it, the import
  // reads it back, for each table format.
  HxTestDir dir;
  // The current folder belongs to the whole process, so it is remembered here and put back at the
  // end for the tests that follow.
  const std::filesystem::path was = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  struct Case {
    const char16_t* name;
    bool dbf;
  };
  for (const Case c : {Case{u"t.dbf", true}, Case{u"t.csv", false}}) {
    KvtDb t;
    AddColumn(t, kFtString, u"name", {u"a", u"b"});
    int error = -1;
    const int out = c.dbf ? ExportDbf(t, c.name, 0, 0, nullptr, &error, nullptr)
                          : ExportCsvFile(t, c.name, 1, 0, 0, nullptr, &error, nullptr);
    ASSERT_EQ(out, 1) << Utf8(c.name) << " error " << error;
    KvtDb back;
    const int in = c.dbf ? back.ImportDbf(c.name, &error, nullptr) : back.ImportText(c.name, 1, &error, nullptr);
    EXPECT_EQ(in, 1) << Utf8(c.name) << " error " << error;
    EXPECT_EQ(back.GetRecordCount(), 2) << Utf8(c.name);
    EXPECT_EQ(ExText(back, 0, 2), "b") << Utf8(c.name);
  }
  std::filesystem::current_path(was);
}
