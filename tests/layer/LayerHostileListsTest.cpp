// Hostile element lists: a child list naming its own polygon or repeating a
// child, a boundary naming one arc over and over, and a read refused halfway.
// Each case is built here, and the readers run in a child process whose memory
// may grow only by a bounded budget, so an unbounded reader fails the test.
#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <vector>

#include "../util/HxChildLimit.h"
#include "../util/HxTestDir.h"
#include "LayerBuilder.h"
#include "layer/io/FileBlocks.h"
#include "util/HxMemFile.h"
#include "layer/topology/Rings.h"
#include "layer/io/FileIo.h"

namespace {

// Builds small layers in memory, damages their child or boundary lists by hand, and checks what
// the readers and ring builders make of them. A damaged layer is either queried directly or
// written to a byte image and read back, and two tests load XML text instead. Work that could grow
// without bound runs as a lambda under HxRunWithMemoryBudget and reports 1 for the expected result
// and 0 otherwise. The bulk block limit outlives a single layer, so the tests that lower it to 0
// put it back to INT64_MAX before they go on.
std::vector<BYTE> HostileImageOf(KvtLayer& layer) {
  HxMemFile file;
  EXPECT_EQ(KvtLayerFileIo::WriteLayerData(layer, &file, nullptr, nullptr, 255), 1);
  const BYTE* p = file.GetBufferPtr();
  return std::vector<BYTE>(p, p + file.GetLength());
}

int ReadHostileImage(KvtLayer& layer, std::vector<BYTE> bytes, int* error) {
  HxMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
  return layer.ReadBinary(&file, error, nullptr);
}

// Where record `id` of the polygon table starts in an image.
size_t PolRecordAt(const std::vector<BYTE>& image, int id) {
  // The offsets are followed in a chain: the int32 at byte 16 gives the header length, the layer
  // head lies 8 bytes past that, its kLayerInfo entry leads to the layer info, and the kLayerPols
  // entry there leads to the table. Record 0 takes up a slot, so polygon 1 starts one
  // kStoredPolSize past the table's offset. The copies by memcpy avoid reading structs from
  // unaligned bytes.
  int32_t headerTotal = 0;
  std::memcpy(&headerTotal, image.data() + 16, 4);
  _LAYERHEAD h{};
  std::memcpy(&h, image.data() + headerTotal + 8, sizeof h);
  _LAYERINFO info{};
  std::memcpy(&info, image.data() + h.fp[kLayerInfo].offset, sizeof info);
  return static_cast<size_t>(info.fp[kLayerPols].offset) + static_cast<size_t>(id) * kStoredPolSize;
}

// Replaces the child list of polygon `id`.
void SetChildren(KvtLayer& layer, int id, const std::vector<int>& children) {
  _POL* p = layer.GetPol(id, 1);
  // The old size in bytes comes from nPCH, so the reallocation has to happen before nPCH is
  // overwritten. Entries are 4 bytes wide: going from 1 child to 5,001 passes 4 and 20,004.
  p->PCH = static_cast<int32_t*>(layer.ReallocMem(p->PCH, p->nPCH * 4, static_cast<int>(children.size()) * 4));
  p->nPCH = static_cast<int>(children.size());
  for (size_t i = 0; i < children.size(); ++i) p->PCH[i] = children[i];
}

// A square of side 100 with one square hole as its child.
struct HoledSquare {
  int outer = 0;
  int hole = 0;
};
HoledSquare MakeHoledSquare(LayerBuilder& b) {
  HoledSquare s;
  s.outer = b.Pol({b.Arc(SquareRing(0, 0, 100))});
  s.hole = b.Pol({b.Arc(SquareRing(40, 40, 10))}, s.outer);
  return s;
}

std::vector<_FPOINT> AsVector(const HxArray<_FPOINT>& a) { return {a.GetData(), a.GetData() + a.GetSize()}; }

// Every ring form of the polygon, laid end to end.
std::vector<_FPOINT> EveryRingForm(const KvtLayer& layer, int id) {
  std::vector<_FPOINT> all;
  // The results are appended without separators, so one vector comparison covers the points and
  // their order in every form; an extra hole in any of them changes the total length.
  for (int options : {0x0, 0x2, 0x3, 0x4, 0x5, 0x100}) {
    HxArray<_FPOINT> pts;
    GetPolPointsEx(layer, id, pts, options);
    const auto v = AsVector(pts);
    all.insert(all.end(), v.begin(), v.end());
  }
  HxArray<_FPOINT> outline;
  GetPolOutline(layer, id, outline, 1, 0, nullptr);
  const auto v = AsVector(outline);
  all.insert(all.end(), v.begin(), v.end());
  std::list<std::vector<_FPOINT>> list;
  GetHoleRingList(layer, id, list, 0);
  for (const auto& ring : list) all.insert(all.end(), ring.begin(), ring.end());
  HxArray<_FPOINT> rings[4];
  const int n = GetHoleRings(layer, id, rings, 4);
  // The array has room for 4 rings, and the returned count tells how many of them were filled.
  for (int r = 0; r < n; ++r) {
    const auto w = AsVector(rings[r]);
    all.insert(all.end(), w.begin(), w.end());
  }
  return all;
}

}  // namespace

TEST(LayerHostileLists, ChildListNamingItsParentOrRepeatingAChildCountsEachChildOnce) {
  KvtLayer plain;
  LayerBuilder pb(plain);
  const HoledSquare p = MakeHoledSquare(pb);
  const std::vector<_FPOINT> expected = EveryRingForm(plain, p.outer);

  KvtLayer hostile;
  LayerBuilder hb(hostile);
  const HoledSquare h = MakeHoledSquare(hb);
  // The list names the polygon itself 4,998 times and its one hole three times, at positions 17,
  // 4000 and 5000. It has to give the same points as the plain layer, whose list names the hole
  // once.
  std::vector<int> children(5000, h.outer);
  children[17] = h.hole;
  children[4000] = h.hole;
  children.push_back(h.hole);
  SetChildren(hostile, h.outer, children);
  const HxChildOutcome run = HxRunWithMemoryBudget([&] {
    return EveryRingForm(hostile, h.outer) == expected ? 1 : 0;
  });
  // The answer means something only if the child process ended by itself, so a run that did not
  // finish stops the test here with its reason.
  ASSERT_TRUE(run.finished) << run.how;
  EXPECT_EQ(run.answer, 1);
}

TEST(LayerHostileLists, PolygonThatIsItsOwnOnlyChildHasNoHole) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int p = b.Pol({b.Arc(SquareRing(0, 0, 100))});
  SetChildren(layer, p, std::vector<int>(3, p));
  HxArray<_FPOINT> pts;
  ASSERT_EQ(GetPolPointsEx(layer, p, pts, 0x4), 1);
  // Five points are the four corners and the repeated first one: the outline alone, with nothing
  // added for the three entries that name the polygon itself.
  EXPECT_EQ(pts.GetSize(), 5);
  HxArray<_FPOINT> rings[2];
  EXPECT_EQ(GetHoleRings(layer, p, rings, 2), 0);
  pts.RemoveAll();
  EXPECT_EQ(GetPolPointsEx(layer, p, pts, 0x100), 0);  // no hole, no bridge
}

// Over the layer's only arc, three passes already hold more than twice its points.
TEST(LayerHostileLists, BoundaryNamingOneArcMoreThanTwiceIsRefusedOnReading) {
  struct Case {
    const char* name;
    int repeats;
    int result;
  } cases[] = {{"once", 1, 1}, {"twice (out and back)", 2, 1}, {"three times", 3, 0}, {"a thousand times", 1000, 0}};
  for (const Case& c : cases) {
    for (int64_t bulkLimit : {INT64_MAX, int64_t{0}}) {
      KvtLayer layer;
      LayerBuilder b(layer);
      const int arc = b.Arc(SquareRing(0, 0, 10));
      const int pol = b.Pol({arc});
      _POL* p = layer.GetPol(pol, 1);
      // The old size is 4 bytes because the builder was given a single arc.
      p->PBA = static_cast<int32_t*>(layer.ReallocMem(p->PBA, 4, c.repeats * 4));
      p->nPBA = c.repeats;
      // Signs alternate, so two entries are the arc out and back, and three are arc, -arc, arc.
      // With 5 points in the arc, three passes make 15, above twice the layer's 5, while two
      // passes make just 10 and are kept.
      for (int i = 0; i < c.repeats; ++i) p->PBA[i] = i % 2 ? -arc : arc;
      const std::vector<BYTE> image = HostileImageOf(layer);
      KvtLayerSetBulkBlockLimit(bulkLimit);
      KvtLayer back;
      int error = 0;
      // A failed EXPECT lets the test run on, so the limit is restored on the next line even when
      // the result is wrong.
      EXPECT_EQ(ReadHostileImage(back, image, &error), c.result) << c.name;
      KvtLayerSetBulkBlockLimit(INT64_MAX);
      EXPECT_EQ(error, c.result ? 0 : 1003) << c.name;
      if (!c.result) {
        // Nothing of the refused boundary is left to build a ring from.
        HxArray<_FPOINT> pts;
        EXPECT_EQ(GetPolPoints(back, pol, pts, 1, 0), 0) << c.name;
        EXPECT_EQ(pts.GetSize(), 0) << c.name;
      }
    }
  }
}

TEST(LayerHostileLists, DegenerateRingPassingASmallArcThreeTimesIsKept) {
  // Data converted from public sources has such rings; they multiply nothing.
  KvtLayer layer;
  LayerBuilder b(layer);
  std::vector<_FPOINT> coast;
  // The coast brings 41 points into the layer and the small square 5. Three passes over the square
  // make 15 points, far below twice the 46 in the layer, so the repeat count that is refused for a
  // lone arc is accepted here.
  for (int i = 0; i < 40; ++i) coast.emplace_back(100 + i, (i % 3) * 1.0, 0.0);
  coast.emplace_back(100, 0, 0);
  b.Pol({b.Arc(coast)});
  const int small = b.Arc(SquareRing(0, 0, 10));
  const int pol = b.Pol({small});
  _POL* p = layer.GetPol(pol, 1);
  p->PBA = static_cast<int32_t*>(layer.ReallocMem(p->PBA, 4, 3 * 4));
  p->nPBA = 3;
  for (int i = 0; i < 3; ++i) p->PBA[i] = small;
  KvtLayer back;
  int error = -1;
  ASSERT_EQ(ReadHostileImage(back, HostileImageOf(layer), &error), 1) << error;
  EXPECT_EQ(back.GetPol(pol, 0)->nPBA, 3);
}

TEST(LayerHostileLists, ArcNamedTwentyThousandTimesStaysWithinMemory) {
  // 1,000 vertices named 20,000 times: 20 million points (480 MB) if built.
  KvtLayer layer;
  LayerBuilder b(layer);
  std::vector<_FPOINT> long_arc;
  for (int i = 0; i < 1000; ++i) long_arc.emplace_back(i, (i % 2) * 5.0, 0.0);
  long_arc.emplace_back(0, 0, 0);
  const int arc = b.Arc(long_arc);
  const int pol = b.Pol({arc});
  _POL* p = layer.GetPol(pol, 1);
  p->PBA = static_cast<int32_t*>(layer.ReallocMem(p->PBA, 4, 20000 * 4));
  p->nPBA = 20000;
  for (int i = 0; i < 20000; ++i) p->PBA[i] = arc;
  const std::vector<BYTE> image = HostileImageOf(layer);
  // The damage is cheap to store: 20,000 entries of 4 bytes take 80,000 bytes, and 1,001 points of
  // 24 bytes about 24,000 more. The image therefore stays small while the points it asks for would
  // pass the 256 MB budget below.
  EXPECT_LT(image.size(), 200000u);
  const HxChildOutcome run = HxRunWithMemoryBudget(
      [&] {
        KvtLayer back;
        int error = 0;
        const int read = ReadHostileImage(back, image, &error);
        HxArray<_FPOINT> pts;
        HxArray<int> ends;
        // The parts are asked for even after the refusal, because a boundary left behind by the
        // read would be expanded here.
        GetPolParts(back, pol, pts, ends, 1, 0);
        return read == 0 && error == 1003 && pts.GetSize() == 0 ? 1 : 0;
      },
      256ull << 20);
  ASSERT_TRUE(run.finished) << run.how;
  EXPECT_EQ(run.answer, 1);
}

TEST(LayerHostileLists, RefusedReadLeavesNoCountWithoutItsList) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const HoledSquare s = MakeHoledSquare(b);
  std::vector<BYTE> image = HostileImageOf(layer);
  // The outer polygon claims 0x7FFFFFFF children: the list cannot be in the file.
  const size_t at = PolRecordAt(image, s.outer) + offsetof(_POL, nPCH);
  // The count is patched into the finished image, since a layer in memory would need about 8 GB to
  // carry a real list of that length.
  const int32_t huge = 0x7FFFFFFF;
  std::memcpy(image.data() + at, &huge, 4);
  for (int64_t bulkLimit : {INT64_MAX, int64_t{0}}) {
    KvtLayerSetBulkBlockLimit(bulkLimit);
    const HxChildOutcome run = HxRunWithMemoryBudget(
        [&] {
          KvtLayer back;
          int error = 0;
          if (ReadHostileImage(back, image, &error) != 0 || error != 1003) return 0;
          for (int id = 0; id <= back.GetTableCount(KIND_POL); ++id) {
            const _POL* p = back.GetPol(id, 1);
            // A count above zero with a null list would send the ring builders below through a
            // null pointer, so the pair is checked before they are called.
            if ((p->nPCH && !p->PCH) || (p->nPBA && !p->PBA)) return 0;
            HxArray<_FPOINT> pts;
            HxArray<int> ends;
            GetPolParts(back, id, pts, ends, 1, 0);
            HxArray<_FPOINT> bridged;
            GetPolPointsEx(back, id, bridged, 0x4);
          }
          return 1;
        },
        256ull << 20);
    // Restored ahead of the ASSERT, which would otherwise leave the test with the limit still at 0
    // for those that follow.
    KvtLayerSetBulkBlockLimit(INT64_MAX);
    ASSERT_TRUE(run.finished) << run.how;
    EXPECT_EQ(run.answer, 1);
  }
}

TEST(LayerHostileLists, XmlBoundaryNamingOneArcMoreThanTwiceIsLeftOut) {
  HxTestDir dir;
  dir.Write("repeats.navex",
            "<KvtLayer><Arcs><Arc ID=\"1\" N1=\"1\" N2=\"1\"><AP>0,0,0, 10,0,0, 10,10,0, 0,0,0</AP></Arc></Arcs>"
            "<Pols><Pol ID=\"1\"><PBA>1 -1 1</PBA></Pol><Pol ID=\"2\"><PBA>1 -1</PBA></Pol></Pols></KvtLayer>");
  KvtLayer layer;
  int error = -1;
  // Unlike the binary read, the load succeeds as a whole and just the offending polygon is
  // missing. Polygon 1 passes the 4-point arc three times, 12 points against a bound of 8; polygon
  // 2 passes it twice and meets the bound exactly.
  ASSERT_TRUE(layer.LoadFile(dir.WPath("repeats.navex"), &error, nullptr)) << error;
  EXPECT_EQ(layer.GetPol(1, 0), nullptr);
  ASSERT_NE(layer.GetPol(2, 0), nullptr);
  EXPECT_EQ(layer.GetPol(2, 0)->nPBA, 2);
}

TEST(LayerHostileLists, MalformedXmlLayerSaysWhyItFailed) {
  HxTestDir dir;
  // The first text never closes its root element, and the second has a tag name starting with a
  // digit, which XML does not allow.
  dir.Write("broken.navex", "<KvtLayer><Arcs><Arc ID=\"1\"><AP>0,0,0</AP></Arc></Arcs>");
  dir.Write("bad-tag.navex", "<KvtLayer><Pols><1/></Pols></KvtLayer>");
  for (const char* name : {"broken.navex", "bad-tag.navex"}) {
    KvtLayer layer;
    int error = 0;
    EXPECT_FALSE(layer.LoadFile(dir.WPath(name), &error, nullptr)) << name;
    EXPECT_EQ(error, 1003) << name;
  }
}
