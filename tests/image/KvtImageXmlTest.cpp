// KvtImage's XML form: round trips of every depth with everything an image
// carries, libxml2 as the judge of the written document, and damaged
// elements refused with 1003 leaving the image as it was.
#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <cstring>
#include <string>

#include "../util/HxTestDir.h"
#include "image/KvtImage.h"

namespace {

// An image of the depth with a position pattern in every byte of its rows,
// a mask, control points, reference points, a rotation, a frame and a
// transparent colour.
void XmlTestImage(KvtImage& img, int bits) {
  // A fatal assertion leaves only this helper, not the test that called it, so the caller goes on
  // with whatever image it has.
  ASSERT_EQ(KvtImage::Create(&img, 13, 7, bits, 0, nullptr, 0), 1);
  BYTE* p = KvtImage::GetBits(&img);
  const int rowBytes = KvtImage::GetRowBytes(&img);
  // The value depends on both row and byte and wraps at 256: row 1 starts at 31, and byte 2 of
  // that row is 45. Moved or swapped rows therefore show up in a byte compare.
  for (int y = 0; y < 7; ++y)
    for (int i = 0; i < rowBytes; ++i) p[y * rowBytes + i] = static_cast<BYTE>(y * 31 + i * 7);
  // The angle brackets, ampersand and quotes are markup in XML, so the title survives only if it
  // is escaped on writing and unescaped on reading.
  img.SetTitle(u"Sheet <7> & \"quotes\"");
  KvtImage::SetResolution(&img, 300);
  img.SetRotation(0.25);
  // The low byte is FE and the third FF, so a colour read back with these two exchanged would not
  // compare equal.
  img.SetTransparentColor(0x00FF00FE);
  img.SetJpegQuality(88);
  img.SetCoordType(1);
  // The frame is 130 by 70 for 13 by 7 pixels, 10 units to a pixel. The fractions .5 and .25 are
  // exact in binary, which lets the test compare with plain equality.
  img.SetBounds(_FRECT(1000.5, 2000.25, 1130.5, 2070.25));
  const size_t maskBytes = KvtImage::MaskBytes(13, 7);
  auto* mask = static_cast<BYTE*>(std::malloc(maskBytes));
  for (size_t i = 0; i < maskBytes; ++i) mask[i] = static_cast<BYTE>(0xA5 ^ i);
  KvtImage::SetMask(&img, mask);
  img.SetRefPoint(2, _LPOINT{3, 4, 5});
  _BPOS cp{};
  cp.Used = 1;
  cp.P = {1.5, 2.5, 0};
  cp.R = {100.125, 200.375, 7};
  cp.W = 0.5;
  KvtImage::ResetControlPoints(&img);
  img.AppendControlPoint(cp);
}

}  // namespace

TEST(KvtImageXml, EveryDepthComesBackWhole) {
  HxTestDir dir;
  // At a width of 13 the low depths end inside a byte: 13 bits at depth 1, six and a half bytes at
  // depth 4.
  for (int bits : {1, 4, 8, 16, 24, 32, 48, 64}) {
    SCOPED_TRACE(bits);
    KvtImage img;
    XmlTestImage(img, bits);
    const std::u16string path = dir.WPath("image" + std::to_string(bits) + ".naiex");
    int error = -1;
    ASSERT_TRUE(img.Save(path, &error)) << error;
    // An independent parser goes first, so a malformed document fails here and not as a loader
    // error. The tree belongs to the caller until xmlFreeDoc.
    xmlDocPtr doc = xmlReadFile(dir.Path("image" + std::to_string(bits) + ".naiex").c_str(), nullptr, XML_PARSE_NONET);
    ASSERT_NE(doc, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(xmlDocGetRootElement(doc)->name), "KvtImage");
    xmlFreeDoc(doc);

    KvtImage back;
    ASSERT_TRUE(back.LoadFile(path, &error)) << error;
    EXPECT_EQ(back.GetWidth(), 13);
    EXPECT_EQ(KvtImage::GetHeight(&back), 7);
    EXPECT_EQ(back.GetBitCount(), bits);
    // This has to be fatal: the next compare reads img's number of entries, 4 bytes each, from
    // both palettes.
    ASSERT_EQ(back.GetColorCount(), img.GetColorCount());
    EXPECT_EQ(std::memcmp(back.GetPalette(), img.GetPalette(), 4 * static_cast<size_t>(img.GetColorCount())), 0);
    // Whole rows are compared, including any bytes after the last pixel, which the helper filled
    // too.
    EXPECT_EQ(std::memcmp(KvtImage::GetBits(&back), KvtImage::GetBits(&img),
                          static_cast<size_t>(KvtImage::GetRowBytes(&img)) * 7),
              0);
    ASSERT_NE(KvtImage::GetMask(&back), nullptr);
    EXPECT_EQ(std::memcmp(KvtImage::GetMask(&back), KvtImage::GetMask(&img), KvtImage::MaskBytes(13, 7)), 0);
    EXPECT_EQ(back.GetTitle(), img.GetTitle());
    EXPECT_EQ(back.GetResolution(), 300);
    EXPECT_EQ(KvtImage::GetDib(&back)->biXPelsPerMeter, KvtImage::GetDib(&img)->biXPelsPerMeter);
    EXPECT_EQ(back.GetRotation(), 0.25);
    EXPECT_EQ(back.HasTransparentColor(), 1);
    EXPECT_EQ(back.GetTransparentColor(), 0x00FF00FEu);
    EXPECT_EQ(back.GetJpegQuality(), 88);
    _FRECT bounds;
    back.GetBounds(bounds);
    EXPECT_EQ(bounds.x1, 1000.5);
    EXPECT_EQ(bounds.y2, 2070.25);
    EXPECT_EQ(back.GetRefPointFlag(2), 1);
    EXPECT_EQ(back.m_RefPoint[2].z, 5);
    ASSERT_EQ(back.GetControlPointCount(), img.GetControlPointCount());
    // Control points are compared as raw memory, so every double in them must come back bit for
    // bit; a rounded decimal would fail.
    EXPECT_EQ(std::memcmp(back.ControlPointData(), img.ControlPointData(),
                          sizeof(_BPOS) * static_cast<size_t>(img.GetControlPointCount())),
              0);
  }
}

TEST(KvtImageXml, DamagedElementsAreRefusedAndChangeNothing) {
  HxTestDir dir;
  KvtImage good;
  XmlTestImage(good, 8);
  ASSERT_TRUE(good.Save(dir.WPath("good.naiex")));
  const std::string text = dir.Read("good.naiex");
  // Changes the first match only. A missing match is reported, as otherwise the case would load an
  // undamaged document. The check is not fatal because a lambda that returns a value cannot use
  // ASSERT.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string t = text;
    const size_t at = t.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) t.replace(at, from.size(), to);
    return t;
  };
  const size_t pixelsAt = text.find("<Pixels");
  const size_t pixelsEnd = text.find("</Pixels>");
  ASSERT_NE(pixelsAt, std::string::npos);
  // Width 17 is chosen because bitmap rows are padded to 4 bytes: at 8 bits, 13 pixels take 16
  // bytes and 17 take 20, so the stored rows no longer fit. Width 14 would still give 16. The 9
  // added to pixelsEnd is the length of the closing tag.
  struct Case {
    const char* name;
    std::string xml;
  } cases[] = {
      {"no layout", replaced("Layout=\"1\"", "Layout=\"0\"")},
      {"width 0 with height", replaced("Width=\"13\"", "Width=\"0\"")},
      {"width past the cap", replaced("Width=\"13\"", "Width=\"1000001\"")},
      {"a depth of 7", replaced("Bits=\"8\"", "Bits=\"7\"")},
      {"rows of another width", replaced("Width=\"13\"", "Width=\"17\"")},
      {"no pixels", text.substr(0, pixelsAt) + text.substr(pixelsEnd + 9)},
      {"undecodable pixels", text.substr(0, text.find('>', pixelsAt) + 1) + "!!!!" + text.substr(pixelsEnd)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write("bad.naiex", c.xml);
    KvtImage img;
    // The target has 24 bits and the file 8, so a refused load that had already replaced the
    // bitmap would show in the bit count.
    XmlTestImage(img, 24);
    int error = 0;
    EXPECT_FALSE(img.LoadFile(dir.WPath("bad.naiex"), &error));
    EXPECT_EQ(error, 1003);
    EXPECT_EQ(img.GetBitCount(), 24);
    EXPECT_EQ(img.GetWidth(), 13);
  }
  // Not XML at all.
  dir.Write("bad.naiex", "\x89PNG not xml");
  KvtImage img;
  int error = 0;
  EXPECT_FALSE(img.LoadFile(dir.WPath("bad.naiex"), &error));
  // Here any nonzero code will do; 1003 is required only for the damaged elements above.
  EXPECT_NE(error, 0);
}

// Having no bitmap is no error: the image saves, loads and keeps its title, and the loaded one has
// a null header.
TEST(KvtImageXml, EmptyImageRoundTrips) {
  HxTestDir dir;
  KvtImage empty;
  empty.SetTitle(u"nothing yet");
  ASSERT_TRUE(empty.Save(dir.WPath("empty.naiex")));
  KvtImage back;
  int error = 0;
  ASSERT_TRUE(back.LoadFile(dir.WPath("empty.naiex"), &error)) << error;
  EXPECT_EQ(KvtImage::GetDib(&back), nullptr);
  EXPECT_EQ(back.GetTitle(), u"nothing yet");
}

// A document written by hand from the layout (nibble blob text, nothing compressed).
TEST(KvtImageXml, HandWrittenDocumentReads) {
  // A fixed text tests the reader without Save, so a mistake that writer and reader share cannot
  // cancel out as it could in a round trip.
  HxTestDir dir;
  dir.Write("hand.naiex", R"(<?xml version="1.0" encoding="UTF-8"?>
<KvtImage Layout="1" Width="4" Height="2" Bits="8" XPels="0" YPels="0" Resolution="96" JpegQuality="75" JpegMode="0" TiffCompress="0" BigTiff="0" UserTm="0" Rotation="0" Transparent="1" TransparentColour="16777215" Cmyk="0" Compress="6" SourceFormat="0" ExtraPages="0">
 <Title>seed</Title>
 <RefPoint Index="1" Set="1" POS="1,2,3" />
 <Palette Length="8" Compress="0">
AAAAAAAAPPPPPPAA
 </Palette>
 <Mask Length="4" Compress="0">
KAAAFAAA
 </Mask>
 <Pixels Length="8" Compress="0">
AAABAAABABAAABAA
 </Pixels>
</KvtImage>
)");
  KvtImage img;
  int error = 0;
  ASSERT_TRUE(img.LoadFile(dir.WPath("hand.naiex"), &error)) << error;
  EXPECT_EQ(img.GetWidth(), 4);
  EXPECT_EQ(img.GetBitCount(), 8);
  // The palette holds 8 bytes at 4 per entry, which makes two colours.
  ASSERT_EQ(img.GetColorCount(), 2);
  EXPECT_EQ(img.GetPalette()[1].rgbGreen, 255);
  // Starts at -1 so that the 0 expected below can only come from the call.
  int value = -1;
  ASSERT_EQ(img.GetPixel(1, 0, &value), 1);  // top row: the second stored row
  EXPECT_EQ(value, 0);
  // Letters A to P stand for 0 to 15, two to a byte. The pixel bytes are 0,1,0,1 and then 1,0,1,0;
  // the first four are the bottom row, so x = 1 gives 1 here and 0 in the top row.
  ASSERT_EQ(img.GetPixel(1, 1, &value), 1);
  EXPECT_EQ(value, 1);
  // K is 10 and A is 0, high nibble first, which gives A0.
  EXPECT_EQ(KvtImage::GetMask(&img)[0], 0xA0);
  EXPECT_EQ(img.GetTransparentColor(), 0x00FFFFFFu);
  EXPECT_EQ(img.GetResolution(), 96);
  EXPECT_EQ(img.m_RefPoint[1].y, 2);
  EXPECT_EQ(img.GetTitle(), u"seed");
}
