// A long seeded sequence of random edits keeps the arc-node links whole.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "layer/KvtLayer.h"
#include "layer/LayerEditChecks.h"

namespace {

// Random edits on a small grid of positions, so that ends meet often.
class RandomEdits {
public:
  explicit RandomEdits(unsigned seed) : m_rng(seed) {}

  // One edit; its name for the failure message.
  std::string Step(KvtLayer& L) {
    switch (Pick(11)) {
      case 0:
      case 1: {
        std::vector<_FPOINT> v;
        const int n = 2 + Pick(4);
        for (int i = 0; i < n; ++i) v.push_back(GridPoint());
        if (Pick(5) == 0) v.back() = v.front();
        return Did("AddArc", L.AddArc(v.data(), n, 0) > 0);
      }
      case 2: return Did("DeleteArc", L.DeleteArc(AnyArc(L)) > 0);
      case 3: {
        const int arc = AnyArc(L);
        const _ARC* a = L.GetArc(arc);
        if (!a) return "SplitArc (none)";
        const int at = Pick(a->nAP);
        if (Pick(2)) {
          const _FPOINT p = Mid(a->AP[std::min(at, a->nAP - 2)], a->AP[std::min(at, a->nAP - 2) + 1]);
          return Did("SplitArc", L.SplitArc(arc, std::min(at, a->nAP - 2), &p, nullptr, Pick(16)) > 0);
        }
        return Did("SplitArc", L.SplitArc(arc, at, nullptr, nullptr, Pick(16)) > 0);
      }
      case 4: return Did("JoinArcs", L.JoinArcs(AnyNode(L), Pick(3), 0, nullptr, nullptr) > 0);
      case 5: return Did("MergeNodes", L.MergeNodes(AnyNode(L), AnyNode(L), Pick(2), 2) >= 0);
      case 6: return Did("MoveNode", L.MoveNode(AnyNode(L), GridPoint(), Pick(2) * 4) > 0);
      case 7: return Did("MoveArc", L.MoveArc(AnyArc(L), Pick(3) - 1.0, Pick(3) - 1.0) > 0);
      case 8: return Did("RemoveRepeatedVertices", L.RemoveRepeatedVertices(AnyArc(L)) > 0);
      case 9: return Did("BuildNodeHash", L.BuildNodeHash(Pick(2), nullptr) > 0);
      default: return Did("MergeCoincidentNodes", L.MergeCoincidentNodes(nullptr, Pick(2), 2) > 0);
    }
  }

  // How often each edit did something.
  std::map<std::string, int> done;

private:
  std::string Did(const char* what, bool changed) {
    if (changed) ++done[what];
    return what;
  }
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }
  _FPOINT GridPoint() { return _FPOINT(Pick(6), Pick(6), Pick(2)); }
  static _FPOINT Mid(const _FPOINT& a, const _FPOINT& b) {
    return _FPOINT((a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2);
  }
  // Any ID up to one past the count, dead ones included.
  int AnyArc(const KvtLayer& L) { return Pick(L.GetTableCount(KIND_ARC) + 2); }
  int AnyNode(const KvtLayer& L) { return Pick(L.GetTableCount(KIND_NODE) + 2); }

  std::mt19937 m_rng;
};

}  // namespace

TEST(LayerRandomEdits, EveryEditKeepsTheLinksWhole) {
  for (unsigned seed : {1u, 2u, 3u}) {
    KvtLayer L;
    RandomEdits edits(seed);
    for (int step = 0; step < 1500; ++step) {
      const std::string what = edits.Step(L);
      const std::string fault = LayerEditFault(L);
      ASSERT_EQ(fault, "") << "seed " << seed << ", step " << step << ": " << what;
    }
    EXPECT_GT(L.CountArcs(), 0);
    std::string seen;
    for (const auto& [what, times] : edits.done) seen += what + " ";
    EXPECT_EQ(edits.done.size(), 10u) << "seed " << seed << ": " << seen;
  }
}
