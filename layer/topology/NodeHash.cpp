#include "layer/topology/NodeHash.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace {

constexpr int kFirstBuckets = 4096;
constexpr int kStopDoubling = 60000;  // doubling stops once above this

}  // namespace

void LayerNodeHash::Init(int buckets, double tolerance, double scale) {
  m_buckets.assign(static_cast<size_t>(std::max(1, buckets)), {});
  m_tolerance = tolerance;
  m_scale = scale;
}

void LayerNodeHash::AddUnique(const _FPOINT& p, int id) {
  std::vector<int>& b = Bucket(p);
  if (std::find(b.begin(), b.end(), id) == b.end()) b.push_back(id);
}

int LayerNodeHash::BucketsFor(int arcs) {
  int b = kFirstBuckets;
  while (b < arcs / 10 && b <= kStopDoubling) b *= 2;
  return b;
}

// The coordinate snapped to the tolerance grid (halves away from zero),
// raised by one unit in the last place (away from zero) when not integral so
// that a product just below a half rounds like the half, then scaled and
// rounded to an integer.
int LayerNodeHash::Coord(double v) const {
  const double t = m_tolerance;
  double snapped = v;
  if (t > 0 && std::isfinite(v / t) && std::fabs(v / t) < 9e18) {
    const double q = v / t;
    snapped = static_cast<double>(static_cast<int64_t>(q < 0 ? q - 0.5 : q + 0.5)) * t;
    // The next double away from zero: one more in the magnitude's bits
    // (the snapped value is finite and not zero here).
    if (snapped != std::trunc(snapped)) snapped = std::bit_cast<double>(std::bit_cast<uint64_t>(snapped) + 1);
  }
  return HxRound(snapped * m_scale);
}

size_t LayerNodeHash::Index(const _FPOINT& p) const {
  const int64_t key = static_cast<int64_t>(Coord(p.x)) + Coord(p.y);
  return static_cast<size_t>(static_cast<uint64_t>(key) & (m_buckets.size() - 1));
}
