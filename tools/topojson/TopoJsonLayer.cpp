#include "tools/topojson/TopoJsonLayer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "layer/KvtLayer.h"
#include "shape/json/GeoJsonReader.h"
#include "util/HxWideText.h"

namespace {

// The smallest colour class (1 to 6) no polygon across one of the
// polygon's arcs has taken yet; classes of later polygons are still 0.
// All pieces of one feature (`pieces`) take one class, so a country split by
// the 180 degree meridian or made of islands has one colour.
int MapColourClass(KvtLayer& L, const std::vector<int>& pieces, KvtDb& table) {
  bool taken[8] = {};
  for (const int id : pieces) {
    const _POL* p = L.GetPol(id, 1);
    for (int i = 0; i < p->nPBA; ++i) {
      const _ARC* a = L.GetArc(std::abs(p->PBA[i]), 1);
      for (int side : {a->RA, a->LA}) {
        if (side <= 0 || std::find(pieces.begin(), pieces.end(), side) != pieces.end()) continue;
        const int c = table.GetInt(2, side);
        if (c >= 1 && c <= 6) taken[c] = true;
      }
    }
  }
  for (int c = 1; c <= 6; ++c)
    if (!taken[c]) return c;
  return 1 + pieces.front() % 6;
}

// Twice the area a polygon's outer ring encloses, from its arcs' points.
double RingArea(KvtLayer& L, int id) {
  const _POL* p = L.GetPol(id, 1);
  double sum = 0;
  for (int i = 0; i < p->nPBA; ++i) {
    const _ARC* a = L.GetArc(std::abs(p->PBA[i]), 1);
    for (int k = 0; k + 1 < a->nAP; ++k) {
      const _FPOINT& u = a->AP[p->PBA[i] > 0 ? k : a->nAP - 1 - k];
      const _FPOINT& v = a->AP[p->PBA[i] > 0 ? k + 1 : a->nAP - 2 - k];
      sum += u.x * v.y - v.x * u.y;
    }
  }
  return std::fabs(sum);
}


struct Position {
  double x, y;
};

// One polygon to be made: its boundary as signed arc numbers of the layer
// (clockwise, so the polygon lies right of a positive arc), its parent (0:
// the top) and its attributes.
struct PolygonPlan {
  std::vector<int> boundary;
  int parent = 0;
  int feature = 0;  // 1-based feature number; 0: a hole of no feature
  std::u16string name, id;
};

// One line feature's chains of signed arc numbers, and its name.
struct LinePlan {
  std::vector<std::vector<int>> chains;
  std::u16string name;
};

class TopoReader {
public:
  TopoReader(KvtLayer& layer, TopoJsonStats& stats, std::string& error, const TopoJsonPick& pick)
      : L(layer), m_stats(stats), m_error(error), m_pick(pick) {}

  bool Read(const TopoJsonDocument& doc, const std::string& objectName);

private:
  bool Fail(const std::string& message) {
    m_error = message;
    return false;
  }
  bool ReadArcs(const std::map<int, std::vector<_FPOINT>>& arcs);
  // The rings of one polygon record as parts (the first ring of each the
  // outer one), the rings GDAL leaves out left out (TopoKeptRings).
  bool ReadPolygon(const TopoJsonDocument& doc, const TopoPolygonRecord& polygon,
                   std::vector<std::vector<std::vector<int>>>* parts);
  bool ReadRing(const std::vector<int>& ring, std::vector<int>* out);
  bool Picked(const GeoJsonProperty* name) const;
  // Leaves out the arcs no plan uses and numbers the rest anew, in order.
  void DropUnusedArcs();
  // The ring as rings that keep to one side of the antimeridian each: the
  // ring itself unless it crosses it.
  std::vector<std::vector<int>> SplitAtMeridian(const std::vector<int>& ring);
  // Signed arc number `ref`'s first and last positions in its direction.
  const Position& First(int ref) const;
  const Position& Last(int ref) const;
  // Twice the ring's signed area (shoelace formula, positive counter-clockwise),
  // from its first position, and in `bound` what rounding can move that sum by.
  double TwiceSignedArea(const std::vector<int>& ring, double* bound) const;
  // Makes the ring clockwise: reversed (order and signs) when it runs the other way.
  void Orient(std::vector<int>& ring) const;
  void Plan(const TopoJsonDocument& doc, const std::u16string& object);
  // The top-level polygons (numbers of m_plans) that fill the hole together,
  // none of them `parent`: each of their arcs is the hole's or lies between
  // two of them, and the arcs they use once are the hole's. Empty when no
  // such set is there. `byArc`: per layer arc (from 0), the polygons on it.
  std::vector<int> EnclavesFilling(const std::vector<int>& hole, int parent,
                                   const std::vector<std::vector<int>>& byArc) const;
  // The box of the ring's positions.
  _FRECT RingBox(const std::vector<int>& ring) const;
  void PlanLines(const TopoJsonDocument& doc, const std::u16string& object);
  void Build();
  int NodeAt(const Position& p);

  KvtLayer& L;
  TopoJsonStats& m_stats;
  std::string& m_error;
  const TopoJsonPick& m_pick;
  std::vector<std::vector<Position>> m_arcs;    // the layer's arcs: the input's, cut at the antimeridian
  std::vector<std::vector<int>> m_pieces;        // input arc -> its layer arcs (from 0), in order
  std::vector<int> m_side;                       // per layer arc: +1 east of 0, -1 west; 0 for a cut-free input arc
  std::map<std::pair<double, double>, int> m_nodes;
  std::vector<PolygonPlan> m_plans;
  std::vector<LinePlan> m_lines;
  bool m_droppedShells = false;  // an outer ring enclosing no area was left out
};

// The last property of that name (a feature's own "properties" come after
// what its collection hands down), or null.
const GeoJsonProperty* FindProperty(const std::vector<GeoJsonProperty>& props, std::u16string_view name) {
  for (auto it = props.rbegin(); it != props.rend(); ++it)
    if (it->strName == name) return &*it;
  return nullptr;
}

// The records of one feature: from `first` the records of its group (a
// MultiPolygon's or MultiLineString's parts), else the one record.
template <class Record>
size_t FeatureEnd(const std::vector<Record>& records, size_t first) {
  size_t end = first + 1;
  if (records[first].nGroup > 0)
    while (end < records.size() && records[end].nGroup == records[first].nGroup) ++end;
  return end;
}

bool InObject(const std::vector<GeoJsonProperty>& props, const std::u16string& object) {
  const GeoJsonProperty* o = FindProperty(props, u"@Object");
  return o && o->nType == 4 && o->strText == object;
}

// A coastline that crosses the antimeridian (Chukotka, Fiji) jumps between
// +180 and -180 degrees; on a flat map the jump would cross the whole world.
// The arc is cut where it crosses, at the latitude the crossing step reaches
// 180 degrees, into pieces that each keep to one side and end on the map's
// edge. A ring round a pole (Antarctica) runs along the map's edge and stays.
std::vector<std::vector<Position>> CutAtAntimeridian(std::vector<Position> points, std::vector<int>* sides) {
  bool crosses = false;
  for (size_t i = 1; i < points.size(); ++i) {
    if (std::fabs(points[i].y) > 85) crosses = false, i = points.size();  // a ring round a pole
    else crosses = crosses || std::fabs(points[i].x - points[i - 1].x) > 180;
  }
  std::vector<std::vector<Position>> pieces;
  if (!crosses) {
    pieces.push_back(std::move(points));
    sides->push_back(0);
    return pieces;
  }
  const auto same = [](const Position& p, const Position& q) { return p.x == q.x && p.y == q.y; };
  // A piece of one position (the data already ran to the edge) is no arc.
  const auto keep = [&](std::vector<Position>& piece, int side) {
    if (piece.size() < 2) return;
    sides->push_back(side);
    pieces.push_back(std::move(piece));
  };
  std::vector<Position> piece{points[0]};
  for (size_t i = 1; i < points.size(); ++i) {
    const Position& a = points[i - 1];
    const Position& b = points[i];
    if (std::fabs(b.x - a.x) <= 180) {
      if (!same(b, piece.back())) piece.push_back(b);
      continue;
    }
    // From east to west (a.x > 0) the step runs on past +180 to b.x + 360;
    // a step that starts on the edge crosses where it starts.
    const double edge = a.x > 0 ? 180 : -180;
    const double bx = a.x > 0 ? b.x + 360 : b.x - 360;
    const double t = bx == a.x ? 0 : (edge - a.x) / (bx - a.x);
    const double y = a.y + t * (b.y - a.y);
    if (!same({edge, y}, piece.back())) piece.push_back({edge, y});
    keep(piece, edge > 0 ? 1 : -1);
    piece = {{-edge, y}};
    if (!same(b, piece.back())) piece.push_back(b);
  }
  keep(piece, piece.front().x > 0 ? 1 : -1);
  return pieces;
}

// The arcs as the product's reader decoded them (delta-decoded and
// transformed), each cut at the antimeridian.
bool TopoReader::ReadArcs(const std::map<int, std::vector<_FPOINT>>& arcs) {
  const int count = arcs.empty() ? 0 : arcs.rbegin()->first + 1;
  for (int i = 0; i < count; ++i) {
    const auto it = arcs.find(i);
    if (it == arcs.end() || it->second.size() < 2)
      return Fail("arc " + std::to_string(i) + " has fewer than two positions");
    std::vector<Position> points;
    points.reserve(it->second.size());
    for (const _FPOINT& p : it->second) points.push_back({p.x, p.y});
    m_pieces.emplace_back();
    for (std::vector<Position>& piece : CutAtAntimeridian(std::move(points), &m_side)) {
      m_pieces.back().push_back(static_cast<int>(m_arcs.size()));
      m_arcs.push_back(std::move(piece));
    }
  }
  return true;
}

const Position& TopoReader::First(int ref) const {
  const std::vector<Position>& pts = m_arcs[static_cast<size_t>(std::abs(ref) - 1)];
  return ref > 0 ? pts.front() : pts.back();
}

const Position& TopoReader::Last(int ref) const {
  const std::vector<Position>& pts = m_arcs[static_cast<size_t>(std::abs(ref) - 1)];
  return ref > 0 ? pts.back() : pts.front();
}

std::vector<std::vector<int>> TopoReader::SplitAtMeridian(const std::vector<int>& ring) {
  const auto side = [&](int ref) {
    const int s = m_side[static_cast<size_t>(std::abs(ref) - 1)];
    if (s) return s;
    const std::vector<Position>& pts = m_arcs[static_cast<size_t>(std::abs(ref) - 1)];
    double sum = 0;
    for (const Position& p : pts) sum += p.x;
    return sum >= 0 ? 1 : -1;
  };
  bool cut = false;
  for (int ref : ring) cut = cut || m_side[static_cast<size_t>(std::abs(ref) - 1)] != 0;
  size_t start = ring.size();
  for (size_t k = 0; cut && k < ring.size() && start == ring.size(); ++k)
    if (side(ring[k]) != side(ring[(k + ring.size() - 1) % ring.size()])) start = k;
  if (start == ring.size()) return {ring};
  // Runs of arcs on one side, each closed along the map's edge from where it
  // ends back to where it began.
  std::vector<std::vector<int>> rings;
  for (size_t k = 0; k < ring.size(); ++k) {
    const int ref = ring[(start + k) % ring.size()];
    if (k == 0 || side(ref) != side(rings.back().back())) rings.emplace_back();
    rings.back().push_back(ref);
  }
  for (std::vector<int>& run : rings) {
    const Position from = Last(run.back()), to = First(run.front());
    if (from.x == to.x && from.y == to.y) continue;
    m_arcs.push_back({from, to});
    m_side.push_back(side(run.front()));
    run.push_back(static_cast<int>(m_arcs.size()));
  }
  return rings;
}

// A ring's arc indexes (i, or ~i for arc i reversed) as the layer's signed arc numbers.
bool TopoReader::ReadRing(const std::vector<int>& ring, std::vector<int>* out) {
  if (ring.empty()) return Fail("a ring is not a list of arc indexes");
  const long long count = static_cast<long long>(m_pieces.size());
  for (const int i : ring) {
    const long long arc = i >= 0 ? i : ~static_cast<long long>(i);
    if (arc >= count) return Fail("arc index " + std::to_string(i) + " is out of range");
    const std::vector<int>& pieces = m_pieces[static_cast<size_t>(arc)];
    if (i >= 0)
      for (int piece : pieces) out->push_back(piece + 1);
    else
      for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) out->push_back(-(*it + 1));
  }
  return true;
}

bool TopoReader::ReadPolygon(const TopoJsonDocument& doc, const TopoPolygonRecord& polygon,
                             std::vector<std::vector<std::vector<int>>>* parts) {
  if (polygon.rings.empty()) return Fail("a polygon has no rings");
  std::vector<std::vector<int>> rings(polygon.rings.size());
  for (size_t r = 0; r < rings.size(); ++r)
    if (!ReadRing(polygon.rings[r], &rings[r])) return false;
  // An outer ring cut at the antimeridian gives a part on each side; the
  // holes stay with the first.
  std::vector<std::vector<std::vector<int>>> outers;
  std::vector<std::vector<int>> holes;
  bool outer = true;
  for (const size_t r : TopoKeptRings(doc.arcs, polygon.rings)) {
    for (std::vector<int>& piece : SplitAtMeridian(rings[r])) {
      Orient(piece);
      if (outer) outers.push_back({std::move(piece)});
      else holes.push_back(std::move(piece));
    }
    outer = false;
  }
  if (outers.empty()) return true;
  // An outer ring that encloses no area (a line run out and back, as the
  // 1:50m Antarctica's along 89.999 degrees south, its coast given as the
  // hole) covers nothing: what the rings enclose is the holes' insides, so
  // each hole is a part of the feature and the line is left out.
  if (outers.size() == 1 && !holes.empty()) {
    double bound = 0;
    const double area = TwiceSignedArea(outers.front().front(), &bound);
    if (std::fabs(area) <= bound) {
      m_droppedShells = true;
      for (std::vector<int>& hole : holes) parts->push_back({std::move(hole)});
      return true;
    }
  }
  for (std::vector<int>& hole : holes) outers.front().push_back(std::move(hole));
  for (auto& rings : outers) parts->push_back(std::move(rings));
  return true;
}

bool TopoReader::Picked(const GeoJsonProperty* name) const {
  if (m_pick.names.empty()) return true;
  return name && name->nType == 4 &&
         std::find(m_pick.names.begin(), m_pick.names.end(), HxUtf8FromU16(name->strText)) != m_pick.names.end();
}

void TopoReader::DropUnusedArcs() {
  std::vector<int> number(m_arcs.size(), 0);  // old arc (from 0) -> new arc number (from 1); 0: unused
  for (const PolygonPlan& plan : m_plans)
    for (int ref : plan.boundary) number[static_cast<size_t>(std::abs(ref) - 1)] = 1;
  for (const LinePlan& line : m_lines)
    for (const std::vector<int>& chain : line.chains)
      for (int ref : chain) number[static_cast<size_t>(std::abs(ref) - 1)] = 1;
  std::vector<std::vector<Position>> kept;
  std::vector<int> keptSide;
  for (size_t i = 0; i < m_arcs.size(); ++i) {
    if (!number[i]) continue;
    kept.push_back(std::move(m_arcs[i]));
    keptSide.push_back(m_side[i]);
    number[i] = static_cast<int>(kept.size());
  }
  const auto renumber = [&](int& ref) {
    const int n = number[static_cast<size_t>(std::abs(ref) - 1)];
    ref = ref > 0 ? n : -n;
  };
  for (PolygonPlan& plan : m_plans)
    for (int& ref : plan.boundary) renumber(ref);
  for (LinePlan& line : m_lines)
    for (std::vector<int>& chain : line.chains)
      for (int& ref : chain) renumber(ref);
  m_arcs = std::move(kept);
  m_side = std::move(keptSide);
  m_pieces.clear();  // input arc numbers mean nothing past this point
}

double TopoReader::TwiceSignedArea(const std::vector<int>& ring, double* bound) const {
  // Terms from the first position keep the sum's rounding to the ring's own size.
  const Position& o = First(ring.front());
  double area = 0, magnitude = 0;
  size_t terms = 0;
  for (int ref : ring) {
    const std::vector<Position>& pts = m_arcs[static_cast<size_t>(std::abs(ref) - 1)];
    for (size_t k = 0; k + 1 < pts.size(); ++k) {
      const Position& a = ref > 0 ? pts[k] : pts[pts.size() - 1 - k];
      const Position& b = ref > 0 ? pts[k + 1] : pts[pts.size() - 2 - k];
      const double u = (a.x - o.x) * (b.y - o.y), v = (b.x - o.x) * (a.y - o.y);
      area += u - v;
      magnitude += std::fabs(u) + std::fabs(v);
      ++terms;
    }
  }
  // Each product, difference and addition rounds by at most half an epsilon of what it adds up.
  if (bound) *bound = static_cast<double>(terms + 3) * std::numeric_limits<double>::epsilon() * magnitude;
  return area;
}

void TopoReader::Orient(std::vector<int>& ring) const {
  if (TwiceSignedArea(ring, nullptr) <= 0) return;
  std::reverse(ring.begin(), ring.end());
  for (int& ref : ring) ref = -ref;
}

std::vector<int> RingKey(std::vector<int> ring) {
  for (int& ref : ring) ref = std::abs(ref);
  std::sort(ring.begin(), ring.end());
  return ring;
}

void TopoReader::PlanLines(const TopoJsonDocument& doc, const std::u16string& object) {
  for (size_t first = 0, end = 0; first < doc.lines.size(); first = end) {
    end = FeatureEnd(doc.lines, first);
    const std::vector<GeoJsonProperty>& props = doc.lines[first].props;
    const GeoJsonProperty* name = FindProperty(props, u"name");
    if (!InObject(props, object) || !Picked(name)) continue;
    LinePlan line;
    for (size_t k = first; k < end; ++k) {
      line.chains.emplace_back();
      if (!ReadRing(doc.lines[k].arcs, &line.chains.back())) return;
    }
    ++m_stats.lines;
    if (name && name->nType == 4) line.name = name->strText;
    m_lines.push_back(std::move(line));
  }
}

void TopoReader::Plan(const TopoJsonDocument& doc, const std::u16string& object) {
  struct Hole {
    std::vector<int> ring;
    int parent;
  };
  std::vector<Hole> holes;
  std::map<std::vector<int>, int> byRing;  // outer rings by their arcs, to find enclaves
  if (m_pick.lines) PlanLines(doc, object);
  for (size_t first = 0, end = 0; first < doc.polygons.size() && m_error.empty(); first = end) {
    end = FeatureEnd(doc.polygons, first);
    const std::vector<GeoJsonProperty>& props = doc.polygons[first].props;
    const GeoJsonProperty* name = FindProperty(props, u"name");
    if (!InObject(props, object) || !Picked(name)) continue;
    std::vector<std::vector<std::vector<int>>> parts;
    for (size_t k = first; k < end; ++k)
      if (!ReadPolygon(doc, doc.polygons[k], &parts)) return;
    if (parts.empty()) continue;
    ++m_stats.features;
    const GeoJsonProperty* id = FindProperty(props, u"id");
    for (auto& rings : parts) {
      PolygonPlan plan;
      plan.boundary = rings[0];
      plan.feature = m_stats.features;
      if (name && name->nType == 4) plan.name = name->strText;
      if (id && id->nType == 4) plan.id = id->strText;
      else if (id && id->nType == 1) plan.id = HxU16FromUtf8(std::to_string(id->nValue));
      else if (id && id->nType == 2) plan.id = HxU16FromUtf8(std::to_string(id->nUValue));
      else if (id && id->nType == 6) plan.id = HxU16FromUtf8(std::to_string(id->nValue64));
      m_plans.push_back(std::move(plan));
      const int number = static_cast<int>(m_plans.size());
      byRing.emplace(RingKey(rings[0]), number);
      for (size_t r = 1; r < rings.size(); ++r) holes.push_back({rings[r], number});
    }
  }
  std::vector<std::vector<int>> byArc(m_arcs.size());
  for (size_t n = 0; n < m_plans.size(); ++n)
    for (int ref : m_plans[n].boundary) byArc[static_cast<size_t>(std::abs(ref) - 1)].push_back(static_cast<int>(n + 1));
  // A hole that is another feature's outer ring hangs that polygon under the
  // one around it, and so do features that fill the hole together (as
  // Manassas and Manassas Park fill Prince William County's); any other hole
  // becomes a polygon of its own.
  for (Hole& hole : holes) {
    ++m_stats.holes;
    const auto it = byRing.find(RingKey(hole.ring));
    if (it != byRing.end() && it->second != hole.parent && m_plans[static_cast<size_t>(it->second - 1)].parent == 0) {
      m_plans[static_cast<size_t>(it->second - 1)].parent = hole.parent;
      continue;
    }
    const std::vector<int> enclaves = EnclavesFilling(hole.ring, hole.parent, byArc);
    for (int n : enclaves) m_plans[static_cast<size_t>(n - 1)].parent = hole.parent;
    if (!enclaves.empty()) continue;
    PolygonPlan plan;
    plan.boundary = std::move(hole.ring);
    plan.parent = hole.parent;
    m_plans.push_back(std::move(plan));
  }
}

_FRECT TopoReader::RingBox(const std::vector<int>& ring) const {
  _FRECT box(std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
             std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest());
  for (int ref : ring)
    for (const Position& p : m_arcs[static_cast<size_t>(std::abs(ref) - 1)])
      box = _FRECT(std::min(box.x1, p.x), std::min(box.y1, p.y), std::max(box.x2, p.x), std::max(box.y2, p.y));
  return box;
}

std::vector<int> TopoReader::EnclavesFilling(const std::vector<int>& hole, int parent,
                                             const std::vector<std::vector<int>>& byArc) const {
  std::set<int> edge;  // the hole's arcs (from 0)
  for (int ref : hole) edge.insert(std::abs(ref) - 1);
  const _FRECT box = RingBox(hole);
  // The polygons on the hole's arcs, and those across their other arcs, as
  // long as they lie inside the hole's box (what fills it can lie nowhere else).
  std::set<int> found;
  std::vector<int> queue;
  const auto reach = [&](int arc) {
    for (int n : byArc[static_cast<size_t>(arc)]) {
      const PolygonPlan& plan = m_plans[static_cast<size_t>(n - 1)];
      if (n == parent || plan.parent != 0 || found.count(n)) continue;
      const _FRECT b = RingBox(plan.boundary);
      if (b.x1 < box.x1 || b.y1 < box.y1 || b.x2 > box.x2 || b.y2 > box.y2) continue;
      found.insert(n);
      queue.push_back(n);
    }
  };
  for (int arc : edge) reach(arc);
  for (size_t q = 0; q < queue.size(); ++q)
    for (int ref : m_plans[static_cast<size_t>(queue[q] - 1)].boundary)
      if (!edge.count(std::abs(ref) - 1)) reach(std::abs(ref) - 1);
  // Left out, until none is: a polygon with an arc that is not the hole's
  // and lies on no other of them.
  std::map<int, int> uses;
  for (bool dropped = true; dropped;) {
    dropped = false;
    uses.clear();
    for (int n : found)
      for (int ref : m_plans[static_cast<size_t>(n - 1)].boundary) ++uses[std::abs(ref) - 1];
    for (auto n = found.begin(); n != found.end();) {
      const std::vector<int>& ring = m_plans[static_cast<size_t>(*n - 1)].boundary;
      const bool loose = std::any_of(ring.begin(), ring.end(), [&](int ref) {
        return !edge.count(std::abs(ref) - 1) && uses[std::abs(ref) - 1] != 2;
      });
      dropped = dropped || loose;
      n = loose ? found.erase(n) : std::next(n);
    }
  }
  if (found.empty()) return {};
  for (int arc : edge)
    if (uses[arc] != 1) return {};
  return {found.begin(), found.end()};
}

int TopoReader::NodeAt(const Position& p) {
  const auto it = m_nodes.find({p.x, p.y});
  if (it != m_nodes.end()) return it->second;
  const int id = static_cast<int>(m_nodes.size()) + 1;
  m_nodes.emplace(std::make_pair(p.x, p.y), id);
  L.ReserveNodes(1);
  L.SetTableCount(KIND_NODE, id);
  L.GetDb(KIND_NODE)->SetRecordCount(id);
  _NODE* n = L.GetNode(id, 1);
  n->Status = 1;
  n->P = _FPOINT(p.x, p.y, 0);
  return id;
}

void AppendRef(KvtLayer& L, int32_t*& list, int32_t& count, int value) {
  list = static_cast<int32_t*>(L.ReallocMem(list, count * 4, (count + 1) * 4));
  list[count++] = value;
}

void TopoReader::Build() {
  if (!m_pick.names.empty() || m_droppedShells) DropUnusedArcs();
  const int arcCount = static_cast<int>(m_arcs.size());
  for (int id = 1; id <= arcCount; ++id) {
    const std::vector<Position>& pts = m_arcs[static_cast<size_t>(id - 1)];
    const int n1 = NodeAt(pts.front()), n2 = NodeAt(pts.back());
    L.ReserveArcs(1);
    L.SetTableCount(KIND_ARC, id);
    L.GetDb(KIND_ARC)->SetRecordCount(id);
    _ARC* a = L.GetArc(id, 1);
    a->Status = 1;
    a->N1 = n1;
    a->N2 = n2;
    a->nAP = static_cast<int>(pts.size());
    a->AP = static_cast<_FPOINT*>(L.ReallocMem(nullptr, 0, a->nAP * static_cast<int>(sizeof(_FPOINT))));
    for (size_t k = 0; k < pts.size(); ++k) a->AP[k] = _FPOINT(pts[k].x, pts[k].y, 0);
    L.UpdateArcBounds(a);
    _NODE* first = L.GetNode(n1, 1);
    AppendRef(L, first->A, first->nA, id);
    _NODE* last = L.GetNode(n2, 1);
    AppendRef(L, last->A, last->nA, -id);
  }
  m_stats.arcs = arcCount;
  if (!m_lines.empty()) {
    // The arcs of each line feature: its name, and the pen the lines are drawn with.
    KvtDb* arcs = L.GetDb(KIND_ARC);
    arcs->AddFieldNamed(kFtString, u"name", 0, 64);
    arcs->AddFieldNamed(kFtInteger, u"pen", 0, 4);
    arcs->GetField(1)->RenderMainKey = 1;
    for (const LinePlan& line : m_lines)
      for (const std::vector<int>& chain : line.chains)
        for (int ref : chain) {
          if (!line.name.empty()) arcs->SetText(0, std::abs(ref), line.name.c_str());
          arcs->SetInt(1, std::abs(ref), kTopoJsonLinePen);
        }
  }

  KvtDb* table = L.GetDb(KIND_POL);
  table->AddFieldNamed(kFtString, u"name", 0, 64);
  table->AddFieldNamed(kFtString, u"id", 0, 8);
  // The map colour class of each polygon (1 to 6), the render key its fill
  // is looked up by: neighbours sharing an arc get different classes.
  table->AddFieldNamed(kFtInteger, u"color", 0, 4);
  table->GetField(2)->RenderMainKey = 1;
  // The name where the sample's map labels the country (below).
  table->AddFieldNamed(kFtString, u"label", 0, 64);
  const int count = static_cast<int>(m_plans.size());
  L.ReservePols(count);
  L.SetTableCount(KIND_POL, count);
  table->SetRecordCount(count);
  for (int id = 1; id <= count; ++id) {
    const PolygonPlan& plan = m_plans[static_cast<size_t>(id - 1)];
    _POL* p = L.GetPol(id, 1);
    p->Status = 1;
    p->PAR = plan.parent;
    p->nPBA = static_cast<int>(plan.boundary.size());
    p->PBA = static_cast<int32_t*>(L.ReallocMem(nullptr, 0, p->nPBA * 4));
    std::copy(plan.boundary.begin(), plan.boundary.end(), p->PBA);
    for (int ref : plan.boundary) {
      _ARC* a = L.GetArc(std::abs(ref), 1);
      (ref > 0 ? a->RA : a->LA) = id;
      // The other side of a hole's arcs is the polygon around it.
      if (plan.parent) (ref > 0 ? a->LA : a->RA) = plan.parent;
    }
    L.UpdatePolBounds(p);
    _POL* up = L.GetPol(plan.parent, 1);
    AppendRef(L, up->PCH, up->nPCH, id);
    if (!plan.name.empty()) table->SetText(0, id, plan.name.c_str());
    if (!plan.id.empty()) table->SetText(1, id, plan.id.c_str());
  }
  // The pieces of each feature: one colour class for all of them, and one
  // union whose pilot is the largest piece, so the feature is labelled once.
  std::map<int, std::vector<int>> features;
  for (int id = 1; id <= count; ++id) {
    const int feature = m_plans[static_cast<size_t>(id - 1)].feature;
    features[feature ? feature : -id].push_back(id);
  }
  for (int id = 1; id <= count; ++id) {
    const int feature = m_plans[static_cast<size_t>(id - 1)].feature;
    const std::vector<int>& pieces = features[feature ? feature : -id];
    if (pieces.front() == id) {
      const int c = MapColourClass(L, pieces, *table);
      for (const int piece : pieces) table->SetInt(2, piece, c);
    }
  }
  std::vector<std::pair<double, int>> byArea;  // each feature's largest piece, largest first
  for (const auto& [feature, pieces] : features) {
    if (feature <= 0) continue;
    int largest = pieces.front();
    for (const int piece : pieces)
      if (RingArea(L, piece) > RingArea(L, largest)) largest = piece;
    byArea.emplace_back(RingArea(L, largest), largest);
    if (pieces.size() < 2) continue;
    const int u = L.AddUnion(KIND_POL, 1, static_cast<int>(pieces.size()), pieces.data());
    if (u > 0) L.SetUnionPilot(KIND_POL, u, largest, 0);
  }
  // The label field holds the name of the features whose name fits inside
  // their largest piece in a whole-world view 1024 pixels wide (about 6.3 by 11
  // pixels a character) and does not cover a larger feature's label: the
  // sample's map shows names where they can be read.
  std::sort(byArea.begin(), byArea.end(), std::greater<>());
  constexpr double kPxPerDegree = 1024.0 / 360.0, kCharPx = 6.3, kLinePx = 11;
  std::vector<_FRECT> placed;
  for (const auto& [area, id] : byArea) {
    const PolygonPlan& plan = m_plans[static_cast<size_t>(id - 1)];
    const _POL* p = L.GetPol(id, 1);
    const double w = (p->Box.x2 - p->Box.x1) * kPxPerDegree, h = (p->Box.y2 - p->Box.y1) * kPxPerDegree;
    const double tw = static_cast<double>(plan.name.size()) * kCharPx;
    if (plan.name.empty() || tw > w * 1.05 || kLinePx > h * 0.8) continue;
    const double cx = (p->Box.x1 + p->Box.x2) / 2 * kPxPerDegree, cy = (p->Box.y1 + p->Box.y2) / 2 * kPxPerDegree;
    const _FRECT box(cx - tw / 2 - 1, cy - kLinePx / 2 - 1, cx + tw / 2 + 1, cy + kLinePx / 2 + 1);
    bool free = true;
    for (const _FRECT& other : placed)
      if (box.x1 < other.x2 && other.x1 < box.x2 && box.y1 < other.y2 && other.y1 < box.y2) free = false;
    if (!free) continue;
    placed.push_back(box);
    table->SetText(3, id, plan.name.c_str());
  }
  m_stats.polygons = count;
}

bool TopoReader::Read(const TopoJsonDocument& doc, const std::string& objectName) {
  if (std::find(doc.objects.begin(), doc.objects.end(), objectName) == doc.objects.end())
    return Fail("the topology has no object \"" + objectName + "\"");
  if (!ReadArcs(doc.arcs)) return false;
  Plan(doc, HxU16FromUtf8(objectName));
  if (!m_error.empty()) return false;
  Build();
  return true;
}

}  // namespace

bool TopoJsonToLayer(std::string_view json, const std::string& objectName, KvtLayer& layer, TopoJsonStats* stats,
                     std::string* error, const TopoJsonPick& pick) {
  // The product's reader decodes the topology (arcs, geometries and their
  // properties); the layer of the sample's map is made here.
  TopoJsonDocument doc;
  GeoJsonReader reader;
  if (!reader.ReadTopology(json, doc)) {
    if (error) *error = HxUtf8FromU16(reader.GetErrorText());
    return false;
  }
  TopoJsonStats counts;
  std::string problem;
  TopoReader topo(layer, counts, problem, pick);
  if (!topo.Read(doc, objectName)) {
    if (error) *error = problem;
    return false;
  }
  if (stats) *stats = counts;
  return true;
}
