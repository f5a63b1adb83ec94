/*
 * Turns a vector layer into GeoJSON text in memory and saves it in one step at the end.
 * ExportGeoJson handles one layer; Begin, Append for each layer and then End build a collection
 * from several, sharing one text and one feature counter. In both cases Writer walks polygons,
 * then arcs, then points, and Feature joins the record's attributes to its geometry. The walks
 * share sets of record numbers, so that an element already covered by a union or a polygon is not
 * written again as a feature of its own.
 */
#include "shape/json/GeoJsonExport.h"
#include "shape/json/GeoJsonReader.h"

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <list>
#include <set>
#include <unistd.h>

#include "coord/CoordInfo.h"
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "db/exchange/KvtDbExportList.h"
#include "layer/KvtLayer.h"
#include "layer/topology/Rings.h"
#include "platform/fs/FsSafeSave.h"
#include "util/HxArray.h"
#include "util/HxConf.h"
#include "util/HxOsPath.h"
#include "util/HxWideText.h"
#include "util/HxXmlValues.h"

namespace {

// Counted in UTF-16 units before escaping, so the escaped result can be longer.
constexpr size_t kMaxJsonText = 8191;

// Follows the JSON number grammar to the last character: "-0.5e3" passes, while "", "+1", "1." and
// ".5" fail. WriteGeoJsonProperties relies on it before putting a cell's text into the file
// unquoted.
bool IsJsonNumber(std::u16string_view t) {
  size_t i = 0;
  const size_t n = t.size();
  const auto digit = [&](size_t k) { return k < n && t[k] >= u'0' && t[k] <= u'9'; };
  if (i < n && t[i] == u'-') ++i;
  if (!digit(i)) return false;
  // A leading zero ends the whole part: for "07" the index stops at 1, so the final length test
  // refuses it.
  if (t[i] == u'0') ++i;
  else
    while (digit(i)) ++i;
  if (i < n && t[i] == u'.') {
    if (!digit(++i)) return false;
    while (digit(i)) ++i;
  }
  if (i < n && (t[i] == u'e' || t[i] == u'E')) {
    ++i;
    if (i < n && (t[i] == u'+' || t[i] == u'-')) ++i;
    if (!digit(i)) return false;
    while (digit(i)) ++i;
  }
  return i == n;
}

// The whole text is parsed, so "[1, 2" or "[note] text" is refused although it begins like an
// array.
bool IsJsonArray(const std::u16string& t) {
  const std::string utf8 = HxUtf8FromU16(t);
  simdjson::dom::parser parser;
  simdjson::dom::element v;
  if (parser.parse(simdjson::padded_string(utf8)).get(v)) return false;
  return v.is_array();
}

// A Real or Integer64 cell as its exact stored value (the shortest text
// that reads back as the same double), null when it is no finite number.
std::u16string StoredNumber(KvtDb& table, int field, int record, int type) {
  char buf[64];
  std::to_chars_result r{};
  if (type == kFtInteger64) {
    r = std::to_chars(buf, buf + sizeof buf, table.GetInt64(field, record));
  } else {
    const double d = table.GetDouble(field, record);
    // JSON has no notation for infinity or NaN.
    if (!std::isfinite(d)) return u"null";
    r = std::to_chars(buf, buf + sizeof buf, d);
  }
  // to_chars writes no terminating zero, so the length comes from r.ptr.
  return HxU16FromUtf8(std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
}

bool StartsWith(std::u16string_view t, std::u16string_view head) { return t.substr(0, head.size()) == head; }

// The text written into the file: 8-bit fragments and UTF-8 properties.
class Writer {
public:
  // The options, layer, text and counter are held by reference and must outlive the writer.
  Writer(const GeoJsonExportOptions& o, KvtLayer& layer, std::string& out, int& counter)
      : m_o(o), L(layer), m_out(out), m_counter(counter) {}

  // Polygons must run before Arcs: PolygonText fills m_polArcs, and Arcs leaves out the arcs found
  // there. With polygons switched off the set stays empty, so boundary arcs are written as lines.
  void Run() {
    if (m_o.bPolygons && L.AnyPolygon()) Polygons();
    if (m_o.bArcs && L.AnyArc()) Arcs();
    if (m_o.bPoints && L.AnyPoint()) Points();
  }

private:
  // The format must have been made for the current bZ, since it needs exactly as many conversions
  // as numbers passed here. A number that is not finite is written as 0.
  std::string Position(const _FPOINT& p) const {
    char buf[160];
    const auto v = [](double d) { return std::isfinite(d) ? d : 0.0; };
    if (m_o.bZ) std::snprintf(buf, sizeof buf, m_o.strPositionFormat.c_str(), v(p.x), v(p.y), v(p.z));
    else std::snprintf(buf, sizeof buf, m_o.strPositionFormat.c_str(), v(p.x), v(p.y));
    return buf;
  }

  std::string Joined(const std::vector<_FPOINT>& pts) const {
    std::string s;
    for (size_t i = 0; i < pts.size(); ++i) {
      if (i) s += ", ";
      s += Position(pts[i]);
    }
    return s;
  }

  void Feature(int kind, int record, const char* type, const std::string& coords) {
    // The separator goes ahead of each feature but the first, so no trailing comma can arise. The
    // counter belongs to the caller and carries on across the layers of a collection.
    if (m_counter > 0) m_out += ",\r\n";
    m_out += "{ \"type\": \"Feature\", ";
    m_out += RecordProperties(m_o, L, kind, record);
    m_out += " \"geometry\": { \"type\": \"";
    m_out += type;
    m_out += "\", \"coordinates\": ";
    // A Point's coordinates are a bare position. The other types arrive as a comma-separated list
    // without its outer brackets, which are added here.
    if (std::string_view(type) == "Point") m_out += coords;
    else m_out += "[ " + coords + " ]";
    m_out += " } }\r\n";
    ++m_counter;
  }

  // Outer ring (boundary backwards) and holes; the arcs used are remembered.
  std::string PolygonText(int id) {
    std::vector<_FPOINT> outer;
    GetPolPointList(L, id, outer, 1);
    std::string s = "[ " + Joined(outer) + " ]";
    std::list<std::vector<_FPOINT>> holes;
    GetHoleRingList(L, id, holes, 0);
    for (const auto& h : holes) s += ", [ " + Joined(h) + " ]";
    // Boundary entries are signed arc numbers, so the absolute value gives the record: -7 and 7
    // both mark arc 7 as used.
    const auto useArcs = [&](int pol) {
      const _POL* p = L.GetPol(pol, 1);
      for (int i = 0; p && i < p->nPBA; ++i) m_polArcs.insert(std::abs(p->PBA[i]));
    };
    useArcs(id);
    // The children's boundaries count too; otherwise the arcs around holes would appear again as
    // lines.
    const _POL* p = L.GetPol(id, 1);
    for (int i = 0; p && i < p->nPCH; ++i) useArcs(p->PCH[i]);
    return s;
  }

  void Polygons() {
    std::set<int> written;
    if (m_o.bUnions) {
      // A union becomes one feature that carries the attributes of its first member only; the
      // other members' records are not written.
      ForEachLiveUnion(L, KIND_POL, [&](const std::vector<int>& members) {
        std::string s = JoinMembers(members, [&](int id) { return "[ " + PolygonText(id) + " ]"; }, written);
        Feature(KIND_POL, members[0], "MultiPolygon", s);
      });
    }
    for (int id = 1; id <= L.GetTableCount(KIND_POL); ++id) {
      const _POL* p = L.GetPol(id, 1);
      // Flag 8 marks a polygon that is a hole; its ring is written with the polygon around it. The
      // live test stands first, so p is not read for a dead record.
      if (!L.IsLive(KIND_POL, id, 0) || (p->Flag & 8) || written.count(id)) continue;
      Feature(KIND_POL, id, "Polygon", PolygonText(id));
    }
  }

  // The arc is read without a null test, so only numbers of live arcs may be passed.
  std::vector<_FPOINT> ArcPoints(int id) const {
    const _ARC* a = L.GetArc(id, 1);
    return std::vector<_FPOINT>(a->AP, a->AP + a->nAP);
  }

  void Arcs() {
    std::set<int> written;
    if (m_o.bUnions) {
      ForEachLiveUnion(L, KIND_ARC, [&](const std::vector<int>& live) {
        // A union can lose members to polygons: of arcs 3, 4 and 5 with 4 on a polygon boundary, 3
        // and 5 remain and the attributes come from 3. With none left, no feature is written.
        const std::vector<int> members = Unwritten(live, written, &m_polArcs);
        if (members.empty()) return;
        std::string s = JoinMembers(members, [&](int id) { return "[ " + Joined(ArcPoints(id)) + " ]"; }, written);
        Feature(KIND_ARC, members[0], "MultiLineString", s);
      });
    }
    for (int id = 1; id <= L.GetTableCount(KIND_ARC); ++id) {
      if (!L.IsLive(KIND_ARC, id, 0) || m_polArcs.count(id) || written.count(id)) continue;
      Feature(KIND_ARC, id, "LineString", Joined(ArcPoints(id)));
    }
  }

  void Points() {
    std::set<int> written;
    if (m_o.bUnions) {
      ForEachLiveUnion(L, KIND_PNT, [&](const std::vector<int>& members) {
        std::vector<_FPOINT> pts;
        for (int id : members) pts.push_back(L.GetPnt(id, 1)->GetP()), written.insert(id);
        Feature(KIND_PNT, members[0], "MultiPoint", Joined(pts));
      });
    }
    for (int id = 1; id <= L.GetTableCount(KIND_PNT); ++id) {
      if (!L.IsLive(KIND_PNT, id, 0) || written.count(id)) continue;
      Feature(KIND_PNT, id, "Point", Position(L.GetPnt(id, 1)->GetP()));
    }
  }

  const GeoJsonExportOptions& m_o;
  KvtLayer& L;
  std::string& m_out;
  int& m_counter;
  std::set<int> m_polArcs;
};

// Builds a printf format with printf, where each "%%" leaves one "%": 9 digits without z give "[
// %.9f, %.9f ]". Digits outside 0 to 17 are clamped.
void MakePositionFormat(GeoJsonExportOptions& o) {
  const int d = std::clamp(o.nDigits, 0, 17);
  char buf[64];
  if (o.bZ) std::snprintf(buf, sizeof buf, "[ %%.%df, %%.%df, %%.%df ]", d, d, d);
  else std::snprintf(buf, sizeof buf, "[ %%.%df, %%.%df ]", d, d);
  o.strPositionFormat = buf;
}

// The fragment leaves two objects open, "properties" and "crs"; the tail must close both and add
// the comma before the next member.
std::string CrsMember(int code, const char* tail) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "\"crs\": { \"type\": \"name\", \"properties\": { \"name\": \"urn:ogc:def:crs:EPSG::%d\"%s",
                code, tail);
  return buf;
}

}  // namespace

GeoJsonExportOptions::GeoJsonExportOptions() : nDigits(HxConfGetInt(u"GeoJSON", u"KETA", 9)) {}

void ForEachLiveUnion(const KvtLayer& layer, int kind, const std::function<void(const std::vector<int>&)>& fn) {
  for (int u = 1; u <= layer.GetTableCount(kind + 20); ++u) {
    // Union numbers start at 1, and the table of a kind's unions is found at the kind plus 20.
    if (!layer.IsUnionLive(kind, u)) continue;
    HxArray<int> m;
    layer.GetUnionMembers(kind, u, m);
    // Empty unions are passed over, so callbacks may use members[0] without a test.
    if (m.GetSize() > 0) fn(std::vector<int>(m.GetData(), m.GetData() + m.GetSize()));
  }
}

std::string JoinMembers(const std::vector<int>& members, const std::function<std::string(int)>& text,
                        std::set<int>& written) {
  std::string s;
  for (size_t i = 0; i < members.size(); ++i) {
    if (i) s += ", ";
    s += text(members[i]);
    written.insert(members[i]);
  }
  return s;
}

std::vector<int> Unwritten(const std::vector<int>& members, const std::set<int>& written, const std::set<int>* used) {
  std::vector<int> out;
  for (int id : members)
    if (!written.count(id) && !(used && used->count(id))) out.push_back(id);
  return out;
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes) {
  return !path.empty() && FsSaveFile(path, bytes);
}

std::u16string SanitizeJsonText(std::u16string_view text) {
  size_t n = std::min(text.size(), kMaxJsonText);
  // If the last unit kept is the first half of a surrogate pair, it is dropped as well, leaving
  // 8190 units instead of half a character.
  if (n < text.size() && n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;  // not inside a pair
  std::u16string out;
  out.reserve(n + 8);
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = text[i];
    if (c == u'"') out += u"\\\"";
    else if (c == u'\\') out += u"\\\\";
    else if (c == u'\n') out += u"\\n";
    else if (c == u'\r') out += u"\\r";
    else if (c == u'\t') out += u"\\t";
    else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
      out += HxU16FromUtf8(buf);
    } else {
      out += c;
    }
  }
  return out;
}

// The two lists run in parallel: numeric[c] describes the field whose index is columns[c].
void GetExportColumns(const KvtDb& table, std::vector<int>& columns, std::vector<int>& numeric) {
  columns.clear();
  numeric.clear();
  for (int i = 0; i < table.GetFieldCount(); ++i) {
    const KvtDbField* f = table.GetField(i);
    if (!f || f->Hide[0] || KvtDbExportExcluded(f)) continue;
    columns.push_back(i);
    const int t = f->Type;
    numeric.push_back(t == kFtInteger || t == kFtInteger64 || t == kFtReal || t == kFtRotation ? 1 : 0);
  }
}

// The order of the branches decides the form of a cell: numbers first, then null, Boolean, array,
// link and finally plain string. The text ends with a comma because the geometry member follows
// it.
void WriteGeoJsonProperties(const GeoJsonExportOptions& options, const KvtLayer* owner, KvtDb& table,
                            const std::vector<int>& columns, const std::vector<int>& numeric, int record,
                            std::u16string& text) {
  text += u"\"properties\": {";
  bool first = true;
  if (options.bDescription && owner) {
    const std::u16string description = owner->GetKeyString(u"description", u"");
    if (!description.empty()) {
      text += u" \"" + SanitizeJsonText(std::u16string_view(owner->GetTitle()).substr(0, 3839)) + u"\": \"" +
              SanitizeJsonText(std::u16string_view(description).substr(0, 3839)) + u"\"";
      first = false;
    }
  }
  for (size_t c = 0; c < columns.size(); ++c) {
    const int field = columns[c];
    const KvtDbField* f = table.GetField(field);
    std::u16string value = table.GetTextString(field, record);
    // The cut comes before the array test, so an array longer than 4095 units loses its closing
    // bracket, fails to parse and is written as a quoted string.
    if (value.size() > 4095) value.resize(4095);
    const std::u16string name = SanitizeJsonText(f->Name);
    if (!first) text += u",";
    first = false;
    text += u" \"" + name + u"\": ";
    const bool null = f->IsNullable() && f->IsNull(record);
    // Real and Integer64 cells bypass the table's text form and use the stored value, so display
    // rounding does not reach the file.
    if (numeric[c] && !null && (f->Type == kFtReal || f->Type == kFtInteger64)) {
      text += StoredNumber(table, field, record, f->Type);
    } else if (numeric[c]) {
      // Integer and Rotation cells use their text if it is a JSON number; an empty text or one
      // such as "1,234" gives null.
      text += !null && IsJsonNumber(value) ? value : u"null";
    } else if (null) {
      text += u"null";
    } else if (f->Type == kFtBool) {
      text += table.GetInt(field, record) ? u"true" : u"false";
    } else if (StartsWith(value, u"[") && IsJsonArray(value)) {
      text += value;
    } else if (!HxEqualsNoCase(f->Name, u"_iconUrl") && StartsWith(value, u"http:") &&
               value.find(u"href") == std::u16string::npos) {
      // XML escaping comes first, for the anchor markup, and JSON escaping is then applied to its
      // result as the outer layer.
      const std::u16string url = SanitizeJsonText(HxXmlEscape(value, 0));
      text += u"\"<a href=\\\"" + url + u"\\\" target=\\\"_blank\\\">" + url + u"</a>\"";
    } else {
      text += u"\"" + SanitizeJsonText(value) + u"\"";
    }
  }
  text += u" },";
}

// The columns are worked out anew for each record. A kind without a table still yields an empty
// member with its trailing comma, so the feature stays well formed.
std::string RecordProperties(const GeoJsonExportOptions& options, KvtLayer& layer, int kind, int record) {
  KvtDb* table = layer.GetDb(kind);
  if (!table) return "\"properties\": { },";
  std::vector<int> columns, numeric;
  GetExportColumns(*table, columns, numeric);
  std::u16string props;
  WriteGeoJsonProperties(options, &layer, *table, columns, numeric, record, props);
  return HxUtf8FromU16(props);
}

// An existing position format is kept, so changes to nDigits or bZ after Begin do not reach it; bZ
// in particular must stay the same. Pass the same counter for every layer, starting at 0.
int AppendGeoJsonLayer(GeoJsonExportOptions& options, GeoJsonOutput& out, KvtLayer& layer, int& counter) {
  if (options.strPositionFormat.empty()) MakePositionFormat(options);
  Writer(options, layer, out.text, counter).Run();
  return 1;
}

// Nothing is written to disk here. A path with no file system form gives null, and a code of 0 or
// less leaves out the CRS member.
std::unique_ptr<GeoJsonOutput> BeginGeoJsonCollection(GeoJsonExportOptions& options, const std::u16string& path,
                                                      int epsgCode) {
  auto out = std::make_unique<GeoJsonOutput>();
  out->path = HxOsPath(path);
  if (out->path.empty()) return nullptr;
  MakePositionFormat(options);
  if (options.bByteOrderMark) out->text += "\xEF\xBB\xBF";
  out->text += "{ \"type\": \"FeatureCollection\", ";
  if (epsgCode > 0) out->text += CrsMember(epsgCode, "} }, ");
  out->text += "\"features\": [ ";
  return out;
}

// Call it once per collection, as each call appends the closing brackets, even when the save then
// fails.
int EndGeoJsonCollection(GeoJsonOutput& out) {
  out.text += "]\r\n}\r\n";
  return WriteFileAtomically(out.path, out.text) ? 1 : 0;
}

int ExportGeoJson(GeoJsonExportOptions& options, const std::u16string& path, KvtLayer& layer) {
  const std::string os = HxOsPath(path);
  if (os.empty()) return 0;
  MakePositionFormat(options);
  std::string text;
  if (options.bByteOrderMark) text += "\xEF\xBB\xBF";
  text += "{\r\n\"type\": \"FeatureCollection\",\r\n";
  int code = CoordInfo::GetEpsgCode(layer.GetCoordInfo());
  // A paper layer without a code of its own is given 2451; another layer without one gets no CRS
  // member.
  if (code <= 0 && layer.IsPaper()) code = 2451;
  // A layer read from GeoJSON without a CRS goes back without one (WGS 84),
  // not under the JGD2000 its degrees stand on here.
  if (code == 4612 && layer.GetKeyInt(kGeoJsonWgs84Key, 0) == 1) code = 0;
  if (code > 0) text += CrsMember(code, "} },\r\n");
  text += "\"features\": [\r\n";
  int counter = 0;
  Writer(options, layer, text, counter).Run();
  text += "]\r\n}\r\n";
  return WriteFileAtomically(os, text) ? 1 : 0;
}
