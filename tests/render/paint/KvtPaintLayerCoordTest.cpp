/*
 * Checks two steps that come before a layer is drawn: deciding whether its coordinates must be
 * converted to the base layer's frame, and turning a field value into the integer key that styles
 * are looked up by. The frame tests build a project of two layers, view the base layer and ask
 * SetLayerCoord about the other: 1 for a conversion, 0 for none, -1 when the view's corners cannot
 * be expressed. The key tests need no project or view, just a table and a painter. Rows are
 * numbered from 1 and fields from 0.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <limits>

#include "ElementScene.h"
#include "PaintFixture.h"
#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "project/LayerFeatureSource.h"
#include "render/paint/drawers/PaintDrawContext.h"
#include "util/HxConf.h"

namespace {
enum FrameKind { kUtm54, kUtm53, kDeg, kPlane9, kPlane10 };

// A layer of one frame kind around Tokyo.
KvtLayer* NewFramedLayer(FrameKind kind, const char16_t* title) {
  KvtLayer* layer = NewPlaneLayer(title);
  _COORDINFO& c = layer->InfoForEdit();
  switch (kind) {
    case kUtm54: case kUtm53:
      // RectKei and UtmZone exclude each other here: the one not in use is set to 0, in this
      // branch and in the plane one. Both zones get the same bounds, yet the same numbers mean
      // another place on the ground in the other zone, so the pair still needs converting.
      c.RectKei = 0, c.UtmZone = kind == kUtm54 ? 54 : 53;
      layer->Update();
      layer->SetBounds(_FRECT(380000, 3940000, 400000, 3960000));
      break;
    case kDeg:
      layer->SetCoordType(2);
      layer->SetBounds(_FRECT(139.5, 35.5, 140, 36));
      break;
    case kPlane9: case kPlane10:
      c.RectKei = kind == kPlane9 ? 9 : 10, c.UtmZone = 0, c.JGD = 1;
      layer->Update();
      layer->SetBounds(_FRECT(-10000, -40000, 10000, -20000));
      break;
  }
  layer->SetScaleDenomi(25000);
  return layer;
}

// A painter viewing the middle of the base layer, with frame conversion switched on.
struct CoordCase {
  FrameKind base, layer;
  int expected;
};

// Builds a new project for each call, so no frame or transform carries over between cases.
// viewShift moves the view's centre along both axes, in the units of the base layer's frame. The
// expected member of the case is not read here.
int Convert(const CoordCase& c, double viewShift = 0) {
  KvtMgr project{1};
  KvtLayer* base = NewFramedLayer(c.base, u"Base");
  KvtLayer* other = NewFramedLayer(c.layer, u"Other");
  project.AddLayer(base);
  project.AddLayer(other);
  project.SetBaseLayer(0, 1);
  HxRotRect view;
  base->GetRotRect(view);
  view.cx += viewShift;
  view.cy += viewShift;
  PaintPicture picture;
  RecordingPainter painter;
  const _FRECT device(0, 0, 100, 100);
  painter.Attach(picture.Canvas(), &project, &view, &device, &device, 0, 96, 25000);
  PaintDispMode mode;
  // The conversion depends on this switch. It is set before UpdateTransform and SetLayerCoord, so
  // both run with it on.
  mode.SemiCoordConv = 1;
  painter.SetDispMode(&mode);
  painter.UpdateTransform();
  _FPOINT corners[4];
  return painter.SetLayerCoord(other, 0, corners);
}
}  // namespace

TEST(PaintLayerCoord, FramePairsThatAreConverted) {
  HxConfSetTarget(u"@None");
  // Frames of one type still differ by their number: zone 54 against 53 and plane 9 against 10
  // give 1. The three pairs with the same frame on both sides give 0.
  const CoordCase cases[] = {
      {kDeg, kUtm54, 1},   {kDeg, kPlane9, 1},    {kUtm54, kUtm53, 1}, {kUtm54, kUtm54, 0},
      {kUtm54, kDeg, 1},   {kUtm54, kPlane9, 1},  {kPlane9, kUtm54, 1}, {kPlane9, kPlane10, 1},
      {kPlane9, kPlane9, 0}, {kPlane9, kDeg, 1},  {kDeg, kDeg, 0}};
  for (const CoordCase& c : cases) EXPECT_EQ(Convert(c), c.expected) << c.base << " " << c.layer;
}

TEST(PaintLayerCoord, CornersBeyondTheDegreeRangeGiveMinusOne) {
  HxConfSetTarget(u"@None");
  // A shift of 1e9 metres puts the corners far outside any longitude or latitude. The result must
  // be -1, which a caller can tell from 0, no conversion needed.
  EXPECT_EQ(Convert({kUtm54, kDeg, -1}, 1e9), -1);
  EXPECT_EQ(Convert({kPlane9, kDeg, -1}, 1e9), -1);
}

TEST(PaintLayerCoord, NoConversionWithoutTheSwitch) {
  HxConfSetTarget(u"@None");
  PaintPicture picture;
  PaintProject data(2);
  RecordingPainter painter;
  AttachUnitView(painter, picture, data.project);
  // Both calls pass a null corner array: with no conversion to do, the result is 0 and no corners
  // are needed. A null layer gives 0 as well.
  EXPECT_EQ(painter.SetLayerCoord(data.layers[1], 0, nullptr), 0);
  EXPECT_EQ(painter.SetLayerCoord(nullptr, 1, nullptr), 0);
}

TEST(PaintRenderKeys, RealValuesRoundOrFloorByTheTableKey) {
  HxConfSetTarget(u"@None");
  KvtDb table;
  table.AddField(kFtReal, 0, 16);
  table.AddRecords(2, -1);
  table.SetDouble(0, 1, 12.7);
  table.SetDouble(0, 2, -0.5);
  KvtPaint painter;
  int key = 0;
  ASSERT_EQ(painter.GetRowRenderKey(&table, 0, 1, &key), 1);
  EXPECT_EQ(key, 13);
  painter.GetRowRenderKey(&table, 0, 2, &key);
  EXPECT_EQ(key, -1);  // halves away from zero
  // The switch is a key of the table, and the painter already used on that table follows the
  // change. Of the two rows 12.7 shows the difference, 13 before and 12 now; -0.5 gives -1 both
  // ways.
  table.SetKeyInt(u"RenderKeyFloor", 1);
  painter.GetRowRenderKey(&table, 0, 1, &key);
  EXPECT_EQ(key, 12);
  painter.GetRowRenderKey(&table, 0, 2, &key);
  EXPECT_EQ(key, -1);
}

// Keys beyond the int range saturate, as the rounding does: a value above
// every key takes the largest one (the range that runs to the top), never
// the key 0 of a range that does not hold it.
TEST(PaintRenderKeys, RealValuesBeyondTheIntRangeSaturate) {
  HxConfSetTarget(u"@None");
  // The first row is the one where the two modes differ: 2147483646.6 rounds up to the largest int
  // but floors to one less. Flooring -2147483648.4 would give -2147483649, which is held at
  // INT32_MIN. NaN has no nearest end of the range and gives 0.
  const struct {
    double value;
    int rounded, floored;
  } cases[] = {{2147483646.6, 2147483647, 2147483646},
               {2147483647.4, 2147483647, 2147483647},
               {2147483648.0, INT32_MAX, INT32_MAX},
               {1e12, INT32_MAX, INT32_MAX},
               {-2147483648.4, INT32_MIN, INT32_MIN},
               {-2147483649.0, INT32_MIN, INT32_MIN},
               {-1e300, INT32_MIN, INT32_MIN},
               {std::numeric_limits<double>::quiet_NaN(), 0, 0}};
  KvtDb table;
  table.AddField(kFtReal, 0, 16);
  table.AddRecords(static_cast<int>(std::size(cases)), -1);
  for (size_t i = 0; i < std::size(cases); ++i) table.SetDouble(0, static_cast<int>(i) + 1, cases[i].value);
  KvtPaint painter;
  for (int floorKeys : {0, 1}) {
    table.SetKeyInt(u"RenderKeyFloor", floorKeys);
    for (size_t i = 0; i < std::size(cases); ++i) {
      // Starts from a value that no case expects, so a call returning 1 without writing the key
      // would fail.
      int key = 12345;
      ASSERT_EQ(painter.GetRowRenderKey(&table, 0, static_cast<int>(i) + 1, &key), 1);
      EXPECT_EQ(key, floorKeys ? cases[i].floored : cases[i].rounded) << cases[i].value << " floor " << floorKeys;
    }
  }
}

TEST(PaintRenderKeys, LabelStateWithoutScaleControlField) {
  HxConfSetTarget(u"@None");
  ElementScene s;
  const int pnt = s.build.Pnt(5, 5);
  s.AddField(KIND_PNT, kFtString, u"Name");
  KvtPaint painter;
  const LayerFeatureSource source(&s.layer);
  _FIELDROLES roles;
  // The roles are left at their defaults, so no field controls the scale and the last two
  // arguments decide: 1, 0 gives 4 and 0, 1 gives 0. A row without a table gives 0 even for the
  // pair that gave 4.
  EXPECT_EQ(PaintLabelScaleState(painter.View(), source.LabelRow(KIND_PNT, pnt), roles, 1, 0), 4);
  EXPECT_EQ(PaintLabelScaleState(painter.View(), source.LabelRow(KIND_PNT, pnt), roles, 0, 1), 0);
  EXPECT_EQ(PaintLabelScaleState(painter.View(), FeatureLabelRow{}, roles, 1, 0), 0);  // no table
}

// Keys of text and one-byte fields, the same on the map and in the export:
// a text is read as an integer to its first other character, a byte is
// 0 to 255.
TEST(PaintRenderKeys, TextAndByteFields) {
  HxConfSetTarget(u"@None");
  KvtDb table;
  table.AddField(kFtString, 0, 16);
  table.AddField(kFtBool, 0, 1);
  table.AddRecords(2, -1);
  table.SetText(0, 1, u"12ab");
  table.SetText(0, 2, u" -7");
  // 0xFF tells the two readings of a byte apart: 255 unsigned, -1 if it were sign-extended.
  const uint8_t all = 0xFF, one = 1;
  ASSERT_TRUE(table.SetRawValue(1, 1, &all));
  ASSERT_TRUE(table.SetRawValue(1, 2, &one));
  KvtPaint painter;
  const struct {
    int field, row, key;
  } cases[] = {{0, 1, 12}, {0, 2, -7}, {1, 1, 255}, {1, 2, 1}};
  for (const auto& c : cases) {
    int key = 12345;
    ASSERT_EQ(painter.GetRowRenderKey(&table, c.field, c.row, &key), 1) << c.field << " " << c.row;
    EXPECT_EQ(key, c.key) << c.field << " " << c.row;
  }
}
