// The position hash of the node rebuild: node IDs bucketed by the snapped
// position of their point, so that arc ends find the node they lie on in
// about constant time. It lives for one operation.
#pragma once

#include <cstddef>
#include <vector>

#include "util/HxRecords.h"

class LayerNodeHash {
public:
  // `buckets` a power of two; positions are snapped to the tolerance and
  // scaled by `scale` (36000 for degrees, 100 otherwise) before hashing.
  void Init(int buckets, double tolerance, double scale);
  int GetBucketCount() const { return static_cast<int>(m_buckets.size()); }
  bool IsEmpty() const { return m_buckets.empty(); }
  std::vector<int>& Bucket(const _FPOINT& p) { return m_buckets[Index(p)]; }
  const std::vector<int>& Bucket(const _FPOINT& p) const { return m_buckets[Index(p)]; }
  const std::vector<std::vector<int>>& Buckets() const { return m_buckets; }
  // For a hash whose buckets are all empty: new tolerance and scale, the
  // buckets kept as they are.
  void Retune(double tolerance, double scale) {
    m_tolerance = tolerance;
    m_scale = scale;
  }
  // Empties p's bucket.
  void ClearAt(const _FPOINT& p) { m_buckets[Index(p)].clear(); }
  // Appends the ID to p's bucket unless it is there already.
  void AddUnique(const _FPOINT& p, int id);
  void Clear() { m_buckets.clear(); }

  // The bucket count of a rebuild over `arcs` arcs: 4096, doubled while
  // below a tenth of the arc count, at most 65536.
  static int BucketsFor(int arcs);

private:
  size_t Index(const _FPOINT& p) const;
  int Coord(double v) const;

  std::vector<std::vector<int>> m_buckets;
  double m_tolerance = 0;
  double m_scale = 100;
};
