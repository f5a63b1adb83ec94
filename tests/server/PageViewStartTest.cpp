// A page's first view of a new object: the view starts as the project's
// extent, so the first centre and scale a page sets give that scale, in a
// degree project and in a plane-zone one. And the layer switches: a layer
// switched off leaves the picture, the base layer is drawn whatever its
// switch and the members say so.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "AutoExTestKit.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "project/KvtMgr.h"
#include "render/export/ExportProject.h"
#include "server/CKvtSvAuto.h"
#include "server/CKvtSvAutoEx.h"
#include "server/CKvtSvAutoRv.h"

using namespace autotest;
using namespace extest;

namespace {

class PageView : public ::testing::Test {
protected:
  void SetUp() override {
    CKvtSvAuto::Register();
    CKvtSvAutoEx::Register();
    CKvtSvAutoRv::Register();
    dir = TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  LogCapture log;
  std::string dir;
};

// A new object over `folder`/`file` at 400 x 300 pixels: centre, then scale,
// then the scale and the view read back as "scale|dx|dy|cx|cy".
std::string CentreAndScalePage(const std::string& folder, const std::string& file, double x, double y,
                               double scale) {
  return "var o = Server.CreateObject(\"KvtSv1.Auto\");\n"
         "o.DataPath = " + ScriptString(folder) + ";\no.DataFileName = " + ScriptString(file) + ";\n"
         "o.width = 400;\no.height = 300;\n"
         "o.cx = " + std::to_string(x) + ";\no.cy = " + std::to_string(y) + ";\n"
         "o.ScaleDenomi = " + std::to_string(scale) + ";\n"
         "Response.Write(o.ScaleDenomi + '|' + o.dx + '|' + o.dy + '|' + o.cx + '|' + o.cy);\n";
}

std::vector<double> Numbers(const std::string& text) {
  std::vector<double> out;
  size_t at = 0;
  while (at <= text.size()) {
    const size_t cut = text.find('|', at);
    out.push_back(std::strtod(text.substr(at, cut - at).c_str(), nullptr));
    if (cut == std::string::npos) break;
    at = cut + 1;
  }
  return out;
}

constexpr double kPaperMetres = 400 / 96.0 * 25.4 / 1000;  // 400 pixels at 96 dpi

}  // namespace

TEST_F(PageView, TheFirstCentreAndScaleGiveTheAskedScaleInADegreeProject) {
  const std::string page = CentreAndScalePage(WorldSample().substr(0, WorldSample().rfind('/')), "world.kvt", 135,
                                              35, 20000000);
  const std::vector<double> got = Numbers(RunPageText(page));
  ASSERT_EQ(got.size(), 5u) << RunPageText(page);
  EXPECT_NEAR(got[0], 20000000, 20000000 * 1e-3);
  EXPECT_EQ(got[3], 135);
  EXPECT_EQ(got[4], 35);
  // 2,117 km of ground across the picture is about 19 degrees near the
  // equator, where the world frame measures it; the extent's proportions stay.
  EXPECT_GT(got[1], 17);
  EXPECT_LT(got[1], 21);
  EXPECT_NEAR(got[1] / got[2], 360.0 / 180.0, 0.4);
}

TEST_F(PageView, TheFirstCentreAndScaleGiveTheAskedScaleInAPlaneZoneProject) {
  KvtLayer zone9;
  zone9.SetCoordType(1);
  zone9.SetJgd(1);
  _COORDINFO plane = zone9.GetCoordInfo();
  plane.RectKei = 9;
  WriteFrameProject(dir, "zone9.kvt", plane, _FRECT(-40000, -30000, 40000, 30000));
  const std::vector<double> got = Numbers(RunPageText(CentreAndScalePage(dir, "zone9.kvt", 1000, -2000, 20000000)));
  ASSERT_EQ(got.size(), 5u);
  EXPECT_NEAR(got[0], 20000000, 20000000 * 1e-3);
  // In metres the ground across the picture is the view's width.
  EXPECT_NEAR(got[1], 20000000 * kPaperMetres, 1e-6 * got[1]);
  EXPECT_NEAR(got[1] / got[2], 80000.0 / 60000.0, 1e-9);
  EXPECT_EQ(got[3], 1000);
  EXPECT_EQ(got[4], -2000);
}

TEST_F(PageView, AViewThePageGaveIsKeptWhenTheProjectComes) {
  WriteFixtureProject(dir, "map.kvt");
  EXPECT_EQ(RunPageText("var o = Server.CreateObject(\"KvtSv1.Auto\");\n"
                        "o.dx = 100; o.dy = 50;\n"
                        "o.DataPath = " + ScriptString(dir) + "; o.DataFileName = \"map.kvt\";\n"
                        "var n = o.NumOfLayer;\n"
                        "Response.Write(o.cx + '|' + o.cy + '|' + o.dx + '|' + o.dy);\n"),
            "500|375|100|50");
}

namespace {

// Pixels of two PNG answers that differ (-1 when either does not decode).
int PixelsChanged(const std::string& a, const std::string& b) {
  DecodedPicture pa, pb;
  if (!DecodePng(a, pa) || !DecodePng(b, pb) || pa.rgb.size() != pb.rgb.size()) return -1;
  int n = 0;
  for (size_t i = 0; i < pa.rgb.size(); i += 3) n += pa.rgb[i] != pb.rgb[i] || pa.rgb[i + 1] != pb.rgb[i + 1];
  return n;
}

// A project whose base layer "Base" and second layer "Rest" each hold one
// filled square.
std::string WriteTwoSquares(const std::string& dir);

}  // namespace

// Each class: the picture with every layer, with the second layer off (its
// square's outline of 240 pixels goes), and with the base layer off; the
// answers of the switch members.
TEST_F(PageView, ALayerSwitchedOffLeavesThePictureAndTheBaseLayerStays) {
  const std::string path = WriteTwoSquares(dir);
  const std::string open = "var o = Server.CreateObject(\"KvtSv1.Auto\");\n"
                           "o.DataPath = " + ScriptString(dir) + "; o.DataFileName = \"two.kvt\";\n"
                           "o.width = 200; o.height = 100; o.bits = 24; o.SetViewRect(0, 0, 200, 100);\n";
  auto autoPicture = [&](const std::string& switches) {
    return RunPageText(open + switches + "o.MakePicture(); Response.BinaryWrite(o.GetImage());\n");
  };
  const std::string all = autoPicture("");
  EXPECT_GT(PixelsChanged(all, autoPicture("if (!o.SetLayerDispFlag(1, 0)) throw 1;\n")), 200);
  EXPECT_EQ(PixelsChanged(all, autoPicture("if (o.SetLayerDispFlag(0, 0)) throw 1;\n")), 0);

  const std::string openEx = "var o = Server.CreateObject(\"KvtSv1.AutoEx\");\n"
                             "o.width = 200; o.height = 100;\n"
                             "o.LoadKvtMgrEx(" + ScriptString(path) + ", '', 0);\n";
  auto exPicture = [&](const std::string& switches) {
    return RunPageText(openEx + switches + "o.WriteImage(Response.OpenHandle());\n");
  };
  const std::string allEx = exPicture("");
  EXPECT_GT(PixelsChanged(allEx, exPicture("o.let('layerDispFlag', 'Rest', 0);\n")), 200);
  EXPECT_EQ(PixelsChanged(allEx, exPicture("o.let('layerDispFlag', 'Base', 0);"
                                           "if (o.layerDispFlag('Base') != 1) throw 1;\n")),
            0);

  const std::string openRv = "var o = Server.CreateObject(\"KvtSv1.AutoRv\");\n"
                             "o.LoadKvtMgr(" + ScriptString(path) + ", 0);\n";
  auto rvPicture = [&](const std::string& switches) {
    return RunPageText(openRv + switches +
                       "o.GetMap(Response.OpenHandle(), 0, 0, 200, 100, 0, 200, 100, false, '0xFFFFFF', 0, "
                       "'image/png', 0);\n");
  };
  const std::string allRv = rvPicture("");
  EXPECT_GT(PixelsChanged(allRv, rvPicture("o.SetLayerState('1\\x1b0', 0);\n")), 200);
  EXPECT_EQ(PixelsChanged(allRv, rvPicture("if (o.SetLayerState('0\\x1b0', 0) != '') throw 1;\n")), 0);
}

namespace {

std::string WriteTwoSquares(const std::string& dir) {
  KvtMgr project(1);
  const struct {
    const char16_t* title;
    double x;
  } layers[] = {{u"Base", 20}, {u"Rest", 120}};
  for (const auto& l : layers) {
    auto* layer = new KvtLayer;
    layer->SetTitle(l.title);
    layer->SetCoordType(1);
    layer->SetBounds(_FRECT(0, 0, 200, 100));
    layer->SetScaleDenomi(1000);
    LayerBuilder b(*layer);
    b.Pol({b.Arc(SquareRing(l.x, 20, 60))});
    for (int bk = 0; bk < 2; ++bk) {
      layer->GetLayerDisp(KIND_POL, bk)->LDShape[0] = 1;
      layer->GetLayerDisp(KIND_ARC, bk)->LDShape[0] = 1;
    }
    project.AddLayer(layer);
  }
  project.SetBaseLayer(0, 1);
  UseTestDispMode(project, u"Squares", [](_DISPFLAGS& f) {
    f.ArcLine = f.PolFill = 1;
    f.ArcAttrib = f.NodeAttrib = f.PntAttrib = f.PolAttrib = 0;
    f.Frame = 0;
  });
  const std::string path = dir + "/two.kvt";
  int error = 0;
  EXPECT_TRUE(project.Save(U16(path), &error)) << error;
  return path;
}

}  // namespace
