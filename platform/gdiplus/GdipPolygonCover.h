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

  // Benchmarks: every paint of this thread's covers kept (its edges, rule,
  // colour and box) while a recording is set, to be painted again alone.
  struct Recorded {
    std::vector<GdipCairoEdge> edges;
    bool bNonZero = true;
    uint32_t pixel = 0;
    GdipPixelBox box;
  };
  static void RecordForBench(std::vector<Recorded>* into);

  // An edge on its way down the rows. Its x at the sample row, half a
  // cell on, is cell + (rem + dy) / dy with rem in [-dy, 0): cell is the
  // column of grid cells the edge is counted in there. Its step a sample
  // row is a quotient and a remainder in [0, dy) against dy.
  struct Edge {
    int32_t cell;
    int32_t heightLeft;
    int64_t rem;
    int32_t stepQ;
    int16_t dir;
    bool vertical;
    int64_t stepR;
    int64_t dy;

    void Step(int32_t byQ, int64_t byR) {
      cell += byQ;
      rem += byR;
      // Past the next whole unit: on by one (without a branch, as the
      // carries come unforeseen).
      const int64_t carry = ~(rem >> 63);
      cell += int32_t(carry & 1);
      rem -= dy & carry;
    }
    void Step() { Step(stepQ, stepR); }
    // Down a whole pixel row: the step of kRows sample rows.
    template <int kRows>
    void FullStep(int32_t& q, int64_t& r) const {
      r = kRows * stepR;
      q = int32_t(uint32_t(stepQ) * uint32_t(kRows));
      if (r >= dy) {
        const int64_t whole = r / dy;
        q = int32_t(uint32_t(q) + uint32_t(whole));
        r -= whole * dy;
      }
    }
    template <int kRows>
    void FullStep() {
      int32_t q;
      int64_t r;
      FullStep<kRows>(q, r);
      Step(q, r);
    }
    // Its x as a whole grid unit and a remainder in [0, dy).
    void Exact(int32_t& q, int64_t& r) const {
      r = rem + dy / 2;
      q = cell;
      if (r < 0) --q, r += dy;
    }
  };
  // An edge of the sample row: its cell there and which of the box's edges
  // it is. While the edge is in the row its own cell lags behind this one
  // (a whole row's step takes it from here and gives it back).
  struct Active {
    // Left unset where the lists grow: every place is written before it is read.
    Active() {}
    Active(int32_t c, uint32_t e) : cell(c), edge(e) {}
    int32_t cell;
    uint32_t edge;
  };

 private:
  struct CellSum {
    int16_t area, height;
  };
  // A pixel row's cell sums as they are added: the cells of the box's
  // columns, the columns touched, the heights left of the box. Copied into
  // a function's locals while it adds to them.
  struct RowSums {
    CellSum* cells = nullptr;
    uint64_t* touched = nullptr;  // a bit a cell
    int x0 = 0;
    unsigned width = 0;
    int leftHeight = 0;

    void Add(int ix, int area, int height) {
      const int i = ix - x0;
      if (unsigned(i) >= width) [[unlikely]] {
        if (i < 0) leftHeight += height;
        return;
      }
      CellSum& c = cells[i];
      c.area = int16_t(uint16_t(uint16_t(c.area) + uint16_t(area)));
      c.height = int16_t(uint16_t(uint16_t(c.height) + uint16_t(height)));
      touched[i >> 6] |= uint64_t(1) << (i & 63);
    }
    // A span of a sample row: its two ends into their cells (an empty span
    // adds nothing to a cell's sums, nor does a span within one cell differ
    // from its ends added one by one).
    void Span(int x1, int x2) {
      Add(x1 >> 8, 2 * (x1 & 255), 1);
      Add(x2 >> 8, -2 * (x2 & 255), -1);
    }
  };

  // An edge into m_edges (none where it crosses no sample row of [ymin, ymax)),
  // counted in subStart by the sample row it starts in.
  void AddEdge(const GdipCairoEdge& e, int ymin, int ymax, int* subStart);
  void MergeInto(uint32_t first, size_t nb, bool bNonZero);
  bool CanDoFullRow();
  // The sample rows from sub on, one by one, until end, the edges run out
  // or two alone are left that open and close; the sample row after the
  // last one done.
  int SubRows(int sub, int end, unsigned mask);
  template <unsigned mask>
  int SubRowsOf(int sub, int end);
  int TwoEdgeSubRows(int sub, int end, unsigned mask);
  void FullRow(unsigned mask);
  void RenderEdge(Edge& e, int sign);
  void Cell(int ix, int area, int height) { m_sums.Add(ix, area, height); }
  void Blit(uint32_t pixel, const GdipPixelBox& box, int y, int h);

  std::vector<Edge> m_edges;
  std::vector<int> m_edgeSub;  // the sample row each starts in, from the box's top
  std::vector<int> m_subStart, m_fill;  // where each sample row's edges start in m_bySub
  std::vector<uint32_t> m_bySub;        // m_edges' places by the sample row they start in
  std::vector<Active> m_active;  // the edges crossing the sample row, in cairo's order
  std::vector<Active> m_merged, m_scratch;
  std::vector<CellSum> m_cells;     // the cells of a pixel row, per column of the box
  std::vector<uint64_t> m_touched;  // which of them the row touched
  RowSums m_sums;
  int m_xminPx = 0, m_widthPx = 0;  // the box's columns
  int m_xmin = 0, m_xmax = 0, m_ymin = 0, m_ymax = 0;  // in grid units
  int m_minHeight = 0;
  bool m_bVertical = true;
  bool m_bStepped = false;
  bool m_bBroken = false;
};

}  // namespace Gdiplus
