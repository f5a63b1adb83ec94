// A warp through an exact map sampled on a grid: the source position of each
// output pixel centre is interpolated bilinearly between grid nodes, and the
// grid is made finer until interpolation puts no pixel more than a tolerance
// (in output pixels) from the exact map's answer; at one pixel a side every
// position is exact. Source positions are pixel edges (x right, y down), so
// pixel (i, j) covers [i, i + 1) x [j, j + 1).
#pragma once

#include <functional>
#include <memory>
#include <vector>

class KvtImage;

class WarpGrid {
public:
  // Output (x, y) to source (sx, sy); false where the map gives no source.
  using ExactMap = std::function<bool(double x, double y, double& sx, double& sy)>;

  // The grid over width x height output pixels; false for an empty output.
  bool Build(int width, int height, const ExactMap& map, double tolerance = 0.25);
  // The source position of the output point; false where the map gave none.
  bool At(double x, double y, double& sx, double& sy) const;
  // The spacing of the nodes in output pixels, and the largest error seen
  // at the spacing chosen (output pixels).
  int Step() const { return m_step; }
  double WorstError() const { return m_worst; }
  int Width() const { return m_width; }
  int Height() const { return m_height; }

private:
  struct Node {
    double sx = 0, sy = 0;
    bool ok = false;
  };
  bool Sample(int step, const ExactMap& map);
  double CheckError(const ExactMap& map) const;
  const Node& NodeAt(int i, int j) const { return m_nodes[static_cast<size_t>(j) * m_columns + i]; }

  int m_width = 0, m_height = 0, m_step = 0, m_columns = 0, m_rows = 0;
  double m_worst = 0;
  std::vector<Node> m_nodes;
  ExactMap m_exact;
};

// The source warped through the grid into grid.Width() x grid.Height()
// pixels, nearest pixel, at 24 bits (palette and bilevel sources are
// widened first); `outside` counts the output pixels with no source pixel,
// which are set to `fill` (a COLORREF) and marked 1 in `mask` when one is
// given (row by row from the top). Null when no memory is left.
std::unique_ptr<KvtImage> WarpImageByGrid(const KvtImage& source, const WarpGrid& grid, unsigned fill, int& outside,
                                          std::vector<unsigned char>* mask = nullptr);
