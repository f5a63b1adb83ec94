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
  // The frame the network's coordinates are in; null without a network.
  const CoordInfo* Frame() const override;

  int Shown() const override { return Display() != 0; }
  int StoredCount(int kind) const override;
  int ElementCount(int kind, int raw) const override;
  int ElementBox(int kind, int id, _FRECT& box) const override;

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
  const KvtTin* m_tin = nullptr;
};
