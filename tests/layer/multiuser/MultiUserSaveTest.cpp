// Shared layers: binding to a shared file, the merge save of two copies by
// element time stamps, polygons rebuilt with their attributes, the topology
// step, change tracking, the failed final replace, and six processes saving
// one layer file and one table file in a loop.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "layer/KvtLayer.h"
#include "layer/multiuser/MultiUserSave.h"
#include "layer/LayerBuilder.h"
#include "layer/topology/Topology.h"
#include "util/HxTestDir.h"
#include "util/HxFileOps.h"
#include "util/HxFileSem.h"
#include "util/HxProgress.h"

namespace {

constexpr int32_t kOld = 1000;  // the time stamp of every element of the fixtures

// Gives the arcs, nodes, points and polygons one common stamp. It has to run after the elements
// are made and before the layer is bound, so that the file starts from equal stamps and only what
// a test stamps later counts as newer.
void StampAll(KvtLayer& L, int32_t tm) {
  for (int i = 1; i <= L.GetTableCount(KIND_ARC); ++i) L.GetArc(i, 1)->TM = tm;
  for (int i = 1; i <= L.GetTableCount(KIND_NODE); ++i) L.GetNode(i, 1)->TM = tm;
  for (int i = 1; i <= L.GetTableCount(KIND_PNT); ++i) L.GetPnt(i, 1)->TM = tm;
  for (int i = 1; i <= L.GetTableCount(KIND_POL); ++i) L.GetPol(i, 1)->TM = tm;
}

// Three separate arcs and two points, bound to `path`.
void MakeShared(const std::u16string& path) {
  KvtLayer L;
  LayerBuilder b(L);
  // The arcs stand at x = 0, 10 and 20 and run from y = 0 to 5, so arc n starts at ((n - 1) * 10,
  // 0).
  for (int i = 0; i < 3; ++i) b.Arc({_FPOINT(i * 10, 0, 0), _FPOINT(i * 10, 5, 0)});
  b.Pnt(100, 100);
  b.Pnt(200, 200);
  StampAll(L, kOld);
  // The layer itself is dropped on return; the tests work on copies loaded from the file. A failed
  // ASSERT leaves only this helper, not the test that called it.
  ASSERT_EQ(BindMultiUserFile(L, path), 1);
}

std::unique_ptr<KvtLayer> Load(const std::u16string& path) {
  auto L = std::make_unique<KvtLayer>();
  int error = 0;
  // EXPECT is used because an ASSERT can't return from a function that yields a value, so after a
  // failed load the caller still gets a layer.
  EXPECT_TRUE(L->LoadFile(path, &error)) << error;
  return L;
}

int LiveCount(const KvtLayer& L, int kind) {
  int n = 0;
  for (int i = 1; i <= L.GetTableCount(kind); ++i) n += L.IsLive(kind, i, 0) ? 1 : 0;
  return n;
}

// Moves the arc's vertices by dx and stamps it.
void MoveArcBy(KvtLayer& L, int id, double dx, int32_t tm) {
  _ARC* a = L.GetArc(id);
  ASSERT_NE(a, nullptr);
  for (int k = 0; k < a->nAP; ++k) a->AP[k].x += dx;
  // The stamp is what lets the moved arc win a merge. Only the vertices were moved; the nodes at
  // the arc's ends are left where they were.
  a->TM = tm;
}

// Keeps the lines a save reports so that a test can search them. Has looks for the text anywhere
// in a line, because a line begins with the time.
class Log : public HxProgress {
public:
  void AppendLog(const std::u16string& line) override { lines.push_back(line); }
  bool Has(const std::u16string& text) const {
    for (const auto& l : lines)
      if (l.find(text) != std::u16string::npos) return true;
    return false;
  }
  std::vector<std::u16string> lines;
};

}  // namespace

TEST(LayerMultiUser, FlagsAndOrderLockPredicates) {
  KvtLayer L;
  EXPECT_EQ(L.IsMultiUserBound(), 0);
  EXPECT_EQ(L.IsOrderLocked(), 0);
  L.SetMultiUserFlag(1);
  EXPECT_EQ(L.IsMultiUserBound(), 0);  // no path
  L.SetPathName(u"/maps/a.nav");
  EXPECT_EQ(L.IsMultiUserBound(), 1);
  // The order is locked by any one of three states, tested here one at a time: bound to a shared
  // file, flagged as shared, or tracking time.
  EXPECT_EQ(L.IsOrderLocked(), 1);
  L.SetMultiUserFlag(0);
  L.SetSharedFlag(7);
  // The flag reads back as 1 although 7 was set: any nonzero value is only remembered as on.
  EXPECT_EQ(L.IsSharedFlag(), 1);
  EXPECT_EQ(L.IsOrderLocked(), 1);
  L.SetSharedFlag(0);
  StartTimeTracking(L);
  EXPECT_EQ(L.IsOrderLocked(), 1);
  EXPECT_EQ(L.GetKeyString(u"@LTMID").size(), 38u);
  EXPECT_EQ(L.GetKeyString(u"@LTMID")[0], u'{');
  StopTimeTracking(L);
  EXPECT_EQ(L.IsTimeTracking(), 0);
  EXPECT_EQ(L.GetKeyString(u"@LTMID").size(), 38u);  // the id stays
}

TEST(LayerMultiUser, BindRefusesAnExistingFileAndUnbindsWithAnEmptyPath) {
  HxTestDir dir;
  const std::u16string path = dir.WPath("shared.nav");
  dir.Write("shared.nav", "somebody else's");
  KvtLayer L;
  LayerBuilder(L).Pnt(1, 1);
  // Binding creates the shared file and won't take over one that is there: it answers 0, leaves
  // the layer unbound and doesn't touch the file's bytes.
  EXPECT_EQ(BindMultiUserFile(L, path), 0);
  EXPECT_EQ(L.GetMultiUserFlag(), 0);
  EXPECT_EQ(dir.Read("shared.nav"), "somebody else's");
  const std::u16string fresh = dir.WPath("fresh.nav");
  ASSERT_EQ(BindMultiUserFile(L, fresh), 1);
  EXPECT_EQ(L.IsMultiUserBound(), 1);
  // The baseline holds the table's count at the time of binding, here the one point.
  EXPECT_EQ(L.GetBaseline(KIND_PNT), 1);
  std::unique_ptr<KvtLayer> copy = Load(fresh);
  // The binding travels with the file, so a copy is bound as soon as it is loaded.
  EXPECT_EQ(copy->IsMultiUserBound(), 1);
  EXPECT_EQ(BindMultiUserFile(L, u""), 1);
  EXPECT_EQ(L.IsMultiUserBound(), 0);
  EXPECT_TRUE(L.GetPathName().empty());
}

TEST(LayerMultiUser, SaveWithoutChangesCopiesFlagsOnly) {
  HxTestDir dir;
  const std::u16string path = dir.WPath("shared.nav");
  MakeShared(path);
  std::unique_ptr<KvtLayer> A = Load(path);
  A->GetArc(2)->Flag |= 0x100;  // a flag alone, no time stamp
  Log log;
  // Starts at a value that success doesn't leave, so the later check for 0 shows that the save
  // wrote it.
  int error = -1;
  KvtLayer* merged = nullptr;
  ASSERT_EQ(MultiUserSave(*A, path, &error, &log, &merged), 1) << error;
  // The merged layer comes back as a raw pointer that the caller owns, hence the wrapping straight
  // after the call.
  std::unique_ptr<KvtLayer> M(merged);
  EXPECT_EQ(error, 0);
  ASSERT_NE(M, nullptr);
  EXPECT_EQ(M->GetTableCount(KIND_ARC), 3);
  EXPECT_EQ(M->GetTableCount(KIND_PNT), 2);
  EXPECT_EQ(M->GetArc(2)->Flag & 0x100, 0x100u);
  EXPECT_EQ(M->GetArc(1)->TM, kOld);
  EXPECT_TRUE(log.Has(u"MU 開始"));
  EXPECT_TRUE(log.Has(u"MU return OK"));
  // Each position fits a leading time such as 12:34:56.789, with a colon at index 2 and the point
  // at index 8.
  EXPECT_EQ(log.lines.front().size() > 13 && log.lines.front()[2] == u':' && log.lines.front()[8] == u'.', true);
  std::unique_ptr<KvtLayer> again = Load(path);
  EXPECT_EQ(again->GetTableCount(KIND_ARC), 3);
  EXPECT_EQ(again->GetArc(2)->Flag & 0x100, 0x100u);
  // A save leaves the former file beside the new one under "-bak", while the working file with the
  // bare "-" must be gone.
  EXPECT_TRUE(HxFileExists(dir.WPath("shared-bak.nav").c_str()));
  EXPECT_FALSE(HxFileExists(dir.WPath("shared-.nav").c_str()));
}

TEST(LayerMultiUser, LaterStampWinsEqualStampKeepsTheFileWithTheSaversFlags) {
  HxTestDir dir;
  const std::u16string path = dir.WPath("shared.nav");
  MakeShared(path);
  // Both copies are loaded before either is saved, so B's picture of the file is out of date by
  // the time it saves.
  std::unique_ptr<KvtLayer> A = Load(path), B = Load(path);
  MoveArcBy(*A, 1, 1, 2000);   // A: later
  MoveArcBy(*B, 1, 50, 1500);  // B: earlier on arc 1
  MoveArcBy(*B, 2, 7, 1500);   // B alone on arc 2
  B->GetArc(3)->Flag |= 0x200; // equal stamps: flags go over
  A->GetArc(3)->AP[0].y = -99; // A changed arc 3's content without a stamp
  int error = 0;
  ASSERT_EQ(MultiUserSave(*A, path, &error, nullptr, nullptr), 1) << error;
  // B is merged into the file that A has just written. On arc 1 the file's 2000 beats B's 1500, so
  // x stays 0 + 1 = 1; on arc 2 B's 1500 beats 1000, so x becomes 10 + 7 = 17. Arc 3 has 1000 on
  // both sides, so its content stays and only flags pass.
  ASSERT_EQ(MultiUserSave(*B, path, &error, nullptr, nullptr), 1) << error;
  std::unique_ptr<KvtLayer> F = Load(path);
  EXPECT_DOUBLE_EQ(F->GetArc(1)->AP[0].x, 1.0);   // A's version
  EXPECT_DOUBLE_EQ(F->GetArc(2)->AP[0].x, 17.0);  // B's version
  EXPECT_DOUBLE_EQ(F->GetArc(3)->AP[0].y, 0.0);   // the file's content
  EXPECT_EQ(F->GetArc(3)->Flag & 0x200, 0x200u);
  EXPECT_EQ(F->GetArc(1)->TM, 2000);
}

TEST(LayerMultiUser, AdditionsOfBothTakeTheNextFreeIds) {
  HxTestDir dir;
  const std::u16string path = dir.WPath("shared.nav");
  MakeShared(path);
  std::unique_ptr<KvtLayer> A = Load(path), B = Load(path);
  LayerBuilder(*A).Arc({_FPOINT(0, 100, 0), _FPOINT(1, 100, 0)});
  LayerBuilder(*B).Arc({_FPOINT(0, 200, 0), _FPOINT(1, 200, 0)});
  LayerBuilder(*B).Pnt(5, 5);
  // Both copies have now given ID 4 to different arcs, which is the clash the second save has to
  // settle.
  ASSERT_EQ(A->GetTableCount(KIND_ARC), 4);
  ASSERT_EQ(B->GetTableCount(KIND_ARC), 4);
  int error = 0;
  ASSERT_EQ(MultiUserSave(*A, path, &error, nullptr, nullptr), 1) << error;
  KvtLayer* merged = nullptr;
  ASSERT_EQ(MultiUserSave(*B, path, &error, nullptr, &merged), 1) << error;
  std::unique_ptr<KvtLayer> M(merged);
  ASSERT_EQ(M->GetTableCount(KIND_ARC), 5);
  EXPECT_DOUBLE_EQ(M->GetArc(4)->AP[0].y, 100.0);  // A's arc kept its ID
  EXPECT_DOUBLE_EQ(M->GetArc(5)->AP[0].y, 200.0);  // B's arc 4 became 5
  EXPECT_EQ(M->GetTableCount(KIND_PNT), 3);
  // The baseline moves up to the merged count, so the next save can start from there.
  EXPECT_EQ(M->GetBaseline(KIND_ARC), 5);
  // The merged arcs are linked to nodes of their own.
  EXPECT_NE(M->GetArc(5)->N1, 0);
  // Had the renumbering of arc 5 not reached its node links, it would still point at the nodes of
  // A's arc 4.
  EXPECT_NE(M->GetArc(5)->N1, M->GetArc(4)->N1);
}

TEST(LayerMultiUser, TopologyStepFollowsMergeCheckSt) {
  // With 0 the merge ends with the topology step, with 2 it leaves the step out; the rest of the
  // setup is the same for both.
  for (const int check : {0, 2}) {
    HxTestDir dir;
    const std::u16string path = dir.WPath("shared.nav");
    MakeShared(path);
    std::unique_ptr<KvtLayer> A = Load(path);
    A->SetKeyInt(u"MergeCheckSt", check);
    // A new arc whose start lies on arc 1's start but has a node of its own.
    const int a = A->NewArc(1, 2, 0, 0, -999);
    A->GetArc(a)->AP[0] = _FPOINT(0, 0, 0);
    A->GetArc(a)->AP[1] = _FPOINT(-5, 0, 0);
    const _FPOINT p0(0, 0, 0), p1(-5, 0, 0);
    // The nodes are made by hand so that two separate ones lie at (0, 0), which gives the topology
    // step something to join.
    const int n1 = A->NewNode(1, 1, &p0, -999), n2 = A->NewNode(1, 1, &p1, -999);
    // The links must agree both ways: a node lists the arc as +a at its start and -a at its end,
    // and the arc names the nodes in N1 and N2.
    A->GetNode(n1)->A[0] = a;
    A->GetNode(n2)->A[0] = -a;
    A->GetArc(a)->N1 = n1;
    A->GetArc(a)->N2 = n2;
    const int before = LiveCount(*A, KIND_NODE);
    KvtLayer* merged = nullptr;
    int error = 0;
    ASSERT_EQ(MultiUserSave(*A, path, &error, nullptr, &merged), 1) << error;
    std::unique_ptr<KvtLayer> M(merged);
    // The fallback of 1 is neither tested value, so a key lost in the merge would show.
    EXPECT_EQ(M->GetKeyInt(u"MergeCheckSt", 1), check);
    if (check == 2)
      EXPECT_EQ(LiveCount(*M, KIND_NODE), before) << "no topology step";
    else
      EXPECT_EQ(LiveCount(*M, KIND_NODE), before - 1) << "the nodes at one point rebuilt as one";
  }
}

namespace {

// Two square faces, each one closed arc, with polygons named "one" and "two".
void MakeSharedSquares(const std::u16string& path) {
  KvtLayer L;
  LayerBuilder b(L);
  b.Arc(SquareRing(0, 0, 10));
  b.Arc(SquareRing(20, 0, 10));
  // The polygons have to exist before the names are set, because a name is stored in the record
  // numbered like its polygon.
  ASSERT_EQ(BuildPolygons(L, 0, 1, 0, nullptr, 0, nullptr), 1);
  ASSERT_EQ(LiveCount(L, KIND_POL), 2);
  KvtDb* t = L.GetDb(KIND_POL);
  ASSERT_NE(t, nullptr);
  t->AddFieldNamed(kFtString, u"Name", 0, 16);
  const int name = t->FindField(u"Name");
  ASSERT_GE(name, 0);
  ASSERT_GE(t->GetRecordCount(), 2);
  for (int p = 1; p <= 2; ++p) {
    // The squares are told apart by place rather than by ID, so the fixture doesn't depend on the
    // order in which the polygons were built.
    const double x = L.GetPol(p)->Box.x1;
    ASSERT_TRUE(t->SetText(name, p, x < 15 ? u"one" : u"two"));
  }
  StampAll(L, kOld);
  ASSERT_EQ(t->GetTextString(name, 2).empty(), false);
  ASSERT_EQ(BindMultiUserFile(L, path), 1);
  // The same text was checked just before binding, so a failure here means that binding lost the
  // attributes.
  ASSERT_EQ(L.GetDb(KIND_POL)->GetTextString(L.GetDb(KIND_POL)->FindField(u"Name"), 2).empty(), false);
}

// Returns the name of the first polygon whose box covers x. The y value is ignored, which is
// enough because the squares stand side by side without overlapping in x.
std::u16string NameOfPolygonAt(KvtLayer& L, double x) {
  KvtDb* t = L.GetDb(KIND_POL);
  const int name = t->FindField(u"Name");
  for (int p = 1; p <= L.GetTableCount(KIND_POL); ++p) {
    const _POL* pol = L.GetPol(p);
    if (pol && pol->Box.x1 <= x && x <= pol->Box.x2) return t->GetTextString(name, p);
  }
  return u"(none)";
}

}  // namespace

TEST(LayerMultiUser, PolygonsAreRebuiltWithTheirAttributesInOldIdOrder) {
  HxTestDir dir;
  const std::u16string path = dir.WPath("shared.nav");
  MakeSharedSquares(path);
  std::unique_ptr<KvtLayer> A = Load(path), B = Load(path);
  ASSERT_EQ(LiveCount(*A, KIND_POL), 2);
  ASSERT_EQ(NameOfPolygonAt(*A, 25), u"two");
  // A: a third square with its polygon, named.
  LayerBuilder(*A).Arc(SquareRing(40, 0, 10));
  ASSERT_EQ(BuildPolygons(*A, 0, 1, 0, nullptr, 0, nullptr), 1);
  ASSERT_EQ(LiveCount(*A, KIND_POL), 3);
  // The names are checked before the save too, so that a name lost by rebuilding in memory isn't
  // blamed on the merge.
  ASSERT_EQ(NameOfPolygonAt(*A, 5), u"one");
  ASSERT_EQ(NameOfPolygonAt(*A, 25), u"two");
  KvtDb* at = A->GetDb(KIND_POL);
  for (int p = 1; p <= 3; ++p)
    if (A->GetPol(p)->Box.x1 > 35) at->SetText(at->FindField(u"Name"), p, u"three");
  int error = 0;
  ASSERT_EQ(MultiUserSave(*A, path, &error, nullptr, nullptr), 1) << error;
  std::unique_ptr<KvtLayer> F = Load(path);
  EXPECT_EQ(LiveCount(*F, KIND_POL), 3);
  EXPECT_EQ(NameOfPolygonAt(*F, 5), u"one");
  EXPECT_EQ(NameOfPolygonAt(*F, 25), u"two");
  EXPECT_EQ(NameOfPolygonAt(*F, 45), u"three");
  // Ordered by their old IDs: the two first polygons stay first.
  EXPECT_LT(F->GetPol(1)->Box.x1, 35);
  EXPECT_LT(F->GetPol(2)->Box.x1, 35);
  EXPECT_GT(F->GetPol(3)->Box.x1, 35);

  // B adds a fourth square but built no polygon along it: the face found by
  // the rebuild had no polygon before and goes.
  LayerBuilder(*B).Arc(SquareRing(60, 0, 10));
  // B was loaded before A's save and knows two polygons, yet the third must stay, since it comes
  // from the file that B is merged into.
  ASSERT_EQ(MultiUserSave(*B, path, &error, nullptr, nullptr), 1) << error;
  std::unique_ptr<KvtLayer> G = Load(path);
  // The arc of the fourth square is kept even though its face gets no polygon, hence 4 arcs but 3
  // polygons.
  EXPECT_EQ(LiveCount(*G, KIND_ARC), 4);
  EXPECT_EQ(LiveCount(*G, KIND_POL), 3);
  EXPECT_EQ(NameOfPolygonAt(*G, 65), u"(none)");
  EXPECT_EQ(NameOfPolygonAt(*G, 45), u"three");
  EXPECT_EQ(NameOfPolygonAt(*G, 5), u"one");
}

namespace {

// Takes the place of the final file replacement and reports failure without touching either file.
int FailReplace(const char*, const char*) { return -1; }

}  // namespace

TEST(LayerMultiUser, FailedReplaceLeavesTheSharedFileWholeAndAnswers111) {
  HxTestDir dir;
  const std::u16string path = dir.WPath("shared.nav");
  MakeShared(path);
  const std::string before = dir.Read("shared.nav");
  std::unique_ptr<KvtLayer> A = Load(path);
  MoveArcBy(*A, 1, 3, 2000);
  A->SetModified(TRUE);
  KvtLayerSetFileReplace(&FailReplace);
  Log log;
  int error = 0;
  KvtLayer* merged = nullptr;
  const int saved = MultiUserSave(*A, path, &error, &log, &merged);
  // The replacement hook outlives the test, so it is reset before any check could end the test
  // early and leave it failing for later ones.
  KvtLayerSetFileReplace(nullptr);
  EXPECT_EQ(saved, 0);
  EXPECT_EQ(error, 111);
  EXPECT_EQ(merged, nullptr);
  EXPECT_EQ(dir.Read("shared.nav"), before);
  // The layer must still count as modified, or the user's change would look saved after a failed
  // save.
  EXPECT_TRUE(A->IsModified());
  EXPECT_TRUE(log.Has(u"NG"));
  EXPECT_TRUE(log.Has(u"MU return NG"));
  // The shared file still loads, and a later save goes through.
  ASSERT_EQ(MultiUserSave(*A, path, &error, nullptr, nullptr), 1) << error;
  EXPECT_DOUBLE_EQ(Load(path)->GetArc(1)->AP[0].x, 3.0);
}

TEST(LayerMultiUser, HeldLockAnswers106AndMissingFileTheReadersCode) {
  HxTestDir dir;
  const std::u16string path = dir.WPath("shared.nav");
  MakeShared(path);
  std::unique_ptr<KvtLayer> A = Load(path);
  int error = 0;
  EXPECT_EQ(MultiUserSave(*A, dir.WPath("missing.nav"), &error, nullptr, nullptr), 0);
  // A missing file gives the same code as a held lock, so a caller that retries on 106 needs a
  // limit of its own.
  EXPECT_EQ(error, 106);
  // Another process holds the lock files.
  int ready[2], done[2];
  // Two pipes keep the processes in step: through "ready" the child tells that it has the lock,
  // and through "done" the parent lets it go.
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    // The lock is named by the path of the shared file and is held until the child ends, which
    // happens only after the parent writes to "done".
    HxSemaphore lock(path.c_str());
    const char c = lock.IsHeld() ? 1 : 0;
    (void)!::write(ready[1], &c, 1);
    char wait = 0;
    (void)!::read(done[0], &wait, 1);
    ::_exit(0);
  }
  char held = 0;
  // This read blocks until the child has reported; without it the save below could run before the
  // lock is taken.
  ASSERT_EQ(::read(ready[0], &held, 1), 1);
  ASSERT_EQ(held, 1);
  const std::string before = dir.Read("shared.nav");
  EXPECT_EQ(MultiUserSave(*A, path, &error, nullptr, nullptr), 0);
  EXPECT_EQ(error, 106);
  EXPECT_EQ(dir.Read("shared.nav"), before);
  (void)!::write(done[1], "x", 1);
  // The child must have ended before the last save, or its lock could still be in the way.
  int status = 0;
  ::waitpid(child, &status, 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
  EXPECT_EQ(MultiUserSave(*A, path, &error, nullptr, nullptr), 1) << error;
}

TEST(LayerMultiUser, MergeTrackedChecksTheCopyThenMerges) {
  KvtLayer L;
  LayerBuilder b(L);
  b.Arc({_FPOINT(0, 0, 0), _FPOINT(1, 0, 0)});
  b.Arc({_FPOINT(0, 5, 0), _FPOINT(1, 5, 0)});
  StampAll(L, kOld);
  EXPECT_EQ(MergeTracked(L, nullptr, nullptr), 0);
  KvtLayer untracked;
  EXPECT_EQ(MergeTracked(L, &untracked, nullptr), -9);
  // Tracking starts before the copy is made, so both layers carry the same tracking start, which
  // the merge compares.
  StartTimeTracking(L);
  std::unique_ptr<KvtLayer> copy(L.Dup(KvtLayer::kDupWhole));
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->IsTimeTracking(), 1);
  KvtLayer::TrackingStart other = copy->GetTrackingStart();
  other.startTime += 1;
  KvtLayer::TrackingStart kept = copy->GetTrackingStart();
  copy->SetTrackingStart(other);
  EXPECT_EQ(MergeTracked(L, copy.get(), nullptr), -2);
  // The start time is put back before the counter is changed, so that -3 can only come from the
  // counter.
  other = kept;
  other.counter += 1;
  copy->SetTrackingStart(other);
  EXPECT_EQ(MergeTracked(L, copy.get(), nullptr), -3);
  copy->SetTrackingStart(kept);
  // The copy moves arc 2 and adds an arc; L moved arc 1 meanwhile.
  MoveArcBy(*copy, 2, 10, kOld + 5);
  LayerBuilder(*copy).Arc({_FPOINT(0, 9, 0), _FPOINT(1, 9, 0)});
  MoveArcBy(L, 1, 4, kOld + 5);
  // Each side is newer on a different arc: L keeps its arc 1 at 0 + 4, takes arc 2 at 0 + 10 from
  // the copy and gains arc 3. A null copy also answers 0, so the result alone doesn't prove a
  // merge.
  EXPECT_EQ(MergeTracked(L, copy.get(), nullptr), 0);
  ASSERT_EQ(L.GetTableCount(KIND_ARC), 3);
  EXPECT_DOUBLE_EQ(L.GetArc(1)->AP[0].x, 4.0);
  EXPECT_DOUBLE_EQ(L.GetArc(2)->AP[0].x, 10.0);
  EXPECT_DOUBLE_EQ(L.GetArc(3)->AP[0].y, 9.0);
}

TEST(LayerMultiUser, SharedTableAsksTheLayer) {
  KvtLayer L;
  LayerBuilder(L).Pnt(1, 1);
  KvtDb* t = L.GetDb(KIND_PNT);
  ASSERT_NE(t, nullptr);
  // A table that belongs to a layer takes its answer from the layer, so it follows the layer's
  // tracking and binding without being told.
  EXPECT_EQ(t->IsSharedTable(), 0);
  StartTimeTracking(L);
  EXPECT_EQ(t->IsSharedTable(), 1);
  StopTimeTracking(L);
  L.SetSharedFlag(1);  // order locked, but not shared by file or tracking
  EXPECT_EQ(t->IsSharedTable(), 0);
  L.SetMultiUserFlag(1);
  L.SetPathName(u"/maps/a.nav");
  EXPECT_EQ(t->IsSharedTable(), 1);
  KvtDb loose;
  EXPECT_EQ(loose.IsSharedTable(), 0);
  // With no layer to ask, a table goes by its own multi-user setting.
  loose.SetMultiUser(1);
  EXPECT_EQ(loose.IsSharedTable(), 1);
}
