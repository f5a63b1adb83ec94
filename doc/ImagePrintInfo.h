// The settings for producing a print page as an image file: size, colour
// depth, resolution, output file, view rectangles, map frame, click map and
// the image-file options. Stored as a 652-byte head with its strings, the
// frame, the click map and a 96-byte options block after it. Its XML file
// form has an element per group of settings, the frame's own element inside
// "FrameInfo"; the click map has none.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "doc/ClickMapInfo.h"
#include "doc/KvtBlockData.h"
#include "doc/PrintFrameRecord.h"
#include "util/HxRecords.h"

class ImagePrintInfo : public KvtBlockData {
public:
  static constexpr int kHeadSize = 652;
  static constexpr int kOptionsSize = 96;

  ImagePrintInfo();
  ImagePrintInfo(const ImagePrintInfo& other);
  ImagePrintInfo& operator=(const ImagePrintInfo& other);
  ~ImagePrintInfo() override;

  // 0 for a short head or one that does not begin with 652 (the record is
  // then left as it was). A missing or malformed options block leaves the
  // options as they were.
  int Read(CFile* file, int length) override;
  void Write(CFile* file) override;
  // Copies every field, the frame and the click map through their own copies.
  void Assign(const ImagePrintInfo& source);

  // The XML file: declaration, "ImagePrintInfo" element, generated-on
  // comment. 0 without a file; the file's exception passes on.
  int WriteXmlFile(CFile* file);
  // Reads `length` bytes (0: the rest of the file) and takes the settings the
  // XML names, skipping elements and attributes it does not know. 0 when the
  // bytes are not all there, else 1, whether or not the text parsed.
  int ReadXmlFile(CFile* file, int length);

  PrintFrameRecord& Frame() { return *m_frame; }
  const PrintFrameRecord& Frame() const { return *m_frame; }

  int32_t SizeX = 800;
  int32_t SizeY = 600;
  int32_t Bits = 1;
  int32_t DPI = 96;
  int32_t iFileMode = 0;
  std::u16string PathName;
  int32_t ReadyView = 0;
  HxRotRect PrintView;   // QRect of PrintView
  int32_t CenterMode = 0;
  int32_t NextMenu = 0;
  HxRotRect LocalInfo;   // QRect of LocalInfo
  int32_t CheckAspect = 1;
  int32_t FrameMode = 0;
  std::u16string FileName;
  std::u16string TempDbFileName;
  int32_t TempDbRec = 0;  // XML form only; not in the binary image
  ClickMapInfo ClickMap;
  // Image-file options.
  int32_t GeoTiffUDef = 0;
  int32_t CompressMode = 0;
  int32_t ECWRatio = 20;
  int32_t JpegQ = 92;
  int32_t NaiCompMode = 0;
  COLORREF TpColor = 0xC0C0C0;
  int32_t bTpColor = 0;
  int32_t WorldFile = 0;

private:
  void ReadXmlElement(KvtBaseParser* parser, const COXParserElement* element);

  std::unique_ptr<PrintFrameRecord> m_frame;
};
