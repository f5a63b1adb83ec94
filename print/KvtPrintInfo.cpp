#include "print/KvtPrintInfo.h"

#include <algorithm>
#include <cstring>

#include "doc/BlockFile.h"
#include "doc/FilePtr.h"
#include "doc/KvtBaseParser.h"
#include "doc/KvtIdRegistry.h"
#include "util/HxFileBase.h"
#include "util/HxFormat.h"
#include "util/HxWideText.h"
#include "util/HxXmlKit.h"
#include "util/HxXmlParser.h"
#include "util/HxXmlValues.h"
#include "util/HxXmlWriter.h"

KVT_IMPLEMENT_DYNCREATE(KvtPrintInfo, KvtBase)

namespace {

KvtIdRegistry<KvtPrintInfo>& PrintLayoutRegistry() {
  static KvtIdRegistry<KvtPrintInfo> registry;
  return registry;
}

// The notice sent when a layout's modified flag changes.
constexpr unsigned kNotifyPrintInfo = 20;
constexpr int kWriteError = 103;

#pragma pack(push, 4)
struct PrintLayoutHeader {
  int32_t Size;
  uint8_t Reserved0[12];
  uint8_t PrintView;
  uint8_t Reserved1[3];
  int32_t CurType;
  uint8_t Reserved2[12];
  _FILEPTR_S Win;
  _FILEPTR_S Image;
  _FILEPTR_S Aux;
  _FILEPTR_S Title;
  uint8_t Reserved3[256];
  _FILEPTR_S Reserved4[4];
};
#pragma pack(pop)
static_assert(sizeof(PrintLayoutHeader) == KvtPrintInfo::kHeaderSize);
static_assert(offsetof(PrintLayoutHeader, Win) == 36 && offsetof(PrintLayoutHeader, Title) == 84);

template <class Record>
KvtPrintInfo* FindByRecord(const Record* record, const Record& (*member)(const KvtPrintInfo&)) {
  if (!record) return nullptr;
  std::vector<KvtPrintInfo*> all;
  PrintLayoutRegistry().GetAll(all);
  for (KvtPrintInfo* layout : all)
    if (&member(*layout) == record) return layout;
  return nullptr;
}

}  // namespace

KvtPrintInfo::KvtPrintInfo() {
  m_nId = PrintLayoutRegistry().Register(this);
  m_strTitle = HxFormat(u"PrintInfo-%d", m_nId);
}

KvtPrintInfo::~KvtPrintInfo() { PrintLayoutRegistry().Remove(this); }

void KvtPrintInfo::SetId(int id) {
  if (id != m_nId) PrintLayoutRegistry().ChangeId(this, id);
  KvtBase::SetId(id);
}

void KvtPrintInfo::Copy(const KvtPrintInfo& other) {
  if (this == &other) return;
  m_nPrintView = other.m_nPrintView;
  m_nCurType = other.m_nCurType;
  m_win.Copy(other.m_win);
  m_image.Assign(other.m_image);
  m_aux.Assign(other.m_aux);
  m_strTitle = other.m_strTitle;
}

std::unique_ptr<KvtPrintInfo> KvtPrintInfo::Duplicate() const {
  auto copy = std::make_unique<KvtPrintInfo>();
  copy->Copy(*this);
  return copy;
}

int KvtPrintInfo::GetRegisteredCount() { return PrintLayoutRegistry().GetCount(); }
KvtPrintInfo* KvtPrintInfo::FromId(int id) { return PrintLayoutRegistry().Find(id); }
int KvtPrintInfo::GetAll(std::vector<KvtPrintInfo*>& out) { return PrintLayoutRegistry().GetAll(out); }

KvtPrintInfo* KvtPrintInfo::FromWinPrintInfo(const WinPrintInfo* record) {
  return FindByRecord<WinPrintInfo>(record, [](const KvtPrintInfo& l) -> const WinPrintInfo& { return l.Win(); });
}

KvtPrintInfo* KvtPrintInfo::FromImagePrintInfo(const ImagePrintInfo* record) {
  return FindByRecord<ImagePrintInfo>(record,
                                      [](const KvtPrintInfo& l) -> const ImagePrintInfo& { return l.Image(); });
}

KvtPrintInfo* KvtPrintInfo::FromAuxPrintInfo(const AuxPrintInfo* record) {
  return FindByRecord<AuxPrintInfo>(record, [](const KvtPrintInfo& l) -> const AuxPrintInfo& { return l.Aux(); });
}

int KvtPrintInfo::IsReady(int kind) const {
  switch (kind) {
    case 0: return (m_win.ReadyView || m_image.ReadyView || m_aux.B[4]) ? 1 : 0;
    case 1: return m_win.ReadyView;
    case 2: return m_image.ReadyView;
    case 3: return m_aux.B[4];
    default: return 0;
  }
}

void KvtPrintInfo::SetCurType(int kind) {
  m_nCurType = kind;
  if (kind == 1) m_win.ReadyView = 1;
  else if (kind == 2) m_image.ReadyView = 1;
  else if (kind == 3) m_aux.B[4] = 1;
}

const HxRotRect* KvtPrintInfo::GetCurRect() const {
  if (m_nCurType == 1) return &m_win.PrintView;
  if (m_nCurType == 2) return &m_image.PrintView;
  if (m_nCurType == 3) return &m_aux.PrintView;
  return nullptr;
}

int KvtPrintInfo::GetCurSize(double* width, double* height) const {
  double w = 0;
  double h = 0;
  if (m_nCurType == 1) {
    w = m_win.SizeX;
    h = m_win.SizeY;
  } else if (m_nCurType == 2) {
    w = m_image.SizeX;
    h = m_image.SizeY;
  } else if (m_nCurType == 3) {
    w = m_aux.D[5];
    h = m_aux.D[6];
  } else {
    return 0;
  }
  if (width) *width = w;
  if (height) *height = h;
  return 1;
}

int KvtPrintInfo::GetCurCenterMode() const {
  if (m_nCurType == 1) return m_win.MenuCenterMode;
  if (m_nCurType == 2) return m_image.CenterMode;
  if (m_nCurType == 3) return m_aux.C[0];
  return 0;
}

int KvtPrintInfo::GetCurNextMenu() const {
  if (m_nCurType == 1) return m_win.NextMenu;
  if (m_nCurType == 2) return m_image.NextMenu;
  if (m_nCurType == 3) return m_aux.C[1];
  return 0;
}

int KvtPrintInfo::GetPreviewPrintInfo(int kind, WinPrintInfo& out) const {
  if (kind != 1) return 0;
  out.Copy(m_win);
  out.ImageMode = 0;
  out.ImageOut = 0;
  out.PathName.clear();
  double f = 1.0;
  if (out.PrinterSizeX > 0) f = std::min(f, 1200.0 / out.PrinterSizeX);
  if (out.PrinterSizeY > 0) f = std::min(f, 1200.0 / out.PrinterSizeY);
  out.PrinterSizeX = static_cast<int32_t>(out.PrinterSizeX * f);
  out.PrinterSizeY = static_cast<int32_t>(out.PrinterSizeY * f);
  out.PrinterReso = static_cast<int32_t>(out.PrinterReso * f);
  return 1;
}

void KvtPrintInfo::SetModified(BOOL modified) { SetModifiedAndNotify(modified, kNotifyPrintInfo, m_nId); }

BOOL KvtPrintInfo::WriteBinary(CFile* file, int* error, HxProgress*) {
  if (!file) return FALSE;
  try {
    const uint64_t start = file->GetPosition();
    PrintLayoutHeader head{};
    head.Size = kHeaderSize;
    file->Write(&head, sizeof head);
    head.PrintView = static_cast<uint8_t>(m_nPrintView & 0xFF);
    head.CurType = m_nCurType;
    WriteFilePtrSString(file, &head.Title, m_strTitle, start, 0);
    WriteFilePtrSObject(file, &head.Win, &m_win, start, 0);
    WriteFilePtrSObject(file, &head.Image, &m_image, start, 0);
    WriteFilePtrSObject(file, &head.Aux, &m_aux, start, 0);
    const uint64_t end = file->GetPosition();
    file->Seek(static_cast<int64_t>(start), CFile::begin);
    file->Write(&head, sizeof head);
    file->Seek(static_cast<int64_t>(end), CFile::begin);
  } catch (const CFileException&) {
    if (error) *error = kWriteError;
    return FALSE;
  } catch (const CMemoryException&) {
    if (error) *error = kWriteError;
    return FALSE;
  }
  SetModified(FALSE);
  return TRUE;
}

BOOL KvtPrintInfo::ReadBinary(CFile* file, int*, HxProgress*) {
  if (!file) return FALSE;
  const uint64_t start = file->GetPosition();
  PrintLayoutHeader head{};
  if (!DocReadExact(file, &head, sizeof head) || head.Size != kHeaderSize) return FALSE;
  m_nPrintView = head.PrintView;
  m_nCurType = head.CurType;
  std::u16string title;
  if (!FilePtrIsEmpty(head.Title) && ReadFilePtrSString(file, &head.Title, title, start, 0)) m_strTitle = title;
  if (!FilePtrIsEmpty(head.Win)) ReadFilePtrSObject(file, &head.Win, &m_win, start, 0);
  if (!FilePtrIsEmpty(head.Image)) ReadFilePtrSObject(file, &head.Image, &m_image, start, 0);
  if (!FilePtrIsEmpty(head.Aux)) ReadFilePtrSObject(file, &head.Aux, &m_aux, start, 0);
  SetModified(FALSE);
  return TRUE;
}

BOOL KvtPrintInfo::WriteXmlBody(HxXmlWriter* writer, int depth, HxProgress*) {
  if (!writer) return FALSE;
  writer->WriteLine(depth, u"<KvtPrintInfo>");
  writer->WriteVersion(depth + 1);
  writer->WriteLine(depth + 1, u"<Title>%s</Title>", HxXmlEscape(m_strTitle, 1).c_str());
  writer->WriteLine(depth + 1, u"<Flags PrintView=\"%d\" CurType=\"%d\" />", m_nPrintView, m_nCurType);
  m_win.WriteXml(writer, depth + 1);
  writer->WriteLine(depth, u"</KvtPrintInfo>");
  return TRUE;
}

void KvtPrintInfo::OnXmlStart(COXParserElement*, KvtBaseParser*) {}
void KvtPrintInfo::OnXmlEnd(COXParserElement*, KvtBaseParser*) {}
void KvtPrintInfo::OnXmlClose(KvtBaseParser*) {}

int KvtPrintInfo::OnXmlElement(COXParserElement* element, KvtBaseParser* parser) {
  if (!element || element->GetName().empty()) return 0;
  const std::u16string& name = element->GetName();
  if (HxEqualsNoCase(name, u"KvtPrintInfo")) {
    OnXmlClose(parser);
    return 1;
  }
  if (!parser || !parser->IsInElement(u"KvtPrintInfo", 1)) return 0;
  if (HxEqualsNoCase(name, u"Title")) {
    m_strTitle = HxXmlElementText(element);
  } else if (HxEqualsNoCase(name, u"Flags")) {
    for (int i = 0; i < element->NumAttributes(); ++i) {
      const COXAttribute* a = element->GetAttribute(i);
      if (!a) continue;
      if (HxEqualsNoCase(a->GetName(), u"PrintView")) m_nPrintView = HxXmlAttrInt(a);
      else if (HxEqualsNoCase(a->GetName(), u"CurType")) m_nCurType = HxXmlAttrInt(a);
    }
  } else if (HxEqualsNoCase(name, u"WinPrintInfo")) {
    m_win.ReadXml(parser, element);
  } else {
    return 0;
  }
  return 1;
}
