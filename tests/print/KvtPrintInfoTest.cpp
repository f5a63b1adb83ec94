// Print layouts and their printer record: IDs and titles, the stored forms
// with the losses they have always had, preview sizes, copying.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "print/KvtPrintInfo.h"
#include "print/WinPrintInfo.h"
#include "tests/print/PictureTestUtil.h"
#include "util/HxFormat.h"

namespace {

using namespace picture_test;

TEST(KvtPrintInfo, IdsAndTitles) {
  auto first = std::make_unique<KvtPrintInfo>();
  KvtPrintInfo second;
  EXPECT_EQ(second.GetId(), first->GetId() + 1);
  EXPECT_EQ(first->GetTitle(), HxFormat(u"PrintInfo-%d", first->GetId()));
  EXPECT_EQ(KvtPrintInfo::FromId(second.GetId()), &second);
  const int gone = first->GetId();
  first.reset();
  EXPECT_EQ(KvtPrintInfo::FromId(gone), nullptr);
  KvtPrintInfo third;
  EXPECT_GT(third.GetId(), second.GetId());
  EXPECT_EQ(KvtPrintInfo::FromWinPrintInfo(&third.Win()), &third);
  WinPrintInfo free;
  EXPECT_EQ(KvtPrintInfo::FromWinPrintInfo(&free), nullptr);
}

TEST(KvtPrintInfo, PrintViewKeepsOnlyItsLowByteInTheBinaryForm) {
  KvtPrintInfo layout;
  layout.SetPrintView(300);
  layout.SetCurType(1);
  layout.SetTitle(u"A3 landscape");
  std::vector<uint8_t> block = BlockOf(layout);
  ASSERT_GE(block.size(), 420u);
  EXPECT_EQ(IntAt(block, 0), 420);
  KvtPrintInfo back;
  ByteFile in(block);
  ASSERT_TRUE(back.ReadBinary(in.file.get(), nullptr, nullptr));
  EXPECT_EQ(back.GetPrintView(), 44);
  EXPECT_EQ(back.GetCurType(), 1);
  EXPECT_EQ(back.GetTitle(), u"A3 landscape");
  EXPECT_EQ(back.Win().ReadyView, 1);
  // The XML form keeps the whole value.
  KvtPrintInfo fromXml;
  ReadXmlText(fromXml, XmlOf(layout));
  EXPECT_EQ(fromXml.GetPrintView(), 300);
  EXPECT_EQ(fromXml.GetTitle(), u"A3 landscape");
  // A foreign header is refused without an error code.
  PutInt(block, 0, 421);
  int error = 0;
  ByteFile bad(block);
  EXPECT_FALSE(back.ReadBinary(bad.file.get(), &error, nullptr));
  EXPECT_EQ(error, 0);
}

TEST(KvtPrintInfo, CurrentRecordAndPreview) {
  KvtPrintInfo layout;
  EXPECT_EQ(layout.GetCurRect(), nullptr);
  double w = -1;
  double h = -1;
  EXPECT_EQ(layout.GetCurSize(&w, &h), 0);
  EXPECT_EQ(w, -1);
  EXPECT_EQ(layout.IsReady(0), 0);
  layout.SetCurType(2);
  EXPECT_EQ(layout.IsReady(0), 1);
  EXPECT_EQ(layout.IsReady(2), 1);

  layout.Win().PrinterSizeX = 4800;
  layout.Win().PrinterSizeY = 3600;
  layout.Win().PrinterReso = 600;
  layout.Win().ImageOut = 1;
  layout.Win().PathName = u"out.pdf";
  WinPrintInfo preview;
  EXPECT_EQ(layout.GetPreviewPrintInfo(1, preview), 1);
  EXPECT_EQ(preview.PrinterSizeX, 1200);
  EXPECT_EQ(preview.PrinterSizeY, 900);
  EXPECT_EQ(preview.PrinterReso, 150);
  EXPECT_EQ(preview.ImageOut, 0);
  EXPECT_TRUE(preview.PathName.empty());
  layout.Win().PrinterSizeX = 1000;
  layout.Win().PrinterSizeY = 800;
  layout.GetPreviewPrintInfo(1, preview);
  EXPECT_EQ(preview.PrinterSizeX, 1000);
  EXPECT_EQ(preview.PrinterReso, 600);
  EXPECT_EQ(layout.GetPreviewPrintInfo(2, preview), 0);
}

TEST(WinPrintInfo, DefaultRecordRoundTrip) {
  WinPrintInfo r;
  std::vector<uint8_t> bytes = RecordOf(r);
  EXPECT_EQ(IntAt(bytes, 0), 804);
  WinPrintInfo back;
  back.ScaleDenomi = 1;
  ByteFile in(bytes);
  ASSERT_EQ(back.Read(in.file.get(), static_cast<int>(bytes.size())), 1);
  EXPECT_DOUBLE_EQ(back.ScaleDenomi, 2500);
  EXPECT_DOUBLE_EQ(back.SizeX, 800);
  EXPECT_DOUBLE_EQ(back.SizeY, 600);
  EXPECT_EQ(back.CenterMode, 1);
  EXPECT_DOUBLE_EQ(back.pt, 9);
  EXPECT_TRUE(back.PathName.empty());
  EXPECT_EQ(RecordOf(back), bytes);
}

TEST(WinPrintInfo, OverPrintFloatsAndUnalignedDoubles) {
  WinPrintInfo r;
  r.PolOverPrintLen = 1.5f;
  r.SymOverPrintLen = 2.5f;
  r.TextOverPrintLen = 3.5f;
  r.BkPicOverPrintLen = 4.5f;
  r.DataPrintSizeX = 123.25;
  r.DataPrintSizeY = -7.5;
  r.TempMgrFileName = u"template.kvt";
  r.sz = u"10";
  std::vector<uint8_t> bytes = RecordOf(r);
  float at500 = 0;
  std::memcpy(&at500, bytes.data() + 500, 4);
  EXPECT_FLOAT_EQ(at500, 3.5f);  // Text is stored before Sym
  double at172 = 0;
  std::memcpy(&at172, bytes.data() + 172, 8);
  EXPECT_DOUBLE_EQ(at172, 123.25);
  WinPrintInfo back;
  ByteFile in(bytes);
  ASSERT_EQ(back.Read(in.file.get(), static_cast<int>(bytes.size())), 1);
  EXPECT_FLOAT_EQ(back.PolOverPrintLen, 1.5f);
  EXPECT_FLOAT_EQ(back.SymOverPrintLen, 2.5f);
  EXPECT_FLOAT_EQ(back.TextOverPrintLen, 3.5f);
  EXPECT_FLOAT_EQ(back.BkPicOverPrintLen, 4.5f);
  EXPECT_DOUBLE_EQ(back.DataPrintSizeY, -7.5);
  EXPECT_EQ(back.TempMgrFileName, u"template.kvt");
  EXPECT_EQ(back.sz, u"10");
  // Short or foreign records change nothing.
  WinPrintInfo untouched;
  ByteFile cut(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 803));
  EXPECT_EQ(untouched.Read(cut.file.get(), 803), 0);
  EXPECT_DOUBLE_EQ(untouched.ScaleDenomi, 2500);
}

TEST(WinPrintInfo, XmlAttributesInDocumentOrder) {
  struct Case {
    const char16_t* attributes;
    int overPrint;
  } cases[] = {{u"TextOverPrint=\"1\" OverPrint=\"4\"", 4}, {u"OverPrint=\"4\" TextOverPrint=\"1\"", 5}};
  for (const Case& c : cases) {
    KvtPrintInfo layout;
    ReadXmlText(layout, std::u16string(u"<KvtPrintInfo><WinPrintInfo><FrameInfo ") + c.attributes +
                            u" /><printinfo scaledenomi=\"5\" SizeX=\"420\"/></WinPrintInfo></KvtPrintInfo>");
    EXPECT_EQ(layout.Win().OverPrint, c.overPrint);
    EXPECT_DOUBLE_EQ(layout.Win().ScaleDenomi, 2500);  // attribute names are exact
    EXPECT_DOUBLE_EQ(layout.Win().SizeX, 420);         // element names are not
  }
}

TEST(WinPrintInfo, XmlRoundTripAndBitmapPrinter) {
  KvtPrintInfo layout;
  WinPrintInfo& r = layout.Win();
  r.ScaleDenomi = 25000;
  r.PrintView = HxRotRect(100.5, -20.25, 300, 200);
  r.PrintView.angle = 0.3;
  r.ReadyView = 1;
  r.FrameMode = 4;
  r.TempDbFileName = u"keys & more.ndv";
  r.PrinterReso = 300;
  r.FooterScale = 1;
  r.BitmapPrinter = 1;
  KvtPrintInfo back;
  ReadXmlText(back, XmlOf(layout));
  EXPECT_DOUBLE_EQ(back.Win().ScaleDenomi, 25000);
  EXPECT_DOUBLE_EQ(back.Win().PrintView.cy, -20.25);
  EXPECT_NEAR(back.Win().PrintView.angle, 0.3, 1e-12);
  EXPECT_EQ(back.Win().FrameMode, 4);
  EXPECT_EQ(back.Win().TempDbFileName, u"keys & more.ndv");
  EXPECT_EQ(back.Win().PrinterReso, 300);
  EXPECT_EQ(back.Win().FooterScale, 1);
  std::vector<uint8_t> bytes = RecordOf(r);
  WinPrintInfo read;
  ByteFile in(bytes);
  read.Read(in.file.get(), static_cast<int>(bytes.size()));
  EXPECT_EQ(read.GetPrinterType(), 2);
  WinPrintInfo copy;
  copy.Copy(r);
  EXPECT_EQ(copy.GetPrinterType(), 2);
  EXPECT_EQ(copy.FrameMode, 4);
}

}  // namespace
