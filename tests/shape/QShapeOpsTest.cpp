/*
 * Exercises the editing side of a quick-shape set: merging, list changes, text output, bounds,
 * memo keywords, hit testing and the link to a project. Most tests build a set in memory with the
 * support helpers, call one operation and check both its return value and the state left behind.
 * Entries are numbered from 1, and the count includes dead and empty ones. Tests that need a
 * project install their own services through EngineServicesScope before they attach a set with
 * SetMgr.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "coord/CoordInfo.h"
#include "shape/QShapeTestSupport.h"
#include "tests/util/HxNoticeLog.h"
#include "project/KvtMgr.h"
#include "util/EngineServices.h"
#include "util/HxFormat.h"
#include "util/HxSysInfo.h"

using namespace qshape_test;

namespace {

// A held set of two markers (uID 1 and 2, uTm 0x100) and a dead vector shape
// with a Type (uID 3).
std::unique_ptr<KvtQShape> Held() {
  auto set = std::make_unique<KvtQShape>();
  set->AddElm(QsSpot(11, 1, 0, 0));
  set->AddElm(QsSpot(11, 2, 0, 0));
  // AddElm refuses a line of one point, so AppendRead puts this one in.
  set->AppendRead(QsLine(1, 3, {{0, 0}}));
  return set;
}

// One source element merged into the set from Held, with the result expected for the given flags.
struct MergeCase {
  const char* name;
  int flags;
  int64_t uid;
  int type;
  int64_t tm;
  int taken;
  int count;      // entries after the merge
  bool replaced;  // the entry of uID 1 (or the dead one) is the source's
};

}  // namespace

TEST(QShapeMerge, FlagsByPartnerKind) {
  // Flags 0 appends even if the uID is held. With 1 a partner of the same uID and Type is replaced
  // whatever its time. With 2 or 3 the source must be strictly newer than the held 0x100: 0x101 is
  // taken, 0x100 is not. Where a case has the uID held under another Type, the element is
  // appended, so the 3 entries become 4.
  const MergeCase cases[] = {
      {"append", 0, 1, 11, 0x200, 1, 4, false},
      {"no partner 1", 1, 9, 11, 0x50, 1, 4, false},
      {"no partner 2", 2, 9, 11, 0x50, 1, 4, false},
      {"older 1", 1, 1, 11, 0x50, 1, 3, true},
      {"older 2", 2, 1, 11, 0x50, 0, 3, false},
      {"equal 2", 2, 1, 11, 0x100, 0, 3, false},
      {"equal 3", 3, 1, 11, 0x100, 0, 3, false},
      {"newer 2", 2, 1, 11, 0x101, 1, 3, true},
      {"newer 3", 3, 1, 11, 0x101, 1, 3, true},
      {"other type 1", 1, 1, 12, 0x200, 1, 4, false},
      {"other type 3", 3, 1, 12, 0x200, 1, 4, false},
      {"dead partner", 1, 3, 1, 0x50, 1, 3, true},
  };
  for (const MergeCase& c : cases) {
    auto held = Held();
    KvtQShape source;
    std::unique_ptr<QShapeElm> e;
    if (c.type == 1) e = QsLine(1, c.uid, {{5, 5}, {6, 6}});
    else e = QsSpot(c.type, c.uid, 7, 7);
    e->uTm = c.tm;
    // Kept to recognise the element by its address after ownership has moved to the source; it is
    // compared but not dereferenced.
    const QShapeElm* sent = e.get();
    source.AppendRead(std::move(e));
    EXPECT_EQ(held->MergeElements(&source, c.flags), c.taken) << c.name;
    EXPECT_EQ(held->GetElmCount(), c.count) << c.name;
    // The source ends up empty even when its element was not taken.
    EXPECT_EQ(source.GetElmCount(), 0) << c.name;
    // For uID 9, which has no partner, entry 1 is checked to have stayed as it was.
    const int partner = c.uid == 3 ? 3 : 1;
    EXPECT_EQ(held->GetEntry(partner) == sent, c.replaced) << c.name;
    if (c.count == 4) EXPECT_EQ(held->GetEntry(4), sent) << c.name;
  }
}

// Both source elements are newer than the held 0x100, but the first one raises the bar to 0x300,
// so the second at 0x200 is refused. Comparing with the old time would give 2 taken and x = 2.
TEST(QShapeMerge, ReplacedEntryIsComparedWithItsReplacement) {
  auto held = Held();
  KvtQShape source;
  auto a = QsSpot(11, 1, 1, 1);
  a->uTm = 0x300;
  auto b = QsSpot(11, 1, 2, 2);
  b->uTm = 0x200;  // older than what replaced the held one
  source.AppendRead(std::move(a));
  source.AppendRead(std::move(b));
  source.AppendRead(QsSpot(0, 5, 0, 0));  // dead: never taken
  EXPECT_EQ(held->MergeElements(&source, 2), 1);
  EXPECT_EQ(static_cast<QShapeS*>(held->GetElm(1))->Pos.x, 1);
  EXPECT_EQ(held->GetElmCount(), 3);
}

// Partners are looked for among the entries held before the merge. The first copy of uID 9
// therefore does not become the partner of the second, although flag 1 would replace it, and 3 + 2
// = 5 entries remain.
TEST(QShapeMerge, TwoSourceCopiesWithoutPartnerAreBothAppended) {
  auto held = Held();
  KvtQShape source;
  source.AppendRead(QsSpot(11, 9, 1, 1));
  source.AppendRead(QsSpot(11, 9, 2, 2));
  EXPECT_EQ(held->MergeElements(&source, 1), 2);
  EXPECT_EQ(held->GetElmCount(), 5);
  EXPECT_EQ(held->MergeElements(nullptr, 1), 0);
  // The first merge emptied the source, so repeating it adds nothing.
  EXPECT_EQ(held->MergeElements(&source, 1), 0);
}

// Scanning the held set for each source element could take 10000 * 10000 = 100 million
// comparisons, so partners have to be found by lookup.
TEST(QShapeMerge, TenThousandIntoTenThousandStaysLinear) {
  KvtQShape held, source;
  for (int i = 0; i < 10000; ++i) {
    held.AppendRead(QsSpot(11, i, i, 0));
    auto s = QsSpot(11, i, i, 1);
    s->uTm = 0x200;
    source.AppendRead(std::move(s));
  }
  EXPECT_EQ(held.MergeElements(&source, 2), 10000);
  EXPECT_EQ(held.GetElmCount(), 10000);
  EXPECT_EQ(static_cast<QShapeS*>(held.GetElm(7777))->Pos.y, 1);
  // uIDs start at 0 and entries at 1, so entry 7777 has uID 7776. Its x is the same in both sets;
  // only y = 1 shows that the source's element is there.
  EXPECT_EQ(static_cast<QShapeS*>(held.GetElm(7777))->Pos.x, 7776);
}

TEST(QShapeOps, ChangesRefuseBadArgumentsAndMarkModified) {
  KvtQShape set;
  EXPECT_EQ(set.AddElm(nullptr), 0);
  EXPECT_EQ(set.AddElm(QsSpot(0, 1, 0, 0)), 0);
  EXPECT_EQ(set.AddElm(QsLine(1, 1, {{0, 0}})), 0);
  EXPECT_FALSE(set.IsModified());
  EXPECT_EQ(set.AddElm(QsSpot(11, 1, 0, 0)), 1);
  EXPECT_TRUE(set.IsModified());
  // With one entry held, these are the index below the first, the one past the last and a negative
  // one.
  for (int bad : {0, 2, -1}) {
    EXPECT_EQ(set.RemoveElm(bad, 1), 0);
    EXPECT_EQ(set.MoveElmToEnd(bad), 0);
    EXPECT_EQ(set.MoveElmToStart(bad), 0);
    EXPECT_EQ(set.ReplaceElm(bad, QsSpot(11, 5, 0, 0)), 0);
    EXPECT_EQ(set.GetElm(bad), nullptr);
  }
  // Cleared first, so that the flag can only come from the move. Moving the first entry to the
  // start counts as a change although the order stays the same.
  set.ClearModified();
  EXPECT_EQ(set.MoveElmToStart(1), 1);
  EXPECT_TRUE(set.IsModified());
  // A null replacement is an empty entry.
  EXPECT_EQ(set.ReplaceElm(1, nullptr), 1);
  EXPECT_EQ(set.GetElmCount(), 1);
  EXPECT_EQ(set.GetElm(1), nullptr);
  EXPECT_EQ(set.HasElements(), 0);
}

TEST(QShapeOps, MovesAndInsertions) {
  KvtQShape set;
  for (int i = 1; i <= 5; ++i) set.AddElm(QsSpot(11, i, i, 0));
  // The uIDs go from 1 2 3 4 5 to 1 3 4 5 2, and the move to the start then gives 2 1 3 4 5.
  EXPECT_EQ(set.MoveElmToEnd(2), 1);
  EXPECT_EQ(set.GetElm(5)->uID, 2);
  EXPECT_EQ(set.MoveElmToStart(5), 1);
  EXPECT_EQ(set.GetElm(1)->uID, 2);
  // Inserting past the end fills the gap with empty entries: 5 held, 6 to 8 empty, the new one at
  // 9.
  EXPECT_EQ(set.InsertElmNoUndo(9, QsSpot(11, 9, 0, 0)), 1);
  EXPECT_EQ(set.GetElmCount(), 9);
  EXPECT_EQ(set.GetEntry(8), nullptr);
  EXPECT_EQ(set.GetElm(9)->uID, 9);
  // An index below 1 inserts at the front.
  EXPECT_EQ(set.InsertElmNoUndo(-3, QsSpot(11, 10, 0, 0)), 1);
  EXPECT_EQ(set.GetElm(1)->uID, 10);
  std::unique_ptr<QShapeElm> kept;
  // The third argument receives ownership of the removed element, which would otherwise not be
  // available to the caller.
  EXPECT_EQ(set.RemoveElm(1, 0, &kept), 1);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->uID, 10);
  set.RemoveAllElms();
  EXPECT_EQ(set.GetElmCount(), 0);
}

TEST(QShapeOps, TextLines) {
  // The time is written as local time, so the zone is fixed to make the expected text the same on
  // every machine; tzset makes the C library read the new value.
  setenv("TZ", "UTC", 1);
  tzset();
  auto s = QsSpot(11, 0xAB, 139.5, 35.25);
  s->uTm = 86400 + 3600 + 120;  // 1970/01/02 01:02
  s->Memo.Text = u"m";
  s->Color = 0x0000FF;
  std::u16string line;
  ASSERT_EQ(KvtQShape::DumpText(s.get(), nullptr, line), 1);
  // The uID is written in hexadecimal, and x and y are separated by a blank within one
  // tab-separated field. Points of a vector shape are joined by commas.
  EXPECT_EQ(line, u"11\tAB\t1970/01/02 01:02\tm\t139.500000000 35.250000000\t0000ff\t1\t0\t5.00");
  auto v = QsLine(4, 1, {{1, 2}, {3, 4}});
  v->uTm = 0;
  v->FillType = 3;
  ASSERT_EQ(KvtQShape::DumpText(v.get(), nullptr, line), 1);
  EXPECT_EQ(line,
            u"4\t1\t1970/01/01 00:00\t\t0\t1.00\tff0000\t1\t0.00\t0\t0000ff\t3\t1.00\t1.000000000 2.000000000,"
            u"3.000000000 4.000000000");
  auto t = QsPinned<QShapeT>(91, 2);
  t->uTm = 0;
  t->Text = u"T";
  KvtQShape::DumpText(t.get(), nullptr, line);
  EXPECT_EQ(line, u"91\t2\t1970/01/01 00:00\t\t0.000000000 0.000000000\t0000ff\t1\t5.00\t0\tT");
  auto p = QsPinned<QShapePat>(81, 3);
  p->uTm = 0;
  p->RenderID = 7;
  KvtQShape::DumpText(p.get(), nullptr, line);
  EXPECT_EQ(line, u"81\t3\t1970/01/01 00:00\t\t0.000000000 0.000000000\t1\t7\t0.00");
  // The year would not fit the int that struct tm has for it, so the conversion to local time
  // fails and the field between the tabs stays empty.
  s->uTm = INT64_MAX;  // no local time: an empty time text
  KvtQShape::DumpText(s.get(), nullptr, line);
  EXPECT_EQ(line.substr(0, 7), u"11\tAB\t\t");
  EXPECT_EQ(KvtQShape::DumpText(nullptr, nullptr, line), 0);
  // TZ belongs to the whole process and would otherwise stay set for later tests.
  unsetenv("TZ");
  tzset();
}

TEST(QShapeOps, BoundsAndFrames) {
  KvtQShape set;
  _COORDINFO block;
  EXPECT_EQ(set.MakeCoordInfo(block), 0);
  set.AddElm(QsSpot(11, 1, 1234.5, 678));
  _FRECT r;
  EXPECT_EQ(set.GetElmBounds(1, r), 1);
  ASSERT_EQ(set.MakeCoordInfo(block), 1);
  EXPECT_EQ(int{block.CoordType}, 1);
  // The plane frame is widened to whole hundreds: 1234.5 lies in 1200 to 1300 and 678 in 600 to
  // 700.
  EXPECT_EQ(double{block.RectQP[0].x}, 1200);
  EXPECT_EQ(double{block.RectQP[0].y}, 600);
  EXPECT_EQ(double{block.RectQP[2].x}, 1300);
  EXPECT_EQ(double{block.RectQP[2].y}, 700);

  KvtQShape deg;
  deg.AddElm(QsLine(3, 1, {{139.7, 35.7}, {139.71, 35.7}}));
  EXPECT_EQ(deg.GetElmBounds(1, r), 2);
  // The circle's second point gives a radius of 0.01, so its bounds are 0.02 high although both
  // points have the same y.
  EXPECT_NEAR(r.y2 - r.y1, 0.02, 1e-12);
  ASSERT_EQ(deg.MakeCoordInfo(block), 1);
  EXPECT_EQ(int{block.CoordType}, 2);
  EXPECT_EQ(int{block.JGD}, 1);
  // The western bound is 139.70 - 0.01 = 139.69, or 139 degrees 41.4 minutes, which is taken down
  // to the whole minute 41.
  EXPECT_NEAR(double{block.DegQP[0].x}, 139.0 + 41.0 / 60, 1e-9);
  EXPECT_EQ(double{block.HorizontalPixel}, 100000);
  // Neither set above was given a Type, and the frame followed the size of the coordinates. An
  // explicit Type 1 overrides that, and the same numbers are framed as metres, 100 to 200.
  deg.Type = 1;
  ASSERT_EQ(deg.MakeCoordInfo(block), 1);
  EXPECT_EQ(int{block.CoordType}, 1);
  EXPECT_EQ(double{block.RectQP[0].x}, 100);
  EXPECT_EQ(double{block.RectQP[2].x}, 200);
}

TEST(QShapeOps, MemoTextWithoutProjectLeavesKeywordsBlank) {
  KvtQShape set;
  auto v = QsLine(4, 1, {{0, 0}, {100, 0}, {100, 100}, {0, 100}});
  v->Memo.Text = u"a,@$LEN$b@$dim";
  set.AddElm(std::move(v));
  std::u16string text;
  set.GetMemoText(1, text);
  // The comma becomes a line break and each keyword a single blank. Keywords match in either case,
  // and the closing $ may be missing, as in the last one.
  EXPECT_EQ(text, u"a\n b ");
  // An index out of range must clear the text left from the call before.
  set.GetMemoText(5, text);
  EXPECT_EQ(text, u"");
}

// With a project the keywords give the polyline's length and the ring's
// signed area (positive clockwise, as the polygon area is) in its decimals; on a degree set the length is geodesic on the
// datum's ellipsoid (as PROJ's geod measures 139 E to 140 E at 35 N).
TEST(QShapeOps, MemoTextMeasuresInTheProjectsDecimals) {
  // Declared before the scope that holds its address, so it is destroyed after it.
  KvtQShapeServices services;
  services.Decimals = [](KvtMgr*, int& length, int& area) {
    length = 3, area = 1;
    return 1;
  };
  EngineServicesScope scope;
  scope.Set(&EngineServices::QShape, &services);
  KvtMgr project;
  // The first line is 100 + 100 + 100 = 300 long: the closing side is left out of the length but
  // the area is that of the closed ring. The last two rows differ only in Std, whose ellipsoids
  // make the length differ by 10.89 m.
  const struct {
    int type, std;
    std::vector<_FPOINT> points;
    const char16_t* memo;
    const char16_t* want;
  } cases[] = {
      {1, 1, {{0, 0}, {0, 100}, {100, 100}, {100, 0}}, u"@$len$,@$DIM$", u"300.000\n10,000.0"},
      {1, 1, {{0, 0}, {100, 0}, {100, 100}, {0, 100}}, u"@$DIM", u"-10,000.0"},  // the other way round
      {2, 1, {{139, 35}, {140, 35}}, u"@$LEN$ m", u"91,287.788 m"},
      {2, 0, {{139, 35}, {140, 35}}, u"@$LEN$@$AREA$", u"91,276.898 "},
  };
  for (const auto& c : cases) {
    KvtQShape set;
    set.Type = c.type, set.Std = c.std;
    set.SetMgr(&project);
    auto v = QsLine(4, 1, c.points);
    v->Memo.Text = c.memo;
    set.AddElm(std::move(v));
    set.AddElm(QsSpot(11, 2, 0, 0));
    set.GetElm(2)->Memo.Text = c.memo;
    std::u16string text;
    set.GetMemoText(1, text);
    EXPECT_EQ(text, c.want) << c.type << c.std;
    set.GetMemoText(2, text);  // not a vector shape: blanks
    EXPECT_EQ(text.find_first_of(u"0123456789"), std::u16string::npos);
    set.SetMgr(nullptr);
  }
}

TEST(QShapeHit, AreasEndTheSearch) {
  KvtQShape set;
  set.AddElm(QsSpot(11, 1, 5.5, 5));
  set.AddElm(QsLine(2, 2, {{0, 0}, {10, 10}}));
  set.AddElm(QsSpot(11, 3, 5.2, 5));
  // Marker 3 is on top and only 0.2 away, yet rectangle 2 wins because it contains the point.
  EXPECT_EQ(set.HitTest(_FPOINT(5, 5), 1, 1, 0), 2);
  EXPECT_EQ(set.HitTest(_FPOINT(10, 10), 1, 1, 0), 2);  // on the border
  set.AddElm(QsLine(2, 4, {{4, 4}, {6, 6}}));
  EXPECT_EQ(set.HitTest(_FPOINT(5, 5), 1, 1, 0), 4);  // of two areas, the one on top
  KvtQShape circle;
  circle.AddElm(QsLine(3, 1, {{0, 0}, {3, 4}}));
  // The second point (3, 4) lies on the rim, so the radius is 5. A point at exactly that distance
  // is not inside, and the rim does not count as a near line either.
  EXPECT_EQ(circle.HitTest(_FPOINT(0, 5), 0.1, 0.1, 0), -1);  // exactly on the rim
  EXPECT_EQ(circle.HitTest(_FPOINT(0, 4.9), 0.1, 0.1, 0), 1);
  KvtQShape poly;
  poly.AddElm(QsLine(4, 1, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
  EXPECT_EQ(poly.HitTest(_FPOINT(5, 5), 0.1, 0.1, 0), 1);
}

TEST(QShapeHit, NearestCandidates) {
  KvtQShape set;
  set.AddElm(QsSpot(11, 1, 1, 0));
  set.AddElm(QsSpot(11, 2, -1, 0));
  EXPECT_EQ(set.HitTest(_FPOINT(0, 0), 2, 2, 0), 2);  // equal distance: the later
  KvtQShape corner;
  corner.AddElm(QsSpot(11, 1, 1.9, 0.9));
  // The last argument chooses the shape of the tolerance. As a box, 1.9 <= 2 and 0.9 <= 1 is a
  // hit; as an ellipse, 0.95^2 + 0.9^2 = 1.71 exceeds 1.
  EXPECT_EQ(corner.HitTest(_FPOINT(0, 0), 2, 1, 0), 1);
  EXPECT_EQ(corner.HitTest(_FPOINT(0, 0), 2, 1, 1), -1);  // outside the ellipse
  KvtQShape line;
  line.AddElm(QsLine(1, 1, {{-5, 1.01}, {5, 1.01}}));
  // The line is 1.01 away, just out of reach; from y = 0.1 it is 0.91.
  EXPECT_EQ(line.HitTest(_FPOINT(0, 0), 1, 1, 0), -1);
  EXPECT_EQ(line.HitTest(_FPOINT(0, 0.1), 1, 1, 0), 1);
  KvtQShape empty;
  EXPECT_EQ(empty.HitTest(_FPOINT(0, 0), 1, 1, 0), -1);
  const double tol[2] = {1, 1};
  double d = 0;
  // With nothing found the distance is still set, to 1e10, and the point and item outputs may be
  // null.
  EXPECT_EQ(empty.FindNearestPoint(_FPOINT(0, 0), tol, 0, nullptr, &d, nullptr), 0);
  EXPECT_EQ(d, 1e10);
}

TEST(QShapeHit, NearestPointSnapsToARectangleCorner) {
  KvtQShape set;
  set.AddElm(QsLine(2, 1, {{0, 0}, {10, 10}}));
  const double tol[2] = {1, 1};
  _FPOINT p;
  double d = 0;
  KvtQShape::NearestItem item;
  // The corner is about 0.36 away, within the tolerance, so the corner itself is returned.
  ASSERT_EQ(set.FindNearestPoint(_FPOINT(10.3, 10.2), tol, 0, &p, &d, &item), 1);
  EXPECT_EQ(p.x, 10);
  EXPECT_EQ(p.y, 10);
  EXPECT_EQ(item.kind, 12);
  EXPECT_EQ(item.type, 2);
  EXPECT_EQ(item.index, 1);
  EXPECT_EQ(item.vertex, 2);
  // No corner is in reach here, so the answer is the foot on the top side, (5, 10).
  ASSERT_EQ(set.FindNearestPoint(_FPOINT(5, 10.5), tol, 0, &p, &d, &item), 1);
  EXPECT_EQ(p.y, 10);
  EXPECT_EQ(item.vertex, 1);
  EXPECT_NEAR(d, 0.5, 1e-12);
}

namespace {

// The frame of a project's base layer, as the project's services give it.
_COORDINFO g_baseFrame;
int BaseFrameOf(KvtMgr*, _COORDINFO& out) {
  out = g_baseFrame;
  return 1;
}

}  // namespace

// A new set is registered under its ID and titled by the interface language;
// attached to a project it takes the base layer's frame numbers (4 for plane
// metres without a zone) and tells the hook when its modified state turns.
TEST(QShapeSet, TitleRegistryFrameAndNotices) {
  const struct {
    int language;
    std::u16string caption;
  } titles[] = {{-1, u"QuickShape-"}, {1, u"\u30AF\u30A4\u30C3\u30AF\u30B7\u30A7\u30A4\u30D7-"}};
  for (const auto& t : titles) {
    HxSetJapanese(t.language);
    KvtQShape set;
    EXPECT_EQ(set.GetTitle(), t.caption + HxFormat(u"%d", set.GetId()));
    EXPECT_EQ(KvtQShape::FromId(set.GetId()), &set);
    EXPECT_FALSE(set.IsModified());
  }
  // The language is shared state, so the forced value must not last beyond the loop.
  HxSetJapanese(0);

  KvtQShapeServices services;
  services.BaseFrame = BaseFrameOf;
  EngineServicesScope scope;
  scope.Set(&EngineServices::QShape, &services);
  const struct {
    int coordType, kei, zone, jgd;
    int std, type;
  } frames[] = {{1, 9, 0, 1, 1, 1}, {1, 0, 54, 0, 0, 4}, {2, 0, 0, 1, 1, 2}};
  // The second row has Kei 0, which makes its Type 4; Std follows the frame's JGD.
  KvtMgr project;
  for (const auto& f : frames) {
    g_baseFrame = ZeroCoordInfo();
    g_baseFrame.CoordType = static_cast<uint8_t>(f.coordType);
    g_baseFrame.RectKei = static_cast<uint32_t>(f.kei);
    g_baseFrame.UtmZone = static_cast<uint32_t>(f.zone);
    g_baseFrame.JGD = static_cast<uint8_t>(f.jgd);
    KvtQShape set;
    set.AddElm(QsLine(1, 0x1, {{1, 2}, {3, 4}}));
    set.SetMgr(&project);
    EXPECT_EQ(set.Std, f.std) << f.coordType << f.kei;
    EXPECT_EQ(set.Type, f.type) << f.coordType << f.kei;
    EXPECT_EQ(set.Kei, f.kei);
    EXPECT_EQ(set.Zone, f.zone);
    EXPECT_EQ(static_cast<QShapeV*>(set.GetElm(1))->Points[0].x, 1);  // the points are not converted
  }

  KvtQShape set;
  set.SetMgr(&project);
  std::vector<HxNoticeLog::Notice> notices;
  {
    // The log lives only for these three calls, and its notices are copied out before it goes.
    HxNoticeLog log;
    set.SetModified(TRUE);
    set.SetModified(TRUE);  // no turn: no notice
    set.SetModified(FALSE);
    notices = log.Get();
  }
  ASSERT_EQ(notices.size(), 2u);
  // Both turns, to modified and back, send the same kind and code.
  for (const HxNoticeLog::Notice& n : notices) {
    EXPECT_EQ(n.kind, 7u);
    EXPECT_EQ(n.id, static_cast<UINT_PTR>(set.GetId()));
    EXPECT_EQ(n.owner, static_cast<UINT_PTR>(project.GetId()));
    EXPECT_EQ(n.code, 1u);
  }
  set.SetMgr(nullptr);
}
