// A long seeded sequence of random edits keeps the arc-node links whole.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "layer/KvtLayer.h"
#include "layer/LayerEditChecks.h"
#include "layer/edit/EditSteps.h"
#include "layer/topology/TopologySteps.h"

namespace {

// Random edits on a small grid of positions, so that ends meet often.
class RandomEdits : RandomLayerDraws {
public:
  // The seed fixes the whole run of draws, so a failure can be repeated from the seed and step in
  // its message.
  explicit RandomEdits(unsigned seed) : RandomLayerDraws(seed) {}

  // One edit; its name for the failure message.
  std::string Step(KvtLayer& L) {
    // Two of the eleven draws add an arc, so the layer is refilled while other edits delete and
    // merge.
    switch (Pick(11)) {
      case 0:
      case 1: {
        std::vector<_FPOINT> v;
        const int n = 2 + Pick(4);
        for (int i = 0; i < n; ++i) v.push_back(GridPoint());
        // Sometimes closes the arc, so that both ends share a position. With two vertices this
        // gives an arc of no length.
        if (Pick(5) == 0) v.back() = v.front();
        return Did("AddArc", L.AddArc(v.data(), n, 0) > 0);
      }
      case 2: return Did("DeleteArc", L.DeleteArc(AnyArc(L)) > 0);
      case 3: {
        const int arc = AnyArc(L);
        const _ARC* a = L.GetArc(arc);
        if (!a) return "SplitArc (none)";
        const int at = Pick(a->nAP);
        // Half of the splits insert a new point in the middle of a segment. The last vertex starts
        // no segment, so the index is held to nAP - 2: with three vertices, 2 becomes 1. The other
        // half split at an existing vertex, ends included.
        if (Pick(2)) {
          const _FPOINT p = Mid(a->AP[std::min(at, a->nAP - 2)], a->AP[std::min(at, a->nAP - 2) + 1]);
          return Did("SplitArc", L.SplitArc(arc, std::min(at, a->nAP - 2), &p, nullptr, Pick(16)) > 0);
        }
        return Did("SplitArc", L.SplitArc(arc, at, nullptr, nullptr, Pick(16)) > 0);
      }
      // The draws of one edit are made one by one, last argument first, so
      // that every compiler makes the same sequence.
      case 4: {
        const int how = Pick(3), node = AnyNode(L);
        return Did("JoinArcs", LayerEditSteps::JoinArcs(L, node, how, 0, nullptr, nullptr) > 0);
      }
      case 5: {
        // Declarators are evaluated from left to right, which call arguments are not. Both draws
        // may give the same node.
        const int keep = Pick(2), b = AnyNode(L), a = AnyNode(L);
        // Counts 0 as done, unlike the other edits, which need a result above 0.
        return Did("MergeNodes", L.MergeNodes(a, b, keep, 2) >= 0);
      }
      case 6: {
        const int flags = Pick(2) * 4;
        const _FPOINT to = GridPoint();
        const int node = AnyNode(L);
        return Did("MoveNode", LayerEditSteps::MoveNode(L, node, to, flags) > 0);
      }
      case 7: {
        const double dy = Pick(3) - 1.0, dx = Pick(3) - 1.0;
        return Did("MoveArc", L.MoveArc(AnyArc(L), dx, dy) > 0);
      }
      case 8: return Did("RemoveRepeatedVertices", LayerEditSteps::RemoveRepeatedVertices(L, AnyArc(L)) > 0);
      case 9: return Did("BuildNodeHash", L.BuildNodeHash(Pick(2), nullptr) > 0);
      default: return Did("MergeCoincidentNodes", LayerTopologySteps::MergeCoincidentNodes(L, nullptr, Pick(2), 2) > 0);
    }
  }

  // How often each edit did something.
  std::map<std::string, int> done;

private:
  // The name comes back even when nothing changed, so a failure message names the step that was
  // tried.
  std::string Did(const char* what, bool changed) {
    if (changed) ++done[what];
    return what;
  }
  _FPOINT GridPoint() { return RandomLayerDraws::GridPoint(6, true); }
  static _FPOINT Mid(const _FPOINT& a, const _FPOINT& b) {
    return _FPOINT((a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2);
  }
};

}  // namespace

TEST(LayerRandomEdits, EveryEditKeepsTheLinksWhole) {
  for (unsigned seed : {1u, 2u, 3u}) {
    KvtLayer L;
    RandomEdits edits(seed);
    for (int step = 0; step < 1500; ++step) {
      const std::string what = edits.Step(L);
      // Checked after each step, so a fault is pinned to the edit that caused it. Empty text means
      // that no fault was found.
      const std::string fault = LayerEditFault(L);
      ASSERT_EQ(fault, "") << "seed " << seed << ", step " << step << ": " << what;
    }
    // Guards against a run that ends with an empty layer, where the link check would have nothing
    // to look at.
    EXPECT_GT(L.CountArcs(), 0);
    std::string seen;
    for (const auto& [what, times] : edits.done) seen += what + " ";
    // Step can report ten different names, so each kind of edit must have changed something at
    // least once per seed.
    EXPECT_EQ(edits.done.size(), 10u) << "seed " << seed << ": " << seen;
  }
}
