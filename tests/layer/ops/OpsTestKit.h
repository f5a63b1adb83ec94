// Frames and small checks the whole-layer operation tests share.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "layer/mesh/MeshGrid.h"
#include "layer/topology/Topology.h"

// A frame of the type (1 plane, 2 degrees) over (x1, y1)-(x2, y2) with a fixed tolerance.
inline _COORDINFO OpsFrame(int type, double x1, double y1, double x2, double y2, double eps) {
  _COORDINFO c;
  std::memset(&c, 0, sizeof c);
  c.CoordType = static_cast<uint8_t>(type);
  c.JGD = 1;
  CoordInfoPoint* q = type == 2 ? c.DegQP : c.RectQP;
  q[0] = _FPOINT(x1, y1, 0);
  q[1] = _FPOINT(x1, y2, 0);
  q[2] = _FPOINT(x2, y2, 0);
  q[3] = _FPOINT(x2, y1, 0);
  c.Epsilon = eps;
  c.EpsilonFixed = 1;
  return c;
}
inline _COORDINFO OpsPlaneFrame(double x1, double y1, double x2, double y2, double eps = 1e-6) {
  return OpsFrame(1, x1, y1, x2, y2, eps);
}
inline _COORDINFO OpsDegFrame(double x1, double y1, double x2, double y2, double eps = 1e-9) {
  return OpsFrame(2, x1, y1, x2, y2, eps);
}
// A paper sheet of width x height mm at 1:scale from the world origin.
inline _COORDINFO OpsPaperFrame(double width, double height, double scale) {
  _COORDINFO c = OpsFrame(1, 0, 0, width * scale / 1000, height * scale / 1000, 1e-6);
  c.CoordType = 3;
  c.PaperSize.x = width;
  c.PaperSize.y = height;
  c.PaperScaleDenomi = scale;
  c.PaperResolution.x = c.PaperResolution.y = 1;
  return c;
}

// The text of a cell of the kind's table (links not followed).
inline std::u16string OpsCellText(const KvtLayer& layer, int kind, int field, int row) {
  char16_t buf[256] = {};
  layer.GetDb(kind)->GetText(field, row, buf, 255, 0);
  return buf;
}

// The centres of a layer's live mesh cells on the map, in table order.
inline std::vector<_FPOINT> OpsCellCentres(const KvtLayer& layer) {
  std::vector<_FPOINT> out;
  for (int i = 1; i <= layer.GetTableCount(KIND_MESH); ++i) {
    const _MESHCELL* c = layer.GetMeshCell(i);
    _FPOINT centre(0, 0, 0);
    if (c && c->column >= 0 && GetCellCentre(layer, *c, centre)) out.push_back(centre);
  }
  return out;
}

inline int OpsLiveCount(const KvtLayer& layer, int kind) {
  int n = 0;
  for (int i = 1; i <= layer.GetTableCount(kind); ++i) n += layer.IsLive(kind, i, 0) ? 1 : 0;
  return n;
}

// Shoelace area of a vertex run (closed or not).
inline double OpsRunArea(const _FPOINT* p, int n) {
  double s = 0;
  for (int i = 0; i < n; ++i) {
    const _FPOINT& a = p[i];
    const _FPOINT& b = p[(i + 1) % n];
    s += a.x * b.y - b.x * a.y;
  }
  return s / 2;
}

#include <random>

// A random rectangle with corners in [lo, hi] and at least `pad` across.
inline _FRECT OpsRandomRect(std::mt19937& rng, double lo, double hi, double pad) {
  std::uniform_real_distribution<double> u(lo, hi);
  double x1 = u(rng), x2 = u(rng), y1 = u(rng), y2 = u(rng);
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  return _FRECT(x1, y1, x2 + pad, y2 + pad);
}

// Two squares of side s side by side, (0, 0)-(s, s) and (s, 0)-(2s, s), as
// arc-node polygons over three arcs (the shared edge the third). 1 when built.
inline int OpsTwoSquares(KvtLayer& layer, double s) {
  LayerBuilder b(layer);
  b.Arc({{s, 0}, {0, 0}, {0, s}, {s, s}});
  b.Arc({{s, s}, {2 * s, s}, {2 * s, 0}, {s, 0}});
  b.Arc({{s, 0}, {s, s}});
  _POLBUILDSTAT st{};
  return BuildPolygons(layer, 0, 1, 1, &st, 1, nullptr);
}
