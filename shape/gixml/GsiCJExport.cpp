/*
 * Turns a drawing layer into a GI XML document in two passes. The first walks the elements in
 * index order and puts each into a style group of its kind, opening a new group when no earlier
 * one has equal values. The second goes through the kinds and lets GiWriter emit a layer element
 * for each group, with its style first and its live members after it. The text is built in a
 * memory file and goes to disk in one call at the end. Keys link groups to elements, and GiWriter
 * keeps one curve counter for the whole document.
 */
#include "shape/gixml/GsiCJExport.h"

#include <cstdio>
#include <map>
#include <vector>

#include "shape/CJShape.h"
#include "shape/json/GeoJsonExport.h"
#include "util/HxMemFile.h"
#include "util/HxNumber.h"
#include "util/HxOsPath.h"
#include "util/HxUid.h"
#include "util/HxWideText.h"
#include "util/HxXmlWriter.h"

namespace {

// One style group: the compared values of its first element, and its key.
struct Style {
  // Set only when a group is opened; the multimap in WriteGiXml finds the group's elements by it.
  std::u16string key;
  int kind = 0;
  double scale = 0;  // icon or text scale, or line width
  int dynamic = 0;
  std::u16string icon;
  uint32_t color = 0;  // text or line colour
  uint32_t back = 0;   // text background (not compared)
  int pen = 0;
  uint32_t fill = 0;
  int fillStyle = 0;
  // The kind is left out because each kind has its own list. Values a kind does not use stay at
  // their defaults and so compare equal.
  bool Same(const Style& o) const {
    return scale == o.scale && dynamic == o.dynamic && icon == o.icon && color == o.color && pen == o.pen &&
           fill == o.fill && fillStyle == o.fillStyle;
  }
};

// A template, because lines, polygons and circles all offer these three members by the same names.
template <class T>
void LineValues(const T& e, Style& s) {
  s.scale = e.m_fWidth;
  s.pen = e.m_nLineStyle;
  s.color = e.m_crLine;
}

template <class T>
void AreaValues(const T& e, Style& s) {
  LineValues(e, s);
  s.fill = e.m_crFill;
  s.fillStyle = e.m_nFillStyle;
}

Style StyleOf(const CJShape::CJElm& e) {
  Style s;
  s.kind = e.m_nType;
  s.dynamic = e.m_nCFlag & 1;
  if (const auto* p = dynamic_cast<const CJShape::CJPoint*>(&e)) {
    s.scale = p->m_fIconScale;
    s.icon = p->m_strIcon;
  } else if (const auto* t = dynamic_cast<const CJShape::CJText*>(&e)) {
    s.scale = t->m_fTextScale;
    s.color = t->m_crText;
    s.back = t->m_crTextBack;
  } else if (const auto* l = dynamic_cast<const CJShape::CJLine*>(&e)) {
    LineValues(*l, s);
  } else if (const auto* g = dynamic_cast<const CJShape::CJPolygon*>(&e)) {
    AreaValues(*g, s);
  } else if (const auto* c = dynamic_cast<const CJShape::CJCircle*>(&e)) {
    AreaValues(*c, s);
  }
  return s;
}

// Red is the lowest byte: 0x00FF8000 gives "0,128,255". The top byte is not written.
std::u16string Rgb(uint32_t c) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%u,%u,%u", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  return HxU16FromUtf8(buf);
}

// The two numbers are parted by a space, one of the separators the import splits a coordinate at.
std::u16string Coordinate(const _FPOINT& p) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%.9f %.9f", p.x, p.y);
  return HxU16FromUtf8(buf);
}

std::u16string Sized(double v, int decimals, int dynamic) {
  return HxFormatNumber(v, decimals) + (dynamic ? u",dynamic" : u",static");
}

// The format must hold exactly one int conversion; "cv%03d" with 7 gives "cv007". Results longer
// than 31 characters are cut.
std::u16string Id(const char* format, int n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, format, n);
  return HxU16FromUtf8(buf);
}

// Its methods close the elements they open, with Primitive the one exception. The order of calls
// is the order of the document, since nothing is buffered here.
class GiWriter {
public:
  explicit GiWriter(HxXmlWriter& w) : x(w) {}

  void Text(const char16_t* name, const std::u16string& text) {
    x.StartElement(name);
    x.SetTextText(text);
    x.EndElement(0);
  }
  void Ref(const char16_t* name, const char16_t* attr, const std::u16string& value) {
    x.StartElement(name);
    x.AddAttributeText(attr, value);
    x.EndElement(0);
  }
  // The import looks for the letters L and B in this text; L standing first tells it that x
  // precedes y in the coordinates.
  void Crs() { Ref(u"CRS", u"uuidref", u"JGD2000 / (L, B)"); }
  void Position(const _FPOINT& p) {
    x.StartElement(u"position");
    Text(u"coordinate", Coordinate(p));
    x.EndElement(0);
  }
  void Switches() {
    Text(u"display", u"on");
    Text(u"transparent", u"on");
    Text(u"selection", u"on");
    Text(u"displaylevel", u"all");
  }
  void Names(const CJShape::CJElm& e) {
    Text(u"name", e.m_strName);
    Text(u"description", e.m_strDesc);
    Text(u"attribute", e.m_strAttrs);
  }
  // The proxy, oriented-primitive and primitive children of a GM_ object.
  void Orientable(const char16_t* kind, const std::u16string& id) {
    Ref(u"proxy", u"idref", id);
    x.StartElement(u"proxy");
    x.StartElement(kind);
    // The underscore names the reversed twin: for cv001 the nested object is _cv001 with
    // orientation "-", while the outer one carries "+".
    x.AddAttributeText(u"id", u"_" + id);
    Ref(u"proxy", u"idref", id);
    Ref(u"proxy", u"idref", u"_" + id);
    Text(u"orientation", u"-");
    Ref(u"primitive", u"idref", id);
    x.EndElement(0);
    x.EndElement(0);
    Text(u"orientation", u"+");
    Ref(u"primitive", u"idref", id);
  }
  // An element with its id, reference system and orientation children (left open).
  void Primitive(const char16_t* element, const char16_t* oriented, const std::u16string& id) {
    // The caller adds the geometry and then has to close this element itself.
    x.StartElement(element);
    x.AddAttributeText(u"id", id);
    Crs();
    Orientable(oriented, id);
  }
  void Curve(const std::u16string& id, const std::vector<_FPOINT>& pts) {
    Primitive(u"GM_Curve", u"GM_OrientableCurve", id);
    x.StartElement(u"segment");
    x.StartElement(u"GM_LineString");
    Text(u"interpolation", u"linear");
    x.StartElement(u"controlPoint");
    for (const _FPOINT& p : pts) {
      x.StartElement(u"column");
      x.StartElement(u"direct");
      Text(u"coordinate", Coordinate(p));
      x.EndElement(0);
      x.EndElement(0);
    }
    // Closes controlPoint, GM_LineString, segment and the GM_Curve that Primitive left open.
    x.EndElement(0);
    x.EndElement(0);
    x.EndElement(0);
    x.EndElement(0);
  }
  void LineStyle(const Style& s) {
    Text(u"rgb", Rgb(s.color));
    // This style sits inside the layer's own style element; the import counts the nesting to tell
    // the two end tags apart.
    x.StartElement(u"style");
    x.AddAttributeText(u"kind", u"system");
    x.SetTextText(GiPenStyleName(s.pen));
    x.EndElement(0);
    Text(u"width", Sized(s.scale, 2, s.dynamic));
  }
  void AreaStyle(const Style& s) {
    LineStyle(s);
    Text(u"brush", GiBrushName(s.fillStyle));
    Text(u"hrgb", Rgb(s.fill));
    Text(u"brgb", u"255,255,255");
    Text(u"paint", u"on");
  }

  void Layer(const Style& s, int n, const std::vector<const CJShape::CJElm*>& elements) {
    static const char* const heads[] = {"", "Symbol", "Text", "Line", "Poly", "Cir"};
    static const char16_t* const types[] = {u"", u"symbol", u"text", u"string", u"polygon", u"circle"};
    // Keeps both table lookups in range.
    const int k = s.kind >= 1 && s.kind <= 5 ? s.kind : 1;
    x.StartElement(u"layer");
    Text(u"name", Id((std::string(heads[k]) + ".%d").c_str(), n));
    Text(u"description", u"");
    x.StartElement(u"style");
    Text(u"name", Id((std::string(heads[k]) + ".Style.%d").c_str(), n));
    // Has to come before the pen name, which the import accepts only while the type it has read is
    // circle, string or polygon.
    Text(u"type", types[k]);
    Switches();
    switch (k) {
      case 1:
        x.StartElement(u"symbol");
        Text(u"uri", s.icon);
        // A scale of 1.5 goes out as 30; the import divides by the same 20.
        Text(u"size", Sized(s.scale * 20, 1, s.dynamic));
        x.EndElement(0);
        break;
      case 2:
        Text(u"rgb", Rgb(s.color));
        Text(u"brgb", Rgb(s.back));
        Text(u"mode", u"LT");
        Text(u"paint", u"on");
        x.StartElement(u"font");
        Text(u"name", u"ＭＳ ゴシック");
        Text(u"style", u"");
        // The factor 6 * 96 / 25.4 is about 22.677, the number the import divides a text size by
        // to get the scale back.
        Text(u"size", Sized(s.scale * 6 * 96 / 25.4, 1, s.dynamic));
        x.EndElement(0);
        break;
      case 3: LineStyle(s); break;
      default: AreaStyle(s); break;
    }
    // Ends the style; the features follow as its siblings inside the layer.
    x.EndElement(0);
    for (const CJShape::CJElm* e : elements) Feature(k, *e);
    x.EndElement(0);
  }

  // The casts are unchecked, so kind must agree with the class of e. That rests on m_nType, by
  // which WriteGiXml sorts the elements.
  void Feature(int kind, const CJShape::CJElm& e) {
    if (kind == 1 || kind == 2) {
      const _FPOINT at = kind == 1 ? static_cast<const CJShape::CJPoint&>(e).m_pt
                                   : static_cast<const CJShape::CJText&>(e).m_pt;
      x.StartElement(kind == 1 ? u"point" : u"annotation");
      x.StartElement(u"point");
      Crs();
      Position(at);
      x.EndElement(0);
      Names(e);
      x.EndElement(0);
    } else if (kind == 3) {
      // Lines and polygons draw from one counter, so their ids never meet: a line followed by a
      // polygon gives cv001, then A002, ring002 and pcv002.
      const int n = ++m_curves;
      x.StartElement(u"curve");
      Curve(Id("cv%03d", n), static_cast<const CJShape::CJLine&>(e).m_pts);
      Names(e);
      x.EndElement(0);
    } else if (kind == 4) {
      const int n = ++m_curves;
      const std::u16string a = Id("A%03d", n), ring = Id("ring%03d", n);
      x.StartElement(u"surface");
      Primitive(u"GM_Surface", u"GM_OrientableSurface", a);
      x.StartElement(u"patch");
      x.StartElement(u"GM_Polygon");
      Text(u"interpolation", u"planer");
      x.StartElement(u"boundary");
      Primitive(u"exterior", u"GM_OrientableCurve", ring);
      x.StartElement(u"generator");
      // The whole outline is a single GM_Curve, so the import reads it into the feature's main
      // point list and makes no extra ring.
      Curve(Id("pcv%03d", n), static_cast<const CJShape::CJPolygon&>(e).m_pts);
      // Closes generator, exterior, boundary, GM_Polygon, patch and GM_Surface. The surface
      // element stays open for the names.
      for (int i = 0; i < 6; ++i) x.EndElement(0);
      Names(e);
      x.EndElement(0);
    } else {
      const auto& c = static_cast<const CJShape::CJCircle&>(e);
      x.StartElement(u"circle");
      x.StartElement(u"center");
      Crs();
      Position(c.m_ptCenter);
      x.EndElement(0);
      Names(e);
      x.StartElement(u"radius");
      x.AddAttributeText(u"unit", u"meter");
      x.SetTextText(HxFormatNumber(c.m_fRadius, 1));
      x.EndElement(0);
      x.EndElement(0);
    }
  }

private:
  HxXmlWriter& x;
  int m_curves = 0;
};

}  // namespace

// The import's PenStyle gives the same numbers back for these names, with solid as 0. A number
// outside 1 to 5 is written as solid.
const char16_t* GiPenStyleName(int style) {
  switch (style) {
    case 1: return u"dot";
    case 2: return u"dash";
    case 3: return u"dashdot";
    case 4: return u"dashdotdot";
    case 5: return u"null";
    default: return u"solid";
  }
}

// The position in the table is the fill style, and the import searches the same order, so 4 goes
// out as "cross" and returns as 4. Numbers outside 0 to 7 become solid.
const char16_t* GiBrushName(int fill) {
  // 2 and 3 by the names the import reads them by.
  static const char16_t* const names[] = {u"null",  u"solid",   u"leftdown",   u"rightdown",
                                          u"cross", u"cross45", u"horizontal", u"vertical"};
  return fill >= 0 && fill <= 7 ? names[fill] : u"solid";
}

int CJShape::WriteGiXml(const std::u16string& path) const {
  const CJShape& shape = *this;
  const std::string os = HxOsPath(path);
  if (os.empty()) return 0;
  // Group: per kind, the styles in order of first use, and their elements.
  std::vector<Style> styles[6];
  std::multimap<std::u16string, int> members;
  int running = 0;
  for (int i = 1; i <= shape.GetElementCount(); ++i) {
    const CJShape::CJElm* e = shape.GetElement(i);
    // The type indexes the styles array below, whose entry 0 stays unused.
    if (!e || e->m_nType < 1 || e->m_nType > 5) continue;
    const Style s = StyleOf(*e);
    std::vector<Style>& list = styles[e->m_nType];
    const Style* found = nullptr;
    // At most one group can match, because a new one is opened only when none is Same. The pointer
    // found leads into the list and would not survive its growth, so it is used before any
    // push_back.
    for (auto it = list.rbegin(); it != list.rend() && !found; ++it)
      if (it->Same(s)) found = &*it;
    if (found) {
      members.emplace(found->key, i);
      continue;
    }
    Style added = s;
    static const char* const keys[] = {"", "ICON", "LABEL", "LINE", "POLY"};
    char buf[64];
    // With a point, a line and a point of another style the keys are ICON1_1, LINE1_2 and ICON2_3.
    // Circles have no entry in keys and take a new uid in place of the running number.
    if (e->m_nType <= 4)
      std::snprintf(buf, sizeof buf, "%s%zu_%d", keys[e->m_nType], list.size() + 1, ++running);
    else
      std::snprintf(buf, sizeof buf, "CIR%zu_%lld", list.size() + 1, static_cast<long long>(HxNewUid()));
    added.key = HxU16FromUtf8(buf);
    list.push_back(added);
    members.emplace(added.key, i);
  }
  CMemFile file;
  HxXmlWriter w;
  w.SetFile(&file);
  w.SetLongForm(1);
  w.SetEncoding(1);
  // A raw line: the encoding named here is fixed text and has to agree with the one the writer was
  // set to above.
  w.RawLine(u"%s", u"<?xml version=\"1.0\" encoding=\"Shift_JIS\" ?>");
  w.RawLine(u"%s", u"<GI xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                   u"xsi:noNamespaceSchemaLocation=\"denshikokudo_XML.xsd\" version=\"1.0\" "
                   u"timeStamp=\"2007-10-01T09:45:20\" >");
  w.RawLine(u"%s", u"<dataset>");
  GiWriter g(w);
  for (int kind = 1; kind <= 5; ++kind) {
    int n = 0;
    for (const Style& s : styles[kind]) {
      std::vector<const CJShape::CJElm*> live;
      const auto range = members.equal_range(s.key);
      // Equal keys keep their insertion order in a multimap, so the features come out in element
      // order. Elements that are not live drop out here, after grouping.
      for (auto it = range.first; it != range.second; ++it)
        if (const CJShape::CJElm* e = shape.GetLiveElement(it->second)) live.push_back(e);
      g.Layer(s, ++n, live);
    }
  }
  w.RawLine(u"%s", u"</dataset>");
  w.RawLine(u"%s", u"</GI>");
  // The length is read before Detach gives the buffer away. From then on the buffer belongs to
  // this function, which frees it once it is copied into text.
  const uint64_t size = file.GetLength();
  BYTE* bytes = file.Detach();
  const std::string text(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
  std::free(bytes);
  return WriteFileAtomically(os, text) ? 1 : 0;
}
