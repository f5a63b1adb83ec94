// The polygon scan converter: even-odd rasterisation of a point run into a
// 1-bit mask, and the search for a point inside a polygon (label points,
// polygon crops). A run may hold several rings: a vertex whose type byte is
// 1 is one at which the outline jumps (the first vertex of a hole, the vertex
// through which the outline returns to the outer ring), so the segment that
// ends at it is not an edge. With null type bytes the run is one ring that
// closes from its last point to its first.
#pragma once

#include <utility>
#include <vector>

#include "platform/win/WinTypes.h"
#include "util/HxRecords.h"

class PolyMask {
public:
  // The raster size limit comes from section "PolyMask", key "DD" (8192).
  PolyMask();
  ~PolyMask();
  PolyMask(const PolyMask&) = delete;
  PolyMask& operator=(const PolyMask&) = delete;

  // Rasterises the polygon (integer x, y pairs) into the caller's zeroed
  // mask of width x height pixels, rows top-down, each padded to 16 bits,
  // most significant bit first; a pixel whose centre is inside gets bit 1.
  // The two reserved pointers are unused (callers pass null). 1 when done,
  // 0 for fewer than 3 points, a bad size or a null buffer.
  int FillMask(const int* xy, const unsigned char* types, int count, int width, int height, unsigned char* mask,
               void* reserved1 = nullptr, void* reserved2 = nullptr);

  // A point inside the polygon at the set position: 0 automatic (the centre
  // of the longest inside span of the middle raster row, moving outwards
  // row by row), 1 to 9 the label alignment points of the polygon's box
  // (bit 0 centre horizontally, else bit 1 right, else left; bit 2 centre
  // vertically, else bit 3 bottom, else top; "top" is the smaller y), taken
  // as the inside point nearest to it. The search runs on a raster of 256
  // cells along the box's longer side at level 0, doubled per level and
  // bounded by the raster size limit; a non-zero `rasterSize` sets the cell
  // count instead. A clip box (x1, y1)-(x2, y2) limits the search. 1 and
  // the point on success; 0 for fewer than 3 points or when none is found.
  int FindInnerPoint(const _FPOINT* points, const unsigned char* marks, int count, _FPOINT* out,
                     const _FRECT* clip = nullptr, int rasterSize = 0);
  // The same, taking the centre of the box first when it is inside.
  int FindInnerPointFast(const _FPOINT* points, const unsigned char* marks, int count, _FPOINT* out,
                         const _FRECT* clip = nullptr, int rasterSize = 0);
  // An inside point of integer vertex pairs in the same integer grid; 0 for
  // 2 vertices or fewer or when none is found.
  int SearchMask(const int* xy, const unsigned char* types, int count, POINT* out, void* reserved = nullptr);

  // Position code 0 to 9 and level 0 to 10 of the inner-point search.
  void SetPosition(int position, int level);
  int GetPosition() const { return m_nPosition; }
  int GetLevel() const { return m_nLevel; }
  // The cell count that a search at the set level uses.
  int GetRasterSize() const;

  // One edge of the run, y0 < y1 (horizontal segments are no edges).
  struct Edge {
    double x0, y0, x1, y1;
  };
  // An edge crossing the current row of a fill: its crossing x, its start,
  // its slope dx/dy and where it ends.
  struct ActiveEdge {
    double x, x0, y0, k, y1;
  };

private:
  int Prepare(const _FPOINT* points, const unsigned char* marks, int count, const _FRECT* clip, double box[4]);
  int ClipBox(const _FRECT* clip, double box[4]) const;
  int Search(const double box[4], int cells, bool integerGrid, _FPOINT* out);

  int m_nPosition = 0;
  int m_nLevel = 0;
  int m_nMaxRaster = 8192;
  // Work buffers, kept between calls.
  std::vector<Edge> m_edges;
  std::vector<Edge> m_flats;
  std::vector<std::pair<double, double>> m_candidates;
  std::vector<double> m_xs;
  std::vector<ActiveEdge> m_activeEdges;
};

// The inner-point finder of the label pass: a scan converter held with its
// own level, answering positive with a point inside the polygon.
class KvtLayer;

class PolyMaskToPnt {
public:
  PolyMaskToPnt();
  ~PolyMaskToPnt();

  // Level of the raster search (0 to 10).
  void SetLevel(int level);
  // > 0 with a point inside the polygon at the position code, 0 otherwise.
  int InnerPoint(const _FPOINT* points, const unsigned char* marks, int count, int position, _FPOINT* out,
                 const _FRECT* clip = nullptr);
  // The same; the scales (grid steps per coordinate unit) and the layer ask
  // for nothing more than the search at the set level gives.
  int Run(const _FPOINT* points, const unsigned char* marks, int count, int position, _FPOINT* out,
          const _FRECT* clip, double xScale, double yScale, KvtLayer* layer);

private:
  int m_nLevel = 0;
  PolyMask m_mask;
};
