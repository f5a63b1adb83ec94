// "KvtSv1.AutoEx" and "KvtSv1.Auto" over a project whose slot set holds a
// road network: the slot list and switches, the slot drawn or left out of
// the next picture, shortest routes equal to the route search's own answer,
// and tours over the marks with their text.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "AutoExTestKit.h"
#include "AutoTestKit.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "platform/com/OleCoerce.h"
#include "project/KvtMgr.h"
#include "project/NetRoute.h"
#include "server/CKvtSvAutoEx.h"
#include "wide/KvtWaLine.h"
#include "wide/KvtWvecSlot.h"

using namespace autotest;
using namespace extest;

namespace {

constexpr double kStep = 250;  // the road grid: every 250 over (0, 0)-(1000, 750)

// A layer file of roads on a full grid, saved beside the project.
std::string WriteRoads(const std::string& folder) {
  KvtLayer roads;
  roads.SetTitle(u"roads");
  roads.SetCoordType(1);
  LayerBuilder b(roads);
  for (double y = 0; y <= 750; y += kStep)
    for (double x = 0; x < 1000; x += kStep) b.Arc({_FPOINT(x, y), _FPOINT(x + kStep, y)});
  for (double x = 0; x <= 1000; x += kStep)
    for (double y = 0; y < 750; y += kStep) b.Arc({_FPOINT(x, y), _FPOINT(x, y + kStep)});
  const _FPOINT corners[4] = {{0, 0}, {0, 750}, {1000, 750}, {1000, 0}};
  roads.SetCorners(corners);
  const std::string path = folder + "/roads.nav";
  roads.SetPathName(U16(path));
  EXPECT_TRUE(roads.Save(U16(path)));
  return path;
}

// The fixture project of the AutoEx tests with the roads in slot 0, named
// as the route searches look for it, and slot 2 holding them too but
// hidden by its own flag.
std::string WriteSlotProject(const std::string& folder) {
  const std::string path = WriteExProject(folder, "slots.kvt");
  const std::string roadsPath = WriteRoads(folder);
  KvtMgr project(1);
  int error = 0;
  EXPECT_TRUE(project.LoadFile(U16(path), &error)) << error;
  KvtWaLine* set = project.GetWaLine();
  EXPECT_NE(set, nullptr);
  if (!set) return path;
  KvtLayer roads;
  roads.SetTitle(u"roads");
  roads.SetPathName(U16(roadsPath));
  set->GetSlot(0)->SetTitle(u"@NetRoute@");
  EXPECT_EQ(set->GetSlot(0)->AddLayer(&roads, 0), 0);
  set->GetSlot(2)->SetTitle(u"Hidden roads");
  EXPECT_EQ(set->GetSlot(2)->AddLayer(&roads, 0), 0);
  set->GetSlot(2)->SetVisible(FALSE);
  EXPECT_TRUE(project.Save(U16(path), &error)) << error;
  return path;
}

class AutoExSlots : public ::testing::Test {
protected:
  void SetUp() override {
    dir = TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    path = WriteSlotProject(dir);
  }
  LogCapture log;
  std::string dir, path;
};

// Count of the picture's pixels that are not the white background.
int Inked(const DecodedPicture& picture) {
  int n = 0;
  for (size_t i = 0; i + 2 < picture.rgb.size(); i += 3)
    n += !(picture.rgb[i] == 255 && picture.rgb[i + 1] == 255 && picture.rgb[i + 2] == 255);
  return n;
}

double Manhattan(const _FPOINT& a, const _FPOINT& b) { return std::fabs(a.x - b.x) + std::fabs(a.y - b.y); }

}  // namespace

TEST_F(AutoExSlots, SlotListAndSwitches) {
  ExObject page(u"KvtSv1.AutoEx");
  EXPECT_EQ(page.Text(u"getWecSlotList", {Int(0)}), u"");
  EXPECT_EQ(page.Int(u"wvecSlotDispFlag", {Int(0)}), -1);
  ASSERT_GT(LoadProject(page, path), 0);
  const int slots = page.As<CKvtSvAutoEx>()->GetCurrentMgr()->GetWaLine()->GetSlotCount();
  ASSERT_GE(slots, 3);
  // One item per slot: the title of a slot with entries, else empty.
  std::u16string want = u"@NetRoute@,,Hidden roads";
  for (int i = 3; i < slots; ++i) want += u",";
  EXPECT_EQ(page.Text(u"getWecSlotList", {Int(0)}), want);
  // Without an override a slot answers its own visible flag.
  EXPECT_EQ(page.Int(u"wvecSlotDispFlag", {Int(0)}), 1);
  EXPECT_EQ(page.Int(u"wvecSlotDispFlag", {Int(2)}), 0);
  EXPECT_EQ(page.Int(u"wvecSlotDispFlag", {Int(slots)}), -1);
  EXPECT_EQ(page.Put(u"wvecSlotDispFlag", Int(1), {Int(2)}), S_OK);
  EXPECT_EQ(page.Int(u"wvecSlotDispFlag", {Int(2)}), 1);
  EXPECT_EQ(page.Put(u"wvecSlotDispFlag", Int(5), {Int(slots)}), S_OK);  // no slot: nothing stored
  EXPECT_EQ(page.Int(u"wvecSlotDispFlag", {Int(slots)}), -1);
}

// The slots are drawn when the display mode draws the line catalogue; a
// slot switched off by the page leaves the next picture.
TEST_F(AutoExSlots, SlotSwitchesShowInTheNextPicture) {
  ExObject page(u"KvtSv1.AutoEx");
  ASSERT_GT(LoadProject(page, path), 0);
  page.Put(u"dispModeLong", Int(1), {Int(5)});    // WaLine
  page.Put(u"dispModeLong", Int(1), {Int(200)});  // background arc lines
  auto picture = [&] {
    HandleSink sink;
    EXPECT_GT(page.Int(u"WriteImage", {sink.Arg()}), 0);
    DecodedPicture decoded;
    EXPECT_TRUE(DecodePng(sink.bytes, decoded));
    return Inked(decoded);
  };
  const int shown = picture();
  page.Put(u"wvecSlotDispFlag", Int(0), {Int(0)});
  const int hidden = picture();
  EXPECT_GT(shown, hidden + 300) << "the road grid of slot 0 leaves the picture";
  page.Put(u"wvecSlotDispFlag", Int(1), {Int(2)});  // the hidden slot shown by the page
  EXPECT_GT(picture(), hidden + 300);
}

// The first class's slot switches reach its pictures the same way.
TEST_F(AutoExSlots, FirstClassSlotSwitchesShowInTheNextPicture) {
  AutoObject page;
  page.Put(u"DataPath", Text(U16(dir).c_str()));
  page.Put(u"DataFileName", Text(u"slots.kvt"));
  page.Put(u"width", Int(400));
  page.Put(u"height", Int(300));
  page.Call(u"SetViewRect", {Num(0), Num(0), Num(1000), Num(750)});
  page.Call(u"SetDispMode", {Int(5), Int(1)});
  page.Call(u"SetDispMode", {Int(200), Int(1)});
  auto picture = [&] { return Inked(PagePicture(page)); };
  const int shown = picture();
  EXPECT_EQ(page.Call(u"SetWvecSlotDispFlag", {Int(0), Int(0)}).boolVal, VARIANT_TRUE);
  EXPECT_EQ(page.Call(u"GetWvecSlotDispFlag", {Int(0)}).lVal, 0);
  const int hidden = picture();
  EXPECT_GT(shown, hidden + 300);
  EXPECT_EQ(page.Call(u"SetWvecSlotDispFlag", {Int(2), Int(1)}).boolVal, VARIANT_TRUE);
  EXPECT_GT(picture(), hidden + 300);
}

// A route asked of the object equals the route search's own answer on the
// same project, network and snap tolerance.
// The project's key "NetRouteWvec" names the slot set of the road network
// instead of the setting's "@NetRoute@".
TEST_F(AutoExSlots, TheProjectKeyNamesTheRouteSlotSet) {
  KvtMgr project(1);
  ASSERT_TRUE(project.LoadFile(U16(path)));
  ASSERT_NE(project.GetWaLine(), nullptr);
  project.GetWaLine()->GetSlot(0)->SetTitle(u"Main roads");
  int error = 0;
  const std::string renamed = dir + "/renamed.kvt";
  ASSERT_TRUE(project.Save(U16(renamed), &error)) << error;
  project.SetKey(u"NetRouteWvec", u"Main roads");
  const std::string keyed = dir + "/keyed.kvt";
  ASSERT_TRUE(project.Save(U16(keyed), &error)) << error;
  {
    ExObject page(u"KvtSv1.AutoEx");
    ASSERT_GT(LoadProject(page, renamed), 0);
    EXPECT_FALSE(page.Int(u"CanNetRoute", {Int(0)}));  // no slot set titled "@NetRoute@"
    EXPECT_EQ(page.Int(u"searchNetRoute", {Num(10), Num(10), Num(260), Num(10), Int(0)}), 0);
  }
  ExObject page(u"KvtSv1.AutoEx");
  ASSERT_GT(LoadProject(page, keyed), 0);
  EXPECT_TRUE(page.Int(u"CanNetRoute", {Int(0)}));
  EXPECT_TRUE(page.Int(u"checkNetRoutePos", {Num(260), Num(10), Int(0)}));
}

TEST_F(AutoExSlots, RoutesEqualTheRouteSearch) {
  ExObject page(u"KvtSv1.AutoEx");
  ASSERT_GT(LoadProject(page, path), 0);
  CKvtSvAutoEx* object = page.As<CKvtSvAutoEx>();
  EXPECT_TRUE(page.Int(u"CanNetRoute", {Int(0)}));
  EXPECT_TRUE(page.Int(u"checkNetRoutePos", {Num(260), Num(10), Int(0)}));
  EXPECT_FALSE(page.Int(u"checkNetRoutePos", {Num(375), Num(1400), Int(0)}));

  KvtMgr project(1);
  ASSERT_TRUE(project.LoadFile(U16(path)));
  NetRoute direct;
  ASSERT_EQ(direct.Open(&project, u"", u"", 0), 1);
  // 1 cm at 96 dpi over a view of 2.5 map units a pixel.
  direct.SetPoint(_FPOINT(37.795275590551185 * 2.5, 37.795275590551185 * 2.5));
  const std::array<std::array<double, 4>, 3> trips = {{{10, 10, 990, 740}, {500, 240, 260, 510}, {0, 0, 0, 750}}};
  for (const auto& t : trips) {
    double want = 0;
    const int code = direct.Search(_FPOINT(t[0], t[1]), _FPOINT(t[2], t[3]), &want, nullptr, nullptr);
    ASSERT_EQ(code, 1);
    double length = -1;
    VARIANT out;
    out.vt = VT_BYREF | VT_R8;
    out.byref = &length;
    EXPECT_EQ(page.Int(u"searchNetRouteEx", {Num(t[0]), Num(t[1]), Num(t[2]), Num(t[3]), out, Int(0)}), code);
    EXPECT_NEAR(length, want, 1e-9);
    const HxArray<_FPOINT>& got = object->m_pRoute->GetRoutePoints();
    const HxArray<_FPOINT>& expect = direct.GetRoutePoints();
    ASSERT_EQ(got.GetSize(), expect.GetSize());
    for (int i = 0; i < got.GetSize(); ++i) {
      EXPECT_NEAR(got[i].x, expect[i].x, 1e-9);
      EXPECT_NEAR(got[i].y, expect[i].y, 1e-9);
    }
    direct.ClearRoutePoints();
    EXPECT_EQ(page.Int(u"searchNetRoute", {Num(t[0]), Num(t[1]), Num(t[2]), Num(t[3]), Int(0)}), code);
  }
  // A start far from every road (the snap widens up to four times 1 cm).
  EXPECT_EQ(page.Int(u"searchNetRoute", {Num(375), Num(1400), Num(990), Num(740), Int(0)}), -2);
  // The route stays until cleared.
  ASSERT_EQ(page.Int(u"searchNetRoute", {Num(10), Num(10), Num(990), Num(740), Int(0)}), 1);
  EXPECT_GE(object->m_pRoute->GetRoutePoints().GetSize(), 2);
  page.Call(u"clearNetRoute", {Int(0)});
  EXPECT_EQ(object->m_pRoute->GetRoutePoints().GetSize(), 0);
}

// A tour from the start through marks 1 to 3: the leg count, then for each
// leg the mark it begins at and its length; the route becomes the position
// line and the start a mark numbered 0 that the next tour replaces.
TEST_F(AutoExSlots, ToursOverTheMarks) {
  ExObject page(u"KvtSv1.AutoEx");
  ASSERT_GT(LoadProject(page, path), 0);
  CKvtSvAutoEx* object = page.As<CKvtSvAutoEx>();
  const std::vector<_FPOINT> stops = {{1000, 750}, {250, 500}, {750, 0}, {500, 750}};
  for (size_t i = 0; i < 3; ++i)
    page.Int(u"markAdd", {Int(static_cast<int>(i) + 1), Num(stops[i].x), Num(stops[i].y), Int(0)});
  EXPECT_EQ(page.Text(u"tspNet", {Num(0), Num(0), Int(0)}), u"");  // fewer than 4 marks
  EXPECT_EQ(object->m_FlagMarks.size(), 3u);
  page.Int(u"markAdd", {Int(0), Num(stops[3].x), Num(stops[3].y), Int(0)});  // numbered 4
  for (int round = 0; round < 2; ++round) {
    const std::u16string text = page.Text(u"tspNet", {Num(0), Num(0), Int(0)});
    const std::string t = Utf8(text);
    ASSERT_TRUE(std::regex_match(t, std::regex("5(,[0-9]+,[0-9]+){5}"))) << t;
    std::vector<int> values;
    for (size_t at = 0; at < t.size();) {
      const size_t comma = t.find(',', at);
      values.push_back(std::stoi(t.substr(at, comma - at)));
      at = comma == std::string::npos ? t.size() : comma + 1;
    }
    ASSERT_EQ(values.size(), 11u);
    EXPECT_EQ(values[1], 0);  // the first leg begins at the start
    std::vector<int> marks;
    int total = 0;
    for (int leg = 0; leg < 5; ++leg) {
      if (leg > 0) marks.push_back(values[1 + 2 * leg]);
      total += values[2 + 2 * leg];
    }
    std::sort(marks.begin(), marks.end());
    EXPECT_EQ(marks, (std::vector<int>{1, 2, 3, 4}));
    // On a full grid the road distance is the Manhattan distance; the best
    // order of four stops by trying them all.
    const std::vector<_FPOINT>& all = stops;
    std::vector<int> order = {0, 1, 2, 3};
    double best = 1e300;
    do {
      double d = Manhattan(_FPOINT(0, 0), all[order[0]]);
      for (int k = 1; k < 4; ++k) d += Manhattan(all[order[k - 1]], all[order[k]]);
      d += Manhattan(all[order[3]], _FPOINT(0, 0));
      best = std::min(best, d);
    } while (std::next_permutation(order.begin(), order.end()));
    EXPECT_NEAR(total, best, 5);
    // The start mark numbered 0 comes first; the stops keep their numbers.
    ASSERT_EQ(object->m_FlagMarks.size(), 5u);
    EXPECT_EQ(object->m_FlagMarks[0].number, 0);
    EXPECT_EQ(object->m_nAreaScan, 1);
    EXPECT_GE(object->m_ArrayPos.size(), 2u);
  }
  // A stop without a road near it: the tour's code, the positions kept.
  const std::vector<_FPOINT> before = object->m_ArrayPos;
  page.Int(u"markAdd", {Int(9), Num(375), Num(1400), Int(0)});
  EXPECT_EQ(page.Text(u"tspNet", {Num(0), Num(0), Int(0)}), u"-6");
  EXPECT_EQ(object->m_ArrayPos.size(), before.size());
}
