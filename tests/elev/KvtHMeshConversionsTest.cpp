// Mesh conversions: the layer modes, the nine-cell neighbourhood, the band
// test against contour arcs, the point list and the survey's text pair.
#include <gtest/gtest.h>

#include <iconv.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "HMeshTestKit.h"
#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "elev/HMeshContour.h"
#include "elev/KvtHMesh.h"
#include "layer/KvtLayer.h"
#include "util/HxFileBase.h"
#include "util/HxFormat.h"

namespace {

// Three output bytes per input byte are enough: a one-byte half-width katakana and a two-byte
// kanji both take three bytes in UTF-8. iconv advances the pointers and lowers outLeft as it
// writes, so the final resize cuts the buffer to the bytes really produced.
std::string ConvUtf8FromCp932(const std::string& bytes) {
  iconv_t cd = iconv_open("UTF-8", "CP932");
  std::string out(bytes.size() * 3 + 8, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size(), outLeft = out.size();
  char* o = out.data();
  iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

// Collects the height of the first point of each arc. Ids run from 1 to the table count, and an id
// without an arc gives null and is skipped. Several arcs at one level fall together in the set, so
// a contour in many pieces still counts as one level.
std::set<double> ConvArcLevels(const KvtLayer& layer) {
  std::set<double> levels;
  for (int id = 1; id <= layer.GetTableCount(KIND_ARC); ++id)
    if (const _ARC* arc = layer.GetArc(id)) levels.insert(arc->AP[0].z);
  return levels;
}

}  // namespace

TEST(HMeshToLayer, ElevationPointsCoverEveryCell) {
  auto mesh = HMeshFromNorthRows({{kHMeshAbsent, 2000}, {1500, kHMeshNoData}}, 0.01);
  KvtLayer layer;
  ASSERT_EQ(mesh->ToLayer(&layer, -1, 0, 0, nullptr, nullptr), 1);
  ASSERT_EQ(layer.GetTableCount(KIND_PNT), 4);
  EXPECT_EQ(layer.GetTitle(), u"標高点");
  // Points run west to east and then south to north, so the southern row {1500, no data} comes
  // first although it is written last above. With the factor 0.01, 1500 becomes 15; a cell without
  // data gets the height 0 and an absent cell -1, so no cell is left out.
  const double expected[4][3] = {{0.5, 0.5, 15}, {1.5, 0.5, 0}, {0.5, 1.5, -1}, {1.5, 1.5, 20}};
  for (int i = 0; i < 4; ++i) {
    const _FPOINT p = layer.GetPnt(i + 1)->GetP();
    EXPECT_DOUBLE_EQ(p.x, expected[i][0]);
    EXPECT_DOUBLE_EQ(p.y, expected[i][1]);
    EXPECT_NEAR(p.z, expected[i][2], 1e-9) << i;
  }
}

TEST(HMeshToLayer, OutlineIsAClosedArcWithItsFields) {
  auto mesh = HMeshFromNorthRows({{1, 2, 3}, {4, 5, 6}});
  KvtLayer layer;
  ASSERT_EQ(mesh->ToLayer(&layer, -2, 0, 0, nullptr, nullptr), 1);
  ASSERT_EQ(layer.GetTableCount(KIND_ARC), 1);
  const _ARC* arc = layer.GetArc(1);
  // A rectangle takes five points because the last repeats the first. AP[2] is the corner opposite
  // the start: three columns and two rows of unit cells put it at (3, 2).
  ASSERT_EQ(arc->nAP, 5);
  EXPECT_DOUBLE_EQ(arc->AP[2].x, 3);
  EXPECT_DOUBLE_EQ(arc->AP[2].y, 2);
  EXPECT_DOUBLE_EQ(arc->AP[4].x, arc->AP[0].x);
  KvtDb* db = layer.GetDb(KIND_ARC);
  ASSERT_NE(db, nullptr);
  ASSERT_EQ(db->GetFieldCount(), 5);
  // Attribute records count from 1 like the arc ids, so record 1 belongs to the outline, the
  // layer's only arc.
  EXPECT_EQ(db->GetInt(db->FindField(u"ID"), 1), 0);
  EXPECT_DOUBLE_EQ(db->GetDouble(db->FindField(u"X1"), 1), 3);
  EXPECT_DOUBLE_EQ(db->GetDouble(db->FindField(u"Y1"), 1), 2);
}

// The outline's fields replace whatever fields the arc table of a layer
// without arcs holds; a layer that has arcs keeps its own fields.
TEST(HMeshToLayer, OutlineFieldsReplaceAnEmptyLayersFieldsOnly) {
  const struct {
    const char* name;
    bool hasArc;
    std::vector<std::u16string> fields;
  } cases[] = {
      {"no arcs: the five outline fields", false, {u"ID", u"X0", u"X1", u"Y0", u"Y1"}},
      {"an arc already: its fields stay", true, {u"name"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto mesh = HMeshFromNorthRows({{1, 2, 3}, {4, 5, 6}});
    KvtLayer layer;
    // This pointer is read again after ToLayer, so the conversion has to change the fields within
    // the layer's own table rather than give the layer another one.
    KvtDb* table = layer.GetDb(KIND_ARC);
    ASSERT_NE(table, nullptr);
    // Both cases start with the same foreign field; only the arc added below tells them apart.
    // Without it, the field would have to vanish; with it, the outline must join as a second arc
    // and leave the field list alone.
    ASSERT_TRUE(table->AddFieldNamed(kFtString, u"name", 0, 1));
    if (c.hasArc) {
      const _FPOINT line[2] = {_FPOINT(0, 0), _FPOINT(1, 1)};
      ASSERT_GT(layer.AddArc(line, 2, -1), 0);
    }
    ASSERT_EQ(mesh->ToLayer(&layer, -2, 0, 0, nullptr, nullptr), 1);
    EXPECT_EQ(layer.GetTableCount(KIND_ARC), c.hasArc ? 2 : 1);
    ASSERT_EQ(table->GetFieldCount(), static_cast<int>(c.fields.size()));
    for (size_t i = 0; i < c.fields.size(); ++i)
      EXPECT_EQ(std::u16string(table->GetFieldName(static_cast<int>(i))), c.fields[i]);
  }
}

TEST(HMeshToLayer, ContourModesPickTheirLevels) {
  // A ramp from 2 to 42 m west to east.
  std::vector<int32_t> row;
  // Columns are 2, 7, 12 ... 42, so the multiples of 10 fall between cell heights. All rows are
  // equal, which makes each contour run straight from south to north.
  for (int c = 0; c < 9; ++c) row.push_back(c * 5 + 2);
  auto mesh = HMeshFromNorthRows({row, row, row, row});
  KvtLayer every;
  ASSERT_EQ(mesh->ToLayer(&every, 10, 0, 40, nullptr, nullptr), 1);
  EXPECT_EQ(ConvArcLevels(every), (std::set<double>{10, 20, 30, 40}));
  KvtLayer selected;  // mode 4: the level c alone
  // 22 is also the exact height of the fifth column (4 * 5 + 2), so a level that coincides with
  // cell heights must still give a contour.
  ASSERT_EQ(mesh->ToLayer(&selected, -4, 0, 22, nullptr, nullptr), 1);
  EXPECT_EQ(ConvArcLevels(selected), (std::set<double>{22}));
  KvtLayer none;  // no level within the grid's heights
  EXPECT_EQ(mesh->ToLayer(&none, 10, 100, 200, nullptr, nullptr), 0);
  EXPECT_EQ(none.GetTableCount(KIND_ARC), 0);
}

TEST(HMeshCross, NineCellsWithSmallestAndLargest) {
  auto mesh = HMeshFromNorthRows({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  // v takes nine values with the cell itself at index 0; lo and hi take the smallest and largest
  // of them.
  int32_t v[9], lo = 0, hi = 0;
  ASSERT_EQ(mesh->GetCross9(1, 1, v, &lo, &hi), 1);
  // The cell, then west, north-west, north, north-east, east, south-east, south, south-west.
  EXPECT_EQ(std::vector<int32_t>(v, v + 9), (std::vector<int32_t>{5, 4, 1, 2, 3, 6, 9, 8, 7}));
  EXPECT_EQ(lo, 1);
  EXPECT_EQ(hi, 9);
  ASSERT_EQ(mesh->GetCross9(0, 0, v, &lo, &hi), 1);  // at the corner, no neighbour meshes
  EXPECT_EQ(v[1], kHMeshAbsent);
  // Row 0 is the southern row, so cell (0, 0) holds 7 and its northern neighbour 4, while the
  // western one lies outside the grid and reads as absent.
  EXPECT_EQ(v[3], 4);
  auto hole = HMeshFromNorthRows({{kHMeshAbsent}});
  // An absent centre cell makes the call return 0, whatever its neighbours are.
  EXPECT_EQ(hole->GetCross9(0, 0, v, &lo, &hi), 0);
}

TEST(HMeshContourArcs, BandTestTakesArcsByTheirFirstHeight) {
  KvtLayer layer;
  // Each arc stands at the x equal to its own height, so the x range of a query line at y = 5
  // decides which height it meets: 11 ... 13 crosses only the arc of height 12.
  for (double z : {10.0, 12.0, 15.0}) {
    const _FPOINT line[2] = {_FPOINT(z, 0, z), _FPOINT(z, 10, z)};  // a vertical arc at x = z
    ASSERT_GT(layer.AddArc(line, 2, -1), 0);
  }
  struct Case {
    double a, b, c, x0, x1;
    int expected;
  };
  // The band runs from a + b to a + c, both measured from the height a. The last two rows cross
  // the same arc of height 10: with a = 10 it is refused although b = 0 puts it on the band's
  // lower edge, with a = 8 it is accepted at that edge, 8 + 2.
  const Case cases[] = {
      {10, 1, 3, 11, 13, 1},   // 12 lies in 11 ... 13
      {10, 1, 3, 14, 16, 0},   // 15 does not
      {10, 5, 5, 14, 16, 1},   // b >= c: exactly a + b
      {10, 0, 1, 9, 11, 0},    // z0 equal to a never counts
      {8, 2, 4, 9, 11, 1},     // 10 in 10 ... 12
  };
  for (const Case& c : cases)
    EXPECT_EQ(HMeshLayerCrossesArcInBand(&layer, c.a, c.b, c.c, _FPOINT(c.x0, 5), _FPOINT(c.x1, 5)), c.expected)
        << c.a << " " << c.b << " " << c.c << " " << c.x0;
}

TEST(HMeshPointText, LinesOfCellCentres) {
  HMeshScratch dir;
  auto mesh = HMeshFromNorthRows({{1234, 2000}, {kHMeshAbsent, kHMeshNoData}}, 0.001);
  // Two by two cells over 20 m give cells of 10 m, so the centres lie at 105 and 115 east and at
  // 205 and 215 north.
  mesh->SetExtent(_FRECT(100, 200, 120, 220), 1);
  ASSERT_EQ(mesh->SavePointText(dir.WidePath("p.txt"), 1, -1, 0), 1);
  // The southern row comes first. Its absent cell is left out and uses up no number, while the
  // cell without data is written with height 0.000 and the mark -9999 in the last column, where
  // cells with a height carry 1.
  EXPECT_EQ(HMeshReadBytes(dir.Path("p.txt")),
            "1,115.0,205.0,0.000,-9999\r\n"
            "2,105.0,215.0,1.234,1\r\n"
            "3,115.0,215.0,2.000,1\r\n");
  mesh->SetExtent(_FRECT(0, 0, 2, 2), 2);
  EXPECT_EQ(mesh->SavePointText(dir.WidePath("q.txt"), 1, -1, 0), 0);  // degrees refused
}

TEST(HMeshGsiFiles, DataTextAndHeaderOfAPlaneGrid) {
  HMeshScratch dir;
  // Two rows of three 5 m cells from the origin of zone IX (36 N, 139 50 E).
  auto mesh = HMeshFromNorthRows({{1234, kHMeshAbsent, -50}, {0, kHMeshNoData, 99990}}, 0.01);
  mesh->SetExtent(_FRECT(0, 0, 15, 10), 1);
  mesh->SetKeiUtmZone(9, 0);
  mesh->SetJgd(1);
  mesh->SetUPP(5);
  ASSERT_EQ(mesh->WriteGsiFiles(dir.WidePath("d.txt"), dir.WidePath("h.csv"), 2020, 1, 2022), 1);
  // Rows are numbered from the north here. An absent cell is written as -1111 and a cell without
  // data as -9999; both fill the column, so the values can stand without a blank between them and
  // must be read by position.
  EXPECT_EQ(HMeshReadBytes(dir.Path("d.txt")),
            "         1  123-1111   -5\r\n"
            "         2    0-9999 9999\r\n");
  // The header file is in CP932 while the literals below are UTF-8, so it is converted before the
  // search.
  const std::string header = ConvUtf8FromCp932(HMeshReadBytes(dir.Path("h.csv")));
  // The corner coordinates are in centimetres, with X pointing north as in the Japanese plane
  // systems: the grid is 10 m high and 15 m wide, hence X 1000 and Y 1500. Latitude and longitude
  // are digits of degrees, minutes and seconds, 1395000.000 being 139 50 00.
  for (const char* line : {"測量年,2020,1\r\n", "修正年,2022\r\n", "東西方向の点数,3\r\n", "南北方向の点数,2\r\n",
                           "東西方向のデータ間隔,5\r\n", "区画左下の緯度,360000.000\r\n", "区画左下の経度,1395000.000\r\n",
                           "記録レコード数,2\r\n", "平面直角座標系番号,9\r\n", "区画右上X座標,1000\r\n",
                           "区画右上Y座標,1500\r\n", "コメント,\r\n", "レコード2のフラグ,       1\r\n"})
    EXPECT_NE(header.find(line), std::string::npos) << line;
  // Only plane grids; nothing is left behind.
  mesh->SetExtent(_FRECT(139, 35, 140, 36), 2);
  EXPECT_EQ(mesh->WriteGsiFiles(dir.WidePath("e.txt"), u"", 2020, 1, 2022), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.Path("e.txt")));
}

TEST(HMeshPointCsv, GridOnTheSheetOfTheFileName) {
  HMeshScratch dir;
  // Cells of 10 m on sheet 09LD162 (x -14000 ... -12000, y -34500 ... -33000).
  std::string text;
  // Six neighbouring points 10 m apart give the reader its cell size. Point i carries the height
  // 1.234 * i and the attribute 7 + i, so cell 3 can be checked by both.
  for (int i = 0; i < 6; ++i) text += HxFormatA("%d,%.1f,-34495.0,%.3f,%d\r\n", i, -13995.0 + 10 * i, 1.234 * i, 7 + i);
  text += "9,-12005.0,-33005.0,4.321,5\r\n";    // the north-east cell
  text += "10,-11995.0,-33005.0,1.0,5\r\n";     // beyond the sheet: skipped
  text += "11,-13995.0\r\n";                    // too few fields: skipped
  KvtHMesh mesh;
  ASSERT_EQ(ReadPointCsvMesh(&mesh, dir.Write("09LD162.csv", text)), 1);
  EXPECT_EQ(mesh.GetTitle(), u"09LD162");
  EXPECT_EQ(mesh.GetKei(), 9);
  EXPECT_EQ(mesh.GetWidth(), 200);
  EXPECT_EQ(mesh.GetHeight(), 150);
  EXPECT_DOUBLE_EQ(mesh.GetUPP(), 10);
  EXPECT_DOUBLE_EQ(mesh.Extent().x1, -14000);
  EXPECT_EQ(mesh.Cell(3, 0), 3702);  // millimetres, 3.702 not lost to truncation
  // The point at (-12005, -33005) lies 1995 m east and 1495 m north of the sheet's south-west
  // corner, which gives column 199 and row 149, the last of each.
  EXPECT_EQ(mesh.Cell(199, 149), 4321);
  EXPECT_EQ(mesh.Cell(100, 100), kHMeshAbsent);
  ASSERT_NE(mesh.GetDb(), nullptr);
  // A cell's record is its index plus one: cell (3, 0) has index 3 and record 4, with the
  // attribute 7 + 3 = 10.
  EXPECT_EQ(mesh.GetDb()->GetInt(mesh.GetDb()->FindField(u"A"), 3 + 1), 10);
  // Unequal x steps, and a file without five lines, are refused.
  KvtHMesh other;
  EXPECT_EQ(ReadPointCsvMesh(&other, dir.Write("09LD163.csv", "0,1,1,1,1\r\n1,2,1,1,1\r\n2,4,1,1,1\r\n3,5,1,1,1\r\n4,6,1,1,1\r\n")), 0);
  EXPECT_EQ(ReadPointCsvMesh(&other, dir.Write("09LD164.csv", "0,1,1,1,1\r\n")), 0);
}

TEST(HMeshPointCsv, SheetFromFileNames) {
  struct Case {
    const char16_t* path;
    int result, zone;
  };
  // The result tells how much of the name was understood: 3 with the zone digits in front, 1
  // without them and 0 for a name that is no sheet. Text after the sheet number does no harm, and
  // on 0 the zone keeps the value it had before the call.
  const Case cases[] = {{u"/d/09LD162.csv", 3, 9}, {u"/d/09LD162extra.csv", 3, 9}, {u"/d/LD162.csv", 1, 9},
                        {u"/d/readme.csv", 0, -1}};
  for (const Case& c : cases) {
    _FRECT rect;
    int zone = -1;
    EXPECT_EQ(SheetRectFromFileName(c.path, &rect, &zone), c.result);
    EXPECT_EQ(zone, c.zone);
  }
}

TEST(HMeshMeshCells, LayerOfCellsWithTheirHeights) {
  auto mesh = HMeshFromNorthRows({{kHMeshAbsent, 2000}, {1500, kHMeshNoData}}, 0.01);
  struct Case {
    int flags, cells;
    std::vector<double> heights;  // by cell, in index order
  };
  // With flags 0 the absent cell is dropped and the cells after it move up; with 1 it stays and
  // shows -9999, the same value as a cell without data.
  const Case cases[] = {{0, 3, {15, -9999, 20}}, {1, 4, {15, -9999, -9999, 20}}};
  for (const Case& c : cases) {
    std::unique_ptr<KvtLayer> layer(mesh->ToMeshCellLayer(c.flags));
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->GetMeshColumns(), 2);
    EXPECT_EQ(layer->GetMeshRows(), 2);
    ASSERT_EQ(layer->GetTableCount(KIND_MESH), c.cells);
    KvtDb* db = layer->GetDb(KIND_MESH);
    ASSERT_NE(db, nullptr);
    const int field = db->FindField(u"標高値");
    ASSERT_GE(field, 0);
    for (int i = 0; i < c.cells; ++i) EXPECT_DOUBLE_EQ(db->GetDouble(field, i + 1), c.heights[i]) << c.flags << i;
    // The last mesh cell is the north-east one in both cases: dropping a cell changes the
    // numbering but not the column and row of the others.
    EXPECT_EQ(layer->GetMeshCell(c.cells)->column, 1);
    EXPECT_EQ(layer->GetMeshCell(c.cells)->row, 1);
  }
  KvtHMesh empty;
  EXPECT_EQ(empty.ToMeshCellLayer(0), nullptr);
}

// The mesh's table goes with the cells: each mesh cell keeps the record of
// its grid cell, also after the absent cells are dropped.
TEST(HMeshMeshCells, CellsKeepTheirAttributeRecords) {
  auto mesh = HMeshFromNorthRows({{1, 2}, {3, 4}});
  auto* table = new KvtDb();
  table->AddFieldNamed(1, u"V", 0, 16);
  const int32_t cells[4] = {3, kHMeshAbsent, 1, 2};  // index order from the south-west
  // Create gets no cell values but the table, which the mesh holds from here on; the test does not
  // delete it. The cells and records are filled afterwards, through the mesh's own array and the
  // pointer kept here.
  ASSERT_TRUE(mesh->Create(mesh->GetCoordType(), mesh->Extent(), 1.0, 1.0, nullptr, 2, 2, table));
  std::copy(cells, cells + 4, mesh->GetData());
  for (int k = 0; k < 4; ++k) table->SetInt(0, k + 1, 10 * (k + 1));
  struct Case {
    int flags;
    std::vector<int> values;  // by mesh cell
  };
  // Record k + 1 belongs to grid cell k. Cell 1 is absent, so with flags 0 its record 20 must go
  // too; otherwise the third mesh cell would show 30 instead of 40.
  const Case cases[] = {{0, {10, 30, 40}}, {1, {10, 20, 30, 40}}};
  for (const Case& c : cases) {
    std::unique_ptr<KvtLayer> layer(mesh->ToMeshCellLayer(c.flags));
    ASSERT_NE(layer, nullptr);
    KvtDb* db = layer->GetDb(KIND_MESH);
    ASSERT_NE(db, nullptr);
    const int v = db->FindField(u"V");
    ASSERT_GE(v, 0);
    ASSERT_EQ(layer->GetTableCount(KIND_MESH), static_cast<int>(c.values.size()));
    EXPECT_EQ(db->GetRecordCount(), static_cast<int>(c.values.size()));
    for (size_t i = 0; i < c.values.size(); ++i)
      EXPECT_EQ(db->GetInt(v, static_cast<int>(i) + 1), c.values[i]) << c.flags << " cell " << i + 1;
  }
}

namespace {

// Arcs of the lines with nodes shared at equal ends.
void ConvSaddleLayer(KvtLayer* layer, const std::vector<std::vector<_FPOINT>>& lines) {
  for (const auto& line : lines) ASSERT_GT(layer->AddArc(line.data(), static_cast<int>(line.size()), -1), 0);
  // The hash must be built after the last arc is added, since it joins the ends of the arcs
  // present at that moment.
  ASSERT_EQ(layer->BuildNodeHash(0, nullptr), 1);
}

// Removing an arc leaves its id in place with a null entry, so the table count does not shrink and
// the arcs still there have to be counted one by one.
int ConvLiveArcs(const KvtLayer& layer) {
  int n = 0;
  for (int id = 1; id <= layer.GetTableCount(KIND_ARC); ++id) n += layer.GetArc(id) != nullptr;
  return n;
}

}  // namespace

TEST(HMeshContourArcs, SaddleLoopsAroundAnEdgeAreRemoved) {
  const _FPOINT p(0, 0), q(10, 0), m1(3, 5), m2(7, 5), m3(3, -5), m4(7, -5);
  // The edge from p to q comes first and so gets id 1. One chain of three arcs passes above it and
  // one below, both joining the same two ends.
  const std::vector<std::vector<_FPOINT>> loops = {{p, q}, {p, m1}, {m1, m2}, {m2, q}, {p, m3}, {m3, m4}, {m4, q}};
  KvtLayer layer;
  auto lines = loops;
  lines.push_back({p, _FPOINT(-5, 0)});
  lines.push_back({q, _FPOINT(15, 0)});
  ConvSaddleLayer(&layer, lines);
  // Seven arcs of the loops and two tails make nine. Each end then has four arcs: the edge, one
  // from each chain and its tail. Removing both chains leaves the edge and the tails, three arcs.
  ASSERT_EQ(ConvLiveArcs(layer), 9);
  RemoveSaddleLoops(&layer);
  EXPECT_EQ(ConvLiveArcs(layer), 3);
  EXPECT_NE(layer.GetArc(1), nullptr);  // the edge itself stays
  // With three edges at one end nothing is a saddle loop.
  KvtLayer open;
  // Drops the tail at q, so that q has three arcs while p still has four; all eight arcs must
  // survive.
  lines.pop_back();
  ConvSaddleLayer(&open, lines);
  RemoveSaddleLoops(&open);
  EXPECT_EQ(ConvLiveArcs(open), 8);
}
