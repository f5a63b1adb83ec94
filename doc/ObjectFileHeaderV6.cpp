#include "doc/ObjectFileHeaderV6.h"

#include "doc/BlockFile.h"
#include "doc/DocKeys.h"
#include "util/HxFileBase.h"

namespace {

std::u16string ApplicationV6() { return u"Kvt6App"; }

const ObjectFileHeader::Form& FormV6() {
  static const ObjectFileHeader::Form form{ObjectFileHeaderV6::kVersion, sizeof(_FILEPTR_S), &DocKeyBlock1538,
                                           &ApplicationV6};
  return form;
}

}  // namespace

ObjectFileHeaderV6::ObjectFileHeaderV6(int32_t kind) : ObjectFileHeader(FormV6(), kind) {}

void WriteBlock(CFile* file, _FILEPTR_S* entry, const void* data, int elementSize, int count, uint64_t base,
                int flags) {
  WriteFilePtrSBlock(file, entry, data, elementSize, count, base, flags, DocKeyBlock1538());
}

int ReadBlock(CFile* file, const _FILEPTR_S* entry, void* data, int elementSize, int count, uint64_t base,
              int flags) {
  return ReadFilePtrSBlock(file, entry, data, elementSize, count, base, flags, DocKeyBlock1538());
}

int32_t WriteFileStringV6(CFile* file, const std::u16string& text, int flags) {
  return WriteFileString(file, text, flags, DocKeyBlock1538());
}

int32_t ReadFileStringV6(CFile* file, std::u16string& text, int flags) {
  return ReadFileString(file, text, flags, DocKeyBlock1538());
}

void WriteFilePtrSStringV6(CFile* file, _FILEPTR_S* entry, const std::u16string& text, uint64_t base, int flags) {
  WriteFilePtrSString(file, entry, text, base, flags, DocKeyBlock1538());
}

int ReadFilePtrSStringV6(CFile* file, const _FILEPTR_S* entry, std::u16string& text, uint64_t base, int flags) {
  return ReadFilePtrSString(file, entry, text, base, flags, DocKeyBlock1538());
}

void WriteFilePtrSObjectV6(CFile* file, _FILEPTR_S* entry, KvtBlockData* record, uint64_t base, int flags) {
  WriteFilePtrSObject(file, entry, record, base, flags, DocKeyBlock1538());
}

int ReadFilePtrSObjectV6(CFile* file, const _FILEPTR_S* entry, KvtBlockData* record, uint64_t base, int flags) {
  return ReadFilePtrSObject(file, entry, record, base, flags, DocKeyBlock1538());
}

int IsDifferentPath(const std::u16string& a, const char16_t* b) { return a != (b ? b : u"") ? 1 : 0; }

SectionPrologueV6 ReadSectionPrologueV6(CFile* file, int32_t kind, ObjectFileHeaderV6* header, int* readError) {
  if (!header->Read(file, readError)) return SectionPrologueV6::Unread;
  if (header->m_nKind != kind || header->m_nVersion < 1536) return SectionPrologueV6::OtherKind;
  return SectionPrologueV6::Fits;
}

bool ReadSectionPrologueV6OrRewind(CFile* file, uint64_t start, int32_t kind) {
  ObjectFileHeaderV6 header;
  int headerError = 0;
  if (ReadSectionPrologueV6(file, kind, &header, &headerError) == SectionPrologueV6::Fits) return true;
  file->Seek(static_cast<int64_t>(start), CFile::begin);
  return false;
}
