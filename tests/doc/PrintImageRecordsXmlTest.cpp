#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc/AuxPrintInfo.h"
#include "doc/ImagePrintInfo.h"
#include "doc/KvtBaseParser.h"
#include "doc/PrintFrameRecord.h"
#include "PrintRecordsFixture.h"
#include "util/EngineServices.h"
#include "util/HxMemFile.h"
#include "util/HxXmlValues.h"
#include "util/HxXmlWriter.h"

namespace {

// Stands for the print layouts' frame: one value in its own element.
class XmlFrame : public RawPrintFrame {
public:
  int value = 0;
  void WriteXml(HxXmlWriter* writer, int depth) const override {
    writer->WriteLine(depth, u"<PrintFrameInfo Value=\"%d\" />", value);
  }
  int ReadXml(KvtBaseParser* parser, const COXParserElement* element) override {
    if (!parser || !element) return 0;
    value = HxXmlAttrInt(element->FindAttribute(u"Value"));
    return 1;
  }
};

class WithXmlFrame {
public:
  WithXmlFrame() {
    services_.Set(&EngineServices::PrintFrames,
                  []() -> std::unique_ptr<PrintFrameRecord> { return std::make_unique<XmlFrame>(); });
  }

private:
  EngineServicesScope services_;
};

int FrameValue(ImagePrintInfo& info) { return static_cast<XmlFrame&>(info.Frame()).value; }

std::string XmlOf(ImagePrintInfo& info) {
  HxMemFile file(TRUE);
  EXPECT_EQ(info.WriteXmlFile(&file), 1);
  return std::string(reinterpret_cast<const char*>(file.GetBufferPtr()), file.GetLength());
}

int ReadXml(ImagePrintInfo& info, std::string text, int length = -1) {
  HxMemFile file(reinterpret_cast<BYTE*>(text.data()), static_cast<unsigned>(text.size()), 0, FALSE);
  return info.ReadXmlFile(&file, length < 0 ? static_cast<int>(text.size()) : length);
}

// The shared filling, with texts that need escaping and numbers that need
// their exponent.
ImagePrintInfo Filled() {
  ImagePrintInfo info = FilledImagePrintInfo();
  info.PathName = u"C:\\出力\\a&b <\"page\">.png";
  info.PrintView.angle = 0.125;
  info.LocalInfo = HxRotRect(-1.5e-3, 2, 3e7, 4);
  info.FileName = u"frame's.kvt";
  info.TempDbFileName = u"temp&.ndv";
  info.WorldFile = -1;
  return info;
}

void ExpectSameRect(const HxRotRect& a, const HxRotRect& b) {
  EXPECT_DOUBLE_EQ(a.cx, b.cx);
  EXPECT_DOUBLE_EQ(a.cy, b.cy);
  EXPECT_DOUBLE_EQ(a.width, b.width);
  EXPECT_DOUBLE_EQ(a.height, b.height);
  EXPECT_DOUBLE_EQ(a.angle, b.angle);
}

}  // namespace

TEST(ImagePrintInfoXml, EveryXmlSettingSurvivesTheFile) {
  WithXmlFrame frames;
  ImagePrintInfo written = Filled();
  static_cast<XmlFrame&>(written.Frame()).value = 4242;
  const std::string xml = XmlOf(written);
  ImagePrintInfo read;
  ASSERT_EQ(ReadXml(read, xml), 1);
  EXPECT_EQ(read.SizeX, 1920);
  EXPECT_EQ(read.SizeY, 1080);
  EXPECT_EQ(read.Bits, 24);
  EXPECT_EQ(read.DPI, 300);
  EXPECT_EQ(read.iFileMode, 2);
  EXPECT_EQ(read.PathName, written.PathName);
  EXPECT_EQ(read.ReadyView, 1);
  ExpectSameRect(read.PrintView, written.PrintView);
  EXPECT_EQ(read.CenterMode, 3);
  EXPECT_EQ(read.NextMenu, 4);
  ExpectSameRect(read.LocalInfo, written.LocalInfo);
  EXPECT_EQ(read.CheckAspect, 0);
  EXPECT_EQ(read.FrameMode, 5);
  EXPECT_EQ(read.FileName, written.FileName);
  EXPECT_EQ(read.TempDbFileName, written.TempDbFileName);
  EXPECT_EQ(read.TempDbRec, 77);  // carried by the XML form
  EXPECT_EQ(FrameValue(read), 4242);
  EXPECT_EQ(read.GeoTiffUDef, 1);
  EXPECT_EQ(read.CompressMode, 2);
  EXPECT_EQ(read.ECWRatio, 15);
  EXPECT_EQ(read.JpegQ, 75);
  EXPECT_EQ(read.NaiCompMode, 3);
  EXPECT_EQ(read.TpColor, 0x00123456u);
  EXPECT_EQ(read.bTpColor, 1);
  EXPECT_EQ(read.WorldFile, -1);
}

TEST(ImagePrintInfoXml, WritesItsLinesWithTextsEscaped) {
  WithXmlFrame frames;
  ImagePrintInfo info;
  info.PathName = u"a&b<c>\"d\"";
  const std::string xml = XmlOf(info);
  const char* lines[] = {
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<ImagePrintInfo>\r\n",
      "\t<PrintInfo SizeX=\"800\" SizeY=\"600\" Bits=\"1\" DPI=\"96\" iFileMode=\"0\" "
      "PathName=\"a&amp;b&lt;c&gt;&quot;d&quot;\" />\r\n",
      "\t<PrintView ReadyView=\"0\" QRect=\"0,0,0,0,0\" />\r\n",
      "\t<MenuInfo CenterMode=\"0\" NextMenu=\"0\" />\r\n",
      "\t<LocalInfo QRect=\"0,0,0,0,0\" CheckAspect=\"1\" />\r\n",
      "\t<FrameInfo FrameMode=\"0\" FileName=\"\" TempDbRec=\"0\"  TempDbFileName=\"\" >\r\n"
      "\t\t<PrintFrameInfo Value=\"0\" />\r\n\t</FrameInfo>\r\n",
      "\t<NaiInfo GeoTiffUDef=\"0\" CompressMode=\"0\" ECWRatio=\"20\" JpegQ=\"92\" NaiCompMode=\"0\" "
      "TpColor=\"192,192,192\" bTpColor=\"0\" WorldFile=\"0\"/>\r\n</ImagePrintInfo>\r\n<!-- Generated on ",
  };
  size_t at = 0;
  for (const char* line : lines) {
    const size_t found = xml.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\nin\n" << xml;
    at = found;
  }
}

TEST(ImagePrintInfoXml, RawFrameWritesNoElementAndKeepsItsBytes) {
  ImagePrintInfo info;
  std::vector<uint8_t> bytes(20, 0);
  bytes[0] = 16;
  bytes[16] = 7;
  static_cast<RawPrintFrame&>(info.Frame()).SetBytes(bytes);
  const std::string xml = XmlOf(info);
  EXPECT_EQ(xml.find("PrintFrameInfo"), std::string::npos);
  ASSERT_EQ(ReadXml(info, xml), 1);
  EXPECT_EQ(static_cast<RawPrintFrame&>(info.Frame()).Bytes(), bytes);
}

// Each text is read into a default record; the check names what must differ.
TEST(ImagePrintInfoXml, ReaderIsTolerant) {
  WithXmlFrame frames;
  struct Case {
    const char* name;
    const char* xml;
    void (*check)(ImagePrintInfo&);
  } cases[] = {
      {"unknown elements and attributes are skipped",
       "<ImagePrintInfo><Other SizeX=\"5\"><PrintInfo SizeX=\"6\"/></Other>"
       "<PrintInfo Odd=\"1\" SizeX=\"640\"/><MenuInfo SizeX=\"9\"/></ImagePrintInfo>",
       [](ImagePrintInfo& r) {
         EXPECT_EQ(r.SizeX, 640);
         EXPECT_EQ(r.SizeY, 600);
       }},
      {"element names in any case, attribute names exactly",
       "<imageprintinfo><printinfo SizeX=\"7\" sizey=\"8\"/><NAIINFO JpegQ=\"50\"/></imageprintinfo>",
       [](ImagePrintInfo& r) {
         EXPECT_EQ(r.SizeX, 7);
         EXPECT_EQ(r.SizeY, 600);
         EXPECT_EQ(r.JpegQ, 50);
       }},
      {"groups directly under the document root",
       "<?xml version=\"1.0\"?><LocalInfo QRect=\"1, 2 3,4,5\" CheckAspect=0 />",
       [](ImagePrintInfo& r) {
         HxRotRect want(1, 2, 3, 4);
         want.angle = 5;
         ExpectSameRect(r.LocalInfo, want);
         EXPECT_EQ(r.CheckAspect, 0);
       }},
      {"the frame beside the groups",
       "<ImagePrintInfo><PrintFrameInfo Value=\"12\"/></ImagePrintInfo>",
       [](ImagePrintInfo& r) { EXPECT_EQ(FrameValue(r), 12); }},
      {"a frame element deeper down is not the frame",
       "<ImagePrintInfo><PrintInfo><PrintFrameInfo Value=\"13\"/></PrintInfo></ImagePrintInfo>",
       [](ImagePrintInfo& r) { EXPECT_EQ(FrameValue(r), 0); }},
      {"colour texts", "<NaiInfo TpColor=\"#FF8000\"/><NaiInfo bTpColor=\"1\"/>",
       [](ImagePrintInfo& r) {
         EXPECT_EQ(r.TpColor, 0x0080FFu);
         EXPECT_EQ(r.bTpColor, 1);
       }},
      {"a text cut short gives what came before the cut",
       "<PrintInfo DPI=\"72\"/><ImagePrintInfo><MenuInfo NextMenu=\"2\"/><NaiInfo JpegQ=\"4",
       [](ImagePrintInfo& r) {
         EXPECT_EQ(r.DPI, 72);
         EXPECT_EQ(r.JpegQ, 92);
       }},
      {"bytes that are no XML change nothing", "\x01\xff\xfe<<<&&>\"",
       [](ImagePrintInfo& r) { EXPECT_EQ(r.SizeX, 800); }},
      {"nonsense numbers read as 0", "<PrintInfo SizeX=\"abc\" PathName=\"x&amp;y\"/>",
       [](ImagePrintInfo& r) {
         EXPECT_EQ(r.SizeX, 0);
         EXPECT_EQ(r.PathName, u"x&y");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImagePrintInfo read;
    ASSERT_EQ(ReadXml(read, c.xml), 1);
    c.check(read);
  }
}

TEST(ImagePrintInfoXml, FewerBytesThanAskedReadsNothing) {
  ImagePrintInfo info;
  const std::string xml = "<PrintInfo SizeX=\"1\"/>";
  EXPECT_EQ(ReadXml(info, xml, static_cast<int>(xml.size()) + 1), 0);
  EXPECT_EQ(ReadXml(info, xml, 1 << 30), 0);
  HxMemFile file(reinterpret_cast<BYTE*>(const_cast<char*>(xml.data())), static_cast<unsigned>(xml.size()), 0,
                 FALSE);
  EXPECT_EQ(info.ReadXmlFile(&file, -5), 0);
  EXPECT_EQ(info.SizeX, 800);
  EXPECT_EQ(info.ReadXmlFile(nullptr, 10), 0);
  EXPECT_EQ(ReadXml(info, xml, 0), 1);  // 0: the rest of the file
  EXPECT_EQ(info.SizeX, 1);
}

TEST(AuxPrintInfoXml, FileCarriesNoSettings) {
  AuxPrintInfo info;
  info.A = 9;
  info.Text[0] = u"kept";
  HxMemFile file(TRUE);
  ASSERT_EQ(info.WriteXmlFile(&file), 1);
  const std::string xml(reinterpret_cast<const char*>(file.GetBufferPtr()), file.GetLength());
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<!-- Generated on ", 0), 0u) << xml;
  EXPECT_EQ(xml.find("kept"), std::string::npos);

  for (std::string text : {xml, std::string("<AuxPrintInfo A=\"3\"><Text>x</Text>"), std::string()}) {
    AuxPrintInfo read;
    read.A = 4;
    HxMemFile in(reinterpret_cast<BYTE*>(text.data()), static_cast<unsigned>(text.size()), 0, FALSE);
    EXPECT_EQ(read.ReadXmlFile(&in), 1);
    EXPECT_EQ(read.A, 4);
    EXPECT_EQ(read.Text[0], u"");
  }
  EXPECT_EQ(info.ReadXmlFile(nullptr), 0);
  EXPECT_EQ(info.WriteXmlFile(nullptr), 0);
}
