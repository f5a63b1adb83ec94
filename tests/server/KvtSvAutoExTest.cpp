// "KvtSv1.AutoEx" called by name as pages call it: the member table, serial
// numbers across the classes, loading and the view rules, pictures written
// to host handles, markers, layer lists and switches, searches, positions
// and marks, routes without a network, and saving the project.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <regex>
#include <set>
#include <thread>
#include <utility>

#include "../layer/LayerBuilder.h"
#include "AutoExTestKit.h"
#include "AutoTestKit.h"
#include "platform/asp/AspHandles.h"
#include "platform/reg/RegKeyTree.h"
#include "image/KvtImage.h"
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "layer/KvtLayer.h"
#include "project/KvtBookmark.h"
#include "project/KvtDispMode.h"
#include "project/KvtDispModeLayer.h"
#include "project/KvtFolder.h"
#include "project/KvtMgr.h"
#include "wide/KvtWai.h"
#include "wide/KvtWaiLayer.h"
#include "wide/KvtWaLine.h"
#include "wide/KvtWvecSlot.h"
#include "coord/CoordInfo.h"
#include "server/CKvtSvAuto.h"
#include "server/ServerRegistration.h"
#include "util/HxTestDir.h"
#include "server/AutoExFurniture.h"
#include "server/CKvtSvAutoEx.h"
#include "server/CKvtSvAutoRv.h"
#include "server/MgrCacheServ.h"
#include "shape/QShape.h"
#include "style/StyleRecords.h"
#include "style/RenderParams.h"
#include "server/ServerShared.h"
#include "../pdf/PdfTools.h"
#include "coord/ToolRunner.h"
#include "project/KvtPrjTestKit.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/drawers/FurnitureDrawers.h"
#include "render/paint/PaintDrawers.h"

using namespace autotest;
using namespace extest;

namespace {

class AutoExTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir = TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    path = WriteExProject(dir);
  }
  // Loads the project on a 400 x 300 output.
  int Load(ExObject& page) { return LoadProject(page, path); }
  LogCapture log;
  std::string dir, path;
};

}  // namespace

TEST(AutoExTable, MembersAreTheInterfacesListing) {
  const DispTable& ex = KvtSvAutoExTable();
  const DispTable& rv = KvtSvAutoRvTable();
  ASSERT_EQ(ex.count, 109u);
  ASSERT_EQ(rv.count, 14u);
  for (const DispTable* t : {&ex, &rv}) {
    std::set<std::u16string> names;
    for (size_t i = 0; i < t->count; ++i) {
      EXPECT_EQ(t->members[i].id, static_cast<DISPID>(i + 1));
      EXPECT_TRUE(names.insert(t->members[i].name).second) << Utf8(t->members[i].name);
    }
  }
  const struct {
    DISPID id;
    const char16_t* name;
    DispKind kind;
    int params;
  } rows[] = {{12, u"WriteImage", DispKind::Method, 1},          {13, u"coordType", DispKind::ReadOnlyProperty, 0},
              {17, u"printPDF", DispKind::Method, 8},            {40, u"resultLayerItem", DispKind::ReadOnlyProperty, 2},
              {68, u"ResoMeterX", DispKind::ReadOnlyProperty, 0}, {78, u"MakeButtonImage2", DispKind::Method, 15},
              {79, u"KeyStr", DispKind::Property, 1},            {101, u"DoKernelDensityInterpo", DispKind::Method, 9},
              {109, u"clearFindLayerItem", DispKind::Method, 0}};
  for (const auto& r : rows) {
    const DispMember* m = DispFindById(ex, r.id);
    ASSERT_TRUE(m);
    EXPECT_EQ(std::u16string(m->name), r.name);
    EXPECT_EQ(m->kind, r.kind) << Utf8(r.name);
    EXPECT_EQ(DispParamCount(*m), r.params) << Utf8(r.name);
  }
  EXPECT_EQ(DispParamCount(*DispFindById(rv, 7)), 13);
  EXPECT_EQ(std::u16string(DispFindByName(ex, u"viewscaledenomi")->name), u"viewScaleDenomi");
}

TEST(AutoExTable, FactoriesByProgIdAndReadOnlyPuts) {
  for (const char16_t* id : {u"KvtSv1.AutoEx", u"kvtsv1.autorv"}) {
    ExObject page(id);
    EXPECT_TRUE(page.object) << Utf8(id);
  }
  ExObject page(u"KvtSv1.AutoEx");
  EXPECT_EQ(page.Put(u"coordType", Int(3)), CTL_E_SETNOTSUPPORTED);
  EXPECT_EQ(page.Put(u"width", Int(20000)), S_OK);
  EXPECT_EQ(page.Put(u"height", Int(32)), S_OK);
  EXPECT_EQ(page.Int(u"width"), 400);  // sizes outside 33..16000 are ignored
  EXPECT_EQ(page.Int(u"height"), 300);
  EXPECT_EQ(page.Put(u"COLORMODE", Int(1)), S_OK);
  EXPECT_EQ(page.Int(u"colormode"), 1);
}

TEST(AutoExSessions, SerialsAreUniqueAcrossTheClassesOnEightThreads) {
  std::vector<std::vector<uint32_t>> serials(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t, &serials] {
      for (int i = 0; i < 25; ++i) {
        ExObject ex(u"KvtSv1.AutoEx");
        ExObject rv(u"KvtSv1.AutoRv");
        serials[t].push_back(ex.As<CKvtSvAutoEx>()->m_nSerial);
        serials[t].push_back(rv.As<CKvtSvAutoRv>()->m_nSerial);
        serials[t].push_back(ServerNextSessionSerial());  // the first class draws from the same counter
      }
    });
  for (auto& th : threads) th.join();
  std::set<uint32_t> all;
  size_t n = 0;
  for (const auto& s : serials) all.insert(s.begin(), s.end()), n += s.size();
  EXPECT_EQ(all.size(), n);
  EXPECT_EQ(all.count(0u), 0u);
}

TEST_F(AutoExTest, LoadingTakesTheExtentAndFixesTheView) {
  ExObject page(u"KvtSv1.AutoEx");
  EXPECT_EQ(page.Int(u"WriteImage", {I8(1)}), 0);  // nothing loaded
  EXPECT_EQ(page.Int(u"coordType"), 0);
  EXPECT_GT(Load(page), 0);
  EXPECT_NEAR(page.Num(u"viewDx") / page.Num(u"viewDy"), 4.0 / 3.0, 1e-12);
  EXPECT_EQ(page.Int(u"coordType"), 1);
  page.Put(u"viewDx", Num(100));
  page.Put(u"viewDy", Num(100));
  EXPECT_TRUE(page.Int(u"ViewFix"));
  EXPECT_NEAR(page.Num(u"viewDx"), 133.333333, 1e-5);
  EXPECT_DOUBLE_EQ(page.Num(u"viewDy"), 100);
  page.Put(u"viewDx", Num(-50));
  EXPECT_TRUE(page.Int(u"ViewFix"));
  EXPECT_DOUBLE_EQ(page.Num(u"viewDx"), 100 * 4.0 / 3.0);
  page.Put(u"viewDx", Num(0));
  page.Put(u"viewCx", Num(77));
  EXPECT_FALSE(page.Int(u"ViewFix"));
  EXPECT_DOUBLE_EQ(page.Num(u"viewCx"), 77);
  // The scale doubles the view and keeps its centre.
  EXPECT_TRUE(page.Int(u"ViewFit"));
  const double s = page.Num(u"viewScaleDenomi"), dx = page.Num(u"viewDx"), dy = page.Num(u"viewDy");
  EXPECT_NEAR(s, 1000 / (400 / 96.0 * 25.4 / 1000), 1e-6);
  page.Put(u"viewScaleDenomi", Num(2 * s));
  EXPECT_NEAR(page.Num(u"viewDx"), 2 * dx, 1e-9);
  EXPECT_NEAR(page.Num(u"viewDy"), 2 * dy, 1e-9);
  EXPECT_DOUBLE_EQ(page.Num(u"viewCx"), 500);
  // A project the cache cannot load leaves nothing held.
  EXPECT_EQ(page.Int(u"LoadKvtMgr", {Text(U16(dir + "/none.kvt").c_str()), Int(0)}), 0);
  EXPECT_EQ(page.Int(u"coordType"), 0);
  EXPECT_TRUE(log.HasPrefix("ID:"));
}

TEST_F(AutoExTest, MarkersParseAndTheirFactorIsClamped) {
  ExObject page(u"KvtSv1.AutoEx");
  auto* ex = page.As<CKvtSvAutoEx>();
  EXPECT_EQ(page.Int(u"SetMarkers", {Text(u"5000,0.5,2,100,200,7,110,210,8"), Int(0)}), 2);
  EXPECT_EQ(ex->m_fMarkerRefScale, 5000);
  EXPECT_EQ(ex->m_fMarkerMin, 0.5);
  EXPECT_EQ(ex->m_fMarkerMax, 2);
  ASSERT_EQ(ex->m_Markers.size(), 2u);
  EXPECT_EQ(ex->m_Markers[1].x, 110);
  EXPECT_EQ(ex->m_Markers[1].z, 8);
  EXPECT_EQ(page.Int(u"SetMarkers", {Text(u"100,200"), Int(0)}), 0);
  EXPECT_EQ(ex->m_fMarkerRefScale, 5000);
  const struct {
    double scale, factor;
  } rows[] = {{2500, 2}, {1000, 2}, {20000, 0.5}, {5000, 1}};
  for (const auto& r : rows) {
    ex->m_fScaleDenomi = r.scale;
    EXPECT_DOUBLE_EQ(ex->MarkerFactor(), r.factor) << r.scale;
  }
}

// A marker whose key has no point pattern, or whose render parameters are
// missing, draws nothing and the log says so; drawn markers say nothing.
TEST_F(AutoExTest, MarkersWithoutPointPatternsSaySo) {
  ExObject page(u"KvtSv1.AutoEx");
  ASSERT_GT(Load(page), 0);
  const struct {
    const char16_t* renderName;
    const char16_t* markers;
    const char* line;  // the log line's text, or null for none
  } cases[] = {
      {u"Squares", u"0,1,1,100,100,1,200,200,2", nullptr},
      {u"\\Squares", u"0,1,1,100,100,1", nullptr},  // a folder path names them too
      {u"Squares", u"0,1,1,100,100,1,200,200,7", "Markers: 1 of 2 have no point pattern of their key in the render parameters \"Squares\""},
      {u"Nowhere", u"0,1,1,100,100,1", "Markers: 1 of 1 not drawn: no render parameters titled \"Nowhere\""},
  };
  for (const auto& c : cases) {
    page.Call(u"SetMarkerRenderName", {Text(c.renderName)});
    page.Call(u"SetMarkers", {Text(c.markers), Int(0)});
    log.Clear();
    HandleSink sink;
    ASSERT_GT(page.Int(u"WriteImage", {sink.Arg()}), 0);
    std::string said;
    for (const std::string& l : log.Lines())
      if (l.find("Markers: ") != std::string::npos) said = l;
    if (c.line) EXPECT_NE(said.find(c.line), std::string::npos) << said;
    else EXPECT_EQ(said, "");
  }
}

TEST_F(AutoExTest, PicturesGoOnlyToHandlesTheHostOpened) {
  ExObject page(u"KvtSv1.AutoEx");
  ASSERT_GT(Load(page), 0);
  HandleSink sink;
  const int written = page.Int(u"WriteImage", {sink.Arg()});
  ASSERT_GT(written, 0);
  EXPECT_EQ(static_cast<size_t>(written), sink.bytes.size());
  DecodedPicture png;
  ASSERT_TRUE(DecodePng(sink.bytes, png));
  EXPECT_EQ(png.width, 400);
  EXPECT_EQ(png.height, 300);
  // Raw descriptors and numbers the host never opened are refused.
  for (int64_t foreign : {int64_t{0}, int64_t{1}, int64_t{2}, sink.handle + 1000}) {
    EXPECT_EQ(page.Int(u"WriteImage", {I8(foreign)}), 0) << foreign;
  }
  // A handle of another thread's page is refused too.
  int64_t other = 0;
  std::thread([&other] { other = AspHandleOpen([](const void*, size_t n) { return static_cast<int64_t>(n); }); })
      .join();
  EXPECT_EQ(page.Int(u"WriteImage", {I8(other)}), 0);
  AspHandleClose(other);
  // 256 colours: a palette picture.
  page.Put(u"ColorMode", Int(1));
  HandleSink palette;
  ASSERT_GT(page.Int(u"WriteImage", {palette.Arg()}), 0);
  DecodedPicture eight;
  ASSERT_TRUE(DecodePng(palette.bytes, eight));
  EXPECT_EQ(eight.colourType, 3);  // PNG_COLOR_TYPE_PALETTE: at most 256 entries
  page.Put(u"ColorMode", Int(3));
  HandleSink full;
  ASSERT_GT(page.Int(u"WriteImage", {full.Arg()}), 0);
  DecodedPicture rgb;
  ASSERT_TRUE(DecodePng(full.bytes, rgb));
  EXPECT_EQ(rgb.colourType, 2);
}

// What the positions and the route become for the painter by the area-scan
// mode: scan 3 with (0, 0) and (30, 40) is the square about the circle of
// radius 50; one position is nothing; a route takes the line's place.
TEST(AutoExHighlights, ThePositionsByTheirScanAndTheRouteOverThem) {
  const std::vector<_FPOINT> two = {{0, 0}, {30, 40}}, one = {{5, 5}}, route = {{1, 1}, {2, 2}, {3, 1}};
  const struct {
    const char* name;
    const std::vector<_FPOINT>& positions;
    int scan;
    const std::vector<_FPOINT>& route;
    size_t line, area;
    bool circle;
  } cases[] = {
      {"scan 1: a line", two, 1, {}, 2, 0, false},   {"scan 2: an area", two, 2, {}, 0, 2, false},
      {"scan 3: a circle", two, 3, {}, 0, 0, true},  {"scan 13 left as it is: nothing", two, 13, {}, 0, 0, false},
      {"one position: nothing", one, 3, {}, 0, 0, false}, {"a route takes the line's place", two, 1, route, 3, 0, false},
      {"a route beside an area", two, 2, route, 3, 2, false},
      {"a route of one point: none", two, 1, one, 2, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const AutoExHighlights h = AutoExHighlightsOf(c.positions, c.scan, c.route);
    EXPECT_EQ(h.line.size(), c.line);
    EXPECT_EQ(h.area.size(), c.area);
    EXPECT_EQ(h.hasCircle, c.circle);
  }
  const AutoExHighlights circle = AutoExHighlightsOf(two, 3, {});
  EXPECT_EQ(circle.circle.x1, -50);
  EXPECT_EQ(circle.circle.y1, -50);
  EXPECT_EQ(circle.circle.x2, 50);
  EXPECT_EQ(circle.circle.y2, 50);
  EXPECT_EQ(AutoExHighlightsOf(two, 1, route).line, route);
  // A route beside an area: the painter gets both (the route takes only the
  // line's place).
  AutoExHighlights both = AutoExHighlightsOf(two, 2, route);
  KvtPaint painter;
  AutoExHandHighlights(painter, both);
  EXPECT_EQ(painter.Session().HiliteLine(), &both.line);
  EXPECT_EQ(painter.Session().HiliteArea(), &both.area);
  EXPECT_EQ(painter.Session().HiliteMode(), 1);
}

// The pixels of the overlays are compared by the page test, where the
// module's drawers are installed; here the hand-over to the painter.
TEST_F(AutoExTest, PositionsRoutesAndMarksGoToThePainter) {
  ExObject page(u"KvtSv1.AutoEx");
  ASSERT_GT(page.Int(u"LoadKvtMgrEx", {Text(U16(WorldSample()).c_str()), Text(u""), Int(0)}), 0);
  page.Call(u"arrayPosAdd", {Num(-100), Num(-50)});
  page.Call(u"arrayPosAdd", {Num(100), Num(50)});
  int marks = 0;
  for (int scan : {1, 2, 3, 13, 0}) {
    page.Call(u"setAreaScan", {Int(scan)});
    EXPECT_EQ(page.Int(u"markAdd", {Int(0), Num(scan), Num(0), Int(0)}), ++marks);
    HandleSink sink;
    EXPECT_GT(page.Int(u"WriteImage", {sink.Arg()}), 0) << scan;
  }
  EXPECT_EQ(page.Int(u"markClear"), 0);
  EXPECT_TRUE(page.As<CKvtSvAutoEx>()->m_FlagMarks.empty());
}

TEST_F(AutoExTest, SearchesFollowTheirBits) {
  ExObject page(u"KvtSv1.AutoEx");
  ASSERT_GT(Load(page), 0);
  auto search = [&](const char16_t* value, int flags) {
    return page.Int(u"searchLayerItem", {Text(u"Cities"), Int(4), Text(u"POP"), Int(flags), Int(0), Text(value)});
  };
  auto ids = [&] {
    std::vector<int> out;
    for (const _ITEMID& i : page.As<CKvtSvAutoEx>()->m_SearchResults) out.push_back(i.ID);
    return out;
  };
  EXPECT_EQ(page.Int(u"searchLayerItem", {Text(u"Nowhere"), Int(4), Text(u"pop"), Int(0), Int(0), Text(u"3")}), -1);
  EXPECT_EQ(page.Int(u"searchLayerItem", {Text(u"Cities"), Int(4), Text(u"none"), Int(0), Int(0), Text(u"3")}), -1);
  EXPECT_EQ(search(u"42", 0), 0);
  EXPECT_TRUE(ids().empty());
  EXPECT_EQ(search(u"3", 0), 2);  // Alpha 1, Epsilon 5
  EXPECT_EQ(ids(), (std::vector<int>{1, 5}));
  EXPECT_EQ(search(u"9", 4), 3);  // added: 1, 3, 5 in ID order
  EXPECT_EQ(ids(), (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(search(u"5", 2), 0);  // within: nothing in both keeps the list
  EXPECT_EQ(ids(), (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(search(u"3", 2), 2);
  EXPECT_EQ(ids(), (std::vector<int>{1, 5}));
  EXPECT_EQ(page.Text(u"resultLayerItem", {Int(0), Int(0)}), u"3");
  EXPECT_EQ(page.Text(u"resultLayerItem", {Int(1), Int(10)}), u"Cities");
  EXPECT_EQ(page.Text(u"resultLayerItem", {Int(1), Int(12)}), u"5");
  EXPECT_EQ(page.Text(u"resultLayerItem", {Int(0), Int(21)}), u"100,100,100,100");
  EXPECT_EQ(page.Text(u"resultLayerItem", {Int(9), Int(0)}), u"");
  EXPECT_EQ(page.Text(u"GetresultLayerItemFieldName", {Int(0), Int(-1), Int(0)}), u"name\tpop\tw\t");
  EXPECT_EQ(page.Text(u"GetresultLayerItemData", {Int(1), Int(0), Int(1)}), u"Epsilon");
  EXPECT_EQ(page.Int(u"markSearchItem", {Int(0)}), 2);
  double x = 0, y = 0;
  VARIANT px, py;
  px.vt = py.vt = VT_BYREF | VT_R8;
  px.byref = &x;
  py.byref = &y;
  EXPECT_EQ(page.Int(u"markPos", {Int(2), px, py}), 1);
  EXPECT_EQ(x, 800);
  EXPECT_EQ(y, 610);
  EXPECT_EQ(page.Int(u"markPos", {Int(7), Int(0), Int(0)}), -1);
}

// Bit 1 of GetresultLayerItemData clears the value in the project every
// session shares: it waits until no other session reads the project, as
// every other change does.
TEST_F(AutoExTest, ClearingAValueWaitsForTheReadersOfTheProject) {
  ExObject page(u"KvtSv1.AutoEx");
  ASSERT_GT(Load(page), 0);
  ASSERT_EQ(page.Int(u"searchLayerItem", {Text(u"Cities"), Int(4), Text(u"pop"), Int(0), Int(0), Text(u"3")}), 2);
  auto* ex = page.As<CKvtSvAutoEx>();
  KvtMgr* project = ex->GetCurrentMgr();
  ASSERT_NE(project, nullptr);
  MgrCacheServ* cache = MgrCacheServ::Started();
  ASSERT_NE(cache, nullptr);
  const std::u16string before = page.Text(u"GetresultLayerItemData", {Int(0), Int(0), Int(1)});
  ASSERT_FALSE(before.empty());

  MgrProjectLock reader = cache->LockProject(project, MgrUse::kRead);  // another session's picture
  ASSERT_TRUE(reader.owns_lock());
  std::atomic<bool> cleared{false};
  std::thread page2([&] {
    page.Text(u"GetresultLayerItemData", {Int(0), Int(0), Int(2)});
    cleared = true;
  });
  for (int i = 0; i < 50 && !cleared; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(cleared.load()) << "the value was cleared while another session read the project";
  reader.unlock();
  page2.join();
  EXPECT_TRUE(cleared.load());
  EXPECT_EQ(page.Text(u"GetresultLayerItemData", {Int(0), Int(0), Int(1)}), u"");
}

TEST_F(AutoExTest, AreaFindsAndThePositionList) {
  ExObject page(u"KvtSv1.AutoEx");
  ASSERT_GT(Load(page), 0);
  page.Call(u"arrayPosAdd", {Num(700), Num(500)});
  page.Call(u"arrayPosAdd", {Num(900), Num(500)});
  EXPECT_EQ(page.Int(u"findLayerItemByArea", {Text(u"Cities"), Int(4), Int(0)}), -1);
  EXPECT_EQ(page.Int(u"setAreaScan", {Int(13)}), 3);
  EXPECT_EQ(page.Int(u"findLayerItemByCircle", {Text(u"Cities"), Int(4), Int(0)}), 3);
  page.Call(u"arrayPosAdd", {Num(900), Num(700)});
  page.Call(u"arrayPosAdd", {Num(700), Num(700)});
  EXPECT_EQ(page.Int(u"findLayerItemByArea", {Text(u"Cities"), Int(4), Int(0)}), 3);
  EXPECT_EQ(page.Int(u"getNumOfFindLayerItem"), 3);
  EXPECT_EQ(page.Text(u"GetfindLayerItem", {Int(0), Int(10)}), u"Cities");
  page.Call(u"clearFindLayerItem");
  EXPECT_EQ(page.Int(u"getNumOfFindLayerItem"), 0);
  page.Call(u"arrayPosReset");
  page.Call(u"arrayPosAdd", {Num(1.5), Num(2)});
  EXPECT_EQ(page.Text(u"arrayPosGetStr", {Int(2)}), u"2,1.5");
  EXPECT_EQ(page.Text(u"arrayPosGetStr", {Int(12)}), u"2,1.5");
  // 361 positions make an area.
  for (int i = 0; i < 360; ++i) page.Call(u"arrayPosAdd", {Num(i), Num(i)});
  EXPECT_EQ(page.Int(u"setAreaScan", {Int(13)}), 2);
}

namespace {

// The test project with "Shapes" (an arc from (100, 100) to (300, 100) and
// the square polygon 500..700) and "Degrees", points in degrees at
// (135, 35) and 500 m and 1500 m east of it.
std::string WriteShapesProject(const std::string& dir) {
  return WriteExProjectWith(dir, "shapes.kvt", [](KvtMgr& project) {
    KvtLayer* shapes = NewExLayer(u"Shapes", 1, _FRECT(0, 0, 1000, 750));
    LayerBuilder b(*shapes);
    b.Arc({{100, 100}, {300, 100}});
    b.Pol({b.Arc(SquareRing(500, 500, 200))});
    project.AddLayer(shapes);
    KvtLayer* degrees = NewExLayer(u"Degrees", 2, _FRECT(134.9, 34.9, 135.1, 35.1));
    LayerBuilder d(*degrees);
    // A degree of longitude at 35 N is about 91.3 km.
    for (double east : {0.0, 500.0, 1500.0}) d.Pnt(135 + east / 91290, 35);
    project.AddLayer(degrees);
  });
}

std::vector<_FPOINT> Positions(ExObject& page) { return page.As<CKvtSvAutoEx>()->m_ArrayPos; }

}  // namespace

// Marks of found arcs and polygons: an arc's label point, stored back into
// the arc with z 1; a polygon's inner point.
TEST_F(AutoExTest, MarksOfArcsAndPolygonsStandOnThem) {
  ExObject page(u"KvtSv1.AutoEx");
  ASSERT_GT(LoadProject(page, WriteShapesProject(dir)), 0);
  auto area = [&page](double x1, double y1, double x2, double y2) {
    page.Call(u"arrayPosReset");
    for (const auto& [x, y] : {std::pair{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}}) page.Call(u"arrayPosAdd", {Num(x), Num(y)});
  };
  area(50, 50, 350, 150);
  ASSERT_EQ(page.Int(u"findLayerItemByArea", {Text(u"Shapes"), Int(1), Int(1)}), 1);
  ASSERT_EQ(page.Int(u"markFindItem", {Int(0)}), 1);
  const _FLAGMARK arcMark = page.As<CKvtSvAutoEx>()->m_FlagMarks[0];
  EXPECT_EQ(arcMark.number, 1);
  EXPECT_DOUBLE_EQ(arcMark.pt.y, 100.0);
  EXPECT_GE(arcMark.pt.x, 100.0);
  EXPECT_LE(arcMark.pt.x, 300.0);
  const KvtLayer* shapes = page.As<CKvtSvAutoEx>()->GetCurrentMgr()->FindLayerByName(u"Shapes");
  ASSERT_NE(shapes, nullptr);
  EXPECT_EQ(shapes->GetArc(1)->CP.z, 1.0);
  EXPECT_EQ(shapes->GetArc(1)->CP.x, arcMark.pt.x);
  area(0, 0, 1000, 750);
  ASSERT_EQ(page.Int(u"findLayerItemByArea", {Text(u"Shapes"), Int(3), Int(1)}), 1);
  ASSERT_EQ(page.Int(u"markFindItem", {Int(0)}), 1);
  const _FLAGMARK polMark = page.As<CKvtSvAutoEx>()->m_FlagMarks[0];
  EXPECT_GT(polMark.pt.x, 500.0);
  EXPECT_LT(polMark.pt.x, 700.0);
  EXPECT_GT(polMark.pt.y, 500.0);
  EXPECT_LT(polMark.pt.y, 700.0);
}

// A circle needs its centre and a point on it. On a layer in degrees the
// radius is the ground distance of the two, and the positions become the
// closed outline through the points that distance east and north of the
// centre, 360 segments clockwise: its half heights and widths keep the
// ratio of a degree of longitude to one of latitude on the ellipsoid.
TEST_F(AutoExTest, ACircleInDegreesIsARoundOutlineOnTheGround) {
  ExObject page(u"KvtSv1.AutoEx");
  ASSERT_GT(LoadProject(page, WriteShapesProject(dir)), 0);
  page.Call(u"arrayPosAdd", {Num(135), Num(35)});
  EXPECT_EQ(page.Int(u"findLayerItemByCircle", {Text(u"Degrees"), Int(4), Int(0)}), -1);
  // Far from the layer's points in longitude and latitude, and near them
  // (last, for the scan below): each outline keeps the ratio where it lies.
  struct Centre {
    double lon, lat;
    int found;
  };
  for (const Centre c : {Centre{175.5, 62, 0}, Centre{-120.25, -40, 0}, Centre{3, 0.5, 0}, Centre{135, 35, 2}}) {
    SCOPED_TRACE(std::to_string(c.lon) + ", " + std::to_string(c.lat));
    page.Call(u"arrayPosReset", {});
    page.Call(u"arrayPosAdd", {Num(c.lon), Num(c.lat)});
    // GRS80: a degree of latitude is M and one of longitude N cos(phi) long.
    const double a = 6378137, e2 = 0.00669438002290, phi = c.lat * std::numbers::pi / 180;
    const double w = 1 - e2 * std::sin(phi) * std::sin(phi);
    const double m = a * (1 - e2) / std::pow(w, 1.5) * std::numbers::pi / 180,
                 n = a / std::sqrt(w) * std::cos(phi) * std::numbers::pi / 180;
    const double east = 1000.0 / n;  // about 1 km east
    page.Call(u"arrayPosAdd", {Num(c.lon + east), Num(c.lat)});
    EXPECT_EQ(page.Int(u"findLayerItemByCircle", {Text(u"Degrees"), Int(4), Int(0)}), c.found);  // 0 and 500 m
    const std::vector<_FPOINT> outline = Positions(page);
    ASSERT_EQ(outline.size(), 361u);
    EXPECT_DOUBLE_EQ(outline.front().x, outline.back().x);
    EXPECT_DOUBLE_EQ(outline.front().y, outline.back().y);
    double rx = 0, ry = 0;
    for (const _FPOINT& p : outline) rx = std::max(rx, p.x - c.lon), ry = std::max(ry, p.y - c.lat);
    EXPECT_NEAR(rx, east, east * 0.002);
    EXPECT_NEAR(ry / rx, n / m, n / m * 0.002);
    // Clockwise: the second position lies south of the first.
    EXPECT_LT(outline[1].y, outline[0].y);
  }
  EXPECT_EQ(page.Int(u"setAreaScan", {Int(13)}), 2);
}

TEST_F(AutoExTest, LayerListsAndSwitches) {
  ExObject page(u"KvtSv1.AutoEx");
  EXPECT_EQ(page.Text(u"getLayerList", {Int(0)}), u"");
  EXPECT_EQ(page.Int(u"layerDispFlag", {Text(u"Cities")}), -1);
  ASSERT_GT(Load(page), 0);
  EXPECT_EQ(page.Text(u"getLayerList", {Int(0)}), u"Base\tCities");
  EXPECT_EQ(page.Text(u"getLayerFieldList", {Text(u"Cities"), Int(4), Int(1)}), u"name\tpop\tw");
  EXPECT_EQ(page.Text(u"getDispModeList", {Int(0)}), u"");
  EXPECT_EQ(page.Int(u"setDispModeByName", {Text(u"Any"), Int(0)}), 0);
  EXPECT_EQ(page.Int(u"layerDispFlag", {Text(u"Cities")}), 1);
  EXPECT_EQ(page.Put(u"layerDispFlag", Int(0), {Text(u"Cities")}), S_OK);
  EXPECT_EQ(page.Int(u"layerDispFlag", {Text(u"Cities")}), 0);
  // Display-mode codes: 9 reads 1 while the second grid space is 0; 26 sets one bit.
  page.Put(u"dispModeLong", Int(0), {Int(9)});
  EXPECT_EQ(page.Int(u"dispModeLong", {Int(9)}), 1);
  page.Put(u"dispModeDouble", Num(250), {Int(1)});
  EXPECT_EQ(page.Int(u"dispModeLong", {Int(9)}), 0);
  page.Put(u"dispModeLong", Int(2), {Int(27)});
  page.Put(u"dispModeLong", Int(5), {Int(26)});
  EXPECT_EQ(page.Int(u"dispModeLong", {Int(26)}), 1);
  EXPECT_EQ(page.Int(u"dispModeLong", {Int(27)}), 1);
  EXPECT_EQ(page.Int(u"dispModeLong", {Int(11)}), 0);
  // Layer display records.
  page.Put(u"layerDispModeLong", Int(7), {Text(u"Cities"), Int(4), Int(0), Int(22)});
  EXPECT_EQ(page.Int(u"layerDispModeLong", {Text(u"Cities"), Int(4), Int(0), Int(22)}), 0);
  page.Put(u"layerDispModeLong", Int(300), {Text(u"Cities"), Int(4), Int(0), Int(42)});
  page.Put(u"layerDispModeStr", Text(u"0123456789012345678901234567890123456789"),
           {Text(u"Cities"), Int(4), Int(0), Int(0)});
  EXPECT_EQ(page.Text(u"layerDispModeStr", {Text(u"Cities"), Int(4), Int(0), Int(0)}),
            u"0123456789012345678901234567890");
  EXPECT_EQ(page.Int(u"layerDispModeLong", {Text(u"Cities"), Int(4), Int(0), Int(42)}), 300);
  EXPECT_EQ(page.Int(u"layerFieldFlag", {Text(u"Cities"), Int(4), Text(u"pop"), Int(4)}), -1);
  // The project's slot set holds its default slots: slot 0 shows until told
  // otherwise; a slot beyond the set answers -1.
  EXPECT_EQ(page.Int(u"wvecSlotDispFlag", {Int(0)}), 1);
  EXPECT_EQ(page.Int(u"wvecSlotDispFlag", {Int(40)}), -1);
}

TEST_F(AutoExTest, SmallMembers) {
  ExObject page(u"KvtSv1.AutoEx");
  EXPECT_EQ(page.Int(u"GetCoordKei"), 0);
  ASSERT_GT(Load(page), 0);
  EXPECT_EQ(page.Num(u"ResoMeterX"), 1.0);
  page.Put(u"KeyStr", Text(u"x"), {Text(u"a")});
  EXPECT_EQ(page.Text(u"KeyStr", {Text(u"a")}), u"x");
  page.Put(u"KeyStr", Text(u""), {Text(u"a")});
  EXPECT_EQ(page.Text(u"KeyStr", {Text(u"a")}), u"");
  EXPECT_FALSE(page.Int(u"gotoBookMark", {Int(5), Int(0)}));
  page.Call(u"logPrint", {Text(u"100%s")});
  EXPECT_TRUE(log.HasPrefix("ID:") && [&] {
    for (const std::string& l : log.Lines())
      if (l.size() > 6 && l.substr(l.size() - 6) == " 100%s") return true;
    return false;
  }());
  EXPECT_EQ(page.Text(u"getBookMarkList", {Int(0)}), u"");
}

TEST_F(AutoExTest, RoutesNeedANetwork) {
  ExObject page(u"KvtSv1.AutoEx");
  EXPECT_FALSE(page.Int(u"CanNetRoute", {Int(0)}));
  page.Call(u"clearNetRoute", {Int(0)});
  ASSERT_GT(Load(page), 0);
  EXPECT_EQ(page.Int(u"searchNetRoute", {Num(0), Num(0), Num(100), Num(100), Int(0)}), 0);
  for (int i = 1; i <= 3; ++i) page.Call(u"markAdd", {Int(i), Num(i * 100), Num(100), Int(0)});
  EXPECT_EQ(page.Text(u"tspNet", {Num(0), Num(0), Int(0)}), u"");
  EXPECT_EQ(page.As<CKvtSvAutoEx>()->m_FlagMarks.size(), 3u);
}

// A print hands the painter the object's display mode and says so at level 20.
TEST_F(AutoExTest, APrintLogsItsDisplayMode) {
  const int level = ServerDebugLevel();
  ServerSetDebugLevel(20);
  ExObject page(u"KvtSv1.AutoEx");
  ASSERT_GT(Load(page), 0);
  log.Clear();
  ASSERT_EQ(page.Int(u"printPDF", {Text(U16(dir + "/mode.pdf").c_str()), Num(1e5), Int(0), Num(60), Num(40), Int(0),
                                   Int(0x8000 + 20 * 65536), Text(u"")}),
            1);
  const KvtDispMode* mode = page.As<CKvtSvAutoEx>()->DispMode();
  ASSERT_NE(mode, nullptr);
  const std::string expect = "Print DispMode : " + Utf8(mode->GetTitle()) +
                             (mode->GetModeRecord()->QuickShape ? " Q(1)" : " Q(0)");
  int lines = 0;
  for (const std::string& l : log.Lines()) lines += l.find(expect) != std::string::npos ? 1 : 0;
  EXPECT_EQ(lines, 1) << expect;
  ServerSetDebugLevel(level);
}

TEST_F(AutoExTest, LaterMembersAnswerTheirFailure) {
  ExObject page(u"KvtSv1.AutoEx");
  ASSERT_GT(Load(page), 0);
  HandleSink sink;
  EXPECT_EQ(page.Int(u"printPDF", {Text(U16(dir + "/a.pdf").c_str()), Num(0), Int(0), Num(0), Num(0), Int(0),
                                   Int(0), Text(u"")}),
            0);
  EXPECT_TRUE(log.HasPrefix("ID:") && [&] {
    for (const std::string& l : log.Lines())
      if (l.find("svPrint.Init failed.") != std::string::npos) return true;
    return false;
  }());
  EXPECT_EQ(page.Int(u"MakeQShapePatButtonImage", {sink.Arg(), Int(9999), Int(24), Int(20), Int(0), Int(0)}), 0);
  EXPECT_TRUE(sink.bytes.empty());
  EXPECT_FALSE(std::filesystem::exists(dir + "/a.pdf"));
}

// printPDF hands the object's view to the print job: one A4 page drawn as
// an image and written by the PDF writer, a sound file by qpdf's check.
TEST_F(AutoExTest, PrintPdfWritesTheViewThroughThePrintJob) {
  if (!pdftest::Need("qpdf") || !pdftest::Need("pdfinfo")) return;
  ExObject page(u"KvtSv1.AutoEx");
  ASSERT_GT(Load(page), 0);
  const std::string out = dir + "/view.pdf";
  EXPECT_EQ(page.Int(u"printPDF", {Text(U16(out).c_str()), Num(1e8), Int(9), Num(210), Num(297), Int(0),
                                   Int(0x8000 + 100 * 65536), Text(u"World")}),
            1);
  ASSERT_TRUE(std::filesystem::exists(out));
  EXPECT_EQ(pdftest::StructureProblems(out), "");
  bool ok = false;
  const std::string info = RunTool({"pdfinfo", out}, "", ok);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(std::regex_search(info, std::regex("Pages:\\s+1\n"))) << info;
}

namespace {
// The map furniture's drawers (the highlights among them) as the module's
// start-up installs them, for the time of a test; the defaults found
// before come back afterwards.
class WithFurnitureDrawers {
public:
  WithFurnitureDrawers() {
    PaintDrawers furniture;
    RegisterFurnitureDrawers(furniture);
    for (size_t i = 0; i < kPaintOpCount; ++i)
      if (furniture.Has(static_cast<PaintOp>(i)))
        PaintDrawers::RegisterDefault(static_cast<PaintOp>(i), furniture.Entry(static_cast<PaintOp>(i)));
  }
  ~WithFurnitureDrawers() {
    for (size_t i = 0; i < kPaintOpCount; ++i)
      PaintDrawers::RegisterDefault(static_cast<PaintOp>(i), m_before.Entry(static_cast<PaintOp>(i)));
  }
  WithFurnitureDrawers(const WithFurnitureDrawers&) = delete;
  WithFurnitureDrawers& operator=(const WithFurnitureDrawers&) = delete;

private:
  const PaintDrawers m_before;
};
}  // namespace

// A printed page shows the page's positions as its pictures do: an area of
// the positions (area scan 2) is filled with the highlight brush (key 201).
TEST_F(AutoExTest, PrintedPagesShowThePositionsAsPicturesDo) {
  if (!pdftest::Need("pdftoppm")) return;
  WithFurnitureDrawers drawers;
  {
    KvtMgr project(1);
    int error = 0;
    ASSERT_TRUE(project.LoadFile(U16(path), &error)) << error;
    _POLBRUSH red;
    red.Range0 = red.Range1 = 201;
    red.Color = RGB(255, 0, 0);
    project.GetRenderParams()->AddPolBrushes(&red, 1, 0);
    ASSERT_TRUE(project.Save(U16(dir + "/highlight.kvt"), &error)) << error;
  }
  ExObject page(u"KvtSv1.AutoEx");
  ASSERT_GT(LoadProject(page, dir + "/highlight.kvt"), 0);
  for (const auto& [x, y] : {std::pair{200.0, 200.0}, {600.0, 200.0}, {600.0, 500.0}, {200.0, 500.0}})
    page.Call(u"arrayPosAdd", {Num(x), Num(y)});
  ASSERT_EQ(page.Int(u"setAreaScan", {Int(2)}), 2);
  auto reddish = [](uint32_t c) { return ((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) < 80 && (c & 0xFF) < 80; };
  HandleSink sink;
  ASSERT_GT(page.Int(u"WriteImage", {sink.Arg()}), 0);
  DecodedPicture picture;
  ASSERT_TRUE(DecodePng(sink.bytes, picture));
  int onScreen = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) onScreen += reddish(picture.Pixel(x, y));
  ASSERT_GT(onScreen, 1000) << "the picture shows the area";
  const std::string pdf = dir + "/positions.pdf";
  ASSERT_EQ(page.Int(u"printPDF", {Text(U16(pdf).c_str()), Num(page.Num(u"viewScaleDenomi")), Int(0), Num(160),
                                   Num(120), Int(0), Int(0x8000 + 96 * 65536), Text(u"Positions")}),
            1);
  const pdftest::Pixels printed = pdftest::Render(pdf, 96);
  ASSERT_GT(printed.width, 0);
  int onPaper = 0;
  for (int y = 0; y < printed.height; ++y)
    for (int x = 0; x < printed.width; ++x) onPaper += reddish(printed.At(x, y));
  EXPECT_GT(onPaper, 1000) << "the printed page shows the area";
}

// printPDF writes only inside the project's folder tree or the object's
// temporary folder: an absolute path elsewhere and a path climbing out with
// ".." are refused before anything is drawn, and nothing is written.
TEST_F(AutoExTest, PrintPdfWritesOnlyInsideTheProjectAndTemporaryFolders) {
  ExObject page(u"KvtSv1.AutoEx");
  ASSERT_GT(Load(page), 0);
  const std::string outside = TempDir("autoex-print-outside");
  const std::string escape = std::filesystem::path(dir).parent_path().string() + "/escape.pdf";
  std::filesystem::remove(escape);
  auto print = [&page](const std::u16string& target) {
    return page.Int(u"printPDF", {Text(target.c_str()), Num(1e8), Int(9), Num(60), Num(40), Int(0),
                                  Int(0x8000 + 20 * 65536), Text(u"")});
  };
  for (const std::u16string& target : {U16(outside + "/abs.pdf"), U16(dir + "/../escape.pdf"), std::u16string(u"..\\escape.pdf"),
                                       std::u16string(u"sub/../../escape.pdf"), std::u16string(u"/etc/kvt-print.pdf")}) {
    EXPECT_EQ(print(target), 0) << Utf8(target);
  }
  EXPECT_TRUE(std::filesystem::is_empty(outside));
  EXPECT_FALSE(std::filesystem::exists(escape));
  EXPECT_FALSE(std::filesystem::exists("/etc/kvt-print.pdf"));
  // A name relative to the project's folder, and the temporary folder once it is set.
  EXPECT_EQ(print(u"inside.pdf"), 1);
  EXPECT_TRUE(std::filesystem::exists(dir + "/inside.pdf"));
  page.Put(u"TempFolder", Text(U16(outside).c_str()));
  EXPECT_EQ(print(U16(outside + "/abs.pdf")), 1);
  EXPECT_TRUE(std::filesystem::exists(outside + "/abs.pdf"));
  // No temporary file is left beside the targets.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outside), std::filesystem::directory_iterator()), 1);
}

TEST_F(AutoExTest, SaveFileStaysInTheProjectFolder) {
  ExObject page(u"KvtSv1.AutoEx");
  EXPECT_EQ(page.Int(u"SaveFile", {Text(u""), Int(0)}), 0);
  ASSERT_GT(Load(page), 0);
  // The files carry their write times: pinned, so that two saves a second
  // apart are the same bytes.
  prjtest::PinTimes(true);
  EXPECT_EQ(page.Int(u"SaveFile", {Text(U16(dir + "/copy.kvt").c_str()), Int(0)}), 1);
  EXPECT_EQ(page.Int(u"SaveFile", {Text(U16(dir + "/copy2.kvt").c_str()), Int(0)}), 1);
  prjtest::PinTimes(false);
  EXPECT_EQ(SlurpFile(dir + "/copy.kvt"), SlurpFile(dir + "/copy2.kvt"));
  const std::string outside = TempDir("autoex-outside");
  EXPECT_EQ(page.Int(u"SaveFile", {Text(U16(outside + "/x.kvt").c_str()), Int(0)}), 0);
  EXPECT_FALSE(std::filesystem::exists(outside + "/x.kvt"));
  EXPECT_EQ(page.Int(u"SaveFile", {Text(u""), Int(0)}), 1);

  // Relative names are taken beside the project's own file (a copy saved
  // under another name does not move the project), and stay inside its folder.
  std::filesystem::create_directories(dir + "/sub");
  const struct {
    const char16_t* name;
    int saved;
    std::string file;
  } relative[] = {{u"../escaped.kvt", 0, dir + "/../escaped.kvt"},
                  {u"sub/../../escaped2.kvt", 0, dir + "/../escaped2.kvt"},
                  {u"rel.kvt", 1, dir + "/rel.kvt"},
                  {u"sub\\rel2.kvt", 1, dir + "/sub/rel2.kvt"},
                  {u"rel3.kvt", 1, dir + "/rel3.kvt"}};
  for (const auto& r : relative) {
    EXPECT_EQ(page.Int(u"SaveFile", {Text(r.name), Int(0)}), r.saved) << Utf8(r.name);
    EXPECT_EQ(std::filesystem::exists(r.file), r.saved == 1) << r.file;
  }
}

TEST(AutoExFurniture, IndexMapFitsIntoItsBox) {
  const struct {
    int w, h, width, height, dw, dh, x, y;
    double rx, ry;  // how much wider and higher the covered rectangle is
  } rows[] = {{200, 100, 400, 400, 400, 200, 0, 100, 1, 2}, {300, 300, 100, 50, 50, 50, 25, 0, 2, 1}};
  for (const auto& r : rows) {
    const IndexMapFit fit = FitIndexMap(r.w, r.h, r.width, r.height);
    EXPECT_EQ(fit.dw, r.dw);
    EXPECT_EQ(fit.dh, r.dh);
    EXPECT_EQ(fit.x, r.x);
    EXPECT_EQ(fit.y, r.y);
    const _FRECT out = IndexMapRect(_FRECT(100, 200, 300, 400), r.width, r.height, fit);
    EXPECT_DOUBLE_EQ(out.x2 - out.x1, 200 * r.rx);
    EXPECT_DOUBLE_EQ(out.y2 - out.y1, 200 * r.ry);
    EXPECT_DOUBLE_EQ((out.x1 + out.x2) / 2, 200);
    EXPECT_DOUBLE_EQ((out.y1 + out.y2) / 2, 300);
  }
}

// The index map fitted into its box on a transparent ground: a 60 x 40
// picture of four quarters, one of them in the ground's own colour, which
// turns transparent with the ground. The PNG bytes main writes: 64-bit FNV-1a.
TEST_F(AutoExTest, IndexMapPicture) {
  ExObject page(u"KvtSv1.AutoEx");
  ASSERT_GT(Load(page), 0);
  auto* index = new KvtImage;
  ASSERT_TRUE(KvtImage::Create(index, 60, 40, 24, 0, nullptr, 0));
  const COLORREF quarters[4] = {RGB(200, 30, 30), RGB(30, 160, 40), RGB(20, 40, 220), RGB(221, 221, 211)};
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) index->SetPixel(x, y, static_cast<int>(quarters[(y >= 20) * 2 + (x >= 30)]));
  page.As<CKvtSvAutoEx>()->GetCurrentMgr()->SetIndexMap(index);
  const struct {
    int width, height;
    uint64_t digest;
  } boxes[] = {{100, 100, 0x7572b5de61bd1ac8ull}, {90, 37, 0xd6671d7b04c59fbaull}, {240, 100, 0x4c905f8d544fc4d0ull}};
  for (const auto& b : boxes) {
    HandleSink sink;
    ASSERT_GT(page.Int(u"getIndexmapImage", {sink.Arg(), Int(b.width), Int(b.height), Int(0)}), 0);
    uint64_t digest = 14695981039346656037ull;
    for (const char c : sink.bytes) digest = (digest ^ static_cast<uint8_t>(c)) * 1099511628211ull;
    EXPECT_EQ(digest, b.digest) << b.width << " x " << b.height;
    DecodedPicture picture;
    ASSERT_TRUE(DecodePng(sink.bytes, picture));
    ASSERT_EQ(picture.width, b.width);
    ASSERT_EQ(picture.height, b.height);
    EXPECT_EQ(picture.colourType, 6);  // with alpha
    // The quarters' middles, in the fitted box of the picture's proportion.
    const IndexMapFit fit = FitIndexMap(60, 40, b.width, b.height);
    for (int q = 0; q < 3; ++q) {
      const int x = fit.x + fit.dw * (1 + 2 * (q % 2)) / 4, y = fit.y + fit.dh * (1 + 2 * (q / 2)) / 4;
      const COLORREF c = quarters[q];
      EXPECT_EQ(picture.Pixel(x, y), (GetRValue(c) << 16u) | (GetGValue(c) << 8u) | GetBValue(c)) << q;
    }
  }
}

// The scale bar at 1:25000 (the loaded view's scale) in 200 x 40 pixels.
constexpr uint64_t kScaleBarDigest = 0x3c8ae77e41efe380ull;

TEST_F(AutoExTest, ScaleBarImages) {
  ExObject page(u"KvtSv1.AutoEx");
  ASSERT_GT(Load(page), 0);
  HandleSink sink;
  ASSERT_GT(page.Int(u"getScalebarImage", {sink.Arg(), Num(0), Int(200), Int(40), Int(0)}), 0);
  DecodedPicture bar;
  ASSERT_TRUE(DecodePng(sink.bytes, bar));
  EXPECT_EQ(bar.width, 200);
  EXPECT_EQ(bar.height, 40);
  int darkInside = 0, darkOutside = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 200; ++x) {
      const uint32_t p = bar.Pixel(x, y);
      const bool dark = ((p >> 16) & 0xFF) < 100 && ((p >> 8) & 0xFF) < 100;
      (x >= 50 && x < 150 ? darkInside : darkOutside) += dark ? 1 : 0;
    }
  EXPECT_GT(darkInside, 20);
  EXPECT_EQ(darkOutside, 0);
  EXPECT_EQ(bar.Pixel(2, 2), 0xDCDCD2u);
  // The pixels main draws: 64-bit FNV-1a of the rows' red, green and blue.
  uint64_t digest = 14695981039346656037ull;
  for (const uint8_t b : bar.rgb) digest = (digest ^ b) * 1099511628211ull;
  EXPECT_EQ(digest, kScaleBarDigest);
  EXPECT_EQ(page.Int(u"getScalebarImage2", {Text(U16(dir + "/bar.png").c_str()), Num(25000), Int(200), Int(40),
                                            Int(0)}),
            1);
  DecodedPicture file;
  ASSERT_TRUE(DecodePng(SlurpFile(dir + "/bar.png"), file));
  EXPECT_EQ(file.width, 200);
  EXPECT_EQ(page.Int(u"getScalebarImage2", {Text(U16(dir + "/bar.GIF").c_str()), Num(25000), Int(200), Int(40),
                                            Int(0)}),
            1);
  EXPECT_EQ(SlurpFile(dir + "/bar.GIF").substr(0, 3), "GIF");
  // As GDAL reads them: the GIF's transparent entry is its magenta ground,
  // the PNG is red, green and blue (no alpha) on the grey ground.
  ASSERT_TRUE(ToolAvailable("gdalinfo") && ToolAvailable("gdallocationinfo")) << "GDAL's tools are needed";
  bool ran = false;
  const std::string gif = RunTool({"gdalinfo", dir + "/bar.GIF"}, "", ran);
  ASSERT_TRUE(ran) << gif;
  std::smatch nodata;
  ASSERT_TRUE(std::regex_search(gif, nodata, std::regex("NoData Value=(\\d+)"))) << gif;
  EXPECT_TRUE(std::regex_search(gif, std::regex("\n\\s*" + nodata[1].str() + ": 255,0,255,0\n"))) << gif;
  EXPECT_EQ(RunTool({"gdallocationinfo", "-valonly", dir + "/bar.GIF", "2", "2"}, "", ran), nodata[1].str() + "\n");
  const std::string png = RunTool({"gdalinfo", dir + "/bar.png"}, "", ran);
  ASSERT_TRUE(ran) << png;
  EXPECT_NE(png.find("Band 3 Block="), std::string::npos) << png;
  EXPECT_EQ(png.find("Band 4 Block="), std::string::npos) << png;
  EXPECT_EQ(RunTool({"gdallocationinfo", "-valonly", dir + "/bar.png", "2", "2"}, "", ran), "220\n220\n210\n");
  const std::string outside = TempDir("autoex-scalebar-outside");
  EXPECT_EQ(page.Int(u"getScalebarImage2", {Text(U16(outside + "/bar.png").c_str()), Num(25000), Int(200),
                                            Int(40), Int(0)}),
            0);
  EXPECT_FALSE(std::filesystem::exists(outside + "/bar.png"));
  // No index map in this project.
  EXPECT_EQ(page.Int(u"getIndexmapImage", {sink.Arg(), Int(100), Int(100), Int(0)}), 0);
  EXPECT_EQ(page.Text(u"getIndexmapRect", {Int(100), Int(100), Int(0)}), u"");
}

TEST(AutoExTable, TheThreeClassesRegisterAndUnregister) {
  HxTestDir dir;
  RegKeyTree tree(dir.Path("registry.txt"));
  ASSERT_EQ(ServerClasses().size(), 3u);
  ASSERT_EQ(ServerRegister(tree, u"/opt/kvt/KvtSv1.so"), S_OK);
  std::set<std::u16string> clsids;
  for (const ServerClassInfo& info : ServerClasses()) {
    EXPECT_TRUE(clsids.insert(info.clsid).second);
    EXPECT_EQ(tree.GetValue(std::u16string(u"Software\\Classes\\") + info.progId + u"\\CLSID", u""),
              std::u16string(info.clsid));
    CKvtSvAuto::Register();
    ExObject made(info.progId);
    EXPECT_TRUE(made.object) << Utf8(info.progId);
  }
  EXPECT_EQ(std::u16string(ServerClasses()[1].progId), u"KvtSv1.AutoEx");
  EXPECT_EQ(std::u16string(ServerClasses()[2].progId), u"KvtSv1.AutoRv");
  ASSERT_EQ(ServerUnregister(tree), S_OK);
  EXPECT_EQ(dir.Read("registry.txt").find("Classes"), std::string::npos);
}

namespace {

// The fixture with three display modes whose records for "\Cities" have the
// layer status 1, 2 and 0.
std::string WriteModesProject(const std::string& dir) {
  const std::string path = WriteExProject(dir, "modes.kvt");
  KvtMgr project(1);
  int error = 0;
  EXPECT_TRUE(project.LoadFile(U16(path), &error)) << error;
  const struct {
    const char16_t* title;
    int status;
  } modes[] = {{u"Show", 1}, {u"Hide", 2}, {u"Leave", 0}};
  for (const auto& m : modes) {
    auto* mode = new KvtDispMode;
    mode->SetTitle(m.title);
    LayerDispMode record;
    record.m_strTitle = u"\\Cities";
    record.m_nStatus = m.status;
    mode->AddLayerDispMode(record);
    project.AddDispMode(mode, 0);
  }
  EXPECT_TRUE(project.Save(U16(path), &error)) << error;
  return path;
}

}  // namespace

TEST_F(AutoExTest, DisplayModesByNameSetTheLayerSwitches) {
  const std::string modes = WriteModesProject(dir);
  ExObject page(u"KvtSv1.AutoEx");
  ASSERT_GT(LoadProject(page, modes), 0);
  EXPECT_EQ(page.Text(u"getDispModeList", {Int(0)}), u"Show,Hide,Leave");
  EXPECT_EQ(page.Int(u"setDispModeByName", {Text(u"hide"), Int(0)}), 0);  // letter case counts
  EXPECT_EQ(page.Int(u"setDispModeByName", {Text(u"Hide"), Int(0)}), 1);
  EXPECT_EQ(page.Int(u"layerDispFlag", {Text(u"Cities")}), 0);
  EXPECT_EQ(page.Int(u"setDispModeByName", {Text(u"Leave"), Int(0)}), 1);
  EXPECT_EQ(page.Int(u"layerDispFlag", {Text(u"Cities")}), 0);  // keeps the earlier switch
  EXPECT_EQ(page.Int(u"setDispModeByName", {Text(u"Show"), Int(0)}), 1);
  EXPECT_EQ(page.Int(u"layerDispFlag", {Text(u"Cities")}), 1);
  EXPECT_EQ(page.Text(u"layerDispRenderName", {Text(u"Cities"), Int(4)}), u"");
  page.Put(u"layerDispRenderName", Text(u"Squares"), {Text(u"Cities"), Int(4)});
  EXPECT_EQ(page.Text(u"layerDispRenderName", {Text(u"Cities"), Int(4)}), u"Squares");
  EXPECT_EQ(page.Text(u"layerDispRenderName", {Text(u"Nowhere"), Int(4)}), u"");
}

TEST_F(AutoExTest, MarkersDrawWithTheirPointPatterns) {
  ExObject page(u"KvtSv1.AutoEx");
  ASSERT_GT(Load(page), 0);
  page.Call(u"SetMarkerRenderName", {Text(u"Squares")});
  page.Call(u"AddMarker", {Num(500), Num(375), Int(2), Int(0)});
  page.Call(u"AddMarker", {Num(100), Num(100), Int(99), Int(0)});  // no such pattern: not drawn
  // Just left of the view's map box: left out, although its square would reach into the picture.
  const double left = page.Num(u"viewCx") - page.Num(u"viewDx") / 2;
  page.Call(u"AddMarker", {Num(left - 0.5), Num(page.Num(u"viewCy")), Int(2), Int(0)});
  HandleSink sink;
  ASSERT_GT(page.Int(u"WriteImage", {sink.Arg()}), 0);
  DecodedPicture png;
  ASSERT_TRUE(DecodePng(sink.bytes, png));
  EXPECT_EQ(png.Pixel(200, 150), 0x0000FFu);
  EXPECT_NE(png.Pixel(40, 260), 0x0000FFu);
  for (int x = 0; x < 3; ++x) EXPECT_NE(png.Pixel(x, 150), 0x0000FFu) << x;
  // A printed page of the same view leaves the markers out.
  if (pdftest::Need("pdftoppm")) {
    const std::string pdf = dir + "/marked.pdf";
    ASSERT_EQ(page.Int(u"printPDF", {Text(U16(pdf).c_str()), Num(page.Num(u"viewScaleDenomi")), Int(0), Num(160),
                                     Num(120), Int(0), Int(0x8000 + 96 * 65536), Text(u"")}),
              1);
    const pdftest::Pixels printed = pdftest::Render(pdf, 96);
    ASSERT_GT(printed.width, 40);
    int blue = 0;
    for (int y = printed.height / 2 - 20; y < printed.height / 2 + 20; ++y)
      for (int x = printed.width / 2 - 20; x < printed.width / 2 + 20; ++x) blue += printed.At(x, y) == 0x0000FFu;
    EXPECT_EQ(blue, 0);
  }
  page.Call(u"ResetMarker", {Int(0)});
  HandleSink none;
  ASSERT_GT(page.Int(u"WriteImage", {none.Arg()}), 0);
  ASSERT_TRUE(DecodePng(none.bytes, png));
  EXPECT_NE(png.Pixel(200, 150), 0x0000FFu);
}

namespace {

// The test project with two bookmarks: "North" in the root list, and "Hidden",
// with a display mode that hides "\Cities", in a nested list.
HxRotRect Turned(double cx, double cy, double width, double height, double angle) {
  HxRotRect view(cx, cy, width, height);
  view.angle = angle;
  return view;
}

std::string WriteBookMarkProject(const std::string& dir) {
  const std::string path = WriteExProject(dir, "marks.kvt");
  KvtMgr project(1);
  int error = 0;
  EXPECT_TRUE(project.LoadFile(U16(path), &error)) << error;
  KvtBookMarkList* marks = project.GetBookMarkList();
  marks->Add(u"North", Turned(10, 20, 200, 150, 30), nullptr, nullptr, u"");
  auto nested = std::make_unique<KvtBookMarkList>();
  auto* mode = new KvtDispMode;
  LayerDispMode record;
  record.m_strTitle = u"\\Cities";
  record.m_nStatus = 2;
  mode->AddLayerDispMode(record);
  nested->Add(u"Hidden", Turned(-5, 7, 40, 30, 0), nullptr, mode, u"");
  marks->AddList(nested.release());
  EXPECT_TRUE(project.Save(U16(path), &error)) << error;
  return path;
}

}  // namespace

TEST_F(AutoExTest, BookMarksMoveTheViewAndSetTheirDisplayMode) {
  ExObject page(u"KvtSv1.AutoEx");
  ASSERT_GT(LoadProject(page, WriteBookMarkProject(dir)), 0);
  EXPECT_EQ(page.Text(u"getBookMarkList", {Int(0)}), u"North\tHidden");
  ASSERT_EQ(page.Int(u"layerDispFlag", {Text(u"Cities")}), 1);

  // The rotation value becomes the page's rotation; the view keeps the output's proportions.
  EXPECT_TRUE(page.Int(u"gotoBookMark", {Int(0), Int(0)}));
  EXPECT_DOUBLE_EQ(page.Num(u"viewCx"), 10);
  EXPECT_DOUBLE_EQ(page.Num(u"viewCy"), 20);
  EXPECT_DOUBLE_EQ(page.Num(u"viewRot"), 30);
  EXPECT_NEAR(page.Num(u"viewDx") / page.Num(u"viewDy"), 400.0 / 300.0, 1e-9);
  EXPECT_EQ(page.Int(u"layerDispFlag", {Text(u"Cities")}), 1);

  // The nested bookmark is reached by the tree-wide index and brings its display mode.
  EXPECT_TRUE(page.Int(u"gotoBookMark", {Int(1), Int(0)}));
  EXPECT_DOUBLE_EQ(page.Num(u"viewCx"), -5);
  EXPECT_DOUBLE_EQ(page.Num(u"viewCy"), 7);
  EXPECT_DOUBLE_EQ(page.Num(u"viewRot"), 0);
  EXPECT_EQ(page.Int(u"layerDispFlag", {Text(u"Cities")}), 0);

  // Past the last one: FALSE, and the view stays.
  EXPECT_FALSE(page.Int(u"gotoBookMark", {Int(2), Int(0)}));
  EXPECT_DOUBLE_EQ(page.Num(u"viewCx"), -5);
}

TEST_F(AutoExTest, FramesAnswerTheirResolutionAndEpsgCode) {
  KvtLayer probe;
  probe.SetCoordType(2);
  probe.SetJgd(1);
  _COORDINFO degrees = probe.GetCoordInfo();
  const std::string geo = WriteFrameProject(dir, "geo.kvt", degrees, _FRECT(135, 34.5, 136, 35.5));
  ExObject page(u"KvtSv1.AutoEx");
  ASSERT_GT(LoadProject(page, geo), 0);
  EXPECT_EQ(page.Int(u"coordType"), 2);
  EXPECT_EQ(page.Int(u"coordStd"), 1);
  EXPECT_NEAR(page.Num(u"ResoMeterX"), 91288, 5);
  EXPECT_NEAR(page.Num(u"ResoMeterY"), 110941, 5);
  EXPECT_EQ(page.Int(u"GetAllArea", {Num(0), Num(0), Num(0), Num(0), Int(0)}), 4612);
  // A degree view keeps the picture's proportions in true lengths.
  double mx = 0, my = 0;
  const _FPOINT centre(135.5, 35);
  ASSERT_TRUE(probe.DegLengthToMeters(1.0, &mx, &my, &centre));
  EXPECT_NEAR(page.Num(u"viewDx") * mx / (page.Num(u"viewDy") * my), 400.0 / 300.0, 1e-3);

  KvtLayer zone9;
  zone9.SetCoordType(1);
  zone9.SetJgd(1);
  _COORDINFO plane = zone9.GetCoordInfo();
  plane.RectKei = 9;
  const std::string rect = WriteFrameProject(dir, "zone9.kvt", plane, _FRECT(-1000, -1000, 1000, 1000));
  ExObject zone(u"KvtSv1.AutoEx");
  ASSERT_GT(LoadProject(zone, rect), 0);
  EXPECT_EQ(zone.Int(u"GetCoordKei"), 9);
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  VARIANT out[4];
  double* where[4] = {&x1, &y1, &x2, &y2};
  for (int i = 0; i < 4; ++i) out[i].vt = VT_BYREF | VT_R8, out[i].byref = where[i];
  EXPECT_EQ(zone.Int(u"GetAllArea", {out[0], out[1], out[2], out[3], Int(2)}), 2451);
  EXPECT_NEAR(x1, 139.83, 0.05);  // zone 9's origin lies at 139 50' E, 36 N
  EXPECT_NEAR(y1, 35.99, 0.05);
}

// A quick-shape file not there yet is made where its name says below the
// project's folder, folders and all, whichever separator names them.
TEST_F(AutoExTest, ANewQuickShapeFileKeepsItsFolder) {
  std::filesystem::create_directories(dir + "/qs");
  const struct {
    const char16_t* name;
    std::string file;
  } rows[] = {{u"qs/sess-4.qshp", dir + "/qs/sess-4.qshp"},
              {u"qs\\sess-5.qshp", dir + "/qs/sess-5.qshp"},
              {u"sess-6.qshp", dir + "/sess-6.qshp"}};
  for (const auto& r : rows) {
    ExObject page(u"KvtSv1.AutoEx");
    ASSERT_GT(page.Int(u"LoadKvtMgrEx", {Text(U16(path).c_str()), Text(r.name), Int(0)}), 0);
    EXPECT_EQ(Utf8(page.As<CKvtSvAutoEx>()->m_QShape.cachedPath), r.file) << Utf8(r.name);
  }
}

// The object's own lines carry its serial in five digits; at level 20 the
// quick-shape file it took is named with the path it resolved to, and the
// set the cache holds for it takes the quick-shape title. Each object's
// start and end lines count the sessions of this class.
TEST_F(AutoExTest, ItsLogLinesNameTheSerialAndTheQuickShapeFileTaken) {
  const int level = ServerDebugLevel();
  ServerSetDebugLevel(20);
  auto line = [](uint32_t serial, const std::string& text) {
    char id[16];
    std::snprintf(id, sizeof id, "ID:%05u ", serial);
    return id + text;
  };
  auto sessions = [&](uint32_t serial, const char* what) {
    const std::string prefix = line(serial, std::string("CKvtSvAutoEx ") + what + "...<Sessions:");
    for (const std::string& l : log.Lines())
      if (l.rfind(prefix, 0) == 0 && l.back() == '>') return std::stoi(l.substr(prefix.size()));
    ADD_FAILURE() << "no line " << prefix;
    return -1;
  };
  uint32_t firstSerial = 0, secondSerial = 0;
  {
    ExObject first(u"KvtSv1.AutoEx");
    firstSerial = first.As<CKvtSvAutoEx>()->m_nSerial;
    const int before = sessions(firstSerial, "Start");
    {
      ExObject second(u"KvtSv1.AutoEx");
      auto* ex = second.As<CKvtSvAutoEx>();
      secondSerial = ex->m_nSerial;
      EXPECT_EQ(sessions(secondSerial, "Start"), before + 1);
      ASSERT_GT(second.Int(u"LoadKvtMgrEx", {Text(U16(path).c_str()), Text(u"marks.qs"), Int(0)}), 0);
      ASSERT_FALSE(ex->m_QShape.cachedPath.empty());
      EXPECT_EQ(std::filesystem::path(Utf8(ex->m_QShape.cachedPath)), std::filesystem::path(dir) / "marks.qs");
      EXPECT_TRUE(log.Has(line(secondSerial, "QShapeEX:marks.qs=>" + Utf8(ex->m_QShape.cachedPath) + " OK")));
      ASSERT_NE(ex->m_QShape.set, nullptr);
      EXPECT_EQ(ex->m_QShape.set->GetTitle(), u"クイックシェイプ");
    }
    EXPECT_TRUE(log.Has(line(secondSerial, "CKvtSvAutoEx OnFinalRelease...")));
    EXPECT_EQ(sessions(secondSerial, "End"), before);
  }
  ServerSetDebugLevel(level);
  EXPECT_GT(secondSerial, firstSerial);
}

TEST_F(AutoExTest, QuickShapeFilesComeFromTheProjectFolder) {
  ExObject page(u"KvtSv1.AutoEx");
  const std::string outside = TempDir("autoex-qshape-outside");
  { std::ofstream(outside + "/taken.qs") << "<KvtQShape/>"; }
  ASSERT_GT(page.Int(u"LoadKvtMgrEx", {Text(U16(path).c_str()), Text(u"marks.qs"), Int(0)}), 0);
  bool ok = false, refused = false;
  for (const std::string& l : log.Lines())
    ok |= l.find("QShapeEX:marks.qs=>") != std::string::npos && l.find(" OK") != std::string::npos;
  auto* ex = page.As<CKvtSvAutoEx>();
  EXPECT_TRUE(ok || ServerDebugLevel() < 20);
  EXPECT_FALSE(ex->m_QShape.cachedPath.empty());
  EXPECT_NE(Utf8(ex->m_QShape.cachedPath).find(dir), std::string::npos);
  // An existing file outside the project's folder is not taken: the object keeps a set of its own.
  ASSERT_GT(page.Int(u"LoadKvtMgrEx", {Text(U16(path).c_str()), Text(U16(outside + "/taken.qs").c_str()), Int(0)}),
            0);
  for (const std::string& l : log.Lines())
    refused |= l.find("taken.qs") != std::string::npos && l.find(" NG") != std::string::npos;
  EXPECT_TRUE(refused || ServerDebugLevel() < 20);
  EXPECT_TRUE(ex->m_QShape.cachedPath.empty());
  EXPECT_TRUE(ex->m_QShape.set);
}

namespace {
// Layers in folders: "Roads" at the root (the base layer), "Rivers" (hidden)
// in the folder "Base", "Lakes" in its sub-folder "Inner"; the roads' arc
// table has a field hidden from the window and one hidden from inquiries;
// a background project "Inset".
std::string WriteFolderProject(const std::string& dir) {
  KvtMgr project(1);
  auto layer = [](const char16_t* title, bool visible) {
    auto* l = new KvtLayer;
    l->SetTitle(title);
    l->SetCoordType(1);
    l->SetBounds(_FRECT(0, 0, 1000, 750));
    l->SetScaleDenomi(25000);
    l->SetVisible(visible ? TRUE : FALSE);
    return l;
  };
  KvtLayer* roads = layer(u"Roads", true);
  KvtDb* arcs = roads->GetDb(KIND_ARC);
  for (const char16_t* name : {u"width", u"secret", u"note"}) arcs->AddFieldNamed(kFtString, name, 0, 16);
  arcs->GetField(1)->Hide[kAutoExHideWin] = 1;
  arcs->GetField(2)->Hide[kAutoExHideInq] = 1;
  project.AddLayer(roads);
  KvtFolder<KvtLayer>* base = project.GetLayerFolder()->AddFolder(u"Base");
  KvtLayer* rivers = layer(u"Rivers", false);
  rivers->SetMgr(&project);
  base->Add(rivers);
  KvtLayer* lakes = layer(u"Lakes", true);
  lakes->SetMgr(&project);
  base->AddFolder(u"Inner")->Add(lakes);
  project.RebuildLayerList();
  project.SetBaseLayer(0, 1);
  auto* mode = new KvtDispMode;
  mode->SetTitle(u"Lakes off");
  LayerDispMode record;
  record.m_strTitle = u"\\Base\\Inner\\Lakes";  // the item path below the root
  record.m_nStatus = 2;
  mode->AddLayerDispMode(record);
  project.AddDispMode(mode, 0);
  auto* inset = new KvtMgr(nullptr, 1);
  inset->SetTitle(u"Inset");
  inset->SetVisible(FALSE);
  project.AddSubProject(inset);
  const std::string path = dir + "/folders.kvt";
  int error = 0;
  EXPECT_TRUE(project.Save(U16(path), &error)) << error;
  return path;
}

// The test project with an image catalogue whose first three levels are
// titled A, without images, and untitled and hidden (the other levels of
// the catalogue's sixteen hold no image), and
// a layer in the second vector slot, titled Wells.
std::string WriteCatalogueProject(const std::string& dir) {
  return WriteExProjectWith(dir, "catalogue.kvt", [&dir](KvtMgr& project) {
    CoordInfo frame;
    frame.SetCoordType(1);
    const _FPOINT corners[4] = {{0, 0}, {0, 750}, {1000, 750}, {1000, 0}};
    frame.SetCorners(corners);
    BITMAPINFOHEADER header{};
    header.biSize = 40, header.biWidth = 100, header.biHeight = 75, header.biPlanes = 1, header.biBitCount = 24;
    KvtWai* wai = project.GetWai();
    EXPECT_EQ(wai->GetLayerCount(), 16);
    for (int i = 0; i < 3; ++i) {
      KvtWaiLayer* level = wai->GetLayer(i);
      level->SetTitle(i == 0 ? u"A" : u"");
      if (i != 1) {
        EXPECT_GE(level->AddImage(U16(dir + "/sheet.png").c_str(), frame.GetCoordInfo(), header, 0), 0);
      }
      level->SetHide(i == 2 ? 1 : 0);
    }
    KvtLayer wells;
    wells.SetTitle(u"Wells");
    wells.SetCoordType(1);
    wells.SetCorners(corners);
    EXPECT_TRUE(wells.Save(U16(dir + "/wells.nav")));
    wells.SetPathName(U16(dir + "/wells.nav"));
    KvtWvecSlot* slot = project.GetWaLine()->GetSlot(1);
    EXPECT_EQ(slot->AddLayer(&wells, 0), 0);
    slot->SetTitle(u"Wells");
  });
}

}  // namespace

TEST_F(AutoExTest, CatalogueLevelsAndSlotsAreListedByPosition) {
  ExObject page(u"KvtSv1.AutoEx");
  EXPECT_EQ(page.Text(u"getWaiLevelList", {Int(0)}), u"");
  EXPECT_EQ(page.Int(u"waiLevelDispFlag", {Int(0)}), -1);
  ASSERT_GT(LoadProject(page, WriteCatalogueProject(dir)), 0);
  EXPECT_EQ(page.Text(u"getWaiLevelList", {Int(0)}), u"A,,\u30ec\u30d9\u30eb 3,,,,,,,,,,,,,");
  // A level's own Hide flag until the page sets an override; none beyond the catalogue.
  EXPECT_EQ(page.Int(u"waiLevelDispFlag", {Int(0)}), 1);
  EXPECT_EQ(page.Int(u"waiLevelDispFlag", {Int(2)}), 0);
  EXPECT_EQ(page.Int(u"waiLevelDispFlag", {Int(16)}), -1);
  page.Put(u"waiLevelDispFlag", Int(1), {Int(2)});
  EXPECT_EQ(page.Int(u"waiLevelDispFlag", {Int(2)}), 1);
  page.Put(u"waiLevelDispFlag", Int(1), {Int(16)});  // no such level: nothing kept
  EXPECT_EQ(page.Int(u"waiLevelDispFlag", {Int(16)}), -1);
  // One item a slot, the title only where the slot holds an entry.
  const std::u16string slots = page.Text(u"getWecSlotList", {Int(0)});
  EXPECT_EQ(std::count(slots.begin(), slots.end(), u','), 31) << Utf8(slots);
  EXPECT_EQ(slots.substr(0, 8), u",Wells,,");
}

// The layer list names layers below the root by their folders (no leading
// separator), bit 0 keeps the visible ones; the field list leaves out the
// fields hidden from the window or from inquiries unless bit 0 asks for all;
// background projects are listed and switched by title.
TEST_F(AutoExTest, LayerPathsFieldListsAndBackgroundProjects) {
  ExObject page(u"KvtSv1.AutoEx");
  ASSERT_GT(LoadProject(page, WriteFolderProject(dir)), 0);
  EXPECT_EQ(page.Text(u"getLayerList", {Int(0)}), u"Roads\tBase\\Rivers\tBase\\Inner\\Lakes");
  EXPECT_EQ(page.Text(u"getLayerList", {Int(1)}), u"Roads\tBase\\Inner\\Lakes");
  EXPECT_EQ(page.Text(u"getLayerFieldList", {Text(u"Roads"), Int(1), Int(0)}), u"width");
  EXPECT_EQ(page.Text(u"getLayerFieldList", {Text(u"Roads"), Int(1), Int(1)}), u"width\tsecret\tnote");
  EXPECT_EQ(page.Int(u"layerDispFlag", {Text(u"Base\\Inner\\Lakes")}), 1);
  EXPECT_EQ(page.Int(u"layerDispFlag", {Text(u"Rivers")}), 0);
  // A display mode's record names a layer by its item path from the root.
  EXPECT_EQ(page.Int(u"setDispModeByName", {Text(u"Lakes off"), Int(0)}), 1);
  EXPECT_EQ(page.Int(u"layerDispFlag", {Text(u"Base\\Inner\\Lakes")}), 0);
  EXPECT_EQ(page.Text(u"getBkMgrList", {Int(0)}), u"Inset");
  EXPECT_EQ(page.Int(u"bkMgrDispFlag", {Text(u"Inset")}), 0);
  EXPECT_EQ(page.Put(u"bkMgrDispFlag", Int(1), {Text(u"Inset")}), S_OK);
  EXPECT_EQ(page.Int(u"bkMgrDispFlag", {Text(u"Inset")}), 1);
  EXPECT_EQ(page.Int(u"bkMgrDispFlag", {Text(u"Nowhere")}), 0);
}

// A tip of the object's quick shapes (flags 4) is the memo of the element
// under the point, the first and the last of the set alike; one without a
// memo gives no tip.
TEST_F(AutoExTest, QuickShapeTipsAreTheMemoOfTheShapeUnderThePoint) {
  ExObject page(u"KvtSv1.AutoEx");
  ASSERT_GT(Load(page), 0);
  const std::u16string text =
      u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><KvtQShape>"
      u"<QShapeS Type=\"11\" uID=\"1\" Pos=\"200 200\"><QShapeMemo Type=\"1\">first</QShapeMemo></QShapeS>"
      u"<QShapeS Type=\"11\" uID=\"2\" Pos=\"600 500\"/>"
      u"<QShapeS Type=\"11\" uID=\"3\" Pos=\"800 300\"><QShapeMemo Type=\"1\">last</QShapeMemo></QShapeS>"
      u"</KvtQShape>";
  ASSERT_EQ(page.Int(u"addQShape", {Text(text.c_str()), Int(0)}), 3);
  const struct {
    double x, y;
    const char16_t* answer;
  } rows[] = {{200, 200, u"200\t200\tfirst"}, {600, 500, u""}, {800, 300, u"800\t300\tlast"}};
  for (const auto& r : rows)
    EXPECT_EQ(page.Text(u"getAttrTip", {Num(r.x), Num(r.y), Num(10), Int(4)}), r.answer) << r.x;
}

// The quick-shape members log through the object, with its serial, at
// their levels: at debug level 20 "setQShapeNew" is written, the text of
// "addQShape" (level 25) is not; at 25 both are.
TEST_F(AutoExTest, QuickShapeMembersLogThroughTheObject) {
  const int level = ServerDebugLevel();
  ExObject page(u"KvtSv1.AutoEx");
  ASSERT_GT(Load(page), 0);
  const uint32_t serial = page.As<CKvtSvAutoEx>()->m_nSerial;
  char id[16];
  std::snprintf(id, sizeof id, "ID:%05u ", serial);
  const std::u16string text =
      u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><KvtQShape><QShapeS Type=\"11\" uID=\"A\" Pos=\"1 2\"/></KvtQShape>";
  for (int debug : {20, 25}) {
    ServerSetDebugLevel(debug);
    log.Clear();
    EXPECT_NE(page.Int(u"setQShapeNew", {Int(0)}), 0) << debug;
    EXPECT_EQ(page.Int(u"addQShape", {Text(text.c_str()), Int(0)}), 1) << debug;
    EXPECT_TRUE(log.Has(std::string(id) + "setQShapeNew")) << debug;
    EXPECT_TRUE(log.Has(std::string(id) + "__NewQShape::QShape stand alone")) << debug;
    EXPECT_TRUE(log.HasPrefix(std::string(id) + "QShapeRender HASH:")) << debug;
    EXPECT_EQ(log.Has(std::string(id) + "addQShape nLen=" + std::to_string(text.size() * 2) + " Elm=1"), debug >= 25)
        << debug;
  }
  ServerSetDebugLevel(level);
}
