/*
 * Exercises how the painter turns pen moves and loose segments into device points and passes them
 * on as polylines. MoveTo places the pen, SegmentTo and its relatives clip and buffer points, and
 * a flush, a full buffer or the start of a new part sends the pending ones out. GetPointCount and
 * GetPartCount show what still waits, while the recording services hold what has gone. The last
 * test turns the recorded route off and reads pixels instead.
 */
#include <gtest/gtest.h>

#include "PaintFixture.h"
#include "util/HxConf.h"

namespace {
// A painter over a 1-unit-per-pixel view whose polylines go to the recording services.
class PaintLines : public ::testing::Test {
protected:
  void SetUp() override {
    HxConfSetTarget(u"@None");
    AttachUnitView(painter, picture, data.project);
    painter.UpdateTransform();
    painter.BeginLayer(data.layers[0]);
    painter.Session().SetGdipLines(1);
    painter.PushCanvas(*smooth);
  }
  // Declared ahead of the painter, so the services, picture and project outlive it; smooth needs
  // picture.dc and has to stay below picture.
  RecordingServices services;
  PaintPicture picture{200, 200};
  PaintProject data{1};
  RecordingPainter painter;
  std::unique_ptr<PaintCanvas> smooth{MakeOwnAntiAliasedCanvas(picture.dc, true)};
};

// A wide clip box so that long lines stay visible.
void WideClip(KvtPaint& p) { p.View().SetMapClip(_FRECT(-1e6, -1e6, 1e6, 1e6)); }
}  // namespace

TEST_F(PaintLines, AFullBufferGoesOnWithoutAGap) {
  WideClip(painter);
  painter.MoveTo(_FPOINT(0, 50));
  // The pen start and 9999 segments make 10000 points. The first 8192 go out when the buffer
  // fills, and the last of them is repeated to join the parts: 10000 - 8192 + 1 = 1809.
  for (int i = 1; i < 10000; ++i) painter.SegmentTo(_FPOINT(i, 50));
  painter.FlushPolyline();
  ASSERT_EQ(services.polylines.size(), 2u);
  EXPECT_EQ(services.polylines[0].size(), 8192u);
  EXPECT_EQ(services.polylines[1].size(), 1809u);
  EXPECT_EQ(services.polylines[1].front().x, services.polylines[0].back().x);
}

TEST_F(PaintLines, RepeatsAndZeroLengthSegmentsAddNothing) {
  painter.MoveTo(_FPOINT(10, 10));
  EXPECT_EQ(painter.SegmentTo(_FPOINT(10, 10)), 0);
  EXPECT_EQ(painter.GetPointCount(), 0);
  painter.SegmentTo(_FPOINT(20, 10));
  painter.SegmentTo(_FPOINT(20.2, 10));  // the same pixel
  EXPECT_EQ(painter.GetPointCount(), 2);
}

TEST_F(PaintLines, SegmentsOutsideTheBoxMoveThePenOnly) {
  painter.MoveTo(_FPOINT(-50, -50));
  EXPECT_EQ(painter.SegmentTo(_FPOINT(-10, -40)), 0);
  EXPECT_EQ(painter.GetPointCount(), 0);
  EXPECT_EQ(painter.m_ptCur.x, -10);
  // From outside to outside across the box: one part of the two border points.
  EXPECT_EQ(painter.SegmentTo(_FPOINT(110, 50)), 1);
  ASSERT_EQ(painter.GetPointCount(), 2);
  EXPECT_EQ(painter.GetPointBuffer()[1].x, 100);
}

TEST_F(PaintLines, ReenteringOrResettingStartsANewPart) {
  painter.MoveTo(_FPOINT(10, 10));
  painter.SegmentTo(_FPOINT(20, 10));
  painter.SegmentTo(_FPOINT(30, 10));
  painter.ResetPenPos();
  painter.SegmentTo(_FPOINT(40, 10));  // starts a new part: the first one is flushed
  ASSERT_EQ(services.polylines.size(), 1u);
  EXPECT_EQ(services.polylines[0].size(), 3u);
  EXPECT_EQ(painter.GetPointCount(), 2);
}

TEST_F(PaintLines, OnePointDrawsNothing) {
  // A lone point makes no line, yet the flush still empties the buffer.
  painter.StartPart(_FPOINT(5, 5));
  EXPECT_EQ(painter.FlushPolyline(), 0);
  EXPECT_EQ(painter.GetPointCount(), 0);
  EXPECT_TRUE(services.polylines.empty());
}

TEST_F(PaintLines, SeparateSegmentsAreBatchedInThousands) {
  for (int i = 0; i < 1001; ++i) painter.AddSegment(i, 0, i, 5);
  ASSERT_EQ(services.partCounts.size(), 1u);
  EXPECT_EQ(services.partCounts[0], 1000);
  EXPECT_EQ(painter.GetPartCount(), 1);
  painter.FlushPolyline();
  painter.AddSegment(3, 3, 3, 3);  // equal points: nothing
  EXPECT_EQ(painter.GetPartCount(), 0);
}

TEST_F(PaintLines, SegmentsFlushWhenThePointsRunOut) {
  painter.StartPart(_FPOINT(0, 0));
  // Alternating x keeps neighbouring points on different pixels, so none is dropped as a repeat: 1
  // + 8189 = 8190.
  for (int i = 1; i < 8190; ++i) painter.AddDevicePoint(_FPOINT(i % 2 ? 1 : 0, i % 100));
  ASSERT_EQ(painter.GetPointCount(), 8190);
  painter.AddSegment(1, 1, 2, 2);
  EXPECT_EQ(services.polylines.size(), 1u);
  EXPECT_EQ(painter.GetPointCount(), 2);
}

TEST_F(PaintLines, SmallMovesAreDropped) {
  painter.View().SetMinSteps(2, 2);
  painter.MoveTo(_FPOINT(10, 10));
  // A dropped move leaves the pen at 10, so the next distance is measured from there: 3 along x
  // passes the step of 2 although y does not change.
  EXPECT_EQ(painter.SegmentToIfMoved(_FPOINT(11, 11)), 0);
  EXPECT_EQ(painter.m_ptCur.x, 10);
  EXPECT_EQ(painter.SegmentToIfMoved(_FPOINT(13, 10)), 1);
}

TEST_F(PaintLines, MinimumStepIsAQuarterPixelAlongXWhilePrinting) {
  EXPECT_NEAR(painter.View().MinStepX(), 1, 1e-9);
  painter.SetPrinting(1);
  painter.BeginLayer(data.layers[0]);
  EXPECT_NEAR(painter.View().MinStepX(), 0.25, 1e-9);
  EXPECT_NEAR(painter.View().MinStepY(), 1, 1e-9);
}

TEST_F(PaintLines, GridLineCrossingTheClipRectangle) {
  _LPOINT out[2];
  // The ends at -50 and 150 are cut to the view's 0 and 100. The second line lies wholly outside,
  // and its null output is accepted.
  EXPECT_EQ(painter.DrawGridLine(_FPOINT(-50, 50), _FPOINT(150, 50), out), 1);
  EXPECT_EQ(out[0].x, 0);
  EXPECT_EQ(out[1].x, 100);
  EXPECT_EQ(painter.GetPartCount(), 1);
  EXPECT_EQ(painter.DrawGridLine(_FPOINT(-50, -5), _FPOINT(150, -5), nullptr), 0);
}

TEST_F(PaintLines, GdiPolylinesLandOnTheBitmap) {
  painter.Session().SetGdipLines(0);
  painter.MoveTo(_FPOINT(10, 50));
  painter.SegmentTo(_FPOINT(60, 50));
  EXPECT_EQ(painter.FlushPolyline(), 1);
  EXPECT_EQ(picture.Pixel(30, 50), 0u);  // the black stock pen
  EXPECT_EQ(picture.Pixel(30, 40), 0xFFFFFFu);
}
