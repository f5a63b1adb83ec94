// PrinterInfo: the printer of a print layout, either a Windows printer held
// as its DEVNAMES and DEVMODE global blocks (always the wide forms), or a
// bitmap printer that renders into an image of a fixed resolution and size.
// Stored as XML text "<KvtPrinterInfo>" in its block form.
//
// Blocks from outside are checked before use: a DEVMODE is taken only when
// its dmSize + dmDriverExtra bytes are there, a DEVNAMES only when its
// offsets and strings lie inside it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "doc/KvtBlockData.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/win/WinGlobal.h"

class COXParserElement;
class HxXmlWriter;

class PrinterInfo : public KvtBlockData {
public:
  PrinterInfo() = default;
  PrinterInfo(const PrinterInfo& other);
  PrinterInfo& operator=(const PrinterInfo& other) { return Assign(other); }
  ~PrinterInfo() override;

  // Type, resolution, sizes, paper, default flag and copies of both blocks;
  // not the form name (a copy starts without one, Assign keeps its own).
  PrinterInfo& Assign(const PrinterInfo& other);
  void SetType(int type) { m_nType = type; }
  int GetType() const { return m_nType; }

  // The block held is freed; a discarded block is not kept, one of size 0
  // answers 0; otherwise a copy (copy flag) or the handle itself is kept.
  int SetDevMode(HGLOBAL block, int copy);
  int SetDevNames(HGLOBAL block, int copy);
  // Null when not present; a copy (flag) or the handle itself.
  HGLOBAL GetDevMode(int copy) const;
  HGLOBAL GetDevNames(int copy) const;
  void SetDevModeBytes(const void* bytes, size_t count);
  void SetDevNamesBytes(const void* bytes, size_t count);
  // From the narrow forms (names in the console code page); refused (block
  // null) when the bytes do not hold the record they describe.
  void SetDevModeA(const void* bytes, size_t count);
  void SetDevNamesA(const void* bytes, size_t count);
  int HasDevice() const;
  std::u16string GetDeviceName() const;
  // A device context (type 1 only; the caller frees it with PdfPrintDeleteDC);
  // sets the paper size from it.
  HDC CreatePrinterDC();
  void UpdatePaperSize();

  void WriteXml(HxXmlWriter* writer, int depth) const;
  int ReadXml(const COXParserElement* element);
  // The block form: a complete XML document; reading always succeeds once
  // a file is given (a text that does not parse changes nothing).
  int Read(CFile* file, int length) override;
  void Write(CFile* file) override;

  int m_nType = 0;  // 0 none, 1 Windows printer, 2 bitmap printer
  int m_nBitmapDpi = 0;
  int m_nBitmapSizeX = 0;
  int m_nBitmapSizeY = 0;
  std::u16string m_strFormName;
  double m_fPaperX = 0.0;
  double m_fPaperY = 0.0;
  int m_bDefault = 0;

private:
  HGLOBAL m_hDevMode = nullptr;
  HGLOBAL m_hDevNames = nullptr;
};

// The wide DEVMODE of narrow bytes: 220 + dmDriverExtra bytes, or null.
HGLOBAL PrinterDevModeFromNarrow(const void* bytes, size_t count);
// The wide DEVNAMES of narrow bytes, or null.
HGLOBAL PrinterDevNamesFromNarrow(const void* bytes, size_t count);

// A list of printer descriptions with one default entry. Its block form is
// the XML text "<KvtPrinterInfos>"; an older binary form (a 160-byte header,
// entry offsets and 80-byte entry records, bitmap printers only) is read
// too. Offsets of the binary form count from the block's first byte.
class PrinterInfos : public KvtBlockData {
public:
  PrinterInfos() = default;
  ~PrinterInfos() override = default;
  PrinterInfos(const PrinterInfos&) = delete;
  PrinterInfos& operator=(const PrinterInfos&) = delete;

  int GetCount() const { return static_cast<int>(m_entries.size()); }
  PrinterInfo* GetAt(int index) const;
  int Add(PrinterInfo* entry);  // takes it; its index
  int InsertAt(int index, PrinterInfo* entry);
  int DeleteAt(int index);
  // The entry taken out of the list (the caller owns it); null outside the list.
  PrinterInfo* RemoveAt(int index);
  int MoveUp(int index);
  int MoveDown(int index);
  // Only a Windows printer (type 1) becomes the default.
  int SetDefault(int index);
  int GetDefaultIndex() const;
  PrinterInfo* GetDefault() const;
  void Copy(const PrinterInfos& other);
  // A new list read back from the block form of `source`.
  static PrinterInfos* Clone(KvtBlockData& source);

  void WriteXml(HxXmlWriter* writer, int depth) const;
  int ReadXml(const COXParserElement* element);
  // The binary form over the given bytes; 0 when its header is not there.
  int ReadBinary(const BYTE* bytes, size_t length);
  int Read(CFile* file, int length) override;
  void Write(CFile* file) override;

private:
  std::vector<std::unique_ptr<PrinterInfo>> m_entries;
};
