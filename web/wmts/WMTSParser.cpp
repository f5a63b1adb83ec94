/*
 * Turns the bytes of a capabilities document into layers, tile matrix sets, a title and a GetTile
 * address. ParsePath loads a file for ParseBytes, which empties the results, refuses unfit input
 * and starts the base parser. That parser calls back as elements open and close; OnElement acts
 * when a whole section has closed and walks its subtree with the recursive readers. These note
 * what they found as bits in a flags word, and a layer or set that lacks a required bit is
 * discarded. A running element count stops oversized documents, and a failed parse clears the
 * results again.
 */
#include "web/wmts/WMTSParser.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "platform/win/WinAsciiCase.h"
#include "util/HxConf.h"
#include "util/HxEncoding.h"
#include "util/HxWideText.h"
#include "util/HxXmlValues.h"
#include "util/HxRoad.h"

namespace {

bool Is(const COXParserObject* o, std::u16string_view name) {
  return o && o->IsElement() && HxEqualsNoCase(WmtsLocalName(o->GetName()), name);
}

template <class Fn>
void ForChildren(const COXParserElement* e, Fn fn) {
  for (int i = 0; i < e->NumObjects(); ++i) {
    COXParserObject* o = e->GetObject(i);
    if (o->IsElement()) fn(static_cast<COXParserElement*>(o));
  }
}

std::u16string Text(const COXParserObject* e) { return HxXmlElementText(e); }

// The numbers are stored in the order written, without the axis guess used for matrix corners:
// "-180 -90" gives x = -180, y = -90, and a missing number becomes 0.
void ReadCorner(const COXParserElement* e, double& x, double& y) {
  double a = 0, b = 0;
  WmtsCornerNumbers(Text(e), u" ,\r\n\t", a, b);
  x = a;
  y = b;
}

// Goes down through the first child that is not a Get, so Operation, DCP, HTTP, Get takes three
// calls; a Get without xlink:href is passed over for its next sibling. Without an address the
// result is empty.
std::u16string GetTileAddress(const COXParserElement* e) {
  for (int i = 0; i < e->NumObjects(); ++i) {
    const COXParserObject* o = e->GetObject(i);
    if (!o->IsElement()) continue;
    const auto* child = static_cast<const COXParserElement*>(o);
    if (!Is(child, u"Get")) return GetTileAddress(child);
    if (const COXAttribute* href = child->FindAttribute(u"xlink:href")) return HxXmlUnescape(href->GetStringValue());
  }
  return {};
}

// Recursive: layer and flags are shared by the whole descent, while inStyle and the two box tests
// look at the direct parent only. Bits: 1 title, 2 and 4 the box's corners, 8 a format, 16 a
// matrix set link, 32 the identifier, 64 the style.
void ReadLayerRules(const COXParserElement* current, WmtsLayer& layer, int& flags) {
  const bool inStyle = Is(current, u"Style");
  const bool inBox = Is(current, u"BoundingBox");
  const bool inWgs84Box = Is(current, u"WGS84BoundingBox");
  ForChildren(current, [&](COXParserElement* c) {
    if (Is(c, u"Title")) {
      if (!(flags & 1)) {
        layer.title = Text(c);
        flags |= 1;
      }
    } else if (Is(c, u"Identifier")) {
      if (inStyle) {
        layer.style = Text(c);
        flags |= 64;
      } else {
        layer.id = Text(c);
        flags |= 32;
      }
    } else if (Is(c, u"LowerCorner") || Is(c, u"UpperCorner")) {
      const bool lower = Is(c, u"LowerCorner");
      if (inBox) {
        ReadCorner(c, lower ? layer.rect.x1 : layer.rect.x2, lower ? layer.rect.y1 : layer.rect.y2);
        flags |= lower ? 2 : 4;
      } else if (inWgs84Box) {
        ReadCorner(c, lower ? layer.rectWgs84.x1 : layer.rectWgs84.x2, lower ? layer.rectWgs84.y1 : layer.rectWgs84.y2);
      }
    } else if (Is(c, u"Format")) {
      layer.formats.push_back(Text(c));
      flags |= 8;
    } else if (Is(c, u"TileMatrixSet")) {
      layer.tileSetIds.push_back(Text(c));
      flags |= 16;
    } else if (Is(c, u"TileMatrixLimits")) {
      std::u16string matrix;
      // Order is min column, min row, max column, max row, as TileAddress tests them; a bound the
      // document omits stays 0.
      WmtsLimits limits{0, 0, 0, 0};
      ForChildren(c, [&](COXParserElement* l) {
        if (Is(l, u"TileMatrix")) matrix = Text(l);
        else if (Is(l, u"MinTileCol")) limits[0] = HxXmlElementInt(l);
        else if (Is(l, u"MinTileRow")) limits[1] = HxXmlElementInt(l);
        else if (Is(l, u"MaxTileCol")) limits[2] = HxXmlElementInt(l);
        else if (Is(l, u"MaxTileRow")) limits[3] = HxXmlElementInt(l);
      });
      if (!matrix.empty()) layer.limits.emplace(matrix, limits);  // a matrix already there keeps its first
    } else if (Is(c, u"ResourceURL")) {
      for (int i = 0; i < c->NumAttributes(); ++i) {
        const COXAttribute* a = c->GetAttribute(i);
        if (a->GetName() == u"template") layer.tmpl = HxXmlUnescape(a->GetStringValue());
      }
    } else {
      // Wrappers such as TileMatrixSetLink have no rule of their own and are opened here, which is
      // how the TileMatrixSet inside is reached.
      ReadLayerRules(c, layer, flags);
    }
  });
}

void ReadMatrix(const COXParserElement* e, WmtsTileMatrix& m) {
  ForChildren(e, [&](COXParserElement* c) {
    if (Is(c, u"TileWidth")) m.tileWidth = HxXmlElementInt(c);
    else if (Is(c, u"TileHeight")) m.tileHeight = HxXmlElementInt(c);
    else if (Is(c, u"MatrixWidth")) m.matrixWidth = HxXmlElementInt(c);
    else if (Is(c, u"MatrixHeight")) m.matrixHeight = HxXmlElementInt(c);
    else if (Is(c, u"Identifier")) m.id = Text(c);
    else if (Is(c, u"ScaleDenominator")) m.scaleDenominator = HxXmlElementDouble(c);
    else if (Is(c, u"TopLeftCorner")) {
      double a = 0, b = 0;
      if (WmtsCornerNumbers(Text(c), u" ,\r\n", a, b) >= 2) WmtsTopLeftCorner(a, b, m.topLeft);
    }
  });
}

void ReadSetRules(const COXParserElement* current, WmtsTileMatrixSet& set, int& flags) {
  ForChildren(current, [&](COXParserElement* c) {
    if (Is(c, u"Identifier")) {
      set.id = Text(c);
      flags |= 1;
    } else if (Is(c, u"LowerCorner")) {
      ReadCorner(c, set.rect.x1, set.rect.y1);
      flags |= 2;
    } else if (Is(c, u"UpperCorner")) {
      ReadCorner(c, set.rect.x2, set.rect.y2);
      flags |= 4;
    } else if (Is(c, u"SupportedCRS")) {
      set.crs = Text(c);
      flags |= 8;
    } else if (Is(c, u"WellKnownScaleSet")) {
      set.scaleSet = Text(c);
    } else if (Is(c, u"TileMatrix")) {
      // The matrix gets its own reader and these rules do not descend into it, otherwise its
      // Identifier would overwrite the set's. Document order is kept, and TileAddress takes its
      // matrix number as an index into this vector.
      WmtsTileMatrix m;
      ReadMatrix(c, m);
      set.matrices.push_back(std::move(m));
      flags |= 16;
    } else {
      ReadSetRules(c, set, flags);
    }
  });
}

}  // namespace

std::u16string_view WmtsLocalName(const std::u16string& name) {
  // The view points into name, so it must not outlive that string. "ows:Title" gives "Title".
  const size_t colon = name.rfind(u':');
  std::u16string_view view(name);
  return colon == std::u16string::npos ? view : view.substr(colon + 1);
}

int WmtsCornerNumbers(const std::u16string& text, const char16_t* delimiters, double& a, double& b) {
  const std::u16string_view delims(delimiters);
  std::vector<std::u16string> pieces;
  size_t at = 0;
  // Runs of delimiters count as one and reading stops after two pieces, so the result is 0 to 2:
  // "-180.0, 90.0" gives -180 and 90 and returns 2.
  while (at < text.size() && pieces.size() < 2) {
    while (at < text.size() && delims.find(text[at]) != std::u16string_view::npos) ++at;
    size_t end = at;
    while (end < text.size() && delims.find(text[end]) == std::u16string_view::npos) ++end;
    if (end > at) pieces.push_back(text.substr(at, end - at));
    at = end;
  }
  a = pieces.size() > 0 ? HxXmlToDouble(pieces[0]) : 0.0;
  b = pieces.size() > 1 ? HxXmlToDouble(pieces[1]) : 0.0;
  return static_cast<int>(pieces.size());
}

// The axis order is guessed from the numbers, as stored clients expect: a
// pair that fits latitude, longitude is taken so, and so is a pair whose
// first number is beyond the Web Mercator easting and second below its
// southing.
void WmtsTopLeftCorner(double a, double b, _FPOINT& out) {
  // (90, -180) fits latitude, longitude and becomes x = -180, y = 90; (-180, 90) does not, as -180
  // is no latitude, and the last branch keeps it as written.
  if (b >= -180 && b <= 180 && a >= -90 && a <= 90) {
    out.x = b;
    out.y = a;
  } else if (a > 20037508 && b < -20037508) {
    out.x = b;
    out.y = a;
  } else {
    out.x = a;
    out.y = b;
  }
}

int WmtsHasDoctype(const void* bytes, size_t length) {
  // Narrow and wide (UTF-16LE) spellings.
  const auto* p = static_cast<const unsigned char*>(bytes);
  static const char kWord[] = "<!DOCTYPE";
  const size_t n = sizeof kWord - 1;
  for (size_t i = 0; i + n <= length; ++i) {
    size_t k = 0;
    while (k < n && WinAsciiUpper(p[i + k]) == static_cast<unsigned char>(kWord[k])) ++k;
    if (k == n) return 1;
    k = 0;
    // Tried at each offset, so the alignment of the wide text does not matter. The outer loop
    // keeps only 9 bytes in range while this spelling takes 18, hence the bound on each step.
    while (k < n && i + 2 * k + 1 < length && WinAsciiUpper(p[i + 2 * k]) == static_cast<unsigned char>(kWord[k]) &&
           p[i + 2 * k + 1] == 0)
      ++k;
    if (k == n) return 1;
  }
  return 0;
}

uint64_t WmtsMaxDocumentBytes() {
  const int64_t kb = HxConfGetInt64(u"WMTS", u"MaxCapabilitiesKB", 8192);
  // Clamped while still signed, so a negative setting becomes 1 KB and not a huge unsigned number;
  // the ceiling is 1 GB, and the default gives 8192 << 10 = 8388608 bytes.
  return static_cast<uint64_t>(std::clamp<int64_t>(kb, 1, 1 << 20)) << 10;
}

void WMTSParser::Clear() {
  m_layers.clear();
  m_tileSets.clear();
  m_strTitle.clear();
  m_strGetTileUrl.clear();
  m_nElements = 0;
}

int WMTSParser::ParseBytes(const void* bytes, size_t length) {
  Clear();
  if (!bytes || length == 0 || length > WmtsMaxDocumentBytes() || WmtsHasDoctype(bytes, length)) return 0;
  const int ok = HxXmlLoadBuffer(this, bytes, length);
  if (!ok || m_nElements > kMaxElements) {
    Clear();
    return 0;
  }
  return 1;
}

int WMTSParser::ParsePath(const std::u16string& path) {
  // A road name is read beneath its folder, never through a link planted there.
  std::string bytes;
  if (!HxRoadReadName(HxUtf8FromU16(path), bytes, WmtsMaxDocumentBytes()) || bytes.empty()) return 0;
  return ParseBytes(bytes.data(), bytes.size());
}

// Elements with content pass here before their content is read.
int WMTSParser::OnStartElement(COXParserElement*, int) {
  // Looks one ahead without counting, since OnElement counts the element when it is complete.
  if (m_nElements + 1 > kMaxElements) {
    m_abort = 1;
    return 1;
  }
  return 0;
}

// Every completed element (empty ones too) is counted here.
int WMTSParser::OnElement(COXParserElement* element, int) {
  if (++m_nElements > kMaxElements) {
    m_abort = 1;
    return 1;
  }
  if (Is(element, u"ServiceIdentification")) {
    ForChildren(element, [&](COXParserElement* c) {
      if (Is(c, u"Title")) m_strTitle = Text(c);
    });
    return 1;
  }
  if (Is(element, u"OperationsMetadata")) {
    ForChildren(element, [&](COXParserElement* c) {
      if (!Is(c, u"Operation")) return;
      const COXAttribute* name = c->FindAttribute(u"name");
      if (name && name->GetStringValue() == u"GetTile") m_strGetTileUrl = GetTileAddress(c);
    });
    return 1;
  }
  if (Is(element, u"Contents")) {
    ForChildren(element, [&](COXParserElement* c) {
      if (Is(c, u"Layer")) {
        WmtsLayer layer;
        int flags = 0;
        ReadLayerRules(c, layer, flags);
        // A layer needs a format and a matrix set link; TileAddress could form no address without
        // a format.
        if ((flags & 8) && (flags & 16)) m_layers.push_back(std::move(layer));
      } else if (Is(c, u"TileMatrixSet")) {
        WmtsTileMatrixSet set;
        int flags = 0;
        ReadSetRules(c, set, flags);
        // Bits 1, 8 and 16: identifier, CRS and at least one matrix are required, the bounding box
        // is not.
        if ((flags & 1) && (flags & 8) && (flags & 16)) m_tileSets.push_back(std::move(set));
      }
    });
    return 1;
  }
  // Keeps the element in the tree, because its enclosing section reads it once that section
  // closes.
  return 0;
}
