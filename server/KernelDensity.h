// Kernel density on a regular grid: the sum over weighted points of a
// kernel of their distance from each cell centre, and its colouring between
// two colours through hue, saturation and value.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/win/WinTypes.h"
#include "util/HxRecords.h"

// Kernel types: 0 quartic, 1 linear, 2 Gaussian, any other uniform.
// d2 is the squared distance, h the bandwidth.
double KernelDensityWeight(int kernel, double d2, double h);

struct DensityPoint {
  _FPOINT pos;
  double weight = 0;
};

struct DensityGrid {
  int nX = 0, nY = 0;
  double x1 = 0, y1 = 0, dx = 0, dy = 0;
  std::vector<double> cells;  // row i (from the lower edge), column j: cells[i * nX + j]
  _FPOINT Centre(int j, int i) const { return _FPOINT(x1 + dx * j + dx * 0.5, y1 + dy * i + dy * 0.5); }
};

// Squared ground distance between a point and a cell centre (layers in
// degrees measure in metres); null: the plane distance in the grid's units.
using DensityDistance2 = std::function<double(const _FPOINT& point, const _FPOINT& centre)>;

// A grid of nX x nY cells over the extent (0 cells when it cannot be had).
DensityGrid MakeDensityGrid(const _FRECT& extent, int nX, int nY);
// Adds each point's kernel weights to the cells within its window: bx and
// by are the bandwidth in grid units along x and y, h in the distance's
// units. Points of weight 0 are skipped.
void AccumulateDensity(DensityGrid& grid, const std::vector<DensityPoint>& points, int kernel, double h, double bx,
                       double by, const DensityDistance2& distance2);
// The colour of every cell (RGB bytes, rows from the lower edge): t runs
// from 0 at the lowest density to 1 at the highest; equal densities take
// the lowest colour.
std::vector<uint8_t> DensityColours(const DensityGrid& grid, COLORREF low, COLORREF high);
