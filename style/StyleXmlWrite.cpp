// Writers of the style elements: pens, brushes and point patterns with their
// vector symbols, scale controls, extended fonts, layer display records and
// memos. What they write the readers of StyleXmlRead.cpp take back.
#include <algorithm>
#include <cmath>
#include <vector>

#include "style/StyleRecords.h"
#include "style/StyleXml.h"
#include "style/VPatStyle.h"
#include "style/VSymbol.h"
#include "util/HxFormat.h"
#include "util/HxNumber.h"
#include "util/HxXmlValues.h"
#include "util/HxXmlWriter.h"

namespace {

// Indexed by the low three bits of a pen style, so the order is fixed by the style numbers: 1 is
// DASH, 7 is USERSTYLE.
const char16_t* const kPenStyleTexts[8] = {u"SOLID",      u"DASH", u"DOT",    u"DASHDOT",
                                          u"DASHDOTDOT", u"NULL", u"AURORA", u"USERSTYLE"};
// Indexed directly by the pattern number. Brushes use the table up to kPatternSymbol, pens stop at
// kPatternVertical.
const char16_t* const kPatternTexts[10] = {u"SOLID",     u"BITMAP",    u"BDIAGONAL",  u"CROSS",    u"DIAGCROSS",
                                           u"FDIAGONAL", u"HORIZONTAL", u"VERTICAL", u"HOLLOW", u"SYMBOL"};
const char16_t* const kModeTexts[6] = {u"NONE",          u"TRANSPARENT",       u"PATHGRADIENT",
                                       u"PATHGRADIENT_EC", u"PATHGRADIENT_SURF", u"PATHGRADIENT_SURF_EC"};
// Indexed by mode minus 10, so mode 12 takes entry 2 and is written as LINEARGRADIENT_90.
const int kLinearAngles[8] = {0, 45, 90, 135, 180, 225, 270, 315};

// Captions land inside quoted attribute values, so they are escaped before they reach a format
// string's %s.
std::u16string CaptionText(const char16_t (&caption)[kStyleCaptionUnits]) {
  return HxXmlEscape(std::u16string(StyleCaptionText(caption)));
}

// The option travels in the writer's id map under kStyleXmlNoData; a nonzero value leaves out
// pictures, and the symbols of brushes and point patterns. The element and its attributes are
// still written.
bool NoData(HxXmlWriter* writer) { return writer->GetMappedId(kStyleXmlNoData) != 0; }

void WriteBitmapFile(HxXmlWriter* writer, int depth, const std::u16string& path) {
  // Escaped: a picture path may hold "&" or "<".
  writer->WriteLine(depth, u"<BitmapFile>%s</BitmapFile>", HxXmlEscape(path).c_str());
}

// A positive size, the attached flag and a block that is a vector symbol must all be present; with
// one of them lacking, no VpatPen element is written.
bool HasPenSymbol(const _ARCPEN& pen) {
  return pen.VSymbolSize > 0 && (pen.VpatFlags & kVpatAttached) && pen.VSymbol.IsVSymbol();
}

// Fit, cap and join are separate bit fields of one flag word, each picked out with its own mask. A
// field with an unlisted value gives no attribute. Segment fit with a round cap gives
// Fit="SEGMENT" EndCap="ROUND".
std::u16string VpatPenText(int32_t flags) {
  std::u16string text;
  switch (flags & kVpatFitMask) {
    case kVpatFitSegment: text += u"Fit=\"SEGMENT\""; break;
    case kVpatFitPolyline: text += u"Fit=\"POLYLINE\""; break;
    default: break;
  }
  switch (flags & kVpatCapMask) {
    case kVpatCapRound: text += u" EndCap=\"ROUND\""; break;
    case kVpatCapSquare: text += u" EndCap=\"SQUARE\""; break;
    case kVpatCapFlat: text += u" EndCap=\"FLAT\""; break;
    default: break;
  }
  switch (flags & kVpatJoinMask) {
    case kVpatJoinRound: text += u" Join=\"ROUND\""; break;
    case kVpatJoinBevel: text += u" Join=\"BEVEL\""; break;
    case kVpatJoinMiter: text += u" Join=\"MITER\""; break;
    default: break;
  }
  return text;
}

std::u16string DashText(const _ARCPEN& pen) {
  std::u16string text;
  // The count comes from the record and may exceed the array; the limit keeps the loop inside
  // DashStyle.
  const int n = std::min<int>(pen.DashCount, kMaxDashCount);
  for (int i = 0; i < n; ++i) {
    // The separator goes before each dash but the first: 4, 2 and 1 become "4.00, 2.00, 1.00".
    if (i) text += u", ";
    text += HxFormat(u"%.2f", static_cast<double>(pen.DashStyle[i]));
  }
  return text;
}

}  // namespace

std::u16string PenStyleAttributes(uint32_t flags, int32_t pattern) {
  std::u16string text;
  // Bit 0x8 lies outside the eight named styles. With it set no Style is written, rather than the
  // name that the low three bits alone would pick.
  if (!(flags & 0x8)) text += HxFormat(u"Style=\"%s\"", kPenStyleTexts[flags & 0x7]);
  // Cap, join and pattern are written for geometric pens only, so style 2 without that flag ends
  // here as Style="DOT".
  if (!(flags & kPenGeometric)) return text;
  text += u" Geometric=\"1\"";
  switch (flags & kPenCapMask) {
    case kPenCapRound: text += u" EndCap=\"ROUND\""; break;
    case kPenCapSquare: text += u" EndCap=\"SQUARE\""; break;
    case kPenCapFlat: text += u" EndCap=\"FLAT\""; break;
    default: break;
  }
  switch (flags & kPenJoinMask) {
    case kPenJoinRound: text += u" Join=\"ROUND\""; break;
    case kPenJoinBevel: text += u" Join=\"BEVEL\""; break;
    case kPenJoinMiter: text += u" Join=\"MITER\""; break;
    default: break;
  }
  // The upper bound is lower than for brushes: hollow and symbol have texts in the table but are
  // not written for a pen.
  if (pattern >= 0 && pattern <= kPatternVertical) text += HxFormat(u" Pattern=\"%s\"", kPatternTexts[pattern]);
  return text;
}

// A pattern is written by name, or, between kPatternSymbol and kPatternAurora, as a bare number in
// ExHatch. Pattern 0 with mode 12 gives Pattern="SOLID" Mode="LINEARGRADIENT_90".
std::u16string BrushStyleAttributes(int pattern, int mode) {
  std::u16string text;
  if (pattern >= 0 && pattern <= kPatternSymbol)
    text = HxFormat(u"Pattern=\"%s\"", kPatternTexts[pattern]);
  else if (pattern == kPatternAurora)
    text = u"Pattern=\"AURORA\"";
  else if (pattern > kPatternSymbol && pattern < kPatternAurora)
    text = HxFormat(u" ExHatch=\"%d\"", pattern);
  // Modes 0 to 5 have names and 10 to 17 are gradient angles; other values, such as 7, write no
  // Mode attribute.
  if (mode >= 0 && mode <= 5)
    text += HxFormat(u" Mode=\"%s\"", kModeTexts[mode]);
  else if (mode >= 10 && mode <= 17)
    text += HxFormat(u" Mode=\"LINEARGRADIENT_%d\"", kLinearAngles[mode - 10]);
  return text;
}

// Pens, brushes and point patterns call this for entries at level 0 only. The compact styles
// inside a symbol have no scale control to write.
void ScaleDispControl::WriteXml(HxXmlWriter* writer, int depth, const ScaleDispControl& r) {
  if (!writer) return;
  writer->WriteLine(depth, u"<ScaleDispControl Ctrl=\"%d\" MinDenomi=\"%s\" MaxDenomi=\"%s\"/>", r.Ctrl,
                    HxDoubleText(r.MinDenomi).c_str(), HxDoubleText(r.MaxDenomi).c_str());
}

// ---- pens, brushes, point patterns --------------------------------------------------------

void WriteArcPenXml(HxXmlWriter* writer, int d, const _ARCPEN& pen, int level) {
  // Level is 0 for an entry of a table and higher for a pen inside a vector symbol.
  if (!writer) return;
  // The start tag is spread over four lines and closed by the ">" after GdiplusFlag, so a new
  // attribute has to go in before that line.
  writer->WriteLine(d, u"<ArcPen Caption=\"%s\" Range0=\"%d\" Range1=\"%d\"", CaptionText(pen.Caption).c_str(),
                    pen.Range0, pen.Range1);
  writer->WriteLine(d, u"  %s Color=\"%s\" Width=\"%.2f\"", PenStyleAttributes(pen.Style, pen.Pattern).c_str(),
                    HxColorText(pen.Color).c_str(), static_cast<double>(pen.Width));
  writer->WriteLine(d, u"  Color2=\"%s\" Alpha2=\"%d\" Gamma=\"%d\" AuroraFlag=\"%d\"", HxColorText(pen.Color2).c_str(),
                    pen.Alpha2, pen.Gamma, pen.AuroraFlag);
  writer->WriteLine(d, u"  Alpha=\"%d\" Line2D=\"%d\" GdiplusFlag=\"%d\">", pen.Alpha, pen.Line2D, pen.GdiplusFlag);
  if (pen.DashCount > 0) writer->WriteLine(d + 1, u"<DashStyle>%s</DashStyle>", DashText(pen).c_str());
  // WriteStylePicture is called first and its result, the path, becomes the text of the BitmapFile
  // element.
  if (pen.PatternDib && !NoData(writer))
    WriteBitmapFile(writer, d + 1, WriteStylePicture(writer, pen.PatternDib, u"ArcPenPat"));
  if (HasPenSymbol(pen)) {
    writer->WriteLine(d + 1, u"<VpatPen Factor=\"%s\" FixSize=\"%d\" WidthCtrl=\"%d\" %s>",
                      HxFloatText(pen.Factor).c_str(), pen.FixSize, pen.WidthCtrl, VpatPenText(pen.VpatFlags).c_str());
    // The raised level tells the pens and brushes of the symbol that they are nested, which drops
    // their scale controls. Nesting ends there, as a compact style has no field for a further
    // symbol.
    WriteVSymbolXml(writer, d + 2, pen.VSymbol, level + 1);
    writer->WriteLine(d + 1, u"</VpatPen>");
  }
  if (level <= 0) ScaleDispControl::WriteXml(writer, d + 1, pen.ScaleDispControl);
  writer->WriteLine(d, u"</ArcPen>");
}

void WritePolBrushXml(HxXmlWriter* writer, int d, const _POLBRUSH& brush, int level) {
  // The level limit bounds nesting: a brush deeper than level 3 writes nothing, not even an empty
  // element.
  if (!writer || level > 3) return;
  // Kind 1 is a bitmap and 2 a vector symbol with a nonzero ImageSize; 0 means there is no image
  // to write.
  int kind = brush.Image.IsDib() ? 1 : (brush.Image.IsVSymbol() && brush.ImageSize != 0) ? 2 : 0;
  // The extra bit makes kind differ from both 1 and 2, so an extended brush writes no image: a
  // bitmap gives 0x21 and ends in the last branch below.
  if (brush.ExBrush > 0) kind |= 0x20;
  writer->WriteLine(d, u"<PolBrush Caption=\"%s\" Range0=\"%d\" Range1=\"%d\"", CaptionText(brush.Caption).c_str(),
                    brush.Range0, brush.Range1);
  writer->WriteLine(d, u"  %s Color=\"%s\" ColorTP=\"%s\"", BrushStyleAttributes(brush.Pattern, brush.Mode).c_str(),
                    HxColorText(brush.Color).c_str(), HxColorText(brush.ColorTP).c_str());
  writer->WriteLine(d,
                    u"  Alpha=\"%d\" Alpha2=\"%d\" Gamma=\"%d\" ExBrush=\"%d\" GdiplusFlag=\"%d\" AuroraFlag=\"%d\" "
                    u"AuroraWidth=\"%.2f\"",
                    brush.Alpha, brush.Alpha2, brush.Gamma, brush.ExBrush, brush.GdiplusFlag, brush.AuroraFlag,
                    static_cast<double>(brush.AuroraWidth));
  // The start tag is still open here. Each branch must write exactly one ">" before any child
  // element, and the symbol branch puts Factor and SizeFix in front of it.
  if (NoData(writer)) {
    writer->WriteLine(d, u">");
  } else if (brush.Pattern == kPatternBitmap && kind == 1) {
    writer->WriteLine(d, u">");
    WriteBitmapFile(writer, d + 1, WriteStylePicture(writer, brush.Image, u"PolBrushPat"));
  } else if (brush.Pattern == kPatternSymbol && kind == 2) {
    // Pattern and image must agree: a symbol held by a brush whose pattern is not kPatternSymbol
    // is passed over, and likewise for bitmaps.
    writer->WriteLine(d, u"  Factor=\"%s\" SizeFix=\"%d\">", HxDoubleText(brush.Factor).c_str(), brush.SizeFix);
    WriteVSymbolXml(writer, d + 1, brush.Image, level + 1);
  } else {
    writer->WriteLine(d, u">");
  }
  if (level <= 0) ScaleDispControl::WriteXml(writer, d + 1, brush.ScaleDispControl);
  writer->WriteLine(d, u"</PolBrush>");
}

void WritePntPatXml(HxXmlWriter* writer, int d, const _PNTPAT& pattern, int level) {
  if (!writer) return;
  int kind = 0;
  // A zero ImageSize means no image, whatever the block holds; for brushes that test applies to
  // symbols alone.
  if (pattern.ImageSize != 0) kind = pattern.Image.IsDib() ? 1 : pattern.Image.IsVSymbol() ? 2 : 0;
  // The attributes are gathered in one string because the image kind decides which of them appear.
  // The colour key belongs to bitmaps, the factor to symbols.
  std::u16string text = HxFormat(u"Caption=\"%s\" Range0=\"%d\" Range1=\"%d\"", CaptionText(pattern.Caption).c_str(),
                                 pattern.Range0, pattern.Range1);
  if (kind == 1)
    text += HxFormat(u" tpMode=\"%d\" ColorTP=\"%s\"", pattern.tpMode, HxColorText(pattern.ColorTP).c_str());
  else if (kind == 2)
    text += HxFormat(u" Factor=\"%s\"", HxDoubleText(pattern.Factor).c_str());
  text += HxFormat(u"  Spot=\"%s,%s\"", HxDoubleText(pattern.Spot[0]).c_str(), HxDoubleText(pattern.Spot[1]).c_str());
  text += HxFormat(u"  Alpha=\"%d\" ExPat=\"%d\" GdiplusFlag=\"%d\"", pattern.Alpha, pattern.ExPat,
                   pattern.GdiplusFlag);
  // The text goes in as an argument, not as the format, so a percent sign in a caption is written
  // as it stands.
  writer->WriteLine(d, u"<PntPat %s>", text.c_str());
  // Under the no-data option the attributes above still tell the kind, and only the image is left
  // out. A symbol is written at level 1, so its styles carry no scale controls.
  if (kind == 1 && !NoData(writer))
    WriteBitmapFile(writer, d + 1, WriteStylePicture(writer, pattern.Image, u"PntPat"));
  else if (kind == 2 && !NoData(writer))
    WriteVSymbolXml(writer, d + 1, pattern.Image, 1);
  if (level <= 0) ScaleDispControl::WriteXml(writer, d + 1, pattern.ScaleDispControl);
  writer->WriteLine(d, u"</PntPat>");
}

// ---- vector symbols --------------------------------------------------------------------------

namespace {

// Expands the segment's compact style into a full pen or brush entry, so that the entry writers
// serve symbols too, then writes its points. The address must come from a block that passed
// VSymbolCheck.
void WriteSegmentXml(HxXmlWriter* writer, int d, const uint8_t* at, int level) {
  const _VPATSEGMENT seg = VSymbolGetSegment(at);
  const bool polygon = (seg.Kind & kVPatKindMask) == kVPatPolygon;
  // A segment of neither kind (read from a "Circle" without "Type") is
  // written as a line, which is how it draws.
  writer->WriteLine(d,
                    {polygon, u"<VPatSegment Type=\"Polygon\" Circle=\"%d\">",
                     u"<VPatSegment Type=\"Polyline\" Circle=\"%d\">"},
                    (seg.Kind & kVPatCircle) ? 1 : 0);
  // The kind decides which member of Style is valid, so the brush is read for polygons and the pen
  // for everything else.
  if (polygon) {
    _POLBRUSH brush;
    VPatBrushToPolBrush(seg.Style.Brush, brush);
    WritePolBrushXml(writer, d + 1, brush, level);
  } else {
    _ARCPEN pen;
    VPatPenToArcPen(seg.Style.Pen, pen);
    WriteArcPenXml(writer, d + 1, pen, level);
  }
  // VSymbolCheck has refused negative counts; without that the cast would ask for an enormous
  // vector.
  std::vector<_FPOINT> points(static_cast<size_t>(seg.Count));
  for (int i = 0; i < seg.Count; ++i) points[i] = VSymbolGetPoint(at, i);
  writer->WriteLine(d + 1, u"<POS>");
  writer->WritePointList(d + 2, points.data(), seg.Count);
  writer->WriteLine(d + 1, u"</POS>");
  writer->WriteLine(d, u"</VPatSegment>");
}

}  // namespace

void WriteVSymbolXml(HxXmlWriter* writer, int d, const StyleBlock& symbol, int level) {
  // The check walks every segment against the block's size, which lets the loop below step from
  // one to the next without bounds tests. A block that fails writes nothing at all.
  if (!writer || !VSymbolCheck(symbol.Data(), symbol.Size())) return;
  const _VSYMBOL head = VSymbolGetHeader(symbol.Data());
  writer->WriteLine(d, u"<VSymbol %s>",
                    HxFormat(u" Rotation=\"%s\" Rect=\"%s,%s,%s,%s\"", HxFormatNumber(head.Rotation, 6).c_str(),
                             HxDoubleText(head.Rect.x1).c_str(), HxDoubleText(head.Rect.y1).c_str(),
                             HxDoubleText(head.Rect.x2).c_str(), HxDoubleText(head.Rect.y2).c_str())
                        .c_str());
  const uint8_t* at = VSymbolFirstSegment(symbol.Data());
  // Stepping on reads the count of the segment just written, so even the last step touches only
  // checked bytes.
  for (int i = 0; i < head.SegCount; ++i, at = VSymbolNextSegment(at)) WriteSegmentXml(writer, d + 1, at, level);
  writer->WriteLine(d, u"</VSymbol>");
}

// ---- fonts, layer display records, memos ---------------------------------------------------

void WriteFontExXml(HxXmlWriter* writer, int d, const LOGFONTW& f, COLORREF colour, const FontExInfo& ext) {
  if (!writer) return;
  // The search stops at the NUL or at LF_FACESIZE, so a face name that fills the whole array is
  // still read within bounds.
  std::u16string face(f.lfFaceName, std::find(f.lfFaceName, f.lfFaceName + LF_FACESIZE, u'\0'));
  std::u16string colourText;
  // A colour with its top bit set, such as 0xFFFFFFFF, counts as none and leaves the attribute
  // out. Otherwise red is the lowest byte: 0x00FF8000 becomes "0,128,255".
  if (static_cast<int32_t>(colour) >= 0)
    colourText = HxFormat(u"Color=\"%d,%d,%d\"", static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                          static_cast<int>((colour >> 16) & 0xFF));
  // Height and width are converted from pixels at 96 per inch to points, and the sign is dropped:
  // lfHeight -16 gives 12.00. FontSize is 1 only if SizeMark equals the size of FontExInfo.
  writer->WriteLine(d,
                    u"<FontEx Name=\"%s\" Height=\"%.2f\" Width=\"%.2f\" Escapement=\"%d\" Orientation=\"%d\" "
                    u"Weight=\"%d\" Italic=\"%d\" Underline=\"%d\" %s FontSize=\"%d\" FontFlag=\"%d\" "
                    u"FontHeight=\"%s\" FontWidth=\"%s\" FontPitch=\"%s\"/>",
                    HxXmlEscape(face).c_str(), std::fabs(f.lfHeight * 72.0 / 96.0), std::fabs(f.lfWidth * 72.0 / 96.0),
                    f.lfEscapement, f.lfOrientation, f.lfWeight, f.lfItalic, f.lfUnderline, colourText.c_str(),
                    ext.SizeMark == static_cast<int32_t>(sizeof(FontExInfo)) ? 1 : 0, ext.FontFlag,
                    HxDoubleText(ext.FontHeight).c_str(), HxDoubleText(ext.FontWidth).c_str(),
                    HxDoubleText(ext.FontPitch).c_str());
}

void WriteLayerDispXml(HxXmlWriter* writer, int d, const LayerDispStyle& r) {
  if (!writer) return;
  const BYTE* s = r.Shape;
  const BYTE* a = r.Attrib;
  // The eight bytes are known by position alone, so their order is part of the format.
  writer->WriteLine(d, u"<LDShape>%d,%d,%d,%d,%d,%d,%d,%d</LDShape>", s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7]);
  writer->WriteLine(d, u"<LDAttrib>%d,%d,%d,%d,%d,%d,%d,%d</LDAttrib>", a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
  writer->WriteLine(d, u"<LDOptions Horzontal=\"%d\" SizeFix=\"%d\" NoGdiplus=\"%d\" NoMark=\"%d\"/>", r.Horzontal,
                    r.SizeFix, r.NoGdiplus, r.NoMark);
  writer->WriteFont(d, r.Font, r.FontColor);
}

// Records must point to eight entries, a pair for each of the four types, with the BK 0 entry
// first in each pair.
void WriteLayerDispsXml(HxXmlWriter* writer, int d, const LayerDispStyle* records) {
  if (!writer || !records) return;
  struct Kind {
    const char16_t* name;
    int index;
  };
  // The elements come out in this order, while index gives the type's place in the array, where
  // NODE precedes ARC.
  static const Kind kOrder[4] = {{u"ARC", 1}, {u"NODE", 0}, {u"POL", 2}, {u"PNT", 3}};
  for (const Kind& k : kOrder) {
    for (int bk = 0; bk < 2; ++bk) {
      writer->WriteLine(d, u"<LayerDisp Type=\"%s\" BK=\"%d\">", k.name, bk);
      // ARC with BK 1 is record 2 * 1 + 1 = 3, and POL with BK 0 is record 4.
      WriteLayerDispXml(writer, d + 1, records[2 * k.index + bk]);
      writer->WriteLine(d, u"</LayerDisp>");
    }
  }
}

void WriteMemoElement(HxXmlWriter* writer, int d, const std::u16string& text) {
  if (!writer) return;
  writer->WriteLine(d, u"<Memo>");
  writer->WriteLine(0, u"<!--  Memo Data -->");
  // The memo goes out as a CDATA section, so it is passed on without HxXmlEscape.
  writer->WriteCData(d + 1, text);
  writer->WriteLine(0, u"<!--  Memo Data -->");
  writer->WriteLine(d, u"</Memo>");
}
