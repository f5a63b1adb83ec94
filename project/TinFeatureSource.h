// TinFeatureSource: a triangulated network (KvtTin) read as a feature
// source: its triangles (kSourceTriangle) and points (kSourcePoint) inside a
// box, in the network's own frame. A triangle counts when it is not removed
// and its three corners are points of the network; its box is the stored
// one. It holds only the network it reads (not owned) and reads only const members.
#pragma once

#include "draw/FeatureSource.h"

class CoordInfo;
class KvtTin;
struct _TINTRI;

class TinFeatureSource final : public FeatureSource {
public:
  TinFeatureSource() = default;
  explicit TinFeatureSource(const KvtTin* tin) : m_tin(tin) {}

  // The drawings asked for: edges 1, flat triangles 2, heights 4; 0 when
  // there is no network, or no point table, or no drawing is asked for.
  int Display() const;
  // The frame the network's coordinates are in (null without a network),
  // and shown when a drawing is asked for.
  SourceInfo Describe() const override;
  // Triangles and points by ID (1 up); the live triangles those that count.
  int Count(int kind, FeatureCount what) const override;
  // The triangles that count (their corners the geometry) and the points.
  FeatureCursor Features(int kind, const _FRECT& box, unsigned fields) const override;
  const CoordInfo* Frame() const { return Describe().frame; }
  // The highest ID of the kind.
  int StoredCount(int kind) const;

  // A triangle that counts (see above); null otherwise.
  const _TINTRI* Triangle(int id) const;
  // Its corners, and whether the three lie at one height.
  bool Corners(int id, _FPOINT out[3]) const;
  bool IsFlat(int id) const;
  // Whether three heights count as one: each within 1e-10 of the next.
  static bool FlatCorners(const _FPOINT& p0, const _FPOINT& p1, const _FPOINT& p2);
  // A point of the network (1 to StoredCount(kSourcePoint)); null otherwise.
  const _FPOINT* NetPoint(int id) const;

private:
  int ElementBox(int kind, int id, _FRECT& box) const;
  const KvtTin* m_tin = nullptr;
};
