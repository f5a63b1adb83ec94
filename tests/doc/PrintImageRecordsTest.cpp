#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "doc/AuxPrintInfo.h"
#include "doc/ClickMapInfo.h"
#include "doc/ImagePrintInfo.h"
#include "doc/KvtRawBlock.h"
#include "doc/PrintFrameRecord.h"
#include "PrintRecordsFixture.h"
#include "support/EngineServiceAbsent.h"
#include "util/EngineServices.h"
#include "util/HxMemFile.h"

namespace {

std::vector<uint8_t> ImageOf(KvtBlockData& record) {
  HxMemFile file(TRUE);
  record.Write(&file);
  const uint8_t* p = file.GetBufferPtr();
  return std::vector<uint8_t>(p, p + file.GetLength());
}

int ReadRecordImage(KvtBlockData& record, std::vector<uint8_t> bytes, int length = -1) {
  HxMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
  return record.Read(&file, length < 0 ? static_cast<int>(bytes.size()) : length);
}

int32_t IntAt(const std::vector<uint8_t>& bytes, size_t offset) {
  int32_t v = 0;
  std::memcpy(&v, bytes.data() + offset, sizeof v);
  return v;
}

void PutInt(std::vector<uint8_t>& bytes, size_t offset, int32_t v) { std::memcpy(bytes.data() + offset, &v, sizeof v); }

// A frame as the print layouts would store it: a 16-byte head and a value.
void SetFrameImage(PrintFrameRecord& frame, int32_t value) {
  std::vector<uint8_t> bytes(20, 0);
  PutInt(bytes, 0, 16);
  PutInt(bytes, 16, value);
  static_cast<RawPrintFrame&>(frame).SetBytes(bytes);
}

int32_t RecordFrameValue(const PrintFrameRecord& frame) {
  const auto& bytes = static_cast<const RawPrintFrame&>(frame).Bytes();
  return bytes.size() == 20 ? IntAt(bytes, 16) : -1;
}

ImagePrintInfo FilledWithFrame() {
  ImagePrintInfo info = FilledImagePrintInfo();
  SetFrameImage(info.Frame(), 4242);
  return info;
}

}  // namespace

TEST(ImagePrintInfo, NewRecordKeepsItsDefaultsThroughItsImage) {
  ImagePrintInfo written;
  written.TempDbRec = 9;
  const auto bytes = ImageOf(written);
  ImagePrintInfo read;
  read.SizeX = read.SizeY = read.DPI = read.CheckAspect = read.ECWRatio = read.JpegQ = 0;
  read.TpColor = 0;
  ASSERT_EQ(ReadRecordImage(read, bytes), 1);
  EXPECT_EQ(read.SizeX, 800);
  EXPECT_EQ(read.SizeY, 600);
  EXPECT_EQ(read.DPI, 96);
  EXPECT_EQ(read.CheckAspect, 1);
  EXPECT_EQ(read.ECWRatio, 20);
  EXPECT_EQ(read.JpegQ, 92);
  EXPECT_EQ(read.TpColor, 0xC0C0C0u);
  EXPECT_EQ(read.TempDbRec, 0);  // not carried by the binary image
  EXPECT_EQ(read.ClickMap.Values[3], 1);
  EXPECT_EQ(read.ClickMap.Values[8], 5);
}

TEST(ImagePrintInfo, EveryFieldSurvivesItsImage) {
  ImagePrintInfo written = FilledWithFrame();
  const auto bytes = ImageOf(written);
  ImagePrintInfo read;
  ASSERT_EQ(ReadRecordImage(read, bytes), 1);
  EXPECT_EQ(read.SizeX, 1920);
  EXPECT_EQ(read.Bits, 24);
  EXPECT_EQ(read.iFileMode, 2);
  EXPECT_EQ(read.PathName, written.PathName);
  EXPECT_EQ(read.FileName, u"frame.kvt");
  EXPECT_EQ(read.TempDbFileName, u"temp.ndv");
  EXPECT_EQ(std::memcmp(&read.PrintView, &written.PrintView, sizeof(HxRotRect)), 0);
  EXPECT_EQ(std::memcmp(&read.LocalInfo, &written.LocalInfo, sizeof(HxRotRect)), 0);
  EXPECT_EQ(read.CenterMode, 3);
  EXPECT_EQ(read.NextMenu, 4);
  EXPECT_EQ(read.FrameMode, 5);
  EXPECT_EQ(std::memcmp(read.ClickMap.Values, written.ClickMap.Values, sizeof read.ClickMap.Values), 0);
  EXPECT_EQ(read.CompressMode, 2);
  EXPECT_EQ(read.JpegQ, 75);
  EXPECT_EQ(read.NaiCompMode, 3);
  EXPECT_EQ(read.TpColor, 0x00123456u);
  EXPECT_EQ(read.WorldFile, 1);
  EXPECT_EQ(RecordFrameValue(read.Frame()), 4242);
  EXPECT_EQ(ImageOf(read), bytes);
}

TEST(ImagePrintInfo, HeadHoldsTheFieldsAtTheirOffsets) {
  ImagePrintInfo info = FilledWithFrame();
  const auto bytes = ImageOf(info);
  EXPECT_EQ(IntAt(bytes, 0), 652);
  EXPECT_EQ(IntAt(bytes, 16), 1920);
  EXPECT_EQ(IntAt(bytes, 32), 2);    // iFileMode
  EXPECT_EQ(IntAt(bytes, 36), 1);    // ReadyView
  EXPECT_EQ(IntAt(bytes, 80), 3);    // CenterMode
  EXPECT_EQ(IntAt(bytes, 128), 0);   // CheckAspect
  EXPECT_EQ(IntAt(bytes, 132), 5);   // FrameMode
  double cx = 0;
  std::memcpy(&cx, bytes.data() + 40, sizeof cx);
  EXPECT_EQ(cx, 1000.5);
  // The click map entry names a 128-byte record with value 1 at 4 and value 14 at 8.
  EXPECT_EQ(IntAt(bytes, 204), 128);
  const int32_t clickAt = IntAt(bytes, 212);
  EXPECT_EQ(IntAt(bytes, clickAt), 128);
  EXPECT_EQ(IntAt(bytes, clickAt + 4), 100);
  EXPECT_EQ(IntAt(bytes, clickAt + 8), 113);
  EXPECT_EQ(IntAt(bytes, clickAt + 16), 101);
  // The options block: element size 96, count 1.
  EXPECT_EQ(IntAt(bytes, 220), 96);
  EXPECT_EQ(IntAt(bytes, 224), 1);
  const int32_t optionsAt = IntAt(bytes, 228);
  EXPECT_EQ(IntAt(bytes, optionsAt), 96);
  EXPECT_EQ(IntAt(bytes, optionsAt + 12), 15);  // ECWRatio
  EXPECT_EQ(IntAt(bytes, optionsAt + 24), 0x00123456);
  for (size_t i = 236; i < 652; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
}

TEST(ImagePrintInfo, MissingOrForeignOptionsBlockLeavesTheOptions) {
  ImagePrintInfo written = FilledWithFrame();
  const auto bytes = ImageOf(written);
  struct Case {
    const char* name;
    void (*spoil)(std::vector<uint8_t>&);
  };
  const Case cases[] = {
      {"no options entry", [](auto& b) { std::memset(b.data() + 220, 0, 16); }},
      {"options block not beginning with 96",
       [](auto& b) { PutInt(b, static_cast<size_t>(IntAt(b, 228)), 95); }},
      {"options entry of another element size", [](auto& b) { PutInt(b, 220, 48); }},
  };
  for (const Case& c : cases) {
    auto spoilt = bytes;
    c.spoil(spoilt);
    ImagePrintInfo read;
    read.JpegQ = 50;
    EXPECT_EQ(ReadRecordImage(read, spoilt), 1) << c.name;
    EXPECT_EQ(read.JpegQ, 50) << c.name;
    EXPECT_EQ(read.SizeX, 1920) << c.name;
  }
}

TEST(ImagePrintInfo, WrongOrShortHeadIsRefusedAndLeavesTheRecord) {
  ImagePrintInfo written = FilledWithFrame();
  const auto bytes = ImageOf(written);
  auto wrongSize = bytes;
  PutInt(wrongSize, 0, 772);
  const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 651);
  ImagePrintInfo read;
  EXPECT_EQ(ReadRecordImage(read, wrongSize), 0);
  EXPECT_EQ(ReadRecordImage(read, cut), 0);
  EXPECT_EQ(ReadRecordImage(read, bytes, 600), 0);
  EXPECT_EQ(read.SizeX, 800);
  EXPECT_TRUE(read.PathName.empty());
}

TEST(ImagePrintInfo, BlocksPointingPastTheImageAreSkipped) {
  ImagePrintInfo written = FilledWithFrame();
  auto bytes = ImageOf(written);
  PutInt(bytes, 140, 1 << 30);      // PathName length
  PutInt(bytes, 204 + 8, 1 << 30);  // click map offset
  ImagePrintInfo read;
  EXPECT_EQ(ReadRecordImage(read, bytes), 1);
  EXPECT_EQ(read.SizeX, 1920);
  EXPECT_EQ(read.FileName, u"frame.kvt");
  EXPECT_EQ(read.ClickMap.Values[3], 1);  // left at its default
}

TEST(ImagePrintInfo, CopiesCarryTheFrameAndClickMap) {
  const ImagePrintInfo source = FilledWithFrame();
  ImagePrintInfo copy(source);
  EXPECT_EQ(copy.PathName, source.PathName);
  EXPECT_EQ(copy.ClickMap.Values[13], 113);
  EXPECT_EQ(copy.TempDbRec, 77);
  EXPECT_EQ(RecordFrameValue(copy.Frame()), 4242);
  EXPECT_NE(&copy.Frame(), &source.Frame());
}

TEST(ClickMapInfo, ImageMustBeExactly128Bytes) {
  ClickMapInfo written;
  for (int i = 0; i < ClickMapInfo::kValueCount; ++i) written.Values[i] = i + 1;
  auto bytes = ImageOf(written);
  ASSERT_EQ(bytes.size(), 128u);
  EXPECT_EQ(IntAt(bytes, 4), 1);
  EXPECT_EQ(IntAt(bytes, 8), 14);
  EXPECT_EQ(IntAt(bytes, 12), 0);
  for (int v = 2; v <= 13; ++v) EXPECT_EQ(IntAt(bytes, 16 + 4 * (v - 2)), v);
  for (size_t i = 64; i < 128; ++i) ASSERT_EQ(bytes[i], 0);

  ClickMapInfo read;
  bytes.push_back(0);
  EXPECT_EQ(ReadRecordImage(read, bytes, 127), 0);
  EXPECT_EQ(ReadRecordImage(read, bytes, 129), 0);
  bytes.pop_back();
  auto wrongHead = bytes;
  PutInt(wrongHead, 0, 127);
  EXPECT_EQ(ReadRecordImage(read, wrongHead, 128), 0);
  EXPECT_EQ(ReadRecordImage(read, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 100), 128), 0);
  EXPECT_EQ(read.Values[5], 5);  // untouched default
  ASSERT_EQ(ReadRecordImage(read, bytes, 128), 1);
  EXPECT_EQ(std::memcmp(read.Values, written.Values, sizeof read.Values), 0);
}

TEST(AuxPrintInfo, EveryFieldSurvivesItsImage) {
  AuxPrintInfo written;
  for (int i = 0; i < 7; ++i) written.D[i] = 0.1 * (i + 1);
  written.A = 2;
  written.Text[0] = u"一";
  written.Text[3] = u"four";
  for (int i = 0; i < 5; ++i) written.B[i] = 10 + i;
  written.PrintView.cx = -2.5;
  written.Block2[39] = 0xBB;
  written.C[1] = 7;
  written.E = 8;
  written.F = 9;
  written.G = 10;
  written.H = 11;
  SetFrameImage(written.Frame(), 31);
  const auto bytes = ImageOf(written);
  EXPECT_EQ(IntAt(bytes, 0), 772);
  EXPECT_EQ(IntAt(bytes, 72), 2);
  EXPECT_EQ(IntAt(bytes, 76), 10);
  double cx = 0;
  std::memcpy(&cx, bytes.data() + 96, sizeof cx);
  EXPECT_EQ(cx, -2.5);
  EXPECT_EQ(IntAt(bytes, 140), 7);
  EXPECT_EQ(bytes[183], 0xBB);
  EXPECT_EQ(IntAt(bytes, 184), 8);
  EXPECT_EQ(IntAt(bytes, 192), 10);
  EXPECT_EQ(IntAt(bytes, 452), 11);
  EXPECT_EQ(IntAt(bytes, 196 + 4), 1);  // text 1 count
  EXPECT_EQ(IntAt(bytes, 212), 0);      // text 2 empty: no block
  EXPECT_EQ(IntAt(bytes, 260), 20);     // frame record length

  AuxPrintInfo read;
  ASSERT_EQ(ReadRecordImage(read, bytes), 1);
  EXPECT_EQ(std::memcmp(read.D, written.D, sizeof read.D), 0);
  EXPECT_EQ(read.Text[0], u"一");
  EXPECT_TRUE(read.Text[1].empty());
  EXPECT_EQ(read.Text[3], u"four");
  EXPECT_EQ(read.B[4], 14);
  EXPECT_EQ(read.H, 11);
  EXPECT_EQ(RecordFrameValue(read.Frame()), 31);
  EXPECT_EQ(ImageOf(read), bytes);
}

TEST(AuxPrintInfo, HeadOfAnotherRecordOrShortHeadIsRefused) {
  AuxPrintInfo written;
  auto bytes = ImageOf(written);
  auto foreign = bytes;
  PutInt(foreign, 0, 652);
  AuxPrintInfo read;
  read.A = 5;
  EXPECT_EQ(ReadRecordImage(read, foreign), 0);
  EXPECT_EQ(ReadRecordImage(read, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 771)), 0);
  EXPECT_EQ(read.A, 5);
  EXPECT_EQ(read.D[0], 2500.0);
  EXPECT_EQ(read.B[2], 400);
}

TEST(KvtRawBlock, RefusesAHeadSizeItCannotHold) {
  KvtRawBlock block;
  std::vector<uint8_t> bytes(8, 0);
  PutInt(bytes, 0, 9);
  EXPECT_EQ(ReadRecordImage(block, bytes), 0);
  PutInt(bytes, 0, 2);
  EXPECT_EQ(ReadRecordImage(block, bytes), 0);
  EXPECT_EQ(ReadRecordImage(block, bytes, KvtRawBlock::kMaxBytes + 1), 0);
  EXPECT_EQ(ReadRecordImage(block, bytes, 100), 0);  // more than the file holds
  PutInt(bytes, 0, 8);
  EXPECT_EQ(ReadRecordImage(block, bytes), 1);
  EXPECT_EQ(block.Bytes(), bytes);
}

namespace {

// Stands for the print layouts' frame record: any class they install.
class FixedFrame : public RawPrintFrame {
public:
  FixedFrame() { SetFrameImage(*this, 5150); }
};

}  // namespace

TEST(PrintFrameRecord, RecordsMakeTheirFrameWithTheInstalledMaker) {
  std::optional<EngineServicesScope> services(std::in_place);
  services->Set(&EngineServices::PrintFrames,
                []() -> std::unique_ptr<PrintFrameRecord> { return std::make_unique<FixedFrame>(); });
  ImagePrintInfo image;
  AuxPrintInfo aux;
  services.reset();
  EXPECT_NE(dynamic_cast<FixedFrame*>(&image.Frame()), nullptr);
  EXPECT_EQ(RecordFrameValue(aux.Frame()), 5150);
  EXPECT_EQ(RecordFrameValue(ImagePrintInfo().Frame()), -1);  // the raw form again
}

// In a program whose record has no frame maker the frame is reported missing
// and kept raw: a record still reads and writes its frame's bytes.
TEST(PrintFrameRecord, WithoutAMakerTheFrameIsRawAndReported) {
  const EngineServiceAbsent<std::unique_ptr<PrintFrameRecord> (*)()> absent(&EngineServices::PrintFrames,
                                                                           "PrintFrames");
  ImagePrintInfo image;
  EXPECT_NE(dynamic_cast<RawPrintFrame*>(&image.Frame()), nullptr);
  EXPECT_EQ(RecordFrameValue(image.Frame()), -1);
  EXPECT_GE(absent.Reports(), 1);
}
