// Print layouts and their printer record: IDs and titles, the stored forms
// with the losses they have always had, preview sizes, copying.
#include <gtest/gtest.h>

#include "util/HxXmlFile.h"

#include "util/HxMemFile.h"

#include <cstring>
#include <string>
#include <memory>

#include "print/KvtPrintInfo.h"
#include "print/PrinterDevices.h"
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

// Each kind answers from its own record: ready flag, view rectangle, page
// size, menu values; the third record keeps its size pair in d6 and d7.
TEST(KvtPrintInfo, EachKindAnswersFromItsOwnRecord) {
  KvtPrintInfo layout;
  layout.Win().SizeX = 210, layout.Win().SizeY = 297;
  layout.Win().MenuCenterMode = 4, layout.Win().NextMenu = 5;
  layout.Image().SizeX = 640, layout.Image().SizeY = 480;
  layout.Image().CenterMode = 6, layout.Image().NextMenu = 7;
  AuxPrintInfo& aux = layout.Aux();
  for (int i = 0; i < 7; ++i) aux.D[i] = 10.0 * (i + 1);
  aux.C[0] = 8, aux.C[1] = 9;
  const struct {
    int kind;
    const HxRotRect* rect;
    double width, height;
    int centerMode, nextMenu;
  } cases[] = {
      {1, &layout.Win().PrintView, 210, 297, 4, 5},
      {2, &layout.Image().PrintView, 640, 480, 6, 7},
      {3, &aux.PrintView, 60, 70, 8, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    KvtPrintInfo fresh;
    fresh.Copy(layout);
    EXPECT_EQ(fresh.IsReady(c.kind), 0);
    EXPECT_EQ(fresh.IsReady(0), 0);
    fresh.SetCurType(c.kind);
    EXPECT_EQ(fresh.IsReady(c.kind), 1);
    EXPECT_EQ(fresh.IsReady(0), 1);
    double w = 0, h = 0;
    ASSERT_EQ(fresh.GetCurSize(&w, &h), 1);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    EXPECT_EQ(fresh.GetCurCenterMode(), c.centerMode);
    EXPECT_EQ(fresh.GetCurNextMenu(), c.nextMenu);
    layout.SetCurType(c.kind);
    EXPECT_EQ(layout.GetCurRect(), c.rect);
    layout.Win().ReadyView = 0, layout.Image().ReadyView = 0, aux.B[4] = 0;
  }
  EXPECT_EQ(layout.IsReady(4), 0);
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

// The record as an XML document of its own: back whole, the bitmap printer
// typed; bytes that are not there read nothing.
TEST(WinPrintInfo, XmlDocumentOfItsOwn) {
  WinPrintInfo r;
  r.ScaleDenomi = 10000;
  r.PathName = u"出力 & co.pdf";
  r.PrintView = HxRotRect(5, 6, 70, 80);
  r.BitmapPrinter = 1;
  r.FooterTitle = 1;
  HxMemFile out;
  ASSERT_EQ(r.WriteXmlFile(&out), 1);
  const std::string text(HxXmlMemBytes(out));
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u) << text.substr(0, 60);
  EXPECT_NE(text.find("<WinPrintInfo>"), std::string::npos);
  EXPECT_NE(text.find("<!-- Generated on"), std::string::npos);
  const std::vector<uint8_t> bytes(text.begin(), text.end());
  ByteFile in(bytes);
  WinPrintInfo back;
  ASSERT_EQ(back.ReadXmlBuffer(in.file.get(), static_cast<int>(bytes.size())), 1);
  EXPECT_DOUBLE_EQ(back.ScaleDenomi, 10000);
  EXPECT_EQ(back.PathName, u"出力 & co.pdf");
  EXPECT_DOUBLE_EQ(back.PrintView.height, 80);
  EXPECT_EQ(back.FooterTitle, 1);
  EXPECT_EQ(back.GetPrinterType(), 2);  // the bitmap printer, typed after the read

  ByteFile shortSource(bytes);
  WinPrintInfo untouched;
  EXPECT_EQ(untouched.ReadXmlBuffer(shortSource.file.get(), static_cast<int>(bytes.size()) + 1), 0);
  EXPECT_DOUBLE_EQ(untouched.ScaleDenomi, 2500);
  const std::string broken = "<WinPrintInfo><PrintInfo ScaleDenomi=\"7\"/><Print";
  ByteFile bad(std::vector<uint8_t>(broken.begin(), broken.end()));
  EXPECT_EQ(untouched.ReadXmlBuffer(bad.file.get(), static_cast<int>(broken.size())), 1);
  EXPECT_EQ(untouched.ReadXmlBuffer(nullptr, 10), 0);
  EXPECT_EQ(untouched.WriteXmlFile(nullptr), 0);
}

// A record whose printer is the virtual PDF printer with both device blocks.
void SetPdfPrinter(WinPrintInfo& r) {
  HGLOBAL names = nullptr, mode = nullptr;
  ASSERT_EQ(HxGetPrinterDevice(u"KVT PDF", &names, &mode), 1);
  r.Printer().SetDevNames(names, 0);
  r.Printer().SetDevMode(mode, 0);
  r.Printer().m_fPaperX = 210;
  r.Printer().m_fPaperY = 297;
  r.UpdatePrinterType();
}

// The printer block of a written record: its entry at 292 (length, count, offset).
std::pair<size_t, size_t> PrinterEntry(const std::vector<uint8_t>& bytes) {
  int64_t offset = 0;
  std::memcpy(&offset, bytes.data() + 292 + 8, 8);
  return {static_cast<size_t>(offset), static_cast<size_t>(IntAt(bytes, 292))};
}

// The printer description is read into its own object and its stored block
// goes back out byte for byte while it is unchanged - also a block this
// reader does not understand in full.
TEST(WinPrintInfo, PrinterDescriptionInTheBinaryForm) {
  WinPrintInfo r;
  SetPdfPrinter(r);
  EXPECT_EQ(r.GetPrinterType(), 1);  // both device blocks
  const std::vector<BYTE> mode = BlockBytes(r.Printer().GetDevMode(0));
  const std::vector<uint8_t> bytes = RecordOf(r);
  const auto [at, length] = PrinterEntry(bytes);
  ASSERT_GT(length, 0u);
  ASSERT_LE(at + length, bytes.size());
  const std::string block(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                          bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
  EXPECT_NE(block.find("<KvtPrinterInfo>"), std::string::npos) << block;

  WinPrintInfo back;
  ByteFile in(bytes);
  ASSERT_EQ(back.Read(in.file.get(), static_cast<int>(bytes.size())), 1);
  EXPECT_EQ(back.GetPrinterType(), 1);
  EXPECT_EQ(back.Printer().GetDeviceName(), u"KVT PDF");
  EXPECT_EQ(back.Printer().m_fPaperY, 297);
  EXPECT_EQ(BlockBytes(back.Printer().GetDevMode(0)), mode);
  EXPECT_EQ(RecordOf(back), bytes);
  WinPrintInfo copy(back);
  EXPECT_EQ(RecordOf(copy), bytes);

  // A form name (which is not read) and a comment survive in the stored block.
  std::string own = block;
  const size_t form = own.find("<Form Name=\"\" />");
  ASSERT_NE(form, std::string::npos);
  own.replace(form, 16, "<Form Name=\"A4 own\" /><!-- kept -->");
  std::vector<uint8_t> edited(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  edited.insert(edited.end(), own.begin(), own.end());
  edited.insert(edited.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at + length), bytes.end());
  const int32_t ownLength = static_cast<int32_t>(own.size());
  std::memcpy(edited.data() + 292, &ownLength, 4);
  for (size_t entry = 308; entry < 468; entry += 16) {  // the entries behind it move with it
    int64_t offset = 0;
    std::memcpy(&offset, edited.data() + entry + 8, 8);
    if (offset > static_cast<int64_t>(at)) offset += ownLength - static_cast<int32_t>(length);
    std::memcpy(edited.data() + entry + 8, &offset, 8);
  }
  WinPrintInfo named;
  ByteFile namedIn(edited);
  ASSERT_EQ(named.Read(namedIn.file.get(), static_cast<int>(edited.size())), 1);
  EXPECT_EQ(named.Printer().GetDeviceName(), u"KVT PDF");
  EXPECT_EQ(RecordOf(named), edited);

  // A changed description is written anew.
  named.Printer().m_fPaperX = 200;
  const std::vector<uint8_t> changed = RecordOf(named);
  WinPrintInfo again;
  ByteFile changedIn(changed);
  ASSERT_EQ(again.Read(changedIn.file.get(), static_cast<int>(changed.size())), 1);
  EXPECT_EQ(again.Printer().m_fPaperX, 200);
  EXPECT_EQ(std::string(changed.begin(), changed.end()).find("A4 own"), std::string::npos);
}

// Damaged printer blocks: nothing is taken from them, nothing crashes, and
// a block that lies in the file is still written back as it was.
TEST(WinPrintInfo, DamagedPrinterBlocks) {
  WinPrintInfo r;
  SetPdfPrinter(r);
  const std::vector<uint8_t> bytes = RecordOf(r);
  const auto [at, length] = PrinterEntry(bytes);
  ASSERT_GT(length, 0u);
  const std::string block(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                          bytes.begin() + static_cast<std::ptrdiff_t>(at + length));

  // The block overwritten by bytes that are no XML.
  std::vector<uint8_t> garbage = bytes;
  std::fill(garbage.begin() + static_cast<std::ptrdiff_t>(at),
            garbage.begin() + static_cast<std::ptrdiff_t>(at + length), 0xFF);
  WinPrintInfo a;
  ByteFile aIn(garbage);
  ASSERT_EQ(a.Read(aIn.file.get(), static_cast<int>(garbage.size())), 1);
  EXPECT_EQ(a.GetPrinterType(), 0);
  EXPECT_FALSE(a.Printer().HasDevice());
  EXPECT_EQ(RecordOf(a), garbage);

  // The DevMode blob claiming more driver bytes than it holds is refused;
  // the DevNames block is still taken.
  WinPrintInfo cut;
  {
    // A DevMode of 40 bytes only.
    std::vector<BYTE> head(40, 0);
    PrinterInfo p;
    p.SetDevModeBytes(head.data(), head.size());
    p.SetDevNamesBytes(BlockBytes(r.Printer().GetDevNames(0)).data(),
                       BlockBytes(r.Printer().GetDevNames(0)).size());
    p.SetType(1);
    WinPrintInfo w;
    w.Printer() = p;
    std::vector<uint8_t> image = RecordOf(w);
    ByteFile cutIn(image);
    ASSERT_EQ(cut.Read(cutIn.file.get(), static_cast<int>(image.size())), 1);
  }
  EXPECT_EQ(cut.Printer().GetDevMode(0), nullptr);
  EXPECT_EQ(cut.Printer().GetDeviceName(), u"KVT PDF");

  // Entries past the end of the record, or ending inside the block, of negative length.
  struct Case {
    int32_t length;
    int64_t offset;
  } cases[] = {{static_cast<int32_t>(length), static_cast<int64_t>(bytes.size())},
               {static_cast<int32_t>(bytes.size()), static_cast<int64_t>(at)},
               {-5, static_cast<int64_t>(at)},
               {static_cast<int32_t>(length), -100}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = bytes;
    std::memcpy(bad.data() + 292, &c.length, 4);
    std::memcpy(bad.data() + 300, &c.offset, 8);
    WinPrintInfo b;
    ByteFile bIn(bad);
    EXPECT_EQ(b.Read(bIn.file.get(), static_cast<int>(bad.size())), 1) << c.length << " " << c.offset;
    EXPECT_FALSE(b.Printer().HasDevice());
    EXPECT_DOUBLE_EQ(b.ScaleDenomi, 2500);
  }

  // The record cut inside the printer block: the record is read, the block is not.
  std::vector<uint8_t> shortFile(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at + length / 2));
  WinPrintInfo s;
  ByteFile sIn(shortFile);
  EXPECT_EQ(s.Read(sIn.file.get(), static_cast<int>(shortFile.size())), 1);
  EXPECT_FALSE(s.Printer().HasDevice());
}

// The XML form writes the printer element first inside "WinPrintInfo" and reads it back.
TEST(WinPrintInfo, PrinterDescriptionInTheXmlForm) {
  KvtPrintInfo layout;
  SetPdfPrinter(layout.Win());
  const std::vector<BYTE> names = BlockBytes(layout.Win().Printer().GetDevNames(0));
  const std::u16string xml = XmlOf(layout);
  const size_t win = xml.find(u"<WinPrintInfo>"), printer = xml.find(u"<KvtPrinterInfo>");
  ASSERT_NE(win, std::u16string::npos) << HxUtf8FromU16(xml);
  ASSERT_NE(printer, std::u16string::npos);
  EXPECT_LT(printer, xml.find(u"<PrintInfo "));
  EXPECT_EQ(xml.substr(win + 14, printer - win - 14).find_first_not_of(u"\r\n\t "), std::u16string::npos);
  KvtPrintInfo back;
  ReadXmlText(back, xml);
  EXPECT_EQ(back.Win().Printer().GetType(), 1);
  EXPECT_EQ(back.Win().Printer().m_fPaperX, 210);
  EXPECT_EQ(BlockBytes(back.Win().Printer().GetDevNames(0)), names);
  EXPECT_EQ(back.Win().Printer().GetDeviceName(), u"KVT PDF");
  // Element names in any case; a broken blob leaves that block out.
  KvtPrintInfo odd;
  ReadXmlText(odd, u"<KvtPrintInfo><WinPrintInfo><kvtprinterinfo><KvtPrinter Type=\"2\" BitmapPrinterDPI=\"300\"/>"
                   u"<DevMode Wide=\"1\">zz</DevMode></kvtprinterinfo></WinPrintInfo></KvtPrintInfo>");
  EXPECT_EQ(odd.Win().Printer().GetType(), 2);
  EXPECT_EQ(odd.Win().Printer().m_nBitmapDpi, 300);
  EXPECT_EQ(odd.Win().Printer().GetDevMode(0), nullptr);
}

}  // namespace
