// KvtDb: loading and saving by file extension, the head information of a
// table file for deferred tables, duplication through a temporary file (then
// a memory file), the image of the selected records alone, and the live
// copy of a layer's table.
#include <algorithm>
#include <memory>
#include <vector>

#include "db/KvtDb.h"
#include "db/io/KvtDbFileSteps.h"
#include "db/io/KvtDbFileParts.h"
#include "db/KvtDbOwner.h"
#include "util/HxFile.h"
#include "util/HxFileBase.h"
#include "util/HxLog.h"
#include "util/HxMemFile.h"
#include "util/HxOpenFile.h"
#include "util/HxPath.h"
#include "util/HxWideText.h"

namespace {

std::u16string ExtensionOf(const std::u16string& path) {
  HxPathParts parts(path.c_str());
  return parts.Extension();
}

// drive + folder + name + ".ndv"
std::u16string NdvPathBeside(const std::u16string& path) {
  HxPathParts parts(path.c_str());
  return parts.WithExtension(u".ndv");
}

}  // namespace

BOOL KvtDb::LoadFile(const std::u16string& path, int* error, HxProgress* progress) {
  const std::u16string ext = ExtensionOf(path);
  if (HxEqualsNoCase(ext, u".ndb")) {
    SetPathName(NdvPathBeside(path));
    return FALSE;
  }
  if (HxEqualsNoCase(ext, u".csv") || HxEqualsNoCase(ext, u".txt") || HxEqualsNoCase(ext, u".dbf")) {
    // Imported: a later save writes the table's own form beside the source.
    const int ok = HxEqualsNoCase(ext, u".dbf") ? ImportDbf(path, error, progress) : ImportText(path, 1, error, progress);
    SetPathName(NdvPathBeside(path));
    return ok ? TRUE : FALSE;
  }
  if (HxEqualsNoCase(ext, u".ndvex")) return ReadXml(path, error, progress);
  return KvtBase::LoadFile(path, error, progress);
}

BOOL KvtDb::Save(const std::u16string& path, int* error, HxProgress* progress) {
  return SaveFile(path, nullptr, 0, error, progress);
}

BOOL KvtDb::SaveFile(const std::u16string& path, int* generation, unsigned flags, int* error,
                     HxProgress* progress) {
  if (HxEqualsNoCase(ExtensionOf(path), u".ndvex")) return SaveXml(path, error, progress, 0);
  return KvtBase::SaveFile(path, generation, flags, error, progress);
}

BOOL KvtDb::LoadDeferred(int mode, HxProgress* progress) {
  if (m_pLayer) {
    KvtBase* layer = m_pLayer->GetOwnerDocument();
    return layer ? layer->LoadDeferred(mode, progress) : FALSE;
  }
  if (GetLoadState() != KvtLoadDeferred) return FALSE;
  const BOOL ok = KvtBase::LoadDeferred(mode, progress);
  if (ok) Refresh(0xFFFF);
  return ok;
}

BOOL KvtDb::ReadInfo(CFile* file, int* error) {
  const BOOL ok = ReadNdv(file, error, nullptr, kNdvReadInfo);
  SetKeyInt(u"@ReadInfo", 1);
  return ok;
}

BOOL KvtDb::ReadInfoFromPath(const std::u16string& path, int* error) {
  std::unique_ptr<CFile> file(HxOpenReadFile(path.c_str()));
  if (!file) {
    if (error) *error = KvtErrOpen;
    return FALSE;
  }
  const BOOL ok = ReadInfo(file.get(), error);
  file->Close();
  file.reset();
  SetPathName(u"");
  return ok;
}

// ---- duplication ------------------------------------------------------------------------------

KvtDb* KvtDb::Dup(int mode) {
  if (mode == kDupWhole || mode == kDupSelected) {
    std::unique_ptr<HxFile> temp(HxCreateTempHxFile(1));
    if (temp) {
      KvtDb* copy = DupThroughFile(mode, temp.get());
      temp->Close();
      temp.reset();
      if (copy) return copy;
    }
    HxLogPrint(u"KvtDb::Dup(%s) failed & retry.", GetTitle().c_str());
  }
  KvtDb* copy = nullptr;
  {
    HxMemFile memory(TRUE);
    copy = DupThroughFile(mode, &memory);
  }
  if (!copy) HxLogPrint(u"KvtDb::Dup(%s) failed [HxMemFile]", GetTitle().c_str());
  return copy;
}

KvtDb* KvtDb::DupThroughFile(int mode, CFile* file) {
  if (!file) return nullptr;
  if (mode == kDupWhole || mode == kDupSelected) LoadDeferred(0, nullptr);
  auto copy = std::make_unique<KvtDb>();
  const BOOL modified = IsModified();
  const int64_t serial = m_nChangeSerial;
  const int records = m_nRecords;
  BOOL ok = FALSE;
  try {
    if (mode == kDupSelected) {
      if (WriteSelectedRecords(file)) {
        file->SeekToBegin();
        ok = copy->ReadBinary(file, nullptr, nullptr);
      }
    } else if (mode == kDupStructure) {
      m_nRecords = 0;
      ok = WriteBinary(file, nullptr, nullptr);
      m_nRecords = records;
      if (ok) {
        file->SeekToBegin();
        ok = copy->ReadNdv(file, nullptr, nullptr, kNdvReadStructure);
      }
      for (int row = -15; ok && row <= 0; ++row) copy->CopyRecord(row, row, this);
    } else {
      ok = WriteBinary(file, nullptr, nullptr);
      if (ok) {
        file->SeekToBegin();
        ok = copy->ReadNdv(file, nullptr, nullptr, kNdvReadAll);
      }
    }
  } catch (const CFileException&) {
    ok = FALSE;
  }
  m_nRecords = records;
  SetModified(modified);
  m_nChangeSerial = serial;
  if (!ok) return nullptr;
  copy->SetMgr(GetMgr());
  if (mode == kDupStructure) {
    copy->SetLayer(m_pLayer, m_nKind);
    copy->SetUntitled(IsUntitled());
  }
  copy->SetVisible(IsVisible());
  copy->Refresh(0xFFFF);
  return copy.release();
}

BOOL KvtDb::WriteSelectedRecords(CFile* file) {
  std::unique_ptr<KvtDb> copy(Dup(kDupStructure));
  if (!copy) return FALSE;
  copy->PutLinkActive(0);
  copy->SetLinkDefined(0);
  copy->SetLinkWritable(0);
  for (int record : m_selection.Records()) {
    if (record < 1 || record > m_nRecords || !IsRecordValid(record)) continue;
    if (!copy->AddRecords(1, 0)) continue;
    copy->CopyRecord(copy->GetRecordCount(), record, this);
  }
  return copy->WriteNdv(file, nullptr, nullptr, kNdvWriteSelected);
}

int KvtDb::VisitFields() {
  for (int i = 0; i < GetFieldCount(); ++i) VisitField(i);
  return GetFieldCount();
}

// ---- live copies ------------------------------------------------------------------------------

KvtDb* KvtDb::CopyLive() {
  auto copy = std::make_unique<KvtDb>();
  const BOOL modified = IsModified();
  CMemFile file;
  int error = 0;
  bool ok = false;
  try {
    ok = WriteBinary(&file, &error, nullptr) && (file.SeekToBegin(), copy->ReadBinary(&file, &error, nullptr));
  } catch (const CFileException&) {
    ok = false;
  }
  m_bModified = modified;
  if (!ok) {
    // Without a binary image (a class that cannot write one) the fields and
    // rows are copied directly.
    copy = std::make_unique<KvtDb>();
    KvtDbFileSteps::CopyContentTo(*this, *copy);
  }
  copy->SetMgr(nullptr);
  copy->SetLayer(nullptr, 0);
  copy->SetTitle(GetTitle());
  copy->m_strPathName.clear();
  copy->SetUntitled(FALSE);
  copy->SetVisible(IsVisible());
  copy->Refresh(0xffff);
  if (m_pLayer) {
    const int count = m_pLayer->GetElementCount(m_nKind);
    std::vector<uint8_t> keep(static_cast<size_t>(std::max(count, 0)) + 1, 0);
    for (int e = 1; e <= count; ++e) keep[static_cast<size_t>(e)] = m_pLayer->IsLive(m_nKind, e, 1) ? 1 : 0;
    copy->KeepRecords(keep.data(), std::max(count, 0));
  }
  return copy.release();
}

void KvtDbFileSteps::CopyContentTo(KvtDb& table, KvtDb& copy) {
  copy.RemoveAllFields();
  for (const std::unique_ptr<KvtDbField>& f : table.m_arrFields) copy.AddFieldCopy(f.get());
  copy.SetRecordCount(table.m_nRecords);
  const int saved = copy.SuppressChangeMarks(1);
  for (int i = 0; i < table.GetFieldCount(); ++i)
    for (int r = kDbFirstRow; r <= table.m_nRecords; ++r) {
      copy.CopyRawValue(i, r, table, i, r);
      copy.m_arrFields[static_cast<size_t>(i)]->SetNull(r, table.m_arrFields[static_cast<size_t>(i)]->IsNull(r));
    }
  copy.SuppressChangeMarks(saved);
  copy.m_selection.Replace(table.m_selection.Records());
  copy.m_arrStatus = table.m_arrStatus;
  copy.m_arrStatus.resize(static_cast<size_t>(copy.m_nCapacity), 0);
}
