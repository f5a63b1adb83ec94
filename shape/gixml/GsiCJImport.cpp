/*
 * Reads a GI XML document and rebuilds a drawing layer from it in two stages. Read or ReadMemory
 * opens the source and starts ReadAll; OnElement passes a layer element to ReadLayer, which goes
 * down into ReadStyle and ReadFeature and gathers plain records in m_layers. Each of these readers
 * consumes nodes up to its own end tag, so its caller goes on right behind it. CreateShape runs
 * after a read and turns the records into elements, settling axis order and projection there. A
 * cancel noticed by ReportProgress sets m_bStop, which makes the read return 0.
 */
#include "shape/gixml/GsiCJImport.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "coord/ProjectionEntry.h"
#include "util/HxOsPath.h"
#include "util/HxPath.h"
#include "util/HxProgress.h"
#include "util/HxWideText.h"

namespace {

// A null name matches nothing, so the result of GetQualifiedName can be passed unchecked.
bool Is(const char16_t* name, std::u16string_view wanted) { return name && HxEqualsNoCase(HxView(name), wanted); }
bool Is(const std::u16string& name, std::u16string_view wanted) { return HxEqualsNoCase(name, wanted); }

// Runs of separators give no empty parts: "20, dynamic" split at space and comma is "20" and
// "dynamic".
std::vector<std::u16string> Split(std::u16string_view text, std::u16string_view separators) {
  std::vector<std::u16string> out;
  std::u16string cur;
  for (char16_t c : text) {
    if (separators.find(c) != std::u16string_view::npos) {
      if (!cur.empty()) out.push_back(cur), cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// Takes the number at the start and ignores what follows, so "2.5,static" is 2.5. Text without a
// number, an infinity or a NaN gives 0.
double ToDouble(const std::u16string& t) {
  const double v = std::strtod(HxUtf8FromU16(t).c_str(), nullptr);
  return std::isfinite(v) ? v : 0;
}

// The position in the table is the fill style number; an unknown name keeps the current one.
int FillStyle(const std::u16string& t, int current) {
  static const char16_t* names[] = {u"null", u"solid", u"leftdown", u"rightdown", u"cross", u"cross45", u"horizontal",
                                    u"vertical"};
  for (int i = 0; i < 8; ++i)
    if (HxEqualsNoCase(t, names[i])) return i;
  return current;
}

int PenStyle(const std::u16string& t, int current) {
  static const char16_t* names[] = {u"solid", u"dot", u"dash", u"dashdot", u"dashdotdot", u"null"};
  for (int i = 0; i < 6; ++i)
    if (HxEqualsNoCase(t, names[i])) return i;
  return current;
}

// These numbers are not the element kinds of the layer: here circle is 1 and symbol 4, while the
// export writes kind 1 as symbol and kind 5 as circle. The switch in CreateShape depends on them.
int StyleType(const std::u16string& t, int current) {
  static const char16_t* names[] = {u"circle", u"string", u"polygon", u"symbol", u"text"};
  for (int i = 0; i < 5; ++i)
    if (HxEqualsNoCase(t, names[i])) return i + 1;
  return current;
}

// The axis order and zone a reference-system text gives (0 for none).
void ReadCrsText(const std::u16string& t, GiFeature& f) {
  // The first text that gives an axis order wins; later ones are ignored.
  if (t.empty() || f.nAxisOrder) return;
  const size_t l = t.find(u'L'), b = t.find(u'B');
  if (l != std::u16string::npos && b != std::u16string::npos) {
    // 1 means x comes first as the longitude; 2 makes CreateShape swap the pair.
    f.nAxisOrder = l < b ? 1 : 2;
    return;
  }
  const size_t slash = t.find(u'/');
  if (slash != std::u16string::npos) {
    // Skips the slash and the character after it: "JGD2000 / 9 (X, Y)" gives zone 9. Text that
    // does not start with a number there gives 0, which CreateShape does not treat as a zone.
    f.nZone = slash + 2 < t.size() ? static_cast<int>(std::strtol(HxUtf8FromU16(t.substr(slash + 2)).c_str(), nullptr, 10)) : 0;
    f.nAxisOrder = 2;
  }
}

// Elements whose text a style or a feature reads; no other is read as text,
// so that the children of any other element are still visited.
bool IsStyleText(const std::u16string& name) {
  for (const char16_t* n : {u"name", u"type", u"rgb", u"brgb", u"hrgb", u"transparent", u"width", u"size", u"brush"})
    if (Is(name, n)) return true;
  return false;
}

bool IsFeatureText(const std::u16string& name) {
  for (const char16_t* n : {u"radius", u"description", u"name", u"attribute", u"coordinate"})
    if (Is(name, n)) return true;
  return false;
}

}  // namespace

// Looks at the first 99 characters only. The flag is reset on each call, so the last size read in
// a style decides it.
double GiParseSize(std::u16string_view text, int& dynamic) {
  dynamic = 0;
  const std::vector<std::u16string> parts = Split(text.substr(0, 99), u" ,");
  if (parts.empty()) return 0;
  double v = ToDouble(parts[0]);
  if (parts.size() > 1 && HxEqualsNoCase(parts[1], u"dynamic")) {
    // "100,dynamic" becomes 4, while "100,static" stays 100.
    v = v / 25000 * 1000;
    dynamic = 1;
  }
  return v;
}

// Appends to the target: layer "Roads" without a description and feature "A1" add
// "layername=Roads,description=,name=A1," and then the extra text.
void GiComposeDescription(std::u16string& target, const std::u16string& layerName,
                          const std::u16string& layerDescription, const std::u16string& featureName,
                          const std::u16string& extra) {
  target += u"layername=" + layerName + u",";
  target += u"description=" + layerDescription + u",";
  target += u"name=" + featureName + u",";
  if (!extra.empty()) target += extra;
}

CJShape::GsiCJImport::GsiCJImport() = default;

CJShape::GsiCJImport::~GsiCJImport() {
  while (!m_layers.empty()) m_layers.pop_back();
}

int CJShape::GsiCJImport::Read(const std::u16string& path, HxProgress* progress) {
  m_progress = progress;
  m_strPath = path;
  m_bStop = 0;
  const std::string os = HxOsPath(path);
  struct stat st {};
  // A missing file or a directory ends here, before the reader is set up.
  if (os.empty() || ::stat(os.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  // A tenth above the size keeps the reported fraction below 1: with 1000 bytes the expected count
  // is 1100, and position 1000 reports about 0.91.
  m_nExpected = static_cast<uint64_t>(static_cast<double>(st.st_size) * 1.1);
  if (!Init(0, nullptr) || Open(path) <= 0) return 0;
  if (m_progress) m_progress->SetStart(0);
  return ReadAll() == 1 && !m_bStop ? 1 : 0;
}

int CJShape::GsiCJImport::ReadMemory(const void* bytes, size_t count, const std::u16string& name,
                                     HxProgress* progress) {
  m_progress = progress;
  // Nothing is opened by this name; CreateShape takes the title from it.
  m_strPath = name;
  m_bStop = 0;
  m_nExpected = static_cast<uint64_t>(static_cast<double>(count) * 1.1);
  if (!Init(0, nullptr) || OpenMemory(bytes, count) <= 0) return 0;
  return ReadAll() == 1 && !m_bStop ? 1 : 0;
}

void CJShape::GsiCJImport::ReportProgress() {
  // The zero test also guards the division below, as an empty source expects 0 bytes.
  if (!m_progress || m_nExpected == 0) return;
  if (m_progress->SetValue(static_cast<double>(GetStreamPos()) / static_cast<double>(m_nExpected)) ||
      m_progress->IsCancelled())
    m_bStop = 1;
}

bool CJShape::GsiCJImport::Next(int& type, std::u16string& name) {
  // The input ending inside an element also gives false, which passes up through the nested
  // readers until OnElement returns -1.
  if (ReadNode() != 0) return false;
  type = GetNodeType();
  // A copy: reading an element's text moves the reader on.
  const char16_t* current = GetQualifiedName();
  name = current ? current : u"";
  return true;
}

bool CJShape::GsiCJImport::Text(std::u16string& out) {
  out.clear();
  // Callers that test the result keep the value they had when the element is empty.
  if (IsEmptyElement()) return false;
  return ReadText(out) == 1;
}

int CJShape::GsiCJImport::OnElement() {
  const char16_t* name = GetQualifiedName();
  if (!name) return -1;
  if (!Is(name, u"layer")) return 0;
  ReportProgress();
  auto layer = std::make_unique<GiLayer>();
  const bool ok = IsEmptyElement() || ReadLayer(*layer);
  // Stored before the result is checked, so what was read ahead of a failure stays in m_layers.
  m_layers.push_back(std::move(layer));
  ReportProgress();
  if (!ok || m_bStop) return -1;
  return 1;
}

bool CJShape::GsiCJImport::ReadLayer(GiLayer& layer) {
  for (;;) {
    if (m_bStop) return false;
    if (ReadNode() != 0) return false;
    const int type = GetNodeType();
    const char16_t* name = GetQualifiedName();
    if (type == HXXML_NODE_END_ELEMENT) {
      ReportProgress();
      if (Is(name, u"layer")) return true;
      continue;
    }
    if (type != HXXML_NODE_ELEMENT) continue;
    if (Is(name, u"name")) {
      Text(layer.strName);
    } else if (Is(name, u"description")) {
      Text(layer.strDescription);
    } else if (Is(name, u"style")) {
      // An empty element has no end tag of its own, so ReadStyle would run on past it in search of
      // one.
      if (!IsEmptyElement() && !ReadStyle(layer.style)) return false;
    } else if (Is(name, u"point") || Is(name, u"curve") || Is(name, u"surface") || Is(name, u"annotation") ||
               Is(name, u"circle")) {
      // ReadFeature compares against this name while the reader moves on, so it cannot use the
      // reader's own pointer.
      const std::u16string elementName = name;
      auto f = std::make_unique<GiFeature>();
      const bool ok = IsEmptyElement() || ReadFeature(*f, elementName);
      layer.features.push_back(std::move(f));
      if (!ok) return false;
    }
  }
}

// Reads to the end tag given. A size that is zero, negative or unreadable becomes the fallback.
bool CJShape::GsiCJImport::ReadSizes(const char16_t* end, double& size, double fallback, int& dynamic) {
  for (;;) {
    int type = 0;
    std::u16string name;
    if (!Next(type, name)) return false;
    if (type == HXXML_NODE_END_ELEMENT && Is(name, end)) return true;
    if (type != HXXML_NODE_ELEMENT || IsEmptyElement()) continue;
    std::u16string t;
    if (Is(name, u"size") && Text(t)) {
      size = GiParseSize(t, dynamic);
      if (!(size > 0)) size = fallback;
    }
  }
}

bool CJShape::GsiCJImport::ReadStyle(GiStyle& s) {
  // Counts the inner style elements that carry the pen name, so their end tags are not taken for
  // the end of the outer one.
  int nested = 0;
  for (;;) {
    int type = 0;
    std::u16string name;
    if (!Next(type, name)) return false;
    if (type == HXXML_NODE_END_ELEMENT) {
      if (!Is(name, u"style")) continue;
      if (nested > 0) {
        --nested;
        continue;
      }
      ReportProgress();
      return true;
    }
    // Empty elements are passed over before the nesting count, since no end tag would lower it
    // again.
    if (type != HXXML_NODE_ELEMENT || IsEmptyElement()) continue;
    std::u16string t;
    if (Is(name, u"symbol")) {
      std::u16string uri;
      // The symbol gets its own loop so that its size lands in dSymbolSize; the outer loop would
      // take it for a text size.
      for (;;) {
        int kind = 0;
        std::u16string n;
        if (!Next(kind, n)) return false;
        if (kind == HXXML_NODE_END_ELEMENT && Is(n, u"symbol")) break;
        if (kind != HXXML_NODE_ELEMENT || IsEmptyElement()) continue;
        if (Is(n, u"size") && Text(t)) {
          s.dSymbolSize = GiParseSize(t, s.bDynamic);
          if (!(s.dSymbolSize > 0)) s.dSymbolSize = 20;
        } else if (Is(n, u"uri") && Text(t)) {
          s.strSymbol = t;
        }
      }
    } else if (Is(name, u"font")) {
      if (!ReadSizes(u"font", s.dTextSize, 12, s.bDynamic)) return false;
    } else if (Is(name, u"style")) {
      ++nested;
      // A pen name counts only once the type is circle, string or polygon, so the type has to come
      // earlier in the style.
      if (Text(t) && s.nType >= 1 && s.nType <= 3) s.nPen = PenStyle(t, s.nPen);
    } else if (!IsStyleText(name) || !Text(t)) {
      continue;
    } else if (Is(name, u"name")) {
      s.strName = t;
    } else if (Is(name, u"type")) {
      s.nType = StyleType(t, s.nType);
    } else if (Is(name, u"rgb")) {
      s.crLine = HxParseColorList(t);
    } else if (Is(name, u"brgb")) {
      s.crBack = HxParseColorList(t);
    } else if (Is(name, u"hrgb")) {
      s.crHatch = HxParseColorList(t);
      // Makes CreateShape take this colour for the fill instead of the one from brgb.
      s.bHatchGiven = 1;
    } else if (Is(name, u"transparent")) {
      // Any text other than "off" counts as transparent.
      s.bTransparent = HxEqualsNoCase(t, u"off") ? 0 : 1;
    } else if (Is(name, u"width")) {
      s.dWidth = ToDouble(t);
    } else if (Is(name, u"size")) {
      s.dTextSize = GiParseSize(t, s.bDynamic);
      if (!(s.dTextSize > 0)) s.dTextSize = 12;
    } else if (Is(name, u"brush")) {
      s.nFill = FillStyle(t, s.nFill);
    }
  }
}

bool CJShape::GsiCJImport::ReadFeature(GiFeature& f, const std::u16string& elementName) {
  // A point feature holds an inner element also named point, so its name is closed twice before
  // the feature is over.
  int endsLeft = elementName == u"point" ? 2 : 1;
  int curves = 0;
  for (;;) {
    int type = 0;
    std::u16string name;
    if (!Next(type, name)) return false;
    if (type == HXXML_NODE_END_ELEMENT) {
      if (Is(name, elementName) && --endsLeft == 0) {
        ReportProgress();
        return true;
      }
      continue;
    }
    if (type != HXXML_NODE_ELEMENT) continue;
    std::u16string t;
    if (Is(name, u"GM_Curve")) {
      ++curves;
    } else if (Is(name, u"CRS")) {
      if (f.nAxisOrder == 0) {
        std::u16string ref;
        // The attribute is looked up first because reading the text moves the reader off the
        // element. Once the attribute has given an order, the text changes nothing.
        if (FindAttribute(u"uuidref", ref)) ReadCrsText(ref, f);
        if (Text(t)) ReadCrsText(t, f);
      }
    } else if (!IsFeatureText(name) || !Text(t)) {
      continue;
    } else if (Is(name, u"radius")) {
      const double r = ToDouble(t);
      // With several radius elements the largest is kept.
      if (r >= f.dRadius) f.dRadius = r;
    } else if (Is(name, u"description")) {
      f.strDescription = t;
    } else if (Is(name, u"name")) {
      f.strName = t;
    } else if (Is(name, u"attribute")) {
      f.strAttribute = t;
    } else if (Is(name, u"coordinate")) {
      const std::vector<std::u16string> parts = Split(t, u" \t\r\n");
      // A coordinate needs two numbers; a third is ignored and z is 0.
      if (parts.size() < 2) continue;
      const _FPOINT p(ToDouble(parts[0]), ToDouble(parts[1]), 0);
      // Points outside a curve or in the first GM_Curve form the main list. The second curve fills
      // rings[0], the third rings[1].
      if (curves <= 1) {
        f.points.push_back(p);
      } else {
        const size_t ring = static_cast<size_t>(curves - 2);
        if (f.rings.size() <= ring) f.rings.resize(ring + 1);
        f.rings[ring].push_back(p);
      }
    }
  }
}

std::unique_ptr<CJShape> CJShape::GsiCJImport::CreateShape() const {
  auto shape = std::make_unique<CJShape>();
  shape->SetTitle(HxPathParts(m_strPath.c_str()).Name());
  for (const auto& layerPtr : m_layers) {
    const GiLayer& layer = *layerPtr;
    const GiStyle& s = layer.style;
    for (const auto& featurePtr : layer.features) {
      // A copy, because the coordinates are swapped and converted in place while m_layers must
      // stay as read.
      GiFeature f = *featurePtr;
      if (f.points.empty()) continue;
      const bool zoned = f.nZone >= 1 && f.nZone <= 19;
      int order = f.nAxisOrder;
      // Longitudes in Japan are larger than latitudes, so the first point can overrule the stated
      // order. With order 1 and a first point of (35.6, 139.7), x is the smaller, the order
      // becomes 2 and all points are swapped. An order of 0 is left alone.
      if (!zoned) {
        if (order == 1 && f.points[0].x < f.points[0].y) order = 2;
        else if (order == 2 && f.points[0].y < f.points[0].x) order = 1;
      }
      const auto each = [&](auto fn) {
        for (_FPOINT& p : f.points) fn(p);
        for (auto& ring : f.rings)
          for (_FPOINT& p : ring) fn(p);
      };
      // Has to run before the projection, which gets zoned points already swapped.
      if (order == 2) each([](_FPOINT& p) { std::swap(p.x, p.y); });
      if (zoned)
        each([&](_FPOINT& p) {
          _FPOINT geo;
          if (PlaneRectToLonLat(f.nZone, p, geo, 1, nullptr)) p = _FPOINT(geo.x, geo.y, 0);
        });
      std::u16string desc;
      GiComposeDescription(desc, layer.strName, layer.strDescription, f.strName,
                           f.strAttribute + u",desc=" + f.strDescription);
      const int flag = s.bDynamic == 0 ? 1 : 0;
      const auto common = [&](CJElm& e) {
        e.m_strDesc = desc;
        e.m_nCFlag |= flag;
      };
      // The export prints only the lower three bytes of a colour, so the top byte cannot come from
      // a file and is set here.
      const uint32_t fill = (s.bHatchGiven ? s.crHatch : s.crBack) | 0x7F000000u;
      const auto line = [&](auto& e) {
        common(e);
        e.m_nLineStyle = s.nPen;
        e.m_fWidth = s.dWidth;
        e.m_crLine = s.crLine | 0xB2000000u;
      };
      // Builds on line, which builds on common, so polygons and circles get all three sets of
      // values.
      const auto area = [&](auto& e) {
        line(e);
        e.m_nFillStyle = s.nFill;
        e.m_crFill = fill;
      };
      switch (s.nType) {
        case 2:
          if (f.points.size() >= 2) {
            CJLine e;
            line(e);
            e.m_pts = f.points;
            shape->AddLine(e);
          }
          break;
        case 3:
          if (f.points.size() >= 3) {
            CJPolygon e;
            area(e);
            e.m_pts = f.points;
            // Joins each ring to the outline by a seam from the last outer point and back: outer A
            // B C A with ring P Q R P becomes A B C A P Q R P A.
            for (const auto& ring : f.rings) {
              e.m_pts.insert(e.m_pts.end(), ring.begin(), ring.end());
              e.m_pts.push_back(f.points.back());
            }
            shape->AddPolygon(e);
          }
          break;
        case 4: {
          CJPoint e;
          common(e);
          e.m_pt = f.points[0];
          // The fallback size of 20 gives a scale of 1.
          e.m_fIconScale = s.dSymbolSize / 20;
          e.m_strIcon = s.strSymbol;
          shape->AddPoint(e);
          break;
        }
        case 5: {
          CJText e;
          common(e);
          e.m_pt = f.points[0];
          // Undoes the factor the export applies; a size of 12 gives a scale of about 0.53.
          e.m_fTextScale = s.dTextSize / 22.67716535433071;
          // The text colour arrives as rgb, which ReadStyle stores in crLine for every type.
          e.m_crText = s.crLine | 0xB2000000u;
          if (!s.bTransparent) e.m_crTextBack = s.crBack | 0xB2000000u;
          e.m_strName = f.strName;
          shape->AddText(e);
          break;
        }
        case 1:
          // Without a positive radius no circle is made.
          if (f.dRadius > 0) {
            CJCircle e;
            area(e);
            e.SetCircle(f.points[0], f.dRadius);
            shape->AddCircle(e);
          }
          break;
        // A layer whose style gave no known type adds no elements.
        default: break;
      }
    }
  }
  return shape;
}
