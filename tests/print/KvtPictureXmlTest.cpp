// The XML form of pictures, with the losses its stored files have always had.
#include <gtest/gtest.h>

#include <memory>

#include "image/KvtImage.h"
#include "print/KvtPicture.h"
#include "tests/print/PictureTestUtil.h"

namespace {

using namespace picture_test;

// Writes p as XML and reads that text into a new picture. noData affects only the writing side, so
// a later difference shows what the stored text lost.
std::unique_ptr<KvtPicture> RoundTrip(KvtPicture& p, int noData = 0) {
  auto back = std::make_unique<KvtPicture>();
  // Set before the read, so a clear flag afterwards can only come from the read itself.
  back->SetModified(TRUE);
  ReadXmlText(*back, XmlOf(p, noData));
  return back;
}

TEST(KvtPictureXml, TypeNoneWritesNothing) {
  KvtPicture p;
  EXPECT_TRUE(XmlOf(p).empty());
  HxMemFile out;
  HxXmlWriter writer;
  writer.SetFile(&out);
  // The writer has a file here, so the FALSE comes from the picture having no type, not from
  // missing output.
  EXPECT_FALSE(p.WriteXmlBody(&writer, 0, nullptr));
}

TEST(KvtPictureXml, ImagePictureAndItsOptions) {
  KvtPicture p;
  p.SetImage(SmallImage(3, 2), kPicReleaseOld);
  p.SetTitle(u"A <b> & c");
  p.SetStatus(2);
  p.SetLevel(3);
  // Red is the low byte: 0x030201 is written as "1,2,3". Three different values pin the channel
  // order, which the symmetric 0x00FF00 below could not do.
  p.SetImageColor(0x030201);
  p.SetTransparent(1);
  p.SetTransparentEx(17);
  p.SetTpColor(0x00FF00);
  p.SetBitMask(0x0A);
  p.SetAlphaFlag(1);
  p.SetAlpha(40);
  const std::u16string xml = XmlOf(p);
  EXPECT_TRUE(Contains(xml, u"<Title>A &lt;b&gt; &amp; c</Title>"));
  EXPECT_TRUE(Contains(xml, u"<Type>Image</Type>"));
  // Matched as one string, so attribute order and spacing count too. BitMask is hexadecimal, the
  // other numbers decimal, and the alpha flag has no attribute of its own.
  EXPECT_TRUE(Contains(xml, u"<Options ImageColor=\"1,2,3\" Transparent=\"1\" TransparentEx=\"17\" "
                            u"TpColor=\"0,255,0\" BitMask=\"0A\" Alpha=\"40\" />"));
  EXPECT_TRUE(Contains(xml, u"<KvtImage"));
  // The end tag is followed by an empty line.
  EXPECT_TRUE(Contains(xml, u"</KvtPicture>\r\n\r\n"));
  std::unique_ptr<KvtPicture> back = RoundTrip(p);
  EXPECT_EQ(back->GetType(), kPicImage);
  EXPECT_EQ(back->GetTitle(), u"A <b> & c");
  EXPECT_EQ(back->GetStatus(), 2);
  EXPECT_EQ(back->GetLevel(), 3);
  EXPECT_EQ(back->GetImageColor(), 0x030201u);
  EXPECT_EQ(back->GetTransparentEx(), 17u);
  EXPECT_EQ(back->GetTpColor(), 0x00FF00u);
  EXPECT_EQ(back->GetBitMask(), 0x0A);
  // The flag is derived from the stored Alpha of 40.
  EXPECT_EQ(back->IsAlphaOn(), 1);
  EXPECT_EQ(back->GetAlpha(), 40);
  EXPECT_NE(back->GetContent(), nullptr);
  EXPECT_FALSE(back->IsModified());
}

// Alpha alone carries the flag. With the flag off, 255 is written whatever the value, so {0, 40}
// loses its 40. On reading, the flag comes back on for 1, 40 and 254 but off at both ends, 0 and
// 255.
TEST(KvtPictureXml, AlphaFlagCases) {
  struct Case {
    int flag;
    int alpha;
    int written;
    int flagBack;
  } cases[] = {{1, 255, 255, 0}, {1, 0, 0, 0}, {0, 40, 255, 0}, {1, 254, 254, 1}, {1, 1, 1, 1}};
  for (const Case& c : cases) {
    KvtPicture p;
    p.SetKind(kPicImage, kPicReleaseOld);
    p.SetAlphaFlag(c.flag);
    p.SetAlpha(c.alpha);
    EXPECT_TRUE(Contains(XmlOf(p), u"Alpha=\"" + HxU16FromUtf8(std::to_string(c.written)) + u"\""));
    std::unique_ptr<KvtPicture> back = RoundTrip(p);
    EXPECT_EQ(back->GetAlpha(), c.written);
    EXPECT_EQ(back->IsAlphaOn(), c.flagBack) << c.flag << " " << c.alpha;
  }
}

TEST(KvtPictureXml, NoDataLeavesTheContentOut) {
  KvtPicture p;
  p.SetImage(SmallImage(3, 2), kPicReleaseOld);
  const std::u16string xml = XmlOf(p, 1);
  EXPECT_TRUE(Contains(xml, u"<Options"));
  EXPECT_FALSE(Contains(xml, u"<KvtImage"));
  std::unique_ptr<KvtPicture> back = RoundTrip(p, 1);
  EXPECT_EQ(back->GetType(), kPicImage);
  EXPECT_EQ(back->GetContent(), nullptr);
}

TEST(KvtPictureXml, PaletteSlaveReadsBackAsTypeNone) {
  KvtPicture p;
  p.SetKind(kPicPaletteSlave, kPicReleaseOld);
  // The loss happens in writing: KindName gives no text for this kind, although KindFromName knows
  // the name "paletteslave".
  EXPECT_TRUE(Contains(XmlOf(p), u"<Type></Type>"));
  EXPECT_EQ(RoundTrip(p)->GetType(), kPicNone);
}

TEST(KvtPictureXml, TableOptionsLoseTheFillAlpha) {
  KvtPicture p;
  p.SetKind(kPicDb, kPicReleaseOld);
  LOGFONTW font = p.GetFont();
  // A negative height is a character height in pixels. At 96 dpi, 12 * 72 / 96 gives the 9.0
  // points stored, and reading reverses it to -12.
  font.lfHeight = -12;
  p.SetFont(font);
  p.SetFrameWidth(0.75f);
  // Two decimals are kept, so 0.126 returns as 0.13 while 0.75 survives unchanged.
  p.SetLineWidth(0.126f);
  p.SetFill(1);
  p.SetMemFixMode(1);
  const std::u16string xml = XmlOf(p);
  EXPECT_TRUE(Contains(xml, u"FontHeight=\"9.0\""));
  EXPECT_TRUE(Contains(xml, u"\r\n\t         Frame=\"0\" FrameColor"));  // the depth, then nine blanks
  EXPECT_TRUE(Contains(xml, u"FillColor=\"255,255,255\" MemFixMode=\"1\"/>"));
  std::unique_ptr<KvtPicture> back = RoundTrip(p);
  // Only three components are stored, so the top byte reads back as 0.
  EXPECT_EQ(back->GetFillColor(), 0x00FFFFFFu);
  EXPECT_EQ(back->GetFont().lfHeight, -12);
  EXPECT_FLOAT_EQ(back->GetFrameWidth(), 0.75f);
  EXPECT_FLOAT_EQ(back->GetLineWidth(), 0.13f);
  EXPECT_EQ(back->GetMemFixMode(), 1);
  // Writing the read picture again gives the same height, so repeated saving does not make it
  // drift.
  EXPECT_TRUE(Contains(XmlOf(*back), u"FontHeight=\"9.0\""));
}

TEST(KvtPictureXml, ReadingRules) {
  KvtPicture p;
  // Hexadecimal bit mask, low byte kept; a type name in any case.
  ReadXmlText(p, u"<KvtPicture><Type>palette</Type><Options BitMask=\"1FF\" bogus=\"1\"/></KvtPicture>");
  // The unknown attribute is skipped without stopping the read.
  EXPECT_EQ(p.GetType(), kPicPalette);
  EXPECT_EQ(p.GetBitMask(), 0xFF);
  // An element named KvtImage in another case is not image content.
  KvtPicture q;
  ReadXmlText(q, u"<KvtPicture><Type>Image</Type><kvtimage/></KvtPicture>");
  EXPECT_EQ(q.GetType(), kPicImage);
  EXPECT_EQ(q.GetContent(), nullptr);
  // A font height that is no usable number leaves a zero height; a long face name is cut.
  KvtPicture r;
  ReadXmlText(r, u"<KvtPicture><Options FontHeight=\"1e300\" FontName=\"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\"/>"
                 u"</KvtPicture>");
  EXPECT_EQ(r.GetFont().lfHeight, 0);
  // lfFaceName holds 32 units with the terminator, which leaves 31: the 26 letters and "01234".
  EXPECT_EQ(std::u16string(r.GetFont().lfFaceName), u"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234");
  EXPECT_EQ(KvtPicture::KindFromName(u"PALETTESLAVE"), kPicPaletteSlave);
  EXPECT_EQ(KvtPicture::KindFromName(u"nothing"), kPicNone);
  EXPECT_EQ(KvtPicture::KindName(kPicViewport), u"");
}

}  // namespace
