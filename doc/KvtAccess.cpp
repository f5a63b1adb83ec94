#include "doc/KvtAccess.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "doc/BlockFile.h"
#include "doc/DocKeys.h"
#include "doc/KvtBase.h"
#include "platform/crypt/CryptDigest.h"
#include "util/HxCrypt.h"

static_assert(std::endian::native == std::endian::little, "the access record is stored little-endian");

namespace {
constexpr int32_t kRecordSize = sizeof(KvtAccessRecord);
constexpr size_t kDigestedBytes = offsetof(KvtAccessRecord, digest);
static_assert(kDigestedBytes == 128, "the digest covers bytes 0 to 127");

bool InitBuiltInCipher(HxCryptEx& cipher) {
  const std::string& key = DocKeyAccess();
  return cipher.Init(key.data(), static_cast<int>(key.size())) != 0;
}

void Digest(const KvtAccessRecord& record, BYTE out[20]) {
  std::vector<uint8_t> sha = CryptDigest::Of(CryptDigest::Sha1, &record, kDigestedBytes);
  std::memset(out, 0, 20);
  if (sha.size() == 20) std::memcpy(out, sha.data(), 20);
}
}  // namespace

namespace {
// The record is a pure function of the levels and flags, and the built-in
// key is the same every time: the last record each thread enciphered or
// read is kept, so that copies of a document (an empty duplicate writes and
// reads the record of the layer and of each table) skip setting up the
// cipher again.
struct AccessMemo {
  bool valid = false;
  BYTE level[4] = {};
  int32_t flags = 0;
  KvtAccessRecord stored = {};
  int decoded = 0;
};
thread_local AccessMemo tEncoded, tDecoded;

bool SameLevels(const AccessMemo& m, const BYTE level[4], int32_t flags) {
  return m.valid && std::memcmp(m.level, level, 4) == 0 && m.flags == flags;
}

KvtAccessRecord EncodeUncached(const BYTE level[4], int32_t accessFlags) {
  KvtAccessRecord record = {};
  record.nSize = kRecordSize;
  record.nAccessFlags = accessFlags;
  std::memcpy(record.byLevel, level, sizeof record.byLevel);
  Digest(record, record.digest);
  HxCryptEx cipher;
  if (InitBuiltInCipher(cipher)) {
    KvtAccessRecord enciphered = record;
    if (cipher._Encrypt(&enciphered, kRecordSize, kRecordSize) == kRecordSize) return enciphered;
  }
  return record;
}
}  // namespace

KvtAccessRecord KvtAccessEncode(const BYTE level[4], int32_t accessFlags) {
  if (SameLevels(tEncoded, level, accessFlags)) return tEncoded.stored;
  const KvtAccessRecord record = EncodeUncached(level, accessFlags);
  tEncoded.valid = true;
  std::memcpy(tEncoded.level, level, 4);
  tEncoded.flags = accessFlags;
  tEncoded.stored = record;
  return record;
}

namespace {
// The stored record as the system wrote it: deciphered with the cipher unless
// it was stored in plain (its size field already reads 148 and deciphering
// would spoil it).
KvtAccessRecord Decipher(const KvtAccessRecord& stored, HxCryptEx* cipher) {
  if (!cipher) return stored;
  KvtAccessRecord deciphered = stored;
  if (cipher->_Decrypt(&deciphered, kRecordSize) == kRecordSize &&
      (deciphered.nSize == kRecordSize || stored.nSize != kRecordSize))
    return deciphered;
  return stored;
}

int DecodeWith(const KvtAccessRecord& stored, HxCryptEx* cipher, BYTE level[4], int32_t* accessFlags) {
  const KvtAccessRecord record = Decipher(stored, cipher);
  BYTE digest[20];
  Digest(record, digest);
  if (std::memcmp(digest, record.digest, sizeof digest) != 0) {
    std::memset(level, kAccessLevelRefused, 4);
    if (accessFlags) *accessFlags = 0;
    return 0;
  }
  std::memcpy(level, record.byLevel, 4);
  if (accessFlags) *accessFlags = record.nAccessFlags;
  return 1;
}

// DecodeWith under the built-in cipher; -1 when it cannot be set up.
int DecodeBuiltIn(const KvtAccessRecord& stored, BYTE level[4], int32_t* accessFlags) {
  if (!(tDecoded.valid && std::memcmp(&tDecoded.stored, &stored, sizeof stored) == 0)) {
    HxCryptEx cipher;
    if (!InitBuiltInCipher(cipher)) return -1;
    tDecoded.decoded = DecodeWith(stored, &cipher, tDecoded.level, &tDecoded.flags);
    tDecoded.stored = stored;
    tDecoded.valid = true;
  }
  std::memcpy(level, tDecoded.level, 4);
  if (accessFlags) *accessFlags = tDecoded.flags;
  return tDecoded.decoded;
}
}  // namespace

int KvtAccessDecode(const KvtAccessRecord& stored, BYTE level[4], int32_t* accessFlags) {
  if (!level) return 0;
  const int decoded = DecodeBuiltIn(stored, level, accessFlags);
  return decoded >= 0 ? decoded : DecodeWith(stored, nullptr, level, accessFlags);
}

int KvtWriteAccessSection(CFile* file, _FILEPTR* entry, uint64_t base, const BYTE level[4], int32_t accessFlags) {
  if (!file || !entry || !level) return 0;
  KvtAccessRecord record = KvtAccessEncode(level, accessFlags);
  WriteFilePtrBlock(file, entry, &record, kRecordSize, 1, base, 0);
  return 1;
}

namespace {
// -1 when the block cannot be read or the cipher not set up (nothing changed).
int ReadSection(CFile* file, const _FILEPTR* entry, uint64_t base, BYTE level[4], int32_t* accessFlags) {
  if (!file || !entry || !level) return -1;
  KvtAccessRecord stored;
  if (!ReadFilePtrBlock(file, entry, &stored, kRecordSize, 1, base, 0)) return -1;
  return DecodeBuiltIn(stored, level, accessFlags);
}
}  // namespace

int KvtReadAccessSection(CFile* file, const _FILEPTR* entry, uint64_t base, BYTE level[4], int32_t* accessFlags) {
  return ReadSection(file, entry, base, level, accessFlags) > 0 ? 1 : 0;
}

int KvtWriteAccessSection(const KvtBase& doc, CFile* file, _FILEPTR* entry, uint64_t base) {
  const BYTE level[4] = {static_cast<BYTE>(doc.GetViewLevel()), static_cast<BYTE>(doc.GetEditLevel()),
                         static_cast<BYTE>(doc.GetEditLevel2()), static_cast<BYTE>(doc.GetAdminLevel())};
  return KvtWriteAccessSection(file, entry, base, level, doc.GetAccessFlags());
}

int KvtReadAccessSection(KvtBase& doc, CFile* file, const _FILEPTR* entry, uint64_t base) {
  BYTE level[4];
  int32_t flags = 0;
  const int result = ReadSection(file, entry, base, level, &flags);
  if (result < 0) return 0;
  // The reader restores what the file holds: level 255 passes every admin check.
  constexpr int kReader = 0xFF;
  doc.SetViewLevel(kReader, level[0]);
  doc.SetEditLevel(kReader, level[1]);
  doc.SetEditLevel2(kReader, level[2]);
  doc.SetAdminLevel(kReader, level[3]);
  doc.SetAccessFlags(kReader, flags);
  return result;
}
