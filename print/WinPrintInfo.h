// WinPrintInfo: the settings of one print job for a printer or the PDF
// printer: print scale, page size, the rotated print area, the printer
// description, the map-frame settings, the template files, the footer
// switches and a few output switches. Stored as an 804-byte record with its
// sub-blocks and strings after it, and as the XML element "WinPrintInfo".
//
// The printer description is read into a PrinterInfo; the bytes of its
// stored block are kept as well and written back as they were while the
// description is unchanged, so that nothing a file held is lost (a block
// that does not parse stays as its bytes).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "doc/KvtBlockData.h"
#include "doc/PrintFrameRecord.h"
#include "print/PrinterInfo.h"
#include "util/HxRecords.h"

class COXParserElement;
class COXParserObject;
class HxXmlWriter;
class KvtBaseParser;

class WinPrintInfo : public KvtBlockData {
public:
  static constexpr int32_t kRecordSize = 804;

  WinPrintInfo();
  WinPrintInfo(const WinPrintInfo& other);
  WinPrintInfo& operator=(const WinPrintInfo& other);
  ~WinPrintInfo() override;

  // 0 for a short record or one that does not begin with 804 (nothing changed).
  int Read(CFile* file, int length) override;
  void Write(CFile* file) override;
  void Copy(const WinPrintInfo& source);
  // The printer type: 2 with the bitmap-printer switch, else 1 when both
  // device blocks are there; kept otherwise.
  void UpdatePrinterType();

  void WriteXml(HxXmlWriter* writer, int depth) const;
  int ReadXml(KvtBaseParser* parser, const COXParserObject* object);
  // The record as an XML document of its own: `length` bytes of the source
  // (0 when fewer are there), parsed against the source's path, then the
  // printer type brought up to date; 1 also when the bytes do not parse.
  int ReadXmlBuffer(CFile* source, int length);
  // Writes the document (UTF-8: the declaration, the record, the "Generated
  // on" comment); 0 without a file.
  int WriteXmlFile(CFile* file) const;

  PrintFrameRecord& Frame() { return *m_frame; }
  const PrintFrameRecord& Frame() const { return *m_frame; }
  PrinterInfo& Printer() { return m_printer; }
  const PrinterInfo& Printer() const { return m_printer; }
  int GetPrinterType() const { return m_printer.GetType(); }
  void SetPrinterType(int type) { m_printer.SetType(type); }
  // The printer description's block as it was read (empty when none was, or
  // when the description came from XML).
  const std::vector<uint8_t>& StoredPrinterBlock() const { return m_printerStored; }

  double ScaleDenomi = 2500.0;
  double SizeX = 800.0;
  double SizeY = 600.0;
  int32_t CenterMode = 1;
  int32_t StrictClip = 0;
  int32_t ImageOut = 0;
  int32_t ImageMode = 0;
  int32_t FileOut = 0;
  int32_t BitmapPrinter = 0;
  std::u16string PathName;
  int32_t WorkValue1 = 0;
  int32_t ReadyView = 0;
  HxRotRect PrintView;
  int32_t MenuCenterMode = 0;
  int32_t NextMenu = 0;
  HxRotRect LocalInfo;
  int32_t LockScale = 0;
  int32_t LockSize = 0;
  int32_t PrinterSizeX = 0;
  int32_t PrinterSizeY = 0;
  int32_t PrinterReso = 0;
  double DataPrintSizeX = 0.0;
  double DataPrintSizeY = 0.0;
  int32_t FrameMode = 0;
  std::u16string FileName;
  std::u16string TempMgrFileName;
  std::u16string TempDbFileName;
  int32_t TempDbRec = 0;
  int32_t OverPrint = 0;
  float ArcOverPrintLen = 0;
  float PolOverPrintLen = 0;
  float SymOverPrintLen = 0;
  float TextOverPrintLen = 0;
  float BkPicOverPrintLen = 0;
  int32_t FooterTitle = 0;
  int32_t FooterDate = 0;
  int32_t FooterTime = 0;
  int32_t FooterScale = 0;
  int32_t FooterComment = 0;
  int32_t FooterConditional = 0;
  double pt = 9.0;
  std::u16string sz;
  int32_t FtScaleBar = 0;
  int32_t WorldFile = 0;
  int32_t WorkValue2 = 0;

private:
  void ReadElement(KvtBaseParser* parser, const COXParserElement* element);

  PrinterInfo m_printer;
  // The block as read and the description's element text at that time.
  std::vector<uint8_t> m_printerStored;
  std::string m_printerAsRead;
  std::unique_ptr<PrintFrameRecord> m_frame;
};
