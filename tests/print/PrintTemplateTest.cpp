// Pieces of print templates: degree texts with their carry, the star of the
// true-north mark, view-area markers, the ticks a span of longitudes tries
// and where they land on an edge, the label points of a tick list, and the
// files template data may name.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "coord/CoordInfo.h"
#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "layer/KvtLayer.h"
#include "print/PrintTemplate.h"
#include "tests/coord/PlaneZoneFrame.h"
#include "tests/util/HxTestDir.h"

namespace {

TEST(PrintTemplate, DegreeTexts) {
  EXPECT_EQ(FormatDms(35.999999999, 0), u"36\u00B000\u203200\u2033");
  EXPECT_EQ(FormatDms(35.5, 0), u"35\u00B030\u203200\u2033");
  EXPECT_EQ(FormatDms(-139.75, 1), u"-139\u00B045\u203200.0\u2033");
  EXPECT_EQ(FormatDms(140.0 + 59.9999999 / 60, 0), u"141\u00B000\u203200\u2033");  // minutes carry into degrees
  EXPECT_EQ(FormatDms(35 + 10 / 60.0 + 5.25 / 3600, 2), u"35\u00B010\u203205.25\u2033");
}

TEST(PrintTemplate, Star) {
  _FPOINT p[11];
  MakeStarShape(p, 2, 1);
  EXPECT_NEAR(p[0].x, 0, 1e-12);
  EXPECT_NEAR(p[0].y, 2, 1e-12);
  EXPECT_NEAR(std::hypot(p[1].x, p[1].y), 1, 1e-12);
  EXPECT_DOUBLE_EQ(p[10].x, p[0].x);
  EXPECT_DOUBLE_EQ(p[10].y, p[0].y);
}

TEST(PrintTemplate, ViewAreaTitles) {
  struct Case {
    const char16_t* title;
    int mode;
    double factor;
    const char16_t* name;
  } cases[] = {{u"map@VIEWAREA@0.5", 1, 1.0, u""},       {u"@VIEWAREA@2", 1, 2.0, u""},
               {u"@VIEWAREA@", 1, 1.0, u""},             {u"x@VIEWAREAEX@Main@1.5@", 3, 1.5, u"Main"},
               {u"@VIEWAREAEX@Main", 0, 1.0, u""},       {u"@VIEWAREAEX@@1.5@", 0, 1.0, u""},
               {u"@VIEWAREAEX@Main@@", 0, 1.0, u""},     {u"@viewarea@2", 0, 1.0, u""}};
  for (const Case& c : cases) {
    const ViewAreaSpec s = ParseViewAreaTitle(c.title);
    EXPECT_EQ(s.mode, c.mode) << std::u16string(c.title).size();
    EXPECT_DOUBLE_EQ(s.factor, c.factor) << std::u16string(c.title).size();
    EXPECT_EQ(s.name, c.name);
  }
}

TEST(PrintTemplate, TickSpansAndEdges) {
  // 139°59′50″ to 140°01′10″ by 30″: 139°59′30″ is tried first, 140°01′30″ no more.
  int first = 0, last = 0;
  TickSteps(139 + 59 / 60.0 + 50 / 3600.0, 140 + 1 / 60.0 + 10 / 3600.0, 30, first, last);
  EXPECT_EQ(first * 30, 139 * 3600 + 59 * 60 + 30);
  EXPECT_EQ(last * 30, 140 * 3600 + 60);
  TickSteps(139.5, 139.6, 0, first, last);  // a step below 1 takes 10
  EXPECT_EQ(first, 139 * 360 + 180);

  // An edge of plane zone IX: the solved x has the longitude asked for.
  CoordInfo frame;
  SetPlaneZoneFrame(frame, 9);
  double x = 0;
  const double lon = 139 + 50 / 60.0;
  ASSERT_EQ(SolveLonOnEdge(frame, -5000, 5000, -40000, lon, x), 1);
  _FPOINT geo;
  frame.ToLonLat(_FPOINT(x, -40000), geo);
  EXPECT_NEAR(geo.x, lon, 1e-9);
  EXPECT_EQ(SolveLonOnEdge(frame, -5000, 5000, -40000, 141.0, x), 0);  // off the edge
  double y = 0;
  ASSERT_EQ(SolveLatOnEdge(frame, -60000, -30000, 1000, 35.5, y), 1);
  frame.ToLonLat(_FPOINT(1000, y), geo);
  EXPECT_NEAR(geo.y, 35.5, 1e-9);
}

TEST(PrintTemplate, OnlyTheEndTicksAreLabelled) {
  KvtLayer layer;
  KvtDb* points = layer.GetDb(KIND_PNT);
  points->AddFieldNamed(kFtString, u"Label", 0, 32);
  points->AddFieldNamed(kFtInteger, u"Align", 0, 8);
  points->AddFieldNamed(kFtInteger, u"Angle", 0, 8);
  std::vector<TemplateTick> ticks;
  for (int i = 0; i < 3; ++i) ticks.push_back({_FPOINT(10.0 * i, 0), _FPOINT(10.0 * i, 7.5, 140 + i / 120.0)});
  AddTickLabels(layer, ticks, 9, 0);
  EXPECT_DOUBLE_EQ(ticks[0].outer.y, 2.5);
  EXPECT_DOUBLE_EQ(ticks[1].outer.y, 7.5);
  EXPECT_DOUBLE_EQ(ticks[2].outer.y, 2.5);
  EXPECT_EQ(layer.GetElementCount(KIND_PNT, 0), 2);
  EXPECT_EQ(layer.GetElementCount(KIND_ARC, 0), 3);
  EXPECT_EQ(points->GetTextString(0, 2), u"140\u00B001\u203200\u2033");
  EXPECT_EQ(points->GetInt(1, 2), 9);
}

TEST(PrintTemplate, FilesNamedByTemplateData) {
  HxTestDir dir;
  std::filesystem::create_directories(dir.Path("sheets"));
  std::filesystem::create_directories(dir.Path("maps"));
  dir.Write("sheets/logo.png", "x");
  const std::vector<std::u16string> bases = {dir.WPath("maps/source.kvt"), dir.WPath("sheets/template.kvt")};
  EXPECT_EQ(ResolveTemplateFile(u"logo.png", bases), dir.WPath("sheets/logo.png"));
  EXPECT_EQ(ResolveTemplateFile(u"../../etc/x", bases), u"");
  EXPECT_EQ(ResolveTemplateFile(u"/etc/passwd", bases), u"");
  EXPECT_EQ(ResolveTemplateFile(u"http://example.com/x.png", bases), u"");
  // A missing file is still named (in the first folder) for the loader to fail on.
  EXPECT_EQ(ResolveTemplateFile(u"gone.png", bases), dir.WPath("maps/gone.png"));
}

}  // namespace
