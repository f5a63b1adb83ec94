// The contour polyline builder of one level: segments arrive in any order
// and are chained as they come, each line growing from both ends and two
// lines joining when a segment links them. Points match within 1e-8.
#pragma once

#include <vector>

#include "util/HxRecords.h"

struct TinLine {
  int used = 0;
  // Read as the forward half from its last point back to its first, then
  // the backward half in order; the ends are the last point of each half.
  std::vector<_FPOINT> forward;
  std::vector<_FPOINT> backward;
};

class TinSegList {
public:
  int Alloc(int n);
  void FreeLines();
  void AddSegment(const _FPOINT segment[2]);
  int NewLine(const _FPOINT segment[2]);
  int ExtendLine(int line, const _FPOINT segment[2]);
  int JoinLines(int line1, int line2, const _FPOINT segment[2]);

  int GetCount() const { return static_cast<int>(m_lines.size()); }
  const TinLine& GetLine(int i) const { return m_lines[static_cast<size_t>(i)]; }
  // The points of a line in reading order.
  std::vector<_FPOINT> GetPoints(int i) const;

private:
  std::vector<TinLine> m_lines;
};

// 0 when |a - b| < 1e-8 + extra, else 1 when a > b, else -1.
int TinSegCompare(double a, double b, double extra);
int TinSegSamePoint(const _FPOINT& p, const _FPOINT& q);
