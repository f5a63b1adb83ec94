// The document's edits: order, groups, compaction, merging and layers.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shape/EShapeCircle.h"
#include "shape/EShapeGroup.h"
#include "shape/EShapeLine.h"
#include "shape/KvtEShape.h"

#include "EShapeTestKit.h"
#include "tests/coord/ToolRunner.h"

#include <gtest/gtest.h>

namespace {

// A polyline whose first x names it.
int AddNamed(KvtEShape& doc, double name) {
  auto line = std::make_unique<KvtEShapeElmLine>(1, 0);
  line->m_Points = {{name, 0, 0}, {name + 1, 1, 0}};
  return doc.AddElm(std::move(line));
}

// The cast gives null for an empty slot and for an element of another class alike, so -1 means "no
// polyline here". Names used in the tests must therefore not be -1, and the polyline needs at
// least one point.
double NameAt(const KvtEShape& doc, int slot) {
  const auto* line = dynamic_cast<const KvtEShapeElmLine*>(doc.GetElm(slot));
  return line ? line->m_Points[0].x : -1;
}

// Slots count from 1 and GetElmCount includes gaps, so the loop runs up to and including the
// count. A group shows up as -1.
std::vector<double> Names(const KvtEShape& doc) {
  std::vector<double> out;
  for (int i = 1; i <= doc.GetElmCount(); ++i) out.push_back(NameAt(doc, i));
  return out;
}

// Par of the members is left alone. A test that needs the link back from member to group sets it
// on each member itself.
int AddGroup(KvtEShape& doc, std::vector<int32_t> members) {
  auto group = std::make_unique<KvtEShapeGroup>(doc.GetId(), 1);
  group->member = std::move(members);
  return doc.AddElm(std::move(group));
}

// Moving slot 2 to slot 5 turns A B C D E into A C D E B: B goes 2 to 5, C 3 to 2, D 4 to 3, E 5
// to 4. The member list {2, 4} must become {5, 3}, with its own order kept, because it names slots
// and not elements. The group in slot 6 is outside the moved range, so Par stays 6.
TEST(KvtEShapeEdit, MoveElmRenumbersGroupsAndPars) {
  KvtEShape doc;
  for (double n : {1, 2, 3, 4, 5}) AddNamed(doc, n);  // A B C D E
  const int g = AddGroup(doc, {2, 4});
  doc.GetElm(2)->Par = g;
  doc.GetElm(4)->Par = g;
  ASSERT_EQ(doc.MoveElm(2, 5), 1);
  EXPECT_EQ(Names(doc), (std::vector<double>{1, 3, 4, 5, 2, -1}));
  EXPECT_EQ(static_cast<KvtEShapeGroup*>(doc.GetElm(6))->member, (std::vector<int32_t>{5, 3}));
  EXPECT_EQ(doc.GetElm(5)->Par, 6);
  EXPECT_TRUE(doc.IsModified());
  // Target 0 puts the element in slot 1. The order is now B A C D E, which makes the member list
  // {1, 4}. A move onto itself and a move from a slot past the end both return 0.
  ASSERT_EQ(doc.MoveElm(5, 0), 1);
  EXPECT_EQ(NameAt(doc, 1), 2);
  EXPECT_EQ(doc.MoveElm(3, 3), 0);
  EXPECT_EQ(doc.MoveElm(9, 1), 0);
  // Bring to front inside a group moves the member, not the slot.
  EXPECT_EQ(doc.BringToFront(1), 1);
  // The list {1, 4} becomes {4, 1}. The slot numbers keep their meaning, since no element changed
  // its slot.
  EXPECT_EQ(static_cast<KvtEShapeGroup*>(doc.GetElm(6))->member.back(), 1);
}

// Slot 2 is emptied, so C moves from 3 to 2 and the group from 4 to 3. Member 3 becomes 2, the
// entry for the removed B disappears, and C's Par follows the group from 4 to 3.
TEST(KvtEShapeEdit, CompactClosesTheGaps) {
  KvtEShape doc;
  AddNamed(doc, 1);  // A
  AddNamed(doc, 2);  // B, removed
  AddNamed(doc, 3);  // C
  const int g = AddGroup(doc, {3, 2});
  doc.GetElm(3)->Par = g;
  doc.RemoveElm(2, 1);
  ASSERT_EQ(doc.Compact(), 1);
  EXPECT_EQ(doc.GetElmCount(), 3);
  // The slot array shrinks from the 257 that a first AddElm allocates, but keeps spare room beyond
  // the three elements in use.
  EXPECT_EQ(doc.GetCapacity(), 19);
  EXPECT_EQ(static_cast<KvtEShapeGroup*>(doc.GetElm(3))->member, std::vector<int32_t>{2});
  EXPECT_EQ(doc.GetElm(2)->Par, 3);
  EXPECT_EQ(doc.GetElm(1)->Par, 0);
}

TEST(KvtEShapeEdit, MergeByFlagsAndTranslatedIds) {
  KvtEShape held, incoming;
  AddNamed(held, 1);
  held.GetElm(1)->uID = 77;
  held.GetElm(1)->uTm = 100;
  incoming.AddLayer(8, u"extra");
  AddNamed(incoming, 10);
  // Both documents hold an element with uID 77, and the incoming one has the older uTm, 50 against
  // 100. This clash is what the flags decide.
  incoming.GetElm(1)->uID = 77;
  incoming.GetElm(1)->uTm = 50;
  incoming.GetElm(1)->Layer = 8;
  AddNamed(incoming, 20);
  const int g = AddGroup(incoming, {1, 2});
  incoming.GetElm(1)->Par = g;
  incoming.GetElm(2)->Par = g;

  // With flags 0 the held element stays in slot 1 and all three incoming ones are added. With 1
  // the incoming element takes the place of the held one, although it is older. With 2 the
  // clashing element is left out, so two are taken and the group arrives with one member.
  struct Case {
    int flags;
    int taken;
    double first;
  } cases[] = {{0, 3, 1}, {1, 3, 10}, {2, 2, 1}};
  for (const Case& c : cases) {
    // Merge empties its source, so each case builds fresh documents and fills them with clones;
    // "incoming" serves as the template for all three.
    KvtEShape into, from;
    AddNamed(into, 1);
    into.GetElm(1)->uID = 77;
    into.GetElm(1)->uTm = 100;
    from.AddLayer(8, u"extra");
    for (int i = 1; i <= incoming.GetElmCount(); ++i) from.AddElm(incoming.GetElm(i)->Clone());
    // A group finds its members through its document's ID. The source group was made for
    // "incoming", so the clone is bound to "from" before the merge reads its members.
    static_cast<KvtEShapeGroup*>(from.GetElm(3))->SetDocId(from.GetId());
    EXPECT_EQ(into.Merge(&from, c.flags), c.taken) << c.flags;
    EXPECT_EQ(NameAt(into, 1), c.first) << c.flags;
    // The group follows its members to the slots they took here.
    const KvtEShapeGroup* group = nullptr;
    // The group's slot differs with the flags, because a replaced or skipped element adds no slot.
    // It is therefore searched by kind, with the null test first to pass over gaps.
    for (int i = 1; i <= into.GetElmCount(); ++i)
      if (into.GetElm(i) && into.GetElm(i)->IsGroup()) group = static_cast<const KvtEShapeGroup*>(into.GetElm(i));
    ASSERT_NE(group, nullptr) << c.flags;
    EXPECT_EQ(group->GetDocId(), into.GetId());
    for (int32_t m : group->member) EXPECT_TRUE(into.GetElm(m) && !into.GetElm(m)->IsGroup()) << c.flags;
    EXPECT_EQ(group->member.size(), c.flags == 2 ? 1u : 2u) << c.flags;
    // The layer the element named came along under this document's id.
    const EShapeLayer* extra = into.FindLayerByTitle(u"extra");
    ASSERT_NE(extra, nullptr);
    // The source keeps its slot count but no longer hands out slot 1. This holds for flags 2 as
    // well, where that element was not taken over.
    EXPECT_EQ(from.GetElmCount(), 3);
    EXPECT_EQ(from.GetElm(1), nullptr);
  }
  EXPECT_EQ(held.Merge(nullptr, 0), 0);
}

// The new layer gets the ID after the highest one in use, 3 + 1 = 4, and without a title of its
// own it is named after that ID. A title already present makes NewLayer return null.
TEST(KvtEShapeEdit, LayersByTitleAndId) {
  KvtEShape doc;
  doc.AddLayer(3, u"roads");
  EShapeLayer* made = doc.NewLayer(nullptr);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->title, u"EShape-4");
  EXPECT_EQ(made->id, 4u);
  EXPECT_EQ(doc.NewLayer(u"roads"), nullptr);
  EXPECT_EQ(doc.GetLayerIdByTitle(u"roads"), 3);
  // An unknown title answers 0, which is also the ID of the default layer, so the two cannot be
  // told apart by this result.
  EXPECT_EQ(doc.GetLayerIdByTitle(u"none"), 0);
  EXPECT_EQ(doc.GetLayerIndex(4), 2);
  EXPECT_EQ(doc.RemoveLayer(99), 0);
  // RemoveLayer takes an ID and RemoveLayerAt an index. After layer 0 has gone, index 0 is
  // "roads", and once that is removed the list closes up and index 0 is the last layer.
  EXPECT_EQ(doc.RemoveLayer(0), 1);
  EXPECT_EQ(doc.RemoveLayerAt(0), 1);
  EXPECT_EQ(doc.RemoveLayerAt(0), 1);
  EXPECT_EQ(doc.GetLayerCount(), 0);
  // Without layers, an element still has one to draw with.
  AddNamed(doc, 1);
  ASSERT_NE(doc.LayerOf(*doc.GetElm(1)), nullptr);
  EXPECT_EQ(doc.LayerOf(*doc.GetElm(1))->refscale, 1000.0);
  EXPECT_EQ(doc.IsSlotShown(1), 0);
}

TEST(KvtEShapeEdit, GroupsAndQueries) {
  KvtEShape doc;
  for (double n : {1, 2, 3}) AddNamed(doc, n);
  // Slot 9 does not exist and is dropped without failing the call. The group itself takes the next
  // slot, 4.
  const int g = doc.GroupElms({1, 3, 9});
  ASSERT_EQ(g, 4);
  EXPECT_EQ(static_cast<KvtEShapeGroup*>(doc.GetElm(g))->member, (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(doc.GetElm(3)->Par, g);
  EXPECT_EQ(doc.IsSameOrOuterGroup(g, g), 1);
  // A group cannot become its own member. IsSameOrOuterGroup answers 1 for the same slot, which is
  // the relation that would close a loop.
  EXPECT_EQ(doc.AddToGroup({g}, g), 0);
  // The list goes from {1, 3} to {1, 3, 2}, then {3, 2} when slot 1 leaves, then {2} when slot 3
  // is ungrouped.
  EXPECT_EQ(doc.AddToGroup({2}, g), 1);
  EXPECT_EQ(doc.RemoveFromGroup({1}, g), 1);
  EXPECT_EQ(doc.GetElm(1)->Par, 0);
  EXPECT_EQ(doc.UngroupElms({3}), 1);
  EXPECT_EQ(static_cast<KvtEShapeGroup*>(doc.GetElm(g))->member, std::vector<int32_t>{2});
  EXPECT_EQ(doc.CountElements(), 4);
  std::map<int, int> counts;
  // Type -1 counts elements of every type and fills the map per type, three polylines and one
  // group.
  EXPECT_EQ(doc.CountByType(-1, counts), 4);
  EXPECT_EQ(counts[kEShapePolyline], 3);
  EXPECT_EQ(counts[kEShapeGroup], 1);
  _FRECT box;
  EXPECT_EQ(doc.GetBounds(box), 4);
  // The last polyline is named 3 and runs from x 3 to 4.
  EXPECT_EQ(box.x2, 4);
  doc.SetAllHidden(1);
  EXPECT_EQ(doc.CountShownElements(), 0);
}

}  // namespace

namespace {

// Degrees to plane zone 9 (JGD2000) for every kind of element: the values
// are those cs2cs gives for EPSG:4612 -> EPSG:2451 (northing, easting).
TEST(KvtEShapeConvert, DegreesToPlaneZoneMovesCurvesToo) {
  KvtEShape doc;
  EXPECT_EQ(doc.DegToRect(9, nullptr), 0);  // a plane document
  doc.SetCoordType(2);
  doc.SetJgd(1);
  const _FPOINT a(139.75, 35.68, 0), b(139.76, 35.69, 0);
  eshapetest::AddLineAndCircle(doc, a, b);
  ASSERT_EQ(doc.DegToRect(9, nullptr), 1);
  EXPECT_TRUE(doc.IsRect(0));
  EXPECT_EQ(doc.GetRectKei(), 9);
  const auto& l = static_cast<const KvtEShapeElmLine&>(*doc.GetElm(1));
  EXPECT_NEAR(l.m_Points[0].x, -7543.1243, 1e-3);
  EXPECT_NEAR(l.m_Points[0].y, -35499.1822, 1e-3);
  const auto& c = static_cast<const KvtEShapeCirCR&>(*doc.GetElm(2));
  EXPECT_NEAR(c.m_Centre.x, -7543.1243, 1e-3);
  // Line and circle were built from the same point b, so the two results must agree far more
  // closely than with the rounded reference values above.
  EXPECT_NEAR(c.m_OnCircle.x, l.m_Points[1].x, 1e-9);
  // The points lie 0.01 degrees apart each way, roughly 0.9 by 1.1 km, giving a radius of about
  // 1.4 km. A circle point left in degrees would fail here.
  EXPECT_GT(c.GetRadius(), 1000);
  // And back.
  ASSERT_EQ(doc.RectToDeg(nullptr), 1);
  EXPECT_NEAR(static_cast<const KvtEShapeElmLine&>(*doc.GetElm(1)).m_Points[0].x, 139.75, 1e-9);
  EXPECT_EQ(doc.UtmToDeg(nullptr), 0);
}

// Degrees to UTM and back, and one plane zone to another, land where PROJ
// puts the points (JGD2000: EPSG:4612 to UTM 54 N, EPSG:3100, and to zone
// X, EPSG:2452, which gives northing then easting); the curves go along.
TEST(KvtEShapeConvert, UtmAndZoneChangesAgreeWithProj) {
  const _FPOINT a(139.75, 35.68, 0), b(139.76, 35.69, 0);
  const std::vector<std::pair<double, double>> lonLat = {{a.x, a.y}, {b.x, b.y}};
  bool ok = false;
  const auto utm = Cs2csFromLonLat("EPSG:4612", "EPSG:3100", lonLat, ok);
  ASSERT_TRUE(ok);
  const auto zoneX = Cs2csFromLonLat("EPSG:4612", "EPSG:2452", lonLat, ok);
  ASSERT_TRUE(ok);
  KvtEShape doc;
  doc.SetCoordType(2);
  doc.SetJgd(1);
  eshapetest::AddLineAndCircle(doc, a, b);
  EXPECT_EQ(doc.ChangeRectZone(10, nullptr), 0);  // not a plane zone
  ASSERT_EQ(doc.DegToUtm(54, nullptr), 1);
  EXPECT_TRUE(doc.IsRectNoKei());
  EXPECT_EQ(doc.GetUtmZone(), 54);
  const auto& l = static_cast<const KvtEShapeElmLine&>(*doc.GetElm(1));
  const auto& c = static_cast<const KvtEShapeCirCR&>(*doc.GetElm(2));
  for (size_t k = 0; k < 2; ++k) {
    // EPSG:3100 gives easting first, so x and y are compared without a swap.
    EXPECT_NEAR(l.m_Points[k].x, utm[k].first, 0.001) << k;
    EXPECT_NEAR(l.m_Points[k].y, utm[k].second, 0.001) << k;
  }
  EXPECT_NEAR(c.m_Centre.x, utm[0].first, 0.001);
  EXPECT_EQ(doc.DegToUtm(54, nullptr), 0);  // no longer in degrees
  ASSERT_EQ(doc.UtmToDeg(nullptr), 1);
  EXPECT_TRUE(doc.IsDeg());
  EXPECT_NEAR(static_cast<const KvtEShapeElmLine&>(*doc.GetElm(1)).m_Points[1].x, b.x, 1e-9);
  EXPECT_NEAR(static_cast<const KvtEShapeCirCR&>(*doc.GetElm(2)).m_OnCircle.y, b.y, 1e-9);

  // The same document has already gone to UTM and back, so these checks also cover the error that
  // the chain of conversions builds up.
  ASSERT_EQ(doc.DegToRect(9, nullptr), 1);
  ASSERT_EQ(doc.ChangeRectZone(10, nullptr), 1);
  EXPECT_EQ(doc.GetRectKei(), 10);
  const auto& z = static_cast<const KvtEShapeElmLine&>(*doc.GetElm(1));
  for (size_t k = 0; k < 2; ++k) {
    // Northing comes first for this zone, while the document keeps easting in x, hence the crossed
    // first and second.
    EXPECT_NEAR(z.m_Points[k].x, zoneX[k].second, 0.001) << k;
    EXPECT_NEAR(z.m_Points[k].y, zoneX[k].first, 0.001) << k;
  }
  EXPECT_NEAR(static_cast<const KvtEShapeCirCR&>(*doc.GetElm(2)).m_Centre.y, zoneX[0].first, 0.001);
}

}  // namespace

namespace {

TEST(KvtEShapeEdit, DuplicateCopiesThroughTheStoredForm) {
  KvtEShape doc;
  doc.SetTitle(u"Original");
  AddNamed(doc, 7);
  doc.AddLayer(2, u"more");
  ASSERT_TRUE(doc.IsModified());
  // Duplicating writes the document out and reads it into a new one, which gets its own ID. The
  // source's modified flag must come out as it went in, so the test runs once with the flag set
  // and once with it cleared.
  std::unique_ptr<KvtEShape> copy = doc.Duplicate();
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(doc.IsModified());
  EXPECT_FALSE(copy->IsModified());
  EXPECT_NE(copy->GetId(), doc.GetId());
  EXPECT_EQ(copy->GetTitle(), u"Original");
  EXPECT_EQ(NameAt(*copy, 1), 7);
  EXPECT_EQ(copy->GetLayerCount(), 2);
  doc.ClearModified();
  copy = doc.Duplicate();
  EXPECT_FALSE(doc.IsModified());
}

}  // namespace

TEST(KvtEShapeEdit, GroupBoundsEndWhereMemberListsNameOneAnother) {
  KvtEShape doc;
  AddNamed(doc, 10);  // slot 1: x 10..11, y 0..1
  AddNamed(doc, 20);  // slot 2: x 20..21, y 0..1
  // Slot 3 names itself and slot 1; slots 4 and 5 name each other and slot 2.
  const int self = AddGroup(doc, {3, 1});
  // Slot 5 is still empty here; the next call fills it. The members are given by number, so the
  // asserts on b and d guard the numbers written into the lists.
  const int a = AddGroup(doc, {5, 2});
  const int b = AddGroup(doc, {4});
  ASSERT_EQ(b, 5);
  _FRECT box;
  ASSERT_EQ(doc.GetElm(self)->GetBounds(&box), 1);
  EXPECT_EQ(box.x1, 10);
  EXPECT_EQ(box.x2, 11);
  ASSERT_EQ(doc.GetElm(a)->GetBounds(&box), 1);
  EXPECT_EQ(box.x1, 20);
  EXPECT_EQ(box.x2, 21);
  // The walk goes from slot 5 to 4, meets 5 again and skips it, and takes the box from slot 2.
  ASSERT_EQ(doc.GetElm(b)->GetBounds(&box), 1);
  EXPECT_EQ(box.x1, 20);
  // Two groups that each name the other twice: every group is looked at once
  // (a depth bound alone doubles the walk at every level: 2^32 visits).
  const int c = AddGroup(doc, {7, 7, 1});
  const int d = AddGroup(doc, {6, 6, 2});
  ASSERT_EQ(d, 7);
  // Slot 6 contributes slot 1 itself and reaches slot 2 through slot 7, so the box spans 10 to 21.
  ASSERT_EQ(doc.GetElm(c)->GetBounds(&box), 1);
  EXPECT_EQ(box.x1, 10);
  EXPECT_EQ(box.x2, 21);
}
