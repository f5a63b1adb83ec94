// Print layouts of the older project files: the fixed record with its
// title, the three settings records and their frames; short and foreign
// records leave the layout as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "print/KvtPrintInfo.h"
#include "print/PrintFrameInfo.h"
#include "tests/print/PictureTestUtil.h"

namespace {

using namespace picture_test;

void PutText(std::vector<uint8_t>& b, size_t at, const char* s) { std::memcpy(b.data() + at, s, std::strlen(s)); }
void PutDbl(std::vector<uint8_t>& b, size_t at, double v) { std::memcpy(b.data() + at, &v, 8); }

// Header, record and the title after them.
std::vector<uint8_t> LegacyLayout(int frameMode, int fileOut) {
  std::vector<uint8_t> b(208 + 30808 + 16, 0);
  PutInt(b, 0, 208);
  PutInt(b, 16, 9);                 // title: 9 bytes
  PutInt(b, 20, 208 + 30808);       // after the record
  PutText(b, 208 + 30808, "Old sheet");
  const size_t r = 208;
  PutInt(b, r, 30808);
  PutInt(b, r + 4, 1);
  PutInt(b, r + 8, 3);
  PutDbl(b, r + 280, 5000);
  PutText(b, r + 316, "C:\\maps\\out.pdf");
  PutInt(b, r + 628, frameMode);
  PutText(b, r + 632, "sheet.kvt");
  PutInt(b, r + 892, 5136);  // the frame, older form
  PutText(b, r + 892 + 4, "frame title");
  PutDbl(b, r + 6088, 172);
  PutInt(b, r + 6104, 1);
  PutInt(b, r + 6108, fileOut);
  PutText(b, r + 6112, "keys.ndv");
  PutInt(b, r + 6372, 4);
  PutInt(b, r + 10476, 1024);
  PutText(b, r + 10812, "image.png");
  PutInt(b, r + 11072, 5136);
  PutDbl(b, r + 20616, 1234);
  PutInt(b, r + 21004, 4);
  PutText(b, r + 21008, "third.kvt");
  PutInt(b, r + 21268, 5136);
  return b;
}

int Read(KvtPrintInfo& layout, const std::vector<uint8_t>& bytes, int* error) {
  ByteFile in(bytes);
  return layout.ReadLegacy(in.file.get(), error);
}

TEST(KvtPrintInfoLegacy, FieldsAndFrames) {
  KvtPrintInfo layout;
  layout.SetModified(1);
  int error = 0;
  ASSERT_EQ(Read(layout, LegacyLayout(4, 2), &error), 1);
  EXPECT_EQ(layout.GetTitle(), u"Old sheet");
  EXPECT_EQ(layout.GetCurType(), 1);
  EXPECT_EQ(layout.GetPrintView(), 3);
  const WinPrintInfo& w = layout.Win();
  EXPECT_DOUBLE_EQ(w.ScaleDenomi, 5000);
  EXPECT_EQ(w.PathName, u"C:\\maps\\out.pdf");
  EXPECT_EQ(w.FrameMode, 4);
  EXPECT_EQ(w.TempMgrFileName, u"sheet.kvt");
  EXPECT_TRUE(w.FileName.empty());
  EXPECT_DOUBLE_EQ(w.DataPrintSizeX, 172);
  EXPECT_EQ(w.BitmapPrinter, 1);
  EXPECT_EQ(w.FileOut, 0);  // 2 is no switch
  EXPECT_EQ(w.TempDbFileName, u"keys.ndv");
  EXPECT_EQ(w.TempDbRec, 4);
  EXPECT_EQ(layout.Image().SizeX, 1024);
  EXPECT_EQ(layout.Image().FileName, u"image.png");
  EXPECT_DOUBLE_EQ(layout.Aux().D[0], 1234);
  EXPECT_EQ(layout.Aux().Text[2], u"third.kvt");  // its frame mode is 4
  EXPECT_FALSE(layout.IsModified());
  // The frame, whichever record holds it, is the current record of the older one.
  PrintFrameInfo frame;
  ByteFile back(RecordOf(const_cast<WinPrintInfo&>(w).Frame()));
  ASSERT_EQ(frame.Read(back.file.get(), static_cast<int>(back.bytes.size())), 1);
  EXPECT_EQ(frame.Title, u"frame title");

  KvtPrintInfo plain;
  ASSERT_EQ(Read(plain, LegacyLayout(0, 1), nullptr), 1);
  EXPECT_EQ(plain.Win().FileName, u"sheet.kvt");
  EXPECT_EQ(plain.Win().FileOut, 1);
}

TEST(KvtPrintInfoLegacy, ShortAndForeignRecords) {
  std::vector<uint8_t> good = LegacyLayout(0, 1);
  struct Case {
    std::vector<uint8_t> bytes;
    int error;
  } cases[] = {{std::vector<uint8_t>(good.begin(), good.begin() + 100), 102},
               {std::vector<uint8_t>(good.begin(), good.begin() + 208 + 30000), 0},
               {std::vector<uint8_t>(40000, 0), 102}};
  PutInt(cases[2].bytes, 0, 208);  // a header, then no record
  cases[2].error = 0;
  for (Case& c : cases) {
    KvtPrintInfo layout;
    layout.SetTitle(u"kept");
    int error = 0;
    EXPECT_EQ(Read(layout, c.bytes, &error), 0);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(layout.GetTitle(), u"kept");
  }
  // A title entry past the end of the file is not read.
  PutInt(good, 20, 1 << 30);
  KvtPrintInfo layout;
  layout.SetTitle(u"kept");
  ASSERT_EQ(Read(layout, good, nullptr), 1);
  EXPECT_EQ(layout.GetTitle(), u"kept");
}

// A narrow DEVMODE (156 bytes and 4 of driver data) and DEVNAMES appended
// to a layout as header entries 1 and 2.
std::vector<uint8_t> WithDevices(std::vector<uint8_t> b, int32_t modeLength, int32_t namesLength) {
  const std::vector<uint8_t> mode = NarrowDevMode("Old laser", "", 9, 2);
  std::vector<uint8_t> names(40, 0);
  const uint16_t offsets[4] = {8, 17, 27, 0};
  std::memcpy(names.data(), offsets, 8);
  PutText(names, 8, "winspool");
  PutText(names, 17, "Old laser");
  PutText(names, 27, "LPT1:");
  PutInt(b, 24, modeLength);
  PutInt(b, 28, static_cast<int32_t>(b.size()));
  b.insert(b.end(), mode.begin(), mode.end());
  PutInt(b, 32, namesLength);
  PutInt(b, 36, static_cast<int32_t>(b.size()));
  b.insert(b.end(), names.begin(), names.end());
  return b;
}

TEST(KvtPrintInfoLegacy, PrinterDeviceRecords) {
  KvtPrintInfo layout;
  ASSERT_EQ(Read(layout, WithDevices(LegacyLayout(0, 0), 160, 40), nullptr), 1);
  const PrinterInfo& printer = layout.Win().Printer();
  EXPECT_EQ(printer.GetDeviceName(), u"Old laser");
  HGLOBAL mode = printer.GetDevMode(0);
  ASSERT_NE(mode, nullptr);
  ASSERT_EQ(GlobalSize(mode), 224u);  // the wide form and the driver data
  DEVMODEW wide;
  std::memcpy(&wide, GlobalLock(mode), sizeof wide);
  GlobalUnlock(mode);
  EXPECT_EQ(std::u16string(wide.dmDeviceName), u"Old laser");
  EXPECT_EQ(wide.dmSize, 220);
  EXPECT_EQ(wide.dmPaperSize, 9);
  EXPECT_EQ(wide.dmOrientation, 2);
  EXPECT_FALSE(layout.IsModified());

  // Entry 2 without a length leaves the blocks as they were.
  KvtPrintInfo kept;
  const uint8_t own[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  kept.Win().Printer().SetDevModeBytes(own, sizeof own);
  ASSERT_EQ(Read(kept, WithDevices(LegacyLayout(0, 0), 160, 0), nullptr), 1);
  ASSERT_NE(kept.Win().Printer().GetDevMode(0), nullptr);
  EXPECT_EQ(GlobalSize(kept.Win().Printer().GetDevMode(0)), 8u);

  // Lengths running past the end of the file take only the bytes there; a
  // DEVMODE whose driver data is not all there is refused.
  struct Case {
    int32_t modeLength, namesLength;
    bool hasMode;
  } cases[] = {{1 << 30, 1 << 30, true}, {100, 40, false}, {0x7FFFFFFF, 20, true}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = WithDevices(LegacyLayout(0, 0), c.modeLength, c.namesLength);
    if (c.modeLength == 0x7FFFFFFF) bytes.resize(bytes.size() - 40);  // the names are gone
    KvtPrintInfo cut;
    ASSERT_EQ(Read(cut, bytes, nullptr), 1);
    if (c.modeLength == 0x7FFFFFFF) {
      EXPECT_EQ(cut.Win().Printer().GetDevMode(0), nullptr);  // nothing of entry 2 in the file
      continue;
    }
    EXPECT_EQ(cut.Win().Printer().GetDevMode(0) != nullptr, c.hasMode) << c.modeLength;
    EXPECT_EQ(cut.Win().Printer().GetDeviceName(), c.namesLength >= 32 ? u"Old laser" : u"");
  }
}

}  // namespace
