#include "doc/KvtSignList.h"

#include <bit>
#include <cstring>
#include <ctime>

#include "doc/BlockFile.h"
#include "doc/DocKeys.h"
#include "doc/FilePtr.h"
#include "platform/crypt/CryptDigest.h"
#include "util/HxCrypt.h"
#include "util/HxMemFile.h"

static_assert(std::endian::native == std::endian::little, "signature blocks are stored little-endian");

namespace {
#pragma pack(push, 4)
struct SignListHead {
  int32_t nSize;
  int32_t nVersion;
  int32_t nCount;
  int32_t nReserved;
  BYTE digest[20];
  BYTE zero[76];
};
#pragma pack(pop)
static_assert(sizeof(SignListHead) == 112, "the signature block head is stored as 112 bytes");

constexpr unsigned kDigestPiece = 8000;

// The caller's cipher, or one keyed with the built-in password.
HxCryptEx* ChooseCipher(HxCryptEx* given, HxCryptEx& own) {
  if (given) return given;
  const std::string& key = DocKeySignList();
  own.Init(key.data(), static_cast<int>(key.size()));
  return &own;
}

// Deciphers one stored stamp of `length` bytes at the file's position.
std::unique_ptr<KvtSign> ReadStamp(CFile* file, int32_t length, HxCryptEx* cipher) {
  HxMemFile image;
  if (cipher->DecryptFile(file, &image, static_cast<uint64_t>(length)) != length) return nullptr;
  image.SeekToBegin();
  auto sign = std::make_unique<KvtSign>();
  if (!sign->Read(&image, length)) return nullptr;
  return sign;
}
}  // namespace

void KvtSignList::Copy(const KvtSignList& source) {
  if (&source == this) return;
  m_signs.clear();
  for (const auto& s : source.m_signs) {
    auto copy = std::make_unique<KvtSign>();
    copy->Assign(*s);
    m_signs.push_back(std::move(copy));
  }
  std::memcpy(m_digest, source.m_digest, sizeof m_digest);
}

int SignListCount(const KvtSignList* list) { return list ? static_cast<int>(list->m_signs.size()) : 0; }

KvtSign* SignListGet(KvtSignList* list, int index) {
  if (index < 0 || index >= SignListCount(list)) return nullptr;
  return list->m_signs[static_cast<size_t>(index)].get();
}

void SignListClear(KvtSignList* list) {
  if (list) list->m_signs.clear();
}

int SignListRemove(KvtSignList* list, int index) {
  if (index < 0 || index >= SignListCount(list)) return 0;
  list->m_signs.erase(list->m_signs.begin() + index);
  return 1;
}

int AddSignStamp(KvtSignList* list, int64_t time, int forceNew) {
  if (!list) return 0;
  if (time == 0) time = static_cast<int64_t>(std::time(nullptr));
  const KvtSignerIdentity& identity = KvtGetSignerIdentity();
  if (!list->m_signs.empty() && !forceNew && list->m_signs.back()->HasIdentity(identity)) {
    list->m_signs.back()->m_nTime = time;
    return 1;
  }
  auto sign = std::make_unique<KvtSign>();
  sign->SetIdentity(identity);
  sign->m_nTime = time;
  list->m_signs.push_back(std::move(sign));
  return 1;
}

int SignListComputeDigest(KvtSignList* list, CFile* file, uint64_t start, uint64_t end) {
  if (!list || !file || end <= start) return 0;
  const uint64_t position = file->GetPosition();
  CryptDigest sha;
  BYTE piece[kDigestPiece];
  bool complete = true;
  file->Seek(static_cast<int64_t>(start), CFile::begin);
  for (uint64_t done = 0; done < end - start;) {
    unsigned want = static_cast<unsigned>(std::min<uint64_t>(kDigestPiece, end - start - done));
    if (!DocReadExact(file, piece, want)) {
      complete = false;
      break;
    }
    sha.Update(piece, want);
    done += want;
  }
  file->Seek(static_cast<int64_t>(position), CFile::begin);
  // A range the file does not hold leaves the digest as it was.
  if (!complete) return 0;
  sha.Final(list->m_digest);
  return 1;
}

int WriteSignList(KvtSignList* list, CFile* file, HxCryptEx* cipher) {
  if (!list || !file) return 0;
  HxCryptEx own;
  cipher = ChooseCipher(cipher, own);
  const uint64_t start = file->GetPosition();
  const int32_t count = SignListCount(list);
  SignListHead head = {};
  head.nSize = sizeof head;
  head.nVersion = 1;
  head.nCount = count;
  std::memcpy(head.digest, list->m_digest, sizeof head.digest);
  cipher->_Encrypt(&head, sizeof head, sizeof head);
  file->Write(&head, sizeof head);
  if (count <= 0) return 1;

  std::vector<_FILEPTR_S> table(static_cast<size_t>(count));
  const unsigned tableBytes = static_cast<unsigned>(table.size() * sizeof(_FILEPTR_S));
  file->Write(table.data(), tableBytes);
  for (int32_t i = 0; i < count; ++i) {
    HxMemFile image;
    list->m_signs[static_cast<size_t>(i)]->Write(&image);
    image.SeekToBegin();
    _FILEPTR_S& entry = table[static_cast<size_t>(i)];
    entry.offset = static_cast<int64_t>(file->GetPosition() - start);
    entry.count = 1;
    entry.length = static_cast<int32_t>(cipher->EncryptFile(&image, file));
  }
  const uint64_t end = file->GetPosition();
  file->Seek(static_cast<int64_t>(start + sizeof head), CFile::begin);
  file->Write(table.data(), tableBytes);
  file->Seek(static_cast<int64_t>(end), CFile::begin);
  return 1;
}

int ReadSignList(KvtSignList* list, CFile* file, int64_t length, HxCryptEx* cipher) {
  if (!list || !file) return 0;
  HxCryptEx own;
  cipher = ChooseCipher(cipher, own);
  const uint64_t start = file->GetPosition();
  // Nothing beyond the block (when its size is known) or the file is read.
  uint64_t size = DocRemaining(file);
  if (length > 0 && static_cast<uint64_t>(length) < size) size = static_cast<uint64_t>(length);

  SignListHead head;
  if (size < sizeof head || !DocReadExact(file, &head, sizeof head)) return 0;
  if (cipher->_Decrypt(&head, sizeof head) != sizeof head || head.nSize != static_cast<int32_t>(sizeof head)) return 0;
  std::memcpy(list->m_digest, head.digest, sizeof list->m_digest);
  if (head.nCount <= 0) return 0;

  const uint64_t count = static_cast<uint64_t>(head.nCount);
  if (count > (size - sizeof head) / sizeof(_FILEPTR_S)) return 0;
  std::vector<_FILEPTR_S> table(count);
  if (!DocReadExact(file, table.data(), count * sizeof(_FILEPTR_S))) return 0;
  for (const _FILEPTR_S& entry : table) {
    // A stamp outside the block is dropped like one that does not read.
    if (entry.length <= 0 || entry.offset < 0 || static_cast<uint64_t>(entry.offset) > size ||
        static_cast<uint64_t>(entry.length) > size - static_cast<uint64_t>(entry.offset))
      continue;
    file->Seek(static_cast<int64_t>(start) + entry.offset, CFile::begin);
    if (auto sign = ReadStamp(file, entry.length, cipher)) list->m_signs.push_back(std::move(sign));
  }
  return 1;
}
