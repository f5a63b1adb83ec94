// The shape parts and waves of line symbols, placed at a position on the
// working line of their line definition.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "geom/Outcode.h"
#include "render/sym/SymPartBuilder.h"

namespace {

_FPOINT At(const _SYMPOS& p) { return _FPOINT{p.x, p.y, 0}; }

}  // namespace

// Draws the line from STP_LEN after its start to EDP_LEN before its end as one item. When the two
// margins use up the whole length, nothing is added, so the cut points below can't cross each
// other.
void SymPartBuilder::LinFull(const SLINE& sl, const PART& p, const _SYMARC& line, int pi, int tag) {
  const double w = p.P[0];
  if (w == 0 || line.Count() < 2) return;
  const double a = MmToWorldStretch(sl.STP_LEN), b = MmToWorldStretch(sl.EDP_LEN);
  if (line.GetLength() <= a + b) return;
  _FPOINT s, e;
  const int i1 = PolylineCutPoint(s, line.points.data(), line.Count(), a, 1);
  const int i2 = PolylineCutPoint(e, line.points.data(), line.Count(), b, 2);
  _SYMARC& item = NewArc(p, w, 0, pi, tag);
  item.points.push_back(s);
  // The loop adds the vertices that lie between the two cuts. With vertices at 0, 10 and 20, a = 2
  // and b = 3 give i1 = 1 and i2 = 1, so the item is 2, 10, 17. With b = 12 the index i2 is 0, the
  // loop adds nothing and the item is the straight piece from 2 to 8.
  for (int i = i1; i <= i2; ++i) item.points.push_back(line.points[static_cast<size_t>(i)]);
  item.points.push_back(e);
}

// Besides the moves made in DrawPart, this is the drawing part that advances the caller's
// position: the next part of the group starts where the dash ends. A length of -1 doesn't come
// here, because DrawPart sends it to LinFull.
void SymPartBuilder::LinDash(const PART& p, _SYMPOS& pos, const _SYMARC& line, int pi, int tag) {
  const double w = p.P[0], l = p.P[1];
  if (l == 0 || w == 0) return;
  constexpr int kCap = 1000;
  _FPOINT buffer[kCap];
  int count = 0;
  // The walk itself collects the points, so a dash that passes a vertex bends with the line. Its
  // result is ignored: a dash that meets the end of the line is drawn as far as it got.
  MoveBy(line, pos, MmToWorldStretch(l), buffer, kCap, &count);
  if (count <= 0) return;
  _SYMARC& item = NewArc(p, w, 0, pi, tag);
  item.points.assign(buffer, buffer + count);
}

void SymPartBuilder::VlnPart(const PART& p, const _SYMPOS& pos, const _SYMARC& line, int pi, int tag) {
  const double w = p.P[0], l = p.P[1];
  if (!(l > 0) || w == 0) return;
  double sx, sy;
  MmToWorldXYStretch(1, sx, sy);
  _FPOINT a, b;
  PlaceSegment(a, b, pos.x, pos.y, GetAngleAt(line, pos) + SymRad(p.P[2]), l, p.P[3], sx, sy);
  _SYMARC& item = NewArc(p, w, 0, pi, tag);
  item.points = {a, b};
}

void SymPartBuilder::NlnPart(const PART& p, const _SYMPOS& pos, const _SYMARC& line, int pi, int tag) {
  const double w = p.P[0], l = p.P[1];
  if (!(l > 0) || !(w > 0)) return;
  double angle;
  // Near a vertex the stroke takes the vertex angle, elsewhere it stands at right angles to the
  // segment. At a vertex P[2] is a switch that adds half a turn, and its fraction is dropped
  // first: 0.5 becomes 0 and leaves the angle alone, while -1 becomes 1 and turns the stroke
  // round.
  if (IsNearVertex(line, pos))
    angle = GetVertexAngle(line, pos) + (SymTrunc(std::fabs(p.P[2]), 0, 1000000) != 0 ? std::numbers::pi : 0);
  else
    angle = GetAngleAt(line, pos) + std::numbers::pi / 2;
  double sx, sy;
  MmToWorldXYStretch(1, sx, sy);
  _FPOINT a, b;
  PlaceSegment(a, b, pos.x, pos.y, angle, l, 0, sx, sy);
  _SYMARC& item = NewArc(p, w, 0, pi, tag);
  item.points = {a, b};
}

void SymPartBuilder::CrsPart(const PART& p, const _SYMPOS& pos, const _SYMARC& line, int pi, int tag) {
  const double hl = p.P[0], vl = p.P[1], w = p.P[2], ang = SymRad(p.P[3]);
  // A pen wider than the shorter arm draws nothing: with arms of 2 and 1, a width of 1.5 is
  // refused. Otherwise the two arms become two separate items with the same part index.
  if (!(hl > 0) || !(vl > 0) || !(w > 0) || w > std::min(hl, vl)) return;
  double sx, sy;
  MmToWorldXYStretch(1, sx, sy);
  _FPOINT a, b;
  PlaceSegment(a, b, pos.x, pos.y, GetAngleAndRest(line, pos, nullptr) + ang, hl, hl / 2, sx, sy);
  NewArc(p, w, 0, pi, tag).points = {a, b};
  PlaceSegment(a, b, pos.x, pos.y, GetAngleAt(line, pos) + ang + std::numbers::pi / 2, vl, vl / 2, sx, sy);
  NewArc(p, w, 0, pi, tag).points = {a, b};
}

void SymPartBuilder::CirPart(const PART& p, const _SYMPOS& pos, const _SYMARC& line, int pi, int tag) {
  const double rl = p.P[0], w = p.P[1];
  if (!(rl > 0) || w == 0) return;
  double sx, sy;
  MmToWorldXYStretch(1, sx, sy);
  // The offset P[2], P[3] is turned with the line before it is added, so the centre keeps its side
  // of the line when the line changes direction. A width below zero is let through on purpose of
  // the item's rule: it gives a filled disc.
  const _FPOINT c = PlaceVector(_FPOINT{p.P[2], p.P[3], 0}, pos.x, pos.y, GetAngleAt(line, pos), sx, sy);
  NewPnt(p, w, rl, rl, pi, tag).points = {c};
}

void SymPartBuilder::TriPart(const SLINE& sl, const PART& p, const _SYMPOS& pos, const _SYMARC& line, int pi,
                             int tag) {
  const double hl = p.P[0], vl = p.P[1], w = p.P[2];
  const int mode = SymTrunc(p.P[4], -1000000, 1000000);
  if (!(hl > 0) || vl == 0 || w == 0 || line.Count() < 2) return;
  double l, angle;
  // A length of -1 stretches the triangle over the straight distance between the line's two ends,
  // less both margins, and turns it along that chord and not along the current segment. A chord of
  // 50 mm with margins of 5 and 10 gives l = 35.
  if (vl == -1) {
    const _FPOINT& a = line.points.front();
    const _FPOINT& b = line.points.back();
    l = PlaneDistance(b, a) / MmToWorldStretch(1) - (sl.STP_LEN + sl.EDP_LEN);
    angle = SegmentAngle(b, a);
  } else {
    l = vl;
    angle = GetAngleAt(line, pos);
  }
  angle += SymRad(p.P[3]);
  // An outline is the area between two triangles built with different offsets. For a given length
  // and w = 1 these are 0.5 and -0.5, so the band straddles the edge. For length -1 they are 0 and
  // -1, which leaves the outer triangle at its nominal size.
  const double d = vl == -1 || w <= 0 ? 0 : w / 2;
  const std::vector<_FPOINT> outer = TriangleVertices(hl, l, d, mode);
  std::vector<_FPOINT> local;
  // A pen as wide as a side leaves no room for a hole, and a width below zero asks for a solid
  // shape. Both cases use the outer triangle alone.
  if (hl > w && l > w && w > 0) {
    local = OutlineRing(outer, TriangleVertices(hl, l, vl == -1 ? -w : -w / 2, mode));
  } else {
    local = outer;
  }
  PlacePolygon(p, local, pos, angle, pi, tag);
}

void SymPartBuilder::BoxPart(const PART& p, const _SYMPOS& pos, const _SYMARC& line, int pi, int tag) {
  const double hl = p.P[0], vl = p.P[1], w = p.P[2];
  const int mode = SymTrunc(p.P[4], -1000000, 1000000);
  if (!(hl > 0) || !(vl > 0) || w == 0) return;
  const double angle = GetAngleAt(line, pos) + SymRad(p.P[3]);
  // The outline works as in TriPart, with offsets of w / 2 and -w / 2, but a box has no form that
  // spans the whole line: a height of -1 is refused by the check above.
  const std::vector<_FPOINT> outer = BoxVertices(hl, vl, w > 0 ? w / 2 : 0, mode);
  std::vector<_FPOINT> local;
  if (hl > w && vl > w && w > 0) {
    local = OutlineRing(outer, BoxVertices(hl, vl, -w / 2, mode));
  } else {
    local = outer;
  }
  PlacePolygon(p, local, pos, angle, pi, tag);
}

void SymPartBuilder::PlacePolygon(const PART& p, const std::vector<_FPOINT>& local, const _SYMPOS& pos, double angle,
                                  int pi, int tag) {
  double sx, sy;
  MmToWorldXYStretch(1, sx, sy);
  std::vector<_FPOINT> placed;
  PlaceAll(placed, local, pos.x, pos.y, angle, sx, sy);
  NewPol(p, pi, tag).points = std::move(placed);
}

void SymPartBuilder::ArcPart(const PART& p, const _SYMPOS& pos, const _SYMARC& line, int pi, int tag) {
  const double l = p.P[0], w = p.P[1];
  if (!(l > 0)) return;
  std::vector<_FPOINT> local;
  // The radius is turned into map units here, through MmToWorld, which is why the placing below
  // uses a scale of 1 on both axes. Scaling by MmToWorldXYStretch as the other parts do would
  // convert it twice.
  ArcPoints(local, _FPOINT(), MmToWorld(l), 0, SymRad(p.P[2]), SymRad(p.P[3]));
  std::vector<_FPOINT> placed;
  PlaceAll(placed, local, pos.x, pos.y, GetAngleAt(line, pos), 1, 1);
  if (w > 0) {
    NewArc(p, w, kSymPenRound, pi, tag).points = std::move(placed);
  } else if (!placed.empty()) {
    // Without a pen width the arc becomes a polygon. Repeating the first point closes it with a
    // straight edge between the arc's two ends; the centre isn't added.
    placed.push_back(placed.front());
    NewPol(p, pi, tag).points = std::move(placed);
  }
}

void SymPartBuilder::UsrPart(const PART& p, const _SYMPOS& pos, const _SYMARC* line, int pi, int tag) {
  if (!m_pSymList) return;
  const double sec = p.P[0];
  // This keeps the conversion to int in range, and it also turns away a value that is not a
  // number, because such a comparison is false.
  if (!(std::fabs(sec) < 2e9)) return;
  const USRPHASE* phase = m_pSymList->FindUserPhase(static_cast<int>(HxRound(sec)));
  if (!phase) return;
  // The line may be null or have a single point; the figure is then placed unrotated. Each usable
  // line of the phase becomes its own item, while the centres of one circle record share a single
  // item.
  const double angle = line && line->Count() >= 2 ? GetAngleAt(*line, pos) : 0;
  double sx, sy;
  MmToWorldXYStretch(1, sx, sy);
  for (const USRLINE& ul : phase->USRLINE_DEF) {
    if (ul.POS.size() < 2 || !(ul.W > 0)) continue;
    std::vector<_FPOINT> placed;
    PlaceAll(placed, ul.POS, pos.x, pos.y, angle, sx, sy);
    NewArc(p, ul.W, kSymPenSquare, pi, tag).points = std::move(placed);
  }
  for (const USRCIRCLE& uc : phase->USRCIRCLE_DEF) {
    if (uc.POS.empty() || !(uc.W > 0)) continue;
    std::vector<_FPOINT> placed;
    PlaceAll(placed, uc.POS, pos.x, pos.y, angle, sx, sy);
    NewPnt(p, uc.W, uc.L, uc.L, pi, tag).points = std::move(placed);
  }
}

// ---- waves ----

namespace {

// One item per run of at least three points between segments that lie
// wholly beyond one side of the clip box.
void SplitVisibleRuns(SymPartBuilder& b, const PART& p, const std::vector<_FPOINT>& pts,
                      const std::vector<unsigned>& codes, double w, int pi, int tag) {
  std::vector<_FPOINT> run;
  auto emit = [&] {
    if (run.size() >= 3) b.NewArc(p, w, kSymPenRound, pi, tag).points = run;
    run.clear();
  };
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    // With codes 0, 0, 1, 1, 0 the third segment has both ends beyond the same side, so the run of
    // points 0 to 2 is written. The next run holds just points 3 and 4 and is dropped for having
    // fewer than three. Ends beyond two different sides share no bit, so that segment stays.
    if (codes[i] & codes[i + 1]) {
      // The run already ends on pts[i].
      if (!run.empty()) emit();
      continue;
    }
    if (run.empty()) run.push_back(pts[i]);
    run.push_back(pts[i + 1]);
  }
  emit();
}

// A box without width or height means that no clipping is wanted.
bool ClipSet(const _FRECT& r) { return r.x1 != r.x2 && r.y1 != r.y2; }

}  // namespace

void SymPartBuilder::SwvWhole(const SLINE& sl, const PART& p, const _SYMARC& line, int pi, int tag, int sinDev) {
  const double vl = p.P[0], cicle = p.P[1], w = p.P[3];
  if (!(vl > 0) || !(cicle > 0) || w == 0 || line.Count() < 2) return;
  double u = 0;
  // RepeatFit gives the factor that fits whole waves to the line and, in u, the length they may
  // fill. The factor stays in m_fStretch while this wave is measured and is put back to 1 on the
  // ways out below.
  const double s = RepeatFit(line, sl, cicle, &u);
  if (!(s > 0)) return;
  m_fStretch = s;
  const int n = sinDev > 0 ? sinDev : CurveSegments(cicle, 0, 360);
  // Samples closer than the drawing tells apart are merged (every k-th taken).
  const double k = MergedSteps(MmToWorldStretch(cicle / n));
  const double stepWorld = MmToWorldStretch(cicle / n) * k;
  if (!(stepWorld > 0) || !(u / stepWorld < static_cast<double>(kSymMaxWavePoints))) {
    // Too many samples for one line: the wave is drawn as its base line.
    m_fStretch = 1;
    NewArc(p, w, kSymPenRound, pi, tag).points = line.points;
    return;
  }
  // Merging k samples multiplies the phase step as well, so the remaining samples still lie on the
  // same curve. With n = 36, k = 2 gives 20 degrees and k = 45 gives 450, reduced to 90. A step
  // below one turn lets the single subtraction in the loop keep the phase in range.
  const double dphase = std::fmod((2 * std::numbers::pi) / n * k, 2 * std::numbers::pi);
  double phase = SymRad(p.P[4]);
  _SYMPOS pos{line.points[0].x, line.points[0].y, 0};
  MoveBy(line, pos, MmToWorldStretch(sl.STP_LEN));
  double sx, sy;
  MmToWorldXYStretch(1, sx, sy);
  std::vector<_FPOINT> pts;
  std::vector<unsigned> codes;
  const bool clip = ClipSet(m_rcClip);
  bool split = false;
  double d = 0;
  // How far along the line the walk stands: a step that runs off the end by
  // rounding alone (a fitted wave ends on the end) still places its sample.
  double along = MmToWorldStretch(sl.STP_LEN);
  const double length = line.GetLength();
  for (;;) {
    const _FPOINT q = PlaceVector(_FPOINT{0, vl / 2 * std::sin(phase), 0}, pos.x, pos.y, GetAngleAt(line, pos), sx, sy);
    const unsigned code = clip ? PointOutcode(q, m_rcClip) : 0;
    if (!codes.empty() && (code & codes.back())) split = true;
    pts.push_back(q);
    codes.push_back(code);
    phase += dphase;
    if (phase > (2 * std::numbers::pi)) phase -= (2 * std::numbers::pi);
    // Take a line of length 10 with no margins and a step of 5. If the second move falls short by
    // rounding, the length left before it is still a full step, so the walk goes on and places the
    // sample at 10. The move after that has nothing left and ends the loop.
    if (!MoveBy(line, pos, stepWorld) && length - along < stepWorld * (1 - 1e-9)) break;
    along += stepWorld;
    if (d >= u) break;
    d += stepWorld;
  }
  // Without a fully hidden segment the wave stays one item; otherwise just its visible runs are
  // kept.
  if (!split)
    NewArc(p, w, kSymPenRound, pi, tag).points = std::move(pts);
  else
    SplitVisibleRuns(*this, p, pts, codes, w, pi, tag);
  m_fStretch = 1;
}

void SymPartBuilder::SwvPart(const PART& p, const _SYMPOS& pos, const _SYMARC& line, int pi, int tag, int sinDev) {
  const double hl = p.P[2], w = p.P[3];
  if (!(hl > 0) || !(w > 0)) return;
  const std::vector<_FPOINT> local = SineWavePoints(p, sinDev);
  // The walk uses a copy, so the caller's position stays put and the group needs a separate space
  // part to move on. The wave is laid straight along the chord between the two positions, with its
  // origin at their midpoint; it doesn't bend with the line.
  _SYMPOS end = pos;
  MoveBy(line, end, MmToWorldStretch(hl));
  const double angle = SegmentAngle(_FPOINT{end.x, end.y, 0}, At(pos));
  double sx, sy;
  MmToWorldXYStretch(1, sx, sy);
  std::vector<_FPOINT> placed;
  PlaceAll(placed, local, (pos.x + end.x) / 2, (pos.y + end.y) / 2, angle, sx, sy);
  NewArc(p, w, kSymPenRound, pi, tag).points = std::move(placed);
}

void SymPartBuilder::VwvPart(const PART& p, const _SYMPOS& pos, const _SYMARC& line, int pi, int tag) {
  const double hl = p.P[2], w = p.P[3];
  if (!(hl > 0) || !(w > 0)) return;
  const std::vector<_FPOINT> local = ZigzagPoints(p);
  // The zigzag is placed as in SwvPart, on the chord from a copied position, but with the square
  // pen.
  _SYMPOS end = pos;
  MoveBy(line, end, MmToWorldStretch(hl));
  const double angle = SegmentAngle(_FPOINT{end.x, end.y, 0}, At(pos));
  double sx, sy;
  MmToWorldXYStretch(1, sx, sy);
  std::vector<_FPOINT> placed;
  PlaceAll(placed, local, (pos.x + end.x) / 2, (pos.y + end.y) / 2, angle, sx, sy);
  NewArc(p, w, kSymPenSquare, pi, tag).points = std::move(placed);
}

void SymPartBuilder::VwvWhole(const SLINE& sl, const PART& p, const _SYMARC& line, int pi, int tag) {
  const double vl = p.P[0], cicle = p.P[1], w = p.P[3];
  if (!(vl > 0) || !(cicle > 0) || w == 0 || line.Count() < 2) return;
  double u = 0;
  const double s = RepeatFit(line, sl, cicle, &u);
  if (!(s > 0)) return;
  m_fStretch = s;
  // The corners of the zigzag fall on quarter turns of the phase, where the sine is 0, 1 or -1, so
  // one step along the line is a quarter of the period, times k when steps are merged.
  const double a = vl / 2, q = cicle / 4;
  const double k = MergedSteps(MmToWorldStretch(q));
  const double qWorld = MmToWorldStretch(q) * k;
  // One step turns the phase by k quarter turns, less whole turns: k = 2 gives 180 degrees and k =
  // 5 gives 90.
  const double dl = std::fmod(k * (std::numbers::pi / 2), 2 * std::numbers::pi);
  if (!(qWorld > 0) || !(u / qWorld < static_cast<double>(kSymMaxWavePoints))) {
    m_fStretch = 1;
    NewArc(p, w, kSymPenSquare, pi, tag).points = line.points;
    return;
  }
  _SYMPOS pos{line.points[0].x, line.points[0].y, 0};
  MoveBy(line, pos, MmToWorldStretch(sl.STP_LEN));
  double sx, sy;
  MmToWorldXYStretch(1, sx, sy);
  const double sang = SymRad(p.P[4]);
  std::vector<_FPOINT> pts;
  pts.push_back(PlaceVector(_FPOINT{0, a * std::sin(sang), 0}, pos.x, pos.y, GetAngleAt(line, pos), sx, sy));
  double deg = p.P[4];
  // One turn is added or taken off, so start angles from -360 up to but not including 720 end up
  // in [0, 360), as the choice below needs.
  if (deg < 0) deg += 360;
  if (deg >= 360) deg -= 360;
  // This is the phase at the end of the quarter that holds the start angle: 30 gives 90 degrees,
  // 200 gives 270, and 300 gives 0, the start of the next turn.
  double l = deg < 90 ? std::numbers::pi / 2 : deg < 180 ? std::numbers::pi : deg < 270 ? 3 * std::numbers::pi / 2 : 0;
  double d = MmToWorldStretch((sang - (l - std::numbers::pi / 2)) / (std::numbers::pi / 2) * q);
  for (;;) {
    pts.push_back(PlaceVector(_FPOINT{0, a * std::sin(l), 0}, pos.x, pos.y, GetAngleAt(line, pos), sx, sy));
    l += dl;
    if (l > (2 * std::numbers::pi)) l -= (2 * std::numbers::pi);
    if (!MoveBy(line, pos, qWorld) || d > u) break;
    d += qWorld;
  }
  // The zigzag ends at the end of the usable stretch, at the height of its phase there.
  _SYMPOS end{line.points[0].x, line.points[0].y, 0};
  MoveBy(line, end, MmToWorldStretch(sl.STP_LEN) + u);
  // The phase follows from the length covered, not from the steps taken. With a start angle of 0,
  // u of 2.25 periods gives 4.5 pi and the full height a, while 2.5 periods gives 5 pi and height
  // 0.
  const double endPhase = sang + (2 * std::numbers::pi) * u / MmToWorldStretch(cicle);
  pts.push_back(PlaceVector(_FPOINT{0, a * std::sin(endPhase), 0}, end.x, end.y, GetAngleAt(line, end), sx, sy));
  NewArc(p, w, kSymPenSquare, pi, tag).points = std::move(pts);
  m_fStretch = 1;
}
