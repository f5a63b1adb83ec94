// Placement of a line symbol along a polyline: the working line of each line
// definition, the part groups in their fixed order, the fitted repetitions
// with their end pieces, and the collision checks of repeated parts.
#include <algorithm>
#include <cmath>

#include "geom/Outcode.h"
#include "render/sym/CLineSymbol.h"
#include "render/sym/SymOverlap.h"
#include "render/sym/SymPartBuilder.h"

namespace {

bool ClipSet(const _FRECT& r) { return r.x1 != r.x2 && r.y1 != r.y2; }

// A line of fewer than two points or of no extent takes no symbol.
bool Placeable(const _SYMARC& base) {
  // The box is read as it stands, so the caller must have brought it up to date. A horizontal or
  // vertical line passes, because just one of its extents is zero.
  return base.Count() >= 2 && !(base.rcBox.x1 == base.rcBox.x2 && base.rcBox.y1 == base.rcBox.y2);
}

template <class F>
void ForParts(const SLINE& sl, const std::vector<int>& list, F f) {
  // Indices outside PART_DEF are skipped, so a bad entry in a group doesn't stop the rest. A
  // callback that returns false ends the whole list.
  for (int idx : list)
    if (idx >= 0 && idx < static_cast<int>(sl.PART_DEF.size()))
      if (!f(sl.PART_DEF[static_cast<size_t>(idx)], idx)) return;
}

}  // namespace

void SymPartBuilder::Use(const SYMLIST* list, const SYMDEF& def) {
  // The list is kept because UsrPart later looks up its user phases there. It must stay alive
  // while parts are drawn.
  m_pSymList = list;
  if (m_pColours) {
    m_pColours->draw = def.DRAWCOLOR;
    m_pColours->mask = def.MASKCOLOR;
  }
}

const SYMDEF* SymPartBuilder::Find(const SymLibraryLists& lists, int id) {
  const SymFound f = CLineSymbol::FindSymbol(lists, id, 0);
  // An unknown id leaves the list and colours of the last symbol in place.
  if (!f.def) return nullptr;
  Use(f.list, *f.def);
  return f.def;
}

const SYMDEF* SymPartBuilder::DrawLine(const SymLibraryLists& lists, const _SYMARC& base, int id, int sinDev) {
  // A refused line or an unknown id returns before PlaceLine, so the items of the previous call
  // are still in the list. A null result therefore doesn't mean an empty list.
  if (!Placeable(base)) return nullptr;
  const SYMDEF* def = Find(lists, id);
  return def ? PlaceLine(*def, base, sinDev) : nullptr;
}

const SYMDEF* SymPartBuilder::DrawLineByIndex(const SYMLIST& list, const _SYMARC& base, int index, int sinDev) {
  // The checks come before Use, so a refused call changes neither the colours nor the current
  // symbol list.
  if (!Placeable(base) || index < 0 || index >= static_cast<int>(list.SYMDEF_DEF.size())) return nullptr;
  const SYMDEF& def = list.SYMDEF_DEF[static_cast<size_t>(index)];
  Use(&list, def);
  return PlaceLine(def, base, sinDev);
}

const SYMDEF* SymPartBuilder::PlaceLine(const SYMDEF& def, const _SYMARC& base, int sinDev) {
  m_fStretch = 1;
  m_pItems->Clear();
  // Emptying the slots also sets nKind back to 0, the mark by which BuildOffsetLines knows that a
  // slot has to be built.
  for (_SYMARC& l : m_lines) l = _SYMARC();
  // CheckPlacement tests against this line when a definition asks for it. The line belongs to the
  // caller, so the pointer is dropped again before returning.
  m_pBase = &base;
  BuildOffsetLines(base, def);
  DrawLines(def, sinDev);
  // The boxes are computed once everything is placed, because the collision checks still shift and
  // remove items while the lines are drawn.
  m_pItems->UpdateBoxes(MmToWorld(1));
  m_pBase = nullptr;
  ForgetVertexGrid();
  return &def;
}

void SymPartBuilder::BuildOffsetLines(const _SYMARC& base, const SYMDEF& def) {
  const int n = std::min(static_cast<int>(def.LINE_DEF.size()), kSymLineSlots);
  for (int i = 0; i < n; ++i) {
    _SYMARC& slot = m_lines[i];
    // A slot marked 1 was already filled by an earlier definition with the same offset. For
    // offsets left 1, right 1, left 1 the first pass fills slots 0 and 2, the second fills slot 1
    // and the third does nothing.
    if (slot.nKind == 1) continue;
    const SLINE& sl = def.LINE_DEF[static_cast<size_t>(i)];
    const double d = MmToWorld(sl.LEN);
    if (d != 0) {
      // OffsetPolyline takes a positive distance as right of the direction of travel, so a left
      // offset changes sign.
      slot.points = OffsetPolyline(base.points.data(), base.Count(), sl.DIR == kSymDirLeft ? -d : d, Unit());
    } else {
      slot.points = base.points;
      slot.UpdateBox(1);
    }
    slot.nKind = 1;
    for (int j = i + 1; j < n; ++j) {
      const SLINE& other = def.LINE_DEF[static_cast<size_t>(j)];
      if (m_lines[j].nKind != 1 && other.DIR == sl.DIR && other.LEN == sl.LEN) m_lines[j] = slot;
    }
  }
}

void SymPartBuilder::DrawLines(const SYMDEF& def, int sinDev) {
  const int n = std::min(static_cast<int>(def.LINE_DEF.size()), kSymLineSlots);
  for (int i = 0; i < n; ++i) {
    const SLINE& sl = def.LINE_DEF[static_cast<size_t>(i)];
    const _SYMARC& slot = m_lines[i];
    m_nCheck = sl.CHK_F;
    if (!(sl.DRAWMODE & kSymModeBp)) {
      DrawSymbolLine(slot, sl, i, sinDev);
      continue;
    }
    // In this mode every segment is treated as a line of its own, so the start, repeated and end
    // groups begin anew at each vertex. A segment with both ends beyond the same side of the clip
    // box is left out.
    for (int k = 0; k + 1 < slot.Count(); ++k) {
      _SYMARC seg;
      seg.points = {slot.points[static_cast<size_t>(k)], slot.points[static_cast<size_t>(k + 1)]};
      // The z values aren't heights here. They mark the ends of a single segment as different from
      // 0, which DrawSymbolLine tests before it fills the remainders in the fixed modes.
      seg.points[0].z = 1;
      seg.points[1].z = 2;
      if (ClipSet(m_rcClip) && (PointOutcode(seg.points[0], m_rcClip) & PointOutcode(seg.points[1], m_rcClip)))
        continue;
      // The trial run needs this segment's own parts and restores m_nCheck afterwards. Only x and
      // y are taken over, so the mark in z stays.
      const _FPOINT start = TrialSegmentShift(sl, i, seg.points[0], seg.points[1], sinDev);
      seg.points[0].x = start.x;
      seg.points[0].y = start.y;
      DrawSymbolLine(seg, sl, i, sinDev);
    }
  }
}

void SymPartBuilder::DrawSymbolLine(const _SYMARC& line, const SLINE& sl, int tag, int sinDev) {
  if (line.Count() < 2) return;
  // The start, end and extra groups share this position: the end group begins where the start
  // group left it. The repetitions walk with a position of their own and don't affect it. A move
  // that runs off the line doesn't stop these groups, since the callback returns true regardless.
  _SYMPOS pos{line.points[0].x, line.points[0].y, 0};
  auto place = [&](const PART& p, int idx) {
    DrawPart(sl, p, pos, line, idx, tag, sinDev);
    return true;
  };
  ForParts(sl, sl.LIN, place);
  ForParts(sl, sl.STP, place);
  if (!sl.RPT.empty()) {
    double usable = 0, rest = 0;
    int count = 0;
    double f = RepeatFit(line, sl, sl.RPT_LEN, &usable, &rest, &count);
    if (sl.RPT_LEN == -1) {
      // No length to repeat by: the group is placed once.
      count = 1;
      rest = 0;
    }
    // The cap bounds the work for a tiny repeat length on a very long line.
    count = std::min(count, kSymMaxRepetitions);
    const bool yohaku = (sl.DRAWMODE & kSymModeYohaku) != 0;
    const bool kotei = (sl.DRAWMODE & (kSymModeKoteiS | kSymModeKoteiC | kSymModeKoteiE)) != 0;
    // The fitted factor applies to the repeated group and is set back to 1 before the end and
    // extra groups, which keep their true lengths.
    m_fStretch = f;
    _SYMARC head, middle, tail;
    bool cut = f > 0;
    if (cut) {
      // The mode decides where the length left over goes. With rest = 3, the first form cuts 0 off
      // the front and 3 off the end, the second 1.5 off both, and the third 3 off the front. If
      // several bits are set, the first one tested wins; without any, the group walks the whole
      // line.
      if (sl.DRAWMODE & kSymModeKoteiS)
        cut = SplitLine(head, middle, tail, line, 0, rest) != 0;
      else if (sl.DRAWMODE & kSymModeKoteiC)
        cut = SplitLine(head, middle, tail, line, rest / 2, rest / 2) != 0;
      else if (sl.DRAWMODE & kSymModeKoteiE)
        cut = SplitLine(head, middle, tail, line, rest, 0) != 0;
      else
        middle.points = line.points;
    }
    if (!cut) {
      if (yohaku) FillRemainder(line, sl, tag);
    } else {
      // In the fixed modes a leftover piece is filled if its outer end has z 0. The ends of single
      // segments carry 1 and 2, so there it is filled just when the other mode bit asks for it.
      if (head.Count() >= 2 && (yohaku || (kotei && head.points.front().z == 0))) FillRemainder(head, sl, tag);
      _SYMPOS at{middle.points[0].x, middle.points[0].y, 0};
      bool going = true;
      // Repetitions shorter than the drawing tells apart are merged: when
      // one moves less than MinStep along the line, every k-th of those that
      // follow is drawn, each at its own place (its steps taken k times), so
      // that the group is placed about once in each MinStep of the line; one
      // that does not move at all is the last (the rest would fall on it).
      const double minStep = MinStep();
      int step = 1;
      m_fAdvance = 1;
      for (int r = 0; r < count && going; r += step) {
        const _SYMPOS start = at;
        ForParts(sl, sl.RPT, [&](const PART& p, int idx) {
          SymPlacement rec;
          rec.nFunc = p.FUNC;
          // The list sizes before drawing mark where this part's items begin. CheckPlacement reads
          // the sizes afterwards to find where they end, so nothing else may add items between the
          // two calls.
          rec.nArc0 = static_cast<int>(m_pItems->arcs.size());
          rec.nPnt0 = static_cast<int>(m_pItems->pnts.size());
          rec.nPol0 = static_cast<int>(m_pItems->pols.size());
          rec.pos = at;
          // DrawPart gives 0 when a move runs into an end of the line, and this ends the group and
          // all further repetitions. Both calls take the position by reference, so a part that
          // slides away from a collision carries the following parts along.
          if (!DrawPart(sl, p, at, middle, idx, tag, sinDev)) {
            going = false;
            return false;
          }
          CheckPlacement(sl, p, idx, tag, at, middle, rec, sinDev);
          return true;
        });
        // Dividing by the current factor gives the distance of one unmerged repetition. If a group
        // made of spaces moves 0.25 and MinStep is 1, k is 4: the next spaces are taken four times
        // and r grows by 4. That pass moves 1, which again gives 0.25.
        const double moved = std::hypot(at.x - start.x, at.y - start.y) / m_fAdvance;
        if (!(moved >= minStep)) {
          if (!(moved > 0)) break;
          const double k = std::ceil(minStep / moved);
          step = k < kSymMaxRepetitions ? static_cast<int>(k) : kSymMaxRepetitions;
          m_fAdvance = step;
        }
      }
      if (tail.Count() >= 2 && (yohaku || (kotei && tail.points.back().z == 0))) FillRemainder(tail, sl, tag);
    }
    ForgetVertexGrid();  // the middle piece goes
    m_fStretch = 1;
    m_fAdvance = 1;
  }
  ForParts(sl, sl.EDP, place);
  ForParts(sl, sl.ETC, place);
}

int SymPartBuilder::SplitLine(_SYMARC& head, _SYMARC& middle, _SYMARC& tail, const _SYMARC& src, double a,
                              double b) const {
  const int n = src.Count();
  // The three pieces share their cut points, so they join without a gap. A line shorter than both
  // cuts together gives 0 and leaves the pieces untouched.
  if (n < 2 || src.GetLength() < a + b) return 0;
  const std::vector<_FPOINT>& v = src.points;
  _FPOINT s, e;
  int i = PolylineCutPoint(s, v.data(), n, a, 1);
  int j = PolylineCutPoint(e, v.data(), n, b, 2);
  // Without a front cut, s is the first vertex itself, so the loop starts at the second one to
  // avoid a doubled point. With vertices at 0, 10, 20 and cuts 0 and 5, the middle is 0, 10, 15
  // and the tail is 15, 20.
  if (a <= 0) i = 1;
  middle.points.clear();
  middle.points.push_back(s);
  for (int k = i; k <= j; ++k) middle.points.push_back(v[static_cast<size_t>(k)]);
  if (b > 0) middle.points.push_back(e);
  if (middle.Count() < 2) {
    middle.points.clear();
    return 0;
  }
  head.points.clear();
  if (a > 0) {
    head.points.assign(v.begin(), v.begin() + i);
    head.points.push_back(s);
  }
  tail.points.clear();
  if (b > 0) {
    tail.points.push_back(e);
    tail.points.insert(tail.points.end(), v.begin() + j + 1, v.end());
  }
  // A piece of one point can't be drawn, so it is emptied and the caller's count test skips it.
  if (head.Count() < 2) head.points.clear();
  if (tail.Count() < 2) tail.points.clear();
  return 1;
}

void SymPartBuilder::FillRemainder(const _SYMARC& piece, const SLINE& sl, int tag) {
  double w = 0;
  // The pen width comes from the last line-like part of the repeated group. The search stops at
  // that part even if its width is 0 or less, and then nothing is drawn.
  for (auto it = sl.RPT.rbegin(); it != sl.RPT.rend(); ++it) {
    if (*it < 0 || *it >= static_cast<int>(sl.PART_DEF.size())) continue;
    const PART& p = sl.PART_DEF[static_cast<size_t>(*it)];
    if (p.FUNC == kSymLin || p.FUNC == kSymVln || p.FUNC == kSymNln) {
      w = p.P[0];
      break;
    }
  }
  if (!(w > 0)) return;
  _SYMARC& item = m_pItems->NewArc();
  item.nKind = 1;
  // The piece belongs to no part of the definition, so it carries -1 in place of a part index.
  item.nPart = -1;
  item.nTag = tag;
  item.fWidth = w;
  item.nPenStyle = kSymPenSquare;
  item.points = piece.points;
}

int SymPartBuilder::DrawPart(const SLINE& sl, const PART& p, _SYMPOS& pos, const _SYMARC& line, int pi, int tag,
                             int sinDev) {
  // The result is about movement and not about drawing: 0 comes solely from the position parts,
  // when the line ends before the distance is covered. A part that draws nothing, or an unknown
  // function, still gives 1 so that the group goes on.
  if (line.Count() < 2) return 1;
  const double l = p.P[0];
  switch (p.FUNC) {
    // A length of -1 means the next vertex, so that case is taken out before the conversion; a
    // computed distance that happens to be -1 goes through MoveBy. Merged repetitions lengthen
    // spaces here, while dashes and shapes keep their size.
    case kSymSpc: return l == -1 ? MoveAlong(line, pos, -1) : MoveBy(line, pos, MmToWorldStretch(l) * m_fAdvance);
    case kSymCtp:
      pos = {line.points[0].x, line.points[0].y, 0};
      // The distance is counted from the middle: on a line of 100, an offset of -10 lands at 40.
      return MoveBy(line, pos, line.GetLength() / 2 + MmToWorldStretch(l));
    case kSymStp:
      pos = {line.points[0].x, line.points[0].y, 0};
      return MoveBy(line, pos, MmToWorldStretch(l));
    case kSymEdp:
      // The walk starts on the last vertex and goes backwards, so a positive length lies inside
      // the line.
      pos = {line.points.back().x, line.points.back().y, line.Count() - 1};
      return MoveBy(line, pos, -MmToWorldStretch(l));
    case kSymLin:
      if (p.P[1] == -1)
        LinFull(sl, p, line, pi, tag);
      else
        LinDash(p, pos, line, pi, tag);
      return 1;
    case kSymVln: VlnPart(p, pos, line, pi, tag); return 1;
    case kSymCrs: CrsPart(p, pos, line, pi, tag); return 1;
    case kSymCir: CirPart(p, pos, line, pi, tag); return 1;
    case kSymTri: TriPart(sl, p, pos, line, pi, tag); return 1;
    case kSymBox: BoxPart(p, pos, line, pi, tag); return 1;
    case kSymSwv:
      if (p.P[2] == -1)
        SwvWhole(sl, p, line, pi, tag, sinDev);
      else
        SwvPart(p, pos, line, pi, tag, sinDev);
      return 1;
    case kSymVwv:
      if (p.P[2] == -1)
        VwvWhole(sl, p, line, pi, tag);
      else
        VwvPart(p, pos, line, pi, tag);
      return 1;
    case kSymArc: ArcPart(p, pos, line, pi, tag); return 1;
    case kSymUsr: UsrPart(p, pos, &line, pi, tag); return 1;
    case kSymNln: NlnPart(p, pos, line, pi, tag); return 1;
    default: return 1;
  }
}

// ---- collision checks ----

namespace {

struct Range {
  int a0, a1, p0, p1, q0, q1;
};

// These are half-open index ranges, so equal numbers mean no items of that kind. The end indices
// have to be set first, which CheckPlacement does after drawing.
Range Items(const SymPlacement& r) { return {r.nArc0, r.nArc1, r.nPnt0, r.nPnt1, r.nPol0, r.nPol1}; }

_FRECT RangeBox(const SymItemList& list, const Range& r, double factor, bool& any) {
  _FRECT box;
  any = false;
  auto add = [&](const _FRECT& b) {
    if (!any) {
      box = b;
      any = true;
    } else {
      box.x1 = std::min(box.x1, b.x1);
      box.y1 = std::min(box.y1, b.y1);
      box.x2 = std::max(box.x2, b.x2);
      box.y2 = std::max(box.y2, b.y2);
    }
  };
  for (int i = r.a0; i < r.a1; ++i) {
    // The boxes are measured on copies, because the list is read-only here and its own boxes are
    // filled at the end of PlaceLine. With no items, any stays false and the box keeps its default
    // values.
    _SYMARC a = list.arcs[static_cast<size_t>(i)];
    a.UpdateBox(factor);
    add(a.rcBox);
  }
  for (int i = r.p0; i < r.p1; ++i) {
    _SYMPNT a = list.pnts[static_cast<size_t>(i)];
    a.UpdateBox(factor);
    add(a.rcBox);
  }
  for (int i = r.q0; i < r.q1; ++i) {
    _SYMPOL a = list.pols[static_cast<size_t>(i)];
    a.UpdateBox();
    add(a.rcBox);
  }
  return box;
}

// 1 when an item of `n` touches an item of `o` (or the line `line` when given).
int RangesTouch(const SymItemList& l, const Range& n, const Range* o, const _SYMARC* line, const _FPOINT* ex,
                double f, double u) {
  // Either `line` or `o` must be given; `o` isn't looked at when there is a line. The first
  // contact ends the search. The tests for mixed kinds take their arguments in a fixed order,
  // which is why some of the loops below swap them.
  if (line) {
    for (int i = n.a0; i < n.a1; ++i)
      if (OverlapsArcArc(l.arcs[static_cast<size_t>(i)], *line, f, ex, u)) return 1;
    for (int i = n.p0; i < n.p1; ++i)
      if (OverlapsArcPnt(*line, l.pnts[static_cast<size_t>(i)], f)) return 1;
    for (int i = n.q0; i < n.q1; ++i)
      if (OverlapsArcPol(*line, l.pols[static_cast<size_t>(i)], ex, u)) return 1;
    return 0;
  }
  for (int i = n.a0; i < n.a1; ++i) {
    const _SYMARC& a = l.arcs[static_cast<size_t>(i)];
    for (int j = o->a0; j < o->a1; ++j)
      if (OverlapsArcArc(a, l.arcs[static_cast<size_t>(j)], f, nullptr, u)) return 1;
    for (int j = o->p0; j < o->p1; ++j)
      if (OverlapsArcPnt(a, l.pnts[static_cast<size_t>(j)], f)) return 1;
    for (int j = o->q0; j < o->q1; ++j)
      if (OverlapsArcPol(a, l.pols[static_cast<size_t>(j)], nullptr, u)) return 1;
  }
  for (int i = n.p0; i < n.p1; ++i) {
    const _SYMPNT& p = l.pnts[static_cast<size_t>(i)];
    for (int j = o->a0; j < o->a1; ++j)
      if (OverlapsArcPnt(l.arcs[static_cast<size_t>(j)], p, f)) return 1;
    for (int j = o->p0; j < o->p1; ++j)
      if (OverlapsPntPnt(p, l.pnts[static_cast<size_t>(j)], f)) return 1;
    for (int j = o->q0; j < o->q1; ++j)
      if (OverlapsPntPol(p, l.pols[static_cast<size_t>(j)])) return 1;
  }
  for (int i = n.q0; i < n.q1; ++i) {
    const _SYMPOL& q = l.pols[static_cast<size_t>(i)];
    for (int j = o->a0; j < o->a1; ++j)
      if (OverlapsArcPol(l.arcs[static_cast<size_t>(j)], q, nullptr, u)) return 1;
    for (int j = o->p0; j < o->p1; ++j)
      if (OverlapsPntPol(l.pnts[static_cast<size_t>(j)], q)) return 1;
    for (int j = o->q0; j < o->q1; ++j)
      if (OverlapsPolPol(q, l.pols[static_cast<size_t>(j)], nullptr, u)) return 1;
  }
  return 0;
}

void Remove(SymItemList& l, const SymPlacement& r) {
  // Cutting the lists back works because the items of the newest placement are the last ones. The
  // sizes must not be below the recorded starts, or resize would add empty items.
  l.arcs.resize(static_cast<size_t>(r.nArc0));
  l.pnts.resize(static_cast<size_t>(r.nPnt0));
  l.pols.resize(static_cast<size_t>(r.nPol0));
}

void Shift(SymItemList& l, const Range& r, double dx, double dy) {
  auto move = [&](std::vector<_FPOINT>& pts) {
    // Just the points move. The caller measures the box again before it is used for another test.
    for (_FPOINT& p : pts) {
      p.x += dx;
      p.y += dy;
    }
  };
  for (int i = r.a0; i < r.a1; ++i) move(l.arcs[static_cast<size_t>(i)].points);
  for (int i = r.p0; i < r.p1; ++i) move(l.pnts[static_cast<size_t>(i)].points);
  for (int i = r.q0; i < r.q1; ++i) move(l.pols[static_cast<size_t>(i)].points);
}

}  // namespace

int SymPartBuilder::CheckPlacement(const SLINE& sl, const PART& p, int pi, int tag, _SYMPOS& pos,
                                   const _SYMARC& line, SymPlacement& rec, int sinDev) {
  // The result is 1 when the part had to slide and is still there. Both an untouched part and one
  // that was dropped give 0.
  if (m_nCheck == 0) return 0;
  SymItemList& l = *m_pItems;
  const int na = static_cast<int>(l.arcs.size()), np = static_cast<int>(l.pnts.size()),
            nq = static_cast<int>(l.pols.size());
  // A full list was drawn and emptied inside the part: its record names nothing left.
  if (na < rec.nArc0 || np < rec.nPnt0 || nq < rec.nPol0) return 0;
  // A part that drew nothing, such as a space, has nothing that could collide.
  if (na == rec.nArc0 && np == rec.nPnt0 && nq == rec.nPol0) return 0;
  rec.nArc1 = na;
  rec.nPnt1 = np;
  rec.nPol1 = nq;
  const double factor = MmToWorld(1);
  bool any = false;
  rec.rcBox = RangeBox(l, Items(rec), factor, any);
  // The first placement is recorded without any test, against the base line too. With the segment
  // bit set, parts are just recorded here, because TrialSegmentShift has already moved the start
  // of the segment.
  if (l.placements.empty() || (m_nCheck & kSymCheckSegment)) {
    l.AddPlacement(rec);
    return 0;
  }
  const double f = MmToWorldStretch(1), u = Unit();
  // A slide away from a collision is at least MinStep long.
  const double slide = std::max(u, MinStep());
  std::vector<int> near;
  auto collides = [&]() {
    const Range mine = Items(rec);
    if (m_nCheck & kSymCheckParts) {
      // The earlier placements newest first; a grid narrows them to those near.
      l.PlacementsNear(rec.rcBox, near);
      for (int i : near) {
        const SymPlacement& other = l.placements[static_cast<size_t>(i)];
        if (RectsApart(rec.rcBox, other.rcBox)) continue;
        const Range range = Items(other);
        if (RangesTouch(l, mine, &range, nullptr, nullptr, f, u)) return true;
      }
    }
    if ((m_nCheck & kSymCheckLine) && m_pBase) {
      const _FPOINT ex{pos.x, pos.y, 0};
      if (RangesTouch(l, mine, nullptr, m_pBase, &ex, f, u)) return true;
    }
    return false;
  };
  int moved = 0;
  // Each round moves the part onward by at least `slide`, so the loop ends when it finds a free
  // place or runs out of line. This needs a slide above zero.
  while (collides()) {
    const _SYMPOS before = pos;
    moved = 1;
    // A place near a vertex isn't kept: a further move of twice the slide takes the part past it.
    // If the line ends during either move, the part's items are removed and no placement is
    // recorded.
    if (!MoveBy(line, pos, slide) || (IsNearVertex(line, pos) && !MoveBy(line, pos, 2 * slide))) {
      Remove(l, rec);
      return 0;
    }
    // On the same segment the direction is unchanged, so shifting the finished items is enough. On
    // another segment the part has to be drawn again at the new angle. DrawPart gets a copy of the
    // position, since a dash would otherwise move the caller's position too.
    if (pos.nSeg == before.nSeg) {
      Shift(l, Items(rec), pos.x - before.x, pos.y - before.y);
    } else {
      Remove(l, rec);
      _SYMPOS at = pos;
      DrawPart(sl, p, at, line, pi, tag, sinDev);
      rec.nArc1 = static_cast<int>(l.arcs.size());
      rec.nPnt1 = static_cast<int>(l.pnts.size());
      rec.nPol1 = static_cast<int>(l.pols.size());
      // Sizes below the recorded starts mean that the list was emptied during the redraw, so there
      // is nothing left to measure or record.
      if (rec.nArc1 < rec.nArc0 || rec.nPnt1 < rec.nPnt0 || rec.nPol1 < rec.nPol0) return moved;
    }
    // The next test uses this box to find and reject neighbours, so it has to follow the items to
    // their new place.
    rec.rcBox = RangeBox(l, Items(rec), factor, any);
  }
  l.AddPlacement(rec);
  return moved;
}

_FPOINT SymPartBuilder::TrialSegmentShift(const SLINE& sl, int tag, const _FPOINT& a, const _FPOINT& b, int sinDev) {
  if (!(sl.CHK_F & kSymCheckSegment)) return a;
  const int keep = m_nCheck;
  // The segment bit is dropped for the trial, or CheckPlacement would record parts without testing
  // them. If it was the only check asked for, the parts are tested against each other; with the
  // line bit beside it, the test is against the base line.
  m_nCheck = (sl.CHK_F & (kSymCheckParts | kSymCheckLine)) ? (sl.CHK_F & ~kSymCheckSegment) : kSymCheckParts;
  SymItemList& l = *m_pItems;
  SymPlacement start;
  start.nArc0 = static_cast<int>(l.arcs.size());
  start.nPnt0 = static_cast<int>(l.pnts.size());
  start.nPol0 = static_cast<int>(l.pols.size());
  _SYMARC seg;
  seg.points = {a, b};
  seg.points[0].z = 1;
  seg.points[1].z = 2;
  _SYMPOS pos{a.x, a.y, 0};
  auto place = [&](const PART& p, int idx) {
    DrawPart(sl, p, pos, seg, idx, tag, sinDev);
    return true;
  };
  ForParts(sl, sl.LIN, place);
  ForParts(sl, sl.STP, place);
  bool moved = false;
  _SYMPOS before, after;
  // One repeated group is tried, and the first part that has to slide ends it. Its position before
  // drawing and after the slide gives the shift.
  ForParts(sl, sl.RPT, [&](const PART& p, int idx) {
    SymPlacement rec;
    rec.nFunc = p.FUNC;
    rec.nArc0 = static_cast<int>(l.arcs.size());
    rec.nPnt0 = static_cast<int>(l.pnts.size());
    rec.nPol0 = static_cast<int>(l.pols.size());
    rec.pos = pos;
    before = pos;
    DrawPart(sl, p, pos, seg, idx, tag, sinDev);
    if (CheckPlacement(sl, p, idx, tag, pos, seg, rec, sinDev)) {
      moved = true;
      after = pos;
      return false;
    }
    return true;
  });
  // The trial must leave no items behind. If the list was emptied while drawing, its sizes may be
  // below the starting ones, and resizing to those would add empty items.
  if (static_cast<int>(l.arcs.size()) >= start.nArc0 && static_cast<int>(l.pnts.size()) >= start.nPnt0 &&
      static_cast<int>(l.pols.size()) >= start.nPol0)
    Remove(l, start);
  // This also drops the placements of earlier segments. The drawing that follows records its own,
  // and the trial of the next segment is tested against those.
  l.ClearPlacements();
  m_nCheck = keep;
  _FPOINT out = a;
  // If the part went from x = 10 to x = 12.5, the start moves by 2.5 as well. The end of the
  // segment stays where it is. Without a slide the start is returned unchanged.
  if (moved) {
    out.x += after.x - before.x;
    out.y += after.y - before.y;
  }
  return out;
}
