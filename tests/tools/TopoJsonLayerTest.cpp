// The TopoJSON converter: arcs become arcs, signed rings polygons, holes
// children; the project it writes loads with the project reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <map>
#include <sstream>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "project/KvtDispMode.h"
#include "project/KvtMgr.h"
#include "style/RenderParams.h"
#include "shape/json/GeoJsonExport.h"
#include "tools/topojson/TopoJsonLayer.h"
#include "layer/topology/Rings.h"
#include "util/HxWideText.h"
#include "support/TestPaths.h"
#include "tests/coord/ToolRunner.h"
#include "layer/edit/EditSteps.h"

namespace fs = std::filesystem;

namespace {

std::string ReadTextFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string TinyTopology() {
  const char* data = std::getenv("KVT_TEST_DATA");
  return ReadTextFile(fs::path(data ? data : ".") / "tools" / "tiny-topology.json");
}

fs::path ScratchDir(const std::string& name) {
  const char* tmp = std::getenv("KVT_TEST_TMP");
  const fs::path dir = fs::path(tmp && *tmp ? tmp : "/tmp") / ("topojson-" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::u16string U16Path(const fs::path& p) {
  const std::string s = p.string();
  return std::u16string(s.begin(), s.end());
}

std::vector<int> BoundaryOf(const KvtLayer& layer, int id) {
  const _POL* p = layer.GetPol(id);
  return std::vector<int>(p->PBA, p->PBA + p->nPBA);
}

std::vector<int> ChildrenOf(const KvtLayer& layer, int id) {
  const _POL* p = layer.GetPol(id, 1);
  return std::vector<int>(p->PCH, p->PCH + p->nPCH);
}

TEST(TopoJsonLayer, ArcsRingsAndHolesOfATinyTopology) {
  KvtLayer layer;
  TopoJsonStats stats;
  std::string error;
  ASSERT_TRUE(TopoJsonToLayer(TinyTopology(), "countries", layer, &stats, &error)) << error;
  EXPECT_EQ(stats.features, 3);  // the line and the empty geometry carry no polygon
  EXPECT_EQ(stats.arcs, 5);
  EXPECT_EQ(stats.holes, 2);
  EXPECT_EQ(stats.polygons, 5);  // Outer, Inner, the two parts of Twin, the lake hole

  // Arcs: delta-decoded, then scaled (0.5 across, 0.25 up) and shifted;
  // each closed ring has one node.
  ASSERT_EQ(layer.GetTableCount(KIND_ARC), 5);
  EXPECT_EQ(layer.GetTableCount(KIND_NODE), 5);
  const _ARC* inner = layer.GetArc(2);
  ASSERT_EQ(inner->nAP, 5);
  EXPECT_EQ(inner->AP[0].x, 11.0);
  EXPECT_EQ(inner->AP[0].y, 20.5);
  EXPECT_EQ(inner->AP[2].x, 12.0);
  EXPECT_EQ(inner->AP[2].y, 21.0);
  EXPECT_EQ(inner->N1, inner->N2);

  // Rings run clockwise: the counter-clockwise first part of Twin is reversed.
  EXPECT_EQ(BoundaryOf(layer, 1), std::vector<int>{1});
  EXPECT_EQ(BoundaryOf(layer, 2), std::vector<int>{2});
  EXPECT_EQ(BoundaryOf(layer, 3), std::vector<int>{-4});
  EXPECT_EQ(BoundaryOf(layer, 4), std::vector<int>{5});
  EXPECT_EQ(BoundaryOf(layer, 5), std::vector<int>{3});

  // The enclave hangs under Outer, the lake is an excluded hole of it.
  EXPECT_EQ(layer.GetPol(2)->PAR, 1);
  EXPECT_EQ(layer.GetPol(5)->PAR, 1);
  EXPECT_EQ(layer.GetPol(5)->Flag & 8, 8u);
  EXPECT_EQ(ChildrenOf(layer, 0), (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(ChildrenOf(layer, 1), (std::vector<int>{2, 5}));
  EXPECT_EQ(layer.GetArc(2)->RA, 2);
  EXPECT_EQ(layer.GetArc(2)->LA, 1);
  EXPECT_EQ(layer.GetArc(1)->RA, 1);
  EXPECT_EQ(layer.GetArc(4)->LA, 3);

  // The layer's own ring code sees Outer's two holes.
  std::list<std::vector<_FPOINT>> holes;
  GetHoleRingList(layer, 1, holes, 0);
  EXPECT_EQ(holes.size(), 2u);

  KvtDb* table = layer.GetDb(KIND_POL);
  ASSERT_EQ(table->GetFieldCount(), 4);
  EXPECT_EQ(std::u16string(table->GetFieldName(0)), u"name");
  EXPECT_EQ(std::u16string(table->GetFieldName(1)), u"id");
  // The fill's render key: a colour class of 1 to 6, different across every arc.
  EXPECT_EQ(std::u16string(table->GetFieldName(2)), u"color");
  EXPECT_EQ(table->GetField(2)->RenderMainKey, 1);
  for (int id = 1; id <= layer.GetTableCount(KIND_POL); ++id) {
    EXPECT_GE(table->GetInt(2, id), 1);
    EXPECT_LE(table->GetInt(2, id), 6);
  }
  for (int id = 1; id <= layer.GetTableCount(KIND_ARC); ++id) {
    const _ARC* a = layer.GetArc(id);
    if (a->RA > 0 && a->LA > 0 && a->RA != a->LA)
      EXPECT_NE(table->GetInt(2, a->RA), table->GetInt(2, a->LA)) << "arc " << id;
  }
  // A feature's pieces share one class and make one union, piloted by the
  // largest piece: the map shows a country in one colour and names it once.
  EXPECT_EQ(table->GetInt(2, 3), table->GetInt(2, 4));
  ASSERT_EQ(layer.CountUnions(KIND_POL), 1);
  HxArray<int> members;
  layer.GetUnionMembers(KIND_POL, 1, members);
  ASSERT_EQ(members.GetSize(), 2);
  EXPECT_EQ(std::vector<int>({members[0], members[1]}), (std::vector<int>{3, 4}));
  const int pilot = LayerEditSteps::GetUnionPilot(layer, KIND_POL, 1, 0);
  EXPECT_TRUE(pilot == 3 || pilot == 4);
  // The label field: the names that fit where the sample's map draws them.
  EXPECT_EQ(std::u16string(table->GetFieldName(3)), u"label");
  EXPECT_EQ(table->GetTextString(0, 1), u"Outer");
  EXPECT_EQ(table->GetTextString(1, 1), u"001");
  EXPECT_EQ(table->GetTextString(0, 2), u"Inner \u00C5");
  EXPECT_EQ(table->GetTextString(1, 3), u"3");  // a numeric id as text
  EXPECT_EQ(table->GetTextString(0, 4), u"Twin");
  EXPECT_EQ(table->GetTextString(0, 5), u"");
}

TEST(TopoJsonLayer, BadTopologiesAreRefusedWithAReason) {
  struct Case {
    const char* json;
    const char* reason;
  } cases[] = {
      {"{not json", "improper structure"},
      {"[1, 2]", "not a TopoJSON topology"},
      {R"({"type": "Topology", "objects": [], "arcs": []})", "no object"},
      {R"({"type": "Topology", "objects": {"countries": 5}, "arcs": []})", "no object"},
      {R"({"type": "Topology", "objects": {"countries": {"type": "Polygon", "arcs": [[0]]}}, "arcs": []})",
       "out of range"},
      {R"({"type": "Topology", "objects": {"countries": {"type": "Polygon", "arcs": [[-2]]}}, "arcs": [[[0,0],[1,1]]]})",
       "out of range"},
      {R"({"type": "Topology", "objects": {"countries": {"type": "Polygon", "arcs": [["a"]]}}, "arcs": []})",
       "not a list of arc indexes"},
      {R"({"type": "Topology", "objects": {"countries": {"type": "Polygon", "arcs": []}}, "arcs": []})", "no rings"},
      {R"({"type": "Topology", "objects": {"countries": {"type": "GeometryCollection", "geometries": [7]}}, "arcs": [[[0,0]]]})",
       "fewer than two positions"},
      // The reader leaves out a position that is not two numbers.
      {R"({"type": "Topology", "objects": {"countries": {}}, "arcs": [[[0,0],["x",1]]]})", "fewer than two positions"},
      {R"({"type": "Topology", "transform": {"scale": [1e308, 1e308], "translate": [0, 0]}, "objects": {"countries": {}}, "arcs": [[[1e10,0],[1,1]]]})",
       "infinite"},
  };
  for (const Case& c : cases) {
    KvtLayer layer;
    std::string error;
    EXPECT_FALSE(TopoJsonToLayer(c.json, "countries", layer, nullptr, &error)) << c.json;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.json << " gave " << error;
    EXPECT_EQ(layer.GetTableCount(KIND_POL), 0) << c.json;
  }
}

TEST(TopoJsonLayer, ProjectLoadsBack) {
  const fs::path dir = ScratchDir("project");
  auto* made = new KvtLayer;
  made->SetTitle(u"Tiny");
  made->SetCoordType(2);
  std::string error;
  ASSERT_TRUE(TopoJsonToLayer(TinyTopology(), "countries", *made, nullptr, &error)) << error;
  ASSERT_TRUE(SaveTopoJsonProject(made, u"Tiny", U16Path(dir / "a.kvt"), 1577836800, &error)) << error;

  KvtMgr project(nullptr, 1);
  int code = 0;
  ASSERT_TRUE(project.LoadFile(U16Path(dir / "a.kvt"), &code, nullptr)) << code;
  ASSERT_EQ(project.GetLayerCount(), 1);
  KvtLayer* layer = project.GetLayerAt(0);
  EXPECT_EQ(layer->GetTitle(), u"Tiny");
  EXPECT_EQ(layer->IsDeg(), 1);
  EXPECT_EQ(layer->GetTableCount(KIND_POL), 5);
  EXPECT_EQ(layer->GetDb(KIND_POL)->GetTextString(0, 2), u"Inner \u00C5");
  EXPECT_EQ(layer->GetPol(2)->PAR, 1);
  EXPECT_NE(project.FindDispMode(u"Tiny"), nullptr);
  EXPECT_NE(project.FindRenderParams(u"Tiny"), nullptr);
  fs::remove_all(dir);
}

// The converter run twice in fresh processes writes the same bytes: no clock,
// no process state reaches the file.
TEST(TopoJsonLayer, ConverterWritesTheSameBytesEachRun) {
  const fs::path dir = ScratchDir("runs");
  const char* data = std::getenv("KVT_TEST_DATA");
  const std::string input = (fs::path(data ? data : ".") / "tools" / "tiny-topology.json").string();
  for (const char* name : {"a.kvt", "b.kvt"}) {
    const std::string command = std::string(kTopoJson2KvtPath) + " '" + input + "' countries '" +
                                (dir / name).string() + "' Tiny 1577836800 > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  const std::string a = ReadTextFile(dir / "a.kvt"), b = ReadTextFile(dir / "b.kvt");
  EXPECT_GT(a.size(), 0u);
  EXPECT_TRUE(a == b) << "the two runs differ";
  // TopoJSON degrees are WGS84: the layer is on JGD2000, never on the Tokyo datum.
  KvtMgr project(nullptr, 1);
  int code = 0;
  ASSERT_TRUE(project.LoadFile(U16Path(dir / "a.kvt"), &code, nullptr)) << code;
  ASSERT_EQ(project.GetLayerCount(), 1);
  EXPECT_EQ(project.GetLayerAt(0)->GetDatum(), 1);
  fs::remove_all(dir);
}

// The committed samples, made by the converter, are on JGD2000 too.
TEST(TopoJsonLayer, SamplesAreOnTheFrameOfWgs84Degrees) {
  for (const char* name : {"world.kvt", "japan.kvt"}) {
    SCOPED_TRACE(name);
    KvtMgr project(nullptr, 1);
    int code = 0;
    ASSERT_TRUE(project.LoadFile(U16Path(fs::path(kSamplesDir) / "world" / name), &code, nullptr)) << code;
    ASSERT_GT(project.GetLayerCount(), 0);
    for (int i = 0; i < project.GetLayerCount(); ++i) {
      KvtLayer* layer = project.GetLayerAt(i);
      EXPECT_EQ(layer->IsDeg(), 1);
      EXPECT_EQ(layer->GetDatum(), 1) << HxUtf8FromU16(layer->GetTitle());
    }
    // Exported, GDAL reads the layer on JGD2000 (no shift to WGS84), not on Tokyo.
    const fs::path dir = ScratchDir(std::string("export-") + name);
    const std::string out = (dir / "layer.geojson").string();
    GeoJsonExportOptions o;
    ASSERT_EQ(ExportGeoJson(o, HxU16FromUtf8(out), *project.GetLayerAt(0)), 1);
    std::string said;
    if (FILE* p = ::popen(("ogrinfo -ro -so -al '" + out + "'").c_str(), "r")) {
      char buf[4096];
      for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) said.append(buf, n);
      EXPECT_EQ(::pclose(p), 0) << "ogrinfo (gdal-bin) is needed";
    }
    EXPECT_NE(said.find("GEOGCRS[\"JGD2000\""), std::string::npos) << said;
    EXPECT_EQ(said.find("Tokyo"), std::string::npos) << said;
    fs::remove_all(dir);
  }
}

// Twice the signed area of a polygon's outer ring (positive: counter-clockwise).
double RingArea2(const KvtLayer& layer, int id) {
  std::vector<_FPOINT> pts;
  GetPolPointList(layer, id, pts, 0);
  double a = 0;
  for (size_t k = 0; k + 1 < pts.size(); ++k) a += pts[k].x * pts[k + 1].y - pts[k + 1].x * pts[k].y;
  return a;
}

TEST(TopoJsonLayer, RingsAcrossTheAntimeridianAreCutIntoOneRingOnEachSide) {
  // A box from 170 E to 170 W, 60 to 70 N, crossing the antimeridian twice
  // (at 70 N going east, at 62 N coming back on a slanted step), and a box
  // that keeps to the east.
  const std::string json = R"({"type":"Topology","objects":{"countries":{"type":"GeometryCollection","geometries":[
    {"type":"Polygon","arcs":[[0]],"properties":{"name":"Across"}},
    {"type":"Polygon","arcs":[[1]],"properties":{"name":"East"}}]}},
    "arcs":[[[170,60],[170,70],[-170,70],[-170,64],[170,60]],
            [[100,10],[100,20],[110,20],[110,10],[100,10]]]})";
  KvtLayer layer;
  TopoJsonStats stats;
  std::string error;
  ASSERT_TRUE(TopoJsonToLayer(json, "countries", layer, &stats, &error)) << error;
  ASSERT_EQ(stats.polygons, 3);
  KvtDb* table = layer.GetDb(KIND_POL);
  EXPECT_EQ(table->GetTextString(0, 1), u"Across");
  EXPECT_EQ(table->GetTextString(0, 2), u"Across");
  EXPECT_EQ(table->GetTextString(0, 3), u"East");
  // Each part keeps to one side and ends on the map's edge.
  double west = 0, east = 0;
  for (int id : {1, 2}) {
    std::vector<_FPOINT> pts;
    GetPolPointList(layer, id, pts, 0);
    ASSERT_GE(pts.size(), 4u);
    EXPECT_EQ(pts.front().x, pts.back().x);  // closed
    EXPECT_EQ(pts.front().y, pts.back().y);
    double lo = 1e9, hi = -1e9;
    for (const _FPOINT& p : pts) lo = std::min(lo, p.x), hi = std::max(hi, p.x);
    if (hi <= 0) {
      EXPECT_EQ(lo, -180.0);
      west += std::fabs(RingArea2(layer, id)) / 2;
    } else {
      EXPECT_GE(lo, 0.0);
      EXPECT_EQ(hi, 180.0);
      east += std::fabs(RingArea2(layer, id)) / 2;
    }
  }
  // The return step from (-170, 64) to (170, 60) crosses at 62 N: the east
  // part is 10 wide from 60 to 70 on its outer side and 62 at the edge.
  EXPECT_NEAR(east, 10 * (10 + 8) / 2.0, 1e-9);
  EXPECT_NEAR(west, 10 * (6 + 8) / 2.0, 1e-9);
  EXPECT_NEAR(std::fabs(RingArea2(layer, 3)) / 2, 100, 1e-9);
}

// A ring whose last arc ends one grid step short of its first position (as
// a state of us-atlas's counties-10m does) is closed by a straight step, as
// OGR closes it: the polygon's ring is closed, with OGR's positions and area.
TEST(TopoJsonLayer, ARingEndingOneStepShortIsClosedAsOgrClosesIt) {
  ASSERT_TRUE(ToolAvailable("ogr2ogr")) << "gdal-bin is in scripts/install-deps.sh";
  const std::string json = R"({"type":"Topology","transform":{"scale":[0.001,0.00025],"translate":[130,30]},
    "objects":{"countries":{"type":"GeometryCollection","geometries":[
      {"type":"Polygon","arcs":[[0,1]],"properties":{"name":"Short"}}]}},
    "arcs":[[[0,0],[0,4000],[3000,0]],[[3000,4000],[0,-4000],[-2999,0]]]})";
  const fs::path dir = ScratchDir("short");
  const fs::path path = dir / "short.topojson";
  std::ofstream(path) << json;
  bool ok = false;
  const std::string csv =
      RunTool({"ogr2ogr", "-f", "CSV", "/vsistdout/", path.string(), "countries", "-lco", "GEOMETRY=AS_WKT"}, "", ok);
  ASSERT_TRUE(ok) << csv;
  const size_t open = csv.find("((");
  ASSERT_NE(open, std::string::npos) << csv;
  std::vector<_FPOINT> want;
  std::istringstream numbers(csv.substr(open + 2, csv.find("))", open) - open - 2));
  for (std::string pair; std::getline(numbers, pair, ',');) {
    std::istringstream xy(pair);
    double x = 0, y = 0;
    xy >> x >> y;
    want.emplace_back(x, y, 0);
  }
  ASSERT_EQ(want.size(), 6u) << csv;  // five positions and the closing one
  KvtLayer layer;
  std::string error;
  ASSERT_TRUE(TopoJsonToLayer(json, "countries", layer, nullptr, &error)) << error;
  ASSERT_EQ(layer.GetTableCount(KIND_POL), 1);
  std::vector<_FPOINT> pts;
  GetPolPointList(layer, 1, pts, 0);
  ASSERT_EQ(pts.size(), want.size());
  EXPECT_EQ(pts.front().x, pts.back().x);
  EXPECT_EQ(pts.front().y, pts.back().y);
  double wantArea = 0;
  for (size_t k = 0; k + 1 < want.size(); ++k) wantArea += want[k].x * want[k + 1].y - want[k + 1].x * want[k].y;
  EXPECT_NEAR(std::fabs(RingArea2(layer, 1)), std::fabs(wantArea), 1e-9 * std::fabs(wantArea));
  for (const _FPOINT& w : want)
    EXPECT_TRUE(std::any_of(pts.begin(), pts.end(), [&](const _FPOINT& p) {
      return std::fabs(p.x - w.x) < 1e-9 && std::fabs(p.y - w.y) < 1e-9;
    })) << w.x << " " << w.y;
}

// An outer ring that encloses no area (a line run out and back, with the
// land given as its holes) is read as its holes: each a polygon of the
// feature at the top, the line and its arc left out. A polygon with a real
// outer ring keeps its hole under it.
TEST(TopoJsonLayer, AnOuterRingEnclosingNoAreaIsReadAsItsHoles) {
  const std::string json = R"({"type":"Topology","objects":{"countries":{"type":"GeometryCollection","geometries":[
    {"type":"Polygon","arcs":[[0],[1],[2]],"id":"010","properties":{"name":"Pole"}},
    {"type":"Polygon","arcs":[[3],[4]],"properties":{"name":"Lake"}}]}},
    "arcs":[[[0,-89],[5,-89],[10,-89],[5,-89],[0,-89]],
            [[1,1],[1,4],[4,4],[4,1],[1,1]],
            [[6,1],[9,1],[9,4],[6,4],[6,1]],
            [[20,0],[20,5],[25,5],[25,0],[20,0]],
            [[21,1],[22,1],[22,2],[21,2],[21,1]]]})";
  KvtLayer layer;
  TopoJsonStats stats;
  std::string error;
  ASSERT_TRUE(TopoJsonToLayer(json, "countries", layer, &stats, &error)) << error;
  EXPECT_EQ(stats.features, 2);
  EXPECT_EQ(stats.arcs, 4);
  ASSERT_EQ(stats.polygons, 4);  // the two parts of Pole, Lake and its hole
  KvtDb* table = layer.GetDb(KIND_POL);
  for (int id : {1, 2}) {
    EXPECT_EQ(table->GetTextString(0, id), u"Pole");
    EXPECT_EQ(table->GetTextString(1, id), u"010");
    EXPECT_EQ(layer.GetPol(id)->PAR, 0);
    EXPECT_NEAR(std::fabs(RingArea2(layer, id)) / 2, 9, 1e-12);
  }
  EXPECT_EQ(table->GetTextString(0, 3), u"Lake");
  EXPECT_EQ(layer.GetPol(4)->PAR, 3);
  EXPECT_EQ(ChildrenOf(layer, 3), std::vector<int>{4});
  for (int a = 1; a <= stats.arcs; ++a) EXPECT_GT(layer.GetArc(a)->Box.y2, -89.0) << a;
}

// Picked by name, a conversion keeps those features and only the arcs they
// use, numbered anew in their order; asked for, line features become arcs
// named by their feature and keyed to the line pen.
TEST(TopoJsonLayer, PickedFeaturesKeepTheirArcsAndLinesBecomeKeyedArcs) {
  struct Case {
    std::vector<std::string> names;
    bool lines;
    int polygons, arcs, lineFeatures;
  } cases[] = {
      {{}, false, 5, 5, 0},          // everything but the line
      {{"Twin"}, false, 2, 2, 0},    // the two pieces, arcs 3 and 4 only
      {{"Inner \u00c5"}, false, 1, 1, 0},
      {{"Road"}, true, 0, 1, 1},     // the line alone: arc 0
      {{}, true, 5, 5, 1},
  };
  for (const Case& c : cases) {
    KvtLayer layer;
    TopoJsonStats stats;
    std::string error;
    TopoJsonPick pick;
    pick.names = c.names;
    pick.lines = c.lines;
    ASSERT_TRUE(TopoJsonToLayer(TinyTopology(), "countries", layer, &stats, &error, pick)) << error;
    const std::string what = (c.names.empty() ? std::string("all") : c.names[0]) + (c.lines ? " with lines" : "");
    EXPECT_EQ(stats.polygons, c.polygons) << what;
    EXPECT_EQ(layer.GetTableCount(KIND_ARC), c.arcs) << what;
    EXPECT_EQ(stats.lines, c.lineFeatures) << what;
    // Every boundary names an arc of the layer, each arc bounds something or is a line.
    std::vector<int> used(static_cast<size_t>(c.arcs) + 1, 0);
    for (int id = 1; id <= layer.GetTableCount(KIND_POL); ++id)
      for (int ref : BoundaryOf(layer, id)) {
        ASSERT_GE(std::abs(ref), 1) << what;
        ASSERT_LE(std::abs(ref), c.arcs) << what;
        used[static_cast<size_t>(std::abs(ref))] = 1;
      }
    KvtDb* arcs = layer.GetDb(KIND_ARC);
    for (int id = 1; id <= c.arcs; ++id) {
      const bool line = c.lines && arcs->GetFieldCount() == 2 && arcs->GetInt(1, id) == kTopoJsonLinePen;
      EXPECT_TRUE(used[static_cast<size_t>(id)] || line) << what << ": arc " << id << " is used by nothing";
      if (line) EXPECT_EQ(arcs->GetTextString(0, id), u"Road") << what;
    }
  }
  // The Twin's first piece is the box from (15, 20) to (16, 20.5) of input arc 3, now arc 1.
  KvtLayer twin;
  TopoJsonPick pick;
  pick.names = {"Twin"};
  std::string error;
  ASSERT_TRUE(TopoJsonToLayer(TinyTopology(), "countries", twin, nullptr, &error, pick)) << error;
  EXPECT_EQ(std::abs(BoundaryOf(twin, 1)[0]), 1);
  EXPECT_DOUBLE_EQ(twin.GetArc(1, 1)->AP[0].x, 15);
  EXPECT_DOUBLE_EQ(twin.GetArc(1, 1)->AP[0].y, 20);
}

// A project of countries and a layer of lines drawn with a line symbol: the
// lines' pen names the symbol, the lines' layer carries the symbol's scale.
TEST(TopoJsonLayer, ProjectWithALineLayerNamesItsSymbol) {
  const fs::path dir = ScratchDir("lines");
  auto* countries = new KvtLayer;
  countries->SetTitle(u"Tiny");
  countries->SetCoordType(2);
  auto* roads = new KvtLayer;
  roads->SetTitle(u"Roads");
  roads->SetCoordType(2);
  std::string error;
  TopoJsonPick lines;
  lines.lines = true;
  lines.names = {"Road"};
  ASSERT_TRUE(TopoJsonToLayer(TinyTopology(), "countries", *countries, nullptr, &error)) << error;
  ASSERT_TRUE(TopoJsonToLayer(TinyTopology(), "countries", *roads, nullptr, &error, lines)) << error;
  TopoJsonLines drawn;
  drawn.layer = roads;
  drawn.symbol = 0x10100001;
  drawn.scaleDenomi = 2e6;
  ASSERT_TRUE(SaveTopoJsonProject(countries, u"Tiny", U16Path(dir / "a.kvt"), 1577836800, &error, &drawn)) << error;

  KvtMgr project(nullptr, 1);
  int code = 0;
  ASSERT_TRUE(project.LoadFile(U16Path(dir / "a.kvt"), &code, nullptr)) << code;
  ASSERT_EQ(project.GetLayerCount(), 2);
  KvtLayer* loaded = project.GetLayerAt(1);
  EXPECT_EQ(loaded->GetTitle(), u"Roads");
  EXPECT_DOUBLE_EQ(loaded->GetScaleDenomi(), 2e6);
  ASSERT_EQ(loaded->GetTableCount(KIND_ARC), 1);
  EXPECT_EQ(loaded->GetDb(KIND_ARC)->GetInt(1, 1), kTopoJsonLinePen);
  for (RenderParams* rp : {project.GetRenderParams(), project.FindRenderParams(u"Tiny")}) {
    ASSERT_NE(rp, nullptr);
    const _ARCPEN* pen = RenderParams::FindArcPen(rp, kTopoJsonLinePen, 1);
    ASSERT_NE(pen, nullptr);
    EXPECT_EQ(pen->Line2D, 0x10100001);
    const _ARCPEN* border = RenderParams::FindArcPen(rp, 100, 1);
    ASSERT_NE(border, nullptr);
    EXPECT_EQ(border->Line2D, 0);  // the countries' borders stay plain
  }
  fs::remove_all(dir);
}

TEST(TopoJsonLayer, SampleWorldProjectLoads) {
  const fs::path sample = fs::path(kSamplesDir) / "world" / "world.kvt";
  if (!fs::exists(sample)) GTEST_SKIP() << "no sample project at " << sample;
  KvtMgr project(nullptr, 1);
  int code = 0;
  ASSERT_TRUE(project.LoadFile(U16Path(sample), &code, nullptr)) << code;
  ASSERT_EQ(project.GetLayerCount(), 1);
  KvtLayer* layer = project.GetLayerAt(0);
  EXPECT_GT(layer->GetTableCount(KIND_POL), 170);
  EXPECT_GT(layer->GetTableCount(KIND_ARC), 400);
  KvtDb* table = layer->GetDb(KIND_POL);
  bool australia = false;
  for (int id = 1; id <= layer->GetTableCount(KIND_POL) && !australia; ++id)
    australia = table->GetTextString(0, id) == u"Australia" && table->GetTextString(1, id) == u"036";
  EXPECT_TRUE(australia);
  EXPECT_NE(project.FindDispMode(u"World"), nullptr);
  // Every polygon lies on the map; Russia and Fiji, which cross the
  // antimeridian, have parts at its western end.
  std::map<std::u16string, double> westmost;  // name -> the smallest east edge of its parts
  for (int id = 1; id <= layer->GetTableCount(KIND_POL); ++id) {
    std::vector<_FPOINT> pts;
    GetPolPointList(*layer, id, pts, 0);
    double hi = -1e9;
    for (const _FPOINT& p : pts) {
      EXPECT_GE(p.x, -180.0) << id;
      EXPECT_LE(p.x, 180.0) << id;
      hi = std::max(hi, p.x);
    }
    const std::u16string name = table->GetTextString(0, id);
    if (!westmost.count(name) || hi < westmost[name]) westmost[name] = hi;
  }
  EXPECT_LT(westmost[u"Russia"], -169.0);
  EXPECT_LT(westmost[u"Fiji"], -179.0);
}

}  // namespace

namespace {

// A square county with a hole (arcs 1 and 2) that the features given fill
// or leave partly open; arc 3 halves the hole.
std::string HoleTopology(const std::string& enclaves) {
  return R"({"type":"Topology","arcs":[[[0,0],[0,10],[10,10],[10,0],[0,0]],[[5,4],[4,4],[4,6],[5,6]],
    [[5,6],[6,6],[6,4],[5,4]],[[5,6],[5,4]]],"objects":{"countries":{"type":"GeometryCollection","geometries":[
    {"type":"Polygon","arcs":[[0],[1,2]],"id":"C"})" + enclaves + "]}}}";
}

}  // namespace

// Features that fill a hole together hang under the polygon around it and
// the hole makes no polygon of its own; a hole they leave partly open stays
// an excluded hole of the polygon around it, the feature in it on top.
TEST(TopoJsonLayer, FeaturesFillingAHoleTogetherHangUnderIt) {
  struct Case {
    const char* what;
    std::string enclaves;
    std::vector<std::pair<std::string, int>> polygons;  // per polygon: its id and its parent
  } cases[] = {
      {"two halves", R"(,{"type":"Polygon","arcs":[[1,3]],"id":"W"},{"type":"Polygon","arcs":[[2,-4]],"id":"E"})",
       {{"C", 0}, {"W", 1}, {"E", 1}}},
      {"one half", R"(,{"type":"Polygon","arcs":[[1,3]],"id":"W"})", {{"C", 0}, {"W", 0}, {"", 1}}},
      {"none", "", {{"C", 0}, {"", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KvtLayer layer;
    TopoJsonStats stats;
    std::string error;
    ASSERT_TRUE(TopoJsonToLayer(HoleTopology(c.enclaves), "countries", layer, &stats, &error)) << error;
    std::vector<std::pair<std::string, int>> got;
    for (int i = 1; i <= layer.GetTableCount(KIND_POL); ++i) {
      got.emplace_back(HxUtf8FromU16(layer.GetDb(KIND_POL)->GetTextString(1, i)), layer.GetPol(i)->PAR);
      EXPECT_EQ(layer.GetPol(i)->Flag & 8, got.back().first.empty() ? 8u : 0u) << i;
    }
    EXPECT_EQ(got, c.polygons);
  }
}
