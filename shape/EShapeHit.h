// The hit search by position over an editing-shape document: the record of
// one search (ESFindByPos) that every element's HitTest works against, its
// hits (__FINDRES), and the vertex and segment rules the classes share.
#pragma once

#include <vector>

#include "platform/gdi/GdiTypes.h"
#include "shape/EShapeElm.h"

class KvtEShape;
class MapViewTransform;
class RenderParams;

// Hit kinds.
enum : int { kEShapeHitVertex = 1, kEShapeHitSegment = 2, kEShapeHitInside = 4 };

struct __FINDRES {
  int elm = 0;    // slot
  int index = 0;  // vertex or segment index
  int kind = 0;
  double dist = 0.0;
  _FPOINT pt;
};

class ESFindByPos {
public:
  ESFindByPos& Setup(const _FPOINT& position, const _FPOINT& tolerance, KvtEShape* doc, double scale, HDC dc,
                     int dpi, const MapViewTransform* view);

  int IsVertexPass() const { return pass & 1; }
  int IsSegmentPass() const { return (pass >> 1) & 1; }
  int IsInsidePass() const { return (pass >> 2) & 1; }
  int GetResultCount() const { return static_cast<int>(results.size()); }
  const __FINDRES& GetResult(int index) const { return results[static_cast<size_t>(index)]; }
  // Keeps the nearest vertex and segment hits (ties stay) and every inside hit.
  void AddHit(int index, int kind, double distance, const _FPOINT* point);

  // ---- the shared rules; each returns the kind it recorded, or 0 ----
  // The element's extent lies beyond an edge of the search box.
  bool Misses(const _FRECT& extent) const;
  int VertexRule(const _FPOINT* points, int count);
  // Segments (k, k + 1) of the outline, k from 0 to count - 2.
  int SegmentRule(const _FPOINT* points, int count);

  int slot = 0;
  _FPOINT pos;
  _FPOINT tolerance;
  int elliptic = 0;
  int pass = 0;
  double scale = 0.0;
  HDC dc = nullptr;
  int dpi = 96;
  KvtEShape* doc = nullptr;
  RenderParams* renderParams = nullptr;
  const MapViewTransform* view = nullptr;
  _FPOINT devicePos;
  _FRECT box;
  double meanRadius = 0.0, meanRadius2 = 0.0;
  double tx2 = 0.0, ty2 = 0.0;
  double best = 0.0;
  std::vector<__FINDRES> results;
};
