// The KML form of a DKShape layer: styles grouped by look and numbered in
// key order, then one Folder per element (points, lines, multi-lines,
// polygons), the attributes of an element without a description written as
// an HTML table.
#include <map>

#include "shape/DKShape.h"
#include "shape/ShapeKml.h"
#include "shape/ShapeList.h"
#include "util/HxFileBase.h"
#include "util/HxFormat.h"
#include "util/HxMemFile.h"
#include "util/HxNumber.h"
#include "util/HxXmlReader.h"
#include "util/HxXmlValues.h"
#include "util/HxXmlWriter.h"

namespace {

// Writes a layer as KML and builds elements back from it. The writer makes two passes: it first
// collects the distinct looks and the live positions of each kind, then writes numbered styles
// followed by folders that point to them. The reader goes once through the nodes, keeps styles in
// m_styles and creates an element when it meets coordinates, so styles, names, descriptions and
// style references must come before the coordinates that use them. Stream storage and Duplicate
// use this same text form.
std::u16string Dec1(double v) { return HxFormatDecimals(v, 1); }

std::u16string ListText(const std::vector<_FPOINT>& pts, unsigned decimals) {
  std::u16string s;
  for (const _FPOINT& p : pts) s += HxFormatDecimals(p.x, decimals) + u"," + HxFormatDecimals(p.y, decimals) + u" ";
  // Each point leaves a space behind it; the last one is dropped. The test matters because
  // pop_back on an empty string is undefined.
  if (!s.empty()) s.pop_back();
  return s;
}

// Table cells are escaped so that a key or value holding markup or the
// table's own tags reads back as the same text. A "]" is written as a
// reference too: no "]]" is left in a cell for the CDATA writer to turn into
// "\]\]", so a value holding "]]>" also comes back as it was.
void AppendCell(std::u16string& out, const std::u16string& text) {
  for (char16_t c : text) {
    if (c == u'&') out += u"&amp;";
    else if (c == u'<') out += u"&lt;";
    else if (c == u'>') out += u"&gt;";
    else if (c == u']') out += u"&#93;";
    else out += c;
  }
}

// Undoes AppendCell in a single pass, so decoded text is not decoded again: the cell "&amp;lt;"
// gives the text "&lt;" and not "<". The two quote references are accepted as well, though
// AppendCell does not write them.
std::u16string DecodeCell(std::u16string_view text) {
  static const std::pair<const char16_t*, char16_t> kRefs[] = {
      {u"&amp;", u'&'}, {u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&quot;", u'"'}, {u"&#39;", u'\''}, {u"&#93;", u']'}};
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    bool done = false;
    if (text[i] == u'&') {
      for (const auto& [ref, c] : kRefs) {
        const std::u16string_view r(ref);
        // Near the end of the text substr returns a shorter piece, which simply fails to match.
        if (text.substr(i, r.size()) == r) {
          out += c;
          i += r.size();
          done = true;
          break;
        }
      }
    }
    // An ampersand that starts no known reference is copied as it stands, so "&nbsp;" stays
    // unchanged.
    if (!done) out += text[i++];
  }
  return out;
}

// The kind's group in writing order: 0 points, 1 lines, 2 multi-lines, 3 polygons.
int GroupOf(const DKShape::DKElm& e) {
  if (dynamic_cast<const DKShape::DKPoint*>(&e)) return 0;
  if (dynamic_cast<const DKShape::DKLine*>(&e)) return 1;
  if (dynamic_cast<const DKShape::DKMLine*>(&e)) return 2;
  if (dynamic_cast<const DKShape::DKPolygon*>(&e)) return 3;
  return -1;
}

void TextElement(HxXmlWriter& w, const char16_t* name, const std::u16string& text) { ShapeTextElement(w, name, text); }

}  // namespace

// ParseDescTable takes this table apart by searching for its tags as plain text. A row must
// therefore keep two cells, key first and value second, each ended by a literal "</td>".
void DKShape::WriteKmlDescription(HxXmlWriter& w, const DKElm& e) {
  std::u16string text = e.m_strDesc;
  if (text.empty() && !e.m_attrs.empty()) {
    text = u"<table>";
    for (const auto& [key, value] : e.m_attrs) {
      text += u"<tr><td style=\"color:#0000FF;padding-right:1em;\">";
      AppendCell(text, key);
      text += u"</td><td>";
      AppendCell(text, value);
      text += u"</td></tr>";
    }
    text += u"</table>";
  }
  w.StartElement(u"description");
  // With neither description nor attributes the element is still written, but empty.
  if (!text.empty()) w.SetCData(text);
  w.EndElement();
}

int DKShape::WriteKml(CFile* target) {
  HxXmlWriter w;
  w.SetLongForm(1);
  ShapeBeginKml(w, target);
  TextElement(w, u"name", GetTitle());
  // Per group: key -> model, and the positions written.
  std::map<std::u16string, const DKElm*> models[4];
  std::vector<size_t> positions[4];
  for (size_t p = 0; p < m_elements.size(); ++p) {
    const DKElm& e = *m_elements[p];
    const int g = GroupOf(e);
    // Dead elements are left out, but p still counts them: points at 0 and 2 around a dead one
    // become SYMBOL0 and SYMBOL2.
    if (e.m_nStatus == 0 || g < 0) continue;
    // emplace keeps the first element with a given key as the model for all that share it, so
    // three points with two different looks give just TEXT1 and TEXT2.
    models[g].emplace(e.GetStyleKey(), &e);
    positions[g].push_back(p);
  }
  std::map<std::u16string, int> numbers[4];
  static const char16_t* const kStylePrefix[] = {u"TEXT", u"STRING", u"STRING", u"POLYGON"};
  int stringNumber = 0;
  for (int g = 0; g < 4; ++g) {
    // Lines and multi-lines share the STRING prefix, so multi-lines go on from the last line
    // number. With two line styles the first multi-line style is STRING3; starting again at 1
    // would repeat an id, and ReadKmlStyle keeps only the first style of an id.
    int n = g == 2 ? stringNumber : 0;
    for (const auto& [key, model] : models[g]) {
      numbers[g][key] = ++n;
      w.StartElement(u"Style");
      w.AddAttributeText(u"id", HxFormat(u"%s%d", kStylePrefix[g], n));
      if (auto* p = dynamic_cast<const DKPoint*>(model)) {
        w.StartElement(u"IconStyle");
        TextElement(w, u"scale", Dec1(p->m_fIconScale));
        TextElement(w, u"heading", u"0.0");
        w.StartElement(u"Icon");
        TextElement(w, u"href", p->m_strIcon);
        TextElement(w, u"refreshInterval", u"0.0");
        TextElement(w, u"viewRefreshTime", u"0.0");
        TextElement(w, u"viewBoundScale", u"0.0");
        w.EndElement();
        w.EndElement();
        w.StartElement(u"LabelStyle");
        TextElement(w, u"color", ShapeHex8(p->m_crLabel));
        TextElement(w, u"scale", Dec1(p->m_fLabelScale));
        w.EndElement();
      } else if (auto* l = dynamic_cast<const DKLine*>(model)) {
        w.StartElement(u"LineStyle");
        TextElement(w, u"color", ShapeHex8(l->m_crLine));
        TextElement(w, u"width", Dec1(l->m_fWidth));
        w.EndElement();
      } else if (auto* m = dynamic_cast<const DKMLine*>(model)) {
        w.StartElement(u"LineStyle");
        TextElement(w, u"color", ShapeHex8(m->m_crLine));
        TextElement(w, u"width", Dec1(m->m_fWidth));
        // The second stroke is written only if it has some opacity and a positive width. colorB
        // and widthB are not standard KML elements; ReadKmlStyle reads them back.
        if ((m->m_crLineB >> 24) != 0 && m->m_fWidthB > 0) {
          TextElement(w, u"colorB", ShapeHex8(m->m_crLineB));
          TextElement(w, u"widthB", Dec1(m->m_fWidthB));
        }
        w.EndElement();
      } else if (auto* g4 = dynamic_cast<const DKPolygon*>(model)) {
        w.StartElement(u"LineStyle");
        TextElement(w, u"color", ShapeHex8(g4->m_crLine));
        TextElement(w, u"width", Dec1(g4->m_fWidth));
        w.EndElement();
        w.StartElement(u"PolyStyle");
        TextElement(w, u"color", ShapeHex8(g4->m_crFill));
        TextElement(w, u"fill", u"1");
        w.EndElement();
      }
      w.EndElement();
    }
    if (g == 1) stringNumber = n;
  }
  static const char16_t* const kFolderPrefix[] = {u"SYMBOL", u"STRING", u"STRING", u"POLY"};
  for (int g = 0; g < 4; ++g) {
    for (size_t p : positions[g]) {
      const DKElm& e = *m_elements[p];
      const auto* polygon = dynamic_cast<const DKPolygon*>(&e);
      w.StartElement(u"Folder");
      // The folder name is the only place where the circle flag is stored. Other names take the
      // zero-based list position, not a running count within the group.
      TextElement(w, u"name", polygon && polygon->m_bCircle ? std::u16string(u"CIRCLE")
                                                            : HxFormat(u"%s%d", kFolderPrefix[g], static_cast<int>(p)));
      TextElement(w, u"visibility", u"1");
      TextElement(w, u"open", u"1");
      w.StartElement(u"Placemark");
      TextElement(w, u"name", e.m_strName);
      WriteKmlDescription(w, e);
      // The first pass entered this key, so the lookup finds its number and does not insert a 0.
      // That holds only while GetStyleKey gives the same text in both passes.
      TextElement(w, u"styleUrl", HxFormat(u"#%s%d", kStylePrefix[g], numbers[g][e.GetStyleKey()]));
      if (auto* pt = dynamic_cast<const DKPoint*>(&e)) {
        w.StartElement(u"Point");
        TextElement(w, u"coordinates", HxFormatDecimals(pt->m_pt.x, 12) + u"," + HxFormatDecimals(pt->m_pt.y, 12));
        w.EndElement();
      } else if (auto* l = dynamic_cast<const DKLine*>(&e)) {
        w.StartElement(u"LineString");
        TextElement(w, u"coordinates", ListText(l->m_pts, 12));
        w.EndElement();
      } else if (auto* m = dynamic_cast<const DKMLine*>(&e)) {
        w.StartElement(u"MultiGeometry");
        // Each part gets its own coordinates element; the reader gathers them again into one
        // multi-line.
        for (const auto& part : m->m_parts) {
          w.StartElement(u"LineString");
          TextElement(w, u"coordinates", ListText(part, 12));
          w.EndElement();
        }
        w.EndElement();
      } else if (polygon) {
        w.StartElement(u"Polygon");
        w.StartElement(u"outerBoundaryIs");
        w.StartElement(u"LinearRing");
        // Rings are rounded to 10 decimals, where points and lines get 12.
        TextElement(w, u"coordinates", ListText(polygon->m_pts, 10));
        w.EndElement();
        w.EndElement();
        w.EndElement();
      }
      w.EndElement();
      w.EndElement();
    }
  }
  w.RawLineText(u"</Document>");
  w.RawLineText(u"</kml>");
  return 1;
}

// Returns 0 when there is no description, 1 when it stays as text, and 2 when its rows were turned
// into attributes and the text was cleared. New pairs are appended to those already in m_attrs.
int DKShape::DKElm::ParseDescTable() {
  if (m_strDesc.empty()) return 0;
  const std::u16string& d = m_strDesc;
  const size_t lt = d.find(u'<');
  // The first tag has to open a table; a description that starts with "<b>", for example, is kept
  // as text.
  if (lt == std::u16string::npos || d.compare(lt, 6, u"<table") != 0) return 1;
  size_t at = lt;
  int pairs = 0;
  for (;;) {
    size_t tr = d.find(u"<tr", at);
    if (tr == std::u16string::npos) break;
    size_t td = d.find(u"<td", tr);
    if (td == std::u16string::npos) break;
    // Looking for the closing bracket of the tag skips attributes such as the style that
    // WriteKmlDescription puts in the key cell.
    size_t gt = d.find(u'>', td);
    if (gt == std::u16string::npos) break;
    size_t end = d.find(u"</td>", gt + 1);
    if (end == std::u16string::npos) break;
    // The key waits in a local until its value cell is found, so a row cut short adds nothing,
    // while the pairs before it stay. A row "<tr><td>A</td><td>1</td></tr>" yields the pair A and
    // 1.
    std::u16string key = DecodeCell(std::u16string_view(d).substr(gt + 1, end - gt - 1));
    size_t td2 = d.find(u"<td", end + 5);
    if (td2 == std::u16string::npos) break;
    size_t gt2 = d.find(u'>', td2);
    if (gt2 == std::u16string::npos) break;
    size_t end2 = d.find(u"</td>", gt2 + 1);
    if (end2 == std::u16string::npos) break;
    m_attrs.emplace_back(std::move(key), DecodeCell(std::u16string_view(d).substr(gt2 + 1, end2 - gt2 - 1)));
    ++pairs;
    // The 5 is the length of "</td>". Moving past it makes every round advance, so the loop ends.
    at = end2 + 5;
  }
  if (!pairs) return 1;
  // d refers to this same string, so it can be cleared only once all cells have been copied out.
  m_strDesc.clear();
  return 2;
}

int DKShape::ParseKmlCoordinates(std::u16string_view text, std::vector<_FPOINT>& points) {
  return ShapeParseKmlCoordinates(text, points);
}

// ---- reading ---------------------------------------------------------------------

namespace {

bool Is(HxXmlReader& r, const char16_t* name) { return ShapeElementIs(r, name, true); }

// When no text can be read, out keeps its value, so a style holds on to its default. ReadHex works
// the same way.
void ReadDouble(HxXmlReader& r, double& out) {
  std::u16string t;
  if (ShapeReadElementText(r, t)) out = HxXmlToDouble(t);
}

void ReadHex(HxXmlReader& r, uint32_t& out) {
  std::u16string t;
  if (ShapeReadElementText(r, t)) out = HxParseHexW(t.c_str(), static_cast<int>(t.size()));
}

// Holds the fields common to all kinds while a placemark is being read, since its kind is known
// only once the coordinates arrive.
struct Scratch : DKShape::DKElm {
  Scratch() : DKElm(0) {}
};

// Copies and does not move, because one placemark may hold several coordinates elements and so
// fill several elements from the same scratch.
template <class T>
void TakeScratch(const Scratch& s, T& e) {
  e.m_strName = s.m_strName;
  e.m_strDesc = s.m_strDesc;
  e.m_attrs = s.m_attrs;
}

}  // namespace

int DKShape::ReadKml(const std::u16string& path) {
  HxXmlReader reader;
  if (!reader.Init() || !reader.Open(path)) return 0;
  return ReadKmlWith(reader);
}

int DKShape::ReadKmlMemory(const void* bytes, size_t count) {
  HxXmlReader reader;
  if (!reader.Init() || !reader.OpenMemory(bytes, count)) return 0;
  return ReadKmlWith(reader);
}

// Styles of an earlier read are dropped, but the elements are not, so what is read is added to the
// present list. Reading stops at the first node that fails and still returns 1, with the elements
// made so far.
int DKShape::ReadKmlWith(HxXmlReader& reader) {
  m_styles.clear();
  for (;;) {
    int type = 0;
    if (reader.ReadNode(&type) != 0) break;
    if (type != HXXML_NODE_ELEMENT) continue;
    if (!reader.GetLocalName()) break;
    if (Is(reader, u"Style")) ReadKmlStyle(reader);
    else if (Is(reader, u"Document")) ReadKmlDocument(reader);
    else if (Is(reader, u"Folder")) ReadKmlFolder(reader);
  }
  // Comes last, so that the layer counts as unmodified whatever the title and the added elements
  // did to the flag.
  SetModified(0);
  return 1;
}

void DKShape::ReadKmlStyle(HxXmlReader& reader) {
  DKStyle s;
  reader.FindAttribute(u"id", s.m_strId);
  const int ended = ShapeReadUntilEnd(reader, u"Style", true, [&] {
    if (Is(reader, u"IconStyle")) {
      ShapeReadUntilEnd(reader, u"IconStyle", true, [&] {
        if (Is(reader, u"href")) ShapeReadElementText(reader, s.m_strHref);
        else if (Is(reader, u"scale")) ReadDouble(reader, s.m_fIconScale);
      });
    } else if (Is(reader, u"LabelStyle")) {
      ShapeReadUntilEnd(reader, u"LabelStyle", true, [&] {
        if (Is(reader, u"color")) ReadHex(reader, s.m_crLabel);
        else if (Is(reader, u"scale")) ReadDouble(reader, s.m_fLabelScale);
      });
    } else if (Is(reader, u"LineStyle")) {
      ShapeReadUntilEnd(reader, u"LineStyle", true, [&] {
        if (Is(reader, u"color")) ReadHex(reader, s.m_crLine);
        else if (Is(reader, u"width")) ReadDouble(reader, s.m_fWidth);
        else if (Is(reader, u"colorB")) ReadHex(reader, s.m_crLineB);
        else if (Is(reader, u"widthB")) ReadDouble(reader, s.m_fWidthB);
      });
    } else if (Is(reader, u"PolyStyle")) {
      ShapeReadUntilEnd(reader, u"PolyStyle", true, [&] {
        if (Is(reader, u"color")) ReadHex(reader, s.m_crPoly);
      });
    }
  });
  // A style counts only if its end was reached, and the first one with a given id wins.
  if (ended) m_styles.emplace(s.m_strId, s);
}

void DKShape::ReadKmlDocument(HxXmlReader& reader) {
  ShapeReadUntilEnd(reader, u"Document", true, [&] {
    if (Is(reader, u"name")) {
      std::u16string title;
      ShapeReadElementText(reader, title);
      SetTitle(title);
    } else if (Is(reader, u"Style")) {
      ReadKmlStyle(reader);
    } else if (Is(reader, u"Folder")) {
      ReadKmlFolder(reader);
    } else if (Is(reader, u"Placemark")) {
      // A placemark directly under Document has no folder name, so its polygon is never marked as
      // a circle.
      ReadKmlPlacemark(reader, nullptr);
    }
  });
}

void DKShape::ReadKmlFolder(HxXmlReader& reader) {
  std::u16string folderName;
  ShapeReadUntilEnd(reader, u"Folder", true, [&] {
    // The name is passed by address and read when a polygon is made, so it must come before the
    // placemark in the folder.
    if (Is(reader, u"name")) ShapeReadElementText(reader, folderName);
    else if (Is(reader, u"Placemark")) ReadKmlPlacemark(reader, &folderName);
  });
}

void DKShape::ReadKmlPlacemark(HxXmlReader& reader, const std::u16string* folderName) {
  Scratch scratch;
  std::u16string styleUrl;
  // Once set, either flag holds for the rest of the placemark and applies to all coordinates that
  // follow.
  bool multi = false, ring = false;
  DKMLine* multiLine = nullptr;
  ShapeReadUntilEnd(reader, u"Placemark", true, [&] {
    if (Is(reader, u"name")) {
      ShapeReadElementText(reader, scratch.m_strName);
    } else if (Is(reader, u"description")) {
      ShapeReadElementText(reader, scratch.m_strDesc, true);
    } else if (Is(reader, u"styleUrl")) {
      ShapeReadElementText(reader, styleUrl);
    } else if (Is(reader, u"MultiGeometry")) {
      multi = true;
    } else if (Is(reader, u"LinearRing")) {
      ring = true;
    } else if (Is(reader, u"coordinates")) {
      std::u16string text;
      ShapeReadElementText(reader, text);
      std::vector<_FPOINT> pts;
      if (!ParseKmlCoordinates(text, pts)) return;
      // Drops the leading "#", so "#TEXT1" looks up "TEXT1". The empty case is kept apart because
      // substr(1) would throw on an empty string.
      const std::u16string id = styleUrl.empty() ? std::u16string() : styleUrl.substr(1);
      auto found = m_styles.find(id);
      // Coordinates without a known style create no element. This is why WriteKml puts all styles
      // ahead of the folders.
      if (found == m_styles.end()) return;
      const DKStyle& s = found->second;
      // Runs for each coordinates element, but a table is cleared from the scratch once parsed, so
      // a later call adds no pair twice.
      scratch.ParseDescTable();
      // The order of these tests decides the kind: a single position is a point even inside a ring
      // or MultiGeometry, and a ring inside a MultiGeometry becomes a part of the multi-line.
      if (pts.size() == 1) {
        auto p = std::make_unique<DKPoint>();
        TakeScratch(scratch, *p);
        p->m_strIcon = s.m_strHref;
        p->m_fIconScale = s.m_fIconScale;
        p->m_crLabel = s.m_crLabel;
        p->m_fLabelScale = s.m_fLabelScale;
        p->m_pt = pts.front();
        AddElement(std::move(p));
      } else if (multi) {
        if (!multiLine) {
          auto m = std::make_unique<DKMLine>();
          TakeScratch(scratch, *m);
          m->m_fWidth = s.m_fWidth;
          m->m_crLine = s.m_crLine;
          m->m_crLineB = s.m_crLineB;
          m->m_fWidthB = s.m_fWidthB;
          // Taken before the move, which leaves m empty. The list holds pointers, so the object
          // stays in place as the list grows and later parts can still be added to it.
          multiLine = m.get();
          AddElement(std::move(m));
        }
        multiLine->m_parts.push_back(std::move(pts));
      } else if (ring) {
        auto g = std::make_unique<DKPolygon>();
        TakeScratch(scratch, *g);
        g->m_fWidth = s.m_fWidth;
        g->m_crLine = s.m_crLine;
        g->m_crFill = s.m_crPoly;
        g->m_pts = std::move(pts);
        g->m_bCircle = folderName && folderName->find(u"CIRCLE") != std::u16string::npos ? 1 : 0;
        AddElement(std::move(g));
      } else {
        auto l = std::make_unique<DKLine>();
        TakeScratch(scratch, *l);
        l->m_crLine = s.m_crLine;
        l->m_fWidth = s.m_fWidth;
        l->m_pts = std::move(pts);
        AddElement(std::move(l));
      }
    }
  });
}

// ---- storage and copies ------------------------------------------------------------

BOOL DKShape::WriteBinary(CFile* file, int* error, HxProgress* progress) { return WriteToStream(file, error, progress); }

BOOL DKShape::LoadFile(const std::u16string& path, int*, HxProgress*) { return ReadKml(path); }

int DKShape::WriteToStream(CFile* target, int*, HxProgress*) {
  return ShapeWriteMember(target, [this](CFile* file) { return WriteKml(file); });
}

int DKShape::ReadEmbedded(CFile* source, uint64_t count, int*, HxProgress*) {
  std::vector<uint8_t> bytes;
  if (!ShapeReadMemberBytes(source, count, bytes)) return 0;
  return ReadKmlMemory(bytes.data(), bytes.size());
}

// The copy is a round trip through KML and holds what that form carries: dead elements are absent,
// the rest come grouped by kind and not in their list order, and coordinates are rounded to the
// written decimals.
std::unique_ptr<DKShape> DKShape::Duplicate(DKShape& source) {
  HxMemFile memory;
  source.WriteKml(&memory);
  auto copy = std::make_unique<DKShape>();
  copy->ReadKmlMemory(memory.GetBufferPtr(), static_cast<size_t>(memory.GetLength()));
  return copy;
}
