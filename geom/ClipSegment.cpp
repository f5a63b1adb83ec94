/*
 * Cuts a polyline to a box segment by segment and chains the visible parts into open pieces. Each
 * segment is clipped by outcodes, may be dropped for lying along a side, and then extends the last
 * piece of the list or starts a new one. That last piece is the only state carried between calls,
 * so segments must come in the polyline's order.
 */
#include "geom/ClipSegment.h"

#include <utility>

#include "geom/Outcode.h"
#include "geom/Tolerance.h"

// A segment near two sides, such as a short one at a corner, gets the first match in the order
// left, top, right, bottom.
int SegmentOnRectSide(const _FPOINT& a, const _FPOINT& b, const _FRECT& box, double tol) {
  if (WithinTol(a.x, box.x1, tol) && WithinTol(b.x, box.x1, tol)) return 1;
  if (WithinTol(a.y, box.y2, tol) && WithinTol(b.y, box.y2, tol)) return 2;
  if (WithinTol(a.x, box.x2, tol) && WithinTol(b.x, box.x2, tol)) return 3;
  if (WithinTol(a.y, box.y1, tol) && WithinTol(b.y, box.y1, tol)) return 4;
  return 0;
}

int RectCornerIndex(const _FPOINT& p, const _FRECT& box) {
  if (p.x == box.x1 && p.y == box.y1) return 1;
  if (p.x == box.x1 && p.y == box.y2) return 2;
  if (p.x == box.x2 && p.y == box.y2) return 3;
  if (p.x == box.x2 && p.y == box.y1) return 4;
  return 0;
}

namespace {

bool DroppedBySideFlags(const _FPOINT& a, const _FPOINT& b, const _FRECT& box, double tol, int flags) {
  int side = SegmentOnRectSide(a, b, box, tol);
  if ((flags & CLIP_DROP_LEFT_BOTTOM) && (side == 1 || side == 4)) return true;
  if ((flags & CLIP_DROP_TOP_RIGHT) && (side == 2 || side == 3)) return true;
  return false;
}

// Moves A onto the first box side its code names (left, right, below, above)
// and returns its new outcode.
unsigned MoveOntoBoundary(_FPOINT& A, const _FPOINT& B, unsigned code, const _FRECT& box) {
  if (code & OUTCODE_LEFT) {
    // y comes first because it needs the old A.x. From A (-2, 0) to B (2, 4) with x1 = 0 it
    // becomes 0 + 4 * 2 / 4 = 2. The two ends share no outcode bit here, so the divisor is not
    // zero.
    A.y += (B.y - A.y) * (box.x1 - A.x) / (B.x - A.x);
    A.x = box.x1;
  } else if (code & OUTCODE_RIGHT) {
    A.y += (B.y - A.y) * (box.x2 - A.x) / (B.x - A.x);
    A.x = box.x2;
  } else if (code & OUTCODE_BELOW) {
    A.x += (B.x - A.x) * (box.y1 - A.y) / (B.y - A.y);
    A.y = box.y1;
  } else if (code & OUTCODE_ABOVE) {
    A.x += (B.x - A.x) * (box.y2 - A.y) / (B.y - A.y);
    A.y = box.y2;
  }
  return PointOutcode(A, box);
}

}  // namespace

int ClipSegmentByOutcodes(_FPOINT& a, _FPOINT& b, const _FRECT& box, int maxMoves) {
  unsigned ca = PointOutcode(a, box), cb = PointOutcode(b, box);
  if (!(ca | cb)) return 1;
  if (ca & cb) return 0;
  // Works on copies, so a and b stay untouched when the answer is 0.
  _FPOINT A = a, B = b;
  int swaps = 0;
  for (int move = 0; move < maxMoves; ++move) {
    if (ca == 0) {
      std::swap(A, B);
      std::swap(ca, cb);
      ++swaps;
    }
    ca = MoveOntoBoundary(A, B, ca, box);
    if (!(ca | cb)) {
      // After an odd number of swaps A holds b's end, so the two go back crosswise to keep the
      // direction.
      if (swaps & 1) a = B, b = A;
      else a = A, b = B;
      return 1;
    }
    if (ca & cb) return 0;
  }
  return 0;
}

int ClipSegmentToRect(const _FPOINT& a, const _FPOINT& b, const _FRECT& box, HxPieceList& list, double tol,
                      int flags) {
  if (HxPointNear(a, b, tol)) return 0;
  unsigned ca = PointOutcode(a, box), cb = PointOutcode(b, box);
  if (ca == 0 && cb == 0) {
    if (DroppedBySideFlags(a, b, box, tol, flags)) return 0;
    if (list.empty()) {
      list.push_back({a, b});
      return 1;
    }
    std::vector<_FPOINT>& last = list.back();
    const _FPOINT& e = last.back();
    if (!(HxPointNear(e, a, tol) && RectCornerIndex(e, box) == 0)) last.push_back(a);
    last.push_back(b);
    return 1;
  }
  _FPOINT s = a, t = b;
  if (!ClipSegmentByOutcodes(s, t, box, 5)) return 0;
  // A segment that only touches a corner clips to a point and adds nothing.
  if (HxPointNear(s, t, tol)) return 0;
  if (DroppedBySideFlags(s, t, box, tol, flags)) return 0;
  if (list.empty()) {
    list.push_back({s, t});
    return 1;
  }
  std::vector<_FPOINT>& last = list.back();
  const _FPOINT& e = last.back();
  // A start away from the last piece's end, or an end exactly on a box corner, begins a new piece.
  if (HxPointNear(e, s, tol) && RectCornerIndex(e, box) == 0) last.push_back(t);
  else list.push_back({s, t});
  return 1;
}

int ClipPolylineToRect(const _FPOINT* points, int count, const _FRECT& box, HxPieceList& list, double tol,
                       int flags) {
  // The list is not emptied, so the first segment may extend a piece left by an earlier call, and
  // the result counts those pieces too.
  for (int i = 0; i + 1 < count; ++i) ClipSegmentToRect(points[i], points[i + 1], box, list, tol, flags);
  return static_cast<int>(list.size());
}
