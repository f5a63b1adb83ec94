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
#include "util/HxArray.h"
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

// The map's reading of one object of a decoded topology, before the
// product's reader builds the layer of it: the features asked for, every arc
// cut at the antimeridian, the rings split there and run clockwise.
class TopoMap {
public:
  TopoMap(TopoJsonDocument& doc, TopoJsonStats& stats, std::string& error, const TopoJsonPick& pick)
      : m_doc(doc), m_stats(stats), m_error(error), m_pick(pick) {}

  // The document made over into the map's records.
  bool Prepare(const std::string& objectName);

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
  void PlanPolygons(const std::u16string& object);
  void PlanLines(const std::u16string& object);

  TopoJsonDocument& m_doc;
  TopoJsonStats& m_stats;
  std::string& m_error;
  const TopoJsonPick& m_pick;
  std::vector<std::vector<Position>> m_arcs;  // the map's arcs: the input's, cut at the antimeridian
  std::vector<std::vector<int>> m_pieces;      // input arc -> its map arcs (from 0), in order
  std::vector<int> m_side;                     // per map arc: +1 east of 0, -1 west; 0 for a cut-free input arc
  std::vector<TopoPolygonRecord> m_polygons;   // the records of the map, arcs by the map's indexes
  std::vector<TopoLineRecord> m_lines;
  int m_group = 0;  // the last union group given
};

// A signed map arc number (from 1) as a TopoJSON arc index (i, or ~i reversed).
int TopoIndexOf(int ref) { return ref > 0 ? ref - 1 : ref; }

std::vector<int> TopoIndexes(const std::vector<int>& refs) {
  std::vector<int> out;
  out.reserve(refs.size());
  for (int ref : refs) out.push_back(TopoIndexOf(ref));
  return out;
}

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
bool TopoMap::ReadArcs(const std::map<int, std::vector<_FPOINT>>& arcs) {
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

const Position& TopoMap::First(int ref) const {
  const std::vector<Position>& pts = m_arcs[static_cast<size_t>(std::abs(ref) - 1)];
  return ref > 0 ? pts.front() : pts.back();
}

const Position& TopoMap::Last(int ref) const {
  const std::vector<Position>& pts = m_arcs[static_cast<size_t>(std::abs(ref) - 1)];
  return ref > 0 ? pts.back() : pts.front();
}

std::vector<std::vector<int>> TopoMap::SplitAtMeridian(const std::vector<int>& ring) {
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
bool TopoMap::ReadRing(const std::vector<int>& ring, std::vector<int>* out) {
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

bool TopoMap::ReadPolygon(const TopoJsonDocument& doc, const TopoPolygonRecord& polygon,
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
      for (std::vector<int>& hole : holes) parts->push_back({std::move(hole)});
      return true;
    }
  }
  for (std::vector<int>& hole : holes) outers.front().push_back(std::move(hole));
  for (auto& rings : outers) parts->push_back(std::move(rings));
  return true;
}

bool TopoMap::Picked(const GeoJsonProperty* name) const {
  if (m_pick.names.empty()) return true;
  return name && name->nType == 4 &&
         std::find(m_pick.names.begin(), m_pick.names.end(), HxUtf8FromU16(name->strText)) != m_pick.names.end();
}

double TopoMap::TwiceSignedArea(const std::vector<int>& ring, double* bound) const {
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

void TopoMap::Orient(std::vector<int>& ring) const {
  if (TwiceSignedArea(ring, nullptr) <= 0) return;
  std::reverse(ring.begin(), ring.end());
  for (int& ref : ring) ref = -ref;
}

void TopoMap::PlanLines(const std::u16string& object) {
  for (size_t first = 0, end = 0; first < m_doc.lines.size() && m_error.empty(); first = end) {
    end = FeatureEnd(m_doc.lines, first);
    const std::vector<GeoJsonProperty>& props = m_doc.lines[first].props;
    if (!InObject(props, object) || !Picked(FindProperty(props, u"name"))) continue;
    for (size_t k = first; k < end; ++k) {
      std::vector<int> chain;
      if (!ReadRing(m_doc.lines[k].arcs, &chain)) return;
      m_lines.push_back({0, props, TopoIndexes(chain)});
    }
    ++m_stats.lines;
  }
}

void TopoMap::PlanPolygons(const std::u16string& object) {
  for (size_t first = 0, end = 0; first < m_doc.polygons.size() && m_error.empty(); first = end) {
    end = FeatureEnd(m_doc.polygons, first);
    const std::vector<GeoJsonProperty>& props = m_doc.polygons[first].props;
    if (!InObject(props, object) || !Picked(FindProperty(props, u"name"))) continue;
    std::vector<std::vector<std::vector<int>>> parts;
    for (size_t k = first; k < end; ++k)
      if (!ReadPolygon(m_doc, m_doc.polygons[k], &parts)) return;
    if (parts.empty()) continue;
    ++m_stats.features;
    // The pieces of a feature make one union.
    const int group = parts.size() > 1 ? ++m_group : 0;
    for (const auto& rings : parts) {
      TopoPolygonRecord rec{group, props, {}};
      for (const std::vector<int>& ring : rings) rec.rings.push_back(TopoIndexes(ring));
      m_polygons.push_back(std::move(rec));
    }
  }
}

bool TopoMap::Prepare(const std::string& objectName) {
  if (std::find(m_doc.objects.begin(), m_doc.objects.end(), objectName) == m_doc.objects.end())
    return Fail("the topology has no object \"" + objectName + "\"");
  if (!ReadArcs(m_doc.arcs)) return false;
  const std::u16string object = HxU16FromUtf8(objectName);
  if (m_pick.lines) PlanLines(object);
  if (m_error.empty()) PlanPolygons(object);
  if (!m_error.empty()) return false;
  // The map's records in place of the document's: the layer has the arcs
  // they use.
  m_doc.arcs.clear();
  for (size_t i = 0; i < m_arcs.size(); ++i) {
    std::vector<_FPOINT>& points = m_doc.arcs[static_cast<int>(i)];
    for (const Position& p : m_arcs[i]) points.emplace_back(p.x, p.y, 0);
  }
  m_doc.polygons = std::move(m_polygons);
  m_doc.lines = std::move(m_lines);
  return true;
}

// The map's tables, colours and labels over the layer the product's reader
// built: the polygons' "name" and "id" (none for a hole), a colour class
// and a label; the line arcs' name and pen.
void FinishMap(KvtLayer& L, TopoJsonStats& stats) {
  L.Pack();  // the nodes the build's merge left without arcs
  const int count = L.GetTableCount(KIND_POL);
  KvtDb* table = L.GetDb(KIND_POL);
  std::vector<std::u16string> names(static_cast<size_t>(count) + 1), ids(static_cast<size_t>(count) + 1);
  const int nameField = table->FindField(u"name"), idField = table->FindField(u"id");
  for (int id = 1; id <= count; ++id) {
    if (L.GetPol(id, 1)->Flag & 8) continue;  // a hole, of no feature on the map
    if (nameField >= 0) names[static_cast<size_t>(id)] = table->GetTextString(nameField, id);
    if (idField >= 0) ids[static_cast<size_t>(id)] = table->GetTextString(idField, id);
  }
  for (int f = table->GetFieldCount() - 1; f >= 0; --f) table->DeleteField(f);
  table->AddFieldNamed(kFtString, u"name", 0, 64);
  table->AddFieldNamed(kFtString, u"id", 0, 8);
  // The map colour class of each polygon (1 to 6), the render key its fill
  // is looked up by: neighbours sharing an arc get different classes.
  table->AddFieldNamed(kFtInteger, u"color", 0, 4);
  table->GetField(2)->RenderMainKey = 1;
  // The name where the sample's map labels the country (below).
  table->AddFieldNamed(kFtString, u"label", 0, 64);
  for (int id = 1; id <= count; ++id) {
    if (!names[static_cast<size_t>(id)].empty()) table->SetText(0, id, names[static_cast<size_t>(id)].c_str());
    if (!ids[static_cast<size_t>(id)].empty()) table->SetText(1, id, ids[static_cast<size_t>(id)].c_str());
  }

  KvtDb* arcs = L.GetDb(KIND_ARC);
  const int objectField = arcs->FindField(u"@Object");
  if (objectField >= 0) {
    // The arcs of each line feature: its name, and the pen the lines are drawn with.
    const int arcNameField = arcs->FindField(u"name");
    std::map<int, std::u16string> lineNames;
    for (int id = 1; id <= L.GetTableCount(KIND_ARC); ++id)
      if (!arcs->GetTextString(objectField, id).empty())
        lineNames[id] = arcNameField >= 0 ? arcs->GetTextString(arcNameField, id) : std::u16string();
    for (int f = arcs->GetFieldCount() - 1; f >= 0; --f) arcs->DeleteField(f);
    arcs->AddFieldNamed(kFtString, u"name", 0, 64);
    arcs->AddFieldNamed(kFtInteger, u"pen", 0, 4);
    arcs->GetField(1)->RenderMainKey = 1;
    for (const auto& [id, name] : lineNames) {
      if (!name.empty()) arcs->SetText(0, id, name.c_str());
      arcs->SetInt(1, id, kTopoJsonLinePen);
    }
  }

  // The pieces of each feature (a union's members; a polygon alone else):
  // one colour class for all of them, and the union's pilot the largest
  // piece, so the feature is labelled once.
  std::vector<int> featureOf(static_cast<size_t>(count) + 1, 0);
  std::map<int, std::vector<int>> features;
  for (int u = 1; u <= L.CountUnions(KIND_POL); ++u) {
    HxArray<int> members;
    L.GetUnionMembers(KIND_POL, u, members);
    for (int k = 0; k < members.GetSize(); ++k)
      if (members[k] >= 1 && members[k] <= count) featureOf[static_cast<size_t>(members[k])] = u;
  }
  for (int id = 1; id <= count; ++id) {
    const int u = featureOf[static_cast<size_t>(id)];
    features[u ? u : -id].push_back(id);
  }
  for (int id = 1; id <= count; ++id) {
    const int u = featureOf[static_cast<size_t>(id)];
    const std::vector<int>& pieces = features[u ? u : -id];
    if (pieces.front() == id) {
      const int c = MapColourClass(L, pieces, *table);
      for (const int piece : pieces) table->SetInt(2, piece, c);
    }
  }
  std::vector<std::pair<double, int>> byArea;  // each feature's largest piece, largest first
  for (const auto& [feature, pieces] : features) {
    if (L.GetPol(pieces.front(), 1)->Flag & 8) continue;
    int largest = pieces.front();
    for (const int piece : pieces)
      if (RingArea(L, piece) > RingArea(L, largest)) largest = piece;
    byArea.emplace_back(RingArea(L, largest), largest);
    if (feature > 0) L.SetUnionPilot(KIND_POL, feature, largest, 0);
  }
  // The label field holds the name of the features whose name fits inside
  // their largest piece in a whole-world view 1024 pixels wide (about 6.3 by 11
  // pixels a character) and does not cover a larger feature's label: the
  // sample's map shows names where they can be read.
  std::sort(byArea.begin(), byArea.end(), std::greater<>());
  constexpr double kPxPerDegree = 1024.0 / 360.0, kCharPx = 6.3, kLinePx = 11;
  std::vector<_FRECT> placed;
  for (const auto& [area, id] : byArea) {
    const std::u16string& name = names[static_cast<size_t>(id)];
    const _POL* p = L.GetPol(id, 1);
    const double w = (p->Box.x2 - p->Box.x1) * kPxPerDegree, h = (p->Box.y2 - p->Box.y1) * kPxPerDegree;
    const double tw = static_cast<double>(name.size()) * kCharPx;
    if (name.empty() || tw > w * 1.05 || kLinePx > h * 0.8) continue;
    const double cx = (p->Box.x1 + p->Box.x2) / 2 * kPxPerDegree, cy = (p->Box.y1 + p->Box.y2) / 2 * kPxPerDegree;
    const _FRECT box(cx - tw / 2 - 1, cy - kLinePx / 2 - 1, cx + tw / 2 + 1, cy + kLinePx / 2 + 1);
    bool free = true;
    for (const _FRECT& other : placed)
      if (box.x1 < other.x2 && other.x1 < box.x2 && box.y1 < other.y2 && other.y1 < box.y2) free = false;
    if (!free) continue;
    placed.push_back(box);
    table->SetText(3, id, name.c_str());
  }
  stats.arcs = L.GetTableCount(KIND_ARC);
  stats.polygons = count;
  for (int id = 1; id <= count; ++id)
    if (L.GetPol(id, 1)->PAR != 0) ++stats.holes;
}


}  // namespace

bool TopoJsonToLayer(std::string_view json, const std::string& objectName, KvtLayer& layer, TopoJsonStats* stats,
                     std::string* error, const TopoJsonPick& pick) {
  // The product's reader decodes the topology and builds the layer, the
  // map's choice of features and its cut at the antimeridian in between.
  TopoJsonDocument doc;
  GeoJsonReader reader;
  if (!reader.ReadTopology(json, doc)) {
    if (error) *error = HxUtf8FromU16(reader.GetErrorText());
    return false;
  }
  TopoJsonStats counts;
  std::string problem;
  TopoMap map(doc, counts, problem, pick);
  if (!map.Prepare(objectName)) {
    if (error) *error = problem;
    return false;
  }
  // Enclaves hang under the polygon around them: one polygon to an area.
  if (!reader.BuildTopologyLayer(std::move(doc), true, layer)) {
    if (error) *error = HxUtf8FromU16(reader.GetErrorText());
    return false;
  }
  FinishMap(layer, counts);
  if (stats) *stats = counts;
  return true;
}
