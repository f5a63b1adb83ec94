/*
 * Stores a document as a password-enciphered container and reads it back. The file is the
 * enciphered image, then the signature list, then a plain 16-byte trailer that gives the list's
 * size, so reading starts at the end and works forward. The digest taken while enciphering the
 * image is kept in the signature list and compared after deciphering, before the document is given
 * anything. The container code sees a document through KvtProtectDocument; BaseDocument adapts a
 * KvtBase to it.
 */
#include "doc/KvtProtect.h"

#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "doc/BlockFile.h"
#include "doc/DocError.h"
#include "doc/KvtBase.h"
#include "doc/KvtProtectHook.h"
#include "doc/KvtSignList.h"
#include "platform/crypt/CryptDigest.h"
#include "util/HxCrypt.h"
#include "util/HxEncoding.h"
#include "util/HxOpenFile.h"

static_assert(std::endian::native == std::endian::little, "the container trailer is stored little-endian");

// All eight bytes count, the closing zero included, since HasMarker compares the whole array.
const char kKvtProtectMarker[8] = {'%', '6', '-', 'a', 'l', '#', '*', '\0'};

namespace {
// The signature block's head alone is 112 bytes.
constexpr int64_t kMinSignBlock = 112;

#pragma pack(push, 4)
// nSignBlock counts the signature block alone, without this trailer. With a 1000-byte image and a
// 200-byte block the file has 1216 bytes and nSignBlock is 200.
struct ProtectTrailer {
  int64_t nSignBlock;
  char marker[8];
};
#pragma pack(pop)
static_assert(sizeof(ProtectTrailer) == 16, "the container trailer is stored as 16 bytes");

// The password as the cipher takes it: the text in the narrow code page, at
// most 1023 bytes; empty for a null text or one that does not convert.
std::string PassphraseBytes(const char16_t* text) {
  if (!text || !*text) return {};
  char buffer[1024];
  HxToNarrowZ(text, buffer, sizeof buffer);
  // The length is bounded by the buffer, so the copy ends inside it even if no terminator was
  // written.
  return std::string(buffer, ::strnlen(buffer, sizeof buffer));
}

void SetError(int* error, int code) {
  if (error) *error = code;
}

// Reads the trailer; false when the file is too short for one.
bool ReadTrailer(CFile* file, ProtectTrailer& trailer) {
  const uint64_t length = file->GetLength();
  // Checked before the subtraction below, which would wrap around for a shorter file. The seek
  // moves the file position; callers that need the old one restore it.
  if (length < sizeof trailer) return false;
  file->Seek(static_cast<int64_t>(length - sizeof trailer), CFile::begin);
  return DocReadExact(file, &trailer, sizeof trailer);
}

bool HasMarker(const ProtectTrailer& trailer) {
  return std::memcmp(trailer.marker, kKvtProtectMarker, sizeof trailer.marker) == 0;
}

// Deciphers `length` payload bytes from the file's position into `plain` and
// compares their digest with the one the signature list stored.
bool PayloadMatches(HxCryptEx& cipher, CFile* file, CFile* plain, uint64_t length, const BYTE stored[20],
                    HxProgress* progress) {
  BYTE digest[20];
  if (length == 0) {
    // DecryptFile reads the whole rest of the file when asked for 0 bytes.
    std::vector<uint8_t> sha = CryptDigest::Of(CryptDigest::Sha1, "", 0);
    std::memcpy(digest, sha.data(), sizeof digest);
  } else {
    // A short count and a differing digest both give false, so the caller reports both as
    // KvtProtectDigest.
    if (static_cast<uint64_t>(cipher.DecryptFile(file, plain, length, progress)) != length) return false;
    std::memcpy(digest, cipher.GetDigest(), sizeof digest);
  }
  return std::memcmp(digest, stored, sizeof digest) == 0;
}

// Writes the enciphered image, the signature list and the trailer into the
// open target, and closes it.
BOOL WriteContainer(KvtProtectDocument& document, CFile* target, const std::string& key, int* error,
                    HxProgress* progress) {
  // The image goes to a temporary file first, because the cipher reads its input from a file and
  // the count it returns is checked against the image's full length.
  std::unique_ptr<HxFile> temp(HxCreateTempHxFile(1));
  if (!temp) {
    SetError(error, KvtErrCreate);
    return FALSE;
  }
  if (!document.WriteImage(temp.get(), error, progress)) return FALSE;
  HxCryptEx cipher;
  if (!cipher.Init(key.data(), static_cast<int>(key.size()))) {
    SetError(error, KvtErrCreate);
    return FALSE;
  }
  const uint64_t imageLength = temp->GetLength();
  temp->SeekToBegin();
  if (static_cast<uint64_t>(cipher.EncryptFile(temp.get(), target, 0, progress)) != imageLength) {
    SetError(error, KvtErrCreate);
    return FALSE;
  }
  // Declared out here because list may point to it until WriteSignList is done.
  KvtSignList fallback;
  KvtSignList* list = document.StampSignList();
  if (!list) {
    AddSignStamp(&fallback, 0, 0);
    list = &fallback;
  }
  // Must stand between EncryptFile, which yields the digest, and WriteSignList, which stores it.
  std::memcpy(list->m_digest, cipher.GetDigest(), sizeof list->m_digest);
  const uint64_t blockStart = target->GetPosition();
  WriteSignList(list, target, &cipher);
  ProtectTrailer trailer;
  // The size is measured from the file positions, so it matches what WriteSignList really wrote.
  trailer.nSignBlock = static_cast<int64_t>(target->GetPosition() - blockStart);
  std::memcpy(trailer.marker, kKvtProtectMarker, sizeof trailer.marker);
  target->Write(&trailer, sizeof trailer);
  // Closed here, inside the caller's try, so that a CFileException from closing also counts as a
  // failed write.
  target->Close();
  return TRUE;
}
}  // namespace

BOOL KvtWriteProtected(KvtProtectDocument& document, const char16_t* path, const char16_t* password, unsigned,
                       int* error, HxProgress* progress) {
  const std::string key = PassphraseBytes(password);
  // Tested before the target is created, so a missing password leaves any file at the path
  // untouched.
  if (key.empty()) {
    SetError(error, KvtErrPassword);
    return FALSE;
  }
  std::unique_ptr<HxFile> target(HxCreateHxFile(path, 0));
  if (!target) {
    SetError(error, KvtErrCreate);
    return FALSE;
  }
  BOOL ok = FALSE;
  try {
    ok = WriteContainer(document, target.get(), key, error, progress);
  } catch (const CFileException&) {
    SetError(error, KvtErrCreate);
  } catch (const CMemoryException&) {
    SetError(error, KvtErrCreate);
  }
  if (!ok) {
    // A partly written container is removed; release() gives up the pointer so the file object is
    // not freed a second time.
    HxCloseAndDeleteFile(target.release(), path);
    return FALSE;
  }
  return TRUE;
}

// Returns the positive result of ReadImage on success, otherwise a KvtProtect code. The file
// position is put back only when the file is no container; the other results leave it moved.
int KvtReadProtected(KvtProtectDocument& document, CFile* file, const char16_t* password, int* error,
                     HxProgress* progress) {
  if (!file) return KvtProtectNone;
  const uint64_t position = file->GetPosition();
  ProtectTrailer trailer;
  if (!ReadTrailer(file, trailer) || !HasMarker(trailer)) {
    // Lets the caller go on to read the file as a plain one from where it stood.
    file->Seek(static_cast<int64_t>(position), CFile::begin);
    return KvtProtectNone;
  }
  const std::string key = PassphraseBytes(password);
  if (key.empty()) return KvtProtectNoPassword;

  // L comes from the file: it must leave room for itself inside the file.
  const uint64_t length = file->GetLength();
  const int64_t signBlock = trailer.nSignBlock;
  // In a 1216-byte file the block may take 112 to 1200 bytes; 1200 leaves an empty payload. The
  // lower bound is tested first, so a negative size never reaches the unsigned cast.
  if (signBlock < kMinSignBlock || static_cast<uint64_t>(signBlock) > length - sizeof trailer) {
    SetError(error, signBlock < kMinSignBlock ? KvtErrBadBlock : KvtErrRead);
    return KvtProtectDamaged;
  }
  const uint64_t payload = length - sizeof trailer - static_cast<uint64_t>(signBlock);

  HxCryptEx cipher;
  if (!cipher.Init(key.data(), static_cast<int>(key.size()))) return KvtProtectWrongPassword;
  KvtSignList list;
  // The block starts where the payload ends: 1216 - 16 - 200 = 1000. Reading it first shows a
  // wrong password before the whole payload is deciphered.
  file->Seek(static_cast<int64_t>(payload), CFile::begin);
  if (!ReadSignList(&list, file, signBlock, &cipher)) return KvtProtectWrongPassword;

  std::unique_ptr<HxFile> plain(HxCreateTempHxFile(1));
  if (!plain) {
    SetError(error, KvtErrCreate);
    return KvtProtectNoTemp;
  }
  try {
    file->SeekToBegin();
    if (!PayloadMatches(cipher, file, plain.get(), payload, list.m_digest, progress)) {
      SetError(error, KvtErrDigest);
      return KvtProtectDigest;
    }
  } catch (const CFileException&) {
    SetError(error, KvtErrCreate);
    return KvtProtectNoTemp;
  } catch (const CMemoryException&) {
    SetError(error, KvtErrCreate);
    return KvtProtectNoTemp;
  }

  // Set only after the digest matched, but before the image is read, so the document keeps this
  // list even if ReadImage fails.
  document.SetSignList(list);
  int result = 0;
  try {
    plain->SeekToBegin();
    result = document.ReadImage(plain.get(), error, progress);
  } catch (const CFileException&) {
    SetError(error, KvtErrRead);
    result = 0;
  }
  // A container whose image does not read is no plain image either.
  return result > 0 ? result : KvtProtectDamaged;
}

BOOL KvtIsProtectedFile(CFile* file) {
  if (!file) return FALSE;
  const uint64_t position = file->GetPosition();
  ProtectTrailer trailer;
  BOOL found = ReadTrailer(file, trailer) && HasMarker(trailer);
  // The position is restored whether or not a marker was found, so the test can precede any
  // reader.
  file->Seek(static_cast<int64_t>(position), CFile::begin);
  return found;
}

// ---- the document base's protected-container calls -------------------------

namespace {
void DeleteSignList(KvtSignList* list) { delete list; }

// A KvtBase as the container sees it: its binary image and its signature list.
class BaseDocument : public KvtProtectDocument {
public:
  explicit BaseDocument(KvtBase& doc) : m_doc(doc) {}
  BOOL WriteImage(CFile* file, int* error, HxProgress* progress) override {
    return m_doc.WriteBinary(file, error, progress);
  }
  BOOL ReadImage(CFile* file, int* error, HxProgress* progress) override {
    return m_doc.ReadBinary(file, error, progress);
  }
  // Runs after the image has been written. A null list makes WriteContainer use a stamped list of
  // its own.
  KvtSignList* StampSignList() override {
    m_doc.AddSign(0, FALSE);
    return m_doc.GetSignList();
  }
  void SetSignList(const KvtSignList& list) override {
    // A copy is needed because the caller's list is a local of KvtReadProtected, while the
    // document owns its part.
    KvtPartPtr<KvtSignList> copy(new KvtSignList, &DeleteSignList);
    copy->Copy(list);
    m_doc.SetSignListPart(std::move(copy));
  }

private:
  KvtBase& m_doc;
};

}  // namespace

int KvtContainerReadProtected(KvtBase& doc, CFile* file, const std::u16string& password, int* error, HxProgress* progress) {
  BaseDocument document(doc);
  return KvtReadProtected(document, file, password.c_str(), error, progress);
}

BOOL KvtContainerWriteProtected(KvtBase& doc, const std::u16string& path, unsigned flags, int* error, HxProgress* progress) {
  BaseDocument document(doc);
  return KvtWriteProtected(document, path.c_str(), doc.GetPassword().c_str(), flags, error, progress);
}

BOOL KvtContainerAddSign(KvtBase& doc, int64_t time, BOOL newStamp) {
  // The list is created on the first stamp; later stamps go to the same one.
  if (!doc.GetSignList()) doc.SetSignListPart(KvtPartPtr<KvtSignList>(new KvtSignList, &DeleteSignList));
  return AddSignStamp(doc.GetSignList(), time, newStamp);
}
