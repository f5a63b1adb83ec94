// The XML form of the image catalogue: the exact lines its levels and
// entries write, a round trip of plane, degree and paper entries, and
// elements read with missing, misspelt and unknown attributes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "coord/CoordInfo.h"
#include "tests/wide/WaiTestIo.h"
#include "wide/KvtWai.h"

namespace {

using waitest::Contains;
using waitest::XmlText;

// Checks the catalogue's XML from both sides: the text a filled document writes, and the fields a
// document holds after reading text. XmlEntry gives a zeroed image record with common header
// values; Sample adds frames and paths and appends the records to level 1. The first test looks
// for exact fragments in the written text, the second reads that text into a fresh KvtWai, and the
// third reads hand-written elements with gaps. The expected values are literals, so a change to
// Sample must be carried into the first two tests.
_KvtWaiImage XmlEntry(int type, int we) {
  _KvtWaiImage e;
  // Fields that are not set below stay zero, so no indeterminate bytes reach the written text.
  std::memset(&e, 0, sizeof e);
  e.WE = we;
  // The low bit of WE decides Hide: 3 and 5 give 1, 4 and 6 give 0. The expected Hide="1" of the
  // plane and paper entries rests on this.
  e.Hide = static_cast<uint8_t>(we & 1);
  e.Header.biSize = 40;
  e.Header.biWidth = 1000;
  e.Header.biHeight = 500;
  e.Header.biBitCount = 24;
  e.Frame.CoordType = static_cast<uint8_t>(type);
  return e;
}

// A catalogue of four levels: level 1 holds a plane, a degree and a paper
// entry; levels 0, 2 and 3 are empty.
struct Sample {
  KvtWai wai;
  Sample() {
    while (wai.GetLayerCount() > 4) wai.RemoveLayer(wai.GetLayerCount() - 1, TRUE);
    wai.SetCacheSize(48);
    wai.SetDrawAllLayer(1);
    KvtWaiLayer& l = *wai.GetLayer(1);
    l.SetTitle(u"Sheets & <photos>");
    // Red is the low byte: 0x030201 is written as "1,2,3", and likewise the mask colour 0x0A0B0C
    // as "12,11,10".
    l.m_Color = 0x030201;
    l.m_ColorTP = 0x00FF00;
    l.m_BitMask.BitMask = 0x1F;
    l.m_BitMask.BitMaskC = 0xA0;
    l.m_BitMask.BitMaskColors[3] = 0x0A0B0C;
    l.m_Transparent = 1;
    l.m_TransparentEx = 7;
    l.m_TopLevel = 1;
    l.m_Blend = 1;
    l.m_Alpha = 90;
    l.m_RegResoX = 0.25;
    l.m_RegResoY = 0.5;
    l.m_RegResoUnit = 2;
    l.m_ScaleDispControl = {1, 50000.0f, 1000.0f};
    _KvtWaiImage plane = XmlEntry(1, 3);
    // Only the opposite corners 0 and 2 are set; 1 and 3 stay zero here, and reading the text back
    // fills them in.
    plane.Frame.RectQP[0].x = -1000.5;
    plane.Frame.RectQP[0].y = 2000.25;
    plane.Frame.RectQP[2].x = 1000.5;
    plane.Frame.RectQP[2].y = 2500.25;
    plane.Frame.RectKei = 9;
    plane.Frame.RectScaleDenomi = 2500;
    // The path goes onto the local record through the layer before the append, and the round trip
    // finds it on the entry.
    l.SetImagePath(&plane, u"C:\\maps\\a \"b\".tif");
    l.AppendEntry(plane);
    _KvtWaiImage deg = XmlEntry(2, 4);
    deg.Frame.DegQP[0].x = 139.5;
    deg.Frame.DegQP[0].y = 35.25;
    deg.Frame.DegQP[2].x = 139.75;
    deg.Frame.DegQP[2].y = 35.5;
    // The degree entry's scale is put in RectScaleDenomi; after the round trip it is looked for in
    // DegScaleDenomi.
    deg.Frame.RectScaleDenomi = 25000;
    l.SetImagePath(&deg, u"deg.wnai");
    l.AppendEntry(deg);
    _KvtWaiImage paper = XmlEntry(3, 5);
    paper.Frame.PaperSize.x = 420;
    paper.Frame.PaperSize.y = 297;
    paper.Frame.PaperScaleDenomi = 5000;
    paper.Frame.PaperOrigin.x = 100.5;
    paper.Frame.PaperOrigin.y = 200.5;
    l.SetImagePath(&paper, u"paper.png");
    l.AppendEntry(paper);
    _KvtWaiImage none = XmlEntry(0, 6);  // no frame: no XML form
    l.SetImagePath(&none, u"none.bmp");
    l.AppendEntry(none);
  }
};

}  // namespace

TEST(KvtWaiXml, LinesAsTheFormSaysAndTrailingEmptyLevelsLeftOut) {
  Sample s;
  const std::u16string xml = XmlText(s.wai);
  EXPECT_TRUE(Contains(xml, u"<KvtWai>")) << std::string(xml.begin(), xml.end());
  EXPECT_TRUE(Contains(xml, u"<Cache MB=\"48\" />"));
  EXPECT_TRUE(Contains(xml, u"<Options DrawAllLayer=\"1\" />"));
  EXPECT_TRUE(Contains(xml, u"<Title>Sheets &amp; &lt;photos&gt;</Title>"));
  EXPECT_TRUE(Contains(xml,
                       u"<Flags Hide=\"0\" NoGdiplus=\"0\" RegResoX=\"0.25\" RegResoY=\"0.5\" RegResoUnit=\"2\" "
                       u"Color=\"1,2,3\" BitMask=\"1F\" BitMaskC=\"A0\" Transparent=\"1\" TransparentEx=\"7\" "
                       u"TopLevel=\"1\" ColorTP=\"0,255,0\" Alpha=\"90\" Blend=\"1\" />"));
  EXPECT_TRUE(Contains(xml, u"<BitMaskC3>12,11,10</BitMaskC3>"));
  EXPECT_TRUE(Contains(xml, u"<BitMaskC7>0,0,0</BitMaskC7>"));
  // RC lists y before x: corner 0 at (-1000.5, 2000.25) comes out as "2000.25 -1000.5". PI below
  // does the same with the origin after width, height and scale.
  EXPECT_TRUE(Contains(xml, u"<WAI Path=\"C:\\maps\\a &quot;b&quot;.tif\" CT=\"RECT\" W=\"1000\" H=\"500\" BIT=\"24\" "
                            u"RC=\"2000.25 -1000.5 2500.25 1000.5\" K=\"9\" SC=\"2500\" WE=\"3\" Hide=\"1\"/>"));
  EXPECT_TRUE(Contains(xml, u"CT=\"DEG\""));
  EXPECT_TRUE(Contains(xml, u"<WAI Path=\"paper.png\" CT=\"PAPER\" W=\"1000\" H=\"500\" BIT=\"24\" "
                            u"PI=\"420 297 5000 200.5 100.5\" WE=\"5\" Hide=\"1\"/>"));
  EXPECT_FALSE(Contains(xml, u"none.bmp"));
  // Level 0 (empty, before a filled one) is written; levels 2 and 3 are not.
  size_t levels = 0;
  for (size_t at = xml.find(u"<KvtWaiLayer>"); at != std::u16string::npos; at = xml.find(u"<KvtWaiLayer>", at + 1)) ++levels;
  // The layer tag carries no index, so position alone tells a reader the level. The empty level 0
  // has to be written, or level 1 would be read back as level 0.
  EXPECT_EQ(levels, 2u);
  // Without blending the options line ends after the transparent colour.
  s.wai.GetLayer(1)->m_Blend = 0;
  // Alpha is still 90 but is dropped together with Blend; the two spaces before the slash are part
  // of the expected text.
  EXPECT_TRUE(Contains(XmlText(s.wai), u"ColorTP=\"0,255,0\"  />"));
}

TEST(KvtWaiXml, RoundTripKeepsLevelIndicesAndEveryFrameKind) {
  Sample s;
  KvtWai back;  // holds its configured empty levels, as a project's does
  const int before = back.GetLayerCount();
  // Level 1 is dereferenced below, so the test must stop here when there are fewer levels.
  ASSERT_GE(before, 2);
  waitest::ReadXml(back, XmlText(s.wai));
  // The text holds two levels, and reading them fills levels that exist instead of adding new
  // ones.
  EXPECT_EQ(back.GetLayerCount(), before);
  EXPECT_FALSE(back.IsModified());
  EXPECT_EQ(back.GetCacheSize(), 48);
  EXPECT_EQ(back.GetDrawAllLayer(), 1);
  const KvtWaiLayer& l = *back.GetLayer(1);
  EXPECT_EQ(l.GetTitle(), u"Sheets & <photos>");
  EXPECT_EQ(l.m_Color, 0x030201u);
  EXPECT_EQ(l.m_BitMask.BitMask, 0x1F);
  EXPECT_EQ(l.m_BitMask.BitMaskC, 0xA0);
  EXPECT_EQ(l.m_BitMask.BitMaskColors[3], 0x0A0B0Cu);
  EXPECT_EQ(l.m_TransparentEx, 7);
  EXPECT_EQ(l.m_Alpha, 90);
  EXPECT_EQ(l.m_Blend, 1);
  EXPECT_EQ(l.m_RegResoUnit, 2);
  EXPECT_EQ(l.m_ScaleDispControl.MinDenomi, 50000.0f);
  // Four entries were appended, but the one without a frame was never written. The assertion also
  // guards the three GetImage calls below.
  ASSERT_EQ(l.GetImageCount(), 3);
  const _KvtWaiImage& plane = *l.GetImage(0);
  EXPECT_EQ(std::u16string(l.GetImagePath(&plane)), u"C:\\maps\\a \"b\".tif");
  EXPECT_EQ(plane.Frame.CoordType, 1);
  // The unary plus hands the macro a value, where the bare field would be bound by reference.
  EXPECT_EQ(+plane.Frame.RectQP[0].x, -1000.5);
  EXPECT_EQ(+plane.Frame.RectQP[2].y, 2500.25);
  EXPECT_EQ(+plane.Frame.RectQP[1].y, 2500.25);  // corners 1 and 3 complete the rectangle
  EXPECT_EQ(+plane.Frame.RectQP[3].x, 1000.5);
  // Sample sets no resolution and the WAI element carries none, so it is derived on reading: 1000
  // pixels over the width from -1000.5 to 1000.5, about 0.49975.
  EXPECT_DOUBLE_EQ(+plane.Resolution, 1000.0 / 2001.0);  // pixels over metres
  EXPECT_EQ(plane.Hide, 1);
  const _KvtWaiImage& deg = *l.GetImage(1);
  EXPECT_EQ(deg.Frame.CoordType, 2);
  EXPECT_NEAR(+deg.Frame.DegQP[2].x, 139.75, 1e-9);
  EXPECT_NEAR(+deg.Frame.DegQP[0].y, 35.25, 1e-9);
  EXPECT_EQ(+deg.Frame.DegScaleDenomi, 25000.0);
  const _KvtWaiImage& paper = *l.GetImage(2);
  EXPECT_EQ(paper.Frame.CoordType, 3);
  EXPECT_EQ(+paper.Frame.PaperOrigin.x, 100.5);
  EXPECT_EQ(+paper.Frame.PaperOrigin.y, 200.5);
  EXPECT_EQ(+paper.Frame.PaperScaleDenomi, 5000.0);
  // Written again, the same text.
  EXPECT_EQ(XmlText(back), XmlText(s.wai));
}

TEST(KvtWaiXml, ElementsWithMissingMisspeltAndUnknownAttributes) {
  KvtWai wai;
  waitest::ReadXml(wai,
              u"<KvtWai><Cache/><KvtWaiLayer><Flags Transparet=\"1\" Alpha=\"40\" Bogus=\"9\" Color=\"1 2 3\" "
              u"RegResoUnit=\"1e300\"/><BitMaskC9>1,2,3</BitMaskC9>"
              u"<WAI Path=\"\" CT=\"RECT\" RC=\"1 2 3 4\"/>"
              u"<WAI Path=\"short.tif\" RC=\"1 2 3\"/>"
              u"<WAI Path=\"paper.tif\" PI=\"1 2 3 4\"/></KvtWaiLayer></KvtWai>");
  const KvtWaiLayer& l = *wai.GetLayer(0);
  // The misspelt attribute "Transparet" is read as Transparent.
  EXPECT_EQ(l.m_Transparent, 1);
  EXPECT_EQ(l.m_Alpha, 40);
  // No Blend attribute is given: Alpha alone turns blending on, which fits a writer that leaves
  // Alpha out when blending is off.
  EXPECT_EQ(l.m_Blend, 1);
  // Spaces separate the colour parts as well as the commas the writer uses.
  EXPECT_EQ(l.m_Color, 0x030201u);
  // 1e300 is far beyond an integer's range and ends as 0.
  EXPECT_EQ(l.m_RegResoUnit, 0);
  ASSERT_EQ(l.GetImageCount(), 2);  // the empty path adds nothing
  // Too few tokens: the frame stays the default of a new frame.
  CoordInfo defaults;
  // The default is taken from a new CoordInfo, not a literal, so the test follows a change of that
  // default.
  EXPECT_EQ(l.GetImage(0)->Frame.CoordType, defaults.GetCoordInfo().CoordType);
  // Image 1 is paper.tif, whose element has no BIT attribute: the bit count falls back to 1, and
  // the header size is still filled in.
  EXPECT_EQ(l.GetImage(1)->Header.biBitCount, 1);
  EXPECT_EQ(l.GetImage(1)->Header.biSize, 40u);
}
