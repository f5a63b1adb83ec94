// What the layer covers read of a vector layer: counts, live and selected
// flags, boxes, positions and arc vertices of its elements (IDs 1..count),
// its frame's extent and tolerance, and its polygon-at-point descents.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/win/WinTypes.h"
#include "util/HxRecords.h"

enum CoverKind : int { COVER_ARCS = 1, COVER_NODES = 2, COVER_POLYGONS = 3, COVER_POINTS = 4 };

class CoverLayer {
public:
  virtual ~CoverLayer() = default;
  virtual int Count(int kind) const = 0;
  virtual bool IsLive(int kind, int id) const = 0;     // status 1
  virtual bool IsSelected(int kind, int id) const = 0;  // flags bit 0
  virtual int PolygonParent(int id) const = 0;          // PAR
  virtual _FRECT Box(int kind, int id) const = 0;       // arcs and polygons
  virtual _FPOINT Position(int kind, int id) const = 0;  // points and nodes
  virtual std::vector<_FPOINT> ArcVertices(int id) const = 0;
  // Extent of the live elements of a kind (the selected ones only when asked).
  virtual _FRECT GetExtent(int kind, int selectedOnly) const = 0;
  virtual _FRECT FrameBounds() const = 0;  // CoordInfo::GetBounds
  virtual double Epsilon() const = 0;      // CoordInfo::GetEpsilon
  virtual int IsSamePoint(const _FPOINT& p, const _FPOINT& q) const = 0;
  // The child list of polygon record 0.
  virtual std::vector<int> TopLevelPolygons() const = 0;
  virtual int FindPolAtPointFrom(const _FPOINT& p, int polygon, int options) = 0;
  virtual int FindPolAtPointMarked(const _FPOINT& p, int polygon, int options, const BYTE* flags) = 0;
};

// A layer the covers can fill with arcs (for the arc pieces).
class EditableCoverLayer : public CoverLayer {
public:
  // A new live arc of that many vertices without end nodes or attribute row; its ID.
  virtual int NewArc(int status, int vertexCount, int fromNode, int toNode, int row) = 0;
  virtual void SetArcVertices(int id, const std::vector<_FPOINT>& vertices) = 0;
  virtual void BuildNodeHash(int mode) = 0;
  virtual void UpdateAllBounds() = 0;
};

// Makes a new, empty layer with a copy of the source's frame.
using CoverLayerFactory = std::function<std::unique_ptr<EditableCoverLayer>(const CoverLayer& source)>;
