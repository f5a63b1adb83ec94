#include "doc/KvtSign.h"

#include <bit>

#include "doc/BlockFile.h"
#include "doc/FilePtr.h"
#include "util/HxFileBase.h"

static_assert(std::endian::native == std::endian::little, "stamp images are stored little-endian");

namespace {
#pragma pack(push, 4)
struct SignHead {
  int32_t nSize;
  int32_t nVersion;
  int32_t nTexts;
  int32_t nReserved;
  int32_t nCode1;
  int32_t nCode2;
  int64_t nTime;
};
#pragma pack(pop)
static_assert(sizeof(SignHead) == 32, "the stamp head is stored as 32 bytes");

constexpr int kTexts = 3;
constexpr unsigned kTableBytes = kTexts * sizeof(_FILEPTR_S);
}  // namespace

const KvtSignerIdentity& KvtGetSignerIdentity() {
  static const KvtSignerIdentity identity;
  return identity;
}

int KvtSign::Read(CFile* file, int length) {
  if (!file) return 0;
  if (length > 0 && static_cast<unsigned>(length) < sizeof(SignHead) + kTableBytes) return 0;
  const uint64_t start = file->GetPosition();
  SignHead head;
  if (!DocReadExact(file, &head, sizeof head) || head.nSize != static_cast<int32_t>(sizeof head)) return 0;
  _FILEPTR_S table[kTexts];
  if (head.nTexts < kTexts || !DocReadExact(file, table, sizeof table)) return 0;
  m_nCode1 = head.nCode1;
  m_nCode2 = head.nCode2;
  m_nTime = head.nTime;
  for (int i = 0; i < kTexts; ++i) ReadFilePtrSString(file, &table[i], m_strText[i], start, 0);
  return 1;
}

void KvtSign::Write(CFile* file) {
  if (!file) return;
  SignHead head = {};
  head.nSize = sizeof head;
  head.nVersion = 1;
  head.nTexts = kTexts;
  _FILEPTR_S table[kTexts] = {};
  const uint64_t start = file->GetPosition();
  file->Write(&head, sizeof head);
  file->Write(table, sizeof table);
  head.nCode1 = m_nCode1;
  head.nCode2 = m_nCode2;
  head.nTime = m_nTime;
  for (int i = 0; i < kTexts; ++i) WriteFilePtrSString(file, &table[i], m_strText[i], start, 0);
  const uint64_t end = file->GetPosition();
  file->Seek(static_cast<int64_t>(start), CFile::begin);
  file->Write(&head, sizeof head);
  file->Write(table, sizeof table);
  file->Seek(static_cast<int64_t>(end), CFile::begin);
}

void KvtSign::Assign(const KvtSign& source) {
  m_nCode1 = source.m_nCode1;
  m_nCode2 = source.m_nCode2;
  m_nTime = source.m_nTime;
  for (int i = 0; i < kTexts; ++i) m_strText[i] = source.m_strText[i];
}

bool KvtSign::HasIdentity(const KvtSignerIdentity& identity) const {
  if (m_nCode1 != identity.nCode1 || m_nCode2 != identity.nCode2) return false;
  for (int i = 0; i < kTexts; ++i)
    if (m_strText[i] != identity.strText[i]) return false;
  return true;
}

void KvtSign::SetIdentity(const KvtSignerIdentity& identity) {
  m_nCode1 = identity.nCode1;
  m_nCode2 = identity.nCode2;
  for (int i = 0; i < kTexts; ++i) m_strText[i] = identity.strText[i];
}
