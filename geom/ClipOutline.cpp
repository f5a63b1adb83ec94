// The outline of a polygon inside a box as open pieces: the clipped ring is
// split at its runs along the box, runs covered twice cancel, and the
// remaining runs and pieces are joined end to end.
#include <algorithm>
#include <cmath>

#include "geom/ClipPolygon.h"
#include "geom/ClipSegment.h"

namespace {

// An absolute distance for coordinates; CancelDoubledRuns also uses it as slack on positions
// measured as fractions of a run.
constexpr double kEps = 1e-13;

using Piece = std::vector<_FPOINT>;
struct Border {
  _FPOINT a, b;
};

inline bool Near(const _FPOINT& p, const _FPOINT& q) { return HxPointNear(p, q, kEps) != 0; }

// Splits the clipped ring at the segments lying along the box.
void SplitAtBorder(const Piece& C, const _FRECT& box, HxPieceList& list) {
  // C must be closed and hold at least two points, so last is its number of segments. A ring p q r
  // s p with q-r on the box gives the pieces p q and r s p, which the caller joins again at p.
  Piece R;
  size_t last = C.size() - 1;
  for (size_t i = 0; i < last; ++i) {
    if (SegmentOnRectSide(C[i], C[i + 1], box, kEps) == 0) {
      R.push_back(C[i]);
      if (i + 1 == last) {
        R.push_back(C[i + 1]);
        list.push_back(R);
        R.clear();
      }
    } else if (!R.empty()) {
      R.push_back(C[i]);
      list.push_back(R);
      R.clear();
    }
  }
  if (list.empty() && !R.empty()) list.push_back(R);
}

// Cancels stretches of the box side that two border runs cover twice.
void CancelDoubledRuns(std::vector<Border>& borders) {
  for (size_t k = borders.size(); k-- > 0;) {
    for (size_t m = borders.size(); m-- > 0;) {
      if (k == m) continue;
      Border& K = borders[k];
      Border& M = borders[m];
      bool kh = std::fabs(K.a.y - K.b.y) <= kEps, mh = std::fabs(M.a.y - M.b.y) <= kEps;
      bool kv = std::fabs(K.a.x - K.b.x) <= kEps, mv = std::fabs(M.a.x - M.b.x) <= kEps;
      double u, v;
      if (kh && mh && std::fabs(K.a.y - M.a.y) <= kEps && M.b.x != M.a.x) {
        // Places K's ends along M, 0 at M.a and 1 at M.b. With M from 0 to 10 and K from 7 to 3, u
        // is 0.7 and v is 0.3, so nearEnd is 3 and farEnd is 7: K becomes 0 to 3, M becomes 7 to
        // 10, and the shared 3 to 7 is gone.
        u = (K.a.x - M.a.x) / (M.b.x - M.a.x);
        v = (K.b.x - M.a.x) / (M.b.x - M.a.x);
      } else if (kv && mv && std::fabs(K.a.x - M.a.x) <= kEps && M.b.y != M.a.y) {
        u = (K.a.y - M.a.y) / (M.b.y - M.a.y);
        v = (K.b.y - M.a.y) / (M.b.y - M.a.y);
      } else {
        continue;
      }
      auto inRange = [](double w) { return w > -kEps && w < 1 + kEps; };
      if (!inRange(u) || !inRange(v) || std::fabs(u - v) <= 100 * kEps) continue;
      // Copied before K is overwritten, since M still needs farEnd.
      _FPOINT nearEnd = u < v ? K.a : K.b;
      _FPOINT farEnd = u < v ? K.b : K.a;
      _FPOINT mStart = M.a;
      K = Border{mStart, nearEnd};
      M = Border{farEnd, M.b};
    }
  }
  // Two runs over exactly the same stretch both end up without length.
  std::erase_if(borders, [](const Border& s) { return Near(s.a, s.b); });
}

// Extends an open piece by border runs touching its ends.
void AttachBorders(Piece& piece, std::vector<Border>& borders) {
  bool attached = true;
  while (attached && !Near(piece.front(), piece.back())) {
    attached = false;
    for (size_t s = borders.size(); s-- > 0;) {
      const Border& seg = borders[s];
      if (Near(piece.back(), seg.a)) piece.push_back(seg.b);
      else if (Near(piece.back(), seg.b)) piece.push_back(seg.a);
      else if (Near(piece.front(), seg.a)) piece.insert(piece.begin(), seg.b);
      else if (Near(piece.front(), seg.b)) piece.insert(piece.begin(), seg.a);
      else continue;
      // A run goes to one piece only. The erase invalidates seg, so the search starts over from
      // the piece's new end.
      borders.erase(borders.begin() + static_cast<long>(s));
      attached = true;
      break;
    }
  }
}

// Joins pieces whose ends meet, later pieces into earlier ones.
void JoinPieces(HxPieceList& list) {
  // Going down from the last piece, one that has grown is met again as K and can join a still
  // earlier one.
  for (size_t k = list.size(); k-- > 1;) {
    Piece K = list[k];
    for (size_t m = k; m-- > 0;) {
      Piece& M = list[m];
      Piece rev(K.rbegin(), K.rend());
      if (Near(K.front(), M.front())) {
        // The shared point is left out: K = a c and M = a b give c a b.
        M.insert(M.begin(), rev.begin(), rev.end() - 1);
      } else if (Near(K.front(), M.back())) {
        M.insert(M.end(), K.begin() + 1, K.end());
      } else if (Near(K.back(), M.front())) {
        M.insert(M.begin(), K.begin(), K.end() - 1);
      } else if (Near(K.back(), M.back())) {
        M.insert(M.end(), rev.begin() + 1, rev.end());
      } else {
        continue;
      }
      list.erase(list.begin() + static_cast<long>(k));
      break;
    }
  }
}

}  // namespace

int ClipPolygonOutlineToRect(const _FPOINT* points, int count, const _FRECT& box, HxPieceList& list) {
  list.clear();
  Piece C;
  if (ClipPolygonToRect(points, count, box, C) < 2) return 0;
  SplitAtBorder(C, box, list);
  if (list.empty()) return 0;
  std::vector<Border> borders;
  for (size_t i = 0; i + 1 < C.size(); ++i)
    if (SegmentOnRectSide(C[i], C[i + 1], box, kEps) != 0) borders.push_back(Border{C[i], C[i + 1]});
  CancelDoubledRuns(borders);
  // When the ring starts in the middle of a piece, the split cut that piece at the start vertex;
  // it is made whole before runs are attached. A single closed piece is not joined to itself.
  if (list.size() > 1 && Near(list.front().front(), list.back().back())) {
    list.back().insert(list.back().end(), list.front().begin() + 1, list.front().end());
    list.erase(list.begin());
  }
  for (Piece& piece : list) AttachBorders(piece, borders);
  JoinPieces(list);
  return static_cast<int>(list.size());
}
