// Rebuilding nodes from arc ends, merging coincident nodes and the topology check.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerEditChecks.h"
#include "layer/topology/NodeHash.h"
#include "util/HxConf.h"
#include "util/HxProgress.h"
#include "util/HxWideText.h"
#include "layer/topology/TopologySteps.h"

namespace {

// Goes straight to AddArc, so ends that touch keep nodes of their own. LayerBuilder is not used
// where a test needs that unmerged state to start from.
int AddLine(KvtLayer& L, std::vector<_FPOINT> v) { return L.AddArc(v.data(), static_cast<int>(v.size()), 0); }

// Records the steps it is told and asks to stop once `stopAt` steps were told.
class StepLog : public HxProgress {
public:
  // With stopAt 0 the log only records and never asks for a stop.
  explicit StepLog(int stopAt = 0) : m_stopAt(stopAt) {}
  std::vector<int> steps;
  // The step is recorded before the count is compared, so with stopAt 1 the very first call
  // already answers 1.
  int Step(int done, int) override {
    steps.push_back(done);
    return m_stopAt > 0 && static_cast<int>(steps.size()) >= m_stopAt ? 1 : 0;
  }
  // Answers from the same count as Step, so a caller that polls here instead of reading Step's
  // result sees the same stop.
  int IsCancelled() override { return m_stopAt > 0 && static_cast<int>(steps.size()) >= m_stopAt ? 1 : 0; }

private:
  int m_stopAt;
};

// A settings file of this test for the vertex limit of the check.
class CheckMaxArcPos {
public:
  // The initialiser runs before the body, so m_saved holds the target that was in force before
  // this object changed it.
  explicit CheckMaxArcPos(int limit) : m_saved(HxConfGetTarget()) {
    const char* tmp = std::getenv("KVT_TEST_TMP");
    const std::filesystem::path dir = std::filesystem::path(tmp ? tmp : "/tmp") / "node-rebuild";
    std::filesystem::create_directories(dir);
    const std::u16string ini = HxU16FromUtf8((dir / "check.ini").string());
    // The target has to be switched before the write, or the limit would go to the settings of
    // whoever was active before.
    HxConfSetTarget(ini.c_str());
    HxConfWriteInt(u"SystemEnvMgr", u"CheckMaxArcPos", limit);
  }
  // Restores the earlier target, so the limit ends with the scope. The written file stays on disk.
  ~CheckMaxArcPos() { HxConfSetTarget(m_saved.c_str()); }

private:
  std::u16string m_saved;
};

}  // namespace

TEST(LayerNodeRebuild, BucketCountGrowsWithTheArcs) {
  // The expected values fit ten arcs to a bucket, rounded up to a power of two and held between
  // 4096 and 65536. For example 50000 arcs need 5000 buckets, which gives 8192, while 700000 would
  // need 70000 and stops at 65536.
  const std::pair<int, int> cases[] = {{0, 4096}, {40960, 4096}, {50000, 8192}, {200000, 32768},
                                       {700000, 65536}, {5000000, 65536}};
  for (const auto& [arcs, buckets] : cases) EXPECT_EQ(LayerNodeHash::BucketsFor(arcs), buckets) << arcs;
}

TEST(LayerNodeRebuild, MeetingEndsShareANodeAndTakeItsPosition) {
  KvtLayer L;
  const int a = AddLine(L, {_FPOINT(0, 0, 0), _FPOINT(10, 0, 0)});
  // The gap of 3e-11 is far above the rounding of a double at 10, so the two ends really differ
  // until the rebuild. Afterwards the vertex of b is exactly 10, taken from the shared node, and
  // four ends leave three nodes.
  const int b = AddLine(L, {_FPOINT(10 + 3e-11, 0, 0), _FPOINT(20, 0, 0)});
  ASSERT_NE(L.GetArc(a)->N2, L.GetArc(b)->N1);
  ASSERT_EQ(L.BuildNodeHash(0, nullptr), 1);
  EXPECT_EQ(L.GetArc(a)->N2, L.GetArc(b)->N1);
  EXPECT_EQ(L.GetArc(b)->AP[0].x, 10);
  EXPECT_EQ(L.CountNodes(), 3);
  EXPECT_EQ(LayerEditFault(L), "");
}

TEST(LayerNodeRebuild, ReusedNodesKeepIdsAndValuesNewOnesTakeRecordZero) {
  KvtLayer L;
  KvtDb* t = L.GetDb(KIND_NODE);
  ASSERT_GE(t->AddFieldNamed(0, u"Tag", 0, 20), 0);
  // Record 0 holds the values that new nodes start with, so this text must be in place before the
  // rebuild.
  t->SetText(0, 0, u"new");
  LayerBuilder b(L);
  const int orphan = b.Node(50, 50);
  const int arc = b.Arc({_FPOINT(0, 0, 0), _FPOINT(10, 0, 0)});
  const int start = L.GetArc(arc)->N1;
  t->SetText(0, start, u"kept");
  // Its first end meets the arc's second node at (10, 0). Its far end at (10, 10) has no node to
  // reuse that carries a value of its own.
  const int added = AddLine(L, {_FPOINT(10, 0, 0), _FPOINT(10, 10, 0)});
  ASSERT_EQ(L.BuildNodeHash(0, nullptr), 1);
  EXPECT_EQ(L.GetArc(arc)->N1, start);
  EXPECT_EQ(t->GetTextString(0, start), u"kept");
  EXPECT_EQ(L.GetNode(orphan), nullptr);
  // With the second argument 1 GetNode also hands out deleted records, which is how the status of
  // the orphan can be read after the plain call gave null.
  EXPECT_EQ(L.GetNode(orphan, 1)->Status, 0);
  EXPECT_EQ(t->GetTextString(0, L.GetArc(added)->N2), u"new");
  EXPECT_EQ(LayerEditFault(L), "");
}

TEST(LayerNodeRebuild, ExactOptionTellsEndsApartByZ) {
  for (int options : {0, 1}) {
    KvtLayer L;
    const int a = AddLine(L, {_FPOINT(0, 0, 0), _FPOINT(10, 0, 1)});
    const int b = AddLine(L, {_FPOINT(10, 0, 2), _FPOINT(20, 0, 0)});
    ASSERT_EQ(L.BuildNodeHash(options, nullptr), 1);
    // Both ends are at (10, 0) but have z 1 and 2. Option 0 compares the position in the plane and
    // joins them, option 1 keeps them apart.
    EXPECT_EQ(L.GetArc(a)->N2 == L.GetArc(b)->N1, options == 0);
    EXPECT_EQ(LayerEditFault(L), "");
  }
}

TEST(LayerNodeRebuild, UndoHistoryIsEmptiedUnlessAskedToKeepIt) {
  RecordingLayerServices log;
  KvtLayer L;
  AttachStandInProject(L);
  AddLine(L, {_FPOINT(0, 0, 0), _FPOINT(10, 0, 0)});
  // The count of resets adds up over both calls: 0x10 leaves it at 0, and the plain rebuild after
  // it makes it 1.
  L.BuildNodeHash(0x10, nullptr);
  EXPECT_EQ(log.resets, 0);
  L.BuildNodeHash(0, nullptr);
  EXPECT_EQ(log.resets, 1);
}

TEST(LayerNodeRebuild, ProgressIsToldEvery256IdsAndAStopEndsTheRebuild) {
  KvtLayer L;
  // No ends coincide, so 300 arcs give 600 nodes. Steps fall on IDs 1, 257 and 513 for the nodes,
  // with 769 past the end, and on 1 and 257 for the arcs.
  for (int i = 0; i < 300; ++i) AddLine(L, {_FPOINT(i, 0, 0), _FPOINT(i, 1, 0)});
  StepLog steps;
  ASSERT_EQ(L.BuildNodeHash(0, &steps), 1);
  // Nodes (600), arcs (300), nodes again (600).
  EXPECT_EQ(steps.steps, (std::vector<int>{1, 257, 513, 1, 257, 1, 257, 513}));
  StepLog stop(1);
  // The stopped rebuild returns 0, and a full one must be able to start from whatever it left
  // behind. Soundness is therefore checked only after the second call.
  EXPECT_EQ(L.BuildNodeHash(0, &stop), 0);
  EXPECT_EQ(L.BuildNodeHash(0, nullptr), 1);
  EXPECT_EQ(LayerEditFault(L), "");
}

TEST(LayerNodeRebuild, CoincidentNodesMergeAndJoin) {
  KvtLayer L;
  const int a = AddLine(L, {_FPOINT(0, 0, 0), _FPOINT(10, 0, 0)});
  const int b = AddLine(L, {_FPOINT(10, 0, 0), _FPOINT(20, 0, 0)});
  const int c = AddLine(L, {_FPOINT(50, 0, 0), _FPOINT(60, 0, 0)});
  const std::vector<int> only{c};
  // The list limits the merge to arc c, whose ends touch no other arc, so nothing is merged
  // although a and b meet.
  EXPECT_EQ(LayerTopologySteps::MergeCoincidentNodes(L, &only, 0, 0), 0);
  // A null list takes in all arcs. The one merge at (10, 0) also joins b onto a, which then has
  // the vertices 0, 10 and 20.
  EXPECT_EQ(LayerTopologySteps::MergeCoincidentNodes(L, nullptr, 1, 2), 1);
  EXPECT_EQ(L.GetArc(b), nullptr);
  EXPECT_EQ(L.GetArc(a)->nAP, 3);
  EXPECT_EQ(LayerEditFault(L), "");
  LayerNodeHash hash;
  LayerTopologySteps::HashNodes(L, hash);
  EXPECT_EQ(hash.GetBucketCount(), 4096);
  EXPECT_EQ(LayerTopologySteps::FindHashedNode(L, _FPOINT(20, 0, 0), hash, 0), L.GetArc(a)->N2);
  // With option 1 the z must match too: the node has z 0, the point 3, and 0 means not found.
  EXPECT_EQ(LayerTopologySteps::FindHashedNode(L, _FPOINT(20, 0, 3), hash, 1), 0);
  EXPECT_EQ(LayerTopologySteps::FindHashedNode(L, _FPOINT(30, 0, 0), hash, 0), 0);
}

TEST(LayerTopologyCheck, VertexCheckCountsRemovedVerticesAndArcs) {
  const _FPOINT A(0, 0, 0), B(10, 0, 0);
  KvtLayer L;
  LayerBuilder b(L);
  // Two repeats of A are removed here and one vertex of the next arc, so r[3] is 3. That arc is
  // left with a single point and is deleted, which r[2] counts.
  const int cleaned = b.Arc({A, A, A, B});
  const int dies = b.Arc({_FPOINT(5, 5, 0), _FPOINT(5, 5, 0)});
  int r[5];
  EXPECT_EQ(L.CheckTopology(1, r, nullptr), 1);
  EXPECT_EQ(r[3], 3);
  EXPECT_EQ(r[2], 1);
  EXPECT_EQ(L.GetArc(cleaned)->nAP, 2);
  EXPECT_EQ(L.GetArc(dies), nullptr);
  EXPECT_EQ(LayerEditFault(L), "");
}

TEST(LayerTopologyCheck, ArcsLongerThanTheSettingAreRemoved) {
  std::vector<_FPOINT> v;
  // 1001 vertices are one more than the limit of 1000. With the setting 0 the same arc stays.
  for (int i = 0; i < 1001; ++i) v.emplace_back(i, i % 2, 0);
  for (int limit : {0, 1000}) {
    CheckMaxArcPos setting(limit);
    KvtLayer L;
    const int arc = LayerBuilder(L).Arc(v);
    int r[5];
    L.CheckTopology(1, r, nullptr);
    EXPECT_EQ(L.GetArc(arc) == nullptr, limit == 1000);
    EXPECT_EQ(r[2], limit == 1000 ? 1 : 0);
  }
}

TEST(LayerTopologyCheck, BrokenLinkRebuildsNodesAndKeepsNodeValues) {
  KvtLayer L;
  KvtDb* t = L.GetDb(KIND_NODE);
  ASSERT_GE(t->AddFieldNamed(0, u"Tag", 0, 20), 0);
  LayerBuilder b(L);
  const int a = b.Arc({_FPOINT(0, 0, 0), _FPOINT(10, 0, 0)});
  const int other = b.Arc({_FPOINT(30, 0, 0), _FPOINT(40, 0, 0)});
  const int open = b.Pol({other});  // a ring that does not close
  const int start = L.GetArc(a)->N1;
  t->SetText(0, start, u"bridge");
  // The node at (0, 0) now names an arc that starts at (30, 0), a contradiction the link check has
  // to find.
  L.GetNode(start)->A[0] = other;  // names an arc that starts elsewhere
  // Building the layer sets the modified flag, so it is cleared to let the later test see the
  // check's own change.
  L.ClearModified();
  int r[5];
  EXPECT_EQ(L.CheckTopology(2, r, nullptr), 1);
  EXPECT_GT(r[0], 0);
  // A rebuild ends the check: the rings are not looked at.
  EXPECT_EQ(r[4], 0);
  EXPECT_NE(L.GetPol(open), nullptr);
  EXPECT_EQ(L.GetArc(a)->N1, start);
  EXPECT_EQ(t->GetTextString(0, start), u"bridge");
  EXPECT_TRUE(L.IsModified());
  EXPECT_EQ(LayerEditFault(L), "");
}

TEST(LayerTopologyCheck, OpenRingsAreDeletedAndBoxesAloneLeaveTheModifiedFlag) {
  KvtLayer L;
  LayerBuilder b(L);
  const int ring = b.Arc(SquareRing(0, 0, 10));
  const int open = b.Arc({_FPOINT(20, 0, 0), _FPOINT(30, 0, 0), _FPOINT(30, 10, 0)});
  const int good = b.Pol({ring});
  const int bad = b.Pol({open});
  L.GetArc(ring)->Box = _FRECT(0, 0, 1, 1);
  L.ClearModified();
  int r[5];
  // Mode 0 mends the box, whose x2 goes from 1 back to 10, but does not look at rings, so the open
  // polygon survives until the call with -1.
  EXPECT_EQ(L.CheckTopology(0, r, nullptr), 0);
  EXPECT_FALSE(L.IsModified());
  EXPECT_EQ(L.GetArc(ring)->Box.x2, 10);
  EXPECT_NE(L.GetPol(bad), nullptr);
  // The result is 0 although a polygon is deleted; the deletion shows in r[4].
  EXPECT_EQ(L.CheckTopology(-1, r, nullptr), 0);
  EXPECT_EQ(r[4], 1);
  EXPECT_EQ(L.GetPol(bad), nullptr);
  EXPECT_NE(L.GetPol(good), nullptr);
}

TEST(LayerTopologyCheck, AStopEndsTheCheckWithZero) {
  KvtLayer L;
  for (int i = 0; i < 200; ++i) LayerBuilder(L).Arc({_FPOINT(i, 0, 0), _FPOINT(i, 1, 0)});
  StepLog stop(1);
  int r[5];
  // A check that changes only boxes returns 0 as well, so the log with its single step is what
  // proves the early end.
  EXPECT_EQ(L.CheckTopology(1, r, &stop), 0);
  EXPECT_EQ(stop.steps, std::vector<int>{1});
}
