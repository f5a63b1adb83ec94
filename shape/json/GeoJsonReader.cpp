#include "shape/json/GeoJsonReader.h"

#include <simdjson.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

#include "coord/EpsgCrs.h"
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "layer/KvtLayer.h"
#include "style/RenderParams.h"
#include "util/HxConf.h"
#include "util/HxOsPath.h"
#include "util/HxPath.h"
#include "util/HxProgress.h"
#include "util/HxWideText.h"
#include "util/net/HxFetchData.h"

using simdjson::dom::element;
using simdjson::dom::element_type;

namespace {

constexpr size_t kMaxDepth = 256;
constexpr size_t kMaxOrderedMembers = 10000;

// Prepares the text for the parser: blanks comments outside strings ("//"
// to the line end, "/* */"), keeping line ends so that error positions stay
// where they were; cuts the text at a line of only 0x1A; and writes whole
// numbers of 20 digits or more as reals ("...0.0"), which the parser would
// refuse as integers.
std::string PrepareText(std::string_view in) {
  std::string out;
  out.reserve(in.size() + 16);
  bool inString = false;
  const auto structural = [](char c) {
    return c == ',' || c == '[' || c == ':' || c == '{' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
  };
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
    } else if (c == 0x1A && (i == 0 || in[i - 1] == '\n') &&
               (i + 1 == in.size() || in[i + 1] == '\n' || in[i + 1] == '\r')) {
      break;
    } else if (c == '/' && i + 1 < in.size() && in[i + 1] == '/') {
      while (i < in.size() && in[i] != '\n') out += ' ', ++i;
      if (i < in.size()) out += '\n';
    } else if (c == '/' && i + 1 < in.size() && in[i + 1] == '*') {
      out += "  ";
      for (i += 2; i < in.size() && !(in[i] == '*' && i + 1 < in.size() && in[i + 1] == '/'); ++i)
        out += in[i] == '\n' || in[i] == '\r' ? in[i] : ' ';
      if (i < in.size()) out += "  ", ++i;
    } else if ((c == '-' || (c >= '0' && c <= '9')) && (i == 0 || structural(in[i - 1]))) {
      size_t j = c == '-' ? i + 1 : i;
      while (j < in.size() && in[j] >= '0' && in[j] <= '9') ++j;
      const size_t digits = j - (c == '-' ? i + 1 : i);
      out.append(in.substr(i, j - i));
      if (digits >= 20 && (j == in.size() || (in[j] != '.' && in[j] != 'e' && in[j] != 'E'))) out += ".0";
      i = j - 1;
    } else {
      out += c;
    }
  }
  return out;
}

// Walks every value with the on-demand parser to find where the text
// breaks; the error of the first value that fails.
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
    case simdjson::ondemand::json_type::null: return v.is_null().error();
  }
  return simdjson::SUCCESS;
}

// "line L, column C: <reason>" for a text the parser refused.
std::u16string ErrorText(const simdjson::padded_string& text, simdjson::error_code code) {
  size_t offset = text.size();
  {
    simdjson::ondemand::parser parser;
    simdjson::ondemand::document doc;
    if (!parser.iterate(text).get(doc)) {
      simdjson::ondemand::value root;
      simdjson::error_code e = doc.get_value().get(root);
      if (!e) e = WalkValue(root, 1);
      if (e) {
        code = e;
        const char* where = nullptr;
        if (!doc.current_location().get(where) && where >= text.data() && where <= text.data() + text.size())
          offset = static_cast<size_t>(where - text.data());
      }
    }
  }
  size_t line = 1, column = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text.data()[i] == '\n') ++line, column = 1;
    else ++column;
  }
  char head[64];
  std::snprintf(head, sizeof head, "line %zu, column %zu: ", line, column);
  return HxU16FromUtf8(std::string(head) + simdjson::error_message(code));
}

// The members of an object by name in byte order, a repeated name with its
// last value; false (with the error text) past the cap.
bool OrderedMembers(simdjson::dom::object o, std::map<std::string_view, element>& out, std::u16string& error) {
  if (o.size() > kMaxOrderedMembers) {
    error = u"more than 10000 members in one object";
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
      if (IsInt32(v)) std::snprintf(buf, sizeof buf, "%d", static_cast<int>(int64_t(v)));
      else if (IsUnsigned32(v)) std::snprintf(buf, sizeof buf, "%u", static_cast<unsigned>(int64_t(v)));
      else std::snprintf(buf, sizeof buf, "%.14f", static_cast<double>(int64_t(v)));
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
        p.nType = 3;
        p.dValue = static_cast<double>(int64_t(v));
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
  GeoJsonReader& r;
  HxProgress* progress = nullptr;
  bool stopped = false;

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
    }
    return true;
  }

  std::vector<_FPOINT> Positions(element v) const {
    std::vector<_FPOINT> out;
    if (!v.is_array()) return out;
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
    if (!rings.is_array()) return 0;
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
    KvtLayer& L = *r.m_layer;
    if (Member(g, "coordinates", v) && v.is_array()) {
      if (type == "Point") {
        _FPOINT p;
        if (Position(v, p)) Write(KIND_PNT, L.NewPnt(1, &p, 0), props);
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

  void ReadFeatures(element features) {
    if (!features.is_array()) return;
    simdjson::dom::array list(features);
    const int n = static_cast<int>(std::min<size_t>(list.size(), INT32_MAX));
    int i = 0;
    for (element f : list) {
      if (progress && progress->Step(i, n)) {
        stopped = true;
        return;
      }
      ++i;
      element type;
      if (!Member(f, "type", type) || !type.is_string() || std::string_view(type) != "Feature") continue;
      std::vector<GeoJsonProperty> props;
      element v;
      if (Member(f, "id", v)) AddProperty(props, "id", v);
      if (Member(f, "properties", v)) CollectProperties(v, props);
      if (Member(f, "geometry", v) && v.is_object()) ReadGeometry(v, props, 1);
    }
  }

  bool ReadObject(element o, size_t depth) {
    if (!o.is_object() || depth > kMaxDepth) return true;
    std::map<std::string_view, element> members;
    if (!OrderedMembers(o, members, r.m_strError)) return false;
    const auto typeIt = members.find("type");
    if (typeIt == members.end()) {
      for (auto it = members.rbegin(); it != members.rend(); ++it)
        if (it->second.is_object() && !ReadObject(it->second, depth + 1)) return false;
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
    const auto at = [&](std::string_view name, element& out) { return Found(members, name, out); };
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

  void ReadArcs(element arcs) {
    int i = 0;
    for (element arc : simdjson::dom::array(arcs)) {
      const int key = i++;
      if (!arc.is_array()) continue;
      std::vector<_FPOINT>& out = r.m_arcs[key];
      double px = 0, py = 0;
      for (element pos : simdjson::dom::array(arc)) {
        if (!pos.is_array()) continue;
        simdjson::dom::array a(pos);
        if (a.size() < 2 || !IsNumber(a.at(0)) || !IsNumber(a.at(1))) continue;
        double x = NumberOf(a.at(0)), y = NumberOf(a.at(1));
        const double z = a.size() >= 3 && IsNumber(a.at(2)) ? NumberOf(a.at(2)) : 0;
        if (r.m_bTransform) {
          if (!out.empty()) x += px, y += py;
          px = x, py = y;
          x = x * r.m_scale.x + r.m_translate.x;
          y = y * r.m_scale.y + r.m_translate.y;
        }
        out.emplace_back(x, y, z);
      }
    }
  }

  // The root: "type", "transform", "crs" and "arcs" first, then every
  // member by name. False when a cap was broken.
  bool ReadRoot(element root) {
    if (!root.is_object()) return true;
    std::map<std::string_view, element> members;
    if (!OrderedMembers(root, members, r.m_strError)) return false;
    const auto at = [&](std::string_view name, element& out) { return Found(members, name, out); };
    element v;
    if (at("type", v) && v.is_string() && HxEqualsNoCase(HxU16FromUtf8(std::string_view(v)), u"Topology"))
      r.m_bTopology = 1;
    if (at("transform", v) && v.is_object()) {
      element s, t;
      const auto pair = [&](element a, _FPOINT& p) {
        if (!a.is_array()) return;
        simdjson::dom::array list(a);
        const size_t n = list.size();
        if (n >= 2 && IsNumber(list.at(0)) && IsNumber(list.at(1))) {
          p.x = NumberOf(list.at(0));
          p.y = NumberOf(list.at(1));
          if (n >= 3 && IsNumber(list.at(2))) p.z = NumberOf(list.at(2));
        }
      };
      if (Member(v, "scale", s)) pair(s, r.m_scale);
      if (Member(v, "translate", t)) pair(t, r.m_translate);
      r.m_bTransform = true;
    }
    if (at("crs", v) && v.is_object()) ReadCrs(v);
    if (at("arcs", v) && v.is_array()) ReadArcs(v);
    for (const auto& [name, value] : members) {
      if (name == "objects") {
        if (!ReadObject(value, 1)) return false;
      } else if (name == "features") {
        ReadFeatures(value);
        if (stopped || (progress && progress->IsCancelled())) break;
      }
    }
    return true;
  }
};

GeoJsonReader::GeoJsonReader() = default;
GeoJsonReader::~GeoJsonReader() = default;

std::unique_ptr<KvtLayer> GeoJsonReader::TakeLayer() { return std::move(m_layer); }

int GeoJsonReader::Import(const std::u16string& path, HxProgress* progress) {
  const int64_t maxMb = std::clamp<int64_t>(HxConfGetInt64(u"GeoJSON", u"MaxMB", 512), 1, 1 << 20);
  const uint64_t cap = static_cast<uint64_t>(maxMb) << 20;
  std::string text;
  if (HxIsHttpName(path)) {
    std::vector<uint8_t> body;
    if (!HxFetchDataUrl(path, cap, body)) return 0;
    text.assign(body.begin(), body.end());
  } else {
    const std::string os = HxOsPath(path);
    struct stat st {};
    if (os.empty() || ::stat(os.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    if (static_cast<uint64_t>(st.st_size) > cap) {
      m_strError = u"the file is larger than the GeoJSON size cap";
      return 0;
    }
    std::ifstream in(os, std::ios::binary);
    if (!in) return 0;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return 0;
  }
  return ImportText(text, path, progress);
}

int GeoJsonReader::ImportText(std::string_view input, const std::u16string& path, HxProgress* progress) {
  if (m_bUsed) return 0;
  m_bUsed = true;
  const simdjson::padded_string text(PrepareText(input));
  simdjson::dom::parser parser;
  if (auto e = parser.allocate(std::max<size_t>(text.size(), 64), kMaxDepth)) {
    m_strError = HxU16FromUtf8(simdjson::error_message(e));
    return 0;
  }
  element root;
  if (auto e = parser.parse(text).get(root)) {
    m_strError = ErrorText(text, e);
    return 0;
  }
  m_layer = std::make_unique<KvtLayer>();
  m_layer->SetCoordType(2);
  m_layer->SetJgd(1);
  const HxPathParts parts(path.c_str());
  m_layer->SetTitle(parts.Name());
  m_layer->SetKey(u"@GEOJSON", path.c_str());
  m_strPath = path;
  Impl impl{*this, progress};
  if (!impl.ReadRoot(root)) {
    m_layer.reset();
    return 0;
  }
  if (m_bTopology) BuildTopology();
  return Finish();
}

int GeoJsonReader::Finish() {
  _FRECT box{};
  if (!m_layer->GetExtent(0, 0, 0, box)) {
    m_layer.reset();
    return 0;
  }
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

void GeoJsonReader::BuildTopology() {
  KvtLayer& L = *m_layer;
  std::map<int, int> arcIds;
  for (const auto& [key, points] : m_arcs) {
    if (points.size() < 2) continue;
    if (const int id = L.AddArc(points.data(), static_cast<int>(points.size()), 0)) arcIds[key] = id;
  }
  const auto keyOf = [](int k) { return k >= 0 ? k : -(k + 1); };  // ~k, no overflow at INT_MIN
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
  {
    UnionGroups unions{L, KIND_POL, 0, {}};
    for (const TopoPolygonRecord& rec : m_polygons) {
      unions.Enter(rec.nGroup);
      int outer = 0;
      bool first = true;
      for (const std::vector<int>& ring : rec.rings) {
        std::vector<int> list;
        for (int k : ring) {
          const auto it = arcIds.find(keyOf(k));
          if (it != arcIds.end()) list.push_back(k < 0 ? -it->second : it->second);
        }
        const bool isOuter = first;
        first = false;
        if (!isOuter && !outer) break;
        if (list.empty()) continue;
        const int pol = L.AddPol(list.data(), static_cast<int>(list.size()), 0, isOuter ? 0 : outer);
        if (!pol) continue;
        if (isOuter) outer = pol;
        else L.GetPol(pol, 1)->Flag |= 8;
        if (polTable) SetAttributes(*polTable, pol, rec.props);
        unions.Add(pol);
      }
    }
    unions.Flush();
  }
  const double t = std::max(m_scale.x, m_scale.y);
  L.SetEpsilon(2 * t);
  L.BuildNodeHash(0, nullptr);
  L.UpdateAllBounds();
  L.UpdateArcSides(0);
  L.SetEpsilon(t);
}

int GeoJsonReader::AppendArc(int k, std::vector<_FPOINT>& list) const {
  const int key = k >= 0 ? k : -(k + 1);
  const auto it = m_arcs.find(key);
  if (it == m_arcs.end()) return 0;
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

std::u16string GeoJsonReader::FlattenJsonText(std::string_view json) {
  simdjson::dom::parser parser;
  const simdjson::padded_string text(json);
  element v;
  if (parser.parse(text).get(v)) return {};
  std::string out;
  Flatten(v, out);
  return HxU16FromUtf8(out);
}

void GeoJsonReader::SetAttributes(KvtDb& table, int row, const std::vector<GeoJsonProperty>& props) {
  for (const GeoJsonProperty& p : props) {
    if (p.strName.empty()) continue;
    int field = table.FindField(p.strName.c_str());
    if (field < 0) {
      // An unsigned integer does not fit the 32-bit Integer field: its field
      // is the 64-bit one, which keeps the value as written.
      const int type = p.nType == 3   ? kFtReal
                       : p.nType == 4 ? kFtString
                       : p.nType == 5 ? kFtBool
                       : p.nType == 2 ? kFtInteger64
                                      : kFtInteger;
      if (!table.AddField(type, 0, 1)) continue;
      field = table.GetFieldCount() - 1;
      table.SetFieldName(field, p.strName.c_str());
      if (KvtDbField* f = table.GetField(field)) {
        if ((ContainsNoCase(p.strName, u"url") || ContainsNoCase(p.strName, u"uri")) &&
            !ContainsNoCase(p.strName, u"iconurl"))
          f->Flags |= kFieldRelation;
        if (p.strName[0] != u'_' && p.strName[0] != u'@') f->Qdisp = 1;
      }
    }
    switch (p.nType) {
      case 1:
      case 5: table.SetInt(field, row, p.nValue); break;
      case 2: table.SetInt64(field, row, p.nUValue); break;
      case 3: table.SetDouble(field, row, p.dValue); break;
      case 4: table.SetText(field, row, p.strText.c_str()); break;
      default: break;
    }
  }
}
