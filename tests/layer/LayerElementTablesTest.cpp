// The polygon steps of the element tables, through the operations that use
// them, judged by finding the polygons' links again from the records.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerEditChecks.h"
#include "layer/topology/TopologySteps.h"

namespace {

// Each live polygon's boundary names live arcs that have the polygon on the
// side the entry says, and closes into rings (its entries start at the
// nodes they end at, as many times); each live polygon is listed once, by
// the parent it names, and lists only live children that name it. Empty
// when all holds.
std::string PolFault(const KvtLayer& L) {
  const int n = L.GetTableCount(KIND_POL);
  std::vector<int> listed(static_cast<size_t>(n) + 1, 0);
  for (int id = 0; id <= n; ++id) {
    const _POL* p = L.GetPol(id, 1);
    if (!p || (id > 0 && p->Status != 1)) continue;
    const std::string at = " (polygon " + std::to_string(id) + ")";
    std::vector<int> starts, ends;
    for (int i = 0; id > 0 && i < p->nPBA; ++i) {
      const int ref = p->PBA[i];
      const _ARC* a = L.GetArc(ArcNumber(ref), 0);
      if (!a) return "a boundary names a dead arc" + at;
      if ((ref > 0 ? a->RA : a->LA) != id) return "arc " + std::to_string(ref) + " has another polygon on its side" + at;
      starts.push_back(ref > 0 ? a->N1 : a->N2);
      ends.push_back(ref > 0 ? a->N2 : a->N1);
    }
    std::sort(starts.begin(), starts.end());
    std::sort(ends.begin(), ends.end());
    if (starts != ends) return "a boundary does not close" + at;
    for (int i = 0; i < p->nPCH && p->PCH; ++i) {
      const int c = p->PCH[i];
      const _POL* child = L.GetPol(c, 0);
      if (!child) return "a child list names a dead polygon" + at;
      if (child->PAR != id) return "child " + std::to_string(c) + " names another parent" + at;
      ++listed[static_cast<size_t>(c)];
    }
  }
  for (int id = 1; id <= n; ++id)
    if (L.GetPol(id, 0) && listed[static_cast<size_t>(id)] != 1)
      return "polygon " + std::to_string(id) + " is listed " + std::to_string(listed[static_cast<size_t>(id)]) + " times";
  return {};
}

// Two squares side by side, (0, 0)-(10, 10) and (10, 0)-(20, 10), that share
// the arc up x = 10.
struct TwoSquares {
  KvtLayer L;
  LayerBuilder b{L};
  int shared = b.Arc({{10, 0}, {10, 10}});
  int left = b.Arc({{10, 0}, {0, 0}, {0, 10}, {10, 10}});
  int right = b.Arc({{10, 10}, {20, 10}, {20, 0}, {10, 0}});
  int west = b.Pol({-shared, left});
  int east = b.Pol({shared, right});
};

}  // namespace

// A split that enters the new arc into the boundaries puts it into every
// polygon that held the old arc, next to it in the ring's direction.
TEST(LayerElementTables, ASplitArcStaysInTheRingsOfItsPolygons) {
  const _FPOINT mid(10, 5, 0);
  struct Case {
    const char* name;
    int TwoSquares::*arc;
    int vertex;
    const _FPOINT* p;
    int holders;
  } cases[] = {
      {"the shared arc, on a segment", &TwoSquares::shared, 0, &mid, 2},
      {"the west arc, at a vertex", &TwoSquares::left, 1, nullptr, 1},
      {"the east arc, at its last inner vertex", &TwoSquares::right, 2, nullptr, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TwoSquares s;
    ASSERT_EQ(PolFault(s.L), "");
    int added = 0;
    ASSERT_GT(s.L.SplitArc(s.*c.arc, c.vertex, c.p, &added, 4), 0);
    EXPECT_EQ(PolFault(s.L), "");
    EXPECT_EQ(LayerEditFault(s.L), "");
    int holders = 0;
    for (const int pol : {s.west, s.east}) {
      const _POL* p = s.L.GetPol(pol, 0);
      holders += std::count_if(p->PBA, p->PBA + p->nPBA, [&](int ref) { return ArcNumber(ref) == added; });
    }
    EXPECT_EQ(holders, c.holders);
  }
}

// A polygon added under a parent is listed by it, the root included.
TEST(LayerElementTables, AnAddedPolygonIsListedByItsParent) {
  struct Case {
    const char* name;
    int depth;  // 1: under the root; 2: under a polygon; 3: under its child
  } cases[] = {{"under the root", 1}, {"under a polygon", 2}, {"two levels down", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvtLayer L;
    LayerBuilder b(L);
    int parent = 0;
    for (int level = 0; level < c.depth; ++level) {
      const int ring = b.Arc(SquareRing(level * 5.0, level * 5.0, 40 - level * 10.0));
      const int id = LayerTopologySteps::AddPol(L, &ring, 1, 0, parent);
      ASSERT_GT(id, 0);
      EXPECT_EQ(L.GetPol(id, 0)->PAR, parent);
      // The sides are the caller's: the polygon on the side its entry says.
      const bool right = L.GetPol(id, 0)->PBA[0] > 0;
      L.GetArc(ring, 0)->RA = right ? id : parent;
      L.GetArc(ring, 0)->LA = right ? parent : id;
      parent = id;
    }
    EXPECT_EQ(PolFault(L), "");
  }
}
