// Readers of the style elements: pens, brushes, point patterns, vector
// symbols, scale controls, extended fonts and layer display records. They
// never fail on content: names outside their tables are ignored, numbers
// that do not parse read as 0, and every value is narrowed without overflow.
#include <cmath>
#include <cstring>
#include <limits>

#include "doc/KvtBaseParser.h"
#include "style/StyleRecords.h"
#include "style/StyleXml.h"
#include "style/VPatStyle.h"
#include "style/VSymbolBuilder.h"
#include "util/HxWideText.h"
#include "util/HxXmlValues.h"

namespace {

// One row of a keyword table. The value is already at its bit position in the target word, so a
// match can be OR-ed in without a shift: MITER in kPenJoins is 0x2000, not 2.
struct Keyword {
  const char16_t* text;
  int value;
};

// Element and attribute names match without regard to case, as keywords do, so RANGE0 still fills
// Range0.
bool Is(const std::u16string& name, const char16_t* expected) { return HxEqualsNoCase(name, expected); }

// The value of the attribute's keyword; false (value untouched) outside the table.
template <size_t N>
bool FindKeyword(const COXAttribute* a, const Keyword (&table)[N], int& value) {
  const std::u16string text = HxXmlAttrText(a);
  for (const Keyword& k : table) {
    if (HxEqualsNoCase(text, k.text)) {
      // The output is written only on a match, so the caller's preset value survives an unknown
      // keyword.
      value = k.value;
      return true;
    }
  }
  return false;
}

// Clamps before narrowing, because casting a double outside the float range is undefined. 1e300
// and infinity become the largest float, and NaN stays NaN.
float ToFloat(double x) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (std::isnan(x)) return std::numeric_limits<float>::quiet_NaN();
  return static_cast<float>(x > kMax ? kMax : x < -kMax ? -kMax : x);
}

// Truncates toward zero and saturates, with the range tests ahead of the cast because an
// out-of-range cast is undefined: 13.9 gives 13, 3e9 gives 2147483647. NaN fails every comparison,
// so it needs its own test first.
int32_t TruncToInt(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (x <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(x);
}

// Keeps the low eight bits and so wraps rather than clamps: 255 stays 255, 256 becomes 0, 300
// becomes 44 and -1 becomes 255.
uint8_t ToByte(int v) { return static_cast<uint8_t>(v & 0xFF); }

int Int(const COXAttribute* a) { return HxXmlAttrInt(a); }
double Real(const COXAttribute* a) { return HxXmlAttrDouble(a); }

// Up to three numbers (red, green, blue) separated by blanks, commas, CR, LF
// or TAB; missing ones count as 0 and a fourth is ignored.
COLORREF Colour(const COXAttribute* a) {
  // An attribute already typed as an integer holds a single number, which is taken as red while
  // green and blue stay 0: 255 gives the word 0x000000FF.
  int v[3] = {0, 0, 0};
  if (a->GetType() == COXAttribute::ATTR_INTEGER)
    v[0] = a->GetIntValue();
  else
    HxParseInt3(HxXmlAttrTextRef(a), v);
  return RGB(ToByte(v[0]), ToByte(v[1]), ToByte(v[2]));
}

// Answers null for child objects that are not elements, so callers can walk all objects and skip
// the rest. The static_cast relies on the IsElement test before it.
const COXParserElement* ChildElement(const COXParserElement* e, int i) {
  const COXParserObject* o = e->GetObject(i);
  return o && o->IsElement() ? static_cast<const COXParserElement*>(o) : nullptr;
}

// These numbers equal the kPen* line styles and fit in kPenStyleMask, clear of the cap, join and
// geometric bits they are combined with.
constexpr Keyword kPenStyles[] = {{u"SOLID", 0},    {u"DASH", 1}, {u"DOT", 2},    {u"DASHDOT", 3},
                                  {u"DASHDOTDOT", 4}, {u"NULL", 5}, {u"AURORA", 6}, {u"USERSTYLE", 7}};
constexpr Keyword kPenCaps[] = {{u"ROUND", 0}, {u"SQUARE", 0x100}, {u"FLAT", 0x200}};
constexpr Keyword kPenJoins[] = {{u"ROUND", 0}, {u"BEVEL", 0x1000}, {u"MITER", 0x2000}};
constexpr Keyword kPenPatterns[] = {{u"SOLID", 0},     {u"BITMAP", 1},    {u"BDIAGONAL", 2},  {u"CROSS", 3},
                                    {u"DIAGCROSS", 4}, {u"FDIAGONAL", 5}, {u"HORIZONTAL", 6}, {u"VERTICAL", 7}};
// Covers the named patterns only. Extended hatch numbers have no keyword and arrive through the
// ExHatch attribute instead.
constexpr Keyword kBrushPatterns[] = {{u"SOLID", 0},      {u"BITMAP", 1},   {u"BDIAGONAL", 2}, {u"CROSS", 3},
                                      {u"DIAGCROSS", 4},  {u"FDIAGONAL", 5}, {u"HORIZONTAL", 6}, {u"VERTICAL", 7},
                                      {u"HOLLOW", 8},     {u"SYMBOL", 9},   {u"AURORA", 63}};
// Linear gradient modes rise by one for each 45 degrees, starting at 10, so 135 degrees is 10 +
// 135 / 45 = 13.
constexpr Keyword kBrushModes[] = {
    {u"NONE", 0},               {u"TRANSPARENT", 1},        {u"PATHGRADIENT", 2},
    {u"PATHGRADIENT_EC", 3},    {u"PATHGRADIENT_SURF", 4},  {u"PATHGRADIENT_SURF_EC", 5},
    {u"LINEARGRADIENT_0", 10},  {u"LINEARGRADIENT_45", 11}, {u"LINEARGRADIENT_90", 12},
    {u"LINEARGRADIENT_135", 13}, {u"LINEARGRADIENT_180", 14}, {u"LINEARGRADIENT_225", 15},
    {u"LINEARGRADIENT_270", 16}, {u"LINEARGRADIENT_315", 17}};
// Vector-pattern end caps and joins: (bit of the symbol word, bit of the pen's style word).
constexpr Keyword kVpatCaps[] = {{u"ROUND", 0}, {u"SQUARE", 1}, {u"FLAT", 2}};
// Shifting a cap or join value of these two tables left by 8 gives the matching kPenCap* or
// kPenJoin* bit, which ReadPenSymbol depends on: 0x20 << 8 is 0x2000, kPenJoinMiter.
constexpr Keyword kVpatJoins[] = {{u"ROUND", 0}, {u"BEVEL", 0x10}, {u"MITER", 0x20}};
constexpr Keyword kVpatFits[] = {{u"SEGMENT", 0x100}, {u"POLYLINE", 0x200}};
constexpr Keyword kSegmentTypes[] = {{u"Polyline", 1}, {u"Polygon", 2}};
// The values are the kind part of the record index in ReadLayerDispXml, so their order must agree
// with the layout of the records array.
constexpr Keyword kLayerKinds[] = {{u"NODE", 0}, {u"ARC", 1}, {u"POL", 2}, {u"PNT", 3}};

// Caption, Range0 and Range1, shared by every entry; false for other names.
template <class Entry>
bool ReadEntryHead(const COXAttribute* a, Entry& entry) {
  const std::u16string& name = a->GetName();
  if (Is(name, u"Caption"))
    SetStyleCaption(entry.Caption, HxXmlAttrText(a));
  else if (Is(name, u"Range0"))
    entry.Range0 = Int(a);
  else if (Is(name, u"Range1"))
    entry.Range1 = Int(a);
  else
    return false;
  // True tells the caller that the attribute is used up, so it can go on to the next one without
  // trying its own names.
  return true;
}

void ReadDashes(const COXParserElement* e, _ARCPEN& pen) {
  HxArray<double> values;
  HxParseDoubleList(HxXmlElementTextRef(e), values);
  // The count is cut to the 12 slots of DashStyle before anything is stored. A list of 15 numbers
  // keeps its first 12 with DashCount 12, and an empty list gives DashCount 0.
  const int n = static_cast<int>(std::min<int64_t>(values.GetSize(), kMaxDashCount));
  pen.DashCount = static_cast<uint8_t>(n);
  for (int i = 0; i < n; ++i) pen.DashStyle[i] = ToFloat(values[i]);
}

}  // namespace

// ---- pens -----------------------------------------------------------------------------

static void ReadPenSymbol(KvtBaseParser* parser, const COXParserElement* e, _ARCPEN& pen);

// Attributes are read before children because ReadPenSymbol needs the finished geometric bit in
// Style. A null element leaves a cleared pen. DashByWidth, OverlayOrder, LineOffsetMode and
// AuxValue have no attribute here and keep their zero defaults.
int ReadArcPenXml(KvtBaseParser* parser, const COXParserElement* e, _ARCPEN& pen) {
  pen = _ARCPEN{};
  if (!e) return 1;
  for (int i = 0; i < e->NumAttributes(); ++i) {
    const COXAttribute* a = e->GetAttribute(i);
    const std::u16string& name = a->GetName();
    int v = 0;
    if (ReadEntryHead(a, pen)) continue;
    if (Is(name, u"Style")) {
      // Style, Geometric, EndCap and Join each add their own bits to one word, so they are OR-ed
      // and may come in any order. DASH, Geometric 1, FLAT and MITER give 1 | 0x10000 | 0x200 |
      // 0x2000 = 0x12201.
      if (FindKeyword(a, kPenStyles, v)) pen.Style |= static_cast<uint32_t>(v);
    } else if (Is(name, u"Geometric")) {
      // Only the value 1 sets the bit; other nonzero numbers leave the pen non-geometric.
      if (Int(a) == 1) pen.Style |= kPenGeometric;
    } else if (Is(name, u"EndCap")) {
      if (FindKeyword(a, kPenCaps, v)) pen.Style |= static_cast<uint32_t>(v);
    } else if (Is(name, u"Join")) {
      if (FindKeyword(a, kPenJoins, v)) pen.Style |= static_cast<uint32_t>(v);
    } else if (Is(name, u"Pattern")) {
      if (FindKeyword(a, kPenPatterns, v)) pen.Pattern = v;
    } else if (Is(name, u"Color")) {
      pen.Color = Colour(a);
    } else if (Is(name, u"Width")) {
      pen.Width = ToFloat(Real(a));
    } else if (Is(name, u"Alpha")) {
      pen.Alpha = ToByte(Int(a));
    } else if (Is(name, u"Line2D")) {
      pen.Line2D = Int(a);
    } else if (Is(name, u"GdiplusFlag")) {
      pen.GdiplusFlag = ToByte(Int(a));
    } else if (Is(name, u"Color2")) {
      pen.Color2 = Colour(a);
    } else if (Is(name, u"Alpha2")) {
      pen.Alpha2 = ToByte(Int(a));
    } else if (Is(name, u"Gamma")) {
      pen.Gamma = ToByte(Int(a));
    } else if (Is(name, u"AuroraFlag")) {
      pen.AuroraFlag = ToByte(Int(a));
    }
  }
  for (int i = 0; i < e->NumObjects(); ++i) {
    const COXParserElement* c = ChildElement(e, i);
    if (!c) continue;
    const std::u16string& name = c->GetName();
    if (Is(name, u"DashStyle"))
      ReadDashes(c, pen);
    else if (Is(name, u"BitmapFile"))
      pen.PatternDib = parser->LoadBitmapFile(c);
    else if (Is(name, u"ScaleDispControl"))
      ScaleDispControl::ReadXml(c, pen.ScaleDispControl);
    else if (Is(name, u"VpatPen"))
      ReadPenSymbol(parser, c, pen);
  }
  return 1;
}

// "VpatPen": its symbols first, then its attributes.
static void ReadPenSymbol(KvtBaseParser* parser, const COXParserElement* e, _ARCPEN& pen) {
  for (int i = 0; i < e->NumObjects(); ++i) {
    const COXParserElement* c = ChildElement(e, i);
    // Block and size are replaced together, so with several VSymbol children the last one counts,
    // even when it reads as empty.
    if (c && Is(c->GetName(), u"VSymbol")) pen.VSymbol = ReadVSymbolXml(parser, c, pen.VSymbolSize);
  }
  // A geometric pen keeps the cap and join from its own attributes. For other pens, the pattern's
  // cap and join are also copied into Style below.
  const bool geometric = (pen.Style & kPenGeometric) != 0;
  for (int i = 0; i < e->NumAttributes(); ++i) {
    const COXAttribute* a = e->GetAttribute(i);
    const std::u16string& name = a->GetName();
    int v = 0;
    if (Is(name, u"Factor")) {
      pen.Factor = ToFloat(Real(a));
    } else if (Is(name, u"FixSize")) {
      pen.FixSize = ToByte(Int(a));
    } else if (Is(name, u"WidthCtrl")) {
      pen.WidthCtrl = ToByte(Int(a));
    } else if (Is(name, u"EndCap")) {
      if (FindKeyword(a, kVpatCaps, v)) {
        pen.VpatFlags |= v;
        // Moves the cap from bits 0-3 of the pattern word to bits 8-11 of the style word: FLAT is
        // 2 here and becomes 0x200, kPenCapFlat.
        if (!geometric) pen.Style |= static_cast<uint32_t>(v) << 8;
      }
    } else if (Is(name, u"Join")) {
      if (FindKeyword(a, kVpatJoins, v)) {
        pen.VpatFlags |= v;
        if (!geometric) pen.Style |= static_cast<uint32_t>(v) << 8;
      }
    } else if (Is(name, u"Fit")) {
      if (FindKeyword(a, kVpatFits, v)) pen.VpatFlags |= v;
    }
  }
  // The attached bit comes from the block actually loaded, not from an attribute. A VpatPen
  // without a usable symbol keeps its cap, join and fit bits but is not marked as attached.
  if (pen.VSymbol && pen.VSymbolSize > 0) pen.VpatFlags |= kVpatAttached;
}

// ---- brushes and point patterns -----------------------------------------------------------

namespace {

// The picture children shared by brushes and point patterns.
template <class Entry>
void ReadEntryPicture(KvtBaseParser& parser, const COXParserElement* c, Entry& entry) {
  const std::u16string& name = c->GetName();
  if (Is(name, u"BitmapFile")) {
    entry.Image = parser.LoadBitmapFile(c);
    // Bitmaps and vector symbols share Image, so a later picture child replaces an earlier one,
    // and ImageSize has to follow the block each time.
    entry.ImageSize = static_cast<int32_t>(entry.Image.Size());
  } else if (Is(name, u"VSymbol")) {
    // ReadVSymbolXml sets ImageSize through its reference, and to 0 when it answers an empty
    // block, so size and block stay in step.
    entry.Image = ReadVSymbolXml(&parser, c, entry.ImageSize);
  } else if (Is(name, u"ScaleDispControl")) {
    ScaleDispControl::ReadXml(c, entry.ScaleDispControl);
  }
}

}  // namespace

int ReadPolBrushXml(KvtBaseParser* parser, const COXParserElement* e, _POLBRUSH& brush) {
  brush = _POLBRUSH{};
  if (!e) return 1;
  for (int i = 0; i < e->NumAttributes(); ++i) {
    const COXAttribute* a = e->GetAttribute(i);
    const std::u16string& name = a->GetName();
    int v = 0;
    if (ReadEntryHead(a, brush)) continue;
    if (Is(name, u"Pattern")) {
      if (FindKeyword(a, kBrushPatterns, v)) brush.Pattern = ToByte(v);
    } else if (Is(name, u"ExHatch")) {
      // ExHatch writes the same field as Pattern, so whichever attribute comes later in the
      // element wins. An unknown Pattern keyword changes nothing and cannot undo an ExHatch read
      // before it.
      brush.Pattern = ToByte(Int(a));
    } else if (Is(name, u"Mode")) {
      if (FindKeyword(a, kBrushModes, v)) brush.Mode = ToByte(v);
    } else if (Is(name, u"Color")) {
      brush.Color = Colour(a);
    } else if (Is(name, u"ColorTP")) {
      brush.ColorTP = Colour(a);
    } else if (Is(name, u"Alpha")) {
      brush.Alpha = ToByte(Int(a));
    } else if (Is(name, u"Alpha2")) {
      brush.Alpha2 = ToByte(Int(a));
    } else if (Is(name, u"Gamma")) {
      brush.Gamma = ToByte(Int(a));
    } else if (Is(name, u"ExBrush")) {
      brush.ExBrush = Int(a);
    } else if (Is(name, u"SizeFix")) {
      brush.SizeFix = ToByte(Int(a));
    } else if (Is(name, u"Factor")) {
      brush.Factor = ToFloat(Real(a));
    } else if (Is(name, u"GdiplusFlag")) {
      brush.GdiplusFlag = ToByte(Int(a));
    } else if (Is(name, u"AuroraFlag")) {
      brush.AuroraFlag = ToByte(Int(a));
    } else if (Is(name, u"AuroraWidth")) {
      brush.AuroraWidth = ToFloat(Real(a));
    }
  }
  // The parser is dereferenced for each child element, so it must not be null once the brush has
  // any.
  for (int i = 0; i < e->NumObjects(); ++i)
    if (const COXParserElement* c = ChildElement(e, i)) ReadEntryPicture(*parser, c, brush);
  return 1;
}

// Works like ReadPolBrushXml: clear, attributes, then the shared picture children. Factor2,
// OverlayOrder and RecolorFlags have no attribute here and stay 0.
int ReadPntPatXml(KvtBaseParser* parser, const COXParserElement* e, _PNTPAT& pattern) {
  pattern = _PNTPAT{};
  if (!e) return 1;
  for (int i = 0; i < e->NumAttributes(); ++i) {
    const COXAttribute* a = e->GetAttribute(i);
    const std::u16string& name = a->GetName();
    if (ReadEntryHead(a, pattern)) continue;
    if (Is(name, u"tpMode")) {
      pattern.tpMode = Int(a);
    } else if (Is(name, u"ColorTP")) {
      pattern.ColorTP = Colour(a);
    } else if (Is(name, u"Spot")) {
      // An attribute typed as an integer gives only x, and y stays 0: 12 reads as the hot spot
      // (12, 0).
      double spot[2] = {0.0, 0.0};
      if (a->GetType() == COXAttribute::ATTR_INTEGER)
        spot[0] = a->GetIntValue();
      else
        HxParseDouble2(HxXmlAttrTextRef(a), spot);
      pattern.Spot[0] = spot[0];
      pattern.Spot[1] = spot[1];
    } else if (Is(name, u"Alpha")) {
      pattern.Alpha = ToByte(Int(a));
    } else if (Is(name, u"ExPat")) {
      pattern.ExPat = Int(a);
    } else if (Is(name, u"Factor")) {
      pattern.Factor = ToFloat(Real(a));
    } else if (Is(name, u"GdiplusFlag")) {
      pattern.GdiplusFlag = ToByte(Int(a));
    }
  }
  for (int i = 0; i < e->NumObjects(); ++i)
    if (const COXParserElement* c = ChildElement(e, i)) ReadEntryPicture(*parser, c, pattern);
  return 1;
}

// ---- vector symbols -----------------------------------------------------------------------

namespace {

// One VPatSegment as read: its kind word, style and points.
struct SegmentRead {
  // The kind word alone decides whether pen or brush is used; the other one stays at its defaults
  // or is ignored.
  uint32_t kind = 0;
  _ARCPEN pen;
  _POLBRUSH brush;
  HxArray<_FPOINT> points;
};

// Combines the type and circle bits into one word. The result 0 means that neither was given, and
// the caller then drops the segment.
uint32_t SegmentKind(const COXParserElement* e) {
  uint32_t kind = 0;
  for (int i = 0; i < e->NumAttributes(); ++i) {
    const COXAttribute* a = e->GetAttribute(i);
    int v = 0;
    if (Is(a->GetName(), u"Type")) {
      if (FindKeyword(a, kSegmentTypes, v)) kind |= static_cast<uint32_t>(v);
    } else if (Is(a->GetName(), u"Circle")) {
      if (Int(a) != 0) kind |= kVPatCircle;
    }
  }
  return kind;
}

}  // namespace

// Appends the segments to a builder one by one, then patches their kind words in the finished
// bytes. Size is cleared first and set only at the end, so each early return pairs an empty block
// with size 0.
StyleBlock ReadVSymbolXml(KvtBaseParser* parser, const COXParserElement* e, int& size) {
  size = 0;
  if (!e || !Is(e->GetName(), u"VSymbol")) return {};
  VSymbolBuilder builder;
  for (int i = 0; i < e->NumAttributes(); ++i) {
    const COXAttribute* a = e->GetAttribute(i);
    if (Is(a->GetName(), u"Rotation")) {
      builder.SetRotation(ToFloat(Real(a)));
    } else if (Is(a->GetName(), u"Rect")) {
      HxArray<_FPOINT> corners;
      HxXmlAttrPoints(a, corners);
      // Two corners are required; with fewer, SetRect is not called, and points after the second
      // are ignored.
      if (corners.GetSize() >= 2) builder.SetRect(_FRECT(corners[0].x, corners[0].y, corners[1].x, corners[1].y));
    }
  }
  // The builder writes kinds 1 and 2 (with the circle bit); the kind word as
  // read (say 0x10 alone, or 3) is put back once the block is complete.
  std::vector<std::pair<size_t, uint32_t>> kinds;
  for (int i = 0; i < e->NumObjects(); ++i) {
    const COXParserElement* c = ChildElement(e, i);
    if (!c || !Is(c->GetName(), u"VPatSegment")) continue;
    SegmentRead seg;
    seg.kind = SegmentKind(c);
    // Tested before the children are read, so a segment with neither a known Type nor a nonzero
    // Circle is skipped even if it holds a pen or brush.
    if (seg.kind == 0) continue;
    for (int j = 0; j < c->NumObjects(); ++j) {
      const COXParserElement* s = ChildElement(c, j);
      if (!s) continue;
      if (Is(s->GetName(), u"PolBrush")) {
        ReadPolBrushXml(parser, s, seg.brush);
        // The style child overrides the declared Type, and the bits outside kVPatKindMask are
        // kept. A segment of Type Polyline with a PolBrush child becomes a polygon; if both style
        // children occur, the later one decides.
        seg.kind = (seg.kind & ~kVPatKindMask) | kVPatPolygon;
      } else if (Is(s->GetName(), u"ArcPen")) {
        ReadArcPenXml(parser, s, seg.pen);
        seg.kind = (seg.kind & ~kVPatKindMask) | kVPatLine;
      } else if (Is(s->GetName(), u"POS")) {
        HxXmlElementPoints(s, seg.points);
      }
    }
    // The array counts in 64 bits while the builder is given an int, so the count is capped
    // instead of wrapping negative.
    const int n = static_cast<int>(std::min<int64_t>(seg.points.GetSize(), std::numeric_limits<int>::max()));
    if (n < 2) continue;
    for (int k = 0; k < n; ++k) seg.points[k].z = 0.0;
    // Must be taken before the segment is added: the current length is where its kind word will
    // start. An offset is kept rather than a pointer because the buffer can move as it grows.
    const size_t at = builder.Bytes().size();
    const bool circle = (seg.kind & kVPatCircle) != 0;
    bool added;
    // Kinds other than exactly polygon go to the line branch, including a circle without a Type or
    // style child, which is then added with a default pen.
    if ((seg.kind & kVPatKindMask) == kVPatPolygon) {
      _VPATBRUSH compact{};
      PolBrushToVPatBrush(seg.brush, compact);
      added = builder.AddPolygon(compact, seg.points.GetData(), n, circle);
    } else {
      _VPATPEN compact{};
      ArcPenToVPatPen(seg.pen, compact);
      added = builder.AddLine(compact, seg.points.GetData(), n, circle);
    }
    // One refused segment discards the whole symbol, not just that segment. Size is still 0, so a
    // pen being read does not get kVpatAttached.
    if (!added) return {};
    kinds.emplace_back(at, seg.kind);
  }
  std::vector<uint8_t> bytes = builder.Take();
  // Copied bytewise because the offset into a byte buffer carries no alignment guarantee for a
  // 32-bit word.
  for (const auto& [at, kind] : kinds) std::memcpy(bytes.data() + at, &kind, sizeof kind);
  size = static_cast<int>(bytes.size());
  return StyleBlock::Adopt(std::move(bytes));
}

// ---- scale control, fonts and layer display records ------------------------------------

int ScaleDispControl::ReadXml(const COXParserElement* e, ScaleDispControl& record) {
  // Answers 1 only when all three attributes were present, tracked as bits 1, 2 and 4. Ctrl and
  // MaxDenomi alone give 5 and answer 0, yet the values read stay in the record. The style readers
  // here ignore the answer.
  record = ScaleDispControl{};
  if (!e) return 0;
  int seen = 0;
  for (int i = 0; i < e->NumAttributes(); ++i) {
    const COXAttribute* a = e->GetAttribute(i);
    if (Is(a->GetName(), u"Ctrl")) {
      record.Ctrl = Int(a);
      seen |= 1;
    } else if (Is(a->GetName(), u"MinDenomi")) {
      record.MinDenomi = ToFloat(Real(a));
      seen |= 2;
    } else if (Is(a->GetName(), u"MaxDenomi")) {
      record.MaxDenomi = ToFloat(Real(a));
      seen |= 4;
    }
  }
  return seen == 7 ? 1 : 0;
}

int ReadFontExXml(const COXParserElement* e, LOGFONTW& font, COLORREF& colour, FontExInfo& ext) {
  // Starting from the default GUI font means that attributes missing from the element keep usable
  // values.
  font = HxXmlDefaultGuiFont();
  ext = FontExInfo{};
  if (!e) return 1;
  for (int i = 0; i < e->NumAttributes(); ++i) {
    const COXAttribute* a = e->GetAttribute(i);
    const std::u16string& name = a->GetName();
    if (Is(name, u"Name")) {
      const std::u16string face = HxXmlAttrText(a);
      // The whole name is cleared first and at most LF_FACESIZE - 1 units are copied, so the
      // default face leaves no tail and the name always ends in NUL.
      std::memset(font.lfFaceName, 0, sizeof font.lfFaceName);
      for (size_t k = 0; k < face.size() && k < LF_FACESIZE - 1; ++k) font.lfFaceName[k] = face[k];
    } else if (Is(name, u"Height")) {
      // Points become pixels by 96 / 72, and the minus sign asks LOGFONT for character height: 12
      // gives -16, and 10 gives 13.33, stored as -13. Any sign in the file is dropped by fabs,
      // which also keeps the saturated result safe to negate.
      font.lfHeight = -TruncToInt(std::fabs(Real(a) * 96.0 / 72.0));
    } else if (Is(name, u"Width")) {
      font.lfWidth = TruncToInt(std::fabs(Real(a) * 96.0 / 72.0));
    } else if (Is(name, u"Escapement")) {
      font.lfEscapement = Int(a);
    } else if (Is(name, u"Orientation")) {
      font.lfOrientation = Int(a);
    } else if (Is(name, u"Weight")) {
      font.lfWeight = Int(a);
    } else if (Is(name, u"Italic")) {
      font.lfItalic = ToByte(Int(a));
    } else if (Is(name, u"Underline")) {
      font.lfUnderline = ToByte(Int(a));
    } else if (Is(name, u"Color")) {
      colour = Colour(a);
    } else if (Is(name, u"FontSize")) {
      // The attribute acts as a switch: any nonzero number stores the structure size, 40, as the
      // mark.
      ext.SizeMark = Int(a) != 0 ? static_cast<int32_t>(sizeof(FontExInfo)) : 0;
    } else if (Is(name, u"FontFlag")) {
      ext.FontFlag = Int(a);
    } else if (Is(name, u"FontHeight")) {
      // Kept as read, without the pixel conversion applied to Height.
      ext.FontHeight = Real(a);
    } else if (Is(name, u"FontWidth")) {
      ext.FontWidth = Real(a);
    } else if (Is(name, u"FontPitch")) {
      ext.FontPitch = Real(a);
    }
  }
  return 1;
}

namespace {

void ReadBytes(const COXParserElement* e, BYTE (&out)[8]) {
  // Values past the eighth are ignored, and a shorter list leaves the remaining bytes of the array
  // as they were.
  HxArray<int> values;
  HxXmlElementIntList(e, values);
  for (int64_t i = 0; i < values.GetSize() && i < 8; ++i) out[i] = ToByte(values[i]);
}

void ReadLayerDispOptions(const COXParserElement* e, LayerDispStyle& r) {
  for (int i = 0; i < e->NumAttributes(); ++i) {
    const COXAttribute* a = e->GetAttribute(i);
    const std::u16string& name = a->GetName();
    if (Is(name, u"Horzontal"))
      r.Horzontal = ToByte(Int(a));
    else if (Is(name, u"SizeFix"))
      r.SizeFix = ToByte(Int(a));
    else if (Is(name, u"NoGdiplus"))
      r.NoGdiplus = ToByte(Int(a));
    else if (Is(name, u"NoMark"))
      r.NoMark = ToByte(Int(a));
  }
}

}  // namespace

// All checks come before the first write, so a rejected element changes nothing. Unlike the entry
// readers, this one does not clear the record: whatever the element leaves out keeps its earlier
// value.
int ReadLayerDispXml(KvtBaseParser*, const COXParserElement* e, LayerDispStyle* records) {
  if (!e || !records || !Is(e->GetName(), u"LayerDisp")) return 0;
  const COXAttribute* type = e->FindAttribute(u"Type");
  const COXAttribute* bk = e->FindAttribute(u"BK");
  int kind = -1;
  if (!type || !bk || !FindKeyword(type, kLayerKinds, kind)) return 0;
  // Any nonzero BK counts as 1, so the index stays within 0 to 7 and records must hold
  // kLayerDispXmlCount entries. POL with BK 1 goes to 2 * 2 + 1 = 5.
  LayerDispStyle& r = records[2 * kind + (Int(bk) != 0 ? 1 : 0)];
  for (int i = 0; i < e->NumObjects(); ++i) {
    const COXParserElement* c = ChildElement(e, i);
    if (!c) continue;
    const std::u16string& name = c->GetName();
    if (Is(name, u"LDShape"))
      ReadBytes(c, r.Shape);
    else if (Is(name, u"LDAttrib"))
      ReadBytes(c, r.Attrib);
    else if (Is(name, u"LDOptions"))
      ReadLayerDispOptions(c, r);
    else if (Is(name, u"Font"))
      HxXmlReadFont(c, r.Font, r.FontColor);
  }
  return 1;
}
