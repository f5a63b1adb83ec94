// The table form of a coordinate frame: one record of an attribute table that
// carries the frame's type, datum, two corners, resolution, zone, scale and z
// transform, written and read back for plane, UTM, degree and paper frames.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "coord/CoordInfo.h"
#include "db/CoordInfoTable.h"
#include "db/KvtDb.h"

namespace {

// Block fields are packed: read them by value before a test macro takes a reference.
double V(double x) { return x; }

// Builds a plane frame with datum 2. The zone goes to one of RectKei and UtmZone and the other is
// zeroed, as the table's single KEI column carries just one of them. Only corners 0 and 2 are
// given, the two that travel. The edits are made on a copy of the block and handed back through
// SetData.
CoordInfo PlaneFrame(int zone, int utm) {
  CoordInfo f;
  f.SetCoordType(1);
  f.SetJgd(2);
  _COORDINFO c = f.Info();
  c.RectKei = utm ? 0 : static_cast<uint32_t>(zone);
  c.UtmZone = utm ? static_cast<uint32_t>(zone) : 0;
  c.RectQP[0] = _FPOINT(-1000.0, -2000.0, 0.0);
  c.RectQP[2] = _FPOINT(3000.0, 500.0, 0.0);
  c.CornersFree = 0;
  c.RectResolution.x = 100.0;
  c.RectScaleDenomi = 2500.0;
  c.Offset = 5.0;
  c.Factor = 0.5;
  f.SetData(c);
  return f;
}

}  // namespace

TEST(CoordInfoTable, PlaneFrameIsOneRecordOfTwelveFields) {
  const CoordInfo f = PlaneFrame(9, 0);
  // The caller owns the returned table, hence the unique_ptr.
  std::unique_ptr<KvtDb> t(CoordInfoWriteTable(f, u"Frame"));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->GetTitle(), u"Frame");
  ASSERT_EQ(t->GetFieldCount(), 12);
  EXPECT_EQ(t->GetRecordCount(), 1);
  const char16_t* names[] = {u"Type", u"JGD", u"X0", u"Y0", u"X1", u"Y1",
                             u"HRESO", u"VRESO", u"KEI", u"ScaleDenomi", u"ZOffset", u"ZFactor"};
  // Type 1 marks the columns read with GetInt below, type 4 those read with GetDouble.
  const int types[] = {1, 1, 4, 4, 4, 4, 4, 4, 1, 4, 4, 4};
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(std::u16string(t->GetFieldName(i)), names[i]);
    EXPECT_EQ(t->GetField(i)->Type, types[i]) << i;
  }
  // Fields count from 0 but records from 1, so GetInt(8, 1) is the KEI of the sole record.
  EXPECT_EQ(t->GetInt(0, 1), 1);
  EXPECT_EQ(t->GetInt(1, 1), 2);
  // Corner 0 is x -1000, y -2000, so X0 takes its y and Y0 its x. Corner 2 (3000, 500) is swapped
  // the same way into X1 = 500 and Y1 = 3000, and the reader has to undo the swap.
  EXPECT_EQ(t->GetDouble(2, 1), -2000.0);  // X is the northing
  EXPECT_EQ(t->GetDouble(3, 1), -1000.0);
  EXPECT_EQ(t->GetDouble(4, 1), 500.0);
  EXPECT_EQ(t->GetDouble(5, 1), 3000.0);
  EXPECT_EQ(t->GetDouble(6, 1), 100.0);
  EXPECT_EQ(t->GetInt(8, 1), 9);
  EXPECT_EQ(t->GetDouble(9, 1), 2500.0);
  EXPECT_EQ(t->GetDouble(10, 1), 5.0);
  EXPECT_EQ(t->GetDouble(11, 1), 0.5);
}

TEST(CoordInfoTable, PlaneAndUtmFramesRoundTrip) {
  for (int utm : {0, 1}) {
    const CoordInfo f = PlaneFrame(utm ? 54 : 9, utm);
    std::unique_ptr<KvtDb> t(CoordInfoWriteTable(f, u"Frame"));
    ASSERT_TRUE(t);
    // A UTM zone is stored as zone + 100, so 54 becomes 154 while plane zone 9 stays 9. That
    // offset is how the reader tells which of the two zone members to fill.
    EXPECT_EQ(t->GetInt(8, 1), utm ? 154 : 9);
    CoordInfo g;
    ASSERT_EQ(CoordInfoReadTable(g, t.get()), 1);
    EXPECT_EQ(g.GetType(), 1);
    EXPECT_EQ(g.GetDatum(), 2);
    EXPECT_EQ(g.GetRectKei(), utm ? 0 : 9);
    EXPECT_EQ(g.GetUtmZone(), utm ? 54 : 0);
    // The table holds two corners, yet all four are compared: the reader has to end up with the
    // same corners 1 and 3 as SetData left in f.
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(V(g.Info().RectQP[i].x), V(f.Info().RectQP[i].x)) << i;
      EXPECT_EQ(V(g.Info().RectQP[i].y), V(f.Info().RectQP[i].y)) << i;
    }
    EXPECT_EQ(V(g.Info().RectResolution.x), 100.0);
    EXPECT_EQ(V(g.Info().RectScaleDenomi), 2500.0);
    EXPECT_EQ(V(g.Info().Offset), 5.0);
    EXPECT_EQ(V(g.Info().Factor), 0.5);
  }
}

TEST(CoordInfoTable, DegreeFrameRoundTrip) {
  CoordInfo f;
  f.SetCoordType(2);
  f.SetJgd(1);
  _COORDINFO c = f.Info();
  // In the block a degree point has the longitude in x and the latitude in y; the table swaps them
  // just like plane corners.
  c.DegQP[0] = _FPOINT(139.5, 35.5, 0.0);
  c.DegQP[2] = _FPOINT(140.0, 36.0, 0.0);
  c.CornersFree = 0;
  c.HorizontalPixel = 3600.0;
  c.VerticalPixel = 2400.0;
  c.DegScaleDenomi = 25000.0;
  f.SetData(c);
  std::unique_ptr<KvtDb> t(CoordInfoWriteTable(f, u"Deg"));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->GetDouble(2, 1), 35.5);   // latitude first
  EXPECT_EQ(t->GetDouble(3, 1), 139.5);  // then longitude
  EXPECT_EQ(t->GetInt(8, 1), 0);
  // g starts as a plane frame with zone 9, so the type and degree members checked below can only
  // come from the table.
  CoordInfo g = PlaneFrame(9, 0);
  ASSERT_EQ(CoordInfoReadTable(g, t.get()), 1);
  EXPECT_EQ(g.GetType(), 2);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(V(g.Info().DegQP[i].x), V(f.Info().DegQP[i].x)) << i;
    EXPECT_EQ(V(g.Info().DegQP[i].y), V(f.Info().DegQP[i].y)) << i;
  }
  EXPECT_EQ(V(g.Info().HorizontalPixel), 3600.0);
  EXPECT_EQ(V(g.Info().VerticalPixel), 2400.0);
  EXPECT_EQ(V(g.Info().DegScaleDenomi), 25000.0);
}

TEST(CoordInfoTable, PaperFrameTravelsAsPlaneAndComesBackAsPaper) {
  CoordInfo f = PlaneFrame(0, 0);
  ASSERT_EQ(f.ConvertToPaper(), 1);
  std::unique_ptr<KvtDb> t(CoordInfoWriteTable(f, u"Paper"));
  ASSERT_TRUE(t);
  // The type column keeps 3 although the other values are those of the plane form; without it the
  // reader could not know to convert them back to paper.
  EXPECT_EQ(t->GetInt(0, 1), 3);
  CoordInfo g;
  ASSERT_EQ(CoordInfoReadTable(g, t.get()), 1);
  EXPECT_EQ(g.GetType(), 3);
  // Size and origin pass through plane values and back, so rounding may change the last digits.
  // The scale denominator is compared exactly.
  EXPECT_NEAR(V(g.Info().PaperSize.x), V(f.Info().PaperSize.x), 1e-9);
  EXPECT_NEAR(V(g.Info().PaperSize.y), V(f.Info().PaperSize.y), 1e-9);
  EXPECT_NEAR(V(g.Info().PaperOrigin.x), V(f.Info().PaperOrigin.x), 1e-9);
  EXPECT_NEAR(V(g.Info().PaperOrigin.y), V(f.Info().PaperOrigin.y), 1e-9);
  EXPECT_EQ(V(g.Info().PaperScaleDenomi), V(f.Info().PaperScaleDenomi));
}

TEST(CoordInfoTable, ColumnsAreFoundByNameWithoutRegardToCase) {
  // Columns in another order and case; a missing HRESO column reads as 0.
  KvtDb t;
  // The writer calls this column Type, so "kind" is accepted for its position, field 0. The
  // corner, KEI and resolution columns are matched by name.
  t.AddFieldNamed(1, u"kind", 0, 16);
  t.AddFieldNamed(1, u"datum", 0, 16);
  t.AddFieldNamed(4, u"y1", 0, 16);
  t.AddFieldNamed(4, u"x1", 0, 16);
  t.AddFieldNamed(4, u"Y0", 0, 16);
  t.AddFieldNamed(4, u"x0", 0, 16);
  t.AddFieldNamed(1, u"kei", 0, 16);
  t.AddFieldNamed(4, u"vreso", 0, 16);
  t.AddFieldNamed(4, u"hreso", 0, 16);
  t.AddFieldNamed(4, u"other", 0, 16);  // field 9 carries the plane scale whatever its name
  ASSERT_TRUE(t.AddRecords(1, -1));
  // One value per field in the order added: y1 = 3000, x1 = 500, Y0 = -1000, x0 = -2000. A reader
  // going by position would mix up the corners.
  const double values[] = {1, 0, 3000, 500, -1000, -2000, 109, 50, 50, 1000};
  for (int i = 0; i < 10; ++i) t.SetDouble(i, 1, values[i]);
  // Fields 0 and 6 are integers and are set again with SetInt, so the result does not hang on how
  // SetDouble treats an integer field.
  t.SetInt(0, 1, 1);
  t.SetInt(6, 1, 109);
  CoordInfo g;
  ASSERT_EQ(CoordInfoReadTable(g, &t), 1);
  EXPECT_EQ(g.GetType(), 1);
  // KEI 109 is above 100, so it means UTM zone 109 - 100 = 9, and the plane zone stays 0.
  EXPECT_EQ(g.GetUtmZone(), 9);
  EXPECT_EQ(g.GetRectKei(), 0);
  EXPECT_EQ(V(g.Info().RectQP[0].x), -1000.0);
  EXPECT_EQ(V(g.Info().RectQP[0].y), -2000.0);
  EXPECT_EQ(V(g.Info().RectQP[2].x), 3000.0);
  EXPECT_EQ(V(g.Info().RectQP[2].y), 500.0);
  EXPECT_EQ(V(g.Info().RectResolution.x), 50.0);
  EXPECT_EQ(V(g.Info().RectScaleDenomi), 1000.0);
  EXPECT_EQ(V(g.Info().Factor), 1.0);  // no ZFactor column: 0 becomes 1
}

TEST(CoordInfoTable, UnusableTablesLeaveTheFrameUnchanged) {
  // One comparison at the end covers all the refused reads, so the reader has to finish its checks
  // before it first writes to the frame.
  const CoordInfo before = PlaneFrame(9, 0);
  // No table, no record, and a plane frame without resolution.
  CoordInfo g = before;
  EXPECT_EQ(CoordInfoReadTable(g, nullptr), 0);
  KvtDb empty;
  empty.AddFieldNamed(1, u"Type", 0, 16);
  empty.AddFieldNamed(1, u"JGD", 0, 16);
  EXPECT_EQ(CoordInfoReadTable(g, &empty), 0);
  std::unique_ptr<KvtDb> t(CoordInfoWriteTable(before, u"Frame"));
  ASSERT_TRUE(t);
  t->SetDouble(6, 1, 0.0);
  EXPECT_EQ(CoordInfoReadTable(g, t.get()), 0);
  // The resolution is put back first, so that the NaN in field 2, X0, is the sole reason for the
  // refusal. Ordered comparisons with NaN are false, so a test that only rejects values below or
  // above a limit would let it pass.
  t->SetDouble(6, 1, 100.0);
  t->SetDouble(2, 1, std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(CoordInfoReadTable(g, t.get()), 0);
  EXPECT_EQ(CoordInfo::IsSameData(g.Info(), before.Info(), 3), 1);
}
