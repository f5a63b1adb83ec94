// The signature stamps of a protected document file, in order of addition,
// with the 20-byte SHA-1 digest of the document's plain image, and the
// enciphered block in which a protected container stores them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "doc/KvtSign.h"
#include "platform/win/WinTypes.h"

class CFile;
class HxCryptEx;

class KvtSignList {
public:
  KvtSignList() = default;
  KvtSignList(const KvtSignList&) = delete;
  KvtSignList& operator=(const KvtSignList&) = delete;
  ~KvtSignList() = default;

  // Makes this list a copy of the source: its stamps and its digest.
  void Copy(const KvtSignList& source);

  std::vector<std::unique_ptr<KvtSign>> m_signs;
  BYTE m_digest[20] = {};
};

int SignListCount(const KvtSignList* list);
// The stamp at index, or null outside 0 ... count - 1.
KvtSign* SignListGet(KvtSignList* list, int index);
void SignListClear(KvtSignList* list);
int SignListRemove(KvtSignList* list, int index);

// Stamps the list with the process's signer identity at time t (0: now):
// unless forceNew is set, a last stamp of the same identity only gets the new
// time; otherwise a stamp is appended. Result 1 (0 for a null list).
int AddSignStamp(KvtSignList* list, int64_t time, int forceNew);

// The SHA-1 digest of the file's bytes start ... end - 1 becomes the list's
// digest; the file position is kept. 0 for an empty range.
int SignListComputeDigest(KvtSignList* list, CFile* file, uint64_t start, uint64_t end);

// The signature block: a 112-byte head {112, 1, n, 0, digest} enciphered in
// place, n plain _FILEPTR_S entries {length, 1, offset from the block start},
// then each stamp's image enciphered as a stream of its own. Without a cipher
// the list's built-in password keys one.
int WriteSignList(KvtSignList* list, CFile* file, HxCryptEx* cipher);
// Reads a block written by WriteSignList at the file's position into the
// list (digest first, then the stamps, appended). `length` is the block's
// size when known (greater than 0): nothing outside it is read. 0 for a short
// head, a head that does not decipher to 112 (another password) or no stamps.
int ReadSignList(KvtSignList* list, CFile* file, int64_t length, HxCryptEx* cipher);
