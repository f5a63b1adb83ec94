/*
 * Chains loose segments into polylines by comparing their two ends with the open ends of the lines
 * held so far. AddSegment is the entry: it finds the line at each end of the segment, then starts
 * a line, lengthens one or links two. A line emptied by a join keeps its slot, marked unused,
 * until NewLine takes it again, so GetCount counts such slots too and callers must look at used.
 */
#include "elev/TinSegList.h"

#include <cmath>
#include <new>

int TinSegCompare(double a, double b, double extra) {
  if (std::fabs(a - b) < 1e-8 + extra) return 0;
  return a > b ? 1 : -1;
}

int TinSegSamePoint(const _FPOINT& p, const _FPOINT& q) {
  return TinSegCompare(p.x, q.x, 0) == 0 && TinSegCompare(p.y, q.y, 0) == 0 ? 1 : 0;
}

namespace {

bool EndIs(const std::vector<_FPOINT>& half, const _FPOINT& p) {
  return !half.empty() && TinSegSamePoint(half.back(), p);
}

}  // namespace

int TinSegList::Alloc(int n) {
  try {
    m_lines.clear();
    m_lines.reserve(static_cast<size_t>(n > 0 ? n : 0));
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

void TinSegList::FreeLines() { m_lines.clear(); }

void TinSegList::AddSegment(const _FPOINT s[2]) {
  int l0 = -1, l1 = -1;
  // Only the last point of each half is compared, so a segment that meets a line in its middle is
  // not attached there. The scan goes on until both ends have a line or the slots run out.
  for (int i = GetCount() - 1; i >= 0 && (l0 < 0 || l1 < 0); --i) {
    const TinLine& line = m_lines[static_cast<size_t>(i)];
    if (!line.used) continue;
    if (EndIs(line.forward, s[0]) || EndIs(line.backward, s[0])) l0 = i;
    if (EndIs(line.forward, s[1]) || EndIs(line.backward, s[1])) l1 = i;
  }
  if (l0 < 0 && l1 < 0) NewLine(s);
  else if (l0 < 0 || l1 < 0) ExtendLine(l0 < 0 ? l1 : l0, s);
  else JoinLines(l0, l1, s);
}

int TinSegList::NewLine(const _FPOINT s[2]) {
  try {
    size_t at = m_lines.size();
    for (size_t i = 0; i < m_lines.size(); ++i)
      if (!m_lines[i].used) {
        at = i;
        break;
      }
    if (at == m_lines.size()) m_lines.emplace_back();
    TinLine& line = m_lines[at];
    line = TinLine{};
    line.used = 1;
    line.forward.push_back(s[0]);
    line.backward.push_back(s[1]);
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int TinSegList::ExtendLine(int index, const _FPOINT s[2]) {
  TinLine& line = m_lines[static_cast<size_t>(index)];
  try {
    if (EndIs(line.forward, s[0])) line.forward.push_back(s[1]);
    else if (EndIs(line.forward, s[1])) line.forward.push_back(s[0]);
    else if (EndIs(line.backward, s[0])) line.backward.push_back(s[1]);
    else if (EndIs(line.backward, s[1])) line.backward.push_back(s[0]);
    else return 0;
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int TinSegList::JoinLines(int i, int j, const _FPOINT s[2]) {
  try {
    TinLine& a = m_lines[static_cast<size_t>(i)];
    // Both ends found the same line, so the segment closes it: the other end is added to the
    // forward half and the first and last points then coincide.
    if (i == j) {
      if (EndIs(a.forward, s[0])) a.forward.push_back(s[1]);
      else if (EndIs(a.forward, s[1])) a.forward.push_back(s[0]);
      return 1;
    }
    TinLine& b = m_lines[static_cast<size_t>(j)];
    auto touches = [&](const std::vector<_FPOINT>& half) { return EndIs(half, s[0]) || EndIs(half, s[1]); };
    std::vector<_FPOINT>* into = touches(a.forward) ? &a.forward : (touches(a.backward) ? &a.backward : nullptr);
    if (!into) return 0;
    const bool bForward = touches(b.forward);
    if (!bForward && !touches(b.backward)) return 0;
    const std::vector<_FPOINT>& near = bForward ? b.forward : b.backward;
    const std::vector<_FPOINT>& far = bForward ? b.backward : b.forward;
    // Room for everything is taken first, so a memory shortage is met before either line has
    // changed.
    into->reserve(into->size() + near.size() + far.size());
    // The near half is read back from its end, then the far half in order. The segment itself adds
    // no point: if a ends at P and b at Q, segment P-Q gives a run of P, Q and the rest of b.
    into->insert(into->end(), near.rbegin(), near.rend());
    into->insert(into->end(), far.begin(), far.end());
    // Cleared only now, because near and far refer to the halves of b.
    b = TinLine{};
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

std::vector<_FPOINT> TinSegList::GetPoints(int i) const {
  const TinLine& line = m_lines[static_cast<size_t>(i)];
  std::vector<_FPOINT> out(line.forward.rbegin(), line.forward.rend());
  out.insert(out.end(), line.backward.begin(), line.backward.end());
  return out;
}
