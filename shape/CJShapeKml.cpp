// The KML form of a CJShape layer: shared styles by kind, one Folder holding
// a Placemark per element with the fields KML has no place for in its
// ExtendedData, and the document-level style texts.
#include <algorithm>
#include <cmath>
#include <map>

#include "shape/CJShape.h"
#include "shape/ShapeKml.h"
#include "shape/ShapeList.h"
#include "doc/KvtKeyList.h"
#include "util/HxFileBase.h"
#include "util/HxFormat.h"
#include "util/HxMemFile.h"
#include "util/HxNumber.h"
#include "util/HxUid.h"
#include "util/HxXmlReader.h"
#include "util/HxXmlWriter.h"
#include "util/HxXmlValues.h"

namespace {

std::u16string Num(int v) { return HxFormat(u"%d", v); }
// Takes the lowest byte as red, as KML's alpha, blue, green, red order has it, and drops alpha:
// 0x7F00FF80 gives "128,255,0".
std::u16string Rgb(uint32_t c) {
  return HxFormat(u"%d,%d,%d", static_cast<int>(c & 255), static_cast<int>((c >> 8) & 255),
                  static_cast<int>((c >> 16) & 255));
}
// Ten decimals of a degree are far below a millimetre on the ground, so a save and reload does not
// visibly move a vertex.
std::u16string Fixed10(double v) { return HxFormatDecimals(v, 10); }

// One style record of the writer: the values that define the look.
struct WriterStyle {
  std::u16string id;
  int kind = 0;  // 1 icon, 2 label, 3 line, 4 polygon
  // Points to an element owned by the layer, the first one that had this look. It is valid only
  // while the element list is unchanged, which holds during WriteKml.
  const CJShape::CJElm* model = nullptr;
};

// The compared values of a kind's style, as a tuple that compares exactly.
struct LookKey {
  // The meaning depends on the kind: icon scale, text scale or line width. Keys are compared only
  // within one kind's list, so a scale is never matched against a width.
  double a = 0;
  uint32_t c1 = 0, c2 = 0;
  int32_t fill = 0;
  std::u16string text;
  bool operator==(const LookKey&) const = default;
};

// The result also indexes the writer's style lists and id prefixes. Polygons and circles share 4,
// so a circle can use a polygon's style. 0 means the element has no KML form and is left out.
int StyleKind(const CJShape::CJElm& e) {
  if (dynamic_cast<const CJShape::CJPoint*>(&e)) return 1;
  if (dynamic_cast<const CJShape::CJText*>(&e)) return 2;
  if (dynamic_cast<const CJShape::CJLine*>(&e)) return 3;
  if (dynamic_cast<const CJShape::CJPolygon*>(&e) || dynamic_cast<const CJShape::CJCircle*>(&e)) return 4;
  return 0;
}

// Holds only what the shared style can express. Line style, text flags and text background are
// absent on purpose: WriteExtendedData stores them per element, so two texts that differ only in
// background share one style.
LookKey LookOf(const CJShape::CJElm& e) {
  LookKey k;
  if (auto* p = dynamic_cast<const CJShape::CJPoint*>(&e)) {
    k.a = p->m_fIconScale;
    k.text = p->m_strIcon;
  } else if (auto* t = dynamic_cast<const CJShape::CJText*>(&e)) {
    k.a = t->m_fTextScale;
    k.c1 = t->m_crText;
  } else if (auto* l = dynamic_cast<const CJShape::CJLine*>(&e)) {
    k.a = l->m_fWidth;
    k.c1 = l->m_crLine;
  } else if (auto* g = dynamic_cast<const CJShape::CJPolygon*>(&e)) {
    // The values are positional: width, line colour, fill colour, fill style, and no text.
    // Reordering the fields of LookKey would change what they mean here and for circles below.
    k = LookKey{g->m_fWidth, g->m_crLine, g->m_crFill, g->m_nFillStyle, {}};
  } else if (auto* c = dynamic_cast<const CJShape::CJCircle*>(&e)) {
    k = LookKey{c->m_fWidth, c->m_crLine, c->m_crFill, c->m_nFillStyle, {}};
  }
  return k;
}

// The size word of the style texts: no record asks for "dynamic".
constexpr const char16_t* kSizeWord = u"static";

std::u16string StyleText(const WriterStyle& s) {
  const LookKey k = LookOf(*s.model);
  switch (s.kind) {
    case 1:
      // The size is 20 times the icon scale, so a scale of 1.5 is written as 30.
      return u"{\"name\":\"symbolStyle\",\"type\":\"SYMBOL\",\"symbol\":{\"size\":\"" + HxFormatNumber(k.a * 20, 1) +
             u"," + kSizeWord + u"\",\"uri\":\"" + k.text +
             u"\"},\"display\":\"ON\",\"displaylevel\":\"all\",\"selection\":\"ON\",\"transparent\":\"OFF\",";
    case 2:
      // The size is the scale times 6 millimetres turned into pixels at 96 per inch: scale 1 gives
      // 6 * 96 / 25.4, about 22.7, rounded to 23.
      return u"{\"name\":\"textStyle\",\"type\":\"TEXT\",\"display\":\"ON\",\"displaylevel\":\"all\","
             u"\"selection\":\"ON\",\"transparent\":\"OFF\",\"rgb\":\"" +
             Rgb(k.c1) + u"\",\"paint\":\"ON\",\"mode\":\"LT\"}\"font\":{\"name\":\"ＭＳ ゴシック\",\"style\":\"標準\", \"size\":\"" +
             Num(HxRound(std::fabs(k.a * 6 * 96 / 25.4))) + u"," + kSizeWord + u"\" } }";
    case 3:
      return u"{\"name\":\"lineStringStyle\",\"type\":\"STRING\",\"width\":\"" + HxFormatNumber(k.a, 2) + u"," +
             kSizeWord + u"\",\"style\":{\"value\":\"solid\",\"kind\":\"SYSTEM\"},\"rgb\":\"" + Rgb(k.c1) +
             u"\",\"display\":\"ON\",\"displaylevel\":\"all\",\"selection\":\"ON\",\"transparent\":\"ON\"}";
    default:
      return u"{\"name\":\"polygonStyle\",\"type\":\"POLYGON\",\"display\":\"ON\",\"displaylevel\":\"all\","
             u"\"selection\":\"ON\",\"transparent\":\"ON\",\"width\":\"0.0,static\",\"brgb\":\"255,255,255\","
             u"\"brush\":\"SOLID\",\"rgb\":\"" +
             Rgb(k.c2) + u"\",\"hrgb\":\"" + Rgb(k.c2) +
             u"\",\"style\":{\"value\":\"SOLID\",\"kind\":\"SYSTEM\"},\"paint\":\"ON\"}";
  }
}

void WriteStyle(HxXmlWriter& w, const WriterStyle& s) {
  const LookKey k = LookOf(*s.model);
  w.StartElement(u"Style");
  w.AddAttributeText(u"id", s.id);
  switch (s.kind) {
    case 1:
      w.StartElement(u"IconStyle");
      ShapeTextElement(w, u"scale", HxFormatNumber(k.a, 2));
      ShapeTextElement(w, u"heading", u"0.0");
      w.StartElement(u"Icon");
      ShapeTextElement(w, u"href", k.text);
      ShapeTextElement(w, u"refreshInterval", u"0.0");
      ShapeTextElement(w, u"viewRefreshTime", u"0.0");
      ShapeTextElement(w, u"viewBoundScale", u"0.0");
      w.EndElement();
      w.EndElement();
      break;
    case 2:
      w.StartElement(u"LabelStyle");
      ShapeTextElement(w, u"color", ShapeHex8(k.c1));
      ShapeTextElement(w, u"scale", HxFormatNumber(k.a, 2));
      w.EndElement();
      break;
    case 3:
      w.StartElement(u"LineStyle");
      ShapeTextElement(w, u"color", ShapeHex8(k.c1));
      ShapeTextElement(w, u"width", HxFormatNumber(k.a, 2));
      w.EndElement();
      break;
    default:
      // Writes a line and a fill part under one id. The reader files them in two maps under that
      // id, which is why it has to look for a polygon style before a line style.
      w.StartElement(u"LineStyle");
      ShapeTextElement(w, u"color", ShapeHex8(k.c1));
      ShapeTextElement(w, u"width", HxFormatNumber(k.a, 2));
      w.EndElement();
      w.StartElement(u"PolyStyle");
      ShapeTextElement(w, u"color", ShapeHex8(k.c2));
      ShapeTextElement(w, u"fill", Num(k.fill));
      w.EndElement();
      break;
  }
  w.EndElement();
}

// The name must precede the value, because the reader remembers the last Data name and files the
// next value under it.
void WriteData(HxXmlWriter& w, const std::u16string& name, const std::u16string& value) {
  w.StartElement(u"Data");
  w.AddAttributeText(u"name", name);
  ShapeTextElement(w, u"value", value);
  w.EndElement();
}

std::u16string ListText(const std::vector<_FPOINT>& pts) {
  std::u16string s;
  // KML separates the numbers of a point by commas and points by spaces, so no space may follow a
  // comma: "139.5,35.5 139.6,35.6" with the decimals filled to ten. Heights are not written for
  // lines and rings.
  for (const _FPOINT& p : pts) s += Fixed10(p.x) + u"," + Fixed10(p.y) + u" ";
  if (!s.empty()) s.pop_back();
  return s;
}

void WriteGeometry(HxXmlWriter& w, const CJShape::CJElm& e) {
  auto ring = [&](const std::vector<_FPOINT>& pts) {
    w.StartElement(u"Polygon");
    w.StartElement(u"outerBoundaryIs");
    w.StartElement(u"LinearRing");
    ShapeTextElement(w, u"coordinates", ListText(pts));
    w.EndElement();
    w.EndElement();
    w.EndElement();
  };
  if (auto* p = dynamic_cast<const CJShape::CJPoint*>(&e)) {
    w.StartElement(u"Point");
    std::u16string c = Fixed10(p->m_pt.x) + u"," + Fixed10(p->m_pt.y);
    // The height is written only when it is not 0, and with one decimal.
    if (p->m_pt.z != 0) c += u"," + HxFormatDecimals(p->m_pt.z, 1);
    ShapeTextElement(w, u"coordinates", c);
    w.EndElement();
  } else if (auto* t = dynamic_cast<const CJShape::CJText*>(&e)) {
    w.StartElement(u"Point");
    ShapeTextElement(w, u"coordinates", Fixed10(t->m_pt.x) + u"," + Fixed10(t->m_pt.y));
    w.EndElement();
  } else if (auto* l = dynamic_cast<const CJShape::CJLine*>(&e)) {
    w.StartElement(u"LineString");
    ShapeTextElement(w, u"coordinates", ListText(l->m_pts));
    w.EndElement();
  } else if (auto* g = dynamic_cast<const CJShape::CJPolygon*>(&e)) {
    ring(g->m_pts);
  } else if (auto* c = dynamic_cast<const CJShape::CJCircle*>(&e)) {
    ring(c->m_pts);
  }
}

void WriteExtendedData(HxXmlWriter& w, const CJShape::CJElm& e) {
  w.StartElement(u"ExtendedData");
  // Carries what the styles and the Placemark's own fields cannot. The names here must match those
  // looked up in ReadKmlPlacemark; a name that is not found there leaves the default in place.
  WriteData(w, u"type", Num(e.m_nType));
  // Keeps the exact status, since the Placemark's visibility can only say 1 or 0.
  WriteData(w, u"valid", Num(e.m_nStatus));
  WriteData(w, u"cflag", Num(e.m_nCFlag));
  WriteData(w, u"cflag2", Num(e.m_nCFlag2));
  if (auto* t = dynamic_cast<const CJShape::CJText*>(&e)) {
    WriteData(w, u"bkcolor", ShapeHex8(t->m_crTextBack));
    WriteData(w, u"tflag", Num(t->m_nTextFlags));
  } else if (auto* l = dynamic_cast<const CJShape::CJLine*>(&e)) {
    WriteData(w, u"linestyle", Num(l->m_nLineStyle));
  } else if (auto* g = dynamic_cast<const CJShape::CJPolygon*>(&e)) {
    WriteData(w, u"linestyle", Num(g->m_nLineStyle));
    WriteData(w, u"fillstyle", Num(g->m_nFillStyle));
  } else if (auto* c = dynamic_cast<const CJShape::CJCircle*>(&e)) {
    WriteData(w, u"linestyle", Num(c->m_nLineStyle));
    WriteData(w, u"fillstyle", Num(c->m_nFillStyle));
    // The presence of this entry is what makes the reader build a circle instead of a polygon, so
    // it is written for every circle, even with radius 0.
    WriteData(w, u"radius", HxFormatNumber(c->m_fRadius, 2));
    WriteData(w, u"center", Fixed10(c->m_ptCenter.x) + u"," + Fixed10(c->m_ptCenter.y));
  }
  WriteData(w, u"attrs", e.m_strAttrs);
  w.EndElement();
}

}  // namespace

// Makes two passes over the elements: the first finds the distinct styles and gives each element
// an id, the second writes the Placemarks. The styles must come out before the Folder, because the
// reader looks an id up at the moment it meets the coordinates.
int CJShape::WriteKml(CFile* target) {
  HxXmlWriter w;
  ShapeBeginKml(w, target);
  // Indexed by the kind from StyleKind, as are the lists below; entry 0 stays unused.
  static const char16_t* const kPrefix[] = {u"", u"ICON", u"LABEL", u"LINE", u"POLY"};
  std::vector<WriterStyle> lists[5];
  // Runs parallel to m_elements by position, so that the second pass can find each element's style
  // id.
  std::vector<std::u16string> idOf(m_elements.size());
  for (size_t p = 0; p < m_elements.size(); ++p) {
    const CJElm& e = *m_elements[p];
    const int kind = StyleKind(e);
    if (!kind) continue;
    std::vector<WriterStyle>& list = lists[kind];
    const LookKey look = LookOf(e);
    // Reuses a style whose look is exactly equal. Three lines of widths 1, 2 and 1 need two
    // styles, and the third line gets the id of the first.
    auto found = std::find_if(list.rbegin(), list.rend(), [&](const WriterStyle& s) { return LookOf(*s.model) == look; });
    if (found != list.rend()) {
      idOf[p] = found->id;
      continue;
    }
    const uint64_t uid = m_uidSource ? m_uidSource() : static_cast<uint64_t>(HxNewUid());
    // The number counts within the kind, so the third distinct line look begins with "LINE3_". The
    // unique number after it sets the id apart from those of other layers.
    WriterStyle s{HxFormat(u"%s%d_%I64u", kPrefix[kind], static_cast<int>(list.size()) + 1, uid), kind, &e};
    idOf[p] = s.id;
    list.push_back(std::move(s));
  }
  for (int kind = 1; kind <= 4; ++kind)
    for (const WriterStyle& s : lists[kind]) WriteStyle(w, s);
  w.StartElement(u"ExtendedData");
  for (int kind = 1; kind <= 4; ++kind)
    for (const WriterStyle& s : lists[kind]) WriteData(w, s.id, StyleText(s));
  w.EndElement();
  // The Folder is opened and closed as raw text, outside the writer's element calls, so each
  // StartElement in between needs its EndElement before the closing line.
  w.RawLineText(u"<Folder>");
  ShapeTextElement(w, u"name", GetTitle());
  ShapeTextElement(w, u"visibility", Num(IsVisible() ? 1 : 0));
  ShapeTextElement(w, u"description", KeyList().GetKeyTextAll());
  for (size_t p = 0; p < m_elements.size(); ++p) {
    const CJElm& e = *m_elements[p];
    if (!StyleKind(e)) continue;
    w.StartElement(u"Placemark");
    ShapeTextElement(w, u"name", e.m_strName);
    // Any status other than 1 is shown as hidden. The precise value travels in the "valid" entry.
    ShapeTextElement(w, u"visibility", Num(e.m_nStatus == 1 ? 1 : 0));
    ShapeTextElement(w, u"description", e.m_strDesc);
    // The "#" marks a style of the same document; the reader strips this one character before its
    // lookup.
    ShapeTextElement(w, u"styleUrl", u"#" + idOf[p]);
    WriteExtendedData(w, e);
    WriteGeometry(w, e);
    w.EndElement();
  }
  w.RawLineText(u"</Folder>");
  w.RawLineText(u"</Document>");
  w.RawLineText(u"</kml>");
  return 1;
}

// ---- reading ---------------------------------------------------------------------

namespace {

bool TextOf(HxXmlReader& r, std::u16string& out) { return ShapeReadElementText(r, out); }

// On failure `out` is not touched, so the caller's default survives. IntOf and HexOf follow the
// same rule.
bool DoubleOf(HxXmlReader& r, double& out) {
  std::u16string t;
  if (!TextOf(r, t)) return false;
  out = HxXmlToDouble(t);
  return true;
}

bool IntOf(HxXmlReader& r, int& out) {
  std::u16string t;
  if (!TextOf(r, t)) return false;
  out = HxXmlToInt(t);
  return true;
}

bool HexOf(HxXmlReader& r, uint32_t& out) {
  std::u16string t;
  if (!TextOf(r, t)) return false;
  out = HxParseHexW(t.c_str(), static_cast<int>(t.size()));
  return true;
}

bool Is(HxXmlReader& r, const char16_t* name) { return ShapeElementIs(r, name, false); }

using DataMap = std::map<std::u16string, std::u16string>;

// A missing entry leaves `out` as it was, so the caller's present value serves as the default. The
// other Data helpers do the same.
void DataInt(const DataMap& m, const char16_t* name, int32_t& out) {
  auto it = m.find(name);
  if (it != m.end()) out = HxParseIntW(it->second.c_str(), static_cast<int>(it->second.size()));
}
void DataHex(const DataMap& m, const char16_t* name, uint32_t& out) {
  auto it = m.find(name);
  if (it != m.end()) out = HxParseHexW(it->second.c_str(), static_cast<int>(it->second.size()));
}
void DataDouble(const DataMap& m, const char16_t* name, double& out) {
  auto it = m.find(name);
  if (it != m.end()) out = ShapeLeadingNumber(it->second);
}
void DataString(const DataMap& m, const char16_t* name, std::u16string& out) {
  auto it = m.find(name);
  if (it != m.end()) out = it->second;
}
void DataPoint(const DataMap& m, const char16_t* name, _FPOINT& out) {
  auto it = m.find(name);
  if (it == m.end()) return;
  // Splits at the first comma: "139.5,35.5" gives x 139.5 and y 35.5. Text without a comma changes
  // nothing, and z is never set.
  const size_t comma = it->second.find(u',');
  if (comma == std::u16string::npos) return;
  out.x = ShapeLeadingNumber(std::u16string_view(it->second).substr(0, comma));
  out.y = ShapeLeadingNumber(std::u16string_view(it->second).substr(comma + 1));
}

void CopyCommon(const CJShape::CJElm& from, CJShape::CJElm& to) {
  // m_nType is left out deliberately. Each class sets its own kind in its constructor, and
  // ElementFromBytes relies on the two agreeing, as Clone does in turn.
  to.m_nStatus = from.m_nStatus;
  to.m_nCFlag = from.m_nCFlag;
  to.m_nCFlag2 = from.m_nCFlag2;
  to.m_strName = from.m_strName;
  to.m_strDesc = from.m_strDesc;
  to.m_strAttrs = from.m_strAttrs;
}

// The base fields a Placemark collects before its geometry.
struct TemplateElm : CJShape::CJElm {
  // CJElm's constructor is protected, so a derived type is needed to hold bare common fields. Kind
  // 0 matches no real element, and the template itself never enters the layer.
  TemplateElm() : CJElm(0) {}
};

}  // namespace

int CJShape::ReadKml(const std::u16string& path) {
  HxXmlReader reader;
  // When the file cannot be opened, the layer is left as it was.
  if (!reader.Init() || !reader.Open(path)) return 0;
  return ReadKmlWith(reader);
}

int CJShape::ReadKmlMemory(const void* bytes, size_t count) {
  HxXmlReader reader;
  if (!reader.Init() || !reader.OpenMemory(bytes, count)) return 0;
  return ReadKmlWith(reader);
}

int CJShape::ReadKmlWith(HxXmlReader& reader) {
  // Styles of an earlier read must go, or an old id could be matched by the new document. The
  // elements are not cleared: those read now are appended to the ones already in the layer.
  m_labelStyles.clear();
  m_iconStyles.clear();
  m_lineStyles.clear();
  m_polyStyles.clear();
  for (;;) {
    int type = 0;
    // Any result other than 0 ends the loop, and what was read up to then stays in the layer.
    if (reader.ReadNode(&type) != 0) break;
    if (type != HXXML_NODE_ELEMENT) continue;
    if (!reader.GetQualifiedName()) break;
    // Each of the two readers consumes its element up to the end tag, so this loop handles only
    // what lies outside styles and folders. Styles have to precede the folder that uses them.
    if (Is(reader, u"Style")) ReadKmlStyle(reader);
    else if (Is(reader, u"Folder")) ReadKmlFolder(reader);
  }
  // AddElement marks the layer modified for each Placemark, so the flag is reset only after the
  // whole read.
  SetModified(0);
  return 1;
}

void CJShape::ReadKmlStyle(HxXmlReader& reader) {
  // One id can fill several maps, one for each kind of style found inside the element.
  std::u16string id;
  reader.FindAttribute(u"id", id);
  ShapeReadUntilEnd(reader, u"Style", false, [&] {
    if (Is(reader, u"LabelStyle")) {
      CJLabelStyle s;
      ShapeReadUntilEnd(reader, u"LabelStyle", false, [&] {
        if (Is(reader, u"color")) HexOf(reader, s.color);
        else if (Is(reader, u"scale")) DoubleOf(reader, s.scale);
      });
      // Keeps the first definition, since emplace does not overwrite an existing id. A colour or
      // scale missing from the file stays at the default of the struct.
      m_labelStyles.emplace(id, s);
    } else if (Is(reader, u"IconStyle")) {
      CJIconStyle s;
      ShapeReadUntilEnd(reader, u"IconStyle", false, [&] {
        if (Is(reader, u"href")) TextOf(reader, s.href);
        else if (Is(reader, u"scale")) DoubleOf(reader, s.scale);
      });
      m_iconStyles.emplace(id, s);
    } else if (Is(reader, u"LineStyle")) {
      CJLineStyle s;
      ShapeReadUntilEnd(reader, u"LineStyle", false, [&] {
        if (Is(reader, u"color")) HexOf(reader, s.color);
        else if (Is(reader, u"width")) DoubleOf(reader, s.width);
      });
      // Also receives the outline of a polygon style, so an id found here does not by itself mean
      // a line.
      m_lineStyles.emplace(id, s);
    } else if (Is(reader, u"PolyStyle")) {
      CJPolyStyle s;
      ShapeReadUntilEnd(reader, u"PolyStyle", false, [&] {
        if (Is(reader, u"color")) HexOf(reader, s.color);
        else if (Is(reader, u"fill")) IntOf(reader, s.fill);
      });
      m_polyStyles.emplace(id, s);
    }
  });
}

void CJShape::ReadKmlFolder(HxXmlReader& reader) {
  ShapeReadUntilEnd(reader, u"Folder", false, [&] {
    if (Is(reader, u"name")) {
      std::u16string title;
      TextOf(reader, title);
      SetTitle(title);
    } else if (Is(reader, u"visibility")) {
      // A visibility element whose text cannot be read hides the layer, because the value starts
      // at 0.
      int visible = 0;
      IntOf(reader, visible);
      SetVisible(visible);
    } else if (Is(reader, u"description")) {
      std::u16string text;
      TextOf(reader, text);
      // Adds to the key text already present instead of replacing it: "A" followed by a
      // description "B" gives both on separate lines.
      std::u16string keys = KeyList().GetKeyTextAll();
      if (!keys.empty()) keys += u"\r\n";
      KeyList().SetKeyTextAll(keys + text);
    } else if (Is(reader, u"Placemark")) {
      ReadKmlPlacemark(reader);
    }
  });
}

// Collects names, status, style reference and data as they arrive, and builds the element when the
// coordinates come. So styleUrl and ExtendedData must stand before the geometry, the order in
// which WriteKml puts them.
void CJShape::ReadKmlPlacemark(HxXmlReader& reader) {
  TemplateElm tmpl;
  std::u16string styleUrl;
  DataMap data;
  auto build = [&](std::vector<_FPOINT>&& pts) {
    // Without points there is nothing to place, and the substr(1) below would throw on an empty
    // reference.
    if (pts.empty() || styleUrl.empty()) return;
    const std::u16string id = styleUrl.substr(1);
    DataInt(data, u"type", tmpl.m_nType);
    // Replaces the status taken from visibility when the entry exists. An element saved with
    // status 2 has visibility 0 but gets its 2 back here; a file without the entry keeps the
    // visibility value.
    DataInt(data, u"valid", tmpl.m_nStatus);
    DataInt(data, u"cflag", tmpl.m_nCFlag);
    DataInt(data, u"cflag2", tmpl.m_nCFlag2);
    DataString(data, u"attrs", tmpl.m_strAttrs);
    std::unique_ptr<CJElm> made;
    // The style's kind decides the element's class, not the geometry tag. An icon or label style
    // therefore takes only the first point, even of a longer list.
    if (auto icon = m_iconStyles.find(id); icon != m_iconStyles.end()) {
      auto p = std::make_unique<CJPoint>();
      CopyCommon(tmpl, *p);
      p->m_strIcon = icon->second.href;
      p->m_fIconScale = icon->second.scale;
      p->m_pt = pts.front();
      made = std::move(p);
    } else if (auto label = m_labelStyles.find(id); label != m_labelStyles.end()) {
      auto t = std::make_unique<CJText>();
      CopyCommon(tmpl, *t);
      t->m_crText = label->second.color;
      t->m_fTextScale = label->second.scale;
      t->m_pt = pts.front();
      DataHex(data, u"bkcolor", t->m_crTextBack);
      DataInt(data, u"tflag", t->m_nTextFlags);
      made = std::move(t);
    } else if (auto poly = m_polyStyles.find(id); poly != m_polyStyles.end()) {
      auto line = m_lineStyles.find(id);
      // Generic over polygon and circle, whose fields have the same names. It moves the points
      // out, so it may run only once per call of build.
      auto fill = [&](auto& g) {
        CopyCommon(tmpl, g);
        g.m_crFill = poly->second.color;
        DataInt(data, u"fillstyle", g.m_nFillStyle);
        // A style with only a fill part is accepted; the outline then keeps the defaults of the
        // class.
        if (line != m_lineStyles.end()) {
          g.m_fWidth = line->second.width;
          g.m_crLine = line->second.color;
          DataInt(data, u"linestyle", g.m_nLineStyle);
        }
        g.m_pts = std::move(pts);
      };
      if (data.count(u"radius")) {
        auto c = std::make_unique<CJCircle>();
        fill(*c);
        // Radius and centre are set directly and not through SetCircle, so the ring stays as
        // stored and is not recomputed from the rounded values.
        DataDouble(data, u"radius", c->m_fRadius);
        DataPoint(data, u"center", c->m_ptCenter);
        made = std::move(c);
      } else {
        auto g = std::make_unique<CJPolygon>();
        fill(*g);
        made = std::move(g);
      }
    } else if (auto line = m_lineStyles.find(id); line != m_lineStyles.end()) {
      // Reached only when the id has no fill part, so a polygon's outline style is never taken for
      // a line.
      auto l = std::make_unique<CJLine>();
      CopyCommon(tmpl, *l);
      l->m_fWidth = line->second.width;
      l->m_crLine = line->second.color;
      l->m_pts = std::move(pts);
      DataInt(data, u"linestyle", l->m_nLineStyle);
      made = std::move(l);
    }
    // An id that matches no style builds nothing and the Placemark is skipped. AddElement also
    // closes rings that the file left open.
    if (made) AddElement(std::move(made));
  };
  ShapeReadUntilEnd(reader, u"Placemark", false, [&] {
    if (Is(reader, u"name")) {
      TextOf(reader, tmpl.m_strName);
    } else if (Is(reader, u"description")) {
      TextOf(reader, tmpl.m_strDesc);
    } else if (Is(reader, u"visibility")) {
      IntOf(reader, tmpl.m_nStatus);
    } else if (Is(reader, u"styleUrl")) {
      TextOf(reader, styleUrl);
    } else if (Is(reader, u"ExtendedData")) {
      // Lives outside the callback because the Data element and its value arrive as separate
      // nodes. It carries the name from one to the other.
      std::u16string name;
      ShapeReadUntilEnd(reader, u"ExtendedData", false, [&] {
        if (Is(reader, u"Data")) {
          reader.FindAttribute(u"name", name);
        } else if (Is(reader, u"value")) {
          std::u16string text;
          // The first value under a name wins; a repeated name is ignored.
          if (TextOf(reader, text)) data.emplace(name, text);
        }
      });
    } else if (Is(reader, u"coordinates")) {
      // Found at any depth in the Placemark, so Point, LineString and LinearRing need no cases of
      // their own. Each coordinates element builds its own element, so a MultiGeometry gives
      // several with the same name and style.
      std::u16string text;
      TextOf(reader, text);
      std::vector<_FPOINT> pts;
      ShapeParseKmlCoordinates(text, pts);
      build(std::move(pts));
    }
  });
}

// ---- storage ---------------------------------------------------------------------

BOOL CJShape::WriteBinary(CFile* file, int* error, HxProgress* progress) { return WriteToStream(file, error, progress); }

// Adds to the elements already present, as ReadKml does, and touches neither the error nor the
// progress argument.
BOOL CJShape::LoadFile(const std::u16string& path, int*, HxProgress*) { return ReadKml(path); }

int CJShape::WriteToStream(CFile* target, int*, HxProgress*) {
  // The callback writes to the file it is handed, not to `target` directly, so ShapeWriteMember
  // decides where the bytes go.
  return ShapeWriteMember(target, [this](CFile* file) { return WriteKml(file); });
}

int CJShape::ReadEmbedded(CFile* source, uint64_t count, int*, HxProgress*) {
  std::vector<uint8_t> bytes;
  // The bytes are fetched in full before any parsing, so a source that is too short leaves the
  // layer unchanged. The buffer must outlive the read, which ends inside the call below.
  if (!ShapeReadMemberBytes(source, count, bytes)) return 0;
  return ReadKmlMemory(bytes.data(), bytes.size());
}
