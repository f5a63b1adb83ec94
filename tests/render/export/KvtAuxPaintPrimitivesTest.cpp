// The export painter's primitives: the line buffer, map and device clips,
// the polygon accumulator with its clip and label point.
#include <gtest/gtest.h>

#include "render/export/KvtAuxPaint.h"
#include "render/export/RecordingDev.h"
#include "style/StyleRecords.h"
#include "util/HxConf.h"
#include "util/HxTestDir.h"

namespace {

// A painter over the map box (0, 0)-(1000, 500) drawn onto a page of
// 100 x 50 mm: 1 map unit = 0.1 mm, no rotation.
struct Painter {
  // dev stands before paint because AttachDevice hands paint the address of dev: members are built
  // in this order and destroyed in reverse, so the device outlives the painter that points to it.
  RecordingDev dev;
  KvtAuxPaint paint;
  explicit Painter(int kind = 0) : dev(kind) {
    // The map box is given as centre and size, the page as its edges. 1000 map units over 100 mm
    // give the factor 0.1 that the expected values below rest on; the last argument is the scale
    // denominator, 1:10,000.
    paint.AttachDevice(&dev, HxRotRect(500, 250, 1000, 500), _FRECT(0, 0, 100, 50), 0.0, 72, 10000);
  }
  // Sends a path through the line buffer as one run. Inner vertices go through LineToIfMoved,
  // which drops repeats, while the last goes through LineTo. pts must not be empty, since front()
  // and back() are taken unchecked.
  void Line(const std::vector<_FPOINT>& pts) {
    paint.ClearPolyline();
    paint.ResetPenPos();
    paint.MoveTo(pts.front());
    for (size_t i = 1; i + 1 < pts.size(); ++i) paint.LineToIfMoved(pts[i]);
    paint.LineTo(pts.back());
    paint.FlushPolyline();
  }
};

}  // namespace

TEST(KvtAuxPaintPrimitives, ViewMapsMapOntoThePageWithYUp) {
  Painter p;
  _FPOINT d;
  // The two opposite corners fix the whole view: (0, 0) lands on (0, 0) and (1000, 500) on (100,
  // 50), so y grows the same way on the map and on the page.
  p.paint.MapToDevice(_FPOINT(0, 0, 7), d);
  EXPECT_NEAR(d.x, 0, 1e-9);
  EXPECT_NEAR(d.y, 0, 1e-9);
  EXPECT_EQ(d.z, 7) << "z passes through";
  p.paint.MapToDevice(_FPOINT(1000, 500), d);
  EXPECT_NEAR(d.x, 100, 1e-9);
  EXPECT_NEAR(d.y, 50, 1e-9);
  EXPECT_NEAR(p.paint.MapClip().x2, 1000, 1e-9);
  EXPECT_NEAR(p.paint.MapClip().y2, 500, 1e-9);
  // The 72 passed to AttachDevice comes back from the device under index 88.
  EXPECT_EQ(p.dev.GetDeviceCaps(88), 72);
}

TEST(KvtAuxPaintPrimitives, RepeatedVertexGivesOnePolyline) {
  Painter p;
  // The second (200, 100) is an inner vertex, so LineToIfMoved drops it and three of the four
  // points remain; the last one, x = 300, arrives as 30.
  p.Line({{100, 100}, {200, 100}, {200, 100}, {300, 200}});
  ASSERT_EQ(p.dev.calls.size(), 1u);
  ASSERT_EQ(p.dev.calls[0].pts.size(), 3u);
  EXPECT_NEAR(p.dev.calls[0].pts[2].x, 30, 1e-9);
}

TEST(KvtAuxPaintPrimitives, LineLeavingTheMapClipGivesTwoPolylinesOnTheBoundary) {
  Painter p;
  // The path leaves at x = 1000, runs from y = 100 to 300 wholly outside, and comes back in at x =
  // 1000. Both cuts therefore lie at device x = 100, and the outside stretch adds no polyline of
  // its own.
  p.Line({{100, 100}, {1500, 100}, {1500, 300}, {100, 300}});
  ASSERT_EQ(p.dev.calls.size(), 2u);
  EXPECT_NEAR(p.dev.calls[0].pts.back().x, 100, 1e-9);
  EXPECT_NEAR(p.dev.calls[1].pts.front().x, 100, 1e-9);
  EXPECT_NEAR(p.dev.calls[1].pts.back().x, 10, 1e-9);
}

TEST(KvtAuxPaintPrimitives, TwoRunsMeetingEndToStartFormOnePolyline) {
  Painter p;
  p.paint.ClearPolyline();
  p.paint.ResetPenPos();
  p.paint.MoveTo(_FPOINT(100, 100));
  p.paint.LineTo(_FPOINT(200, 100));
  // A MoveTo onto the point where the pen already stands must not open a new part; the shared
  // vertex is stored once, giving three points.
  p.paint.MoveTo(_FPOINT(200, 100));
  p.paint.LineTo(_FPOINT(200, 200));
  p.paint.FlushPolyline();
  ASSERT_EQ(p.dev.calls.size(), 1u);
  EXPECT_EQ(p.dev.calls[0].pts.size(), 3u);
}

TEST(KvtAuxPaintPrimitives, LongLineBreaksAt8192PointsAndStaysConnected) {
  Painter p;
  std::vector<_FPOINT> pts;
  // x runs from 1 to 900.91, inside the map clip, so only the buffer limit can split the line. The
  // alternating y keeps neighbouring vertices distinct.
  for (int i = 0; i < 10000; ++i) pts.emplace_back(1 + i * 0.09, 100 + (i % 2));
  p.Line(pts);
  ASSERT_EQ(p.dev.calls.size(), 2u);
  EXPECT_EQ(p.dev.calls[0].pts.size(), 8192u);
  // The vertex at the break is written twice, as the end of one piece and the start of the next:
  // 8192 + 1809 = 10000 + 1. Without the repeat a gap would show.
  EXPECT_EQ(p.dev.calls[1].pts.size(), 1809u);
  EXPECT_EQ(p.dev.calls[1].pts.front(), p.dev.calls[0].pts.back());
}

TEST(KvtAuxPaintPrimitives, LineOfOneDevicePointDrawsNothing) {
  Painter p;
  p.Line({{100, 100}, {100, 100}});
  p.paint.ClearPolyline();
  p.paint.StartPolyline(5, 5, 0);
  p.paint.FlushPolyline();
  EXPECT_TRUE(p.dev.calls.empty());
  EXPECT_EQ(p.paint.GetLinePointCount(), 0);
}

TEST(KvtAuxPaintPrimitives, DeviceSegmentsBecomePartsOfOnePolyPolyline) {
  Painter p;
  _FPOINT out[2];
  // This clip works in device units against the page, 0..100 by 0..50, so the ends at x = -10 and
  // 110 are cut to 0 and 100.
  EXPECT_EQ(p.paint.ClipSegmentToDevice(_FPOINT(-10, 10), _FPOINT(110, 10), out), 1);
  EXPECT_EQ(out[0], _FPOINT(0, 10));
  EXPECT_EQ(out[1], _FPOINT(100, 10));
  EXPECT_EQ(p.paint.ClipSegmentToDevice(_FPOINT(50, -10), _FPOINT(50, 60), nullptr), 1);
  // The output array is optional. A segment wholly beside the page returns 0 and adds no part,
  // which is why the part count below is 2 after three calls.
  EXPECT_EQ(p.paint.ClipSegmentToDevice(_FPOINT(-5, -10), _FPOINT(-5, 60), nullptr), 0);
  EXPECT_EQ(p.paint.GetLinePartCount(), 2);
  p.paint.FlushPolyline();
  ASSERT_EQ(p.dev.calls.size(), 2u);
  EXPECT_EQ(p.dev.calls[1].pts, (std::vector<_FPOINT>{{50, 0, 0}, {50, 50, 0}}));
}

TEST(KvtAuxPaintPrimitives, DrawClippedSegmentLeavesThePenPosition) {
  Painter p;
  // These points are map units, unlike those of ClipSegmentToDevice. The result tells whether a
  // piece of the segment lies inside: 1 here, 0 for the one ending at x = -50.
  EXPECT_EQ(p.paint.DrawClippedSegment(_FPOINT(-100, 100), _FPOINT(100, 100)), 1);
  p.paint.FlushPolyline();
  ASSERT_EQ(p.dev.calls.size(), 1u);
  EXPECT_NEAR(p.dev.calls[0].pts[0].x, 0, 1e-9);
  EXPECT_EQ(p.paint.DrawClippedSegment(_FPOINT(-100, 100), _FPOINT(-50, 100)), 0);
}

namespace {

_POLBRUSH SolidBrush() {
  _POLBRUSH b;
  b.Pattern = kPatternSolid;
  b.Color = RGB(10, 200, 30);
  return b;
}

void Ring(KvtAuxPaint& paint, const std::vector<_FPOINT>& ring, bool hole) {
  // The 2 on a ring's first vertex marks the start of a hole; the outer ring carries 0 throughout.
  // Callers repeat the first vertex at the end to close the ring.
  for (size_t i = 0; i < ring.size(); ++i) paint.AddPolygonPoint(ring[i], i == 0 && hole ? 2 : 0);
}

}  // namespace

TEST(KvtAuxPaintPrimitives, PolygonWithHoleGoesToTheDeviceWithRingMarks) {
  Painter p;
  const _POLBRUSH brush = SolidBrush();
  // The painter is given the brush's address, so the brush has to live until FillPolygon has run.
  p.paint.PolFill().pBrush = &brush;
  p.paint.PolFill().bLabel = 1;
  p.paint.BeginPolygon();
  Ring(p.paint, {{100, 100}, {100, 400}, {400, 400}, {400, 100}, {100, 100}}, false);
  // Both rings run the same way round, so the mark and not the direction tells the hole from the
  // outer ring.
  Ring(p.paint, {{200, 200}, {200, 300}, {300, 300}, {300, 200}, {200, 200}}, true);
  p.paint.FillPolygon();
  ASSERT_EQ(p.dev.calls.size(), 2u);
  const RecordedCall& fill = p.dev.calls[1];
  EXPECT_EQ(fill.op, "fill");
  ASSERT_EQ(fill.types.size(), fill.pts.size());
  EXPECT_EQ(fill.types[0], 0);
  int marks = 0;
  // The device gets 1 at a hole's first point, not the 2 used when accumulating, so the sum counts
  // the holes.
  for (BYTE t : fill.types) marks += t;
  EXPECT_EQ(marks, 1) << "one hole, one ring mark";
  // The label point is in device units, and z = 1 says one was found. The middle of the outer
  // ring, (25, 25), lies in the hole and would not do.
  const _FPOINT label = p.paint.PolFill().ptLabel;
  EXPECT_EQ(label.z, 1.0);
  const bool inRing = label.x > 10 && label.x < 40 && label.y > 10 && label.y < 40;
  const bool inHole = label.x > 20 && label.x < 30 && label.y > 20 && label.y < 30;
  EXPECT_TRUE(inRing && !inHole) << label.x << "," << label.y;
}

TEST(KvtAuxPaintPrimitives, ClippedPolygonMayOutgrowTheAccumulatedVertices) {
  // A triangle over two corners of the page: clipped it has more vertices than it had.
  Painter p;
  const _POLBRUSH brush = SolidBrush();
  p.paint.PolFill().pBrush = &brush;
  p.paint.BeginPolygon();
  // On the page the clipped triangle becomes a hexagon: (0, 6.25), (16.67, 0), (100, 0), (100,
  // 50), (16.67, 50), (0, 43.75).
  Ring(p.paint, {{-500, 250}, {1500, -500}, {1500, 1000}, {-500, 250}}, false);
  Ring(p.paint, {{400, 200}, {600, 200}, {500, 300}, {400, 200}}, true);
  const int before = p.paint.GetPolygonPointCount();
  p.paint.FillPolygon();
  ASSERT_EQ(p.dev.calls.size(), 2u);
  const RecordedCall& fill = p.dev.calls[1];
  EXPECT_GT(fill.pts.size(), static_cast<size_t>(before) - 4);
  ASSERT_EQ(fill.types.size(), fill.pts.size());
  // The hole starts right after the clipped outer ring, and only there.
  size_t holeAt = 0;
  // A second mark turns holeAt into 9999, which the upper bound below rejects; no mark leaves 0,
  // rejected by the lower one.
  for (size_t i = 0; i < fill.types.size(); ++i)
    if (fill.types[i]) holeAt = holeAt ? 9999 : i;
  ASSERT_GT(holeAt, 0u);
  ASSERT_LT(holeAt, fill.pts.size());
  EXPECT_NEAR(fill.pts[holeAt].x, 40, 1e-9);
  for (const _FPOINT& q : fill.pts) {
    EXPECT_TRUE(q.x >= 0 && q.x <= 100 && q.y >= 0 && q.y <= 50) << q.x << "," << q.y;
  }
}

TEST(KvtAuxPaintPrimitives, PolygonOutsideOrWithoutFillAndUnclippedKinds) {
  struct Case {
    const char* name;
    int kind;
    int pattern;
    bool outside;
    size_t calls;
    size_t points;  // of the fill
  } cases[] = {
      {"outside the page", 0, kPatternSolid, true, 0, 0},
      {"hollow brush", 0, kPatternHollow, false, 0, 0},
      {"kind 32000 unclipped", 32000, kPatternSolid, false, 2, 4},
      {"kind 32001 unclipped", 32001, kPatternSolid, false, 2, 4},
      {"clipped", 0, kPatternSolid, false, 2, 5},
  };
  for (const Case& c : cases) {
    Painter p(c.kind);
    _POLBRUSH brush = SolidBrush();
    brush.Pattern = static_cast<uint8_t>(c.pattern);
    p.paint.PolFill().pBrush = &brush;
    p.paint.PolFill().bLabel = 1;
    p.paint.BeginPolygon();
    const double dx = c.outside ? 5000 : 0;
    // The tip at x = 1200 passes the page edge at 1000. Clipping replaces it by (1000, 175) and
    // (1000, 325): four corners and the closing point make 5, against 4 unclipped.
    Ring(p.paint, {{800 + dx, 100}, {1200 + dx, 250}, {800 + dx, 400}, {800 + dx, 100}}, false);
    p.paint.FillPolygon();
    ASSERT_EQ(p.dev.calls.size(), c.calls) << c.name;
    if (c.calls) {
      EXPECT_EQ(p.dev.calls[1].pts.size(), c.points) << c.name;
    }
    if (c.pattern == kPatternHollow) {
      EXPECT_EQ(p.paint.PolFill().ptLabel.z, 1.0) << "the label point is still found";
    }
  }
}

TEST(KvtAuxPaintPrimitives, BrushOutsideItsScaleRangeFillsNothing) {
  Painter p;  // 1:10,000
  _POLBRUSH brush = SolidBrush();
  brush.ScaleDispControl.Ctrl = 1;
  brush.ScaleDispControl.MaxDenomi = 20000;  // shown from 1:20,000 on
  p.paint.PolFill().pBrush = &brush;
  p.paint.BeginPolygon();
  // The triangle lies wholly on the page, so only the scale range can hold the fill back: 10,000
  // is below the 20,000 set above.
  Ring(p.paint, {{100, 100}, {200, 100}, {150, 200}, {100, 100}}, false);
  p.paint.FillPolygon();
  EXPECT_TRUE(p.dev.calls.empty());
}

TEST(KvtAuxPaintPrimitives, CancelIsSeenByThePolls) {
  // No device is attached: the cancel flag works on a bare painter.
  KvtAuxPaint paint;
  EXPECT_EQ(paint.IsCancelled(), 0);
  paint.Cancel();
  EXPECT_EQ(paint.IsCancelled(), 1);
}

// The setting PolygonClip 0, read when the painter is made, leaves the
// polygon that reaches past the page as it was accumulated.
TEST(KvtAuxPaintPrimitives, PolygonClipSettingOffHandsThePolygonOverWhole) {
  HxTestDir dir;
  struct Case {
    const char* ini;
    size_t points;
  } cases[] = {{"", 5}, {"[SystemEnvMgr]\nPolygonClip=1\n", 5}, {"[SystemEnvMgr]\nPolygonClip=0\n", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    dir.Write("s.ini", c.ini);
    // The target must be set before the painter is made and is put back right after. It is shared
    // state, and a failing ASSERT further down would leave the test with it still set.
    HxConfSetTarget(dir.WPath("s.ini").c_str());
    Painter p;
    HxConfSetTarget(u"@None");
    _POLBRUSH brush = SolidBrush();
    p.paint.PolFill().pBrush = &brush;
    p.paint.BeginPolygon();
    Ring(p.paint, {{800, 100}, {1200, 250}, {800, 400}, {800, 100}}, false);
    p.paint.FillPolygon();
    ASSERT_EQ(p.dev.calls.size(), 2u);
    EXPECT_EQ(p.dev.calls[1].pts.size(), c.points);
  }
}

// A polygon thinner than a device unit still gets a label point, and
// it lies inside it. A polygon of two vertices has none.
TEST(KvtAuxPaintPrimitives, AThinPolygonStillGetsItsLabelPointInside) {
  Painter p;
  const _POLBRUSH brush = SolidBrush();
  p.paint.PolFill().pBrush = &brush;
  p.paint.PolFill().bLabel = 1;
  p.paint.BeginPolygon();
  // 0.5 map units wide: 0.05 mm on the page.
  Ring(p.paint, {{100, 100}, {100, 400}, {100.5, 400}, {100.5, 100}, {100, 100}}, false);
  p.paint.FillPolygon();
  const _FPOINT label = p.paint.PolFill().ptLabel;
  ASSERT_EQ(label.z, 1.0);
  EXPECT_GT(label.x, 10.0);
  EXPECT_LT(label.x, 10.05);
  EXPECT_GT(label.y, 10.0);
  EXPECT_LT(label.y, 40.0);

  // Starts a new polygon in the same painter. The z of 1 from the first must give way to -1, so
  // that a failed search leaves no old label point standing.
  p.paint.BeginPolygon();
  Ring(p.paint, {{100, 100}, {400, 400}}, false);
  EXPECT_EQ(p.paint.FindPolygonLabelPoint(), 0);
  EXPECT_EQ(p.paint.PolFill().ptLabel.z, -1.0);
}
