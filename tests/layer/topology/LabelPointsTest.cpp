/*
 * Checks the point the layer picks inside a polygon, asked for one polygon at a time, for the
 * whole layer at once, and as label records. Most tests build rings with LayerBuilder, request a
 * point at some position code, and look that point up again to see which polygon owns it. A point
 * that fell into a child or a notch would therefore name the wrong polygon or none. One test
 * shares a layer between two threads, and the last one covers what deleting a polygon does to its
 * table row and its children.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "layer/LayerBuilder.h"
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "geom/PolyMask.h"
#include "layer/KvtLayer.h"
#include "layer/topology/Topology.h"

namespace {

// The innermost polygon at p, excluded ones included.
int LabelOwner(const KvtLayer& layer, const _FPOINT& p) {
  // An excluded polygon is reported as a negative id, so the sign is dropped to compare it with
  // the plain id.
  const int found = layer.FindPolAtPoint(p, 0, 0x8000);
  return found < 0 ? -found : found;
}

// A ring of n points round (cx, cy) with radius r, clockwise, closed.
std::vector<_FPOINT> LabelCircle(double cx, double cy, double r, int n) {
  std::vector<_FPOINT> ring;
  for (int k = 0; k < n; ++k) {
    // The negative angle makes the ring run clockwise.
    const double a = -2 * M_PI * k / n;
    ring.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a), 0);
  }
  // The first point is copied, since computing it again at a full turn could miss it by a rounding
  // error and leave the ring open.
  ring.push_back(ring.front());
  return ring;
}

}  // namespace

TEST(LayerLabelPoints, ConvexPolygonTakesItsCentroid) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int id = b.Pol({b.Arc({{0, 0}, {0, 6}, {6, 6}, {12, 0}, {0, 0}})});
  _FPOINT p;
  ASSERT_EQ(layer.GetPolInnerPoint(id, p, 0, 0), 1);
  // Square (0..6)^2 of area 36 centred (3, 3) and triangle of area 18 centred (8, 2).
  EXPECT_NEAR(p.x, (36 * 3 + 18 * 8) / 54.0, 1e-9);
  EXPECT_NEAR(p.y, (36 * 3 + 18 * 2) / 54.0, 1e-9);
  EXPECT_EQ(p.z, 1);
}

TEST(LayerLabelPoints, PositionBesideTheFirstEdge) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int id = b.Pol({b.Arc({{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}})});
  _FPOINT p(7, 7, 7);
  ASSERT_EQ(layer.GetPolInnerPoint(id, p, 999, 0), 1);
  // The first edge runs from (0,0) up to (0,10). Its middle is (0,5), and the answer lies 0.01 to
  // the right of it, which is the inner side of a clockwise ring.
  EXPECT_NEAR(p.x, 0.01, 1e-12);
  EXPECT_NEAR(p.y, 5, 1e-12);
  EXPECT_EQ(p.z, 7);  // z is the caller's
}

TEST(LayerLabelPoints, ChildOverTheMiddleIsAvoided) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int outer = b.Pol({b.Arc(SquareRing(0, 0, 10))});
  const int child = b.Pol({b.Arc(SquareRing(1, 1, 8))}, outer);
  for (int position : {0, 1, 5, 9}) {
    _FPOINT p;
    ASSERT_EQ(layer.GetPolInnerPoint(outer, p, position, 0), 1) << position;
    EXPECT_EQ(LabelOwner(layer, p), outer) << position;
    EXPECT_EQ(layer.PolContainsPoint(p, child, 0), 0) << position;
  }
  HxArray<_FPOINT> ring;
  HxArray<BYTE> marks;
  ASSERT_EQ(GetPolPointsWithHoles(layer, outer, ring, 1, 0, &marks), 1);
  // Outer ring (5 points), the child's ring reversed (5), the outer start again.
  ASSERT_EQ(ring.GetSize(), 11);
  // The child's ring closes on itself at indices 5 to 9. Marks are 1 where the joined line jumps
  // to another ring, at 5 and 10; index 6 is reached along a real edge and has 0.
  EXPECT_EQ(ring[5], ring[9]);
  EXPECT_EQ(ring[10], ring[0]);
  EXPECT_EQ(marks[5], 1);
  EXPECT_EQ(marks[10], 1);
  EXPECT_EQ(marks[6], 0);
}

TEST(LayerLabelPoints, CShapeAtEveryPositionLiesInside) {
  KvtLayer layer;
  LayerBuilder b(layer);
  // The centroid will not do here: the 10 by 10 box less the 8 by 6 notch has area 52 and its
  // centroid at x = (500 - 288) / 52, about 4.08, y = 5, which is in the notch.
  const int c = b.Pol({b.Arc({{0, 0}, {0, 10}, {10, 10}, {10, 8}, {2, 8}, {2, 2}, {10, 2}, {10, 0}, {0, 0}})});
  for (int position = 0; position <= 9; ++position) {
    _FPOINT p;
    ASSERT_EQ(layer.GetPolInnerPoint(c, p, position, 0), 1) << position;
    EXPECT_EQ(LabelOwner(layer, p), c) << position;
  }
}

TEST(LayerLabelPoints, BadIdsAnswerZeroAndLeaveTheOutput) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int id = b.Pol({b.Arc(SquareRing(0, 0, 10))});
  // The preset 7s show at the end that none of the failing calls wrote to the output.
  _FPOINT p(7, 7, 7);
  EXPECT_EQ(layer.GetPolInnerPoint(0, p, 0, 0), 0);
  EXPECT_EQ(layer.GetPolInnerPoint(id + 1, p, 0, 0), 0);
  b.Delete(KIND_POL, id);
  EXPECT_EQ(layer.GetPolInnerPoint(id, p, 0, 0), 0);
  EXPECT_EQ(p, _FPOINT(7, 7, 7));
}

TEST(LayerLabelPoints, BulkSkipsExcludedAndMarksBrokenRings) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int a = b.Pol({b.Arc(SquareRing(0, 0, 10))});
  const int excluded = b.Pol({b.Arc(SquareRing(20, 0, 10))});
  const int broken = b.Pol({b.Arc(SquareRing(40, 0, 10))});
  const int dead = b.Pol({b.Arc(SquareRing(60, 0, 10))});
  layer.GetPol(excluded, 0)->Flag |= ELEM_EXCLUDED;
  // No arc has number 999, so this polygon's ring cannot be put together.
  layer.GetPol(broken, 0)->PBA[0] = 999;
  b.Delete(KIND_POL, dead);
  layer.GetPol(a, 0)->Flag |= 1;

  HxArray<_FPOINT> inner;
  ASSERT_EQ(GetPolInnerPoints(layer, inner, 0, 0, nullptr), 1);
  // The result is indexed by polygon id: slot 0 plus four polygons, with the deleted one still
  // holding its slot.
  ASSERT_EQ(inner.GetSize(), 5);
  EXPECT_EQ(inner[a].z, 1);
  EXPECT_EQ(LabelOwner(layer, inner[a]), a);
  EXPECT_EQ(inner[excluded], _FPOINT(0, 0, 0));
  EXPECT_EQ(inner[dead], _FPOINT(0, 0, 0));
  EXPECT_TRUE(layer.GetPol(broken, 1)->Flag & 4);
  // GetPolInnerPoint still answers for an excluded polygon.
  _FPOINT p;
  EXPECT_EQ(layer.GetPolInnerPoint(excluded, p, 0, 0), 1);

  HxArray<_PNT> labels;
  ASSERT_EQ(GetPolLabelPnts(layer, labels, 0, 0, 1, nullptr), 1);
  ASSERT_EQ(labels.GetSize(), 5);
  EXPECT_EQ(labels[a].Status, 1);
  EXPECT_EQ(LabelOwner(layer, labels[a].GetP()), a);
  EXPECT_EQ(labels[excluded].Status, 0);
  // The same array is filled again at another position, and skipped polygons must still show
  // Status 0.
  ASSERT_EQ(GetPolLabelPnts(layer, labels, 5, 0, 0, nullptr), 1);
  EXPECT_EQ(labels[a].Status, 1);
  EXPECT_EQ(labels[excluded].Status, 0);
  EXPECT_EQ(labels[dead].Status, 0);
}

TEST(LayerLabelPoints, LongRingsGoAutomaticInBulk) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const std::vector<_FPOINT> ring = LabelCircle(0, 0, 100, 12000);
  const int id = b.Pol({b.Arc(ring)});
  HxArray<_FPOINT> inner;
  // Position 1 is requested, yet the point expected below is the one PolyMaskToPnt finds by itself
  // over the same 12000-edge ring.
  ASSERT_EQ(GetPolInnerPoints(layer, inner, 1, 0, nullptr), 1);
  HxArray<_FPOINT> pts;
  ASSERT_EQ(GetPolPointsWithHoles(layer, id, pts, 1, 0, nullptr), 1);
  PolyMaskToPnt spans;
  _FPOINT automatic;
  ASSERT_GT(spans.Run(pts.GetData(), nullptr, static_cast<int>(pts.GetSize()), 0, &automatic, nullptr, 1, 1,
                      nullptr), 0);
  EXPECT_NEAR(inner[id].x, automatic.x, 1e-9);
  EXPECT_NEAR(inner[id].y, automatic.y, 1e-9);
  EXPECT_EQ(LabelOwner(layer, inner[id]), id);
}

TEST(LayerLabelPoints, ThreadsAtOnceGetWhatOneThreadGets) {
  KvtLayer layer;
  LayerBuilder b(layer);
  for (int k = 0; k < 12; ++k) {
    const double x = 30.0 * k;
    const int c = b.Pol({b.Arc({{x, 0}, {x, 10}, {x + 10, 10}, {x + 10, 8}, {x + 2, 8}, {x + 2, 2}, {x + 10, 2},
                                {x + 10, 0}, {x, 0}})});
    // Polygons 0, 3, 6 and 9 of the row get an island in the upright part of the C, so the layer
    // mixes shapes with and without children.
    if (k % 3 == 0) b.Pol({b.Arc(SquareRing(x + 0.5, 3, 1))}, c);
  }
  const int n = layer.GetTableCount(KIND_POL);
  auto all = [&](std::vector<_FPOINT>& out) {
    out.assign(static_cast<size_t>(n) + 1, _FPOINT(0, 0, 0));
    for (int round = 0; round < 4; ++round)
      for (int id = 1; id <= n; ++id) {
        // The position shifts with id and round, so neighbouring calls take different paths
        // through the code. Just the last round is kept: id 1 is stored for position 4, id 7 for
        // position 0.
        const int position = (id + round) % 10;
        _FPOINT p;
        if (layer.GetPolInnerPoint(id, p, position, 0) && round == 3) out[static_cast<size_t>(id)] = p;
      }
  };
  std::vector<_FPOINT> alone, first, second;
  // The single-threaded run comes first as the reference. Each thread then writes to its own
  // vector, so the layer is the one thing they share.
  all(alone);
  std::thread t1([&] { all(first); });
  std::thread t2([&] { all(second); });
  t1.join();
  t2.join();
  EXPECT_EQ(first, alone);
  EXPECT_EQ(second, alone);
  for (int id = 1; id <= n; ++id) EXPECT_EQ(LabelOwner(layer, alone[static_cast<size_t>(id)]), id) << id;
}

TEST(LayerPolygonRecords, DeleteClearsTheRecordNumbersOfItsRow) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int outer = b.Pol({b.Arc(SquareRing(0, 0, 10))});
  const int i1 = b.Pol({b.Arc(SquareRing(1, 1, 2))}, outer);
  const int i2 = b.Pol({b.Arc(SquareRing(5, 5, 2))}, outer);
  KvtDb* table = layer.GetDb(KIND_POL);
  ASSERT_NE(table, nullptr);
  table->AddFieldNamed(kFtInteger, u"No", 0, 0);
  // A new field goes to the end, so its index is the count less one, read before the next field is
  // added.
  const int number = table->GetFieldCount() - 1;
  table->AddFieldNamed(kFtInteger, u"Count", 0, 0);
  const int name = table->GetFieldCount() - 1;
  ASSERT_EQ(name, number + 1);
  table->GetField(number)->AutoNumber = 1;
  // Records are numbered like polygons, so the table needs as many rows as there are polygon slots
  // before a value can be set for one.
  table->SetRecordCount(layer.GetTableCount(KIND_POL));
  table->SetInt(number, outer, 41);
  table->SetInt(name, outer, 7);
  ASSERT_EQ(layer.DeletePol(outer), 1);
  // The field marked AutoNumber is reset from 41 to 0, while the ordinary field keeps its 7.
  EXPECT_EQ(table->GetInt(number, outer), 0);
  EXPECT_EQ(table->GetInt(name, outer), 7);
  // Its two islands moved to the top level, in their order.
  const _POL* root = layer.GetPol(0, 1);
  ASSERT_EQ(root->nPCH, 2);
  EXPECT_EQ(root->PCH[0], i1);
  EXPECT_EQ(root->PCH[1], i2);
  EXPECT_EQ(layer.GetPol(i1, 0)->PAR, 0);
  // A polygon already deleted cannot be deleted again, and the call answers 0.
  EXPECT_EQ(layer.DeletePol(outer), 0);
}
