// Recognition of the older project files: the protected file (a 180-byte
// head with marker 5555 in front of an enciphered or scrambled project
// image), the version 6 project image, and everything else, which goes on
// to the reader of the version 5 and 4 layouts.
//
// A protected body is deciphered piece by piece through one 4 MiB buffer
// into a temporary file in a private folder (mode 0700), digested on the way,
// and read from there; the file and its folder are removed when the read
// ends, whatever its outcome.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "doc/BlockFile.h"
#include "doc/DocKeys.h"
#include "doc/KvtSignList.h"
#include "doc/ObjectFileHeaderV6.h"
#include "platform/crypt/CryptDigest.h"
#include "project/KvtMgr.h"
#include "project/KvtPartMake.h"
#include "project/io/KvtPrjFile.h"
#include "project/io/KvtPrjLegacy.h"
#include "project/io/KvtPrjNetLinked.h"
#include "project/io/ProjectFile.h"
#include "util/HxCrypt.h"
#include "util/HxWideText.h"
#include "util/HxFile.h"
#include "util/HxFileTemp.h"
#include "util/HxNotify.h"
#include "util/HxOsPath.h"
#include "util/HxScrambler.h"

namespace {

constexpr uint32_t kPieceSize = 0x400000;
// Longest check block and narrow password the protected form takes.
constexpr int kMaxCheckBlock = 256;
constexpr int kMaxProtectPassword = 256;

// A file of its own in a folder of its own (mode 0700) for the deciphered
// body; both are removed when this goes.
class PrivateTempFile {
public:
  // Each name is stored as soon as its folder or file exists, so the destructor removes just what
  // was made. A step that fails leaves File() null, which is the caller's only sign of it.
  PrivateTempFile() {
    std::string pattern = HxUtf8FromU16(HxTempFolder()) + "kvtprot-XXXXXX";
    // mkdtemp replaces the X's in place, so the pattern needs a writable buffer and holds the
    // folder's real name afterwards.
    if (!::mkdtemp(pattern.data())) return;
    m_folder = pattern;
    const std::u16string path = HxMakeTempFile(u"body", u".tmp", HxU16FromUtf8(m_folder + "/"));
    if (path.empty()) return;
    m_path = HxOsPath(path);
    auto file = std::make_unique<HxFile>(HxFile::typePlain);
    if (file->Open(path.c_str(), CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive |
                                     CFile::typeBinary))
      m_file = std::move(file);
  }
  // The order matters: the file is closed, then unlinked, and only then can rmdir succeed, as it
  // removes empty folders only.
  ~PrivateTempFile() {
    m_file.reset();
    if (!m_path.empty()) ::unlink(m_path.c_str());
    if (!m_folder.empty()) ::rmdir(m_folder.c_str());
  }
  // A copy would remove the same file and folder a second time.
  PrivateTempFile(const PrivateTempFile&) = delete;
  PrivateTempFile& operator=(const PrivateTempFile&) = delete;
  CFile* File() const { return m_file.get(); }

private:
  std::string m_folder;
  std::string m_path;
  std::unique_ptr<HxFile> m_file;
};

// The check block of entry 0 deciphered; false when it is missing, too long,
// or does not give the check text.
bool CheckBlockMatches(CFile* file, uint64_t p0, const _FILEPTR_S& entry, HxCryptEx& cipher) {
  // The length limit also guards the fixed buffer below, which has one byte more for the closing
  // null.
  if (entry.count != 1 || entry.length <= 0 || entry.length > kMaxCheckBlock) return false;
  char text[kMaxCheckBlock + 1] = {};
  if (!DocSeekBlock(file, p0, entry.offset, static_cast<uint64_t>(entry.length)) ||
      !DocReadExact(file, text, static_cast<uint64_t>(entry.length)))
    return false;
  if (cipher._Decrypt(text, entry.length) != entry.length) return false;
  // The text ends at the first null or at the entry's length: 16 bytes without a null give 16
  // characters. A full block of 256 bytes without a null is refused.
  const size_t n = ::strnlen(text, static_cast<size_t>(entry.length));
  if (n >= kMaxCheckBlock) return false;
  return std::string(text, n) == DocKeyProtectCheck();
}

}  // namespace

// Looks at the head only to choose the reader. A file too short for the head, or with another size
// or marker, goes to KvtPrjReadV6Image.
int KvtPrjReadLegacy(KvtMgr& project, CFile* file, int* error, HxProgress* progress) {
  NotifyLevelGuard quiet(0);
  if (!file) return 0;
  const uint64_t p0 = file->GetPosition();
  _PROTHEAD head{};
  const bool full = DocReadExact(file, &head, sizeof head);
  // Both readers expect the position at the start of the image, so the look ahead is undone first.
  file->Seek(static_cast<int64_t>(p0), CFile::begin);
  if (full && head.nSize == static_cast<int32_t>(sizeof head) && head.nMarker == kProtectMarker)
    return KvtPrjReadProtected(project, file, error, progress);
  return KvtPrjReadV6Image(project, file, error, progress);
}

// Entry 1, the sign list, decides the form. With it the body is enciphered and entry 0 is a check
// block; without it the body is scrambled and entry 0 is the stored password. Either way the
// password is settled first, then the body goes to the temporary file, and the project is read
// only when the digest matches.
int KvtPrjReadProtected(KvtMgr& project, CFile* file, int* error, HxProgress* progress) {
  if (!file) return 0;
  const uint64_t p0 = file->GetPosition();
  _PROTHEAD head{};
  if (!DocReadExact(file, &head, sizeof head)) {
    KvtPrjSetError(error, kPrjErrHeader);
    return 0;
  }
  const _FILEPTR_S& sign = head.fp[1];
  const bool enciphered = sign.offset != 0 && sign.count == 1 && sign.length > 0;
  const std::string password = KvtPrjNarrowPassword(project, kMaxProtectPassword);
  HxCryptEx cipher;
  // The largest value means the body runs to the end of the file; only the enciphered form has a
  // known end.
  uint64_t bodyLength = UINT64_MAX;
  if (enciphered) {
    const uint64_t fileLength = file->GetLength();
    if (sign.offset < 0 || p0 + static_cast<uint64_t>(sign.offset) > fileLength) {
      KvtPrjSetError(error, kPrjErrMalformed);
      return 0;
    }
    if (password.empty() || !cipher.Init(password.data(), static_cast<int>(password.size())) ||
        !CheckBlockMatches(file, p0, head.fp[0], cipher)) {
      KvtPrjSetError(error, kPrjErrPassword);
      return 0;
    }
    const uint64_t end = p0 + static_cast<uint64_t>(sign.offset);
    // The body starts where reading the check block left off and ends at the sign list. With p0 at
    // 0, a check block at 180 of 16 bytes and a sign list at 1000, it is the 804 bytes from 196
    // on.
    const uint64_t at = file->GetPosition();
    if (end < at) {
      KvtPrjSetError(error, kPrjErrMalformed);
      return 0;
    }
    bodyLength = end - at;
  } else {
    std::u16string stored;
    // Without a stored password the body follows the head directly, and `stored` stays empty, so
    // it matches only a project whose password is empty too.
    if (FilePtrIsEmpty(head.fp[0])) {
      file->Seek(static_cast<int64_t>(p0 + sizeof head), CFile::begin);
    } else if (!ReadFilePtrSStringV6(file, &head.fp[0], stored, p0, kBlockScrambled)) {
      KvtPrjSetError(error, kPrjErrPassword);
      return 0;
    }
    if (stored != project.GetPassword()) {
      KvtPrjSetError(error, kPrjErrPassword);
      return 0;
    }
  }

  PrivateTempFile temp;
  if (!temp.File()) {
    KvtPrjSetError(error, kPrjErrTempWrite);
    return 0;
  }
  std::vector<uint8_t> buffer(kPieceSize);
  CryptDigest digest(CryptDigest::Sha1);
  HxScrambler scrambler(password.data(), static_cast<int>(password.size()), 1, 0);
  try {
    for (;;) {
      // A body of 10 MiB is read as pieces of 4, 4 and 2 MiB; the next piece is 0 and ends the
      // loop.
      const uint64_t piece = std::min<uint64_t>(kPieceSize, bodyLength);
      if (piece == 0) break;
      const unsigned n = file->Read(buffer.data(), static_cast<unsigned>(piece));
      // The end of the file ends the loop in both forms. An enciphered body that is cut short gets
      // no error here, but its digest will not match.
      if (n == 0) break;
      if (enciphered) cipher._Decrypt(buffer.data(), n);
      else scrambler.Run(buffer.data(), n);
      // The digest covers the plain bytes, so it is updated after deciphering; moving it up would
      // make each file fail the comparison.
      digest.Update(buffer.data(), n);
      temp.File()->Write(buffer.data(), n);
      if (bodyLength != UINT64_MAX) bodyLength -= n;
    }
  } catch (const CFileException&) {
    // Errors reading the source file arrive here as well and are reported with the same code.
    KvtPrjSetError(error, kPrjErrTempWrite);
    return 0;
  }
  uint8_t sum[20] = {};
  digest.Final(sum);
  if (std::memcmp(sum, head.digest, sizeof sum) != 0) {
    KvtPrjSetError(error, kPrjErrDigest);
    return 0;
  }
  // Writing left the position at the end, and the image reader starts at the current one.
  temp.File()->SeekToBegin();
  const int result = KvtPrjReadV6Image(project, temp.File(), error, progress);
  if (enciphered) {
    const uint64_t back = file->GetPosition();
    // The sign list lies outside the body, so it is read from the protected file itself with a
    // newly initialised cipher. It has no effect on the result: a list that cannot be read is
    // simply not set on the project.
    auto list = KvtMakePart<KvtSignList>();
    file->Seek(static_cast<int64_t>(p0 + static_cast<uint64_t>(sign.offset)), CFile::begin);
    HxCryptEx signCipher;
    if (signCipher.Init(password.data(), static_cast<int>(password.size())) &&
        ReadSignList(list.get(), file, sign.length, &signCipher))
      project.SetSignListPart(std::move(list));
    // Leaves the caller's file at the end of the body, as if the sign list had not been visited.
    file->Seek(static_cast<int64_t>(back), CFile::begin);
  }
  return result;
}

int KvtPrjReadV6Image(KvtMgr& project, CFile* file, int* error, HxProgress* progress) {
  KvtPrjSetError(error, 0);
  if (!file) return 0;
  const uint64_t p0 = file->GetPosition();
  ObjectFileHeaderV6 block;
  int code = 0;
  const int read = block.Read(file, &code);
  if (!read || block.m_nKind != kObjectKindMgr || block.m_nVersion < 1536) {
    // Not a version 6 block (1002, or the block reader's code): the older
    // layouts' reader decides, and its code (0 on success) is the result's.
    KvtPrjSetError(error, read ? kPrjErrKind : code);
    // The block reader has moved the position; the older layouts are read from the start again.
    file->Seek(static_cast<int64_t>(p0), CFile::begin);
    int older = 0;
    const int ok = KvtPrjReadOldProject(project, file, &older, progress);
    KvtPrjSetError(error, ok ? 0 : older);
    return ok;
  }
  _PROJHEAD6 head{};
  if (!DocReadExact(file, &head, sizeof head) || head.nSize != static_cast<int32_t>(sizeof head)) return 0;
  // m_texts begins at entry kEntryText0, so the password's index is its entry number less that
  // one.
  const std::u16string& stored = block.m_texts[ObjectFileHeader::kEntryPassword - ObjectFileHeader::kEntryText0];
  if (!stored.empty()) {
    if (stored != project.GetPassword()) {
      KvtPrjSetError(error, kPrjErrPassword);
      return 0;
    }
    _PROJHEAD6 copy{};
    const std::string narrow = KvtPrjNarrowPassword(project, 1024);
    // With a password, a scrambled second copy of the head follows the plain one. Unscrambled with
    // the narrow password it must equal the first byte for byte, which checks the password apart
    // from the stored text.
    if (!DocReadExact(file, &copy, sizeof copy) || narrow.empty()) {
      KvtPrjSetError(error, kPrjErrPassword);
      return 0;
    }
    HxScramble(&copy, sizeof copy, narrow.data(), static_cast<int>(narrow.size()), 0);
    if (std::memcmp(&copy, &head, sizeof head) != 0) {
      KvtPrjSetError(error, kPrjErrPassword);
      return 0;
    }
  }
  // Both readers below take the image from its block header on, so what was read here is only a
  // preview.
  file->Seek(static_cast<int64_t>(p0), CFile::begin);
  if (head.nMode == kPrjModeFull) {
    if (!KvtPrjRead(project, file, error, progress, -1, 0)) {
      file->Seek(static_cast<int64_t>(p0), CFile::begin);
      return 0;
    }
  } else if (head.nMode == kPrjModeNetLinked) {
    if (!KvtPrjReadNetLinked(project, file, error, progress)) return 0;
  } else {
    return 0;
  }
  // Set only after a successful read; the lock mode comes from the head checked above, not from
  // the section readers.
  project.SetLoadTime(KvtBase::NowAsOleDate());
  project.SetLockModeValue(head.nLockMode);
  project.SetFormatVersion(600);
  return 1;
}
