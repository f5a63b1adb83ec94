#include "shape/json/GeoJsonReader.h"

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "coord/EpsgCrs.h"
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "layer/KvtLayer.h"
#include "style/RenderParams.h"
#include "util/HxConf.h"
#include "util/HxLog.h"
#include "util/HxOsPath.h"
#include "util/HxPath.h"
#include "util/HxProgress.h"
#include "util/HxRoad.h"
#include "util/HxWideText.h"
#include "util/net/HxFetchData.h"

using simdjson::dom::element;
using simdjson::dom::element_type;

namespace {

constexpr size_t kMaxDepth = 256;
constexpr size_t kMaxOrderedMembers = 10000;

// The caps on what one document may build: positions in all (arcs
// included), positions of one line, ring or arc, and holes of one polygon.
struct GeoJsonCaps {
  size_t coordinates = 10000000;
  size_t partPositions = 200000;
  size_t holes = 20000;

  static GeoJsonCaps FromSettings() {
    const auto bounded = [](int64_t value) {
      return static_cast<size_t>(std::clamp<int64_t>(value, 1, int64_t{1} << 40));
    };
    GeoJsonCaps caps;
    caps.coordinates = bounded(HxConfGetInt64(u"GeoJSON", u"MaxCoordinates", 10000000));
    caps.partPositions = bounded(HxConfGetInt64(u"GeoJSON", u"MaxPartPositions", 200000));
    caps.holes = bounded(HxConfGetInt64(u"GeoJSON", u"MaxHoles", 20000));
    return caps;
  }
};

// The position count of a ring once closed (its first position repeated at
// the end when the last differs).
size_t ClosedRingSize(const std::vector<_FPOINT>& ring) {
  if (ring.empty()) return 0;
  const _FPOINT& a = ring.front();
  const _FPOINT& b = ring.back();
  return ring.size() + (a.x != b.x || a.y != b.y ? 1 : 0);
}

// Prepares the text for the parser in place: blanks comments outside
// strings ("//" to the line end, "/* */"), keeping line ends so that error
// positions stay where they were. The length of the text to read: a line of
// only 0x1A ends it.
size_t PrepareText(char* text, size_t size) {
  bool inString = false;
  for (size_t i = 0; i < size; ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\' && i + 1 < size) ++i;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == 0x1A && (i == 0 || text[i - 1] == '\n') &&
               (i + 1 == size || text[i + 1] == '\n' || text[i + 1] == '\r')) {
      return i;
    } else if (c == '/' && i + 1 < size && text[i + 1] == '/') {
      while (i < size && text[i] != '\n') text[i++] = ' ';
    } else if (c == '/' && i + 1 < size && text[i + 1] == '*') {
      text[i] = text[i + 1] = ' ';
      for (i += 2; i < size && !(text[i] == '*' && i + 1 < size && text[i + 1] == '/'); ++i)
        if (text[i] != '\n' && text[i] != '\r') text[i] = ' ';
      if (i < size) text[i] = text[i + 1] = ' ', ++i;
    }
  }
  return size;
}

// The text with every whole number that fits neither 64-bit integer form
// written as a real ("...0.0"), which the tree parser would refuse.
std::string WidenBigIntegers(std::string_view in) {
  std::string out;
  out.reserve(in.size() + 16);
  bool inString = false;
  for (size_t i = 0; i < in.size(); ++i) {
    const char c = in[i];
    if (inString) {
      out += c;
      if (c == '\\' && i + 1 < in.size()) out += in[++i];
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
      out += c;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      size_t j = c == '-' ? i + 1 : i;
      while (j < in.size() && in[j] >= '0' && in[j] <= '9') ++j;
      const bool whole = j == in.size() || (in[j] != '.' && in[j] != 'e' && in[j] != 'E');
      const std::string digits(in.substr(i, j - i));
      out += digits;
      if (whole && digits.size() >= 19) {
        errno = 0;
        if (c == '-') (void)std::strtoll(digits.c_str(), nullptr, 10);
        else (void)std::strtoull(digits.c_str(), nullptr, 10);
        if (errno == ERANGE) out += ".0";
      }
      i = j - 1;
    } else {
      out += c;
    }
  }
  return out;
}

// Checks every value with the on-demand parser, without keeping any: the
// error of the first value that fails.
simdjson::error_code WalkValue(simdjson::ondemand::value v, size_t depth) {
  if (depth > kMaxDepth) return simdjson::DEPTH_ERROR;
  simdjson::ondemand::json_type type;
  if (auto e = v.type().get(type)) return e;
  switch (type) {
    case simdjson::ondemand::json_type::array: {
      simdjson::ondemand::array a;
      if (auto e = v.get_array().get(a)) return e;
      for (auto item : a) {
        simdjson::ondemand::value child;
        if (auto e = item.get(child)) return e;
        if (auto e = WalkValue(child, depth + 1)) return e;
      }
      return simdjson::SUCCESS;
    }
    case simdjson::ondemand::json_type::object: {
      simdjson::ondemand::object o;
      if (auto e = v.get_object().get(o)) return e;
      for (auto field : o) {
        std::string_view key;
        if (auto e = field.unescaped_key().get(key)) return e;
        simdjson::ondemand::value child;
        if (auto e = field.value().get(child)) return e;
        if (auto e = WalkValue(child, depth + 1)) return e;
      }
      return simdjson::SUCCESS;
    }
    case simdjson::ondemand::json_type::number: return v.get_double().error();
    case simdjson::ondemand::json_type::string: return v.get_string().error();
    case simdjson::ondemand::json_type::boolean: return v.get_bool().error();
    case simdjson::ondemand::json_type::null: {
      bool isNull = false;
      if (auto e = v.is_null().get(isNull)) return e;
      return isNull ? simdjson::SUCCESS : simdjson::N_ATOM_ERROR;
    }
  }
  return simdjson::SUCCESS;
}

// "line L, column C" of a byte offset of the text.
std::string Place(const char* text, size_t offset) {
  size_t line = 1, column = 1;
  for (size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') ++line, column = 1;
    else ++column;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "line %zu, column %zu", line, column);
  return buf;
}

// Checks the whole document: empty when it is JSON, else "line L, column C:
// <reason>" (a nesting past the cap named as such).
std::u16string CheckDocument(simdjson::ondemand::parser& parser, const char* text, size_t length, size_t capacity) {
  simdjson::ondemand::document doc;
  simdjson::error_code code = parser.iterate(text, length, capacity).get(doc);
  size_t offset = length;
  if (!code) {
    simdjson::ondemand::value root;
    code = doc.get_value().get(root);
    if (!code) code = WalkValue(root, 1);
    if (!code) {  // a token after the root value
      const char* where = nullptr;
      if (!doc.current_location().get(where)) code = simdjson::TRAILING_CONTENT;
    }
    if (code) {
      const char* where = nullptr;
      if (!doc.current_location().get(where) && where >= text && where <= text + length)
        offset = static_cast<size_t>(where - text);
    }
  }
  if (!code) return {};
  std::string reason = simdjson::error_message(code);
  if (code == simdjson::DEPTH_ERROR) reason = "nesting deeper than 256 levels (the GeoJSON nesting cap)";
  return HxU16FromUtf8(Place(text, offset) + ": " + reason);
}

// The members of an object by name in byte order, a repeated name with its
// last value; false (with the error text) past the cap.
bool OrderedMembers(simdjson::dom::object o, std::map<std::string_view, element>& out, std::u16string& error,
                    const std::string& place) {
  if (o.size() > kMaxOrderedMembers) {
    error = HxU16FromUtf8("more than 10000 members in the object \"" + place +
                          "\" (the cap of a name-ordered walk)");
    return false;
  }
  for (auto field : o) out[field.key] = field.value;
  return true;
}

// The member of that name of a name-ordered list.
bool Found(const std::map<std::string_view, element>& members, std::string_view name, element& out) {
  const auto it = members.find(name);
  if (it == members.end()) return false;
  out = it->second;
  return true;
}

// The last member of that name, or an empty element.
bool Member(element v, std::string_view name, element& out) {
  if (!v.is_object()) return false;
  bool found = false;
  for (auto field : simdjson::dom::object(v))
    if (field.key == name) out = field.value, found = true;
  return found;
}

bool IsNumber(element v) { return v.is_number(); }

double NumberOf(element v) {
  switch (v.type()) {
    case element_type::INT64: return static_cast<double>(int64_t(v));
    case element_type::UINT64: return static_cast<double>(uint64_t(v));
    case element_type::DOUBLE: return double(v);
    default: return 0;
  }
}

bool IsInt32(element v) {
  if (v.type() != element_type::INT64) return false;
  const int64_t n = int64_t(v);
  return n >= INT32_MIN && n <= INT32_MAX;
}

// Whole numbers of 2^31 .. 2^32-1 (an unsigned 32-bit value).
bool IsUnsigned32(element v) {
  if (v.type() == element_type::INT64) {
    const int64_t n = int64_t(v);
    return n > INT32_MAX && n <= static_cast<int64_t>(UINT32_MAX);
  }
  return false;
}

void AppendText(std::string& out, const std::string& piece) {
  if (!out.empty()) out += ' ';
  out += piece;
}

void Flatten(element v, std::string& out) {
  char buf[64];
  switch (v.type()) {
    case element_type::ARRAY:
      for (element item : simdjson::dom::array(v)) Flatten(item, out);
      break;
    case element_type::OBJECT:
      for (auto field : simdjson::dom::object(v)) Flatten(field.value, out);
      break;
    case element_type::STRING: AppendText(out, std::string(std::string_view(v))); break;
    case element_type::BOOL: AppendText(out, bool(v) ? "true" : "false"); break;
    case element_type::NULL_VALUE: AppendText(out, ""); break;
    case element_type::INT64:
      std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(int64_t(v)));
      AppendText(out, buf);
      break;
    case element_type::UINT64:
    case element_type::DOUBLE:
      std::snprintf(buf, sizeof buf, "%.14f", NumberOf(v));
      AppendText(out, buf);
      break;
  }
}

// One property by the value rules; false for none (null, an empty array or object).
bool MakeProperty(std::string_view name, element v, GeoJsonProperty& p) {
  p = GeoJsonProperty();
  p.strName = HxU16FromUtf8(name);
  switch (v.type()) {
    case element_type::NULL_VALUE: return false;
    case element_type::INT64:
      if (IsInt32(v)) {
        p.nType = 1;
        p.nValue = static_cast<int32_t>(int64_t(v));
      } else if (IsUnsigned32(v)) {
        p.nType = 2;
        p.nUValue = static_cast<uint32_t>(int64_t(v));
      } else {
        p.nType = 6;
        p.nValue64 = int64_t(v);
      }
      return true;
    case element_type::UINT64:
    case element_type::DOUBLE:
      p.nType = 3;
      p.dValue = NumberOf(v);
      return true;
    case element_type::STRING:
      p.nType = 4;
      p.strText = HxU16FromUtf8(std::string_view(v));
      return true;
    case element_type::BOOL:
      p.nType = 5;
      p.nValue = bool(v) ? 1 : 0;
      return true;
    case element_type::ARRAY:
    case element_type::OBJECT: {
      std::string text;
      Flatten(v, text);
      if (text.empty()) return false;
      p.nType = 4;
      p.strText = HxU16FromUtf8(text);
      return true;
    }
  }
  return false;
}

void AddProperty(std::vector<GeoJsonProperty>& list, std::string_view name, element v) {
  GeoJsonProperty p;
  if (MakeProperty(name, v, p)) list.push_back(std::move(p));
}

// All members of an object in document order.
void CollectProperties(element v, std::vector<GeoJsonProperty>& list) {
  if (!v.is_object()) return;
  for (auto field : simdjson::dom::object(v)) AddProperty(list, field.key, field.value);
}

bool ContainsNoCase(std::u16string_view text, std::u16string_view part) {
  if (part.size() > text.size()) return false;
  for (size_t i = 0; i + part.size() <= text.size(); ++i)
    if (HxEqualsNoCase(text.substr(i, part.size()), part)) return true;
  return false;
}

// The members of consecutive records of one group (above 0) become one
// union when there are more than one.
struct UnionGroups {
  KvtLayer& L;
  int kind;
  int group = 0;
  std::vector<int> members;
  void Flush() {
    if (members.size() > 1) L.AddUnion(kind, 1, static_cast<int>(members.size()), members.data());
    members.clear();
  }
  void Enter(int g) {
    if (g == group) return;
    Flush();
    group = g;
  }
  void Add(int id) {
    if (group > 0) members.push_back(id);
  }
};

}  // namespace

// The parse state of one import: the document and the layer being built.
struct GeoJsonReader::Impl {
  Impl(GeoJsonReader& reader, HxProgress* p, const char* document) : r(reader), progress(p), text(document) {}
  GeoJsonReader& r;
  // The caps of the settings section "GeoJSON", read once per import.
  const GeoJsonCaps caps = GeoJsonCaps::FromSettings();
  size_t coordinates = 0;  // positions taken so far, arcs included
  HxProgress* progress = nullptr;
  const char* text = nullptr;  // the document, for the places of messages
  bool stopped = false;
  mutable std::u16string fault;  // a cap broken while reading
  simdjson::dom::parser tree;    // one feature or object at a time
  std::string widened;           // the text of a part with big whole numbers

  // A transformed coordinate must stay a number: false (with the fault) else.
  bool Finite(double x, double y, const char* where) const {
    if (std::isfinite(x) && std::isfinite(y)) return true;
    if (fault.empty()) {
      char buf[200];
      std::snprintf(buf, sizeof buf,
                    "the TopoJSON transform (scale %g, %g; translate %g, %g) makes a coordinate of %s infinite or "
                    "not a number",
                    r.m_scale.x, r.m_scale.y, r.m_translate.x, r.m_translate.y, where);
      fault = HxU16FromUtf8(buf);
    }
    return false;
  }

  // The refusal at a cap: the cap's setting and value in the fault text.
  bool Refuse(const char* what, const char* setting, size_t cap) const {
    if (fault.empty()) {
      char buf[200];
      std::snprintf(buf, sizeof buf, "%s passes the GeoJSON cap (%s %zu)", what, setting, cap);
      fault = HxU16FromUtf8(buf);
    }
    return false;
  }
  // A list of n positions (one line, ring or arc): within the part cap and
  // the document's coordinate cap, else false with the fault.
  bool TakePositions(size_t n) {
    if (n > caps.partPositions) return Refuse("a line or ring of more positions", "MaxPartPositions", caps.partPositions);
    coordinates += n;
    if (coordinates > caps.coordinates) return Refuse("the document's position count", "MaxCoordinates", caps.coordinates);
    return true;
  }
  bool TakeHoles(size_t rings) {
    if (rings > 1 && rings - 1 > caps.holes) return Refuse("a polygon of more holes", "MaxHoles", caps.holes);
    return true;
  }

  // The tree of one part of the document (a slice of the indexed text,
  // which is padded behind it): false with the error text when it fails.
  bool Tree(std::string_view part, element& out) {
    if (!tree.parse(part.data(), part.size(), false).get(out)) return true;
    widened = WidenBigIntegers(part);
    if (!tree.parse(widened).get(out)) return true;
    if (fault.empty())
      fault = HxU16FromUtf8(Place(text, static_cast<size_t>(part.data() - text)) + ": a value cannot be read");
    return false;
  }

  bool Position(element v, _FPOINT& p) const {
    if (!v.is_array()) return false;
    simdjson::dom::array a(v);
    if (a.size() < 2) return false;
    element x = a.at(0), y = a.at(1);
    if (!IsNumber(x) || !IsNumber(y)) return false;
    p = _FPOINT(NumberOf(x), NumberOf(y), 0);
    if (a.size() >= 3 && IsNumber(a.at(2))) p.z = NumberOf(a.at(2));
    if (r.m_bTopology && r.m_bTransform) {
      p.x = p.x * r.m_scale.x + r.m_translate.x;
      p.y = p.y * r.m_scale.y + r.m_translate.y;
      if (!Finite(p.x, p.y, "a geometry")) return false;
    }
    return true;
  }

  std::vector<_FPOINT> Positions(element v) {
    std::vector<_FPOINT> out;
    if (!v.is_array() || !TakePositions(simdjson::dom::array(v).size())) return out;
    for (element item : simdjson::dom::array(v)) {
      _FPOINT p;
      if (Position(item, p)) out.push_back(p);
    }
    return out;
  }

  void Write(int kind, int id, const std::vector<GeoJsonProperty>& props) {
    KvtDb* table = r.m_layer->GetDb(kind);
    if (table && id > 0) SetAttributes(*table, id, props);
  }

  // The outer polygon of the rings (holes as its children) or 0.
  int AddPolygon(element rings, const std::vector<GeoJsonProperty>& props) {
    if (!rings.is_array() || !TakeHoles(simdjson::dom::array(rings).size())) return 0;
    int outer = 0;
    bool first = true;
    for (element ringValue : simdjson::dom::array(rings)) {
      const std::vector<_FPOINT> ring = Positions(ringValue);
      if (ring.empty()) continue;  // empty rings are dropped
      const bool isOuter = first;
      first = false;
      if (!isOuter && !outer) break;  // no outer polygon: no holes either
      const int arc = r.m_layer->AddArc(ring.data(), static_cast<int>(ring.size()), 0);
      if (!arc) continue;
      const int pol = r.m_layer->AddPol(&arc, 1, 0, isOuter ? 0 : outer);
      if (!pol) continue;
      if (isOuter) outer = pol;
      else r.m_layer->GetPol(pol, 1)->Flag |= 8;
    }
    if (outer) Write(KIND_POL, outer, props);
    return outer;
  }

  std::vector<int> ArcIndexes(element v) const {
    std::vector<int> out;
    if (!v.is_array()) return out;
    for (element item : simdjson::dom::array(v))
      if (IsInt32(item)) out.push_back(static_cast<int>(int64_t(item)));
    return out;
  }

  void ArcRecords(std::string_view type, element arcs, const std::vector<GeoJsonProperty>& props) {
    if (type == "LineString") {
      TopoLineRecord rec{0, props, ArcIndexes(arcs)};
      if (!rec.arcs.empty()) r.m_lines.push_back(std::move(rec));
    } else if (type == "MultiLineString") {
      simdjson::dom::array lines(arcs);
      const int group = lines.size() >= 2 ? ++r.m_nLineGroup : 0;
      for (element line : lines) r.m_lines.push_back({group, props, ArcIndexes(line)});
    } else if (type == "Polygon" || type == "MultiPolygon") {
      std::vector<element> polygons;
      if (type == "Polygon") {
        polygons.push_back(arcs);
      } else {
        for (element p : simdjson::dom::array(arcs)) polygons.push_back(p);
      }
      const int group = type == "MultiPolygon" && polygons.size() >= 2 ? ++r.m_nPolygonGroup : 0;
      for (element p : polygons) {
        TopoPolygonRecord rec{group, props, {}};
        if (p.is_array() && !TakeHoles(simdjson::dom::array(p).size())) return;
        if (p.is_array())
          for (element ring : simdjson::dom::array(p)) rec.rings.push_back(ArcIndexes(ring));
        r.m_polygons.push_back(std::move(rec));
      }
    }
  }

  void ReadGeometry(element g, const std::vector<GeoJsonProperty>& inherited, size_t depth) {
    if (depth > kMaxDepth) return;
    if (g.is_array()) {
      for (element item : simdjson::dom::array(g)) ReadGeometry(item, inherited, depth + 1);
      return;
    }
    element typeValue;
    if (!Member(g, "type", typeValue) || !typeValue.is_string()) return;
    const std::string_view type(typeValue);
    std::vector<GeoJsonProperty> props = inherited;
    element v;
    if (Member(g, "id", v)) AddProperty(props, "id", v);
    if (Member(g, "properties", v)) CollectProperties(v, props);
    // Without a layer (ReadTopology) only the topology's records are taken.
    if (r.m_layer && Member(g, "coordinates", v) && v.is_array()) {
      KvtLayer& L = *r.m_layer;
      if (type == "Point") {
        _FPOINT p;
        if (TakePositions(1) && Position(v, p)) Write(KIND_PNT, L.NewPnt(1, &p, 0), props);
      } else if (type == "MultiPoint") {
        std::vector<int> ids;
        for (const _FPOINT& p : Positions(v))
          if (const int id = L.NewPnt(1, &p, 0)) ids.push_back(id);
        if (!ids.empty()) {
          L.AddUnion(KIND_PNT, 1, static_cast<int>(ids.size()), ids.data());
          for (int id : ids) Write(KIND_PNT, id, props);
        }
      } else if (type == "LineString") {
        const std::vector<_FPOINT> line = Positions(v);
        if (line.size() >= 2) Write(KIND_ARC, L.AddArc(line.data(), static_cast<int>(line.size()), 0), props);
      } else if (type == "MultiLineString") {
        std::vector<int> ids;
        for (element part : simdjson::dom::array(v)) {
          const std::vector<_FPOINT> line = Positions(part);
          if (line.size() < 2) continue;
          if (const int id = L.AddArc(line.data(), static_cast<int>(line.size()), 0)) ids.push_back(id);
        }
        if (!ids.empty()) {
          L.AddUnion(KIND_ARC, 1, static_cast<int>(ids.size()), ids.data());
          for (int id : ids) Write(KIND_ARC, id, props);
        }
      } else if (type == "Polygon") {
        AddPolygon(v, props);
      } else if (type == "MultiPolygon") {
        std::vector<int> ids;
        for (element polygon : simdjson::dom::array(v))
          if (const int id = AddPolygon(polygon, props)) ids.push_back(id);
        if (!ids.empty()) L.AddUnion(KIND_POL, 1, static_cast<int>(ids.size()), ids.data());
      }
    }
    if (r.m_bTopology && Member(g, "arcs", v) && v.is_array()) ArcRecords(type, v, props);
  }

  void ReadCrs(element crs) {
    element props, name;
    if (!crs.is_object() || !Member(crs, "properties", props) || !Member(props, "name", name) || !name.is_string())
      return;
    r.m_strCrs = HxU16FromUtf8(std::string_view(name));
  }

  // One feature, parsed on its own.
  void ReadFeature(element f) {
    element type;
    if (!Member(f, "type", type) || !type.is_string() || std::string_view(type) != "Feature") return;
    std::vector<GeoJsonProperty> props;
    element v;
    if (Member(f, "id", v)) AddProperty(props, "id", v);
    if (Member(f, "properties", v)) CollectProperties(v, props);
    // A geometry that adds no element (an empty one) counts as none.
    const auto elements = [&] {
      if (!r.m_layer) return 0;
      KvtLayer& L = *r.m_layer;
      return L.GetTableCount(KIND_PNT) + L.GetTableCount(KIND_ARC) + L.GetTableCount(KIND_POL);
    };
    const int before = elements();
    if (Member(f, "geometry", v) && v.is_object()) ReadGeometry(v, props, 1);
    if (elements() == before) ++r.m_nNoGeometry;
  }

  // The "features" array, one entry after the other: each feature's tree is
  // made, read into elements and dropped before the next. False when the
  // text broke.
  bool ReadFeatures(simdjson::ondemand::value features) {
    simdjson::ondemand::array list;
    if (features.get_array().get(list)) return true;  // not an array: nothing
    int n = 0;
    if (progress) {
      size_t count = 0;
      if (list.count_elements().get(count)) return false;
      n = static_cast<int>(std::min<size_t>(count, INT32_MAX));
    }
    int i = 0;
    for (auto item : list) {
      if (progress && progress->Step(i, n)) {
        stopped = true;
        return true;
      }
      ++i;
      simdjson::ondemand::value value;
      if (item.get(value)) return false;
      simdjson::ondemand::json_type kind;
      if (value.type().get(kind)) return false;
      if (kind != simdjson::ondemand::json_type::object) continue;
      simdjson::ondemand::object o;
      std::string_view raw;
      if (value.get_object().get(o) || o.raw_json().get(raw)) return false;
      element f;
      if (!Tree(raw, f)) return false;
      ReadFeature(f);
      if (!fault.empty()) return false;
    }
    return true;
  }

  bool ReadObject(element o, size_t depth, const std::string& place, const std::string& name) {
    if (!o.is_object() || depth > kMaxDepth) return true;
    std::map<std::string_view, element> members;
    if (!OrderedMembers(o, members, r.m_strError, place)) return false;
    const auto typeIt = members.find("type");
    if (typeIt == members.end()) {
      for (auto it = members.rbegin(); it != members.rend(); ++it) {
        if (!it->second.is_object()) continue;
        const std::string key(it->first);
        if (!ReadObject(it->second, depth + 1, place + "/" + key, name.empty() ? key : name + "/" + key))
          return false;
      }
      return true;
    }
    std::vector<GeoJsonProperty> props;
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
      if (it->first == "type") continue;
      const element v = it->second;
      const element_type kind = v.type();
      const bool scalar = kind == element_type::BOOL || kind == element_type::STRING || kind == element_type::DOUBLE ||
                          (kind == element_type::INT64 && !IsUnsigned32(v));
      if (scalar) AddProperty(props, it->first, v);
    }
    if (!name.empty()) {
      GeoJsonProperty object;
      object.nType = 4;
      object.strName = u"@Object";
      object.strText = HxU16FromUtf8(name);
      props.push_back(std::move(object));
    }
    const auto at = [&](std::string_view member, element& out) { return Found(members, member, out); };
    element v;
    if (at("crs", v)) ReadCrs(v);
    if (at("geometries", v)) ReadGeometry(v, props, depth + 1);
    if (at("arcs", v) && v.is_array() && typeIt->second.is_string()) {
      const std::string_view type(typeIt->second);
      if (type == "MultiPolygon" || type == "Polygon" || type == "MultiLineString" || type == "LineString")
        ArcRecords(type, v, props);
    }
    return true;
  }

  // The numbers of one position (up to three): how many leading entries are
  // numbers, at most 3. False when the text broke.
  static bool ReadPosition(simdjson::ondemand::array pos, double c[3], int& numbers) {
    numbers = 0;
    int j = 0;
    bool leading = true;
    for (auto item : pos) {
      simdjson::ondemand::value v;
      if (item.get(v)) return false;
      if (j < 3 && leading) {
        simdjson::ondemand::json_type kind;
        if (v.type().get(kind)) return false;
        if (kind == simdjson::ondemand::json_type::number) {
          if (v.get_double().get(c[j])) return false;
          numbers = j + 1;
        } else {
          leading = false;
        }
      }
      ++j;
    }
    return true;
  }

  // The root's "arcs", decoded straight from the text. False when the text
  // broke or a transform made a coordinate infinite.
  bool ReadArcs(simdjson::ondemand::value value) {
    simdjson::ondemand::array arcs;
    if (value.get_array().get(arcs)) return true;
    r.m_arcs.clear();
    int i = 0;
    for (auto arcItem : arcs) {
      const int key = i++;
      simdjson::ondemand::value arcValue;
      if (arcItem.get(arcValue)) return false;
      simdjson::ondemand::json_type kind;
      if (arcValue.type().get(kind)) return false;
      if (kind != simdjson::ondemand::json_type::array) continue;
      simdjson::ondemand::array arc;
      if (arcValue.get_array().get(arc)) return false;
      std::vector<_FPOINT>& out = r.m_arcs[key];
      double px = 0, py = 0;
      for (auto posItem : arc) {
        simdjson::ondemand::value posValue;
        if (posItem.get(posValue)) return false;
        if (posValue.type().get(kind)) return false;
        if (kind != simdjson::ondemand::json_type::array) continue;
        simdjson::ondemand::array pos;
        if (posValue.get_array().get(pos)) return false;
        double c[3] = {0, 0, 0};
        int numbers = 0;
        if (!ReadPosition(pos, c, numbers)) return false;
        if (numbers < 2) continue;
        double x = c[0], y = c[1];
        const double z = numbers >= 3 ? c[2] : 0;
        if (r.m_bTransform) {
          if (!out.empty()) x += px, y += py;
          px = x, py = y;
          x = x * r.m_scale.x + r.m_translate.x;
          y = y * r.m_scale.y + r.m_translate.y;
          char where[32];
          std::snprintf(where, sizeof where, "arc %d", key);
          if (!Finite(x, y, where)) return false;
        }
        if (out.size() >= caps.partPositions)
          return Refuse("an arc of more positions", "MaxPartPositions", caps.partPositions);
        if (!TakePositions(1)) return false;
        out.emplace_back(x, y, z);
      }
    }
    return true;
  }

  // A small member's tree (transform, crs, type).
  bool SmallTree(simdjson::ondemand::value v, element& out) {
    simdjson::ondemand::json_type kind;
    if (v.type().get(kind)) return false;
    std::string_view raw;
    if (kind == simdjson::ondemand::json_type::object) {
      simdjson::ondemand::object o;
      if (v.get_object().get(o) || o.raw_json().get(raw)) return false;
    } else if (kind == simdjson::ondemand::json_type::array) {
      simdjson::ondemand::array a;
      if (v.get_array().get(a) || a.raw_json().get(raw)) return false;
    } else {
      raw = v.raw_json_token();
    }
    return Tree(raw, out);
  }

  // As GDAL reads a transform: a "scale" or a "translate" of exactly two
  // numbers makes the arcs delta-encoded; a member missing or of another form
  // counts as a scale of 1 or a translation of 0 (neither there: no transform).
  void ReadTransform(element v) {
    r.m_bTransform = false;
    r.m_scale = _FPOINT(1, 1, 0);
    r.m_translate = _FPOINT(0, 0, 0);
    if (!v.is_object()) return;
    const auto pair = [&](std::string_view name, _FPOINT& p) {
      element a;
      if (!Member(v, name, a) || !a.is_array()) return;
      simdjson::dom::array list(a);
      if (list.size() != 2 || !IsNumber(list.at(0)) || !IsNumber(list.at(1))) return;
      p.x = NumberOf(list.at(0));
      p.y = NumberOf(list.at(1));
      r.m_bTransform = true;
    };
    pair("scale", r.m_scale);
    pair("translate", r.m_translate);
  }

  // Calls fn(value) for the last root member of that name. False when the
  // text broke or fn answered false.
  template <class Fn>
  bool LastMember(simdjson::ondemand::document& doc, std::string_view name, int count, Fn fn) {
    if (count == 0) return true;
    doc.rewind();
    simdjson::ondemand::object root;
    if (doc.get_object().get(root)) return false;
    int seen = 0;
    for (auto field : root) {
      std::string_view key;
      if (field.unescaped_key().get(key)) return false;
      if (key != name || ++seen < count) continue;
      simdjson::ondemand::value v;
      if (field.value().get(v)) return false;
      return fn(v);
    }
    return true;
  }

  // The root: "type", "transform" and "crs" first, then "arcs", then
  // "features" and "objects" (in the byte order of their names), each the
  // last of its name. False when a cap was broken or the text broke.
  bool ReadRoot(simdjson::ondemand::document& doc) {
    simdjson::ondemand::json_type kind;
    if (doc.type().get(kind)) return false;
    if (kind != simdjson::ondemand::json_type::object) return true;
    simdjson::ondemand::object root;
    if (doc.get_object().get(root)) return false;
    int arcs = 0, features = 0, objects = 0;
    element v;
    for (auto field : root) {
      std::string_view key;
      if (field.unescaped_key().get(key)) return false;
      if (key == "arcs") ++arcs;
      else if (key == "features") ++features;
      else if (key == "objects") ++objects;
      if (key != "type" && key != "transform" && key != "crs") continue;
      simdjson::ondemand::value value;
      if (field.value().get(value) || !SmallTree(value, v)) return false;
      if (key == "type")
        r.m_bTopology = v.is_string() && HxEqualsNoCase(HxU16FromUtf8(std::string_view(v)), u"Topology") ? 1 : 0;
      else if (key == "transform") ReadTransform(v);
      else {
        r.m_strCrs.clear();
        if (v.is_object()) ReadCrs(v);
      }
    }
    if (!LastMember(doc, "arcs", arcs, [&](simdjson::ondemand::value a) { return ReadArcs(a); })) return false;
    if (!LastMember(doc, "features", features, [&](simdjson::ondemand::value f) { return ReadFeatures(f); }))
      return false;
    if (stopped || (progress && progress->IsCancelled())) return true;
    return LastMember(doc, "objects", objects, [&](simdjson::ondemand::value o) {
      simdjson::ondemand::json_type k;
      if (o.type().get(k)) return false;
      if (k != simdjson::ondemand::json_type::object) return true;
      element tree;
      if (!SmallTree(o, tree)) return false;
      for (auto member : simdjson::dom::object(tree))
        if (member.value.is_object()) r.m_objectNames.emplace_back(member.key);
      return ReadObject(tree, 1, "objects", "") && fault.empty();
    });
  }
};

GeoJsonReader::GeoJsonReader() = default;
GeoJsonReader::~GeoJsonReader() = default;

std::unique_ptr<KvtLayer> GeoJsonReader::TakeLayer() { return std::move(m_layer); }

int GeoJsonReader::Import(const std::u16string& name, HxProgress* progress) {
  // The caller's name as the road takes it: a relative one against the
  // current folder, as the exports take theirs.
  const std::u16string path = HxRoadCallerName(name);
  const int64_t maxMb = std::clamp<int64_t>(HxConfGetInt64(u"GeoJSON", u"MaxMB", 512), 1, 1 << 20);
  const uint64_t cap = static_cast<uint64_t>(maxMb) << 20;
  const auto capText = [&] {
    return u"the file is larger than the GeoJSON size cap (MaxMB " + HxU16FromUtf8(std::to_string(maxMb)) +
           u"): " + path;
  };
  if (HxIsHttpName(path)) {
    std::vector<uint8_t> body;
    if (!HxFetchDataUrl(path, cap, body)) {
      m_strError = u"the download failed or passed the GeoJSON size cap (MaxMB " +
                   HxU16FromUtf8(std::to_string(maxMb)) + u"): " + path;
      return 0;
    }
    simdjson::padded_string text(reinterpret_cast<const char*>(body.data()), body.size());
    std::vector<uint8_t>().swap(body);
    return ImportPadded(text, text.size(), path, progress);
  }
  // Opened once (a road name beneath its folder, never through a link planted
  // there) and looked at through the descriptor: a pipe never holds the reader.
  const std::string os = HxOsPath(path);
  const int fd = os.empty() ? -1 : HxRoadOpenName(os, O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    m_strError = u"the file cannot be found or opened: " + path;
    return 0;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    m_strError = u"the file cannot be found or is not a regular file: " + path;
    ::close(fd);
    return 0;
  }
  if (static_cast<uint64_t>(st.st_size) > cap) {
    m_strError = capText();
    ::close(fd);
    return 0;
  }
  simdjson::padded_string text(static_cast<size_t>(st.st_size));
  size_t got = 0;
  bool bad = false;
  while (got < text.size()) {
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      bad = n < 0;
      break;
    }
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (bad) {
    m_strError = u"the file cannot be read: " + path;
    return 0;
  }
  return ImportPadded(text, got, path, progress);
}

int GeoJsonReader::ImportText(std::string_view input, const std::u16string& path, HxProgress* progress) {
  simdjson::padded_string text(input.data(), input.size());
  return ImportPadded(text, text.size(), path, progress);
}

int GeoJsonReader::ImportPadded(simdjson::padded_string& text, size_t length, const std::u16string& path,
                                HxProgress* progress) {
  if (m_bUsed) return 0;
  m_bUsed = true;
  length = PrepareText(text.data(), std::min(length, text.size()));
  const size_t capacity = text.size() + simdjson::SIMDJSON_PADDING;
  simdjson::ondemand::parser parser(std::max<size_t>(length, 64));
  m_strError = CheckDocument(parser, text.data(), length, capacity);
  if (!m_strError.empty()) return 0;
  simdjson::ondemand::document doc;
  if (auto e = parser.iterate(text.data(), length, capacity).get(doc)) {
    m_strError = HxU16FromUtf8(simdjson::error_message(e));
    return 0;
  }
  if (!m_bRecordsOnly) {
    m_layer = std::make_unique<KvtLayer>();
    m_layer->SetCoordType(2);
    m_layer->SetJgd(1);
    const HxPathParts parts(path.c_str());
    m_layer->SetTitle(parts.Name());
    m_layer->SetKey(u"@GEOJSON", path.c_str());
  }
  m_strPath = path;
  Impl impl{*this, progress, text.data()};
  const bool read = impl.ReadRoot(doc);
  if (!read || !impl.fault.empty() || !m_strError.empty()) {
    if (m_strError.empty()) m_strError = impl.fault;
    if (m_strError.empty()) m_strError = u"the document cannot be read";
    m_layer.reset();
    return 0;
  }
  if (m_nNoGeometry > 0)
    HxLogPrintNarrow("GeoJSON %s: %d features without a geometry skipped\n", HxUtf8FromU16(path).c_str(),
                     m_nNoGeometry);
  if (m_bRecordsOnly) return 1;
  if (m_bTopology) BuildTopology(*m_layer);
  return Finish();
}

int GeoJsonReader::ReadTopology(std::string_view input, TopoJsonDocument& out) {
  if (m_bUsed) return 0;
  m_bRecordsOnly = true;
  simdjson::padded_string text(input.data(), input.size());
  const int ok = ImportPadded(text, text.size(), u"topology", nullptr);
  m_layer.reset();
  if (!ok) return 0;
  if (!m_bTopology) {
    m_strError = u"not a TopoJSON topology";
    return 0;
  }
  out.arcs = std::move(m_arcs);
  out.lines = std::move(m_lines);
  out.polygons = std::move(m_polygons);
  out.objects = std::move(m_objectNames);
  return 1;
}

int GeoJsonReader::Finish() {
  _FRECT box{};
  if (!m_layer->GetExtent(0, 0, 0, box)) {
    m_layer.reset();
    return 0;
  }
  // No "crs" member: the coordinates are WGS 84 (RFC 7946), which the layer
  // takes as its degrees on JGD2000; the export names no CRS for it either.
  if (m_strCrs.empty()) m_layer->SetKeyInt(kGeoJsonWgs84Key, 1);
  if (!m_strCrs.empty()) {
    EpsgCrs crs;
    if (crs.Parse(m_strCrs.c_str()) && crs.Status == 1) {
      _COORDINFO block = m_layer->GetCoordInfo();
      if (crs.ApplyTo(block)) m_layer->SetData(block);
    }
  }
  const double least = m_layer->IsDeg() ? 1.0 / 3600 : 10;
  if (box.x2 - box.x1 < least) box.x1 -= least / 2, box.x2 += least / 2;
  if (box.y2 - box.y1 < least) box.y1 -= least / 2, box.y2 += least / 2;
  m_layer->SetRotRect(HxRotRect(box));
  return 1;
}

namespace {

// The box of a ring of layer arcs (signed arc numbers).
_FRECT TopoRingBox(const KvtLayer& L, const std::vector<int>& ring) {
  _FRECT box(HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL);
  for (int ref : ring)
    if (const _ARC* a = L.GetArc(std::abs(ref), 0))
      for (int k = 0; a->AP && k < a->nAP; ++k)
        box = _FRECT(std::min(box.x1, a->AP[k].x), std::min(box.y1, a->AP[k].y), std::max(box.x2, a->AP[k].x),
                     std::max(box.y2, a->AP[k].y));
  return box;
}

// The top-level polygons of the layer that fill the hole together, none of
// them `parent`: each of their arcs is the hole's or lies between two of
// them, and the arcs they use once are the hole's. Empty when no such set is
// there. `byArc`: per layer arc, the polygons whose boundary holds it.
std::vector<int> TopoEnclavesFilling(const KvtLayer& L, const std::vector<int>& hole, int parent,
                                     const std::map<int, std::vector<int>>& byArc) {
  std::set<int> edge;  // the hole's arcs
  for (int ref : hole) edge.insert(std::abs(ref));
  const _FRECT box = TopoRingBox(L, hole);
  const auto boundary = [&](int n) {
    const _POL* p = L.GetPol(n, 1);
    return std::vector<int>(p->PBA, p->PBA + p->nPBA);
  };
  // The polygons on the hole's arcs, and those across their other arcs, as
  // long as they lie inside the hole's box (what fills it can lie nowhere else).
  std::set<int> found;
  std::vector<int> queue;
  const auto reach = [&](int arc) {
    const auto on = byArc.find(arc);
    if (on == byArc.end()) return;
    for (int n : on->second) {
      if (n == parent || L.GetPol(n, 1)->PAR != 0 || found.count(n)) continue;
      const _FRECT b = TopoRingBox(L, boundary(n));
      if (b.x1 < box.x1 || b.y1 < box.y1 || b.x2 > box.x2 || b.y2 > box.y2) continue;
      found.insert(n);
      queue.push_back(n);
    }
  };
  for (int arc : edge) reach(arc);
  for (size_t q = 0; q < queue.size(); ++q)
    for (int ref : boundary(queue[q]))
      if (!edge.count(std::abs(ref))) reach(std::abs(ref));
  // Left out, until none is: a polygon with an arc that is not the hole's
  // and lies on no other of them.
  std::map<int, int> uses;
  for (bool dropped = true; dropped;) {
    dropped = false;
    uses.clear();
    for (int n : found)
      for (int ref : boundary(n)) ++uses[std::abs(ref)];
    for (auto n = found.begin(); n != found.end();) {
      const std::vector<int> ring = boundary(*n);
      const bool loose = std::any_of(ring.begin(), ring.end(),
                                     [&](int ref) { return !edge.count(std::abs(ref)) && uses[std::abs(ref)] != 2; });
      dropped = dropped || loose;
      n = loose ? found.erase(n) : std::next(n);
    }
  }
  if (found.empty()) return {};
  for (int arc : edge)
    if (uses[arc] != 1) return {};
  return {found.begin(), found.end()};
}

// Moves top-level polygon `id` under `parent`.
void TopoHangUnder(KvtLayer& L, int id, int parent) {
  _POL* root = L.GetPol(0, 1);
  int32_t* end = std::remove(root->PCH, root->PCH + root->nPCH, id);
  root->nPCH = static_cast<int32_t>(end - root->PCH);
  _POL* up = L.GetPol(parent, 1);
  auto* grown = static_cast<int32_t*>(L.ReallocMem(up->PCH, up->nPCH * 4, (up->nPCH + 1) * 4));
  if (!grown) return;
  up->PCH = grown;
  up->PCH[up->nPCH++] = id;
  L.GetPol(id, 1)->PAR = parent;
}

}  // namespace

void GeoJsonReader::BuildTopology(KvtLayer& L) {
  const auto keyOf = [](int k) { return k >= 0 ? k : -(k + 1); };  // ~k, no overflow at INT_MIN
  // The rings kept of each polygon (as OGR reads a polygon, TopoKeptRings),
  // and the arcs that the lines and those rings use: an arc that only
  // dropped geometries name, or none, is left out, as OGR reads nothing of it.
  std::vector<std::vector<size_t>> keptRings;
  keptRings.reserve(m_polygons.size());
  std::set<int> used;
  for (const TopoLineRecord& rec : m_lines)
    for (int k : rec.arcs) used.insert(keyOf(k));
  for (const TopoPolygonRecord& rec : m_polygons) {
    keptRings.push_back(TopoKeptRings(m_arcs, rec.rings));
    for (const size_t r : keptRings.back())
      for (int k : rec.rings[r]) used.insert(keyOf(k));
  }
  std::map<int, int> arcIds;
  for (const auto& [key, points] : m_arcs) {
    if (points.size() < 2 || !used.count(key)) continue;
    if (const int id = L.AddArc(points.data(), static_cast<int>(points.size()), 0)) arcIds[key] = id;
  }
  KvtDb* arcTable = L.GetDb(KIND_ARC);
  KvtDb* polTable = L.GetDb(KIND_POL);
  {
    UnionGroups unions{L, KIND_ARC, 0, {}};
    for (const TopoLineRecord& rec : m_lines) {
      unions.Enter(rec.nGroup);
      for (int k : rec.arcs) {
        const auto it = arcIds.find(keyOf(k));
        if (it == arcIds.end()) continue;
        if (arcTable) SetAttributes(*arcTable, it->second, rec.props);
        unions.Add(it->second);
      }
    }
    unions.Flush();
  }
  // A hole waiting for the features that may fill it (the enclaves of a map).
  struct Hole {
    std::vector<int> ring;
    int parent;
    const TopoPolygonRecord* rec;
  };
  std::vector<Hole> holes;
  {
    UnionGroups unions{L, KIND_POL, 0, {}};
    for (size_t i = 0; i < m_polygons.size(); ++i) {
      const TopoPolygonRecord& rec = m_polygons[i];
      unions.Enter(rec.nGroup);
      // The holes of the outer ring are its children, not parts of the
      // feature's union.
      int outer = 0;
      for (const size_t r : keptRings[i]) {
        std::vector<int> list;
        std::vector<_FPOINT> positions;
        for (int k : rec.rings[r]) {
          const auto it = arcIds.find(keyOf(k));
          if (it == arcIds.end()) continue;
          list.push_back(k < 0 ? -it->second : it->second);
          AppendArc(k, positions);
        }
        // A ring whose last arc ends off its first position (us-atlas's
        // counties-10m has a state one grid step short) is closed by a
        // straight step, as OGR closes it.
        const _FPOINT& a = positions.back();
        const _FPOINT& b = positions.front();
        if (a.x != b.x || a.y != b.y) {
          const _FPOINT step[2] = {a, b};
          if (const int closing = L.AddArc(step, 2, 0)) list.push_back(closing);
        }
        if (outer && m_bEnclavesUnderHoles) {
          holes.push_back({std::move(list), outer, &rec});
          continue;
        }
        const int pol = L.AddPol(list.data(), static_cast<int>(list.size()), 0, outer);
        if (!pol) continue;
        if (polTable) SetAttributes(*polTable, pol, rec.props);
        if (outer) {
          L.GetPol(pol, 1)->Flag |= 8;
        } else {
          outer = pol;
          unions.Add(pol);
        }
      }
    }
    unions.Flush();
  }
  // A map's hole that other features fill (as Manassas and Manassas Park
  // fill Prince William County's) hangs them under the polygon around it
  // instead of an excluded hole of its own; any other hole is one.
  std::map<int, std::vector<int>> byArc;
  if (!holes.empty())
    for (int n = 1; n <= L.GetTableCount(KIND_POL); ++n)
      if (const _POL* p = L.GetPol(n, 0))
        for (int k = 0; k < p->nPBA; ++k) byArc[std::abs(p->PBA[k])].push_back(n);
  for (Hole& hole : holes) {
    const std::vector<int> enclaves = TopoEnclavesFilling(L, hole.ring, hole.parent, byArc);
    for (int n : enclaves) TopoHangUnder(L, n, hole.parent);
    if (!enclaves.empty()) continue;
    const int pol = L.AddPol(hole.ring.data(), static_cast<int>(hole.ring.size()), 0, hole.parent);
    if (!pol) continue;
    L.GetPol(pol, 1)->Flag |= 8;
    if (polTable) SetAttributes(*polTable, pol, hole.rec->props);
  }
  // Arc ends meet at equal quantised positions, which decode to equal
  // numbers; positions one grid step apart are different nodes, so the node
  // tolerance stays well under the smaller of the two steps (us-atlas's
  // latitude step is a quarter of its longitude step).
  const double t = m_bTransform ? std::max(std::fabs(m_scale.x), std::fabs(m_scale.y)) : 0.0;
  const double step = m_bTransform ? std::min(std::fabs(m_scale.x), std::fabs(m_scale.y)) : 0.0;
  L.SetEpsilon(step / 4);
  L.BuildNodeHash(0, nullptr);
  L.UpdateAllBounds();
  L.UpdateArcSides(0);
  L.SetEpsilon(t);
}

int GeoJsonReader::BuildTopologyLayer(TopoJsonDocument doc, bool enclavesUnderHoles, KvtLayer& layer) {
  if (!m_bRecordsOnly || !m_bTopology) return 0;
  m_arcs = std::move(doc.arcs);
  m_lines = std::move(doc.lines);
  m_polygons = std::move(doc.polygons);
  m_bEnclavesUnderHoles = enclavesUnderHoles;
  // The build merges nodes under its own tolerance; the layer keeps the caller's.
  const double epsilon = layer.GetEpsilon();
  const bool fixed = layer.IsEpsilonFixed();
  BuildTopology(layer);
  layer.SetEpsilon(fixed ? epsilon : 0.0);
  m_bTopology = 0;  // built once
  return 1;
}

namespace {

// GeoJsonReader::AppendArc over the arcs given.
int AppendArcOf(const std::map<int, std::vector<_FPOINT>>& arcs, int k, std::vector<_FPOINT>& list) {
  const int key = k >= 0 ? k : -(k + 1);
  const auto it = arcs.find(key);
  if (it == arcs.end()) return 0;
  const std::vector<_FPOINT>& pts = it->second;
  const bool skipFirst = !list.empty();
  if (k >= 0) {
    list.insert(list.end(), pts.begin() + (skipFirst && !pts.empty() ? 1 : 0), pts.end());
  } else {
    auto from = pts.rbegin() + (skipFirst && !pts.empty() ? 1 : 0);
    list.insert(list.end(), from, pts.rend());
  }
  return static_cast<int>(pts.size());
}

}  // namespace

std::vector<size_t> TopoKeptRings(const std::map<int, std::vector<_FPOINT>>& arcs,
                                  const std::vector<std::vector<int>>& rings) {
  std::vector<size_t> kept;
  for (size_t r = 0; r < rings.size(); ++r) {
    std::vector<_FPOINT> positions;
    for (int k : rings[r]) {
      const auto it = arcs.find(k >= 0 ? k : -(k + 1));
      if (it != arcs.end() && it->second.size() >= 2) AppendArcOf(arcs, k, positions);
    }
    if (ClosedRingSize(positions) >= 4) kept.push_back(r);
  }
  return kept;
}

int GeoJsonReader::AppendArc(int k, std::vector<_FPOINT>& list) const { return AppendArcOf(m_arcs, k, list); }

std::u16string GeoJsonReader::FlattenJsonText(std::string_view json) {
  simdjson::dom::parser parser;
  const simdjson::padded_string text(json);
  element v;
  if (parser.parse(text).get(v)) return {};
  std::string out;
  Flatten(v, out);
  return HxU16FromUtf8(out);
}

namespace {

// The field type a new field takes for a property kind.
int FieldTypeOf(int kind) {
  switch (kind) {
    case 2:
    case 6: return kFtInteger64;
    case 3: return kFtReal;
    case 4: return kFtString;
    case 5: return kFtBool;
    default: return kFtInteger;
  }
}

// The wider type an integer field must take to hold a value of the kind
// (its own type when it holds it).
int WidenedType(int type, int kind) {
  if (type == kFtInteger && (kind == 2 || kind == 6)) return kFtInteger64;
  if ((type == kFtInteger || type == kFtInteger64) && kind == 3) return kFtReal;
  return type;
}

// Changes the field's type, its values converted and its null marks kept.
void Retype(KvtDb& table, int field, int type) {
  KvtDbField* f = table.GetField(field);
  const int rows = table.GetRecordCount();
  std::vector<uint8_t> nulls;
  if (f->IsNullable())
    for (int row = 1; row <= rows; ++row) nulls.push_back(static_cast<uint8_t>(f->IsNull(row)));
  std::unique_ptr<KvtDbField> definition = f->Clone();
  definition->Type = type;
  table.ChangeField(field, definition.get(), nullptr);
  f = table.GetField(field);
  for (int row = 1; row <= rows && static_cast<size_t>(row) <= nulls.size(); ++row) f->SetNull(row, nulls[row - 1]);
}

}  // namespace

void GeoJsonReader::SetAttributes(KvtDb& table, int row, const std::vector<GeoJsonProperty>& props) {
  std::vector<uint8_t> given(static_cast<size_t>(table.GetFieldCount()), 0);
  for (const GeoJsonProperty& p : props) {
    if (p.strName.empty()) continue;
    int field = table.FindField(p.strName.c_str());
    if (field < 0) {
      if (!table.AddField(FieldTypeOf(p.nType), 0, 1)) continue;
      field = table.GetFieldCount() - 1;
      table.SetFieldName(field, p.strName.c_str());
      if (KvtDbField* f = table.GetField(field)) {
        if ((ContainsNoCase(p.strName, u"url") || ContainsNoCase(p.strName, u"uri")) &&
            !ContainsNoCase(p.strName, u"iconurl"))
          f->Flags |= kFieldRelation;
        if (p.strName[0] != u'_' && p.strName[0] != u'@') f->Qdisp = 1;
        // The records before this one had no value of it.
        f->Nullable = 1;
        f->ReserveRows(table.GetCapacity());
        for (int before = 1; before < row; ++before) f->SetNull(before, 1);
      }
    } else if (const int wider = WidenedType(table.GetField(field)->Type, p.nType);
               wider != table.GetField(field)->Type) {
      Retype(table, field, wider);
    }
    if (static_cast<size_t>(field) >= given.size()) given.resize(static_cast<size_t>(field) + 1, 0);
    given[static_cast<size_t>(field)] = 1;
    switch (p.nType) {
      case 1:
      case 5: table.SetInt(field, row, p.nValue); break;
      case 2: table.SetInt64(field, row, p.nUValue); break;
      case 6: table.SetInt64(field, row, p.nValue64); break;
      case 3:
        if (table.GetField(field)->Type == kFtString) {  // a text field keeps the number as written
          char buf[32];
          const auto end = std::to_chars(buf, buf + sizeof buf, p.dValue).ptr;
          table.SetText(field, row, HxU16FromUtf8(std::string_view(buf, static_cast<size_t>(end - buf))).c_str());
        } else {
          table.SetDouble(field, row, p.dValue);
        }
        break;
      case 4: table.SetText(field, row, p.strText.c_str()); break;
      default: break;
    }
    if (KvtDbField* f = table.GetField(field)) f->SetNull(row, 0);  // an empty text is a value too
  }
  for (int field = 0; field < table.GetFieldCount(); ++field) {
    KvtDbField* f = table.GetField(field);
    if (f && f->IsNullable() && (static_cast<size_t>(field) >= given.size() || !given[static_cast<size_t>(field)]))
      f->SetNull(row, 1);
  }
}
