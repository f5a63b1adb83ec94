// A polygon of cairo's edges painted in one opaque colour onto 32-bit
// pixels, pixel for pixel as cairo 1.16's antialiased scan converter covers
// it (a grid of 256 x 15 samples a pixel, whole pixel rows stepped at once
// where no edge starts, ends or crosses in them) and as its image
// compositor lays an opaque colour over a pixel by its coverage.
#pragma once

#include <climits>
#include <cstdint>
#include <vector>

#include "platform/gdiplus/GdipCairoPrivate.h"

namespace Gdiplus {

// The pixels a paint may touch and where they are: rows [y0, y1) and
// columns [x0, x1) of 32-bit pixels, stride bytes a row.
struct GdipPixelBox {
  uint8_t* data = nullptr;
  int stride = 0;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Working memory of the cover, kept between paints.
class GdipPolygonCover {
 public:
  // Paints the edges (cairo's polygon) inside the box with pixel (0xAARRGGBB,
  // alpha 0xFF), nonzero winding or even-odd. With a broken cover (tests
  // only), each partly covered pixel is off by one.
  void Paint(const GdipCairoEdge* edges, int count, bool bNonZero, uint32_t pixel, const GdipPixelBox& box);
  void BreakForTest(bool b) { m_bBroken = b; }

  // An edge on its way down the rows: its x on the grid as a quotient and
  // a remainder against its dy, and its steps a sample row and a pixel row.
  struct Edge {
    int ytop;
    int heightLeft;
    int dir;
    int cell;
    int32_t xq, stepQ, fullQ;
    int64_t xr, stepR, fullR;
    int64_t dy;

    void Normalise(int32_t& q, int64_t& r) const {
      if (r < 0) {
        --q;
        r += dy;
      } else if (r >= dy) {
        ++q;
        r -= dy;
      }
    }
    void Advance(int32_t byQ, int64_t byR) {
      if (dy == 0) return;
      xq += byQ;
      xr += byR;
      Normalise(xq, xr);
      cell = xq + (xr >= dy / 2);
    }
  };

 private:
  void AddEdge(const GdipCairoEdge& e);
  void MergeInto(std::vector<Edge*>& bucket);
  bool CanDoFullRow();
  void SubRow(unsigned mask);
  void FullRow(unsigned mask);
  void RenderEdge(Edge& e, int sign);
  void AddSubspan(int x1, int x2);
  void Cell(int ix, int area, int height);
  void Blit(uint32_t pixel, const GdipPixelBox& box, int y, int h);

  std::vector<Edge> m_edges;
  std::vector<int> m_rowStart, m_fill;  // where each pixel row's edges start in m_byRow
  std::vector<Edge*> m_byRow;           // the edges by the row they start in
  std::vector<Edge*> m_active;          // the edges crossing the sample row, in cairo's order
  std::vector<Edge*> m_merged, m_scratch;
  std::vector<Edge*> m_sub[15];
  std::vector<int16_t> m_area,
      m_height;                     // the cells of a pixel row, per column of the box
  int m_leftHeight = 0;             // heights of cells left of the box
  std::vector<int> m_touched;       // the cells touched this row
  int m_xminPx = 0, m_widthPx = 0;  // the box's columns
  bool m_anyCell = false;
  int m_xmin = 0, m_xmax = 0, m_ymin = 0, m_ymax = 0;  // in grid units
  int m_minHeight = 0;
  bool m_bVertical = true;
  bool m_bBroken = false;
};

}  // namespace Gdiplus
