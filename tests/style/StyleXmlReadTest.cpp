// The style element readers: the tolerant reading rules, vector symbols built
// from their segments, layer display records and extended fonts, and a bounded
// random-mutation run that must never crash.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "StyleXmlTestUtil.h"
#include "style/StyleRecords.h"
#include "style/VSymbol.h"

namespace {

// Parses one element and reads it as a pen, expecting success. The document is gone when the pen
// is returned, so nothing in the pen may point into it.
_ARCPEN ReadPen(const std::u16string& xml) {
  ParsedXml doc(xml);
  _ARCPEN pen;
  EXPECT_EQ(ReadArcPenXml(&doc.parser, doc.First(), pen), 1);
  return pen;
}

}  // namespace

// Matching ignores case for attribute names as well as values, and an unquoted value is accepted.
// Only Geometric="1" makes a pen geometric; 2 does not. ROUND adds no bits, so it looks the same
// as leaving the cap or join out.
TEST(StyleXmlRead, PenKeywordsIgnoreCaseAndUnknownOnesLeaveZero) {
  struct Case {
    const char16_t* xml;
    uint32_t style;
  } cases[] = {
      {u"<ArcPen Style=\"dash\"/>", kPenDash},
      {u"<ArcPen style=\"DashDotDot\"/>", kPenDashDotDot},
      {u"<ArcPen Style=\"WAVY\"/>", kPenSolid},
      {u"<ArcPen Geometric=\"1\" EndCap=\"flat\" Join=\"Miter\"/>", kPenGeometric | kPenCapFlat | kPenJoinMiter},
      {u"<ArcPen Geometric=\"2\"/>", 0},
      {u"<ArcPen Geometric=1 EndCap=\"ROUND\" Join=\"ROUND\"/>", kPenGeometric},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadPen(c.xml).Style, c.style) << HxUtf8FromU16(c.xml);
}

// The first number goes into the lowest byte: "255,128,0" is 255 | 128 << 8 = 0x80FF. Missing
// numbers count as 0, a fourth is ignored, and each is cut to its low byte, so 256,257,258 becomes
// 0,1,2. Blanks and tabs separate as well as commas.
TEST(StyleXmlRead, ColoursTakeUpToThreeNumbers) {
  struct Case {
    const char16_t* text;
    COLORREF colour;
  } cases[] = {
      {u"255,128,0", 0x80FF}, {u"255,128", 0x80FF}, {u"255", 0xFF},         {u"1 2\t3", 0x030201},
      {u"256,257,258", 0x020100}, {u"1,2,3,4", 0x030201}, {u"", 0},         {u"red", 0},
  };
  for (const Case& c : cases) {
    std::u16string xml = u"<ArcPen Color=\"" + std::u16string(c.text) + u"\" Color2=\"" + c.text + u"\"/>";
    _ARCPEN pen = ReadPen(xml);
    EXPECT_EQ(pen.Color, c.colour) << HxUtf8FromU16(c.text);
    EXPECT_EQ(pen.Color2, c.colour);
  }
  EXPECT_EQ(ReadPen(u"<ArcPen Color=255/>").Color, 0xFFu);
}

// Values after the twelfth are dropped, since DashStyle has no room for them, and DashCount
// follows the number kept.
TEST(StyleXmlRead, DashStyleKeepsAtMostTwelveValues) {
  _ARCPEN pen = ReadPen(u"<ArcPen><DashStyle>1,2,3,4,5,6,7,8,9,10,11,12,13,14,15</DashStyle></ArcPen>");
  EXPECT_EQ(pen.DashCount, 12);
  EXPECT_FLOAT_EQ(pen.DashStyle[11], 12.0f);
  pen = ReadPen(u"<ArcPen><DashStyle>1.5, 2</DashStyle></ArcPen>");
  EXPECT_EQ(pen.DashCount, 2);
  EXPECT_FLOAT_EQ(pen.DashStyle[0], 1.5f);
}

// Numbers are read as far as they go, so "12abc" is 12, and a value too large for a byte field
// keeps its low byte: 300 becomes 44. Width2 is not mistaken for Width, which stays at 0.35.
TEST(StyleXmlRead, PenAttributesAndCaptionCut) {
  std::u16string longCaption(100, u'字');
  _ARCPEN pen = ReadPen(u"<ArcPen Caption=\"" + longCaption +
                        u"\" Range0=\"-3\" Range1=\"12abc\" Width=\"0.35\" Alpha=\"300\" Line2D=\"7\" Pattern=\"cross\""
                        u" GdiplusFlag=\"1\" Alpha2=\"9\" Gamma=\"2\" AuroraFlag=\"1\" Width2=\"5\"/>");
  EXPECT_EQ(StyleCaptionText(pen.Caption).size(), 63u);
  EXPECT_EQ(pen.Range0, -3);
  EXPECT_EQ(pen.Range1, 12);
  EXPECT_FLOAT_EQ(pen.Width, 0.35f);
  EXPECT_EQ(pen.Alpha, 300 & 0xFF);
  EXPECT_EQ(pen.Line2D, 7);
  EXPECT_EQ(pen.Pattern, kPatternCross);
  EXPECT_EQ(pen.GdiplusFlag, 1);
  EXPECT_EQ(pen.Alpha2, 9);
  EXPECT_EQ(pen.Gamma, 2);
  EXPECT_EQ(pen.AuroraFlag, 1);
  // Escaped captions are decoded.
  EXPECT_EQ(StyleCaptionText(ReadPen(u"<ArcPen Caption=\"a&amp;b\"/>").Caption), u"a&b");
}

// On a plain pen the cap and join of VpatPen are set in VpatFlags and repeated in Style; a
// geometric pen has its own cap and join, so its Style is left alone. Fit goes to VpatFlags only.
TEST(StyleXmlRead, VpatPenCapsReachTheStyleOnlyOfNonGeometricPens) {
  const char16_t* symbol = u"<VSymbol><VPatSegment Type=\"Polyline\"><POS>0,0 1,1</POS></VPatSegment></VSymbol>";
  _ARCPEN plain = ReadPen(u"<ArcPen><VpatPen EndCap=\"FLAT\" Join=\"bevel\" Fit=\"SEGMENT\">" + std::u16string(symbol) +
                          u"</VpatPen></ArcPen>");
  EXPECT_EQ(plain.VpatFlags, kVpatCapFlat | kVpatJoinBevel | kVpatFitSegment | kVpatAttached);
  EXPECT_EQ(plain.Style, kPenCapFlat | kPenJoinBevel);
  EXPECT_TRUE(plain.VSymbol.IsVSymbol());
  // Header, one segment and two points: 56 + 116 + 48 = 220 bytes.
  EXPECT_EQ(plain.VSymbolSize, static_cast<int>(56 + 116 + 2 * 24));

  _ARCPEN geometric = ReadPen(u"<ArcPen Geometric=\"1\"><VpatPen EndCap=\"FLAT\"/></ArcPen>");
  EXPECT_EQ(geometric.VpatFlags, kVpatCapFlat);  // no symbol: no attached bit
  EXPECT_EQ(geometric.Style, kPenGeometric);
}

// Gradient modes are named by their angle, and LinearGradient_135 is read as mode 13. Colour
// 0,0,255 gives 0xFF0000 because blue takes the highest of the three bytes.
TEST(StyleXmlRead, BrushPatternsModesAndExHatch) {
  ParsedXml doc(u"<PolBrush Pattern=\"symbol\" Mode=\"LinearGradient_135\" ExBrush=\"2\" Factor=\"1.5\" SizeFix=\"1\""
                u" AuroraWidth=\"2.25\" Color=\"0,0,255\" ColorTP=\"1,1,1\"><ScaleDispControl Ctrl=\"1\" "
                u"MinDenomi=\"100\" MaxDenomi=\"5\"/></PolBrush>");
  _POLBRUSH brush;
  ReadPolBrushXml(&doc.parser, doc.First(), brush);
  EXPECT_EQ(brush.Pattern, kPatternSymbol);
  EXPECT_EQ(brush.Mode, 13);
  EXPECT_EQ(brush.ExBrush, 2);
  EXPECT_FLOAT_EQ(brush.Factor, 1.5f);
  EXPECT_EQ(brush.SizeFix, 1);
  EXPECT_FLOAT_EQ(brush.AuroraWidth, 2.25f);
  EXPECT_EQ(brush.Color, 0xFF0000u);
  EXPECT_EQ(brush.ScaleDispControl.Ctrl, 1);
  EXPECT_FLOAT_EQ(brush.ScaleDispControl.MinDenomi, 100.0f);

  // Reads into the brush used above, so the pattern left there has to be replaced; 268 is 256 +
  // 12.
  ParsedXml hatch(u"<PolBrush Pattern=\"SOLID\" ExHatch=\"268\"/>");
  ReadPolBrushXml(&hatch.parser, hatch.First(), brush);
  EXPECT_EQ(brush.Pattern, 12);  // the low 8 bits, and the later attribute wins
}

// A Spot with a single number sets x and leaves y at 0; the element is not rejected for it.
TEST(StyleXmlRead, PointPatternSpotAndMissingY) {
  ParsedXml doc(u"<PntPat tpMode=\"2\" Spot=\"1.5\" ExPat=\"4\" Factor=\"0.5\"/>");
  _PNTPAT pattern;
  ReadPntPatXml(&doc.parser, doc.First(), pattern);
  EXPECT_EQ(pattern.tpMode, 2);
  EXPECT_DOUBLE_EQ(pattern.Spot[0], 1.5);
  EXPECT_DOUBLE_EQ(pattern.Spot[1], 0.0);
  EXPECT_EQ(pattern.ExPat, 4);
  EXPECT_FLOAT_EQ(pattern.Factor, 0.5f);
}

// A result of 0 does not mean that the record was left alone: Ctrl becomes 3 and the two missing
// bounds are set to 0, replacing the 5, 1 and 2 from before. A caller that wants to keep old
// values on failure has to read into a temporary.
TEST(StyleXmlRead, ScaleDispControlNeedsAllThreeAttributes) {
  ParsedXml only(u"<ScaleDispControl Ctrl=\"3\"/>");
  ScaleDispControl r{5, 1.0f, 2.0f};
  EXPECT_EQ(ScaleDispControl::ReadXml(only.First(), r), 0);
  EXPECT_EQ(r.Ctrl, 3);
  EXPECT_EQ(r.MinDenomi, 0.0f);
  EXPECT_EQ(r.MaxDenomi, 0.0f);
  ParsedXml all(u"<scaledispcontrol ctrl=\"1\" mindenomi=\"2.5\" maxdenomi=\"1e3\"/>");
  EXPECT_EQ(ScaleDispControl::ReadXml(all.First(), r), 1);
  EXPECT_FLOAT_EQ(r.MaxDenomi, 1000.0f);
}

// ---- vector symbols ----------------------------------------------------------------

TEST(StyleXmlRead, SegmentsWithoutKindOrWithOnePointAreSkipped) {
  // Five segments, of which two survive. The first has one point, the second neither a type nor a
  // circle, the third an unknown type. The fourth is a polygon with the circle mark, and the fifth
  // is kept for its circle mark alone.
  ParsedXml doc(u"<VSymbol Rotation=\"30\" Rect=\"-1,-2,3,4\">"
                u"<VPatSegment Type=\"Polyline\"><POS>1,1</POS></VPatSegment>"
                u"<VPatSegment Circle=\"0\"><POS>0,0 1,1</POS></VPatSegment>"
                u"<VPatSegment Type=\"Star\"><POS>0,0 1,1</POS></VPatSegment>"
                u"<VPatSegment Type=\"Polygon\" Circle=\"1\"><PolBrush Color=\"1,2,3\"/><POS>0,0 1,1 2,0</POS>"
                u"</VPatSegment>"
                u"<VPatSegment Circle=\"1\"><POS>0,0 2,0</POS></VPatSegment>"
                u"</VSymbol>");
  int size = -1;
  // Starts at -1, so a reader that forgot to set the size would be noticed.
  StyleBlock symbol = ReadVSymbolXml(&doc.parser, doc.First(), size);
  ASSERT_TRUE(symbol.IsVSymbol());
  EXPECT_EQ(static_cast<size_t>(size), symbol.Size());
  // Has to hold before the segments are walked, because the steps from one segment to the next
  // rely on the sizes inside the block.
  ASSERT_EQ(VSymbolCheck(symbol.Data(), symbol.Size()), symbol.Size());
  _VSYMBOL head = VSymbolGetHeader(symbol.Data());
  EXPECT_EQ(head.SegCount, 2);
  EXPECT_FLOAT_EQ(head.Rotation, 30.0f);
  EXPECT_EQ(head.Rect.x1, -1.0);
  EXPECT_EQ(head.Rect.y2, 4.0);
  const uint8_t* first = VSymbolFirstSegment(symbol.Data());
  _VPATSEGMENT polygon = VSymbolGetSegment(first);
  // The circle mark 0x10 combined with 2 for the polygon; the fifth segment below has the mark
  // without a type.
  EXPECT_EQ(polygon.Kind, 0x12u);
  EXPECT_EQ(polygon.Count, 3);
  EXPECT_EQ(polygon.Style.Brush.Color, 0x030201u);
  EXPECT_EQ(VSymbolGetPoint(first, 2).x, 2.0);
  // A circle without a type or a style is kept with its kind as read.
  _VPATSEGMENT circle = VSymbolGetSegment(VSymbolNextSegment(first));
  EXPECT_EQ(circle.Kind, 0x10u);
}

// The segment count is not known until the list has been read, so the block has to grow on the way
// and still end without spare bytes. Each segment takes 116 + 20 * 24 = 596 bytes, which makes
// 178856 in all. The blank after the last pair in pos must not count as another point.
TEST(StyleXmlRead, ManySegmentsGrowTheSymbolToItsExactSize) {
  std::u16string xml = u"<VSymbol>";
  std::u16string pos;
  for (int i = 0; i < 20; ++i) pos += HxU16FromUtf8(std::to_string(i) + "," + std::to_string(i * 2) + " ");
  for (int s = 0; s < 300; ++s) xml += u"<VPatSegment Type=\"Polyline\"><ArcPen/><POS>" + pos + u"</POS></VPatSegment>";
  xml += u"</VSymbol>";
  ParsedXml doc(xml);
  int size = 0;
  StyleBlock symbol = ReadVSymbolXml(&doc.parser, doc.First(), size);
  EXPECT_EQ(size, 56 + 300 * 596);
  EXPECT_EQ(symbol.Size(), static_cast<size_t>(size));
  EXPECT_EQ(VSymbolCheck(symbol.Data(), symbol.Size()), symbol.Size());
}

// The name has to match as a whole, not just at its start. The size is set to 0 on this path too,
// so the caller does not keep the old 7.
TEST(StyleXmlRead, ElementOfAnotherNameIsNoSymbol) {
  ParsedXml doc(u"<VSymbols/>");
  int size = 7;
  EXPECT_FALSE(ReadVSymbolXml(&doc.parser, doc.First(), size));
  EXPECT_EQ(size, 0);
}

// ---- layer display records and fonts ---------------------------------------------------

TEST(StyleXmlRead, LayerDispFillsTheRecordOfKindAndBk) {
  // One array takes the records of all kinds; Type and BK choose the entry, here index 5 for "pol"
  // with BK 1. The type is matched without regard to case.
  LayerDispStyle records[kLayerDispXmlCount];
  ParsedXml pol(u"<LayerDisp Type=\"pol\" BK=\"1\"><LDShape>1,2,3,4,5,6,7,8,9</LDShape><LDAttrib>300</LDAttrib>"
                u"<LDOptions Horzontal=\"1\" SizeFix=\"2\" NoGdiplus=\"3\" NoMark=\"4\"/>"
                u"<Font Name=\"Arial\" Height=\"9\" Color=\"1,2,3\"/></LayerDisp>");
  EXPECT_EQ(ReadLayerDispXml(&pol.parser, pol.First(), records), 1);
  const LayerDispStyle& r = records[5];
  EXPECT_EQ(r.Shape[7], 8);
  // 300 is cut to its low byte, 44, and the values missing from the list are 0.
  EXPECT_EQ(r.Attrib[0], 300 & 0xFF);
  EXPECT_EQ(r.Attrib[1], 0);
  EXPECT_EQ(r.NoMark, 4);
  EXPECT_EQ(r.FontColor, 0x030201u);
  EXPECT_EQ(std::u16string(r.Font.lfFaceName), u"Arial");

  // Without BK or with an unknown type there is no entry to choose, so the reader returns 0, and
  // the check on records[2] shows that nothing was stored there.
  ParsedXml noBk(u"<LayerDisp Type=\"ARC\"><LDShape>1</LDShape></LayerDisp>");
  ParsedXml badType(u"<LayerDisp Type=\"MESH\" BK=\"0\"><LDShape>1</LDShape></LayerDisp>");
  EXPECT_EQ(ReadLayerDispXml(&noBk.parser, noBk.First(), records), 0);
  EXPECT_EQ(ReadLayerDispXml(&badType.parser, badType.First(), records), 0);
  EXPECT_EQ(records[2].Shape[0], 0);
}

// Points become pixels by 96 / 72: height 9 gives 12, stored as negative, and width -6 gives 8,
// stored as positive. The colour is an in-out value: without a Color attribute the caller's stays.
TEST(StyleXmlRead, FontExHeightsArePointsAt96Dpi) {
  ParsedXml doc(u"<FontEx Name=\"ＭＳ ゴシック\" Height=\"9\" Width=\"-6\" Weight=\"700\" Italic=\"1\" FontSize=\"1\" "
                u"FontFlag=\"3\" FontHeight=\"2.5\" FontPitch=\"0.25\"/>");
  LOGFONTW font{};
  COLORREF colour = 0x123456;
  FontExInfo ext{};
  EXPECT_EQ(ReadFontExXml(doc.First(), font, colour, ext), 1);
  EXPECT_EQ(font.lfHeight, -12);
  EXPECT_EQ(font.lfWidth, 8);
  EXPECT_EQ(font.lfWeight, 700);
  EXPECT_EQ(font.lfItalic, 1);
  EXPECT_EQ(colour, 0x123456u);  // no Color: unchanged
  EXPECT_EQ(ext.SizeMark, 40);
  EXPECT_EQ(ext.FontFlag, 3);
  EXPECT_EQ(ext.FontHeight, 2.5);
  EXPECT_EQ(std::u16string(font.lfFaceName), u"ＭＳ ゴシック");

  // Neither 1e300 nor nan fits an integer, and converting such a double directly is undefined in
  // C++. The height still has to come out negative.
  ParsedXml huge(u"<FontEx Height=\"1e300\" Width=\"nan\"/>");
  ReadFontExXml(huge.First(), font, colour, ext);
  EXPECT_LT(font.lfHeight, 0);
}

// ---- malformed input --------------------------------------------------------------------

TEST(StyleXmlRead, RandomlyDamagedStyleElementsNeverCrash) {
  // A valid document that holds elements for all the readers called below, including nested
  // symbols and a bitmap reference, so that small damage still gets deep into them.
  const std::string seed =
      "<Styles><ArcPen Caption=\"a&amp;b\" Style=\"DASH\" Geometric=\"1\" Color=\"1,2,3\" Width=\"0.5\">"
      "<DashStyle>1,2,3</DashStyle><VpatPen Factor=\"2\" EndCap=\"FLAT\"><VSymbol Rotation=\"5\" Rect=\"0,0,1,1\">"
      "<VPatSegment Type=\"Polygon\" Circle=\"1\"><PolBrush Pattern=\"CROSS\"/><POS>0,0 1,0 1,1</POS></VPatSegment>"
      "<VPatSegment Type=\"Polyline\"><ArcPen Style=\"DOT\"/><POS>0,0 1,1</POS></VPatSegment></VSymbol></VpatPen>"
      "<ScaleDispControl Ctrl=\"1\" MinDenomi=\"1\" MaxDenomi=\"2\"/></ArcPen>"
      "<PolBrush Pattern=\"SYMBOL\" Mode=\"TRANSPARENT\"><VSymbol><VPatSegment Type=\"Polyline\"><POS>0,0 9,9</POS>"
      "</VPatSegment></VSymbol></PolBrush><PntPat Spot=\"1,2\"><BitmapFile>..\\x.png</BitmapFile></PntPat>"
      "<LayerDisp Type=\"ARC\" BK=\"0\"><LDShape>1,2</LDShape><Font Name=\"x\"/></LayerDisp>"
      "<FontEx Height=\"9\"/></Styles>";
  // The fixed seed repeats the same damage on each run of a build, so a failing round can be
  // reproduced.
  std::mt19937 random(20261217);
  // Characters that matter to the markup, to number lists or to element names; damage made of
  // these is more likely to get past the parser than random bytes.
  const char pieces[] = "<>/=\" ,.-0123456789e&;VSymbolPOS";
  for (int round = 0; round < 1000; ++round) {
    std::string text = seed;
    const int edits = 1 + static_cast<int>(random() % 8);
    // Erasing can use up the text, and the remainder by its size below would then divide by zero.
    for (int k = 0; k < edits && !text.empty(); ++k) {
      const size_t at = random() % text.size();
      switch (random() % 3) {
        // The minus one leaves out the NUL that ends the literal.
        case 0: text[at] = pieces[random() % (sizeof pieces - 1)]; break;
        // Removes up to 12 characters; near the end of the text, erase stops there by itself.
        case 1: text.erase(at, 1 + random() % 12); break;
        default: text.insert(at, std::string(1 + random() % 4, pieces[random() % (sizeof pieces - 1)])); break;
      }
    }
    ParsedXml doc(HxU16FromUtf8(text));
    // The directory does not exist, so a BitmapFile reference finds nothing and the run does not
    // depend on files nearby.
    doc.parser.SetDocPath(u"/nonexistent/doc.xml");
    const COXParserElement* root = doc.First();
    // Damage to the start of the text can leave no root element; such a round has nothing to read.
    if (!root) continue;
    LayerDispStyle records[kLayerDispXmlCount];
    for (int i = 0; i < root->NumObjects(); ++i) {
      // Text between the tags is an object too, and the cast below is valid only for elements.
      if (!root->GetObject(i)->IsElement()) continue;
      const auto* e = static_cast<const COXParserElement*>(root->GetObject(i));
      _ARCPEN pen;
      _POLBRUSH brush;
      _PNTPAT pattern;
      LOGFONTW font{};
      COLORREF colour = 0;
      FontExInfo ext{};
      int size = 0;
      // Each element goes through all the readers whatever its name, so they also meet elements
      // meant for another reader.
      ReadArcPenXml(&doc.parser, e, pen);
      ReadPolBrushXml(&doc.parser, e, brush);
      ReadPntPatXml(&doc.parser, e, pattern);
      StyleBlock symbol = ReadVSymbolXml(&doc.parser, e, size);
      if (symbol) {
        // However damaged the input, a symbol that is returned must be consistent to its last
        // byte, because later code walks it by its own counts.
        ASSERT_EQ(VSymbolCheck(symbol.Data(), symbol.Size()), symbol.Size());
      }
      ReadLayerDispXml(&doc.parser, e, records);
      ReadFontExXml(e, font, colour, ext);
      // The writer below goes through the dashes by this count.
      ASSERT_LE(pen.DashCount, 12);
      // Whatever was read can be written again.
      MemWriter out;
      // Values that survived the damage, and entries still at their defaults, have to pass through
      // the writers as well; the text they produce is not compared.
      WriteArcPenXml(&out.writer, 0, pen);
      WritePolBrushXml(&out.writer, 0, brush);
      WritePntPatXml(&out.writer, 0, pattern);
      WriteVSymbolXml(&out.writer, 0, symbol, 0);
      WriteLayerDispsXml(&out.writer, 0, records);
      WriteFontExXml(&out.writer, 0, font, colour, ext);
    }
  }
}
