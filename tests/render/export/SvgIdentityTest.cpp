// Exported SVG judged as pictures for the roads that lean on a picture or a
// text measure of their own: a project's view drawn into an image by a
// nested map painter (on white and on the off-white that keeps the page
// showing through), element labels placed through the painter's lookups,
// and a scale bar laid out in the measures of its font. Each SVG draws the
// picture of the reviewed one under the test data with its groups
// (ExpectReviewedSvg; KVT_UPDATE_GOLDEN=1 writes them afresh) and the map
// painter's picture of the view.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "ExportProject.h"
#include "PlaneLayer.h"
#include "SvgPage.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerDisp.h"
#include "print/KvtPicture.h"
#include "project/KvtDispModeRecords.h"
#include "project/KvtMgr.h"
#include "render/export/SvgViews.h"
#include "tests/util/HxTestDir.h"
#include "util/HxConf.h"

namespace {

constexpr int kSide = 378;  // a 100 mm page at 96 dpi
constexpr double kScale = 25000;

std::vector<_FPOINT> Square(double x, double y, double side) {
  return {{x, y}, {x, y + side}, {x + side, y + side}, {x + side, y}, {x, y}};
}

// Two filled squares, one of them holed, and a line: something for a nested painter to draw.
std::unique_ptr<KvtMgr> InsetProject() {
  auto project = std::make_unique<KvtMgr>(1);
  auto owned = TestPlaneLayer(u"Inset");
  LayerBuilder b(*owned);
  const int outer = b.Pol({b.Arc(Square(10, 10, 50))});
  b.Pol({b.Arc(Square(25, 25, 15))}, outer);
  b.Pol({b.Arc(Square(65, 55, 25))});
  b.Arc({{5, 95}, {50, 75}, {95, 90}});
  for (int bk = 0; bk < 2; ++bk) {
    owned->GetLayerDisp(KIND_POL, bk)->LDShape[0] = 1;
    owned->GetLayerDisp(KIND_ARC, bk)->LDShape[0] = 1;
  }
  project->AddLayer(owned.release());
  project->SetBaseLayer(0, 1);
  UseTestDispMode(*project, u"Inset", [](_DISPFLAGS& f) { f.ArcLine = f.PolFill = 1; });
  return project;
}

KvtPicture* ViewPicture(const char16_t* title, const HxRotRect& placement, int clearBackground) {
  auto* p = new KvtPicture;
  std::unique_ptr<KvtMgr> inset = InsetProject();
  inset->SetTitle(title);  // the picture's title, else one numbered by the documents made before
  p->SetProject(std::move(inset), 0);
  p->SetCoordType(1);
  p->SetRotRect(placement);
  p->SetViewRect(HxRotRect(50, 50, 100, 100));
  p->SetClearBackground(clearBackground);
  p->SetLevel(1);
  p->SetStatus(1);
  return p;
}

KvtPicture* ScaleBarPicture(const HxRotRect& placement) {
  auto* p = new KvtPicture;
  p->SetKind(kPicScaleBar, kPicReleaseOld);
  p->SetCoordType(1);
  p->SetRotRect(placement);
  p->SetLevel(2);
  p->SetStatus(1);
  return p;
}

void PicturesOnASheet(KvtMgr& project) {
  project.AddLayer(TestPlaneLayer(u"Sheet").release());
  project.SetBaseLayer(0, 1);
  UseTestModeRecord(project, u"Pictures", [](_DISPMODE& m) { m.BkPicture = 1; });
}

// Points, polygons and an arc of a plane layer with their IDs and the arc's
// vertex coordinates as texts, in the layer's label colours.
void LabelledLayer(KvtMgr& project) {
  auto owned = TestPlaneLayer(u"Labels");
  LayerBuilder b(*owned);
  b.Pnt(20, 30);
  b.Pnt(70, 60);
  const int outer = b.Pol({b.Arc(Square(10, 50, 30))});
  b.Pol({b.Arc(Square(18, 58, 10))}, outer);
  b.Arc({{55, 15}, {75, 25}, {90, 10}});
  for (int bk = 0; bk < 2; ++bk) {
    for (int kind : {KIND_PNT, KIND_POL}) {
      LayerDisp* d = owned->GetLayerDisp(kind, bk);
      d->LDAttrib[7] = 1;
      d->Font.lfHeight = -12;
      d->SizeFix = 1;
    }
    owned->GetLayerDisp(KIND_PNT, bk)->FontColor = 0x00AA00;
    owned->GetLayerDisp(KIND_POL, bk)->FontColor = 0xAA0000;
    LayerDisp* arcs = owned->GetLayerDisp(KIND_ARC, bk);
    arcs->LDShape[0] = 1;
    arcs->LDAttrib[0] = 1;  // the vertices' coordinates
    arcs->Font.lfHeight = -10;
    arcs->FontColor = 0x0000AA;
  }
  project.AddLayer(owned.release());
  project.SetBaseLayer(0, 1);
  UseTestDispMode(project, u"Labels", [](_DISPFLAGS& f) {
    f.ArcLine = f.ArcAttrib = f.PntAttrib = f.PolAttrib = 1;
    f.Pnt = 0;
  });
}

}  // namespace

struct IdentityCase {
  const char* name;
  void (*build)(KvtMgr&);
  // The least share of drawn pixels within a pixel of the map painter's PNG.
  double againstPng;
};
const IdentityCase kCases[] = {
    {"identity-project-pictures",
     [](KvtMgr& p) {
       p.AddPicture(ViewPicture(u"On white", HxRotRect(30, 70, 40, 20), 1));
       p.AddPicture(ViewPicture(u"Through", HxRotRect(70, 30, 30, 30), 0));
       PicturesOnASheet(p);
     },
     0.75},
    {"identity-labels", LabelledLayer, 0.75},
    {"identity-scale-bars",
     [](KvtMgr& p) {
       p.AddPicture(ScaleBarPicture(HxRotRect(50, 20, 60, 10)));
       p.AddPicture(ScaleBarPicture(HxRotRect(50, 80, 90, 12)));
       PicturesOnASheet(p);
     },
     // The SVG's bars are laid out on the export's fine grid: their lengths
     // exact (40 mm a kilometre at 1:25,000), their place from the texts'
     // heights there; the PNG's at 96 dpi lie up to a pixel and a half off
     // (measured 0.66).
     0.6},
};
const HxRotRect kView(50, 50, 100, 100);

// rsvg-convert's picture of the SVG against the map painter's picture of the
// view: the share of drawn pixels within a pixel of the other's.
double AgainstTheMapPicture(KvtMgr& project, const std::string& svg) {
  const svgtest::Picture vector = svgtest::RenderedAligned(svg, kSide, kSide);
  const svgtest::Picture raster = svgtest::RasterOf(project, kView, kSide, kSide, kScale);
  if (vector.w != kSide) return 0;
  return svgtest::MatchedShare(raster, vector, raster.At(2, 2), 24, 1);
}

TEST(SvgIdentity, ExportedPicturesOfPicturesLabelsAndScaleBars) {
  HxConfSetTarget(u"@None");
  for (const IdentityCase& c : kCases) {
    SCOPED_TRACE(c.name);
    KvtMgr project{1};
    c.build(project);
    const std::string svg = svgtest::SvgOfView(project, kView, kSide, kSide, kScale);
    ASSERT_FALSE(svg.empty());
    HxTestDir dir;
    ExpectWellFormedSvg(dir, "page.svg", svg);
    // Against the map painter's picture of the same view: its texts are the
    // text emulation's glyphs and rsvg-convert's fonts, so the share is lower
    // than the fixture's lines and fills (measured 0.96 for the pictures,
    // 0.92 for the labels, 0.66 for the scale bars); it guards against a
    // drawing that loses its place.
    const double matched = AgainstTheMapPicture(project, svg);
    char line[160];
    std::snprintf(line, sizeof line, "%s against the map painter's PNG of the view: within a pixel %.4f\n", c.name,
                  matched);
    std::printf("%s", line);
    EXPECT_GE(matched, c.againstPng);
    ExpectReviewedSvg(std::string(c.name) + ".svg", svg, kSide, kSide, line);
  }
}

// The export names the labelled elements' groups (their layer, kind, ID).
TEST(SvgIdentity, TheLabelledElementsHaveTheirGroups) {
  HxConfSetTarget(u"@None");
  KvtMgr project{1};
  LabelledLayer(project);
  const std::set<std::string> groups = SvgGroups(svgtest::SvgOfView(project, kView, kSide, kSide, kScale));
  for (const char* g : {"layer Labels", "Labels: data-kind=\"point\" data-id=\"2\"",
                        "Labels: data-kind=\"polygon\" data-id=\"1\"", "Labels: data-kind=\"arc\" data-id=\"1\""})
    EXPECT_TRUE(groups.count(g)) << g << " of " << testing::PrintToString(groups);
}
