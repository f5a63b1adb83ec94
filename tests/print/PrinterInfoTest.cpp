// The printer description of a print layout: its XML block form, the
// global blocks it holds and the narrow forms it converts.
#include "print/PrinterInfo.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "print/PdfPrintDevice.h"
#include "print/PrinterDevices.h"
#include "tests/print/PictureTestUtil.h"
#include "util/HxMemFile.h"

namespace {

// Writing leaves the file position at the end, so it goes back to the beginning before the bytes
// are read out.
std::string Written(PrinterInfo& info) {
  HxMemFile file;
  info.Write(&file);
  const auto size = static_cast<size_t>(file.GetLength());
  std::string text(size, '\0');
  file.SeekToBegin();
  file.Read(text.data(), static_cast<unsigned>(size));
  return text;
}

// The memory file works on the buffer it is given and needs it writable, hence the copy, which
// outlives the file. Read() is expected to return 1 even for text that does not parse, so callers
// must look at the fields to see what was taken.
void ReadBack(const std::string& text, PrinterInfo& into) {
  std::string copy = text;
  HxMemFile file(reinterpret_cast<BYTE*>(copy.data()), static_cast<unsigned>(copy.size()), 0, FALSE);
  EXPECT_EQ(into.Read(&file, static_cast<int>(copy.size())), 1);
}

using picture_test::BlockBytes;

}  // namespace

TEST(PrinterInfo, BitmapPrinterWithoutBlocks) {
  PrinterInfo info;
  info.SetType(2);
  info.m_nBitmapDpi = 300;
  info.m_nBitmapSizeX = 2480;
  info.m_nBitmapSizeY = 3508;
  // The paper size follows from pixels and resolution: 2480 / 300 * 25.4 = 209.973 mm and 3508 /
  // 300 * 25.4 = 297.011 mm. The XML below carries the same values with three decimals.
  info.UpdatePaperSize();
  EXPECT_NEAR(info.m_fPaperX, 209.97, 0.005);
  EXPECT_NEAR(info.m_fPaperY, 297.01, 0.005);
  const std::string text = Written(info);
  EXPECT_NE(text.find("<KvtPrinter Type=\"2\" BitmapPrinterDPI=\"300\" BitmapPrinterSizeX=\"2480\" "
                      "BitmapPrinterSizeY=\"3508\"/>"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("<Prop dx=\"209.973\" dy=\"297.011\" Default=\"0\"/>"), std::string::npos) << text;
  // Blocks that are not set leave no element behind, not even an empty one.
  EXPECT_EQ(text.find("DevNames"), std::string::npos);
  EXPECT_EQ(text.find("DevMode"), std::string::npos);
  EXPECT_EQ(info.HasDevice(), 0);
  EXPECT_EQ(info.CreatePrinterDC(), nullptr);  // not a Windows printer
}

// Element names in any case, attribute names exactly: an attribute of
// another spelling before the right one does not hide it.
TEST(PrinterInfo, AttributeNamesAreExact) {
  struct Case {
    const char* text;
    int type, dpi;
    double dx;
  } cases[] = {
      {"<KvtPrinterInfo><kvtprinter type=\"7\" Type=\"2\" BitmapPrinterDPI=\"300\"/>"
       "<PROP DX=\"5\" dx=\"12.5\"/></KvtPrinterInfo>",
       2, 300, 12.5},
      {"<KvtPrinterInfo><KvtPrinter TYPE=\"2\" bitmapprinterdpi=\"300\"/><Prop DX=\"5\"/></KvtPrinterInfo>", 0, 0, 0},
  };
  for (const Case& c : cases) {
    // A new object for each case, so that an attribute that is not recognised shows up as the
    // initial 0.
    PrinterInfo info;
    ReadBack(c.text, info);
    EXPECT_EQ(info.GetType(), c.type) << c.text;
    EXPECT_EQ(info.m_nBitmapDpi, c.dpi) << c.text;
    EXPECT_EQ(info.m_fPaperX, c.dx) << c.text;
  }
}

// Type, sizes, default flag and both blocks come back; the form name does not.
TEST(PrinterInfo, RoundTripOfTheBlockForm) {
  HGLOBAL names = nullptr, mode = nullptr;
  ASSERT_EQ(HxGetPrinterDevice(u"KVT PDF", &names, &mode), 1);
  PrinterInfo info;
  info.SetType(1);
  // Sizes that differ from the device's own A4, so the values read back can be told from values
  // worked out from the device.
  info.m_fPaperX = 205.5;
  info.m_fPaperY = 292;
  info.m_bDefault = 1;
  info.m_strFormName = u"A4 <own>";
  // With 0 the object takes over the handle, so names is not freed here. With 1 it keeps a copy,
  // and mode remains the test's to free.
  ASSERT_EQ(info.SetDevNames(names, 0), 1);
  ASSERT_EQ(info.SetDevMode(mode, 1), 1);
  // The bytes must be saved before mode is freed; they are the reference for the blocks read back.
  const std::vector<BYTE> modeBytes = BlockBytes(mode), nameBytes = BlockBytes(names);
  GlobalFree(mode);
  const std::string text = Written(info);
  // The form name is written, with its angle brackets escaped, although reading does not bring it
  // back.
  EXPECT_NE(text.find("<Form Name=\"A4 &lt;own&gt;\" />"), std::string::npos) << text;
  PrinterInfo back;
  ReadBack(text, back);
  EXPECT_EQ(back.GetType(), 1);
  EXPECT_EQ(back.m_fPaperX, 205.5);
  EXPECT_EQ(back.m_fPaperY, 292);
  EXPECT_EQ(back.m_bDefault, 1);
  EXPECT_EQ(back.m_strFormName, u"");
  EXPECT_EQ(BlockBytes(back.GetDevMode(0)), modeBytes);
  EXPECT_EQ(BlockBytes(back.GetDevNames(0)), nameBytes);
  EXPECT_EQ(back.GetDeviceName(), u"KVT PDF");
  HDC dc = back.CreatePrinterDC();
  ASSERT_NE(dc, nullptr);
  // Making the device context also replaces the paper size with the device's own: 2480 pixels at
  // 300 dpi are 209.97 mm, no longer the 205.5 that was read.
  EXPECT_NEAR(back.m_fPaperX, 2480 / 300.0 * 25.4, 1e-9);
  PrinterInfo copy(back);
  EXPECT_EQ(copy.m_strFormName, u"");
  // A copied object has blocks of its own: another handle with equal bytes, so neither object
  // depends on the other's lifetime.
  EXPECT_NE(copy.GetDevMode(0), back.GetDevMode(0));
  EXPECT_EQ(BlockBytes(copy.GetDevMode(0)), modeBytes);
  // A text that does not parse changes nothing.
  ReadBack("<KvtPrinterInfo><Prop dx=", copy);
  EXPECT_EQ(copy.m_fPaperX, back.m_fPaperX);
  PdfPrintDeleteDC(dc);
}

// DevMode blobs: a wide one with driver data, a narrow one, a short one.
TEST(PrinterInfo, DevModeBlobs) {
  std::vector<BYTE> wide(220 + 1024, 0x5A);
  DEVMODEW w{};
  w.dmSize = 220;
  w.dmDriverExtra = 1024;
  w.dmPaperSize = 8;
  // Only the 220 bytes of the record are overwritten; the 1024 bytes of driver data keep their
  // 0x5A filling.
  std::memcpy(wide.data(), &w, 220);
  PrinterInfo info;
  info.SetDevModeBytes(wide.data(), wide.size());
  PrinterInfo back;
  ReadBack(Written(info), back);
  ASSERT_NE(back.GetDevMode(0), nullptr);
  EXPECT_EQ(GlobalSize(back.GetDevMode(0)), 1244u);

  // A wide record claiming more driver bytes than the blob holds is refused.
  w.dmDriverExtra = 2000;
  std::memcpy(wide.data(), &w, 220);
  info.SetDevModeBytes(wide.data(), wide.size());
  ReadBack(Written(info), back);
  // back still held the block of the read before, so null also shows that a refused blob clears
  // the old one. The record asks for 220 + 2000 bytes and the blob has 1244.
  EXPECT_EQ(back.GetDevMode(0), nullptr);

  std::vector<BYTE> narrow = picture_test::NarrowDevMode("Laser", "A3", 8, 2);
  const DWORD pelsHeight = 77;
  // The field is set through the offset of the narrow record, whose device and form names take
  // half the bytes. It lies behind both names, so it comes out right only if each part is moved
  // separately.
  std::memcpy(narrow.data() + offsetof(DEVMODEA, dmPelsHeight), &pelsHeight, sizeof pelsHeight);
  info.SetDevModeBytes(narrow.data(), narrow.size());
  ReadBack(Written(info), back);
  ASSERT_NE(back.GetDevMode(0), nullptr);
  const std::vector<BYTE> converted = BlockBytes(back.GetDevMode(0));
  // 220 bytes of wide record and the 4 bytes of driver data, which are carried over unconverted.
  ASSERT_EQ(converted.size(), 224u);
  DEVMODEW got;
  std::memcpy(&got, converted.data(), 220);
  EXPECT_EQ(std::u16string(got.dmDeviceName), u"Laser");
  EXPECT_EQ(std::u16string(got.dmFormName), u"A3");
  EXPECT_EQ(got.dmSize, 220);
  EXPECT_EQ(got.dmPaperSize, 8);
  EXPECT_EQ(got.dmOrientation, 2);
  EXPECT_EQ(got.dmPelsHeight, 77u);
  EXPECT_EQ(std::memcmp(converted.data() + 220, "XTRA", 4), 0);
  info.SetDevModeA(narrow.data(), 100);  // shorter than its record
  EXPECT_EQ(info.GetDevMode(0), nullptr);
}

// A narrow DEVNAMES of 60 bytes: offsets 4, 13 and 17 characters, then 68 zero bytes.
TEST(PrinterInfo, NarrowDevNames) {
  std::vector<BYTE> narrow(60, 0);
  // Narrow offsets count bytes: 8 for the header, 8 + 9 = 17 after "winspool" and its terminator,
  // 17 + 4 = 21 after "Lsr".
  const WORD offsets[4] = {8, 17, 21, 0};
  std::memcpy(narrow.data(), offsets, 8);
  std::memcpy(narrow.data() + 8, "winspool", 9);
  std::memcpy(narrow.data() + 17, "Lsr", 4);
  std::memcpy(narrow.data() + 21, "LPT1", 5);
  PrinterInfo info;
  info.SetDevNamesA(narrow.data(), narrow.size());
  ASSERT_NE(info.GetDevNames(0), nullptr);
  const std::vector<BYTE> wide = BlockBytes(info.GetDevNames(0));
  ASSERT_EQ(wide.size(), 8u + (9 + 4 + 5) * 2 + 68);
  const auto* units = reinterpret_cast<const char16_t*>(wide.data());
  // Wide offsets count characters. The header is 4 of them, then 4 + 9 = 13 and 13 + 4 = 17.
  EXPECT_EQ(units[0], 4);
  EXPECT_EQ(units[1], 13);
  EXPECT_EQ(units[2], 17);
  EXPECT_EQ(units[3], 0);
  EXPECT_EQ(std::u16string(units + 13), u"Lsr");
  for (size_t i = wide.size() - 68; i < wide.size(); ++i) EXPECT_EQ(wide[i], 0) << i;
  EXPECT_EQ(info.GetDeviceName(), u"Lsr");
  // Offsets past the end, or a string without its terminator, are refused.
  const WORD bad[4] = {8, 200, 21, 0};
  std::memcpy(narrow.data(), bad, 8);
  info.SetDevNamesA(narrow.data(), narrow.size());
  EXPECT_EQ(info.GetDevNames(0), nullptr);
  std::memcpy(narrow.data(), offsets, 8);
  // 23 bytes end after "LP" of the text at 21, so its terminator is cut off. The good offsets are
  // restored first so that only the length is at fault.
  info.SetDevNamesA(narrow.data(), 23);
  EXPECT_EQ(info.GetDevNames(0), nullptr);
}

// The list: order operations, the default, its XML and binary forms.
TEST(PrinterInfos, ListFormsAndDefault) {
  PrinterInfos list;
  for (int type : {2, 1, 2}) {
    auto* entry = new PrinterInfo;
    entry->SetType(type);
    // The resolutions become 100, 200 and 300 and serve as marks to tell the entries apart once
    // they move.
    entry->m_nBitmapDpi = 100 * (list.GetCount() + 1);
    list.Add(entry);
  }
  EXPECT_EQ(list.SetDefault(0), 0);  // a bitmap printer
  EXPECT_EQ(list.GetDefaultIndex(), -1);
  EXPECT_EQ(list.SetDefault(1), 1);
  EXPECT_EQ(list.GetDefault(), list.GetAt(1));
  EXPECT_EQ(list.MoveUp(0), 0);
  EXPECT_EQ(list.MoveDown(2), 0);
  // The default belongs to the entry and not to the position: the Windows printer goes from 1 to 0
  // and stays the default.
  EXPECT_EQ(list.MoveUp(1), 1);
  EXPECT_EQ(list.GetDefaultIndex(), 0);
  EXPECT_EQ(list.InsertAt(-1, nullptr), 0);
  EXPECT_EQ(list.GetAt(3), nullptr);
  std::unique_ptr<PrinterInfos> copy(PrinterInfos::Clone(list));
  ASSERT_EQ(copy->GetCount(), 3);
  // After the move the order is 200, 100, 300, and the clone keeps it.
  EXPECT_EQ(copy->GetAt(1)->m_nBitmapDpi, 100);
  EXPECT_EQ(copy->GetDefaultIndex(), 0);
  // RemoveAt() hands the entry to the caller, who must delete it.
  std::unique_ptr<PrinterInfo> taken(copy->RemoveAt(2));
  EXPECT_EQ(taken->m_nBitmapDpi, 300);
  EXPECT_EQ(copy->DeleteAt(5), 0);
  EXPECT_EQ(copy->GetCount(), 2);

  // The binary form: a bitmap printer and a Windows printer (left out), then a short entry.
  std::vector<BYTE> bin(160 + 12 + 80 + 2 + 80, 0);
  // Values go in by memcpy because entries may start at offsets that are no multiple of four, such
  // as 254.
  auto put = [&](size_t at, int32_t v) { std::memcpy(bin.data() + at, &v, 4); };
  auto putf = [&](size_t at, float v) { std::memcpy(bin.data() + at, &v, 4); };
  // The header gives the place of the offset table, 160, and 3 entries. The first is at 172, with
  // 80 fixed bytes and a 2-byte name up to 254, where the second starts. The third offset, 100000,
  // is past the 334 bytes, and that entry is skipped without failing the read.
  put(0, 160), put(16, 3), put(160, 172), put(164, 254), put(168, 100000);
  put(172, 2), put(176, 2), put(188, 600), put(192, 4961), put(196, 7016), put(200, 1), putf(212, 210.f), putf(216, 297.f);
  std::memcpy(bin.data() + 252, "A4", 2);
  put(254, 1);
  PrinterInfos fromBinary;
  HxMemFile file(bin.data(), static_cast<unsigned>(bin.size()), 0, FALSE);
  EXPECT_EQ(fromBinary.Read(&file, static_cast<int>(bin.size())), 1);
  ASSERT_EQ(fromBinary.GetCount(), 1);
  EXPECT_EQ(fromBinary.GetAt(0)->m_nBitmapDpi, 600);
  EXPECT_EQ(fromBinary.GetAt(0)->m_strFormName, u"A4");
  EXPECT_EQ(fromBinary.GetAt(0)->m_bDefault, 1);
  EXPECT_EQ(fromBinary.GetAt(0)->m_fPaperY, 297.0);
  put(16, 0);  // no entries: not the binary form, and no XML either
  EXPECT_EQ(fromBinary.ReadBinary(bin.data(), bin.size()), 0);
}
