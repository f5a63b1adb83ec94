// KvtPrintInfo: the print layout document. It bundles the three settings
// records of the ways a map view is printed - WinPrintInfo (a printer or the
// PDF printer), ImagePrintInfo (an image file) and AuxPrintInfo (the third
// kind) - with the choice of the current kind and the switch that shows the
// print area on the map. Stored as a 420-byte header with the records after
// it, and as the XML element "KvtPrintInfo" (which carries the printer record
// only). Every layout is registered by ID for the whole process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "doc/AuxPrintInfo.h"
#include "doc/ImagePrintInfo.h"
#include "doc/KvtBase.h"
#include "print/WinPrintInfo.h"

class KvtPrintInfo : public KvtBase {
  KVT_DECLARE_DYNCREATE(KvtPrintInfo)

public:
  static constexpr int32_t kHeaderSize = 420;

  KvtPrintInfo();
  ~KvtPrintInfo() override;
  // Re-keys the registry entry: the object is found under its new ID.
  void SetId(int id) override;
  KvtPrintInfo(const KvtPrintInfo&) = delete;
  KvtPrintInfo& operator=(const KvtPrintInfo&) = delete;

  // Takes the other layout's switches, records and title (not its ID,
  // owner, path or modified flag).
  void Copy(const KvtPrintInfo& other);
  std::unique_ptr<KvtPrintInfo> Duplicate() const;

  static int GetRegisteredCount();
  static KvtPrintInfo* FromId(int id);
  static int GetAll(std::vector<KvtPrintInfo*>& out);
  // The registered layout whose own record is that very object.
  static KvtPrintInfo* FromWinPrintInfo(const WinPrintInfo* record);
  static KvtPrintInfo* FromImagePrintInfo(const ImagePrintInfo* record);
  static KvtPrintInfo* FromAuxPrintInfo(const AuxPrintInfo* record);

  int IsReady(int kind) const;
  void SetCurType(int kind);
  int GetCurType() const { return m_nCurType; }
  const HxRotRect* GetCurRect() const;
  int GetCurSize(double* width, double* height) const;
  int GetCurCenterMode() const;
  int GetCurNextMenu() const;
  int GetPrintView() const { return m_nPrintView; }
  void SetPrintView(int value) { m_nPrintView = value; }

  WinPrintInfo& Win() { return m_win; }
  const WinPrintInfo& Win() const { return m_win; }
  ImagePrintInfo& Image() { return m_image; }
  const ImagePrintInfo& Image() const { return m_image; }
  AuxPrintInfo& Aux() { return m_aux; }
  const AuxPrintInfo& Aux() const { return m_aux; }
  void SetWinPrintInfo(const WinPrintInfo& record) { m_win.Copy(record); }
  void SetImagePrintInfo(const ImagePrintInfo& record) { m_image.Assign(record); }
  void SetAuxPrintInfo(const AuxPrintInfo& record) { m_aux.Assign(record); }
  // The printer's device blocks from the narrow records of older files.
  void SetDevModeLegacy(const void* record, size_t count) { m_win.Printer().SetDevModeA(record, count); }
  void SetDevNamesLegacy(const void* record, size_t count) { m_win.Printer().SetDevNamesA(record, count); }

  // The printer record for a preview (kind 1 only): no image output, no
  // path, the printer page scaled to at most 1200 pixels a side.
  int GetPreviewPrintInfo(int kind, WinPrintInfo& out) const;

  void SetModified(BOOL modified) override;
  BOOL ReadBinary(CFile* file, int* error, HxProgress* progress) override;
  // The older fixed form of project files (a 208-byte header, then the
  // 30,808-byte record) at the file's position; 1 read, 0 (layout unchanged)
  // for a short or foreign record, with error 102 for the header.
  int ReadLegacy(CFile* file, int* error);
  BOOL WriteBinary(CFile* file, int* error, HxProgress* progress) override;
  void OnXmlStart(COXParserElement* element, KvtBaseParser* parser) override;
  int OnXmlElement(COXParserElement* element, KvtBaseParser* parser) override;
  void OnXmlEnd(COXParserElement* element, KvtBaseParser* parser) override;
  void OnXmlClose(KvtBaseParser* parser) override;
  BOOL WriteXmlBody(HxXmlWriter* writer, int depth, HxProgress* progress) override;

private:
  int m_nPrintView = 0;
  int m_nCurType = 0;
  WinPrintInfo m_win;
  ImagePrintInfo m_image;
  AuxPrintInfo m_aux;
};
