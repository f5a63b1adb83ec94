// The chart passes: which elements reach the chart, in which order, with
// which values, and the polls of the cancel test.
#include <gtest/gtest.h>

#include <memory>

#include "ElementScene.h"
#include "db/KvtChartDef.h"
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "render/paint/FeatureChart.h"
#include "util/HxConf.h"

namespace {
constexpr BYTE kChartGroup[4] = {1, 0, 0, 1};

// Records what the pass hands it; its rectangle is the 5-pixel box about the anchor.
class RecordingChart : public FeatureChart {
 public:
  int Build(const KvtChartDef*, int dpi, double sizeScale, double offsetScale, double, const RECT*) override {
    builds.push_back({dpi, sizeScale, offsetScale});
    return 1;
  }
  void SetValue(int item, double value) override { values.emplace_back(item, value); }
  int CalcRect(POINT anchor, const KvtTextBoxRecord*, RECT& out) override {
    out = RECT{anchor.x - 5, anchor.y - 5, anchor.x + 5, anchor.y + 5};
    return 1;
  }
  int Draw(PaintCanvas*, POINT anchor, const KvtTextBoxRecord*, int) override {
    drawn.push_back(anchor);
    return 1;
  }
  void Free() override { ++frees; }
  struct Built {
    int dpi;
    double size, offset;
  };
  std::vector<Built> builds;
  std::vector<std::pair<int, double>> values;
  std::vector<POINT> drawn;
  int frees = 0;
};

// A painter counting its cancel polls.
class PollCounter : public KvtPaint {
 public:
  int IsCancelled() override {
    ++polls;
    return KvtPaint::IsCancelled();
  }
  int polls = 0;
};

// Points with a value field V and a chart field of one pie item on V.
struct ChartScene : ElementScene {
  ChartScene() {
    value = AddField(KIND_PNT, kFtReal, u"V");
    chart = AddField(KIND_PNT, kFtChart, u"Chart");
    auto* def = new KvtChartDef;
    def->ChartKind = KvtChartDef::kPie;
    def->m_strFieldName.Add(u"V");
    def->m_nFieldIndex.Add(value);
    def->m_Colors.Add(0xFF);
    Table(KIND_PNT)->GetField(chart)->ChartDef.reset(def);
  }
  int Point(double x, double y, double v, uint32_t flags = 0) {
    const int id = build.Pnt(x, y);
    layer.GetPnt(id, 1)->Flag = flags;
    Table(KIND_PNT)->SetDouble(value, id, v);
    return id;
  }
  int value, chart;
};
}  // namespace

TEST(PaintCharts, ElementsReachTheChartByAscendingIdWithTheirValues) {
  HxConfSetTarget(u"@None");
  ChartScene s;
  s.Point(10, 10, 1.5);
  s.Point(20, 20, 2.5, 0x2);         // hidden
  s.Point(500, 30, 3.5);             // outside the view
  s.Point(40, 40, 4.5);
  s.Point(60, 60, 5.5, 0x10000000);  // drawn in the background colour: a white box
  RecordingChart chart;
  KvtPaint painter;
  s.Attach(painter);
  painter.SetFeatureChart(&chart);
  PatBlt(s.picture.dc, 0, 0, 100, 100, BLACKNESS);
  painter.DrawPointCharts(kChartGroup, 0);
  ASSERT_EQ(chart.builds.size(), 1u);
  EXPECT_EQ(chart.builds[0].dpi, 96);
  EXPECT_EQ(chart.values, (std::vector<std::pair<int, double>>{{0, 1.5}, {0, 4.5}, {0, 5.5}}));
  ASSERT_EQ(chart.drawn.size(), 2u);
  EXPECT_EQ(chart.drawn[0].x, 10);
  EXPECT_EQ(chart.drawn[1].x, 40);
  EXPECT_EQ(chart.frees, 1);
  EXPECT_EQ(s.picture.Pixel(60, 60), 0xFFFFFFu);
  EXPECT_EQ(s.picture.Pixel(62, 63), 0xFFFFFFu);
  EXPECT_EQ(s.picture.Pixel(40, 40), 0u);
}

// The display mode's attribute switch of the kind (byte 3 of its group:
// ArcAttrib, NodeAttrib, PntAttrib, PolAttrib) switches its charts too.
TEST(PaintCharts, TheKindsAttributeSwitchTurnsItsChartsOff) {
  HxConfSetTarget(u"@None");
  const struct {
    BYTE group[4];
    size_t drawn;
  } cases[] = {{{1, 0, 0, 1}, 1}, {{1, 0, 0, 0}, 0}, {{0, 0, 0, 1}, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.group[0]) << int(c.group[3]));
    ChartScene s;
    s.Point(10, 10, 1.5);
    RecordingChart chart;
    KvtPaint painter;
    s.Attach(painter);
    painter.SetFeatureChart(&chart);
    painter.DrawPointCharts(c.group, 0);
    EXPECT_EQ(chart.drawn.size(), c.drawn);
    EXPECT_EQ(chart.builds.size(), c.drawn);
  }
}

TEST(PaintCharts, UnionMembersOtherThanThePilotAreLeftOut) {
  HxConfSetTarget(u"@None");
  ChartScene s;
  for (int i = 1; i <= 3; ++i) s.Point(10 * i, 10 * i, i);
  const int u = s.build.Union(KIND_PNT, {1, 2});
  s.layer.GetUnion(KIND_PNT, u)->Pilot = 2;
  RecordingChart chart;
  KvtPaint painter;
  s.Attach(painter);
  PaintDispMode mode;
  mode.Union = 1;
  painter.SetDispMode(&mode);
  painter.BeginLayer(&s.layer);
  painter.SetFeatureChart(&chart);
  painter.DrawPointCharts(kChartGroup, 0);
  ASSERT_EQ(chart.drawn.size(), 2u);
  EXPECT_EQ(chart.drawn[0].x, 20);
  EXPECT_EQ(chart.drawn[1].x, 30);
}

TEST(PaintCharts, CancellationIsPolledEvery256Elements) {
  HxConfSetTarget(u"@None");
  ChartScene s;
  for (int i = 0; i < 600; ++i) s.Point(i % 100, i / 10, i);
  RecordingChart chart;
  PollCounter painter;
  s.Attach(painter);
  painter.SetFeatureChart(&chart);
  painter.polls = 0;
  painter.DrawPointCharts(kChartGroup, 0);
  EXPECT_EQ(painter.polls, 1 + 3);  // before the pass, then at IDs 1, 257 and 513
  EXPECT_EQ(chart.drawn.size(), 600u);
  // Cancelled: the pass does not start.
  painter.Cancel();
  chart.drawn.clear();
  painter.DrawPointCharts(kChartGroup, 0);
  EXPECT_TRUE(chart.drawn.empty());
}

TEST(PaintCharts, WithoutAChartNothingIsWalked) {
  ChartScene s;
  s.Point(10, 10, 1);
  PollCounter painter;
  s.Attach(painter);
  painter.polls = 0;
  painter.DrawPointCharts(kChartGroup, 0);
  painter.DrawArcCharts(kChartGroup, 0);
  painter.DrawPolygonCharts(kChartGroup, 0);
  EXPECT_EQ(painter.polls, 0);
}
