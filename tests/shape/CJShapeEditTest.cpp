/*
 * Checks point-in-polygon answers and the list edits, extents, hit tests and copies of a CJShape
 * layer, all in memory. PointAt builds one-point elements and Names joins their names in index
 * order, so a single string shows the order after an edit. In ListEdits one layer runs through a
 * chain of edits, and the expected strings build on the calls before them. Element indexes count
 * from 1, which leaves 0 free to mean a refused call or a miss.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "geom/PointInPolygon.h"
#include "shape/CJShape.h"

namespace {

// Returned as the base type because InsertElement and ReplaceElement bind the caller's pointer by
// reference; a pointer to CJPoint would not bind.
std::unique_ptr<CJShape::CJElm> PointAt(double x, double y, const char16_t* name = u"") {
  auto p = std::make_unique<CJShape::CJPoint>();
  p->m_pt = _FPOINT(x, y, 0);
  p->m_strName = name;
  return p;
}

std::u16string Names(const CJShape& layer) {
  std::u16string s;
  for (int i = 1; i <= layer.GetElementCount(); ++i) s += layer.GetElement(i)->m_strName;
  return s;
}

TEST(PointInRing, UnitSquareTable) {
  const std::vector<_FPOINT> open = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  std::vector<_FPOINT> closed = open;
  closed.push_back(open[0]);
  // Repeated vertices make sides of length zero, which must not change an answer.
  std::vector<_FPOINT> repeated = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  std::vector<_FPOINT> zOnly = closed;
  // Only the z of the closing vertex differs, so the ring must still count as closed in x and y.
  zOnly.back().z = 5;
  // Edges are half open: (0.5, 0) on the bottom and (0, 0.5) on the left count as inside, (0.5, 1)
  // on the top does not, and the corners are outside.
  const struct {
    _FPOINT p;
    int inside;
  } cases[] = {
      {{0.5, 0.5, 0}, 1}, {{1.5, 0.5, 0}, 0}, {{0, 0, 0}, 0}, {{1, 1, 0}, 0},
      {{0.5, 0, 0}, 1},   {{0.5, 1, 0}, 0},   {{0, 0.5, 0}, 1},
  };
  // The casts give the list one element type; without them the const and non-const pointers would
  // not deduce to one.
  for (const std::vector<_FPOINT>* ring : {&open, static_cast<const std::vector<_FPOINT>*>(&closed), static_cast<const std::vector<_FPOINT>*>(&repeated), static_cast<const std::vector<_FPOINT>*>(&zOnly)})
    for (const auto& c : cases)
      EXPECT_EQ(PointInPolygon(c.p, *ring), c.inside) << c.p.x << "," << c.p.y << " ring of " << ring->size();
  // A vertex is 0 also where it ends a vertical side whose x the point shares:
  // the notch's corner (1, 1) tops the side from (1, 0), and the ring lies
  // above it, so a ray count would say inside.
  const std::vector<_FPOINT> notched = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 0},
                                        {2, 0, 0}, {3, 0, 0}, {3, 3, 0}, {0, 3, 0}};
  for (const _FPOINT& corner : notched) EXPECT_EQ(PointInPolygon(corner, notched), 0) << corner.x << "," << corner.y;
  EXPECT_EQ(PointInPolygon(_FPOINT(1.5, 2, 0), notched), 1);
  EXPECT_EQ(PointInPolygon(_FPOINT(1.5, 0.5, 0), notched), 0);  // in the notch
  EXPECT_EQ(PointInPolygon(_FPOINT(0, 0, 0), std::vector<_FPOINT>{{0, 0, 0}}), 0);
  EXPECT_EQ(PointInPolygon(_FPOINT(0, 0, 0), std::vector<_FPOINT>{}), 0);
}

TEST(CJShapeEdit, ListEdits) {
  CJShape layer;
  layer.AddElement(PointAt(0, 0, u"a"));
  layer.AddElement(PointAt(0, 0, u"b"));
  layer.AddElement(PointAt(0, 0, u"c"));
  std::unique_ptr<CJShape::CJElm> e = PointAt(0, 0, u"x");
  EXPECT_EQ(layer.InsertElement(0, e), 0);
  ASSERT_NE(e, nullptr);  // not taken
  // The answer is the new element count, not the position.
  EXPECT_EQ(layer.InsertElement(1, e), 4);
  EXPECT_EQ(Names(layer), u"xabc");
  e = PointAt(0, 0, u"y");
  // An index past the end appends.
  EXPECT_EQ(layer.InsertElement(9, e), 5);
  EXPECT_EQ(Names(layer), u"xabcy");
  e = PointAt(0, 0, u"r");
  EXPECT_EQ(layer.ReplaceElement(2, e), 2);
  EXPECT_EQ(Names(layer), u"xrbcy");
  std::unique_ptr<CJShape::CJElm> taken;
  EXPECT_EQ(layer.DeleteElement(2, &taken), 1);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->m_strName, u"r");
  EXPECT_EQ(layer.DeleteElement(9), 0);
  EXPECT_EQ(Names(layer), u"xbcy");
  // Top is the end of the list and bottom is index 1.
  EXPECT_EQ(layer.MoveToTop(1), 1);
  EXPECT_EQ(Names(layer), u"bcyx");
  EXPECT_EQ(layer.MoveToBottom(4), 1);
  EXPECT_EQ(Names(layer), u"xbcy");
  EXPECT_EQ(layer.MoveToTop(0), 0);

  CJShape empty;
  // The flag is cleared first so that it can show that emptying an empty layer changes nothing.
  empty.SetModified(0);
  EXPECT_EQ(empty.RemoveAll(), 0);
  EXPECT_FALSE(empty.IsModified());
  EXPECT_EQ(layer.RemoveAll(), 1);
  EXPECT_EQ(layer.GetElementCount(), 0);

  // Rings: closed once, an empty circle ring left alone.
  CJShape::CJPolygon open;
  open.m_pts = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  CJShape::CJPolygon shut = open;
  shut.m_pts.push_back({0, 0, 0});
  layer.AddPolygon(open);
  layer.AddPolygon(shut);
  layer.AddCircle(CJShape::CJCircle());
  EXPECT_EQ(dynamic_cast<CJShape::CJPolygon*>(layer.GetElement(1))->m_pts.size(), 4u);
  EXPECT_EQ(dynamic_cast<CJShape::CJPolygon*>(layer.GetElement(2))->m_pts.size(), 4u);
  EXPECT_TRUE(dynamic_cast<CJShape::CJCircle*>(layer.GetElement(3))->m_pts.empty());
  EXPECT_EQ(open.m_pts.size(), 3u);  // the caller's stays
}

TEST(CJShapeEdit, ExtentStopsAtAHiddenElement) {
  CJShape layer;
  layer.AddElement(PointAt(1, 1));
  layer.AddElement(PointAt(5, 7));
  _FRECT box(9, 9, 9, 9);
  // y2 ends at 7, so the 9s the box came with are not merged in.
  EXPECT_EQ(layer.GetExtent(box), 2);
  EXPECT_EQ(box.x1, 1);
  EXPECT_EQ(box.y2, 7);
  layer.AddElement(PointAt(3, 3));
  layer.GetElement(3)->SetStatus(0);
  box = _FRECT(9, 9, 9, 9);
  // The walk goes from the last element down, so a hidden element 3 ends it before the box is
  // touched.
  EXPECT_EQ(layer.GetExtent(box), 0);
  EXPECT_EQ(box.x1, 9);
  layer.GetElement(3)->SetStatus(1);
  layer.GetElement(2)->SetStatus(0);
  EXPECT_EQ(layer.GetExtent(box), 0);
  EXPECT_EQ(box.x1, 3);  // the last one merged before the stop
  EXPECT_EQ(layer.GetElementBox(2, box), 0);
}

TEST(CJShapeEdit, HitTest) {
  CJShape layer;
  layer.AddElement(PointAt(10.0005, 20));  // 1
  layer.AddElement(PointAt(10.002, 20));   // 2
  auto line = std::make_unique<CJShape::CJLine>();
  line->m_pts = {{30, 30, 0}, {31, 31, 0}};
  layer.AddElement(std::move(line));       // 3
  auto polygon = std::make_unique<CJShape::CJPolygon>();
  polygon->m_pts = {{50, 50, 0}, {51, 50, 0}, {51, 51, 0}, {50, 51, 0}};
  layer.AddElement(std::move(polygon));    // 4
  layer.AddElement(PointAt(70.0005, 70));  // 5
  layer.AddElement(PointAt(69.9995, 70));  // 6
  EXPECT_EQ(layer.HitTest(_FPOINT(10, 20, 0), 0.001, 0.001), 1);
  // Element 2 is the nearest, 0.0015 away, which is beyond the tolerance.
  EXPECT_EQ(layer.HitTest(_FPOINT(10.0035, 20, 0), 0.001, 0.001), 0);
  EXPECT_EQ(layer.HitTest(_FPOINT(30, 30, 0), 0.001, 0.001), 3);
  EXPECT_EQ(layer.HitTest(_FPOINT(31, 31, 0), 0.001, 0.001), 0);  // the last vertex is no candidate
  EXPECT_EQ(layer.HitTest(_FPOINT(50.5, 50.5, 0), 0.001, 0.001), 4);
  EXPECT_EQ(layer.HitTest(_FPOINT(70, 70, 0), 0.001, 0.001), 6);  // equal distances: the higher index
  // The ellipse: (tx, ty) = (0.001, 0.002); a point at (0.0008, 0.0008) lies inside it.
  EXPECT_EQ(layer.HitTest(_FPOINT(10.0005 - 0.0008, 20 - 0.0008, 0), 0.001, 0.002), 1);
  // Scaled by the tolerances the squares add to 0.64 + 0.64 = 1.28, above 1; with ty 0.002 they
  // gave 0.64 + 0.16 = 0.8.
  EXPECT_EQ(layer.HitTest(_FPOINT(10.0005 - 0.0008, 20 - 0.0008, 0), 0.001, 0.001), 0);
}

TEST(CJShapeCopies, DuplicateAndTakeElements) {
  CJShape source;
  source.AddElement(PointAt(1, 1, u"1"));
  source.AddElement(PointAt(2, 2, u"2"));
  source.AddElement(PointAt(3, 3, u"3"));
  source.GetElement(2)->SetStatus(0);
  auto copy = source.Duplicate();
  EXPECT_NE(copy->GetId(), source.GetId());
  // Duplicate copies the hidden element too, while TakeElementsFrom below leaves it behind in the
  // source.
  ASSERT_EQ(copy->GetElementCount(), 3);
  copy->GetElement(1)->m_strName = u"changed";
  EXPECT_EQ(source.GetElement(1)->m_strName, u"1");

  CJShape target;
  EXPECT_EQ(target.TakeElementsFrom(source), 2);
  EXPECT_EQ(Names(target), u"13");
  EXPECT_EQ(Names(source), u"2");
  CJShape empty, other;
  empty.SetModified(0);
  other.SetModified(0);
  EXPECT_EQ(other.TakeElementsFrom(empty), 0);
  EXPECT_FALSE(other.IsModified());
  EXPECT_FALSE(empty.IsModified());
}

}  // namespace
