// The TopoJSON export: the layer's own arcs are the topology's arcs, on an
// integer grid from the lower-left corner of the layer's extent, delta
// encoded so that rounding does not add up along an arc.
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "coord/CoordInfo.h"
#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "shape/json/GeoJsonExport.h"
#include "util/HxArray.h"
#include "util/HxOsPath.h"
#include "util/HxWideText.h"

namespace {

// Rounds to the nearest grid step, halves away from zero: 2.5 gives 3 and -2.5 gives -3. NaN and
// infinity become 0, because llround has no defined result for them.
long long Grid(double v) { return std::isfinite(v) ? std::llround(v) : 0; }

class TopoWriter {
public:
  TopoWriter(const GeoJsonExportOptions& o, KvtLayer& layer, double sx, double sy, double tx, double ty,
             std::string& out)
      : m_o(o), L(layer), m_sx(sx), m_sy(sy), m_tx(tx), m_ty(ty), m_out(out) {}

  void Geometries() {
    if (m_o.bPolygons && L.AnyPolygon()) Polygons();
    if (m_o.bArcs && L.AnyArc()) Arcs();
    if (m_o.bPoints && L.AnyPoint()) Points();
  }

  // ",\r\n\"arcs\":[ ... ]" when any arc got an index.
  void ArcSection() {
    if (m_order.empty()) return;
    m_out += ",\r\n\"arcs\":[\r\n";
    for (size_t i = 0; i < m_order.size(); ++i) {
      if (i) m_out += ",\r\n";
      m_out += "[";
      const _ARC* a = L.GetArc(m_order[i], 1);
      // Holds the position a decoder has reached so far. It starts at the translate offset, so the
      // first pair of each arc is its absolute grid position and the later pairs are steps.
      double px = m_tx, py = m_ty;
      long long sumx = 0, sumy = 0;
      for (int v = 0; a && v < a->nAP; ++v) {
        // The step is measured from the decoded position, not from the previous true vertex. With
        // scale 1 and offset 0, x values 0.4, 0.8, 1.2 give steps 0, 1, 0 and decode to 0, 1, 1;
        // rounding the differences of 0.4 would give 0, 0, 0.
        const long long dx = Grid((a->AP[v].x - px) / m_sx), dy = Grid((a->AP[v].y - py) / m_sy);
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s[%lld,%lld]", v ? "," : "", dx, dy);
        m_out += buf;
        sumx += dx, sumy += dy;
        px = static_cast<double>(sumx) * m_sx + m_tx;
        py = static_cast<double>(sumy) * m_sy + m_ty;
      }
      m_out += "]";
    }
    m_out += "\r\n]\r\n";
  }

private:
  // Gives an arc its index at first use, so that geometries sharing an arc share one entry. A
  // reversed arc is written as -index - 1, since index 0 has no negative: if arc 7 is the first
  // one used, 7 gives 0 and -7 gives -1.
  int Ref(int signedId) {
    const int id = std::abs(signedId);
    auto it = m_index.find(id);
    if (it == m_index.end()) {
      it = m_index.emplace(id, static_cast<int>(m_order.size())).first;
      m_order.push_back(id);
    }
    return signedId < 0 ? -it->second - 1 : it->second;
  }

  std::string RefList(const _POL* p, bool hole) {
    std::string s;
    for (int i = 0; p && i < p->nPBA; ++i) {
      if (i) s += ", ";
      s += std::to_string(Ref(hole ? -p->PBA[i] : p->PBA[i]));
    }
    return s;
  }

  // The outer ring comes first, followed by one ring for each polygon listed in PCH, built from
  // that polygon's own arcs.
  std::string Rings(int id) {
    const _POL* p = L.GetPol(id, 1);
    std::string s = "[ " + RefList(p, false) + " ]";
    for (int i = 0; p && i < p->nPCH; ++i) s += ", [ " + RefList(L.GetPol(p->PCH[i], 1), true) + " ]";
    return s;
  }

  std::string GridPoint(const _FPOINT& q) const {
    char buf[64];
    std::snprintf(buf, sizeof buf, "[%lld,%lld]", Grid((q.x - m_tx) / m_sx), Grid((q.y - m_ty) / m_sy));
    return buf;
  }

  // Opens the JSON object but does not close it: rest must carry the geometry's own member and the
  // closing brace. The counter runs across all three kinds, so the comma is right whichever kind
  // comes first.
  void Geometry(int kind, int record, const char* type, const std::string& rest) {
    if (m_written++ > 0) m_out += ",\r\n";
    m_out += "{ \"type\": \"";
    m_out += type;
    m_out += "\", ";
    m_out += RecordProperties(m_o, L, kind, record);
    m_out += rest;
  }

  void Polygons() {
    std::set<int> written;
    if (m_o.bUnions) {
      ForEachLiveUnion(L, KIND_POL, [&](const std::vector<int>& members) {
        std::string s = "\"arcs\":[";
        for (size_t i = 0; i < members.size(); ++i) {
          s += i ? ", [ " : "[ ";
          s += Rings(members[i]) + " ]";
          // Remembered so that the loop below does not write the polygon again on its own. The
          // union as a whole takes its properties from its first member.
          written.insert(members[i]);
        }
        Geometry(KIND_POL, members[0], "MultiPolygon", s + " ]}");
      });
    }
    for (int id = 1; id <= L.GetTableCount(KIND_POL); ++id) {
      // The live test has to come first, as the record is dereferenced right after it.
      if (!L.IsLive(KIND_POL, id, 0) || (L.GetPol(id, 1)->Flag & 8) || written.count(id)) continue;
      Geometry(KIND_POL, id, "Polygon", "\"arcs\":[" + Rings(id) + " ]}");
    }
  }

  void Arcs() {
    std::set<int> written;
    if (m_o.bUnions) {
      ForEachLiveUnion(L, KIND_ARC, [&](const std::vector<int>& live) {
        const std::vector<int> members = Unwritten(live, written, nullptr);
        // All members may have been written already, and members[0] below needs at least one.
        if (members.empty()) return;
        const std::string s =
            "\"arcs\":[[ " + JoinMembers(members, [&](int id) { return std::to_string(Ref(id)); }, written);
        Geometry(KIND_ARC, members[0], "MultiLineString", s + " ] ]}");
      });
    }
    for (int id = 1; id <= L.GetTableCount(KIND_ARC); ++id) {
      if (!L.IsLive(KIND_ARC, id, 0) || written.count(id)) continue;
      Geometry(KIND_ARC, id, "LineString", "\"arcs\":[" + std::to_string(Ref(id)) + "]}");
    }
  }

  void Points() {
    std::set<int> written;
    if (m_o.bUnions) {
      ForEachLiveUnion(L, KIND_PNT, [&](const std::vector<int>& members) {
        std::string s = JoinMembers(members, [&](int id) { return GridPoint(L.GetPnt(id, 1)->GetP()); }, written);
        Geometry(KIND_PNT, members[0], "MultiPoint", " \"coordinates\": [ " + s + " ]}");
      });
    }
    for (int id = 1; id <= L.GetTableCount(KIND_PNT); ++id) {
      if (!L.IsLive(KIND_PNT, id, 0) || written.count(id)) continue;
      Geometry(KIND_PNT, id, "Point", " \"coordinates\":" + GridPoint(L.GetPnt(id, 1)->GetP()) + "}");
    }
  }

  // The options, the layer and the output text are held by reference and must outlive the writer.
  const GeoJsonExportOptions& m_o;
  KvtLayer& L;
  double m_sx, m_sy, m_tx, m_ty;
  std::string& m_out;
  int m_written = 0;
  std::map<int, int> m_index;
  // Arc ids by index, the inverse of m_index. ArcSection writes them in this order, which is what
  // makes the indices from Ref valid.
  std::vector<int> m_order;
};

}  // namespace

int TopoJsonExport(GeoJsonExportOptions& options, const std::u16string& path, double sx, double sy, KvtLayer& layer) {
  const std::string os = HxOsPath(path);
  // Written as !(sx > 0) so that NaN is refused along with zero and negative steps; the writer
  // divides by both.
  if (os.empty() || !(sx > 0) || !(sy > 0) || !std::isfinite(sx) || !std::isfinite(sy)) return 0;
  _FRECT box{};
  layer.GetExtent(0, 0, 0, box);
  std::string text;
  if (options.bByteOrderMark) text += "\xEF\xBB\xBF";
  char buf[256];
  std::snprintf(buf, sizeof buf,
                "{\r\n\"type\": \"Topology\",\r\n\"transform\": { \"scale\" : [%.15f, %.15f],   \"translate\" : "
                "[%.15f, %.15f] },\r\n",
                sx, sy, box.x1, box.y1);
  text += buf;
  text += "\"objects\": { \"" + HxUtf8FromU16(SanitizeJsonText(layer.GetTitle())) + "\" : {\r\n";
  text += "\"type\": \"GeometryCollection\",";
  const int code = CoordInfo::GetEpsgCode(layer.GetCoordInfo());
  if (code > 0) {
    std::snprintf(buf, sizeof buf,
                  "\"crs\": { \"type\": \"name\", \"properties\": { \"name\": \"urn:ogc:def:crs:EPSG::%d\"} },\r\n", code);
    text += buf;
  }
  text += "\"geometries\": [\r\n";
  TopoWriter w(options, layer, sx, sy, box.x1, box.y1, text);
  w.Geometries();
  text += "\r\n]\r\n}\r\n}";
  // Has to follow Geometries, which fills the list of used arcs. The text before it closed the
  // geometries, the collection and the objects; the topology's own brace comes after the arcs.
  w.ArcSection();
  text += "}\r\n";
  return WriteFileAtomically(os, text) ? 1 : 0;
}
