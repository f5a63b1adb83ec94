#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <thread>

#include "render/paint/DrawingObjectScope.h"
#include "PaintFixture.h"
#include "db/KvtDb.h"
#include "draw/KvtScreenOverlay.h"
#include "draw/HxGdiContext.h"
#include "draw/HxGdiGraphics.h"
#include "project/KvtSysEnv.h"
#include "render/paint/KvtPaintCredit.h"
#include "style/RenderParams.h"
#include "style/ScaleDispControl.h"
#include "util/HxConf.h"

namespace {
class PaintLoop : public ::testing::Test {
protected:
  void SetUp() override {
    HxConfSetTarget(u"@None");
    mode.Background[kGroupArc] = 1;
    mode.Foreground[kGroupArc] = 1;
    sub = new KvtMgr;
    for (const char16_t* t : {u"X", u"Y"}) sub->AddLayer(NewPlaneLayer(t));
    sub->SetBaseLayer(0, 1);
    data.project.AddSubProject(sub);
  }
  int Paint(RecordingPainter& p) {
    services.modes[&data.project] = mode;
    services.modes[sub] = mode;
    AttachUnitView(p, picture, data.project);
    return p.Paint(1);
  }
  std::string Layers(const RecordingPainter& p) const {
    std::string out;
    for (const PaintCall& c : p.Ops("Arcs")) out += static_cast<char>(c.layer.empty() ? '?' : c.layer[0]);
    return out;
  }
  RecordingServices services;
  PaintPicture picture;
  PaintProject data{3};
  KvtMgr* sub = nullptr;
  PaintDispMode mode;
};
}  // namespace

TEST_F(PaintLoop, AllSkippedDrawsOnlyTheBackgroundAndTheCredit) {
  mode.DrawOrder = OrderOf({});
  _POLBRUSH background;
  background.Range0 = background.Range1 = 200;
  data.project.GetRenderParams()->AddPolBrushes(&background, 1, 1);
  RecordingPainter p;
  EXPECT_EQ(Paint(p), 1);
  EXPECT_TRUE(p.calls.empty());
  ASSERT_EQ(services.fills.size(), 1u);
  EXPECT_EQ(services.fills[0].left, -1);  // the view rectangle widened
  EXPECT_EQ(services.fills[0].right, 102);
  RecordingPainter nested;
  nested.SetNoBackground(1);
  services.fills.clear();
  EXPECT_EQ(Paint(nested), 1);
  EXPECT_TRUE(services.fills.empty());
}

// The background goes on the anti-aliased canvas only when brush fills are
// anti-aliased and the brush does not ask for plain GDI.
TEST_F(PaintLoop, BackgroundFillPicksTheCanvasOfTheFillSettings) {
  const std::unique_ptr<HxGdiGraphics> graphics(HxGdiContext::Get()->CreateGraphics(picture.dc));
  ASSERT_NE(graphics, nullptr);
  const int polFill = HxGdiContext::Get()->PolFill;
  struct Case { int polFill; BYTE gdiOnly; bool smooth; } cases[] = {{1, 0, true}, {1, 1, false}, {0, 0, false}};
  for (const Case& c : cases) {
    HxGdiContext::Get()->PolFill = c.polFill;
    _POLBRUSH background;
    background.Range0 = background.Range1 = 200;
    background.GdiplusFlag = c.gdiOnly;
    PaintProject one{1};
    KvtMgr& project = one.project;
    project.GetRenderParams()->AddPolBrushes(&background, 1, 1);
    PaintDispMode empty;
    empty.DrawOrder = OrderOf({});
    services.modes[&project] = empty;
    services.fills.clear(), services.smoothFills.clear();
    const HxRotRect view(50, 50, 100, 100);
    const _FRECT device(0, 0, 100, 100);
    RecordingPainter p;
    const std::unique_ptr<PaintCanvas> paintCanvas = MakePaintCanvas(graphics.get(), picture.dc);
    ASSERT_EQ(p.Attach(*paintCanvas, &project, &view, &device, &device, 0.0, 96, 25000), 1);
    EXPECT_EQ(p.Paint(1), 1);
    ASSERT_EQ(services.smoothFills.size(), 1u) << c.polFill << c.gdiOnly;
    EXPECT_EQ(services.smoothFills[0], c.smooth) << c.polFill << c.gdiOnly;
  }
  HxGdiContext::Get()->PolFill = polFill;
}

TEST_F(PaintLoop, BackgroundProjectModes) {
  const struct { int backProject; std::vector<_KvtPaintDrawOrder> order; std::string layers; } cases[] = {
      {0, OrderOf({101}), "CB"},
      {5, OrderOf({101, 1101}), "CBAYX"},  // bits 1 and 4: after the project, base layer through + 1000
      {1, OrderOf({101}), "YCB"},          // interleaved: before the project's own code
      {8, OrderOf({101}), "CB"},           // at code 51, and there is none
      {8, OrderOf({51, 101}), "YCB"},
      {4, OrderOf({101, 101}), "CBCBYXYX"},  // a duplicated code draws at each position
  };
  for (const auto& c : cases) {
    mode.BackProject = static_cast<BYTE>(c.backProject);
    mode.DrawOrder = c.order;
    RecordingPainter p;
    EXPECT_EQ(Paint(p), 1);
    EXPECT_EQ(Layers(p), c.layers) << c.backProject;
    EXPECT_EQ(p.GetMgr(), &data.project);
  }
}

TEST_F(PaintLoop, ADuplicatedCodeKeepsItsFirstPlaceButIsDrawnAtEach) {
  mode.DrawOrder = OrderOf({301, 101, 301, 101});
  mode.DrawOrder[0].Skip = 1;  // a skipped entry takes no place
  RecordingPainter p;
  EXPECT_EQ(Paint(p), 1);
  EXPECT_EQ(p.Session().DrawPriority(), (std::map<int, int>{{101, 1}, {301, 2}}));
  EXPECT_EQ(Layers(p), "CBCB");  // both layers at each of the two places
}

TEST_F(PaintLoop, BackgroundProjectOutOfScaleIsNotDrawn) {
  ScaleDispControl status;
  status.Ctrl = 1;
  status.MinDenomi = 1000;
  uint8_t bytes[12];
  std::memcpy(bytes, &status, 12);
  sub->SetBkStatus(bytes);
  for (int backProject : {1, 4}) {
    mode.BackProject = static_cast<BYTE>(backProject);
    mode.DrawOrder = OrderOf({101, 301});
    RecordingPainter p;
    EXPECT_EQ(Paint(p), 1);
    EXPECT_EQ(Layers(p), "CB");
  }
}

TEST_F(PaintLoop, NothingToPaint) {
  RecordingPainter noMode;
  EXPECT_EQ(noMode.Paint(1), 0);
  KvtMgr empty;
  RecordingPainter p;
  AttachUnitView(p, picture, empty);
  EXPECT_EQ(p.Paint(1), 0);  // a project without layers
  p.UpdateTransform();
  EXPECT_EQ(p.GetLayer(), nullptr);
}

TEST_F(PaintLoop, NestedProjectLeavesThePainterAsItWas) {
  mode.DrawOrder = OrderOf({101});
  RecordingPainter p;
  services.modes[&data.project] = mode;
  services.modes[sub] = mode;
  AttachUnitView(p, picture, data.project);
  p.SetDispMode(&mode);
  p.PaintManager(sub, 0);
  EXPECT_EQ(Layers(p), "Y");
  EXPECT_EQ(p.GetMgr(), &data.project);
  EXPECT_EQ(p.Session().DispModeSet(), 1);
  EXPECT_EQ(p.Session().Nested(), 0);
  EXPECT_EQ(p.GetLayer(), data.layers[0]);

  // A nested project whose background status is out of the view's scale
  // draws nothing, and the painter is still set up on its own base layer.
  ScaleDispControl status;
  status.Ctrl = 1, status.MinDenomi = 1000, status.MaxDenomi = 500;
  uint8_t bytes[12];
  std::memcpy(bytes, &status, sizeof bytes);
  sub->SetBkStatus(bytes);
  RecordingPainter q;
  AttachUnitView(q, picture, data.project);
  q.SetDispMode(&mode);
  q.Session().SetLayer(data.layers[2]);
  q.PaintManager(sub, 0);
  EXPECT_EQ(Layers(q), "");
  EXPECT_EQ(q.GetMgr(), &data.project);
  EXPECT_EQ(q.GetLayer(), data.layers[0]);
}

TEST_F(PaintLoop, LayerListShowValues) {
  data.layers[1]->SetVisible(FALSE);
  data.layers[2]->SetVisible(FALSE);
  std::vector<_PAINTLAYER> list;
  const std::map<int, int> show = {{data.layers[0]->GetId(), -1}, {data.layers[2]->GetId(), 5}};
  ASSERT_EQ(KvtPaint::BuildLayerList(&data.project, list, show), 3);
  std::map<KvtLayer*, int> got;
  for (const _PAINTLAYER& e : list) got[e.layer] = e.show;
  EXPECT_EQ(got[data.layers[0]], -1);  // negative and visible
  EXPECT_EQ(got[data.layers[1]], 0);   // no entry and hidden
  EXPECT_EQ(got[data.layers[2]], 5);   // a positive entry shows a hidden layer
  const std::map<int, int> hiddenNegative = {{data.layers[1]->GetId(), -1}};
  KvtPaint::BuildLayerList(&data.project, list, hiddenNegative);
  for (const _PAINTLAYER& e : list)
    if (e.layer == data.layers[1]) {
      EXPECT_EQ(e.show, 0);
    }
}

namespace {
// Cancels its own paint from another thread when it first draws arcs.
class CancelledPainter : public RecordingPainter {
public:
  int credits = 0;
  void DrawArcs(const BYTE* g, int other, int code) override {
    RecordingPainter::DrawArcs(g, other, code);
    if (!cancelled) {
      std::thread([this] { Cancel(); }).join();
      cancelled = true;
    }
  }
  void DrawCredit(const _FRECT* rect) override {
    ++credits;
    KvtPaint::DrawCredit(rect);
  }
  bool cancelled = false;
};
}  // namespace

TEST_F(PaintLoop, CancelFromAnotherThreadStopsAtTheNextPoll) {
  mode.DrawOrder = OrderOf({301, 101, 111, 121});
  for (KvtLayer* layer : data.layers) AddLivePolygon(*layer);
  CancelledPainter p;
  EXPECT_EQ(Paint(p), 0);
  EXPECT_EQ(Layers(p), "C");  // the next layer's poll stopped the walk
  EXPECT_EQ(p.credits, 1);
  EXPECT_EQ(p.Paint(1), 0);  // a cancelled painter stays cancelled
}

TEST(PaintCredit, BlockPositions) {
  const _FRECT r(0, 0, 200, 100);
  const struct { int pos; double margin; RECT expected; } cases[] = {
      {7, 0, {80, 79, 121, 100}},  {1, 0, {80, 79, 121, 100}}, {0, 0, {0, 79, 41, 100}},
      {2, 0, {159, 79, 200, 100}}, {3, 0, {0, 0, 41, 21}},     {4, 0, {80, 0, 121, 21}},
      {5, 2, {157, 2, 198, 23}},   {0, 2, {2, 77, 43, 98}}};
  for (const auto& c : cases) {
    const RECT got = CreditBlockRect(c.pos, r, 40, 20, c.margin);
    EXPECT_EQ(got.left, c.expected.left) << c.pos;
    EXPECT_EQ(got.top, c.expected.top) << c.pos;
    EXPECT_EQ(got.right, c.expected.right) << c.pos;
    EXPECT_EQ(got.bottom, c.expected.bottom) << c.pos;
  }
}

TEST_F(PaintLoop, CreditTextWithABoxAtTheBottom) {
  mode.DrawOrder = OrderOf({});
  KvtSysEnv* env = data.project.GetSysEnv();
  env->CreditText = u"ab";  // no descenders: the box shows below the baseline
  env->CreditFlags = 1 | 2;
  env->CreditPos = 7;
  env->CreditBkColor = 0x0000FF;
  env->CreditFont = LOGFONTW{};
  env->CreditFont.lfHeight = 12;
  RecordingPainter p;
  EXPECT_EQ(Paint(p), 1);
  EXPECT_EQ(picture.Pixel(50, 98), 0x0000FFu);  // the box at the bottom centre
  EXPECT_EQ(picture.Pixel(50, 5), 0xFFFFFFu);
  env->CreditFlags = 1 | 8;
  RecordingPainter printing;
  printing.SetPrinting(1);
  PatBlt(picture.dc, 0, 0, 100, 100, WHITENESS);
  EXPECT_EQ(Paint(printing), 1);
  EXPECT_EQ(picture.Pixel(50, 98), 0xFFFFFFu);  // screen only
}

// A nested paint (another project drawn into this one) leaves the credit
// line and the screen overlays to the paint that holds it.
TEST_F(PaintLoop, ANestedPaintDrawsNoCreditAndNoOverlays) {
  mode.DrawOrder = OrderOf({101});
  KvtSysEnv* env = data.project.GetSysEnv();
  env->CreditText = u"ab";
  env->CreditFlags = 1 | 2;
  env->CreditPos = 7;
  env->CreditBkColor = 0x0000FF;
  env->CreditFont = LOGFONTW{};
  env->CreditFont.lfHeight = 12;
  std::vector<uint8_t> dib(40 + 12 * 12 * 3, 0);
  auto* h = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
  h->biSize = 40, h->biWidth = 12, h->biHeight = 12, h->biPlanes = 1, h->biBitCount = 24;
  for (size_t i = 40; i + 2 < dib.size(); i += 3) dib[i + 1] = 255;
  auto* o = new KvtScreenOverlay;
  o->SetReady(1);
  o->SetImage(reinterpret_cast<BITMAPINFOHEADER*>(dib.data()), 0, 0, dib.size());
  o->SetScreenXY(10, 10);
  o->SetScreenUnits(kOverlayPixels, kOverlayPixels);
  data.project.SetScreenOverlays({o});
  services.modes[&data.project] = mode;
  services.modes[sub] = mode;
  RecordingPainter p;
  AttachUnitView(p, picture, data.project);
  p.SetDispMode(&mode);
  p.PaintManager(sub, 0);
  EXPECT_EQ(Layers(p), "Y");
  EXPECT_EQ(picture.Pixel(50, 98), 0xFFFFFFu);
  EXPECT_EQ(picture.Pixel(12, 85), 0xFFFFFFu);
  RecordingPainter outer;
  EXPECT_EQ(Paint(outer), 1);
  EXPECT_EQ(picture.Pixel(50, 98), 0x0000FFu);  // the paint itself draws both
  EXPECT_EQ(picture.Pixel(12, 85), RGB(0, 255, 0));
}


TEST_F(PaintLoop, APaintLeavesTheSharedProjectUnchanged) {
  mode.DrawOrder = OrderOf({101, 801, 821, 899, 9999});
  mode.WaLine = 1;
  mode.BackProject = 4 | 2;
  PaintLayerDispEntry entry;
  entry.Title = u"B";
  mode.Layers.push_back(entry);
  auto* filter = new KvtDb;
  filter->SetTitle(u"@ColorFilter@");
  data.project.AddDb(filter);
  data.project.ClearModified();
  data.project.GetRenderParams();  // the default styles exist before the snapshot
  const ProjectSnapshot before(data.project);
  RecordingPainter p;
  p.m_clrWvecFont = 0xFF0000;
  services.modes[&data.project] = mode;
  services.modes[sub] = mode;
  AttachUnitView(p, picture, data.project, 12345, 0);
  p.SetDispMode(&mode);
  p.Session().SetDrawCode(801);
  p.GetLayerDisp(data.layers[1], KIND_ARC, 0);
  EXPECT_EQ(p.Paint(1), 1);
  p.PaintManager(sub, 0);
  EXPECT_EQ(p.GetViewScale(), 12345);
  EXPECT_TRUE(ProjectSnapshot(data.project) == before);
}

// The project's screen overlays are drawn at the end of every paint, the
// last of the list first, within their scale range; one not ready is not.
TEST_F(PaintLoop, TheProjectsScreenOverlaysAreDrawnLast) {
  mode.DrawOrder = OrderOf({});
  const auto solid = [](uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> dib(40 + 12 * 12 * 3 + 12 * 0, 0);
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
    h->biSize = 40, h->biWidth = 12, h->biHeight = 12, h->biPlanes = 1, h->biBitCount = 24;
    for (size_t i = 40; i + 2 < dib.size(); i += 3) dib[i] = b, dib[i + 1] = g, dib[i + 2] = r;
    return dib;
  };
  const auto overlay = [&](std::vector<uint8_t> dib, double x, double y, int ready) {
    auto* o = new KvtScreenOverlay;
    o->SetReady(ready);
    o->SetImage(reinterpret_cast<BITMAPINFOHEADER*>(dib.data()), 0, 0, dib.size());
    o->SetScreenXY(x, y);
    o->SetScreenUnits(kOverlayPixels, kOverlayPixels);
    return o;
  };
  KvtScreenOverlay* far = overlay(solid(0, 0, 255), 60, 60, 1);
  far->GetScaleDispControl()->Ctrl = 1;
  far->GetScaleDispControl()->MaxDenomi = 1e9f;  // shows only beyond 1:1e9
  data.project.SetScreenOverlays({overlay(solid(255, 0, 0), 10, 10, 1), overlay(solid(0, 255, 0), 15, 10, 1),
                                  overlay(solid(0, 0, 0), 40, 40, 0), far});
  RecordingPainter p;
  EXPECT_EQ(Paint(p), 1);
  EXPECT_EQ(picture.Pixel(12, 85), RGB(255, 0, 0));  // drawn last, over the green
  EXPECT_EQ(picture.Pixel(25, 85), RGB(0, 255, 0));
  EXPECT_EQ(picture.Pixel(45, 55), RGB(255, 255, 255));  // not ready
  EXPECT_EQ(picture.Pixel(65, 35), RGB(255, 255, 255));  // out of its scale range
}

#include <string>

#include "platform/gdi/GdiBitmap.h"
#include "util/PictureDigest.h"

namespace {

// Screen overlays turned, blended and keyed keep the pictures main draws on
// both roads: the device context turned by its world transform, and the
// drawing object turned by its own rotation.
TEST_F(PaintLoop, TurnedScreenOverlaysKeepTheirPicturesOnBothRoads) {
  mode.DrawOrder = OrderOf({});
  std::vector<uint8_t> dib(40 + 24 * 16 * 3, 0);
  auto* h = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
  h->biSize = 40, h->biWidth = 24, h->biHeight = 16, h->biPlanes = 1, h->biBitCount = 24;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x) {
      uint8_t* px = dib.data() + 40 + (y * 24 + x) * 3;
      const bool key = x < 4 && y < 4;  // blue: the key colour
      px[0] = key ? 255 : static_cast<uint8_t>(x * 10), px[1] = key ? 0 : static_cast<uint8_t>(y * 15),
      px[2] = key ? 0 : 200;
    }
  const struct {
    const char* name;
    double turn;
    int alpha;
  } cases[] = {{"plain", 0, 0}, {"turned", 30, 0}, {"turned-blended", -75, 140}};
  // One overlay a case, the project holding them; only the case's own is ready.
  std::vector<KvtScreenOverlay*> overlays;
  for (const auto& c : cases) {
    auto* o = new KvtScreenOverlay;
    o->SetImage(h, static_cast<int>(0x80FF0000u), c.alpha, dib.size());
    o->SetScreenXY(30, 40);
    o->SetScreenUnits(kOverlayPixels, kOverlayPixels);
    o->SetRotation(c.turn);
    overlays.push_back(o);
  }
  data.project.SetScreenOverlays(overlays);
  for (size_t i = 0; i < std::size(cases); ++i)
    for (const bool gdip : {false, true}) {
      for (size_t j = 0; j < overlays.size(); ++j) overlays[j]->SetReady(i == j ? 1 : 0);
      PatBlt(picture.dc, 0, 0, 100, 100, WHITENESS);
      std::unique_ptr<HxGdiGraphics> g(gdip ? HxGdiContext::Get()->CreateGraphics(picture.dc) : nullptr);
      RecordingPainter p;
      services.modes[&data.project] = mode;
      AttachUnitView(p, picture, data.project);
      DrawingObjectScope drawingScope(p, g.get());
      p.DrawScreenOverlays(nullptr);
      if (g) g->Flush();
      drawingScope.End();
      EXPECT_NE(picture.Pixel(40, 52), RGB(255, 255, 255)) << cases[i].name;  // drawn at all
      auto* bm = static_cast<GdiBitmap*>(picture.bm);
      cairo_surface_t* s = bm->LockSurface();
      CheckPictureIdentity("overlays", std::string("screen-overlay-") + cases[i].name + (gdip ? "-gdip" : "-gdi"), s);
      bm->UnlockSurface(s);
    }
}

// The credit in a box and with a halo, broken into lines at its box's
// width, on both roads, keeps the picture main draws; the device is left
// with the credit's colour on a transparent background.
TEST_F(PaintLoop, CreditBoxAndHaloKeepTheirPicturesOnBothRoads) {
  mode.DrawOrder = OrderOf({});
  KvtSysEnv* env = data.project.GetSysEnv();
  env->CreditText = u"Map data by the survey and the city of many long words";
  env->CreditPos = 7;
  env->CreditColor = 0x202020;
  env->CreditBkColor = 0xA0F0FF;
  env->CreditFont = LOGFONTW{};
  env->CreditFont.lfHeight = 11;
  std::char_traits<char16_t>::copy(env->CreditFont.lfFaceName, u"DejaVu Sans", 11);
  const struct {
    const char* name;
    int flags;
  } cases[] = {{"box", 1 | 2}, {"halo", 1 | 0x20}, {"plain", 1}};
  for (const auto& c : cases)
    for (const bool gdip : {false, true}) {
      env->CreditFlags = c.flags;
      PatBlt(picture.dc, 0, 0, 100, 100, WHITENESS);
      SetBkMode(picture.dc, OPAQUE);
      SetTextColor(picture.dc, RGB(1, 2, 3));
      std::unique_ptr<HxGdiGraphics> g(gdip ? HxGdiContext::Get()->CreateGraphics(picture.dc) : nullptr);
      RecordingPainter p;
      services.modes[&data.project] = mode;
      services.modes[sub] = mode;
      AttachUnitView(p, picture, data.project);
      DrawingObjectScope drawingScope(p, g.get());
      p.DrawCreditText(nullptr);
      if (g) g->Flush();
      drawingScope.End();
      auto* bm = static_cast<GdiBitmap*>(picture.bm);
      cairo_surface_t* s = bm->LockSurface();
      CheckPictureIdentity("drawers", std::string("credit-") + c.name + (gdip ? "-gdip" : "-gdi"), s);
      bm->UnlockSurface(s);
      EXPECT_EQ(GetBkMode(picture.dc), TRANSPARENT) << c.name;
      EXPECT_EQ(GetTextColor(picture.dc), 0x202020u) << c.name;
    }
}

}  // namespace
