// The survey's mesh texts: the fixed-width writer read back by the grid-square
// record reader, hand-made record files at the edges of the format, and the
// 10 m and 5 m grids with their header CSVs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "HMeshTestKit.h"
#include "coord/MeshCode.h"
#include "elev/KvtGsiMesh.h"
#include "elev/KvtHMesh.h"

namespace {

// A record-file header: the code, all row flags as given, the rest blank, CR LF.
std::string GsiHeaderRecord(const std::string& code, const std::string& flags) {
  std::string h(1011, ' ');
  h.replace(0, code.size(), code);
  // One flag per row, the northern row first: "01" means no record for the northern row and one
  // for the next. A blank counts as absent.
  h.replace(225, flags.size(), flags);
  h[1009] = '\r';
  h[1010] = '\n';
  return h;
}

// A record is 9 bytes of code and row number, 5 bytes per column and two end bytes: 411 bytes for
// 80 columns. Columns without a given height are written as 0, which is a valid height and not a
// marker. Another end byte makes a broken record.
std::string GsiRecord(int columns, const std::vector<int>& heights, char end = '\n') {
  std::string r = "533946001";
  for (int c = 0; c < columns; ++c) {
    char f[16];
    std::snprintf(f, sizeof f, "%5d", c < static_cast<int>(heights.size()) ? heights[c] : 0);
    r += f;
  }
  r += "\r";
  r += end;
  return r;
}

// "label,value" lines: item k is the value of line k.
std::string GsiHeaderLines(const std::vector<std::string>& values) {
  std::string text;
  for (size_t i = 0; i < values.size(); ++i) text += "item" + std::to_string(i + 1) + "," + values[i] + "\r\n";
  return text;
}

}  // namespace

TEST(KvtGsiMesh, WrittenMeshTextReadsBackAsGridSquareFile) {
  HMeshScratch dir;
  KvtHMesh m;
  _FRECT square;
  ASSERT_EQ(MeshCodeToRect(533946, square), 1);
  std::vector<float> values(200 * 200, 0.0f);
  ASSERT_EQ(m.Create(2, square, 0.1, 50.0, nullptr, 200, 200, nullptr), 1);
  // Heights run from -20 to 976. As 997 is no multiple of the width, each row starts with another
  // value, and a row read into the wrong place shows up.
  for (int i = 0; i < 200 * 200; ++i) m.GetData()[i] = (i % 997) - 20;
  for (int c = 0; c < 200; ++c) m.GetData()[199 * 200 + c] = kHMeshAbsent;  // the northern row
  // Both markers in a row that is otherwise present. The text has one marker for a missing height,
  // so the absent cell 6 comes back as no data; absence survives just for a whole row, through its
  // flag.
  m.GetData()[5] = kHMeshNoData;
  m.GetData()[6] = kHMeshAbsent;
  m.SetJgd(1);
  m.SetTitle(u"東京");
  m.UpdateMinMax();
  ASSERT_EQ(m.Save(dir.WidePath("533946.mem")), 1);
  const std::string bytes = HMeshReadBytes(dir.Path("533946.mem"));
  // The header is as long as a record of 200 columns, 9 + 1000 + 2 = 1011 bytes; with 199 records
  // that makes 200 times 1011.
  ASSERT_EQ(bytes.size(), 1011u * 200);
  EXPECT_EQ(bytes.substr(0, 11), "53394625000");
  EXPECT_EQ(bytes.substr(29, 7), "0354000") << "south edge 35 40' 00\"";
  EXPECT_EQ(bytes.substr(36, 7), "1394500") << "west edge 139 45' 00\"";
  EXPECT_EQ(bytes.substr(142, 3), "200");
  EXPECT_EQ(bytes.substr(225, 3), "011");
  EXPECT_EQ(bytes[744], '1');
  EXPECT_EQ(bytes.substr(765, 8), "0354000.") << "eight bytes of \"0354000.0\"";
  EXPECT_EQ(bytes.substr(773, 8), "1394500.");
  EXPECT_EQ(bytes.substr(1009, 2), "\r\n");
  EXPECT_EQ(bytes.substr(1011, 9), "533946002") << "the absent northern row has no record";

  KvtGsiMesh50 back;
  ASSERT_EQ(back.Load(dir.WidePath("533946.mem")), 1);
  EXPECT_EQ(back.MeshCode, 533946);
  EXPECT_EQ(back.SheetName, u"東京");
  EXPECT_EQ(back.GetTitle(), u"533946 東京");
  EXPECT_NEAR(back.Extent().x1, square.x1, 1e-9);
  EXPECT_NEAR(back.Extent().y2, square.y2, 1e-9);
  for (int i = 0; i < 200 * 200; ++i) {
    const int32_t want = i == 6 ? kHMeshNoData : m.GetData()[i];
    ASSERT_EQ(back.GetData()[i], want) << i;
  }
  EXPECT_EQ(back.GetMin(), m.GetMin());
  EXPECT_EQ(back.GetMax(), m.GetMax());
}

TEST(KvtGsiMesh, MeshTextRefusesGridsBeyondItsLayout) {
  HMeshScratch dir;
  KvtHMesh wide;
  // A record of 1637 columns would take 9 + 5 x 1637 + 2 = 8196 bytes. The refusal must leave no
  // file behind.
  ASSERT_EQ(wide.Create(2, _FRECT(139, 35, 140, 36), 0.1, 1.0, nullptr, 1637, 1, nullptr), 1);
  EXPECT_EQ(wide.Save(dir.WidePath("x.mem")), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.Path("x.mem")));
  KvtHMesh plane;
  ASSERT_EQ(plane.Create(1, _FRECT(0, 0, 10, 10), 0.1, 1.0, nullptr, 2, 2, nullptr), 1);
  ASSERT_EQ(plane.Save(dir.WidePath("x.sem")), 1);
  EXPECT_EQ(HMeshReadBytes(dir.Path("x.sem")).substr(0, 11), "00000025000") << "no code for a plane grid";
}

TEST(KvtGsiMesh, GridSquareCodesAndRecordEnds) {
  HMeshScratch dir;
  // The accepted codes run from 3000 to 6999; each end is tried with its neighbour outside.
  struct Case {
    std::string code;
    int result;
  } cases[] = {{"2999", 0}, {"3000", 1}, {"6999", 1}, {"7000", 0}};
  for (const Case& c : cases) {
    KvtGsiMesh250 m;
    EXPECT_EQ(m.Load(dir.Write("g.txt", GsiHeaderRecord(c.code, ""))), c.result) << c.code;
    // With all flags blank the file needs no records: it loads, and its cells are absent.
    if (c.result) {
      EXPECT_EQ(m.GetWidth(), 320);
      EXPECT_EQ(m.GetData()[0], kHMeshAbsent);
    }
  }
  // A header ended by LF alone at 1009: the records follow at 1010.
  std::string lf = GsiHeaderRecord("5339", "01");
  lf[1009] = '\n';
  lf.resize(1010);
  KvtGsiMesh1000 km;
  // Columns 3 to 79 are filled with 0, so the minimum is 0 and not 12; the -9999 becomes a marker
  // and stays out of the extremes.
  ASSERT_EQ(km.Load(dir.Write("k.txt", lf + GsiRecord(80, {12, -9999, 30}))), 1);
  EXPECT_EQ(HMeshNorthCell(km, 0, 0), kHMeshAbsent);
  EXPECT_EQ(HMeshNorthCell(km, 0, 1), 12);
  EXPECT_EQ(HMeshNorthCell(km, 1, 1), kHMeshNoData);
  EXPECT_EQ(HMeshNorthCell(km, 3, 1), 0);
  EXPECT_EQ(km.GetMin(), 0);
  EXPECT_EQ(km.GetMax(), 30);
  // A record whose last byte is no line feed, and a missing record.
  KvtGsiMesh1000 bad;
  EXPECT_EQ(bad.Load(dir.Write("b.txt", GsiHeaderRecord("5339", "1") + GsiRecord(80, {1}, ' '))), 0);
  // Two flags promise two records and one follows. The record reader refuses this, while the 10 m
  // reader below accepts missing lines.
  EXPECT_EQ(bad.Load(dir.Write("c.txt", GsiHeaderRecord("5339", "11") + GsiRecord(80, {1}))), 0);
  EXPECT_EQ(bad.Load(dir.Write("d.txt", GsiHeaderRecord("5339", "").substr(0, 1000))), 0);
}

TEST(KvtGsiMesh, TenMetreGridWithItsHeaderInTheOldHeaderFolder) {
  HMeshScratch dir;
  std::filesystem::create_directories(dir.Path("data"));
  std::filesystem::create_directories(dir.Path("旧ヘッダ"));
  // Width 3, height 3; 35 N to 35 0' 2" N, 139 E to 139 0' 3" E; rows 1 and 3 present.
  std::vector<std::string> items = {"", "", "", "", "3", "3", "35", "0", "0", "139", "0", "0",
                                    "35", "0", "2", "139", "0", "3", "SHEET"};
  while (items.size() < 27) items.push_back("");
  // The list was padded to 27 items, so the row flags start at item 28, the northern row first.
  items.insert(items.end(), {"1", "0", "1"});
  dir.Write("旧ヘッダ/a.csv", GsiHeaderLines(items));
  // Ten bytes of row number, then fields of 5 bytes. The second line has one field, so its other
  // two cells stay absent.
  const std::u16string data = dir.Write("data/a.txt", "0000000001   10   20-9999\r\n0000000003   40\r\n");
  KvtGsiMesh10 m;
  ASSERT_EQ(m.Load(data), 1);
  EXPECT_EQ(m.GetTitle(), u"SHEET");
  EXPECT_EQ(m.GetWidth(), 3);
  EXPECT_NEAR(m.Extent().y2, 35 + 2 / 3600.0, 1e-12);
  EXPECT_NEAR(m.Extent().x2, 139 + 3 / 3600.0, 1e-12);
  const std::vector<int32_t> want = {10, 20, kHMeshNoData, kHMeshAbsent, kHMeshAbsent, kHMeshAbsent,
                                     40, kHMeshAbsent, kHMeshAbsent};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(HMeshNorthCell(m, i % 3, i / 3), want[i]) << i;
  // Fewer lines than present rows: the rest stays absent.
  const std::u16string shortData = dir.Write("data/b.txt", "0000000001    1    2    3\r\n");
  // The header is found by the data file's stem, so b.txt needs its own copy.
  dir.Write("旧ヘッダ/b.csv", GsiHeaderLines(items));
  KvtGsiMesh10 s;
  ASSERT_EQ(s.Load(shortData), 1);
  EXPECT_EQ(HMeshNorthCell(s, 0, 2), kHMeshAbsent);
  // No header anywhere.
  KvtGsiMesh10 none;
  EXPECT_EQ(none.Load(dir.Write("data/c.txt", "0000000001    1\r\n")), 0);
  // A header announcing 10^9 x 10^9 cells.
  items[4] = items[5] = "1000000000";
  // 10^18 cells could never be allocated, so the load has to give up on the announced size. This
  // header lies beside the data.
  dir.Write("data/d.csv", GsiHeaderLines(items));
  KvtGsiMesh10 huge;
  EXPECT_EQ(huge.Load(dir.Write("data/d.txt", "0000000001    1\r\n")), 0);
}

TEST(KvtGsiMesh, FiveMetreHeadersCellSizesAndRowForms) {
  HMeshScratch dir;
  // One line of values (form 2): items 3, 4 sizes, 5, 6 cell, 15 sheet, 17
  // zone, 18 to 21 the extent in centimetres, 23 + r the flags (south first).
  auto header = [](const std::string& cellX, const std::string& cellY) {
    // Northings come before eastings: south 1000 m, west 2000 m, north 1002 m, east 2003 m. The
    // extent is taken from these items, not from size times cell: two rows of 5 m would end at
    // 1010, yet y2 is 1002.
    return ",,3,2," + cellX + "," + cellY + ",,,,,,,,,S5,,9,100000,200000,100200,200300,,1,0\r\n";
  };
  // The cell must be square, above 0 and at most 1000.
  struct Case {
    std::string x, y;
    int result;
  } cases[] = {{"5", "5", 1}, {"5", "4", 0}, {"0", "0", 0}, {"1000.5", "1000.5", 0}, {"1000", "1000", 1}};
  for (const Case& c : cases) {
    dir.Write("m.csv", header(c.x, c.y));
    KvtGsiMesh5 m;
    EXPECT_EQ(m.Load(dir.Write("m.txt", "    1    2    3\r\n    4    5    6\r\n")), c.result) << c.x << " " << c.y;
    if (!c.result) continue;
    EXPECT_EQ(m.GetUPP(), std::stod(c.x));
    EXPECT_EQ(m.GetKei(), 9);
    EXPECT_EQ(m.GetTitle(), u"S5");
    EXPECT_NEAR(m.Extent().x1, 2000, 1e-9);
    EXPECT_NEAR(m.Extent().y2, 1002, 1e-9);
    EXPECT_EQ(m.Cell(2, 0), 3) << "line 1 is the southern row";
    // The second line is in the file, but flag item 24 is 0, so its values 4, 5 and 6 are not
    // used.
    EXPECT_EQ(m.Cell(0, 1), kHMeshAbsent) << "row flag 0 drops the line";
  }
  // Form 1: the row number at bytes 6 to 9, fields from byte 10.
  std::vector<std::string> items(21, "");
  // Indices are one below the item numbers: items 3 and 4 give the size 2 x 2, items 5 and 6 the
  // cell, item 17 the zone. The list ends before the flags, and the rows load without them.
  items[2] = "2";
  items[3] = "2";
  items[4] = items[5] = "5";
  items[16] = "9";
  dir.Write("f.csv", GsiHeaderLines(items));
  KvtGsiMesh5 f;
  // Rows are placed by their number, counted from the north, and not by their order in the file.
  // Numbers outside 1 to 2 are dropped; had they been stored, 99 or 8 would be the maximum.
  ASSERT_EQ(f.Load(dir.Write("f.txt", "xxxxxx0002    7\r\nxxxxxx0001    1    2\r\nxxxxxx0000   99\r\nxxxxxx0003    8\r\n")), 1);
  EXPECT_EQ(HMeshNorthCell(f, 0, 1), 7) << "row 2 is the southern row";
  EXPECT_EQ(HMeshNorthCell(f, 1, 1), kHMeshAbsent) << "a short line leaves the cell absent";
  EXPECT_EQ(HMeshNorthCell(f, 0, 0), 1);
  EXPECT_EQ(HMeshNorthCell(f, 1, 0), 2);
  EXPECT_EQ(f.GetMax(), 7) << "rows 0 and 3 are skipped";
}

TEST(KvtHMeshExchange, LoadInfoReadsSizesOnly) {
  HMeshScratch dir;
  KvtHMesh csv;
  ASSERT_EQ(csv.LoadInfo(dir.Write("g.csv", "1,2,3,4\n5,6,7,8\n1,2,3,4\n5,6,7,8\n9,9,9,9\n")), 1);
  EXPECT_EQ(csv.GetWidth(), 4);
  EXPECT_EQ(csv.GetHeight(), 5);
  EXPECT_EQ(csv.GetData(), nullptr);
  EXPECT_EQ(csv.GetTitle(), u"g");
  KvtHMesh hgt;
  // 1201 x 1201 heights of 2 bytes are 2,884,802 bytes; the width follows from the file size.
  ASSERT_EQ(hgt.LoadInfo(dir.Write("N35E139.hgt", std::string(2884802, '\0'))), 1);
  EXPECT_EQ(hgt.GetWidth(), 1201);
  EXPECT_EQ(hgt.GetData(), nullptr);
  KvtHMesh asc;
  ASSERT_EQ(asc.LoadInfo(dir.Write("a.asc", "ncols 4\nnrows 4\nxllcorner 0\nyllcorner 0\ncellsize 1\n"
                                            "1 2 3 4\n1 2 3 4\n1 2 3 4\n1 2 3 4\n")),
            1);
  EXPECT_EQ(asc.GetWidth(), 4);
}

TEST(KvtGsiMesh, FiveMetrePointLists) {
  HMeshScratch dir;
  // The last four digits are hundredths of a second: 139 45 00.30.
  EXPECT_DOUBLE_EQ(DmsIntToDegrees(139450030), 139 + 45 / 60.0 + 0.3 / 3600);
  // Cells of 0.2": the box 139 45' 00.00" .. 00.40" by 35 40' 00.00" .. 00.20".
  const std::string text =
      "1 a 1394500.00 354000.00 12.34\r\n"
      "2 b 1394500.00 354000.00 99.99\r\n"  // same cell: the first point wins
      "3 c 1394500.40 354000.20 -9999.00\r\n"
      "4 d 1394500.20,354000.00,-1.5\r\n"
      "short line\r\n";
  KvtGsiMesh5A m;
  // Points are cell centres, so a span of 0.40" gives 0.40 / 0.2 + 1 = 3 columns and 0.20" gives 2
  // rows. Fields may be split by blanks or commas, and the short line is skipped.
  ASSERT_EQ(m.Load(dir.Write("pts5.txt", text)), 1);
  EXPECT_EQ(m.GetTitle(), u"pts5");
  EXPECT_EQ(m.SheetName, u"pts5");
  EXPECT_EQ(m.GetWidth(), 3);
  EXPECT_EQ(m.GetHeight(), 2);
  EXPECT_EQ(m.GetHeightFactor(), 0.01);
  // Heights are stored in hundredths: 12.34 becomes 1234. Row 0 is the southern one.
  EXPECT_EQ(m.Cell(0, 0), 1234);
  EXPECT_EQ(m.Cell(1, 0), -150);
  EXPECT_EQ(m.Cell(2, 1), kHMeshNoData);
  EXPECT_EQ(m.Cell(1, 1), kHMeshAbsent);
  EXPECT_EQ(m.GetMin(), -150);
  EXPECT_EQ(m.GetMax(), 1234);
  // The extent reaches half a cell, 0.1", beyond the outermost centres.
  EXPECT_NEAR(m.Extent().x1, 139.75 - 0.1 / 3600, 1e-12);
  KvtGsiMesh5A flat;
  EXPECT_EQ(flat.Load(dir.Write("flat.txt", "1 a 1394500.00 354000.00 1\r\n2 b 1394510.00 354000.00 2\r\n")), 0)
      << "all points on one parallel";
  KvtGsiMesh5A wide;
  // 80 degrees are 288,000", or 1,440,000 cells a side, about 2 x 10^12 in all.
  EXPECT_EQ(wide.Load(dir.Write("wide.txt", "1 a 1000000.00 000000.00 1\r\n2 b 1800000.00 800000.00 2\r\n")), 0)
      << "a grid beyond the cell cap";
  // Two points 54' apart: 16,200 x 16,200 cells fit the cap but not what two
  // points can fill (once a 1 GB grid from 59 bytes).
  KvtGsiMesh5A far;
  EXPECT_EQ(far.Load(dir.Write("far.txt", "1 2 1390000.00 350000.00 1.0\n2 2 1395400.00 355400.00 2.0\n")), 0);
  EXPECT_EQ(far.GetData(), nullptr);
}
