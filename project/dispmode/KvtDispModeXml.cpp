// The XML form of a display mode: element "KvtDispMode" with the title, the
// named switches of the mode record, both element switch records, the
// per-layer records (without their mesh-kind members) and the draw order.
#include <cstring>

#include "doc/KvtBaseParser.h"
#include "project/KvtDispMode.h"
#include "style/StyleXml.h"
#include "util/HxWideText.h"
#include "util/HxXmlKit.h"
#include "util/HxXmlValues.h"
#include "util/HxXmlWriter.h"

namespace {

// Names compare without regard to case, which lets the "BackGround" test in OnXmlElement match the
// "Background" element that WriteXmlBody writes.
bool Is(const std::u16string& name, const char16_t* expected) { return HxEqualsNoCase(name, expected); }

// Titles and names are free text and pass through here before they enter markup or an attribute
// value.
std::u16string T(const std::u16string& s) { return HxXmlEscape(s, 1); }

// Calls fn for the direct child elements only. Text and other objects between them are skipped, so
// the cast to an element is valid.
template <class Fn>
void ForChildren(const COXParserElement* e, Fn&& fn) {
  for (int i = 0; i < e->NumObjects(); ++i) {
    const COXParserObject* object = e->GetObject(i);
    if (object && object->IsElement()) fn(static_cast<const COXParserElement*>(object));
  }
}

// The named byte switches of the mode line, by offset in the mode record.
struct ByteName {
  // The attribute name, matched by ReadBytes and also written out by hand in the WriteLine
  // formats; both places must change together.
  const char16_t* name;
  size_t offset;
};
// ReadBytes writes a single byte at each offset, so only members one byte wide belong in this
// table. GridSpace is a point and is read separately.
constexpr ByteName kModeBytes[] = {
    {u"Grid", offsetof(_DISPMODE, Grid)},
    {u"GridCross", offsetof(_DISPMODE, GridCross)},
    {u"GridCoord", offsetof(_DISPMODE, GridCoord)},
    {u"WaLine", offsetof(_DISPMODE, WaLine)},
    {u"Wai", offsetof(_DISPMODE, Wai)},
    {u"BkPicture", offsetof(_DISPMODE, BkPicture)},
    {u"ChukiAlign", offsetof(_DISPMODE, ChukiAlign)},
    {u"BkColor", offsetof(_DISPMODE, BkColor)},
    {u"IndirectDraw", offsetof(_DISPMODE, IndirectDraw)},
    {u"Union", offsetof(_DISPMODE, Union)},
    {u"SemiCoordConv", offsetof(_DISPMODE, SemiCoordConv)},
    {u"HideBpos", offsetof(_DISPMODE, HideBpos)},
    {u"InScreenText", offsetof(_DISPMODE, InScreenText)},
    {u"QuickShape", offsetof(_DISPMODE, QuickShape)},
    {u"BackProject", offsetof(_DISPMODE, BackProject)},
    {u"ScaleBar2", offsetof(_DISPMODE, ScaleBar2)},
    {u"GridAuto", offsetof(_DISPMODE, GridAuto)},
    {u"GridType", offsetof(_DISPMODE, GridType)},
    {u"DrawLayerMode", offsetof(_DISPMODE, DrawLayerMode)},
};
// These offsets are written as numbers and must follow the layout of _DISPFLAGS. Bytes 6, 9, 10,
// 13 and 14 have no name here, so reading leaves them as they were.
constexpr ByteName kFlagBytes[] = {
    {u"ArcLine", 0}, {u"ArcVertex", 1}, {u"ArcArrow", 2}, {u"ArcAttrib", 3}, {u"TNode", 4},
    {u"JNode", 5},   {u"NodeAttrib", 7}, {u"Pnt", 8},      {u"PntAttrib", 11}, {u"PolFill", 12},
    {u"PolAttrib", 15}, {u"Frame", 16},  {u"Image", 17},   {u"ScaleCtrl", 18},
};

// Each attribute named in `names` sets its byte to the value cut to a byte;
// bytes without an attribute keep their values.
template <size_t N>
void ReadBytes(const COXParserElement* e, const ByteName (&names)[N], uint8_t* record) {
  // The loop runs over the table and not over the attributes, so unknown attributes are ignored. A
  // value of 257 is stored as 1, and 256 as 0.
  for (const ByteName& b : names)
    if (const COXAttribute* a = e->FindAttribute(b.name)) record[b.offset] = static_cast<uint8_t>(HxXmlAttrInt(a));
}

// Writes one complete, self-closing element. The same function serves both switch records, so the
// attribute names stay equal to those in kFlagBytes for foreground and background.
void WriteFlags(HxXmlWriter& w, int d, const char16_t* name, const _DISPFLAGS& f) {
  w.WriteLine(d, u"<%s ", name);
  w.WriteLine(d, u"    ArcLine=\"%d\" ArcVertex=\"%d\" ArcArrow=\"%d\" ArcAttrib=\"%d\"", f.ArcLine, f.ArcVertex,
              f.ArcArrow, f.ArcAttrib);
  w.WriteLine(d, u"    TNode=\"%d\" JNode=\"%d\"  NodeAttrib=\"%d\"", f.TNode, f.JNode, f.NodeAttrib);
  w.WriteLine(d, u"    PolFill=\"%d\" PolAttrib=\"%d\"", f.PolFill, f.PolAttrib);
  w.WriteLine(d, u"    Pnt=\"%d\" PntAttrib=\"%d\"", f.Pnt, f.PntAttrib);
  w.WriteLine(d, u"    Frame=\"%d\" Image=\"%d\"  ScaleCtrl=\"%d\" />", f.Frame, f.Image, f.ScaleCtrl);
}

// Field lists in the order of the XML form, with their kind indices.
struct FieldList {
  // The element name, used for writing and for matching on reading.
  const char16_t* name;
  // The index into m_Fields or m_strRender. It differs from the position in the table: arcs come
  // first in the XML but have index 1, and nodes have index 0.
  int kindIndex;
};
constexpr FieldList kFieldLists[] = {{u"ArcField", 1}, {u"NodeField", 0}, {u"PolField", 2}, {u"PntField", 3}};
constexpr FieldList kRenderTitles[] = {
    {u"ArcRenderTitle", 1}, {u"NodeRenderTitle", 0}, {u"PolRenderTitle", 2}, {u"PntRenderTitle", 3}};

// Writes one layer at depth e. The layer ID is not written, so a record read back from XML has
// only its title to tell which layer it belongs to.
void WriteLayerDispMode(HxXmlWriter& w, int e, const LayerDispMode& r) {
  w.WriteLine(e, u"<LayerDispMode>");
  w.WriteLine(e + 1, u"<LayerTitle>%s</LayerTitle>", T(r.m_strTitle).c_str());
  w.WriteLine(e + 1, u"<LayerStatus>%d</LayerStatus>", r.m_nStatus);
  for (const FieldList& t : kRenderTitles)
    w.WriteLine(e + 1, u"<%s>%s</%s>", t.name, T(r.m_strRender[static_cast<size_t>(t.kindIndex)]).c_str(), t.name);
  // The display records are gathered into a flat array first, because the XML helper works on
  // kLayerDispXmlCount styles and not on the layer record. ReadXmlLayerDispMode makes the reverse
  // trip with SetLayerDispStyles.
  LayerDispStyle styles[kLayerDispXmlCount];
  GetLayerDispStyles(r, styles);
  WriteLayerDispsXml(&w, e + 1, styles);
  w.WriteLine(e + 1,
              u"<Flags ImageDisp=\"%d\" ImageDispLevel=\"%d\" PolFillLevel=\"%d\" NoTextAlign=\"%d\" "
              u"TextInScreen=\"%d\" />",
              r.m_BkImage.Disp, r.m_BkImage.Level, r.PolFillLevel, r.NoTextAlign, r.TextInScreen);
  ScaleDispControl::WriteXml(&w, e + 1, r.m_ScaleDispControl);
  // The list elements are written even when a kind has no fields, which gives an empty pair of
  // tags.
  for (const FieldList& list : kFieldLists) {
    w.WriteLine(e + 1, u"<%s>", list.name);
    for (const LayerDispField& f : r.m_Fields[static_cast<size_t>(list.kindIndex)])
      w.WriteLine(e + 2,
                  u"<Field Name=\"%s\" DispKeyF=\"%d\" DispKeyB=\"%d\" RenderKey=\"%d\" RenderSubKey=\"%d\" "
                  u"Type=\"%d\" Order=\"%d\" />",
                  T(f.Name).c_str(), f.DispKeyF, f.DispKeyB, f.RenderKey, f.RenderSubKey, f.Type, f.Order);
    w.WriteLine(e + 1, u"</%s>", list.name);
  }
  w.WriteLine(e, u"</LayerDispMode>");
}

// A missing attribute counts as 0. ReadBytes differs here: it keeps the old value when an
// attribute is absent.
int AttrInt(const COXParserElement* e, const char16_t* name) {
  const COXAttribute* a = e->FindAttribute(name);
  return a ? HxXmlAttrInt(a) : 0;
}

// Appends one field, so the order of the Field elements becomes the order in the list. The four
// keys are cut to a byte, while Type and Order are passed on as read.
void ReadField(const COXParserElement* e, std::vector<LayerDispField>& list) {
  LayerDispField f;
  if (const COXAttribute* a = e->FindAttribute(u"Name")) f.Name = HxXmlAttrText(a);
  f.DispKeyF = static_cast<uint8_t>(AttrInt(e, u"DispKeyF"));
  f.DispKeyB = static_cast<uint8_t>(AttrInt(e, u"DispKeyB"));
  f.RenderKey = static_cast<uint8_t>(AttrInt(e, u"RenderKey"));
  f.RenderSubKey = static_cast<uint8_t>(AttrInt(e, u"RenderSubKey"));
  f.Type = AttrInt(e, u"Type");
  f.Order = AttrInt(e, u"Order");
  list.push_back(std::move(f));
}

}  // namespace

// Writes the complete element and returns FALSE only for a null writer. The order of the parts is
// free for OnXmlElement, which goes by element name.
BOOL KvtDispMode::WriteXmlBody(HxXmlWriter* writer, int d, HxProgress*) {
  if (!writer) return FALSE;
  HxXmlWriter& w = *writer;
  const _DISPMODE& m = m_Mode;
  w.WriteLine(d, u"<KvtDispMode>");
  w.WriteLine(d + 1, u"<Title>%s</Title>", T(m_strTitle).c_str());
  w.WriteLine(d + 1, u"<Mode ");
  w.WriteLine(d + 1,
              u"    Grid=\"%d\" GridCross=\"%d\" GridCoord=\"%d\" WaLine=\"%d\" Wai=\"%d\" BkPicture=\"%d\" "
              u"ChukiAlign=\"%d\"",
              m.Grid, m.GridCross, m.GridCoord, m.WaLine, m.Wai, m.BkPicture, m.ChukiAlign);
  w.WriteLine(d + 1,
              u"    BkColor=\"%d\" IndirectDraw=\"%d\" Union=\"%d\" SemiCoordConv=\"%d\" HideBpos=\"%d\" "
              u"InScreenText=\"%d\" QuickShape=\"%d\" BackProject=\"%d\" ScaleBar2=\"%d\"",
              m.BkColor, m.IndirectDraw, m.Union, m.SemiCoordConv, m.HideBpos, m.InScreenText, m.QuickShape,
              m.BackProject, m.ScaleBar2);
  // Only x and y are written, as text such as "10,20" made by HxDoubleText. The third value comes
  // back as 0 on reading.
  w.WriteLine(d + 1, u"    GridAuto=\"%d\" GridType=\"%d\" GridSpace=\"%s,%s\"", m.GridAuto, m.GridType,
              HxDoubleText(m.GridSpace.x).c_str(), HxDoubleText(m.GridSpace.y).c_str());
  // The start tag ends with ">" and not "/>", because the two switch records follow as children of
  // Mode.
  w.WriteLine(d + 1, u"    DrawLayerMode=\"%d\">", m.DrawLayerMode);
  WriteFlags(w, d + 2, u"Foreground", m.Foreground);
  WriteFlags(w, d + 2, u"Background", m.Background);
  w.WriteLine(d + 1, u"</Mode>");
  // Without layers the whole container is left out, whereas DrawOrder below is written even when
  // empty.
  if (!m_LayerDispModes.empty()) {
    w.WriteLine(d + 1, u"<LayerDispModes>");
    for (const LayerDispMode& r : m_LayerDispModes) WriteLayerDispMode(w, d + 2, r);
    w.WriteLine(d + 1, u"</LayerDispModes>");
  }
  w.WriteLine(d + 1, u"<DrawOrder>");
  // Skip is reduced to 0 or 1 here, so another nonzero value in memory does not survive a round
  // trip.
  for (const _KvtPaintDrawOrder& e : m_DrawOrder) w.WriteLine(d + 2, u"<DOE ID=\"%d\" Skip=\"%d\"/>", e.ID, e.Skip ? 1 : 0);
  w.WriteLine(d + 1, u"</DrawOrder>");
  w.WriteLine(d, u"</KvtDispMode>\r\n");
  return TRUE;
}

// Handles one element by name and returns 1 if it was taken, 0 if not. LayerDispModes is not
// claimed here; its LayerDispMode children are what this method handles. State collects in the
// object over several calls, so nothing is reset at the start.
int KvtDispMode::OnXmlElement(COXParserElement* element, KvtBaseParser* parser) {
  if (!element) return 0;
  const std::u16string& name = element->GetName();
  if (Is(name, u"[Root]")) {
    // The results of the children are ignored, so an unknown element below the root does not stop
    // its siblings from being read.
    ForChildren(element, [&](const COXParserElement* child) {
      OnXmlElement(const_cast<COXParserElement*>(child), parser);
    });
    return 1;
  }
  if (Is(name, u"KvtDispMode")) {
    OnXmlClose(parser);
    return 1;
  }
  if (Is(name, u"Title")) {
    m_strTitle = HxXmlElementText(element);
    return 1;
  }
  if (Is(name, u"Mode")) {
    // Works directly on the bytes of m_Mode. Switches that the element does not name keep the
    // values the object had before.
    ReadBytes(element, kModeBytes, reinterpret_cast<uint8_t*>(&m_Mode));
    if (const COXAttribute* a = element->FindAttribute(u"GridSpace")) {
      // All three values start at 0, so a text with two numbers leaves the third at 0. "10,20"
      // thus gives the point (10, 20, 0), provided the parser fills the first two.
      double v[3] = {0, 0, 0};
      HxParseDouble3(HxXmlAttrText(a), v);
      m_Mode.GridSpace = _FPOINT(v[0], v[1], v[2]);
    }
    // Switch records still attached (not taken on their own) are read here.
    ForChildren(element, [&](const COXParserElement* child) {
      // Only these two names are passed on, so a Title or DrawOrder nested in Mode would not be
      // applied from here.
      if (Is(child->GetName(), u"Foreground") || Is(child->GetName(), u"Background"))
        OnXmlElement(const_cast<COXParserElement*>(child), parser);
    });
    return 1;
  }
  if (Is(name, u"Foreground")) {
    ReadBytes(element, kFlagBytes, reinterpret_cast<uint8_t*>(&m_Mode.Foreground));
    return 1;
  }
  if (Is(name, u"BackGround")) {
    ReadBytes(element, kFlagBytes, reinterpret_cast<uint8_t*>(&m_Mode.Background));
    return 1;
  }
  if (Is(name, u"DrawOrder")) {
    // The element replaces the order as a whole: an empty DrawOrder leaves an empty list, and a
    // document without the element leaves the present order alone.
    m_DrawOrder.clear();
    ForChildren(element, [&](const COXParserElement* child) {
      if (!Is(child->GetName(), u"DOE")) return;
      _KvtPaintDrawOrder e{};
      // IDs are kept in 16 bits, the range that the presence table in CompleteDrawOrder covers.
      e.ID = static_cast<uint16_t>(AttrInt(child, u"ID"));
      e.Skip = static_cast<uint8_t>(AttrInt(child, u"Skip"));
      m_DrawOrder.push_back(e);
    });
    return 1;
  }
  if (Is(name, u"LayerDispMode")) {
    ReadXmlLayerDispMode(parser, element);
    return 1;
  }
  return 0;
}

// Builds one layer record from its children in whatever order they come and appends it. Existing
// records are not cleared or matched by title, so repeated elements give repeated records.
void KvtDispMode::ReadXmlLayerDispMode(KvtBaseParser* parser, const COXParserElement* element) {
  LayerDispMode r;
  LayerDispStyle styles[kLayerDispXmlCount];
  // The styles are loaded from the fresh record first. All of them are stored back at the end, so
  // those without a LayerDisp element keep their defaults and are not overwritten with unset data.
  GetLayerDispStyles(r, styles);
  ForChildren(element, [&](const COXParserElement* c) {
    const std::u16string& n = c->GetName();
    if (Is(n, u"LayerTitle")) {
      r.m_strTitle = HxXmlElementText(c);
    } else if (Is(n, u"LayerStatus")) {
      r.m_nStatus = HxXmlElementInt(c);
    } else if (Is(n, u"LayerDisp")) {
      ReadLayerDispXml(parser, c, styles);
    } else if (Is(n, u"Flags")) {
      // Each attribute is tested on its own, so a Flags element with only some of them leaves the
      // other members at their defaults.
      if (const COXAttribute* a = c->FindAttribute(u"ImageDisp")) r.m_BkImage.Disp = static_cast<BYTE>(HxXmlAttrInt(a));
      if (const COXAttribute* a = c->FindAttribute(u"ImageDispLevel"))
        r.m_BkImage.Level = static_cast<BYTE>(HxXmlAttrInt(a));
      if (const COXAttribute* a = c->FindAttribute(u"PolFillLevel")) r.PolFillLevel = HxXmlAttrInt(a);
      if (const COXAttribute* a = c->FindAttribute(u"NoTextAlign")) r.NoTextAlign = HxXmlAttrInt(a);
      if (const COXAttribute* a = c->FindAttribute(u"TextInScreen")) r.TextInScreen = HxXmlAttrInt(a);
    } else if (Is(n, u"ScaleDispControl")) {
      ScaleDispControl::ReadXml(c, r.m_ScaleDispControl);
    } else {
      // The names left over are looked up in both tables; the render titles and field lists have
      // different names, so at most one entry matches. An unknown name falls through without
      // effect.
      for (const FieldList& t : kRenderTitles)
        if (Is(n, t.name)) r.m_strRender[static_cast<size_t>(t.kindIndex)] = HxXmlElementText(c);
      for (const FieldList& list : kFieldLists) {
        if (!Is(n, list.name)) continue;
        ForChildren(c, [&](const COXParserElement* f) {
          if (Is(f->GetName(), u"Field")) ReadField(f, r.m_Fields[static_cast<size_t>(list.kindIndex)]);
        });
      }
    }
  });
  // This has to wait until all children are read, because each LayerDisp element changes only the
  // local array. Before this call the record still holds its initial display styles.
  SetLayerDispStyles(r, styles);
  m_LayerDispModes.push_back(std::move(r));
}
