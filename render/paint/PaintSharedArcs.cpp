#include "render/paint/PaintSharedArcs.h"

#include <cstring>

namespace {
// The bits of a coordinate, with -0 taken as 0 so that equal values hash alike.
uint64_t CoordBits(double v) {
  const double w = v + 0.0;
  uint64_t bits;
  std::memcpy(&bits, &w, sizeof bits);
  return bits;
}

// One step of a sequence hash: the splitmix64 finaliser over the running value and the input.
uint64_t HashStep(uint64_t h, uint64_t v) {
  uint64_t z = h ^ (v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2));
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

bool SameVertex(const _FPOINT& a, const _FPOINT& b) { return a.x == b.x && a.y == b.y; }
}  // namespace

void PaintSharedArcs::Clear() {
  // Swapped out so that a large set gives its memory back.
  std::unordered_multimap<uint64_t, Entry>().swap(m_entries);
}

uint64_t PaintSharedArcs::GeometryHash(const FeatureArc& arc) {
  const int n = arc.points ? arc.count : 0;
  uint64_t forward = static_cast<uint64_t>(n), backward = forward;
  for (int i = 0; i < n; ++i) {
    const _FPOINT& f = arc.points[i];
    const _FPOINT& b = arc.points[n - 1 - i];
    forward = HashStep(HashStep(forward, CoordBits(f.x)), CoordBits(f.y));
    backward = HashStep(HashStep(backward, CoordBits(b.x)), CoordBits(b.y));
  }
  // A symmetric combination: either direction gives the same value.
  return forward + backward;
}

bool PaintSharedArcs::SameGeometry(const FeatureArc& a, const FeatureArc& b) {
  if (a.count != b.count || !a.points || !b.points) return false;
  const int n = a.count;
  bool same = true;
  for (int i = 0; i < n && same; ++i) same = SameVertex(a.points[i], b.points[i]);
  if (same) return true;
  for (int i = 0; i < n; ++i)
    if (!SameVertex(a.points[i], b.points[n - 1 - i])) return false;
  return true;
}

bool PaintSharedArcs::IsTakenByOther(const KvtLayer* layer, const FeatureArc& arc, Use use) const {
  if (m_entries.empty()) return false;
  const auto range = m_entries.equal_range(GeometryHash(arc));
  for (auto it = range.first; it != range.second; ++it) {
    const Entry& e = it->second;
    if (e.layer == layer || !(e.uses & use)) continue;
    FeatureArc other;
    if (ArcOf(e, other) && SameGeometry(other, arc)) return true;
  }
  return false;
}

void PaintSharedArcs::Remember(const KvtLayer* layer, int id, const FeatureArc& arc, Use use) {
  const uint64_t hash = GeometryHash(arc);
  const auto range = m_entries.equal_range(hash);
  for (auto it = range.first; it != range.second; ++it)
    if (it->second.layer == layer && it->second.id == id) {
      it->second.uses |= use;
      return;
    }
  if (m_entries.size() >= kMaxArcs) return;
  m_entries.emplace(hash, Entry{layer, id, use});
}
