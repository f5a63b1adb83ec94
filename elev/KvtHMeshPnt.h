// KvtHMeshPnt: a grid made from the points of a vector layer, one cell a
// point's height (its z or a field of its record), with value ranges that
// mark a cell as having no data or as absent, and an optional fill of single
// gaps between two heights.
#pragma once

#include <memory>

#include "elev/KvtHMesh.h"

class KvtLayer;

// Bit 0 of the build flags: fill single gaps from their two neighbours.
constexpr int kHMeshPntFillGaps = 1;

class KvtHMeshPnt : public KvtHMesh {
public:
  KvtHMeshPnt();
  ~KvtHMeshPnt() override;

  // Bins the live points of the layer into cells of cellWidth x cellHeight
  // over their bounds widened by half a cell; a point's value is its z when
  // field is below 0, else that field of its point record. 1, or 0 when the
  // points span nothing, the grid is too large or memory cannot be had.
  int Build(KvtLayer* layer, double cellWidth, double cellHeight, int field, int flags);

  // Values within a range (inclusive) mark their cell: no data, then absent.
  int m_bNoDataRange = 1;
  double m_fNoDataMin = -10000.0;
  double m_fNoDataMax = -9999.0;
  int m_bAbsentRange = 1;
  double m_fAbsentMin = -20000.0;
  double m_fAbsentMax = -19999.0;
};

// A new grid built from the layer's points, or null when the build fails.
std::unique_ptr<KvtHMeshPnt> NewHMeshFromPoints(KvtLayer* layer, double cellWidth, double cellHeight, int field,
                                                int flags);
