/*
 * Pins down how a painter's drawer table drives a paint. The tests register small callbacks under
 * operation keys, then either attach a painter to a 100 x 100 view and run a whole paint, or call
 * RunDrawer for one entry with no device attached. Recorder logs what a drawer was handed, and the
 * log is compared with the expected order, canvas, view and session. The display mode that holds
 * the draw order comes from RecordingServices, which looks it up by project address.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PaintFixture.h"
#include "draw/GdipCanvas.h"
#include "draw/HxGdiGraphics.h"
#include "render/paint/PaintDrawers.h"
#include "util/HxConf.h"

namespace {
// One drawer call as the drawer saw it.
struct Seen {
  std::string op;
  int code = 0;
  int arg = 0;
  // The pointers from here on are kept for identity checks; the log neither owns nor follows them.
  const KvtPaint* painter = nullptr;
  HDC dc = nullptr;
  HxGdiGraphics* graphics = nullptr;
  const PaintView* view = nullptr;
  PaintSession* session = nullptr;
};

// The drawing object of an anti-aliased canvas, null for others.
HxGdiGraphics* DrawingObjectOf(PaintCanvas& canvas) {
  const auto* smooth = dynamic_cast<const GdipCanvas*>(&canvas);
  return smooth ? smooth->DrawingObject() : nullptr;
}

// The drawer holds the log by reference and the name by pointer, so the log must still exist
// whenever the painter runs it, and names are passed as string literals. The fields are copied out
// during the call; the arguments themselves are not kept.
PaintDrawer Recorder(std::vector<Seen>& seen, const char* op) {
  return [&seen, op](const PaintDrawArgs& a) {
    seen.push_back(Seen{op, a.code, a.arg, &a.painter, a.canvas.Dc(), DrawingObjectOf(a.canvas), &a.view, &a.session});
  };
}
}  // namespace

// A drawer a test registers (the painter is not touched) is called in draw
// order, with the painter's canvas and view.
TEST(PaintDrawers, RegisteredDrawersRunInDrawOrderWithTheCanvasAndView) {
  HxConfSetTarget(u"@None");
  RecordingServices services;
  PaintPicture picture;
  PaintProject data{2};
  PaintDispMode mode;
  mode.Grid = 1;
  mode.BkPicture = 1;
  mode.DrawOrder = OrderOf({8101, 2, 903, 602, 41});
  // The mode is copied into the map here, so it has to be complete by now. The key is the address
  // of the same project that is attached below.
  services.modes[&data.project] = mode;

  // Declared ahead of the painter and the canvas, so it is destroyed after both; the canvas draws
  // through it.
  std::unique_ptr<HxGdiGraphics> graphics(HxGdiContext::Get()->CreateGraphics(picture.dc));
  KvtPaint painter;
  painter.m_nScaleBarMode = 2;
  std::vector<Seen> seen;
  // Only the first element names std::pair: it fixes the element type, and the plain braces after
  // it convert to that.
  for (const auto& [op, name] : {std::pair{PaintOp::kScaleBar, "ScaleBar"}, {PaintOp::kGrid, "Grid"},
                                 {PaintOp::kPictures, "Pictures"}, {PaintOp::kMarkers, "Markers"},
                                 {PaintOp::kMarkerLayer, "MarkerLayer"}, {PaintOp::kWebTiles, "WebTiles"},
                                 {PaintOp::kOverlayImages, "OverlayImages"}})
    painter.Drawers().Register(op, Recorder(seen, name));
  const HxRotRect view(50, 50, 100, 100);
  const _FRECT device(0, 0, 100, 100);
  const std::unique_ptr<PaintCanvas> paintCanvas = MakePaintCanvas(graphics.get(), picture.dc);
  ASSERT_EQ(painter.Attach(*paintCanvas, &data.project, &view, &device, &device, 0.0, 96, 25000), 1);
  ASSERT_EQ(painter.Paint(1), 1);

  // Codes 602 and 41 each reach two entries, so five codes give seven calls, and both calls of a
  // pair carry the same code.
  const std::vector<std::pair<std::string, int>> order = {{"ScaleBar", 8101}, {"Grid", 2},      {"Pictures", 903},
                                                          {"Markers", 602},   {"MarkerLayer", 602}, {"WebTiles", 41},
                                                          {"OverlayImages", 41}};
  // A different length ends the test here, because the loop indexes both lists with the same i.
  ASSERT_EQ(seen.size(), order.size());
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].op, order[i].first) << i;
    EXPECT_EQ(seen[i].code, order[i].second) << i;
    EXPECT_EQ(seen[i].painter, &painter) << i;
    EXPECT_EQ(seen[i].dc, picture.dc) << i;
    EXPECT_EQ(seen[i].graphics, graphics.get()) << i;
    EXPECT_EQ(seen[i].view, &painter.View()) << i;
    EXPECT_EQ(seen[i].session, &painter.Session()) << i;
  }
  EXPECT_EQ(seen[0].arg, 2);  // the scale-bar mode
  EXPECT_EQ(seen[2].arg, 2);  // picture group 3 is kind 2
}

// The caller's marks come last, over the credit, on the painter's canvas;
// a project without layers paints nothing of its own but still gets them.
TEST(PaintDrawers, TheCallersMarksAreDrawnOverTheFinishedMap) {
  HxConfSetTarget(u"@None");
  // With no layers Paint returns 0 and neither grid nor scale bar runs, so the log holds the page
  // marks alone; with two layers it holds three calls.
  for (const int layers : {2, 0}) {
    RecordingServices services;
    PaintPicture picture;
    PaintProject data{layers};
    PaintDispMode mode;
    mode.Grid = 1;
    mode.DrawOrder = OrderOf({2, 8101});
    services.modes[&data.project] = mode;
    KvtPaint painter;
    painter.m_nScaleBarMode = 2;
    std::vector<Seen> seen;
    painter.Drawers().Register(PaintOp::kGrid, Recorder(seen, "Grid"));
    painter.Drawers().Register(PaintOp::kScaleBar, Recorder(seen, "ScaleBar"));
    const PaintCanvas* canvas = nullptr;
    // Wraps a recorder to keep the canvas address as well, which Seen has no field for.
    painter.Drawers().Register(PaintOp::kPageMarks, [&](const PaintDrawArgs& a) {
      canvas = &a.canvas;
      Recorder(seen, "PageMarks")(a);
    });
    const HxRotRect view(50, 50, 100, 100);
    const _FRECT device(0, 0, 100, 100);
    ASSERT_EQ(painter.Attach(picture.Canvas(), &data.project, &view, &device, &device, 0.0, 96, 25000), 1);
    EXPECT_EQ(painter.Paint(1), layers ? 1 : 0);
    ASSERT_FALSE(seen.empty()) << layers;
    EXPECT_EQ(seen.back().op, "PageMarks") << layers;
    EXPECT_EQ(seen.size(), layers ? 3u : 1u);
    EXPECT_EQ(seen.back().dc, picture.dc);
    EXPECT_EQ(canvas, &painter.Canvas());
  }
}

TEST(PaintDrawers, AnEmptyEntryDrawsNothing) {
  KvtPaint painter;
  int runs = 0, arg = -1;
  EXPECT_FALSE(painter.Drawers().Has(PaintOp::kEditShapes));
  // RunDrawer reports whether the entry held a drawer: 0 here, 1 once one is registered. Since arg
  // starts at -1, the 7 found later must have come through the call.
  EXPECT_EQ(painter.RunDrawer(PaintOp::kEditShapes, 7), 0);
  painter.Drawers().Register(PaintOp::kEditShapes, [&](const PaintDrawArgs& a) { ++runs, arg = a.arg; });
  EXPECT_EQ(painter.RunDrawer(PaintOp::kEditShapes, 7), 1);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(arg, 7);
  painter.Drawers().Register(PaintOp::kEditShapes, nullptr);  // emptied again
  EXPECT_EQ(painter.RunDrawer(PaintOp::kEditShapes), 0);
  EXPECT_EQ(runs, 1);
}

// A painter's table is its own: what one painter registers no other painter
// sees, and the start-up defaults reach only the painters made after them.
TEST(PaintDrawers, TablesArePerPainterCopiesOfTheStartUpDefaults) {
  KvtPaint before;
  before.Drawers().Register(PaintOp::kTin, [](const PaintDrawArgs&) {});
  KvtPaint other;
  EXPECT_FALSE(other.Drawers().Has(PaintOp::kTin));

  int defaults = 0;
  // The callback refers to a local of this test, so the default is emptied again before another
  // test can make a painter that would copy it.
  PaintDrawers::RegisterDefault(PaintOp::kHeightMesh, [&](const PaintDrawArgs&) { ++defaults; });
  KvtPaint after;
  PaintDrawers::RegisterDefault(PaintOp::kHeightMesh, nullptr);
  EXPECT_EQ(before.RunDrawer(PaintOp::kHeightMesh), 0);
  // This painter took its copy when it was constructed, so the drawer still runs although the
  // default is empty by now; the first painter was built too early to get one.
  EXPECT_EQ(after.RunDrawer(PaintOp::kHeightMesh), 1);
  EXPECT_EQ(defaults, 1);
  EXPECT_FALSE(KvtPaint().Drawers().Has(PaintOp::kHeightMesh));
}
