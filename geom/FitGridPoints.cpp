// Grid-line control points: points on lines of constant reference y (kind 4)
// or x (kind 5) pair into line segments; the crossings of the two families
// become ordinary control points.
#include <map>

#include "geom/FitParam.h"
#include "geom/SegmentCross.h"

namespace {

constexpr BYTE kKindConstY = 4;
constexpr BYTE kKindConstX = 5;

struct LinePoint {
  _FPOINT p;  // z holds the record's number
  FitControlPoint record;
};

// Equal keys pair in order into segments; an odd one out is dropped.
std::vector<LinePoint> PairIntoSegments(const std::multimap<double, LinePoint>& m) {
  std::vector<LinePoint> list;
  for (auto it = m.begin(); it != m.end();) {
    // Entered before its partner is known and taken out again if the next key differs. Three
    // points on one key give one segment and lose the third, so the list has an even length with
    // the ends of a segment at i and i + 1.
    list.push_back(it->second);
    auto next = std::next(it);
    if (next != m.end() && next->first == it->first) {
      list.push_back(next->second);
      it = std::next(next);
    } else {
      list.pop_back();
      it = next;
    }
  }
  return list;
}

int Expand(ControlPointSource& source, int alwaysCopyBelow, std::vector<FitControlPoint>& out,
           std::vector<_FPOINT>* lines) {
  out.clear();
  std::multimap<double, LinePoint> byY, byX;
  for (int number = source.FirstNumber(); number <= source.LastNumber(); ++number) {
    FitControlPoint r;
    if (!source.GetRecord(number, r) || r.status != 1) continue;
    LinePoint lp{_FPOINT(r.P.x, r.P.y, number), r};
    // Numbers below the threshold skip the sorting by kind, so a grid-line point among them is
    // kept as an ordinary control point and joins no line.
    if (number < alwaysCopyBelow) out.push_back(r);
    else if (r.kind == kKindConstY) byY.emplace(r.R.y, lp);
    else if (r.kind == kKindConstX) byX.emplace(r.R.x, lp);
    else out.push_back(r);
  }
  std::vector<LinePoint> la = PairIntoSegments(byY), lb = PairIntoSegments(byX);
  for (size_t i = 0; i + 1 < la.size(); i += 2) {
    for (size_t j = 0; j + 1 < lb.size(); j += 2) {
      double a1[2] = {la[i].p.x, la[i].p.y}, a2[2] = {la[i + 1].p.x, la[i + 1].p.y};
      double b1[2] = {lb[j].p.x, lb[j].p.y}, b2[2] = {lb[j + 1].p.x, lb[j + 1].p.y};
      double at[2];
      if (!SegmentsCrossAt(a1, a2, b1, b2, at)) continue;
      FitControlPoint c;
      c.status = 1;
      c.kind = 1;
      c.P = _FPOINT(at[0], at[1], 0);
      // Each line fixes one reference coordinate: a line of constant x = 500 crossing one of
      // constant y = 200 gives the reference (500, 200), while P is where the measured segments
      // meet.
      c.R.x = lb[j].record.R.x;
      c.R.y = la[i].record.R.y;
      out.push_back(c);
    }
  }
  // Receives the ends of all paired segments, crossing or not, constant-y lines first; z still
  // carries the record number.
  if (lines) {
    lines->clear();
    for (const LinePoint& p : la) lines->push_back(p.p);
    for (const LinePoint& p : lb) lines->push_back(p.p);
  }
  return static_cast<int>(out.size());
}

}  // namespace

// Threshold 0: layer numbers start at 1, so every grid-line point is paired.
int ExpandLayerGridPoints(ControlPointSource& layer, std::vector<FitControlPoint>& out, std::vector<_FPOINT>* lines) {
  return Expand(layer, 0, out, lines);
}

int ExpandImageGridPoints(ControlPointSource& image, std::vector<FitControlPoint>& out, std::vector<_FPOINT>* lines) {
  return Expand(image, 4, out, lines);
}
