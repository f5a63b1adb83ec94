// libFuzzer harness of the polygon validity check and of an operation fed
// the rings: the bytes become up to four rings (mode 0: small integer
// coordinates, where touches and collinear sides are common; mode 1: raw
// doubles, not-a-number and infinities included). The check gives the same
// verdict for the rings walked backwards and from another start, and the
// rings as the arcs of a layer go through the union and the cut by the
// first ring without a crash.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "geom/PolygonValidity.h"
#include "layer/KvtLayer.h"
#include "layer/ops/Union.h"
#include "layer/ops/WholeLayerOps.h"
#include "layer/topology/Topology.h"

namespace {

std::vector<std::vector<_FPOINT>> ReadRings(const kvtfuzz::Input& in) {
  std::vector<std::vector<_FPOINT>> rings;
  size_t at = 0;
  auto byte = [&]() -> int { return at < in.size ? in.data[at++] : -1; };
  const int count = byte();
  if (count < 0) return rings;
  for (int r = 0; r < 1 + count % 4; ++r) {
    const int n = byte();
    if (n < 0) break;
    std::vector<_FPOINT> ring;
    for (int k = 0; k < n % 12; ++k) {
      if (in.mode == 0) {
        const int x = byte(), y = byte();
        if (y < 0) break;
        ring.emplace_back(static_cast<double>(x % 16), static_cast<double>(y % 16));
      } else {
        double xy[2];
        if (at + sizeof xy > in.size) break;
        std::memcpy(xy, in.data + at, sizeof xy);
        at += sizeof xy;
        ring.emplace_back(xy[0], xy[1]);
      }
    }
    if (!ring.empty()) ring.push_back(ring.front());
    rings.push_back(std::move(ring));
  }
  return rings;
}

PolygonRings AsPolygon(const std::vector<std::vector<_FPOINT>>& rings) {
  PolygonRings p;
  p.shell = rings[0];
  p.holes.assign(rings.begin() + 1, rings.end());
  return p;
}

// The ring walked backwards from its second vertex.
std::vector<_FPOINT> Turned(const std::vector<_FPOINT>& ring) {
  if (ring.size() < 3) return ring;
  std::vector<_FPOINT> out(ring.begin() + 1, ring.end());
  out.push_back(out.front());
  std::reverse(out.begin(), out.end());
  return out;
}

_COORDINFO PlaneFrame() {
  _COORDINFO c;
  std::memset(&c, 0, sizeof c);
  c.CoordType = 1;
  c.JGD = 1;
  c.RectQP[0] = _FPOINT(0, 0, 0);
  c.RectQP[1] = _FPOINT(0, 16, 0);
  c.RectQP[2] = _FPOINT(16, 16, 0);
  c.RectQP[3] = _FPOINT(16, 0, 0);
  c.Epsilon = 1e-9;
  c.EpsilonFixed = 1;
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kvtfuzz::Input in = kvtfuzz::Split(data, size, 2);
  if (in.mode < 0) return 0;
  const std::vector<std::vector<_FPOINT>> rings = ReadRings(in);
  if (rings.empty()) return 0;
  const PolygonRings polygon = AsPolygon(rings);
  const PolygonFaultReport verdict = CheckPolygonValidity(polygon);
  PolygonRings turned;
  turned.shell = Turned(polygon.shell);
  for (const auto& h : polygon.holes) turned.holes.push_back(Turned(h));
  if (CheckPolygonValidity(turned).Valid() != verdict.Valid()) std::abort();
  std::vector<PolygonRings> parts;
  for (const auto& r : rings) parts.push_back({r, {}});
  CheckPolygonSetValidity(parts);
  // The layer path only on the grid: its coordinates are finite and small.
  if (in.mode != 0) return 0;
  KvtLayer layer;
  layer.SetCoordInfo(PlaneFrame());
  for (const auto& r : rings)
    if (r.size() >= 2) layer.AddArc(r.data(), static_cast<int>(r.size()), 0);
  _POLBUILDSTAT st{};
  BuildPolygons(layer, 0, 1, 1, &st, 0x40000001u, nullptr);
  std::unique_ptr<KvtLayer> u(UnionLayerPolygons(layer, 0, nullptr));
  if (rings[0].size() >= 4) std::unique_ptr<KvtLayer> cut = CutByPolygon(layer, rings[0], 0, 0);
  return 0;
}
