// The XML form of a style table (element "RenderParams", ".kvpex" files) and
// saving by extension.
#include <string>
#include <vector>

#include "doc/KvtBaseParser.h"
#include "style/RenderParams.h"
#include "style/StyleXml.h"
#include "util/HxArray.h"
#include "util/HxFormat.h"
#include "util/HxPath.h"
#include "util/HxWideText.h"
#include "util/HxXmlValues.h"
#include "util/HxXmlWriter.h"

namespace {

// Reads and writes a style table as XML. While reading, OnXmlElement takes one element at a time,
// adds pens, brushes and patterns to their tables, and passes the legend settings to
// ReadPaletteWindowXml. WriteXmlBody and WritePaletteWindowXml produce the same element and
// attribute names, so a name changed on one side has to change on the other. Palette ids travel as
// text such as Pen(3), built by IdText and parsed by ParseIdPiece. Save picks this form or another
// by the file extension.
struct IdKind {
  const char16_t* name;
  int32_t bit;
};
// In this order a piece of an id list is matched (case-sensitive).
constexpr IdKind kIdKinds[] = {{u"Pen", kPaletteIdPen},
                               {u"Brush", kPaletteIdBrush},
                               {u"PntPat", kPaletteIdPntPat},
                               {u"ArcArrow", kPaletteIdArrow},
                               {u"TextBox", kPaletteIdTextBox}};

// Element and attribute names match in any case, unlike the kind names inside an id list.
bool Is(const std::u16string& name, const char16_t* expected) { return HxEqualsNoCase(name, expected); }

// The ids one piece of an IDList text names ("Pen(3)", "PntPat[2]", ...).
void ParseIdPiece(const std::u16string& piece, std::vector<int32_t>& ids) {
  for (const IdKind& kind : kIdKinds) {
    const std::u16string name = kind.name;
    // The piece has to begin with the name. No name in the table is the start of another, so a
    // piece adds at most one id although the loop runs on.
    if (piece.compare(0, name.size(), name) != 0) continue;
    const std::u16string rest = piece.substr(name.size());
    const size_t start = rest.find_first_not_of(u" ()[]");
    if (start == std::u16string::npos) continue;
    // For "Pen(3)" the rest is "(3)", start is 1 and end is 2, which leaves "3". Without a closing
    // bracket the token runs to the end of the piece.
    const size_t end = rest.find_first_of(u" ()[]", start);
    const std::u16string token = rest.substr(start, end == std::u16string::npos ? end : end - start);
    const std::string narrow(token.begin(), token.end());
    char* stop = nullptr;
    const long index = std::strtol(narrow.c_str(), &stop, 10);
    // No digits were found, as in "Pen(x)", so the piece adds nothing.
    if (stop == narrow.c_str()) continue;
    // The mask keeps a large or negative number from changing the kind bits.
    ids.push_back(kind.bit | (static_cast<int32_t>(index) & kPaletteIdIndexMask));
  }
}

// The reverse of ParseIdPiece. An unknown kind gives an empty text, which the writer drops.
std::u16string IdText(int32_t id) {
  for (const IdKind& kind : kIdKinds)
    if ((id & kPaletteIdKindMask) == kind.bit) return HxFormat(u"%s(%d)", kind.name, id & kPaletteIdIndexMask);
  return {};
}

int AttrInt(const COXParserElement* e, int i) { return HxXmlAttrInt(e->GetAttribute(i)); }

}  // namespace

void RenderParams::OnXmlStart(COXParserElement*, KvtBaseParser*) {}
void RenderParams::OnXmlEnd(COXParserElement*, KvtBaseParser*) {}
// Clears the modified flag at the end of reading, so that a table just loaded does not count as
// edited.
void RenderParams::OnXmlClose(KvtBaseParser*) { SetModified(FALSE); }

// Returns 1 when the element was taken and 0 when it is not one of this table's, or stands outside
// the list it belongs in.
int RenderParams::OnXmlElement(COXParserElement* element, KvtBaseParser* parser) {
  if (!element || element->GetName().empty()) return 0;
  const std::u16string& name = element->GetName();
  // Without a parser the surrounding element is unknown, so this is false and no entry is added.
  auto inside = [parser](const char16_t* outer) { return parser && parser->IsInElement(outer, 1); };
  if (Is(name, u"RenderParams")) {
    OnXmlClose(parser);
    return 1;
  }
  if (Is(name, u"Title")) {
    m_strTitle = HxXmlElementText(element);
    return 1;
  }
  if (Is(name, u"ArcPen") && inside(u"ArcPens")) {
    _ARCPEN pen;
    ReadArcPenXml(parser, element, pen);
    AddArcPens(&pen, 1, 1);
    return 1;
  }
  if (Is(name, u"PolBrush") && inside(u"PolBrushes")) {
    _POLBRUSH brush;
    ReadPolBrushXml(parser, element, brush);
    AddPolBrushes(&brush, 1, 1);
    return 1;
  }
  if (Is(name, u"PntPat")) {
    // Point patterns, arrows and text boxes all use the element PntPat; only the list around it
    // tells which table it goes to. The value -1 marks a PntPat outside all three.
    const PntPatTable table = inside(u"PntPats")     ? PntPatTable::PntPats
                              : inside(u"ArcArrows") ? PntPatTable::ArcArrows
                              : inside(u"TextBoxes") ? PntPatTable::TextBoxes
                                                     : static_cast<PntPatTable>(-1);
    if (table == static_cast<PntPatTable>(-1)) return 0;
    _PNTPAT pat;
    ReadPntPatXml(parser, element, pat);
    AddEntries(table, &pat, 1, 1);
    return 1;
  }
  if (!Is(name, u"PaletteWindow")) return 0;
  ReadPaletteWindowXml(element);
  return 1;
}

// Overwrites only what the element names: a setting whose attribute or child is absent keeps its
// current value.
void RenderParams::ReadPaletteWindowXml(const COXParserElement* element) {
  PaletteWindow& w = m_PaletteWindow;
  for (int i = 0; i < element->NumObjects(); ++i) {
    const COXParserObject* object = element->GetObject(i);
    // Text and other objects between the child elements are passed over.
    if (!object || !object->IsElement()) continue;
    const auto* e = static_cast<const COXParserElement*>(object);
    const std::u16string& name = e->GetName();
    if (Is(name, u"IDList")) {
      // An IDList replaces the old list. Its ids are not checked against the tables here;
      // LayoutPalette skips those that find no entry.
      m_PaletteIds.clear();
      CStringArray pieces;
      HxXmlElementStrings(e, pieces);
      for (int k = 0; k < pieces.GetSize(); ++k) ParseIdPiece(pieces[k], m_PaletteIds);
    } else if (Is(name, u"ColumnWidth")) {
      HxArray<int> widths;
      HxXmlElementIntList(e, widths);
      for (int k = 0; k < widths.GetSize(); ++k) m_ColumnWidths.push_back(widths[k]);
    } else if (Is(name, u"Mode")) {
      // Each row ties an attribute name to the member it fills. Since w is a reference, the values
      // go straight into m_PaletteWindow.
      struct Field {
        const char16_t* name;
        int32_t* value;
      } ints[] = {{u"ArcPen", &w.ArcPen}, {u"PolBrush", &w.PolBrush}, {u"PntPat", &w.PntPat},
                  {u"ArcArrow", &w.ArcArrow}, {u"TextBox", &w.TextBox}, {u"Caption", &w.Caption},
                  {u"Range", &w.Range}, {u"Dan", &w.Dan}, {u"Retsu", &w.Retsu},
                  {u"StretchText", &w.StretchText}};
      // The Hide switches are single bytes and need their own list: writing them through an
      // int32_t pointer would spill over the members next to them.
      struct ByteField {
        const char16_t* name;
        uint8_t* value;
      } bytes[] = {{u"HideNullPen", &w.HideNullPen}, {u"HideNullBrush", &w.HideNullBrush},
                   {u"HideNullPat", &w.HideNullPat}, {u"HideDefPen", &w.HideDefPen},
                   {u"HideDefBrush", &w.HideDefBrush}, {u"HideDefPat", &w.HideDefPat}};
      for (int a = 0; a < e->NumAttributes(); ++a) {
        const std::u16string& attr = e->GetAttribute(a)->GetName();
        for (const Field& f : ints)
          if (Is(attr, f.name)) *f.value = AttrInt(e, a);
        for (const ByteField& f : bytes)
          if (Is(attr, f.name)) *f.value = static_cast<uint8_t>(AttrInt(e, a) & 0xFF);
      }
    } else if (Is(name, u"Font")) {
      // The font reader works on a COLORREF while the window holds an int32_t, so the colour goes
      // through a local. It starts from the current colour, which stays if the reader leaves it
      // alone.
      COLORREF colour = static_cast<COLORREF>(w.FontColor);
      HxXmlReadFont(e, w.Font, colour);
      w.FontColor = static_cast<int32_t>(colour);
    } else if (Is(name, u"Frame")) {
      for (int a = 0; a < e->NumAttributes(); ++a) {
        const std::u16string& attr = e->GetAttribute(a)->GetName();
        if (Is(attr, u"Title")) w.FrameTitle = AttrInt(e, a);
        if (Is(attr, u"Frame")) w.Frame = AttrInt(e, a);
        if (Is(attr, u"PolFrame")) w.PolFrame = AttrInt(e, a);
        if (Is(attr, u"FrameWidth")) w.FrameWidth = HxXmlAttrDouble(e->GetAttribute(a));
        if (Is(attr, u"PolFrameWidth")) w.PolFrameWidth = HxXmlAttrDouble(e->GetAttribute(a));
      }
    } else if (Is(name, u"Window")) {
      struct Field {
        const char16_t* name;
        int32_t* value;
      } ints[] = {{u"NoFrame", &w.NoFrame}, {u"X", &w.X}, {u"Y", &w.Y},
                  {u"Width", &w.Width}, {u"Height", &w.Height}, {u"Zoom", &w.Zoom}};
      for (int a = 0; a < e->NumAttributes(); ++a)
        for (const Field& f : ints)
          if (Is(e->GetAttribute(a)->GetName(), f.name)) *f.value = AttrInt(e, a);
    }
  }
}

// The parameter d is the nesting depth of the root element; children are written at d + 1 and
// entries at d + 2. Returns FALSE only without a writer.
BOOL RenderParams::WriteXmlBody(HxXmlWriter* writer, int d, HxProgress*) {
  if (!writer) return FALSE;
  // With SysPal set, only the pens, brushes and point patterns are written: no title, arrows, text
  // boxes or legend settings.
  const int sysPal = writer->GetMappedId(u"SysPal") != 0 ? 1 : 0;
  const bool noData = writer->GetMappedId(kStyleXmlNoData) != 0;
  writer->WriteLine(d, u"<RenderParams>");
  // The title is free text, so it is escaped to keep its characters from being read as markup.
  if (!sysPal) writer->WriteLine(d + 1, u"<Title>%s</Title>", HxXmlEscape(m_strTitle, 1).c_str());
  // Generic in the table and the entry writer because the record types differ. An empty table
  // writes no element at all.
  auto writeTable = [&](const char16_t* tag, const auto& table, auto writeEntry) {
    if (table.empty()) return;
    writer->WriteLine(d + 1, u"<%s>", tag);
    for (const auto& e : table) writeEntry(writer, d + 2, e.Record);
    writer->WriteLine(d + 1, u"</%s>", tag);
  };
  writeTable(u"ArcPens", m_ArcPens, [sysPal](HxXmlWriter* w, int depth, const _ARCPEN& r) { WriteArcPenXml(w, depth, r, sysPal); });
  writeTable(u"PolBrushes", m_PolBrushes,
             [sysPal](HxXmlWriter* w, int depth, const _POLBRUSH& r) { WritePolBrushXml(w, depth, r, sysPal); });
  writeTable(u"PntPats", m_PntPats,
             [sysPal](HxXmlWriter* w, int depth, const _PNTPAT& r) { WritePntPatXml(w, depth, r, sysPal); });
  // This early way out has to close the root element itself.
  if (sysPal) {
    writer->WriteLine(d, u"</RenderParams>");
    return TRUE;
  }
  auto plain = [](HxXmlWriter* w, int depth, const _PNTPAT& r) { WritePntPatXml(w, depth, r, 0); };
  // Both tables go out through the point pattern writer, so the enclosing tag is what lets
  // OnXmlElement send the entries back to the right table.
  writeTable(u"ArcArrows", m_ArcArrows, plain);
  writeTable(u"TextBoxes", m_TextBoxes, plain);
  if (writer->GetMappedId(u"Picture") != 0) CoordInfo::WriteXml(*writer, d + 1);
  writer->WriteLine(d + 1, u"<PaletteWindow>");
  // With the no-data setting the PaletteWindow element is still written, but empty, and reading it
  // back changes no setting.
  if (!noData) WritePaletteWindowXml(writer, d + 2);
  writer->WriteLine(d + 1, u"</PaletteWindow>");
  writer->WriteLine(d, u"</RenderParams>");
  return TRUE;
}

void RenderParams::WritePaletteWindowXml(HxXmlWriter* writer, int d) const {
  const PaletteWindow& w = m_PaletteWindow;
  // An empty list writes no IDList, and a reader then keeps whatever ids it already has.
  if (!m_PaletteIds.empty()) {
    std::vector<std::u16string> texts;
    for (int32_t id : m_PaletteIds) {
      std::u16string text = IdText(id);
      if (!text.empty()) texts.push_back(std::move(text));
    }
    writer->WriteLine(d, u"<IDList>");
    writer->WriteStringList(d + 1, texts);
    writer->WriteLine(d, u"</IDList>");
  }
  if (!m_ColumnWidths.empty()) {
    writer->WriteLine(d, u"<ColumnWidth>");
    writer->WriteIntList(d + 1, m_ColumnWidths.data(), static_cast<int>(m_ColumnWidths.size()));
    writer->WriteLine(d, u"</ColumnWidth>");
  }
  // The Mode tag is spread over several lines and closed only by the one with the HideDef
  // attributes, so nothing may be written in between.
  writer->WriteLine(d, u"<Mode ArcPen=\"%d\" PolBrush=\"%d\" PntPat=\"%d\" ArcArrow=\"%d\" TextBox=\"%d\"", w.ArcPen,
                    w.PolBrush, w.PntPat, w.ArcArrow, w.TextBox);
  writer->WriteLine(d, u"      Caption=\"%d\" Range=\"%d\"", w.Caption, w.Range);
  writer->WriteLine(d, u"      Dan=\"%d\" Retsu=\"%d\"", w.Dan, w.Retsu);
  writer->WriteLine(d, u"      StretchText=\"%d\"", w.StretchText);
  writer->WriteLine(d, u"      HideNullPen=\"%d\" HideNullBrush=\"%d\" HideNullPat=\"%d\"", w.HideNullPen,
                    w.HideNullBrush, w.HideNullPat);
  writer->WriteLine(d, u"      HideDefPen=\"%d\" HideDefBrush=\"%d\" HideDefPat=\"%d\" />", w.HideDefPen,
                    w.HideDefBrush, w.HideDefPat);
  writer->WriteFont(d, w.Font, static_cast<COLORREF>(w.FontColor));
  // The two widths are doubles and are turned into text first, which is why they use %s among the
  // %d fields.
  writer->WriteLine(d,
                    u"<Frame Title=\"%d\" Frame=\"%d\" PolFrame=\"%d\" FrameWidth=\"%s\" PolFrameWidth=\"%s\" />",
                    w.FrameTitle, w.Frame, w.PolFrame, HxDoubleText(w.FrameWidth).c_str(),
                    HxDoubleText(w.PolFrameWidth).c_str());
  writer->WriteLine(d, u"<Window NoFrame=\"%d\" X=\"%d\" Y=\"%d\" Width=\"%d\" Height=\"%d\" Zoom=\"%d\" />",
                    w.NoFrame, w.X, w.Y, w.Width, w.Height, w.Zoom);
}

// The extension is compared in any case: .htm and .html are refused with FALSE and *error left as
// it was, .kvpex is written as XML, and everything else, a path without extension included, goes
// to KvtBase::Save.
BOOL RenderParams::Save(const std::u16string& path, int* error, HxProgress* progress) {
  const HxPathParts parts(path.c_str());
  const std::u16string ext = parts.Extension();
  if (HxEqualsNoCase(ext, u".htm") || HxEqualsNoCase(ext, u".html")) return FALSE;
  if (HxEqualsNoCase(ext, u".kvpex")) return SaveXml(path, error, progress);
  return KvtBase::Save(path, error, progress);
}
