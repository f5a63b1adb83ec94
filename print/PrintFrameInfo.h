// PrintFrameInfo: the frame of a printed map page: the inner frame line
// round the map area, the outer frame line, twelve texts round the outer
// frame (PrintFrameText, with page keywords) and the coordinate labels at the
// corners of the map area. Stored as a 388-byte record with its title, texts
// and pens after it (each text a 220-byte record with its string), and as the
// XML element "PrintFrameInfo". The print records of the layouts hold one.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "doc/PrintFrameRecord.h"
#include "style/StyleRecords.h"
#include "style/StyleXml.h"
#include "util/HxRecords.h"

class PrintFrameText : public KvtBlockData {
public:
  static constexpr int32_t kRecordSize = 220;

  PrintFrameText();
  int Read(CFile* file, int length) override;
  void Write(CFile* file) override;
  void Copy(const PrintFrameText& other);

  int Disp = 0;
  LOGFONTW Font{};
  COLORREF Color = 0;
  FontExInfo FontEx{};
  std::u16string Text;
};

class PrintFrameInfo : public PrintFrameRecord {
public:
  static constexpr int32_t kRecordSize = 388;
  static constexpr int kTextCount = 12;

  PrintFrameInfo();
  PrintFrameInfo(const PrintFrameInfo& other);
  PrintFrameInfo& operator=(const PrintFrameInfo& other);
  ~PrintFrameInfo() override;

  // 0 for a short record or one that does not begin with 388 (nothing changed).
  int Read(CFile* file, int length) override;
  void Write(CFile* file) override;
  void Copy(const PrintFrameInfo& other);

  void WriteXml(HxXmlWriter* writer, int depth) const override;
  // One element; 1 when it was handled or ignored, 0 when it is no element.
  int ReadXml(KvtBaseParser* parser, const COXParserElement* element) override;
  // The settings as an XML document of their own (UTF-8, the declaration,
  // the element, the "Generated on" comment); 0 without a file.
  int WriteXmlFile(CFile* file) const;
  // Reads such a document from the file's position to its end: 0 without a
  // file, else 1, also when it does not parse (what was read before the
  // fault is taken).
  int ReadXmlFile(CFile* file);

  struct Line {
    int Flag = 1;
    _ARCPEN ArcPen;
    _FRECT Space;
  };

  std::u16string Title;
  std::array<PrintFrameText, kTextCount> FrameText;
  Line FrameIn;
  Line FrameOut;
  int CoordFlag = 1;
  double CoordSpace = 3.0;
  LOGFONTW CoordFont{};
  COLORREF CoordColor = 0;
  int Mantissa = 2;
  int Km = 0;
  int F3 = 0;
};

// The maker the print records use for their frames (EngineServices::PrintFrames).
std::unique_ptr<PrintFrameRecord> MakePrintFrameInfo();
