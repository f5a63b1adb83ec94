/*
 * Reads and writes single cache entries: who an entry belongs to, where its content lies and how
 * its password is checked. HxHttpCachePut takes the folder's lock, lets HxHttpCacheResolve find
 * the key's entry or reserve a name, and has HxHttpCacheWrite build the file. HxHttpCacheOpen goes
 * the other way: HxHttpCacheRead decodes the content into a temporary file, which is handed out
 * only if the stored user and verifier accept the caller. Nothing is kept in memory between calls,
 * so the files themselves are the only shared state.
 */
#include "net/http/HxHttpCache.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "net/http/HttpReader.h"
#include "net/http/HxCacheFolder.h"
#include "util/HxConf.h"
#include "util/HxOpenFile.h"
#include "util/HxScrambler.h"
#include "util/HxWideText.h"

namespace {

constexpr char16_t kSection[] = u"HxHttpClient";
constexpr char16_t kDefaultCacheKey[] = u"QwTrnMlpaxKe/3";
constexpr int kScrambledHead = 4096;
constexpr int kSaltBytes = 16;
constexpr int kDigestBytes = 32;
constexpr int kVerifierBytes = 4 + kSaltBytes + kDigestBytes;
constexpr int kMaxIterations = 1000000;  // a stored count above it is refused unread

#pragma pack(push, 4)
// Written to disk as it lies in memory, so field order and packing are the file format. The fields
// add up as 4 + 12 + 4 + 4 + 32 = 56 bytes before fileTime, then 8 and 592 more, 656 in all.
// Anything added must come out of a reserved array.
struct HxHttpCacheHeader {
  int32_t size = kHttpCacheHeaderSize;
  int32_t reserved1[3] = {};
  int32_t contentLength = 0;
  int32_t contentOffset = 0;
  int32_t entry[8] = {};  // url, key path, user, verifier: length and offset each
  uint64_t fileTime = 0;  // the service's time of the copy; 0: none
  uint8_t reserved2[592] = {};
};
#pragma pack(pop)
static_assert(sizeof(HxHttpCacheHeader) == kHttpCacheHeaderSize, "the download cache header is 656 bytes");

// A setting that is present but empty also falls back to the default, so the scrambler gets the
// built-in key then.
std::string CacheKey() {
  std::u16string key = HxConfGetString(kSection, u"CacheKey", kDefaultCacheKey);
  if (key.empty()) key = kDefaultCacheKey;
  return HxAsciiFromU16(key);
}

// Scrambles (or unscrambles: the same run) the head of a content.
void ScrambleHead(std::vector<char>& head) {
  // Each call starts a fresh scrambler from the same state, which is what lets one run undo
  // another. Writer and reader must see the same key, as the file does not record which one was
  // used.
  const std::string key = CacheKey();
  HxScrambler scrambler(key.data(), static_cast<int>(key.size()), 0, 0);
  scrambler.Run(head.data(), static_cast<int64_t>(head.size()));
}

// Hashes the password's UTF-16 code units as raw bytes, two per unit and without a NUL: "ab" goes
// in as 4 bytes. True only when OpenSSL reports success.
bool Digest(const std::u16string& password, const unsigned char* salt, int iterations, unsigned char* out) {
  const std::string bytes(reinterpret_cast<const char*>(password.data()), password.size() * sizeof(char16_t));
  return PKCS5_PBKDF2_HMAC(bytes.data(), static_cast<int>(bytes.size()), salt, kSaltBytes, iterations, EVP_sha256(),
                           kDigestBytes, out) == 1;
}

}  // namespace

// Bytes 0 to 3 hold the count, 4 to 19 the salt and 20 to 51 the digest, 52 in all. The configured
// count is brought into 1,000 to 1,000,000, so HxCacheCheckVerifier accepts whatever is made here.
std::string HxCacheMakeVerifier(const std::u16string& password) {
  const int iterations =
      std::clamp(HxConfGetInt(kSection, u"CacheHashIterations", 100000), 1000, kMaxIterations);
  std::string verifier(kVerifierBytes, '\0');
  auto* v = reinterpret_cast<unsigned char*>(verifier.data());
  const uint32_t n = static_cast<uint32_t>(iterations);
  std::memcpy(v, &n, 4);
  // The salt must be filled before the digest is taken over it; the || keeps that order. An empty
  // result means failure, and the caller must not store the entry without its verifier.
  if (RAND_bytes(v + 4, kSaltBytes) != 1 || !Digest(password, v + 4, iterations, v + 4 + kSaltBytes)) return {};
  return verifier;
}

// Uses the count stored in the verifier rather than the configured one, so entries made before
// "CacheHashIterations" was changed still check.
bool HxCacheCheckVerifier(const std::string& verifier, const std::u16string& password) {
  if (verifier.size() != static_cast<size_t>(kVerifierBytes)) return false;
  const auto* v = reinterpret_cast<const unsigned char*>(verifier.data());
  uint32_t n = 0;
  std::memcpy(&n, v, 4);
  if (n < 1 || n > static_cast<uint32_t>(kMaxIterations)) return false;
  unsigned char digest[kDigestBytes];
  if (!Digest(password, v + 4, static_cast<int>(n), digest)) return false;
  return CRYPTO_memcmp(digest, v + 4 + kSaltBytes, kDigestBytes) == 0;
}

int HxHttpCacheResolve(const std::u16string& url, const std::u16string& keyPath, const std::string& folder,
                       std::string& cachePath, int findOnly) {
  if (folder.empty()) return 0;
  const std::string stem = HxCacheStem(keyPath.c_str(), HxConfGetInt(kSection, u"CacheNameFolder", 0));
  // Different URLs can share a stem, for instance two files named "city.kvt", which end up as
  // "city-kvt1.kvtcp7" and "city-kvt2.kvtcp7". Hence the stored URL and key path are compared for
  // each candidate. A name that is only reserved is an empty file, reads as 0 and never matches.
  cachePath = HxCacheFindFirst(folder, stem, [&](const std::string& candidate) {
    std::u16string storedUrl, storedPath;
    return HxHttpCacheRead(candidate, &storedUrl, &storedPath, nullptr, nullptr, nullptr, nullptr) > 0 &&
           storedUrl == url && storedPath == keyPath;
  });
  if (!cachePath.empty()) return 1;
  if (findOnly) return 0;
  // Result 2 leaves an empty file behind, which the caller has to fill or remove.
  cachePath = HxCacheReserveName(folder, stem);
  return cachePath.empty() ? 0 : 2;
}

// The header and the bounds of all five pieces are checked before any output is set. Each output
// may be null. An entry with empty content returns 0, which callers treat like an unreadable one.
int64_t HxHttpCacheRead(const std::string& cachePath, std::u16string* url, std::u16string* keyPath,
                        std::u16string* user, std::string* verifier, CFile* destination, uint64_t* fileTime) {
  std::unique_ptr<HxFile> file = HxCacheOpenRead(cachePath);
  if (!file) return 0;
  HxHttpCacheHeader head;
  if (file->Read(&head, sizeof head) != sizeof head || head.size != kHttpCacheHeaderSize) return 0;
  const int64_t size = static_cast<int64_t>(file->GetLength());
  auto inside = [size](int64_t length, int64_t offset) {
    return HxCachePieceInside(size, kHttpCacheHeaderSize, length, offset);
  };
  if (!inside(head.contentLength, head.contentOffset)) return 0;
  for (int i = 0; i < 4; ++i)
    if (!inside(head.entry[2 * i], head.entry[2 * i + 1])) return 0;
  if (fileTime) *fileTime = head.fileTime;
  if (destination && head.contentLength > 0) {
    try {
      file->Seek(head.contentOffset, CFile::begin);
      // Only the first 4,096 bytes are scrambled. For a content of 10,000 bytes, 4,096 are read
      // and unscrambled here and the other 5,904 are copied as they are from where this read
      // stopped.
      std::vector<char> part(static_cast<size_t>(std::min(head.contentLength, kScrambledHead)));
      if (file->Read(part.data(), static_cast<unsigned>(part.size())) != part.size()) return 0;
      ScrambleHead(part);
      destination->Write(part.data(), static_cast<unsigned>(part.size()));
      if (head.contentLength > kScrambledHead &&
          !HxCopyFileData(file.get(), destination, static_cast<uint64_t>(head.contentLength - kScrambledHead)))
        return 0;
      destination->SeekToBegin();
    } catch (const CFileException&) {
      return 0;
    }
  }
  // Text i has its length in entry[2 * i] and its offset in entry[2 * i + 1]; the pair 6 and 7
  // belongs to the verifier.
  std::u16string* texts[3] = {url, keyPath, user};
  for (int i = 0; i < 3; ++i)
    if (texts[i]) ReadTextAt(file.get(), static_cast<uint64_t>(head.entry[2 * i + 1]),
                             static_cast<uint64_t>(head.entry[2 * i]), *texts[i]);
  if (verifier) ReadBytesAt(file.get(), static_cast<uint64_t>(head.entry[7]), static_cast<uint64_t>(head.entry[6]),
                            *verifier);
  return head.contentLength;
}

int HxHttpCacheWrite(const std::string& cachePath, const std::u16string& url, const std::u16string& keyPath,
                     CFile* content, const std::u16string& user, const std::u16string& password, uint64_t fileTime) {
  if (!content) return 0;
  const uint64_t length = content->GetLength();
  if (length > 0x7FFFFFFF - kHttpCacheHeaderSize) return 0;  // the header holds 32-bit offsets
  // The temporary file is made in the target's own folder, the path up to and including the last
  // "/", so that Commit renames within one folder. Every early return below drops the writer and
  // with it the temporary file.
  HxCacheWriter writer(cachePath.substr(0, cachePath.rfind('/') + 1));
  HxFile* file = writer.File();
  if (!file) return 0;
  try {
    HxHttpCacheHeader head;
    // Holds the header's place with default values; the real one is written over it at the end,
    // when the offsets are known.
    file->Write(&head, sizeof head);
    head.contentLength = static_cast<int32_t>(length);
    head.contentOffset = kHttpCacheHeaderSize;
    head.fileTime = fileTime;
    content->SeekToBegin();
    std::vector<char> part(static_cast<size_t>(std::min<uint64_t>(length, kScrambledHead)));
    if (content->Read(part.data(), static_cast<unsigned>(part.size())) != part.size()) return 0;
    ScrambleHead(part);
    file->Write(part.data(), static_cast<unsigned>(part.size()));
    if (length > kScrambledHead && !HxCopyFileData(content, file, length - kScrambledHead)) return 0;
    const std::u16string* texts[3] = {&url, &keyPath, &user};
    for (int i = 0; i < 3; ++i) {
      const auto at = static_cast<int32_t>(file->GetPosition());
      const int n = WriteTextZ(file, *texts[i]);
      if (n > 0) {
        head.entry[2 * i] = n;
        head.entry[2 * i + 1] = at;
      }
    }
    // Without a password the pair 6 and 7 stays 0, and HxHttpCacheOpen then asks for none.
    if (!password.empty()) {
      const std::string verifier = HxCacheMakeVerifier(password);
      if (verifier.empty()) return 0;
      head.entry[6] = static_cast<int32_t>(verifier.size());
      head.entry[7] = static_cast<int32_t>(file->GetPosition());
      file->Write(verifier.data(), static_cast<unsigned>(verifier.size()));
    }
    file->SeekToBegin();
    file->Write(&head, sizeof head);
  } catch (const CFileException&) {
    return 0;
  }
  return writer.Commit(cachePath) ? 1 : 0;
}

int HxHttpCachePut(const std::u16string& url, const std::u16string& keyPath, const std::string& folder,
                   std::string& cachePath, CFile* content, const std::u16string& user, const std::u16string& password,
                   uint64_t fileTime) {
  // Held over both the look-up and the write; otherwise two processes could each miss the key and
  // reserve a name of their own for it.
  HxCacheLock lock(folder);
  const int found = HxHttpCacheResolve(url, keyPath, folder, cachePath, 0);
  if (found <= 0) return 0;
  if (HxHttpCacheWrite(cachePath, url, keyPath, content, user, password, fileTime)) return 1;
  // An entry that was found (1) is kept after a failed write: the writing went to a temporary
  // file, so the old copy is still whole.
  if (found == 2) ::unlink(cachePath.c_str());  // the reserved name goes again
  return 0;
}

CFile* HxHttpCacheOpen(const std::string& cachePath, const std::u16string& user, const std::u16string& password) {
  // The content is decoded before the credentials are compared; on a refusal this pointer deletes
  // the temporary file again.
  std::unique_ptr<HxFile> target(HxCreateTempHxFile(1));
  std::u16string storedUser;
  std::string verifier;
  if (HxHttpCacheRead(cachePath, nullptr, nullptr, &storedUser, &verifier, target.get(), nullptr) <= 0) return nullptr;
  // An entry stored without a user is open to any user; otherwise the names must be equal, case
  // included.
  if (!storedUser.empty() && storedUser != user) return nullptr;
  if (!verifier.empty() && (password.empty() || !HxCacheCheckVerifier(verifier, password))) return nullptr;
  target->SeekToBegin();
  return target.release();
}
