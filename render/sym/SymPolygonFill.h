// Where copies of a polygon symbol go: a regular grid (STD), a staggered grid
// (CRS) or pseudo-random places (RND), each copy's box wholly inside the
// polygon; and the same over a legend cell without the inside test.
#pragma once

#include <functional>
#include <vector>

#include "util/HxRecords.h"

// The polygon a symbol fills, as the layout needs it.
struct SymFillArea {
  _FRECT box;            // the polygon's box
  _FPOINT inner;         // a point inside it
  double area = 0;       // holes subtracted (RND)
  double mmSquare = 1;   // one square millimetre of the sheet in map units (RND)
  std::function<bool(const _FPOINT&)> inside;
};

// Random candidates tried for one polygon at most.
constexpr int kSymMaxRandomCandidates = 100000;
// Distance tests of one random layout at most.
constexpr long long kSymMaxRandomTests = 10000000;

// The layout's positions (the array emptied first); their number. sx and sy
// are the spacings as map lengths (CRS already scaled), dx and dy the
// definition's DXY.
int PolSymbolPositions(const _FRECT& symbolBox, const SymFillArea& area, double dx, double dy, double sx, double sy,
                       int mode, std::vector<_FPOINT>& out);
int SampleSymbolPositions(const _FRECT& symbolBox, const _FRECT& cell, double dx, double dy, double sx, double sy,
                          double g, int mode, std::vector<_FPOINT>& out);
// The generator of the random layouts: state * 214013 + 2531011, 15 bits out.
class SymRandom {
public:
  int Next() {
    m_state = m_state * 214013u + 2531011u;
    return static_cast<int>((m_state >> 16) & 0x7FFF);
  }

private:
  uint32_t m_state = 1;
};
