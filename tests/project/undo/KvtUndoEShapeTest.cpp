// The undo store's editing-shape records: an element's key pairs, the whole
// element and an added element, undone and redone through the binary
// element record.
#include <gtest/gtest.h>

#include <memory>

#include "project/KvtMgr.h"
#include "project/KvtUndo.h"
#include "shape/EShapeLine.h"
#include "shape/EShapePoint.h"
#include "shape/KvtEShape.h"

namespace {

// Puts a line from (0,0) to (10,0) with one key into slot 1 of the project's shape document. Slots
// count from 1, so the next element added gets slot 2.
class UndoEShape : public ::testing::Test {
protected:
  void SetUp() override {
    doc = project.GetEShape();
    auto line = std::make_unique<KvtEShapeElmLine>(1, 0);
    line->m_Points = {{0, 0, 0}, {10, 0, 0}};
    line->SetKey(u"name", u"before", 2);
    doc->AddElm(std::move(line));
    id = doc->GetId();
  }
  // Looks the element up on each call, so it stays right when an undo puts a new object into the
  // slot. The cast is unchecked: call it only while slot 1 holds the line.
  KvtEShapeElmLine& Line() { return static_cast<KvtEShapeElmLine&>(*doc->GetElm(1)); }
  KvtMgr project;
  KvtEShape* doc = nullptr;
  int id = 0;
};

}  // namespace

TEST_F(UndoEShape, WholeElementComesBackAndGoesAgain) {
  ASSERT_EQ(project.BeginUndoStep(u"edit", nullptr), 1);
  ASSERT_EQ(project.UndoSaveEShapeElm(id, 1), 1);
  Line().m_Points[1].x = 99;
  // The point is written directly, so the bounds have to be brought up to date by hand. The box
  // checked after the undo shows that they return with the element.
  Line().Recalculate();
  ASSERT_EQ(project.Undo(nullptr, nullptr), 1);
  EXPECT_EQ(Line().m_Points[1].x, 10);
  _FRECT box;
  ASSERT_EQ(doc->GetElmBounds(1, &box), 2);
  EXPECT_EQ(box.x2, 10);
  ASSERT_EQ(project.Redo(nullptr, nullptr), 1);
  EXPECT_EQ(Line().m_Points[1].x, 99);
}

// Two changes are made but the record covers one of them: the name goes back to "before", while
// the moved point keeps x = 50 because points are not part of the base record.
TEST_F(UndoEShape, BasePartTouchesOnlyHeaderAndPairs) {
  ASSERT_EQ(project.BeginUndoStep(u"keys", nullptr), 1);
  ASSERT_EQ(project.UndoSaveEShapeElmBase(id, 1), 1);
  Line().SetKey(u"name", u"after", 2);
  Line().m_Points[1].x = 50;
  ASSERT_EQ(project.Undo(nullptr, nullptr), 1);
  EXPECT_EQ(Line().GetKey(u"name"), u"before");
  EXPECT_EQ(Line().m_Points[1].x, 50);
}

TEST_F(UndoEShape, AddedElementIsRemovedAndRedoneIntoItsSlot) {
  ASSERT_EQ(project.BeginUndoStep(u"add", nullptr), 1);
  auto point = std::make_unique<KvtEShapePoint>(1);
  point->pos = {3, 4, 0};
  const int slot = doc->AddElm(std::move(point));
  ASSERT_EQ(slot, 2);
  // An addition is recorded after the fact, when the slot number is known. Undo empties slot 2 and
  // redo has to fill that same slot.
  ASSERT_EQ(project.UndoAddedEShapeElm(id, slot), 1);
  ASSERT_EQ(project.Undo(nullptr, nullptr), 1);
  EXPECT_EQ(doc->GetElm(2), nullptr);
  ASSERT_EQ(project.Redo(nullptr, nullptr), 1);
  ASSERT_NE(doc->GetElm(2), nullptr);
  ASSERT_TRUE(doc->GetElm(2)->IsPoint());
  EXPECT_EQ(static_cast<KvtEShapePoint*>(doc->GetElm(2))->pos.y, 4);
}

TEST_F(UndoEShape, EmptySlotRecordEmptiesTheSlotOnUndo) {
  ASSERT_EQ(project.BeginUndoStep(u"fill", nullptr), 1);
  doc->Grow(2);
  ASSERT_EQ(project.UndoSaveEShapeElm(id, 1), 1);
  doc->RemoveElm(1, 1);
  ASSERT_EQ(project.UndoSaveEShapeElm(id, 1), 1);  // an empty slot: no payload
  // An unknown document ID is refused and leaves no record, which is why the undo below counts two
  // and not three.
  EXPECT_EQ(project.UndoSaveEShapeElm(id + 1000, 1), 0);
  // Two records, the last first.
  ASSERT_EQ(project.Undo(nullptr, nullptr), 2);
  // Last record first: the empty slot stays empty, then the line comes back.
  ASSERT_NE(doc->GetElm(1), nullptr);
  EXPECT_TRUE(doc->GetElm(1)->IsPolyline());
}

TEST_F(UndoEShape, MovedElementGoesBackAndForth) {
  auto point = std::make_unique<KvtEShapePoint>(1);
  doc->AddElm(std::move(point));
  // The step begins after the point was added, so it holds the move alone. MoveElm records itself;
  // no save call is needed.
  ASSERT_EQ(project.BeginUndoStep(u"order", nullptr), 1);
  ASSERT_EQ(doc->MoveElm(1, 2), 1);
  ASSERT_TRUE(doc->GetElm(1)->IsPoint());
  ASSERT_EQ(project.Undo(nullptr, nullptr), 1);
  EXPECT_TRUE(doc->GetElm(1)->IsPolyline());
  ASSERT_EQ(project.Redo(nullptr, nullptr), 1);
  EXPECT_TRUE(doc->GetElm(1)->IsPoint());
}

TEST_F(UndoEShape, UndoableEditsRecordThroughTheProject) {
  ASSERT_EQ(project.BeginUndoStep(u"remove", nullptr), 1);
  // Unlike RemoveElm, which needs a save call before it, this variant writes the record itself, as
  // the undo below proves by finding one.
  ASSERT_EQ(doc->RemoveElmUndoable(1, 1), 1);
  EXPECT_EQ(doc->GetElm(1), nullptr);
  ASSERT_EQ(project.Undo(nullptr, nullptr), 1);
  ASSERT_NE(doc->GetElm(1), nullptr);
  EXPECT_EQ(Line().GetKey(u"name"), u"before");
}
