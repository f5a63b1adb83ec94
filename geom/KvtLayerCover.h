// Covers filled from the elements of one vector layer, answering the
// polygon at a point and the nearest arc, point or node. Ids are element IDs.
#pragma once

#include <utility>
#include <vector>

#include "geom/CoverLayer.h"
#include "geom/HxCover.h"
#include "geom/HxCoverQuad.h"

class KvtLayerCoverQuad : public HxCoverQuad {
public:
  KvtLayerCoverQuad& Build(CoverLayer* layer, int kind, int selectedOnly);
  KvtLayerCoverQuad& BuildPolygons(CoverLayer* layer, int selectedOnly) { return Build(layer, COVER_POLYGONS, selectedOnly); }
  KvtLayerCoverQuad& BuildArcs(CoverLayer* layer, int selectedOnly) { return Build(layer, COVER_ARCS, selectedOnly); }
  KvtLayerCoverQuad& BuildNodes(CoverLayer* layer, int selectedOnly) { return Build(layer, COVER_NODES, selectedOnly); }
  KvtLayerCoverQuad& BuildPoints(CoverLayer* layer, int selectedOnly) { return Build(layer, COVER_POINTS, selectedOnly); }
  int IsKind(int k) const { return kind == k ? 1 : 0; }
  // The flag array when it holds more than n bytes, else null.
  std::vector<BYTE>* GetFlagBuffer(int n);

  using HxCoverQuad::SearchPoint;
  // buffer null: the flag array. A polygon ID > 0, or 0.
  int SearchPoint(const _FPOINT& p, int options) { return SearchPoint(p, nullptr, options); }
  int SearchPoint(const _FPOINT& p, std::vector<BYTE>* buffer, int options);
  // direction (x, y unit vector) or null; its z receives the weighted distance.
  int NearestArc(const _FPOINT& p, double hx, double hy) { return NearestArc(p, hx, hy, nullptr, nullptr, nullptr); }
  int NearestArc(const _FPOINT& p, double hx, double hy, std::vector<BYTE>* buffer, _FPOINT* direction,
                 _FPOINT* nearest);
  int ArcsNear(const _FPOINT& p, double hx, double hy, std::vector<BYTE>* buffer, const _FPOINT* direction,
               std::vector<std::pair<int, double>>& pairs);
  int NearestPoint(const _FPOINT& p, double hx, double hy, std::vector<BYTE>* buffer = nullptr);
  int NearestNode(const _FPOINT& p, double hx, double hy, std::vector<BYTE>* buffer = nullptr);
  int FindNode(const _FPOINT& p, std::vector<BYTE>* buffer = nullptr);

private:
  std::vector<BYTE>& Buffer(std::vector<BYTE>* given, int count);
  template <typename Visit>
  void ForEachArcSegmentNear(const _FPOINT& p, double hx, double hy, std::vector<BYTE>* buffer, Visit visit);
  int NearestPosition(int kind, const _FPOINT& p, double hx, double hy, std::vector<BYTE>* buffer);

  CoverLayer* layer = nullptr;
  std::vector<BYTE> flagArray;
  int kind = 0;
};

class KvtLayerCover : public HxCover {
public:
  void BuildPolygons(CoverLayer* layer, int limit) { Build(layer, COVER_POLYGONS, limit); }
  void BuildArcs(CoverLayer* layer, int limit) { Build(layer, COVER_ARCS, limit); }
  void BuildPoints(CoverLayer* layer, int limit) { Build(layer, COVER_POINTS, limit); }
  int FindPolygon(const _FPOINT& p, std::vector<BYTE>* buffer, int options);
  // A new owned layer of the source's live arcs cut into pieces of at most
  // maxVertices vertices (sharing their joints), with its arcs indexed.
  EditableCoverLayer* BuildArcPieces(const CoverLayer& source, int maxVertices, const CoverLayerFactory& make);

private:
  void Build(CoverLayer* layer, int kind, int limit);

  CoverLayer* layer = nullptr;
  std::unique_ptr<EditableCoverLayer> ownedLayer;
  std::vector<BYTE> flagArray;
};

class KvtLayerCoverQuadP : public HxCoverQuadP {
public:
  void SetLayer(CoverLayer* l, int count);
  void BuildPoints(CoverLayer* layer, int selectedOnly) { Build(layer, COVER_POINTS, selectedOnly); }
  void BuildNodes(CoverLayer* layer, int selectedOnly) { Build(layer, COVER_NODES, selectedOnly); }
  int NearestPoint(const _FPOINT& p, double hx, double hy) { return Nearest(COVER_POINTS, p, hx, hy); }
  int NearestNode(const _FPOINT& p, double hx, double hy) { return Nearest(COVER_NODES, p, hx, hy); }

private:
  void Build(CoverLayer* layer, int kind, int selectedOnly);
  int Nearest(int kind, const _FPOINT& p, double hx, double hy);

  CoverLayer* layer = nullptr;
  std::vector<BYTE> flagArray;
};
