// The export painter's grid: the degree steps with the export's 20 minutes,
// the label levels of a family of lines, the label texts and anchors, and
// the plane grid drawn on a page: lines only in a direction whose spacing
// reaches 10 mm, crosses without labels, labels at both ends of each line.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "PlaneLayer.h"
#include "coord/ToolRunner.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerDisp.h"
#include "project/KvtDispMode.h"
#include "project/KvtDispModeRecords.h"
#include "project/KvtMgr.h"
#include "render/export/KvtAuxPaint.h"
#include "render/export/RecordingDev.h"
#include "render/paint/drawers/GridAxis.h"
#include "render/paint/drawers/GridDrawer.h"
#include "style/RenderParams.h"
#include "util/HxConf.h"

namespace {

struct GridPage {
  KvtMgr project{1};
  RecordingDev dev;
  KvtAuxPaint paint;
  // A plane layer of 100 x 100 map units on a 100 x 100 mm page, nothing
  // of it drawn but the grid of the given spacing; without `pen` the render
  // parameters have no grid pen.
  // degrees: a layer in degrees (135..136, 35..36) under a view of 0.05 x 0.05 degrees at its middle.
  // paper: a sheet of 200 x 200 mm at 1:500 (a sheet millimetre is half a map unit).
  explicit GridPage(double sx, double sy, int cross, int coord, bool pen = true, bool degrees = false,
                    bool paper = false) {
    auto owned = TestPlaneLayer(u"Sheet");
    if (degrees) {
      owned->SetCoordType(2);
      owned->SetJgd(1);
      owned->SetBounds(_FRECT(135, 35, 136, 36));
    }
    if (paper) {
      _COORDINFO sheet = owned->GetCoordInfo();
      sheet.CoordType = 3;
      sheet.PaperSize.x = sheet.PaperSize.y = 200;
      sheet.PaperScaleDenomi = 500;
      sheet.PaperResolution.x = sheet.PaperResolution.y = 1;
      owned->SetCoordInfo(sheet);
    }
    for (int bk = 0; bk < 2; ++bk) {
      LayerDisp* nodes = owned->GetLayerDisp(KIND_NODE, bk);
      nodes->LDShape[0] = nodes->LDShape[1] = nodes->LDShape[2] = 0;
    }
    project.AddLayer(owned.release());
    project.SetBaseLayer(0, 1);
    if (!pen && project.GetRenderParams()) project.GetRenderParams()->RemoveAllArcPens();
    if (pen) {
      auto* rp = new RenderParams;
      rp->SetTitle(u"System");
      _ARCPEN p;
      p.Range0 = p.Range1 = cross ? 144 : 143;
      p.Color = 0x808080;
      p.Width = 0.1f;
      rp->AddArcPens(&p, 1, 0);
      project.SetRenderParams(rp);  // the project's own, which it keeps
    }
    auto mode = std::make_unique<KvtDispMode>();
    mode->SetTitle(u"Grid");
    _DISPMODE* m = mode->GetModeRecord();
    m->Grid = 1, m->GridCross = static_cast<uint8_t>(cross), m->GridCoord = static_cast<uint8_t>(coord);
    m->GridAuto = static_cast<uint8_t>(sx == 0 && sy == 0);
    m->GridSpace = _FPOINT(sx, sy, 0);
    m->Foreground.Frame = m->Background.Frame = 0;
    KvtDispMode* made = mode.get();
    project.AddDispMode(mode.release(), 1);
    project.SetDispMode(made);
    const HxRotRect view = degrees ? HxRotRect(135.5, 35.5, 0.05, 0.05) : HxRotRect(50, 50, 100, 100);
    const _FRECT page(0, 0, 100, 100);
    EXPECT_TRUE(paint.Attach(&dev, &project, &view, &page, &page, 0.0, 72, 25000, 0.0));
    std::vector<_KvtPaintDrawOrder> order(1);
    order[0].ID = 2;
    paint.SetDrawOrder(order);
    EXPECT_EQ(paint.Paint(), 1);
  }
  std::vector<const RecordedCall*> Of(const std::string& op) const {
    std::vector<const RecordedCall*> out;
    for (const auto& c : dev.calls)
      if (c.op == op) out.push_back(&c);
    return out;
  }
};

}  // namespace

TEST(AuxGrid, DegreeStepsOfTheExport) {
  const struct {
    double raw, step, raster;
  } cases[] = {
      {0.004, 15.0 / 3600, 15.0 / 3600},  // 14.4 seconds
      {0.3, 20.0 / 60, 15.0 / 60},        // 18 minutes: the export has 20
      {0.7, 30.0 / 60, 30.0 / 60},
      {3.5, 5, 5},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(GridStepDms(c.raw, true), c.step, 1e-12) << c.raw;
    EXPECT_NEAR(GridStepDms(c.raw), c.raster, 1e-12) << c.raw;
  }
}

TEST(AuxGrid, LabelLevelsPickTheRoundValues) {
  std::vector<double> values;
  for (int i = 0; i <= 50; ++i) values.push_back(i * 100.0);
  const GridLabelCut cut = GridLabelLevels(values, 100);
  EXPECT_EQ(cut.levels[0], 27);
  EXPECT_EQ(cut.levels[10], 1);
  EXPECT_EQ(cut.levels[20], 2);
  EXPECT_EQ(cut.levels[30], 1);
  EXPECT_EQ(cut.levels[5], 0);
  EXPECT_EQ(cut.threshold, 1);
  std::vector<double> labelled;
  for (size_t i = 0; i < values.size(); i += static_cast<size_t>(cut.stride))
    if (cut.levels[i] >= cut.threshold) labelled.push_back(values[i]);
  EXPECT_EQ(labelled, (std::vector<double>{0, 1000, 2000, 3000, 4000, 5000}));

  const GridLabelCut few = GridLabelLevels({0, 100, 200, 300, 400, 500, 600, 700, 800, 900}, 100);
  EXPECT_EQ(few.threshold, 0);
  EXPECT_EQ(few.stride, 1);
}

TEST(AuxGrid, LabelTextsAndAnchors) {
  EXPECT_EQ(GridLabelText(kAxisDegrees, 135.5, 0.5, false, true), u"135:30");
  EXPECT_EQ(GridLabelText(kAxisDegrees, 136, 2, false, true), u"136");
  EXPECT_EQ(GridLabelText(kAxisDegrees, -135.5, 0.5, false, true), u"135:30");
  const _FRECT page(0, 0, 100, 80);
  const struct {
    _FPOINT end;
    int align;
  } cases[] = {{{100, 40}, 2}, {{50, 0}, 8}, {{98.5, 1}, 10}, {{50, 40}, 0}, {{0, 80}, 0}};
  for (const auto& c : cases) {
    int align = -1;
    const _FPOINT at = KvtAuxPaint::GridLabelAnchor(c.end, page, align);
    EXPECT_EQ(align, c.align) << c.end.x << "," << c.end.y;
    EXPECT_EQ(at.x, c.end.x);
    EXPECT_EQ(at.y, c.end.y);
  }
}

TEST(AuxGrid, PlaneGridOnThePage) {
  HxConfSetTarget(u"@None");
  {
    SCOPED_TRACE("x every 12 mm, y every 8 mm: only the lines of constant x");
    GridPage g(12, 8, 0, 0);
    const auto lines = g.Of("polyline");
    ASSERT_FALSE(lines.empty());
    int vertical = 0;
    for (const auto* l : lines) {
      ASSERT_EQ(l->pts.size(), 2u);
      EXPECT_NEAR(l->pts[0].x, l->pts[1].x, 1e-9);
      EXPECT_NEAR(std::fmod(l->pts[0].x + 1200, 12), 0, 1e-6);
      ++vertical;
    }
    EXPECT_EQ(vertical, 9);  // 0, 12, ..., 96 on the page
    EXPECT_EQ(g.paint.GridSpaceUsed().x, 12);
    EXPECT_EQ(g.paint.GridSpaceUsed().y, 0);
  }
  {
    SCOPED_TRACE("labels at both ends of each line");
    GridPage g(20, 20, 0, 1);
    const auto texts = g.Of("text");
    // Lines at 0, 20, ..., 100 each way; a line on the page's edge shows no length across it.
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.size() % 2, 0u);
    bool bottomRight = false;
    for (const auto* t : texts)
      if (t->text == u"40" && std::abs(t->pts[0].x - 100) < 1e-9) bottomRight = (t->align & 2) != 0;
    EXPECT_TRUE(bottomRight) << "the line y = 40 is labelled right-aligned at the right edge";
  }
  {
    SCOPED_TRACE("crosses without labels");
    GridPage g(20, 20, 1, 1);
    EXPECT_TRUE(g.Of("text").empty());
    EXPECT_FALSE(g.Of("polyline").empty());
    // Arms of VertexMetric (2.5 mm) through each grid point; those on the page's edges are cut there.
    int whole = 0;
    for (const auto* l : g.Of("polyline")) {
      const double len = std::hypot(l->pts[1].x - l->pts[0].x, l->pts[1].y - l->pts[0].y);
      if (std::abs(len - 2.5) < 1e-6) ++whole;
      else EXPECT_NEAR(len, 1.25, 1e-6);
    }
    // Both arms whole at the 4 x 4 points inside, one at the 16 points on the edges.
    EXPECT_EQ(whole, 2 * 16 + 16);
  }
  {
    SCOPED_TRACE("no pen entry: nothing");
    GridPage g(20, 20, 0, 1, false);
    EXPECT_TRUE(g.Of("polyline").empty());
    EXPECT_TRUE(g.Of("text").empty());
  }
}

// In a frame in degrees the automatic spacing is a round step of degrees,
// minutes or seconds along x, and a y spacing below a degree takes the x
// spacing: the graticule is square in degrees.
TEST(AuxGrid, DegreeGraticuleIsSquareInDegrees) {
  HxConfSetTarget(u"@None");
  GridPage g(0, 0, 0, 0, true, true);
  const _FPOINT used = g.paint.GridSpaceUsed();
  ASSERT_GT(used.x, 0);
  EXPECT_LT(used.x, 1);
  EXPECT_EQ(used.y, used.x);
  EXPECT_NEAR(used.x, GridStepDms(used.x, true), 1e-12) << "a step of the degree steps";
  EXPECT_FALSE(g.Of("polyline").empty());
}

// A grid line whose visible part is 10 page units or shorter gets no label;
// a longer one a label at each end.
TEST(AuxGrid, ShortVisibleLinesGetNoLabel) {
  HxConfSetTarget(u"@None");
  RecordingDev dev;
  KvtAuxPaint paint;
  paint.AttachDevice(&dev, HxRotRect(50, 50, 100, 100), _FRECT(0, 0, 100, 100), 0, 72, 25000);
  std::vector<KvtAuxPaint::GridTickF> ticks(2);
  ticks[0].p1 = _FPOINT(20, 90), ticks[0].p2 = _FPOINT(20, 100), ticks[0].value = 1000;    // 10 long
  ticks[1].p1 = _FPOINT(40, 89.5), ticks[1].p2 = _FPOINT(40, 100), ticks[1].value = 2000;  // 10.5 long
  paint.DrawGridAxis(ticks, 0, kAxisPlane, 1000);
  std::vector<double> xs;
  for (const RecordedCall& c : dev.calls)
    if (c.op == "text") xs.push_back(c.pts[0].x);
  ASSERT_EQ(xs.size(), 2u);
  for (double x : xs) EXPECT_NEAR(x, 40, 1e-9);
}

// A traced grid line: its tick runs from where its first visible piece
// begins to where its last one ends; a line with a single visible piece
// gets no tick (and so no label), nor does one with none.
TEST(AuxGrid, TracedLineNeedsTwoVisiblePiecesForItsTick) {
  HxConfSetTarget(u"@None");
  const struct {
    double x0;    // the line runs from x0 to x0 + 200 along y = 50, in 10 pieces
    bool ticked;
    double p1x, p2x;
  } cases[] = {
      {-185, false, 0, 0},   // only the last piece, (-5 .. 15), is on the page
      {-175, true, 0, 25},   // the last two pieces
      {-250, false, 0, 0},   // nothing on the page
      {-50, true, 0, 100},   // across the page
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x0);
    RecordingDev dev;
    KvtAuxPaint paint;
    paint.AttachDevice(&dev, HxRotRect(50, 50, 100, 100), _FRECT(0, 0, 100, 100), 0, 72, 25000);
    std::vector<KvtAuxPaint::GridTickF> ticks;
    paint.TraceGridLine([&](double t, _FPOINT& d) { d = _FPOINT(c.x0 + 20 * t, 50, 0); return true; }, 7000, 0, 10,
                        10, ticks);
    ASSERT_EQ(ticks.size(), c.ticked ? 1u : 0u);
    if (!c.ticked) continue;
    EXPECT_EQ(ticks[0].value, 7000);
    EXPECT_NEAR(ticks[0].p1.x, c.p1x, 1e-9);
    EXPECT_NEAR(ticks[0].p2.x, c.p2x, 1e-9);
    EXPECT_NEAR(ticks[0].p1.y, 50, 1e-9);
  }
}

// The UTM grid over a map in degrees (JGD2000): every line is traced in
// pieces, and every point of them lies on a whole kilometre of easting or
// northing of zone 53 on the map's own datum as PROJ converts it; the labels
// are kilometre values in metres.
TEST(AuxGrid, UtmGridIsTracedAlongWholeKilometres) {
  HxConfSetTarget(u"@None");
  if (!ToolAvailable("cs2cs")) FAIL() << "cs2cs (PROJ) is needed: scripts/install-deps.sh installs it";
  GridPage g(-1, 1000, 0, 1, true, true);
  const auto parts = g.Of("polyline");
  // Some five lines each way across the page (0.05 degrees, 100 mm), each
  // traced in pieces of about a fifth of it.
  ASSERT_GT(parts.size(), 40u);
  std::vector<std::pair<double, double>> lonLat;
  for (const auto* part : parts) {
    ASSERT_EQ(part->pts.size(), 2u);
    const double length = std::hypot(part->pts[1].x - part->pts[0].x, part->pts[1].y - part->pts[0].y);
    EXPECT_LT(length, 30);
    for (const _FPOINT& p : part->pts) lonLat.emplace_back(135.475 + p.x * 0.0005, 35.475 + p.y * 0.0005);
  }
  bool ok = false;
  const auto utm = Cs2csFromLonLat("EPSG:4612", "EPSG:3099", lonLat, ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(utm.size(), lonLat.size());
  auto offKm = [](double v) { return std::fabs(v - std::round(v / 1000) * 1000); };
  int far = 0;
  for (const auto& [e, n] : utm)
    if (std::min(offKm(e), offKm(n)) > 1.0) ++far;
  EXPECT_EQ(far, 0) << "of " << utm.size() << " points";
  const auto texts = g.Of("text");
  ASSERT_FALSE(texts.empty());
  for (const auto* t : texts) {
    std::string digits;  // the value with its thousands separators
    for (char16_t ch : t->text)
      if (ch != u',') digits += static_cast<char>(ch);
    const double v = std::stod(digits);
    EXPECT_EQ(std::fmod(v, 1000), 0) << digits;
    EXPECT_GT(v, 0);
  }
}

// On a sheet frame the grid is in sheet millimetres: 20 mm of the 1:500
// sheet are 10 map units, 10 mm of the page; the labels are sheet millimetres.
TEST(AuxGrid, PaperGridOnASheetFrame) {
  HxConfSetTarget(u"@None");
  GridPage g(20, 20, 0, 1, true, false, true);
  const auto lines = g.Of("polyline");
  ASSERT_FALSE(lines.empty());
  int vertical = 0;
  for (const auto* l : lines) {
    ASSERT_EQ(l->pts.size(), 2u);
    if (std::fabs(l->pts[0].x - l->pts[1].x) > 1e-9) continue;
    EXPECT_NEAR(std::fmod(l->pts[0].x + 1000, 10), 0, 1e-6);
    ++vertical;
  }
  EXPECT_EQ(vertical, 11);  // 0, 10, ..., 100 on the page
  bool sixty = false;
  for (const auto* t : g.Of("text")) {
    const double v = std::stod(std::string(t->text.begin(), t->text.end()));
    EXPECT_EQ(std::fmod(v, 20), 0);
    if (t->text == u"60" && std::fabs(t->pts[0].y - 30) < 1e-9) sixty = true;
  }
  EXPECT_TRUE(sixty) << "the line of 60 sheet mm stands at 30 on the page";
}
