/*
 * Drives the editing side of CJShape and DKShape: recorded undo and redo steps, removals, list
 * order, alpha, hit tests and circle rings. A step is opened with BeginUndoStep, filled by the
 * Record calls around the edits, and replayed by Undo, which leaves its inverse for Redo. Changes
 * and deletions are recorded before the edit, while the old state is still there, and element
 * indexes start at 1. The return values checked for Undo and Redo are the numbers of actions
 * replayed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "coord/Geodesic.h"
#include "shape/CJShape.h"
#include "shape/DKShape.h"

namespace {

std::unique_ptr<CJShape::CJPoint> CjPoint(double x, const char16_t* name) {
  auto p = std::make_unique<CJShape::CJPoint>();
  p->m_pt = _FPOINT(x, 0, 0);
  p->m_strName = name;
  return p;
}

// The cast result is used without a check, so the element at i must be a CJPoint.
double XOf(const CJShape& layer, int i) { return dynamic_cast<CJShape::CJPoint*>(layer.GetElement(i))->m_pt.x; }

TEST(CJShapeUndo, AddUndoRedo) {
  CJShape layer;
  EXPECT_EQ(layer.Undo(), 0);
  std::u16string name = u"kept";
  // With no step on the stack the count is 0 and the caller's string stays untouched, hence the
  // preset text.
  EXPECT_EQ(layer.GetUndoStep(&name), 0);
  EXPECT_EQ(name, u"kept");
  layer.AddElement(CjPoint(1, u"a"));
  layer.AddElement(CjPoint(2, u"b"));
  layer.BeginUndoStep(u"add");
  layer.AddElement(CjPoint(3, u"c"));
  // The addition is recorded after the fact by its index: the third element is 3. Undo then takes
  // that element out.
  layer.RecordAdd(3);
  EXPECT_EQ(layer.Undo(), 1);
  EXPECT_EQ(layer.GetElementCount(), 2);
  EXPECT_EQ(layer.GetRedoStep(&name), 1);
  EXPECT_EQ(name, u"add");
  EXPECT_EQ(layer.Redo(), 1);
  ASSERT_EQ(layer.GetElementCount(), 3);
  EXPECT_EQ(layer.GetElement(3)->m_strName, u"c");
  EXPECT_EQ(layer.GetUndoStep(&name), 1);  // the redo recorded its inverse
}

TEST(CJShapeUndo, ModifyThenDeleteIsReplayedLastFirst) {
  CJShape layer;
  layer.AddElement(CjPoint(1, u"a"));
  layer.AddElement(CjPoint(2, u"b"));
  layer.AddElement(CjPoint(3, u"c"));
  layer.BeginUndoStep(u"move");
  // Recording comes before Offset because the step has to hold x = 1. Recorded afterwards, it
  // would hold 11 and the undo would restore the moved point.
  layer.RecordModify(1);
  layer.GetElement(1)->Offset(10, 0);
  EXPECT_EQ(layer.Undo(), 1);
  EXPECT_EQ(XOf(layer, 1), 1);
  std::u16string name;
  EXPECT_EQ(layer.GetRedoStep(&name), 1);
  EXPECT_EQ(name, u"move");

  layer.BeginUndoStep(u"edit");
  layer.RecordModify(2);
  layer.GetElement(2)->Offset(5, 0);
  layer.RecordDelete(2);
  layer.DeleteElement(2);
  ASSERT_EQ(layer.GetElementCount(), 2);
  // Two actions are replayed, newest first. The deletion is undone first and brings back b at x =
  // 7; the change then restores x = 2. In the other order the change would land on c, which has
  // moved down to index 2.
  EXPECT_EQ(layer.Undo(), 2);
  ASSERT_EQ(layer.GetElementCount(), 3);
  EXPECT_EQ(XOf(layer, 2), 2);  // re-inserted, then replaced by its state before the change
  EXPECT_EQ(layer.GetElement(3)->m_strName, u"c");
}

TEST(DKShapeUndo, TwoLayersKeepTheirOwnStacks) {
  DKShape first, second;
  auto line = std::make_unique<DKShape::DKLine>();
  line->m_pts = {{0, 0, 0}, {1, 1, 0}};
  first.AddElement(std::move(line));
  first.BeginUndoStep(u"first");
  first.RecordDelete(1);
  first.DeleteElement(1, 1);
  second.BeginUndoStep(u"second");
  EXPECT_EQ(second.Undo(), 0);  // an empty step of its own
  EXPECT_EQ(second.GetElementCount(), 0);
  EXPECT_EQ(first.Undo(), 1);
  EXPECT_EQ(first.GetElementCount(), 1);
  DKShape fresh;
  EXPECT_EQ(fresh.Undo(), 0);
  EXPECT_EQ(fresh.GetUndoStep(nullptr), 0);
}

// Removing all, removing the deleted, and what each does to the modified
// mark and to the layer's undo and redo steps.
TEST(DKShapeEdit, RemovalsClearTheStepsAndMarkAsWritten) {
  // Brings the layer to one known state: three points, the first few of them deleted, one step on
  // each stack and the modified mark clear. The leading RemoveAll makes it independent of what the
  // layer held.
  const auto filled = [](DKShape& layer, int deleted) {
    layer.RemoveAll();
    for (int i = 1; i <= 3; ++i) {
      auto p = std::make_unique<DKShape::DKPoint>();
      p->m_pt = _FPOINT(i, 0, 0);
      layer.AddElement(std::move(p));
    }
    // With 0 as second argument the element is only marked and keeps its place, so the indexes of
    // the others do not shift during the loop.
    for (int i = 1; i <= deleted; ++i) layer.DeleteElement(i, 0);
    layer.BeginUndoStep(u"move");
    layer.RecordModify(1);
    layer.Undo();  // one step on the redo stack
    // This step stays empty but still counts as one undo step, and opening it does not drop the
    // redo step made just before.
    layer.BeginUndoStep(u"again");
    layer.SetModified(0);
  };
  struct Case {
    const char* what;
    int deleted;  // of the three points, the first ones
    void (*op)(DKShape&);
    int count;
    bool modified;
    bool stepsCleared;
  } cases[] = {
      {"RemoveAll", 0, [](DKShape& l) { l.RemoveAll(); }, 0, true, true},
      {"RemoveAllIfLive with a live element", 2, [](DKShape& l) { l.RemoveAllIfLive(); }, 0, true, true},
      {"RemoveAllIfLive without one", 3, [](DKShape& l) { l.RemoveAllIfLive(); }, 3, true, false},
      {"Compact", 2, [](DKShape& l) { l.Compact(); }, 1, false, true},
  };
  // The three outcomes are independent. RemoveAllIfLive with all three points deleted keeps them
  // and both steps, yet sets the mark; Compact drops two of three, clears both stacks and leaves
  // the mark clear.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DKShape layer;
    filled(layer, c.deleted);
    ASSERT_EQ(layer.GetUndoStep(nullptr), 1);
    ASSERT_EQ(layer.GetRedoStep(nullptr), 1);
    c.op(layer);
    EXPECT_EQ(layer.GetElementCount(), c.count);
    EXPECT_EQ(layer.IsModified() != 0, c.modified);
    EXPECT_EQ(layer.GetUndoStep(nullptr), c.stepsCleared ? 0 : 1);
    EXPECT_EQ(layer.GetRedoStep(nullptr), c.stepsCleared ? 0 : 1);
  }
  DKShape empty;
  empty.SetModified(0);
  // Removing from an empty layer reports 0 and does not set the modified mark.
  EXPECT_EQ(empty.RemoveAll(), 0);
  EXPECT_FALSE(empty.IsModified());
}

// A change or removal recorded for an element the layer does not hold
// records nothing; the step keeps only the actions that name elements.
TEST(DKShapeUndo, RecordsOfMissingElementsAreNotKept) {
  DKShape layer;
  auto p = std::make_unique<DKShape::DKPoint>();
  layer.AddElement(std::move(p));
  layer.BeginUndoStep(u"edit");
  // The return value is the number of actions now in the step. It stays at 1 through the two calls
  // that name elements 2 and 0, which do not exist.
  EXPECT_EQ(layer.RecordModify(1), 1);
  EXPECT_EQ(layer.RecordModify(2), 1);
  EXPECT_EQ(layer.RecordDelete(0), 1);
  EXPECT_EQ(layer.RecordAdd(2), 2);  // an addition names the index it will have
  EXPECT_EQ(layer.Undo(), 2);        // the addition of 2 (nothing there to take out), the change of 1
  EXPECT_EQ(layer.GetElementCount(), 1);
  EXPECT_EQ(layer.GetRedoStep(nullptr), 1);
  CJShape cj;
  cj.BeginUndoStep(u"edit");
  EXPECT_EQ(cj.RecordModify(1), 0);
  EXPECT_EQ(cj.RecordDelete(1), 0);
  // The step was opened but nothing was kept in it, so undoing it replays no action.
  EXPECT_EQ(cj.Undo(), 0);
}

TEST(DKShapeEdit, ListEditsAlphaAndCircles) {
  DKShape layer;
  auto polygon = std::make_unique<DKShape::DKPolygon>();
  polygon->m_pts = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
  layer.AddElement(std::move(polygon));
  EXPECT_EQ(layer.GetAlpha(), 127);
  // Four corners went in and five points are held: adding the polygon closed its ring by repeating
  // the first point.
  EXPECT_EQ(dynamic_cast<DKShape::DKPolygon*>(layer.GetElement(1))->m_pts.size(), 5u);
  // Every vertex lies at sqrt 2 in the ellipse measure: the containing polygon answers.
  EXPECT_EQ(layer.HitTest(_FPOINT(1, 1, 0), 1, 1), 1);
  auto line = std::make_unique<DKShape::DKLine>();
  line->m_pts = {{10, 10, 0}, {20, 20, 0}};
  layer.AddElement(std::move(line));
  EXPECT_EQ(layer.HitTest(_FPOINT(20, 20, 0), 0.5, 0.5), 0);  // only its last vertex is near
  auto m = std::make_unique<DKShape::DKMLine>();
  m->m_parts = {{{0, 0, 0}, {1, 0, 0}}};
  layer.AddElement(std::move(m));
  std::unique_ptr<DKShape::DKElm> first = std::make_unique<DKShape::DKPoint>();
  // The call returns the new element count, not the position. The order is now point, polygon,
  // line, multi-line.
  EXPECT_EQ(layer.InsertElement(1, first), 4);
  EXPECT_EQ(layer.GetElement(1)->m_nType, 1);
  EXPECT_EQ(layer.GetElement(2)->m_nType, 4);
  EXPECT_EQ(layer.DeleteElement(1, 0), 1);
  EXPECT_EQ(layer.GetElementCount(), 4);
  // The nines are a marker: a box still holding them afterwards was never written.
  _FRECT box(9, 9, 9, 9);
  // The elements are walked from last to first, so multi-line, line and polygon have already
  // widened the box to 0..20 when the deleted point ends the walk with 0.
  EXPECT_EQ(layer.GetExtent(box), 0);  // stops at the deleted first element
  EXPECT_EQ(box.x1, 0);
  EXPECT_EQ(box.x2, 20);
  layer.MoveToBottom(4);  // the multi-line first, the deleted point second
  EXPECT_EQ(layer.GetElement(1)->m_nType, 13);
  layer.MoveToTop(2);     // the deleted point last
  box = _FRECT(9, 9, 9, 9);
  // Now the deleted point is the first one met, so the walk ends before the box is touched and the
  // nines remain.
  EXPECT_EQ(layer.GetExtent(box), 0);
  EXPECT_EQ(box.x1, 9);
  layer.Compact();
  EXPECT_EQ(layer.GetElementCount(), 3);
  layer.SetAlpha(128);
  auto* ml = dynamic_cast<DKShape::DKMLine*>(layer.GetElement(1));
  // Alpha sits in the top byte of the colour, so shifting by 24 bits leaves just the 128 that was
  // set.
  EXPECT_EQ(ml->m_crLineB >> 24, 128u);
  EXPECT_EQ(layer.GetAlpha(), 128);
  EXPECT_EQ(layer.DeleteElement(9, 1), 0);

  std::vector<_FPOINT> ring;
  // Four segments give five points, since the start is repeated at the end. The tolerance is there
  // because the sine and cosine of a quarter turn are not exact in floating point.
  EXPECT_EQ(MakeCircleRing(_FPOINT(0, 0, 0), 1, ring, 4, 1), 5);
  const double want[5][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 0}};
  for (int k = 0; k < 5; ++k) {
    EXPECT_NEAR(ring[k].x, want[k][0], 1e-12);
    EXPECT_NEAR(ring[k].y, want[k][1], 1e-12);
  }
  // The radius is the distance from the centre to the given point, 5 for (3, 4). The ring still
  // starts due east at (5, 0), not at that point.
  EXPECT_EQ(MakeCircleRingThrough(_FPOINT(0, 0, 0), _FPOINT(3, 4, 0), ring, 8, 1), 9);
  EXPECT_NEAR(ring[0].x, 5, 1e-12);
  DKShape::DKPolygon circle;
  EXPECT_EQ(circle.MakeCircle(_FPOINT(139, 35, 0), 1000), 181);
  EXPECT_EQ(circle.m_bCircle, 1);
  EXPECT_TRUE(circle.m_pts.front() == circle.m_pts.back());
  // GeodesicDistance takes latitude before longitude while a point keeps longitude in x, so y is
  // passed first. Vertex 33 is an arbitrary one off the axes.
  EXPECT_NEAR(GeodesicDistance(35, 139, circle.m_pts[33].y, circle.m_pts[33].x, 1), 1000, 0.001);

  DKShape empty;
  empty.SetModified(0);
  EXPECT_EQ(empty.SetAlpha(10), 1);
  EXPECT_FALSE(empty.IsModified());
  // Without elements there is no alpha to report, and -1 says so. SetAlpha still returns 1 but
  // leaves the modified mark clear.
  EXPECT_EQ(empty.GetAlpha(), -1);
  EXPECT_EQ(empty.RemoveAll(), 0);
}

}  // namespace
