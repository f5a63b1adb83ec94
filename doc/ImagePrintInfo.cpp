#include "doc/ImagePrintInfo.h"

#include <cstring>

#include "doc/BlockFile.h"
#include "doc/BlockHead.h"
#include "doc/PrintFrameRecord.h"
#include "util/HxFileBase.h"

namespace {

#pragma pack(push, 4)
struct ImagePrintHead {
  int32_t Size;
  uint8_t Zero1[12];
  int32_t SizeX, SizeY, Bits, DPI, iFileMode;
  int32_t ReadyView;
  uint8_t PrintView[40];
  int32_t CenterMode;
  int32_t NextMenu;
  uint8_t LocalInfo[40];
  int32_t CheckAspect;
  int32_t FrameMode;
  uint8_t Zero2[4];
  _FILEPTR_S PathName;
  _FILEPTR_S FileName;
  _FILEPTR_S TempDbFileName;
  _FILEPTR_S Frame;
  _FILEPTR_S ClickMap;
  _FILEPTR_S Options;
  _FILEPTR_S Spare1[6];
  uint8_t Zero3[256];
  _FILEPTR_S Spare2[4];
};

struct ImageFileOptions {
  int32_t Size;
  int32_t GeoTiffUDef, CompressMode, ECWRatio, JpegQ, NaiCompMode, TpColor, bTpColor, WorldFile;
  uint8_t Zero[60];
};
#pragma pack(pop)

static_assert(sizeof(ImagePrintHead) == ImagePrintInfo::kHeadSize, "the print image head is 652 bytes");
static_assert(offsetof(ImagePrintHead, PrintView) == 40 && offsetof(ImagePrintHead, LocalInfo) == 88 &&
              offsetof(ImagePrintHead, PathName) == 140 && offsetof(ImagePrintHead, Options) == 220 &&
              offsetof(ImagePrintHead, Zero3) == 332 && offsetof(ImagePrintHead, Spare2) == 588);
static_assert(sizeof(ImageFileOptions) == ImagePrintInfo::kOptionsSize, "the options block is 96 bytes");
static_assert(sizeof(HxRotRect) == 40);

}  // namespace

ImagePrintInfo::ImagePrintInfo() : m_frame(NewPrintFrameRecord()) {}

ImagePrintInfo::ImagePrintInfo(const ImagePrintInfo& other) : ImagePrintInfo() { Assign(other); }

ImagePrintInfo& ImagePrintInfo::operator=(const ImagePrintInfo& other) {
  Assign(other);
  return *this;
}

ImagePrintInfo::~ImagePrintInfo() = default;

void ImagePrintInfo::Assign(const ImagePrintInfo& source) {
  if (&source == this) return;
  SizeX = source.SizeX;
  SizeY = source.SizeY;
  Bits = source.Bits;
  DPI = source.DPI;
  iFileMode = source.iFileMode;
  PathName = source.PathName;
  ReadyView = source.ReadyView;
  PrintView = source.PrintView;
  CenterMode = source.CenterMode;
  NextMenu = source.NextMenu;
  LocalInfo = source.LocalInfo;
  CheckAspect = source.CheckAspect;
  FrameMode = source.FrameMode;
  m_frame->CopyFrom(*source.m_frame);
  FileName = source.FileName;
  TempDbFileName = source.TempDbFileName;
  TempDbRec = source.TempDbRec;
  ClickMap.Assign(source.ClickMap);
  GeoTiffUDef = source.GeoTiffUDef;
  CompressMode = source.CompressMode;
  ECWRatio = source.ECWRatio;
  JpegQ = source.JpegQ;
  NaiCompMode = source.NaiCompMode;
  TpColor = source.TpColor;
  bTpColor = source.bTpColor;
  WorldFile = source.WorldFile;
}

void ImagePrintInfo::Write(CFile* file) {
  ImagePrintHead head{};
  head.Size = kHeadSize;
  const uint64_t start = file->GetPosition();
  file->Write(&head, sizeof head);

  head.SizeX = SizeX;
  head.SizeY = SizeY;
  head.Bits = Bits;
  head.DPI = DPI;
  head.iFileMode = iFileMode;
  head.ReadyView = ReadyView;
  std::memcpy(head.PrintView, &PrintView, sizeof head.PrintView);
  head.CenterMode = CenterMode;
  head.NextMenu = NextMenu;
  std::memcpy(head.LocalInfo, &LocalInfo, sizeof head.LocalInfo);
  head.CheckAspect = CheckAspect;
  head.FrameMode = FrameMode;

  WriteFilePtrSObject(file, &head.Frame, m_frame.get(), start, 0);
  WriteFilePtrSString(file, &head.PathName, PathName, start, 0);
  WriteFilePtrSString(file, &head.FileName, FileName, start, 0);
  WriteFilePtrSString(file, &head.TempDbFileName, TempDbFileName, start, 0);
  WriteFilePtrSObject(file, &head.ClickMap, &ClickMap, start, 0);
  ImageFileOptions options{};
  options.Size = kOptionsSize;
  options.GeoTiffUDef = GeoTiffUDef;
  options.CompressMode = CompressMode;
  options.ECWRatio = ECWRatio;
  options.JpegQ = JpegQ;
  options.NaiCompMode = NaiCompMode;
  options.TpColor = static_cast<int32_t>(TpColor);
  options.bTpColor = bTpColor;
  options.WorldFile = WorldFile;
  WriteFilePtrSBlock(file, &head.Options, &options, kOptionsSize, 1, start, 0);

  DocRewriteHead(file, start, &head, sizeof head);
}

int ImagePrintInfo::Read(CFile* file, int length) {
  if (!file || length < kHeadSize) return 0;
  const uint64_t start = file->GetPosition();
  ImagePrintHead head;
  if (!DocReadExact(file, &head, sizeof head) || head.Size != kHeadSize) return 0;

  SizeX = head.SizeX;
  SizeY = head.SizeY;
  Bits = head.Bits;
  DPI = head.DPI;
  iFileMode = head.iFileMode;
  ReadyView = head.ReadyView;
  std::memcpy(&PrintView, head.PrintView, sizeof head.PrintView);
  CenterMode = head.CenterMode;
  NextMenu = head.NextMenu;
  std::memcpy(&LocalInfo, head.LocalInfo, sizeof head.LocalInfo);
  CheckAspect = head.CheckAspect;
  FrameMode = head.FrameMode;

  ReadFilePtrSObject(file, &head.Frame, m_frame.get(), start, 0);
  ReadFilePtrSString(file, &head.PathName, PathName, start, 0);
  ReadFilePtrSString(file, &head.FileName, FileName, start, 0);
  ReadFilePtrSString(file, &head.TempDbFileName, TempDbFileName, start, 0);
  ReadFilePtrSObject(file, &head.ClickMap, &ClickMap, start, 0);

  ImageFileOptions options;
  if (ReadFilePtrSBlock(file, &head.Options, &options, kOptionsSize, 1, start, 0) && options.Size == kOptionsSize) {
    GeoTiffUDef = options.GeoTiffUDef;
    CompressMode = options.CompressMode;
    ECWRatio = options.ECWRatio;
    JpegQ = options.JpegQ;
    NaiCompMode = options.NaiCompMode;
    TpColor = static_cast<COLORREF>(options.TpColor);
    bTpColor = options.bTpColor;
    WorldFile = options.WorldFile;
  }
  return 1;
}
