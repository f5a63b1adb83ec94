// Point-symbol parts around an anchor, and the point-symbol builds.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "render/sym/CLineSymbol.h"
#include "render/sym/SymPartBuilder.h"

namespace {

// Strokes of a CLN part at most (a tiny positive angle step would make millions).
constexpr int kMaxStrokes = 3600;

}  // namespace

// Sizes in p.P are millimetres and angles are degrees, turned to radians by SymRad. Each drawing
// case checks its own sizes first and returns without adding an item when they rule the part out;
// a test written as !(x > 0) refuses NaN as well. The offset stays in millimetres and carries over
// from part to part, so the order of the parts in a definition matters.
void SymPartBuilder::BuildPntPart(const PART& p, const _FPOINT& origin, _FPOINT& offset, int pi, int sinDev) {
  const _FPOINT off = MmVecToWorld(offset.x, offset.y);
  const double ax = origin.x + off.x, ay = origin.y + off.y;
  double sx, sy;
  // The map length of 1 mm on each axis, kept apart because place scales x and y separately.
  MmToWorldXY(1, sx, sy);
  const int tag = -1;
  auto place = [&](const std::vector<_FPOINT>& local, double angle) {
    std::vector<_FPOINT> out;
    PlaceAll(out, local, ax, ay, angle, sx, sy);
    return out;
  };
  switch (p.FUNC) {
    case kSymOff:
      // Replaces the offset instead of adding to it: (2, 0) followed by (0, 3) leaves the next
      // part at (0, 3).
      offset.x = p.P[0];
      offset.y = p.P[1];
      return;
    case kSymLin: {
      const double w = p.P[0], l = p.P[1], ang = SymRad(p.P[2]);
      if (l == 0 || w == 0) return;
      const _FPOINT v = MmVecToWorld(l * std::cos(ang), l * std::sin(ang));
      NewArc(p, w, 0, pi, tag).points = {_FPOINT{ax, ay, 0}, _FPOINT{ax + v.x, ay + v.y, 0}};
      return;
    }
    case kSymCir: {
      const double rl = p.P[0], w = p.P[1];
      if (!(rl > 0) || w == 0) return;
      NewPnt(p, w, rl, rl, pi, tag).points = {_FPOINT{ax, ay, 0}};
      return;
    }
    case kSymTri:
    case kSymBox: {
      const double hl = p.P[0], vl = p.P[1], w = p.P[2], ang = SymRad(p.P[3]);
      if (!(hl > 0) || !(vl > 0) || w == 0) return;
      const bool tri = p.FUNC == kSymTri;
      auto shape = [&](double d) { return tri ? TriangleVertices(hl, vl, d, 0) : BoxVertices(hl, vl, d, 0); };
      std::vector<_FPOINT> local;
      // A width that fits inside both sizes gives a ring whose edges lie w / 2 on either side of
      // the nominal outline. Otherwise the whole shape is filled: with hl 10 and vl 6, a width of
      // 1 makes a ring, while 6 or a negative width makes a solid shape.
      if (hl > w && w < vl && w > 0) {
        local = OutlineRing(shape(w / 2), shape(-w / 2));
      } else {
        local = shape(0);
      }
      NewPol(p, pi, tag).points = place(local, ang);
      return;
    }
    case kSymSwv:
    case kSymVwv: {
      const double hl = p.P[2], w = p.P[3], ang = SymRad(p.P[5]);
      if (!(hl > 0) || !(w > 0)) return;
      const bool sine = p.FUNC == kSymSwv;
      const std::vector<_FPOINT> local = sine ? SineWavePoints(p, sinDev) : ZigzagPoints(p);
      NewArc(p, w, sine ? kSymPenRound : kSymPenSquare, pi, tag).points = place(local, ang);
      return;
    }
    case kSymArc: {
      const double l = p.P[0], w = p.P[1], s = SymRad(p.P[2]), e = SymRad(p.P[3]);
      if (!(l > 0)) return;
      const _FPOINT c{MmToWorld(offset.x), MmToWorld(offset.y), 0};
      const double r = MmToWorld(l);
      std::vector<_FPOINT> pts;
      // An arc that passes through 0 degrees is built in two runs so that angles rise in each: 300
      // to 60 becomes 300 to 360, then 0 to 60.
      if (s > e) {
        ArcPoints(pts, c, r, 0, s, (2 * std::numbers::pi));
        ArcPoints(pts, c, r, 0, 0, e);
      } else {
        ArcPoints(pts, c, r, 0, s, e);
      }
      for (_FPOINT& q : pts) {
        q.x += origin.x;
        q.y += origin.y;
      }
      if (w > 0) {
        NewArc(p, w, kSymPenRound, pi, tag).points = std::move(pts);
      } else if (!pts.empty()) {
        // Without a positive width the arc becomes a filled area, closed by a straight chord back
        // to its first point, not by way of the centre.
        pts.push_back(pts.front());
        NewPol(p, pi, tag).points = std::move(pts);
      }
      return;
    }
    case kSymUsr: UsrPart(p, _SYMPOS{origin.x, origin.y, 0}, nullptr, pi, tag); return;
    case kSymCln: {
      const double rl = p.P[0], w = p.P[1], l = p.P[2], dang = SymRad(p.P[3]), sang = SymRad(p.P[4]);
      if (!(l > 0) || w == 0) return;
      const std::vector<_FPOINT> local = {{rl, 0, 0}, {rl + l, 0, 0}};
      // An angle step of 0 or less draws one stroke.
      int strokes = 0;
      // A step of 100 degrees gives strokes at 0, 100, 200 and 300. The cap cuts very fine steps
      // short: 0.05 degrees stops after 3600 strokes, halfway round.
      for (double t = 0; t < (2 * std::numbers::pi) && strokes < kMaxStrokes; t += dang) {
        NewArc(p, w, 0, pi, tag).points = place(local, sang + t);
        ++strokes;
        if (!(dang > 0)) break;
      }
      return;
    }
    case kSymTln:
    case kSymBln: {
      const double hl = p.P[0], vl = p.P[1], w = p.P[2], l = p.P[3], ang = SymRad(p.P[4]);
      if (!(hl > 0) || !(vl > 0) || !(l > 0) || w == 0) return;
      std::vector<_FPOINT> corners;
      // The triangle's corner heights add up to zero, so its centroid sits on the anchor and the
      // rays spread evenly about it.
      if (p.FUNC == kSymTln)
        corners = {{-hl / 2, -vl / 3, 0}, {hl / 2, -vl / 3, 0}, {0, 2 * vl / 3, 0}};
      else
        corners = {{hl / 2, vl / 2, 0}, {-hl / 2, vl / 2, 0}, {hl / 2, -vl / 2, 0}, {-hl / 2, -vl / 2, 0}};
      for (const _FPOINT& c : corners) {
        // Each ray continues the line from the centre through its corner. For a box of 6 by 8 the
        // corner (3, 4) with l 5 gives a ray ending at (6, 8).
        const double t = std::atan2(c.y, c.x);
        const std::vector<_FPOINT> ray = {c, {c.x + l * std::cos(t), c.y + l * std::sin(t), 0}};
        NewArc(p, w, 0, pi, tag).points = place(ray, ang);
      }
      return;
    }
    case kSymElp: {
      const double vl = p.P[0], l = p.P[1], w = p.P[2], ang = SymRad(p.P[5]);
      double s = p.P[3], e = p.P[4];
      if (!(vl / 2 > 0) || !(l / 2 > 0) || w == 0) return;
      // An end of 0 means a full turn here: 0 to 0 is the whole ellipse and 90 to 0 runs from 90
      // to 360.
      if (s >= e && e == 0) e = 360;
      // The axis already holds the angle, which is why place is called with 0 below; passing ang
      // there would turn the ellipse twice.
      const _FPOINT axis{l / 2 * std::cos(ang), l / 2 * std::sin(ang), 0};
      const double ratio = vl / l;
      std::vector<_FPOINT> local;
      if (s > e) {
        EllipsePoints(local, _FPOINT(), axis, ratio, 0, SymRad(s), SymRad(360));
        EllipsePoints(local, _FPOINT(), axis, ratio, 0, 0, SymRad(e));
      } else {
        EllipsePoints(local, _FPOINT(), axis, ratio, 0, SymRad(s), SymRad(e));
      }
      std::vector<_FPOINT> pts = place(local, 0);
      if (w != -1)
        NewArc(p, w, kSymPenRound, pi, tag).points = std::move(pts);
      else
        NewPol(p, pi, tag).points = std::move(pts);
      return;
    }
    default: return;
  }
}

const SYMDEF* SymPartBuilder::DrawPoint(const SymLibraryLists& lists, int id, const _FPOINT& at, double angleDeg,
                                        int sinDev, std::vector<_FPOINT>* ring, _FRECT* box) {
  const SYMDEF* def = Find(lists, id);
  if (!def) return nullptr;
  // A line symbol may have left another stretch in the builder; point symbols are built
  // unstretched.
  m_fStretch = 1;
  m_pItems->Clear();
  _FPOINT offset;
  for (size_t i = 0; i < def->PART_DEF.size(); ++i)
    BuildPntPart(def->PART_DEF[i], at, offset, static_cast<int>(i), sinDev);
  // Turning comes before UpdateBoxes, so that the boxes, and the ring and box handed out below,
  // describe the turned symbol.
  if (angleDeg != 0) RotateItems(SymRad(angleDeg), at);
  m_pItems->UpdateBoxes(MmToWorld(1));
  if (ring || box) {
    _FPOINT r[5];
    _FRECT b;
    if (GetItemsBox(r, &b)) {
      if (ring) ring->assign(r, r + 5);
    } else if (ring) {
      ring->clear();
    }
    if (box) *box = b;
  }
  return def;
}

// Rebuilds the symbol in the builder's own item list, so items placed there before are gone
// afterwards. A result of 1 means the definition was found, not that it drew something.
int SymPartBuilder::GetPointExtent(const SymLibraryLists& lists, int id, const _FPOINT& at, int sinDev, _FRECT& box) {
  box = _FRECT();
  if (!DrawPoint(lists, id, _FPOINT(), 0, sinDev, nullptr, nullptr)) return 0;
  _FRECT r;
  GetItemsBox(nullptr, &r);
  box = {r.x1 + at.x, r.y1 + at.y, r.x2 + at.x, r.y2 + at.y};
  return 1;
}
