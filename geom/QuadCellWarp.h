// A table of cell pairs that warps points from a quadrilateral cell of one
// layer to the matching cell of another through the cells' vanishing points.
#pragma once

#include <vector>

#include "util/HxRecords.h"

// What the warp reads of a layer's mesh cells.
class CellLayer {
public:
  virtual ~CellLayer() = default;
  virtual int LastPolygonId() const = 0;
  // Signed boundary-arc IDs (positive: the arc runs forwards).
  virtual std::vector<int> BoundaryArcs(int polygon) const = 0;
  virtual bool ArcNodes(int arc, int& from, int& to) const = 0;
  // Position and the byte after the status byte (1 marks a cell corner).
  virtual bool Node(int node, _FPOINT& position, unsigned char& cornerByte) const = 0;
};

int CellCorners(const CellLayer& layer, int id, _FPOINT out[4]);
_FPOINT FootOnLine(const _FPOINT& p, const _FPOINT& a, const _FPOINT& b);
_FRECT QuadBounds(const _FPOINT q[4]);
double PointDistance(const _FPOINT& a, const _FPOINT& b);

class QuadCellWarp {
public:
  struct Entry {
    int status = 0;
    _FPOINT originA, originB;
    _FPOINT a[4], b[4];
    _FPOINT v1, v2;  // z 1 when valid
  };

  int AddCellPair(int id, const CellLayer* layerA, const CellLayer* layerB);
  void SetCell(int row, const _FPOINT A[4], const _FPOINT B[4]);
  int MapPoint(int row, const _FPOINT& p, _FPOINT& out) const;
  int MapPointInt(int row, const _FPOINT& p, _LPOINT& out) const;
  int Count() const { return static_cast<int>(entries.size()); }

private:
  std::vector<Entry> entries;
};
