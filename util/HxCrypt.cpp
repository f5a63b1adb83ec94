/*
 * Passes data through one of two engines, an RC4 key or a scrambler, and BlockStep picks between
 * them by which pointer is set. Run does this for memory and RunFile for files, both in blocks of
 * up to kBlock bytes held in m_work, and both leave the SHA-1 of the plain side in m_digest. Init
 * or InitScrambler has to come first, since with no engine the data goes through unchanged.
 * HxProtectText and HxUnprotectText each use a short-lived object of their own to turn a text into
 * letters and back.
 */
#include "util/HxCrypt.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/crypt/CryptDigest.h"
#include "util/HxBase64.h"
#include "util/HxConf.h"
#include "util/HxLog.h"
#include "util/HxWideText.h"

namespace {
// Has to hold one full kBlock: 0x11000 is 69632 bytes against 65536.
constexpr int kWorkSize = 0x11000;
// The default pass phrase of the text protection; the setting replaces it.
constexpr char16_t kProtectDefault[] = u"Kvt7App-Protect#18";
static_assert(sizeof(kProtectDefault) / sizeof(char16_t) == 19, "the protection pass phrase has 18 characters");
}  // namespace

HxCryptEx::HxCryptEx() : m_work(new BYTE[kWorkSize]) {}

HxCryptEx::HxCryptEx(const void* passphrase, int length) : HxCryptEx() { Init(passphrase, length); }

HxCryptEx::~HxCryptEx() { Close(); }

// The new key replaces m_key only once it has been derived, so a failed call keeps the former key
// in use. With a length of 0 or less the pointer is not read and may be null.
int HxCryptEx::Init(const void* passphrase, int length) {
  auto key = std::make_unique<CryptKey>();
  if (!key->DeriveFromPassphrase(length > 0 ? passphrase : "", length > 0 ? static_cast<size_t>(length) : 0)) {
    m_lastError = u"The hash of the pass phrase could not be made.";
    HxLogPrint(u"HxCryptEx::Init CryptHashData error=<%s>", m_lastError.c_str());
    return 0;
  }
  m_key = std::move(key);
  m_lastError.clear();
  return 1;
}

// BlockStep looks at m_key first, so the scrambler takes effect only while no key is set; an
// object holding a key needs Close before this call.
int HxCryptEx::InitScrambler(const void* keyName, int length) {
  m_scrambler = std::make_unique<HxScrambler>(keyName, length, 0, 0);
  return 1;
}

void HxCryptEx::Close() {
  m_key.reset();
  m_scrambler.reset();
  m_lastError.clear();
}

// RC4 is its own inverse, so under a key the direction plays no part and final alone matters, as
// it ends the key stream. The scrambler needs the direction before each block and is not told
// about final.
bool HxCryptEx::BlockStep(BYTE* data, int64_t length, bool encipher, bool final) {
  if (m_key) {
    m_key->Crypt(data, static_cast<size_t>(length), final);
    return true;
  }
  if (m_scrambler) {
    m_scrambler->SetMode(encipher ? 0 : 1);
    m_scrambler->Run(data, length);
  }
  return true;
}

// Without a destination, enciphering answers the size needed, which equals length. The digest
// covers the plain side: with length 10 and capacity 6 both directions return 6, but enciphering
// hashes all 10 bytes and deciphering only the 6 delivered.
int64_t HxCryptEx::Run(const void* source, int64_t length, void* destination, int64_t capacity, HxProgress* progress,
                       bool encipher) {
  if (!destination || capacity <= 0) return encipher ? length : 0;
  if (!source || length < 0) return 0;
  CryptDigest sha;
  const BYTE* src = static_cast<const BYTE*>(source);
  BYTE* dst = static_cast<BYTE*>(destination);
  int64_t placed = 0;
  // The second condition lets an empty input through once so that the final step still happens;
  // the break at the end of the body is needed because done stays 0.
  for (int64_t done = 0; done < length || (length == 0 && done == 0);) {
    int64_t n = std::min<int64_t>(kBlock, length - done);
    std::memcpy(m_work.get(), src + done, static_cast<size_t>(n));
    if (encipher) sha.Update(m_work.get(), static_cast<size_t>(n));
    if (!BlockStep(m_work.get(), n, encipher, done + n >= length)) {
      m_lastError = u"The block could not be processed.";
      if (encipher) HxLogPrint(u"HxCryptEx::Encrypt CryptEncrypt error=<%s>", m_lastError.c_str());
      return 0;
    }
    // Once the destination is full fit is 0, yet the remaining blocks still run so that the last
    // one ends the key stream.
    int64_t fit = std::min<int64_t>(n, capacity - placed);
    if (!encipher) sha.Update(m_work.get(), static_cast<size_t>(std::max<int64_t>(fit, 0)));
    if (fit > 0) {
      std::memcpy(dst + placed, m_work.get(), static_cast<size_t>(fit));
      placed += fit;
    }
    done += n;
    if (progress) progress->Step(static_cast<int>(done), static_cast<int>(length));
    if (length == 0) break;
  }
  sha.Final(m_digest);
  return placed;
}

int64_t HxCryptEx::Encrypt(const void* source, int64_t length, void* destination, int64_t capacity,
                           HxProgress* progress) {
  return Run(source, length, destination, capacity, progress, true);
}

int64_t HxCryptEx::Decrypt(const void* source, int64_t length, void* destination, int64_t capacity,
                           HxProgress* progress) {
  return Run(source, length, destination, capacity, progress, false);
}

// Works from the source's current position: with length 100, position 20 and limit 50, the 80
// bytes left are cut to 50. A limit of 0 means up to the end.
int64_t HxCryptEx::RunFile(CFile* source, CFile* destination, uint64_t limit, HxProgress* progress, bool encipher) {
  if (!source || !destination) return 0;
  uint64_t len = source->GetLength(), pos = source->GetPosition();
  uint64_t amount = len > pos ? len - pos : 0;
  if (limit && amount > limit) amount = limit;
  CryptDigest sha;
  uint64_t done = 0;
  int64_t written = 0;
  while (done < amount) {
    unsigned want = static_cast<unsigned>(std::min<uint64_t>(kBlock, amount - done));
    unsigned got = source->Read(m_work.get(), want);
    if (got == 0) break;
    if (encipher) sha.Update(m_work.get(), got);
    if (!BlockStep(m_work.get(), got, encipher, done + got >= amount)) {
      m_lastError = u"The block could not be processed.";
      return 0;
    }
    if (!encipher) sha.Update(m_work.get(), got);
    destination->Write(m_work.get(), got);
    written += got;
    done += got;
    if (progress) progress->Step(static_cast<int>(done), static_cast<int>(amount));
  }
  // A stream cut short still ends the key stream for the next call.
  if (m_key && done < amount) m_key->Crypt(nullptr, 0, true);
  sha.Final(m_digest);
  return written;
}

int64_t HxCryptEx::EncryptFile(CFile* s, CFile* d, uint64_t limit, HxProgress* p) { return RunFile(s, d, limit, p, true); }
int64_t HxCryptEx::DecryptFile(CFile* s, CFile* d, uint64_t limit, HxProgress* p) { return RunFile(s, d, limit, p, false); }

// Works in place in a single step that is also the final one, and leaves m_digest alone. An empty
// buffer returns 0 too, but without setting an error text.
int64_t HxCryptEx::_Encrypt(void* buffer, int64_t length, int64_t) {
  if (!buffer || length < 0 || !BlockStep(static_cast<BYTE*>(buffer), length, true, true)) {
    m_lastError = u"The buffer could not be enciphered.";
    HxLogPrint(u"HxCryptEx::_Encrypt error=<%s>", m_lastError.c_str());
    return 0;
  }
  return length;
}

int64_t HxCryptEx::_Decrypt(void* buffer, int64_t length) {
  if (!buffer || length < 0 || !BlockStep(static_cast<BYTE*>(buffer), length, false, true)) {
    m_lastError = u"The buffer could not be deciphered.";
    HxLogPrint(u"HxCryptEx::_Decrypt error=<%s>", m_lastError.c_str());
    return 0;
  }
  return length;
}

// The caller's buffer holds the enciphered bytes afterwards. Under a key, calls with final 0
// continue one key stream, so a file can be written in pieces; the last piece has to pass a
// nonzero final.
int64_t HxCryptEx::EncryptToFile(void* buffer, int64_t length, CFile* file, BOOL final) {
  if (!buffer || !file || length <= 0) return 0;
  BlockStep(static_cast<BYTE*>(buffer), length, true, final != 0);
  file->Write(buffer, static_cast<unsigned>(length));
  return length;
}

int64_t HxCryptEx::DecryptToFile(void* buffer, int64_t length, CFile* file, BOOL final) {
  if (!buffer || !file || length <= 0) return 0;
  BlockStep(static_cast<BYTE*>(buffer), length, false, final != 0);
  file->Write(buffer, static_cast<unsigned>(length));
  return length;
}

int64_t HxCryptEx::EncryptToText(const void* source, int64_t length, std::u16string& text) {
  text.clear();
  // Without a destination this returns the size at once, before the key stream or the digest is
  // touched.
  int64_t need = Encrypt(source, length, nullptr, 0);
  if (need <= 0) return 0;
  std::vector<BYTE> buf(static_cast<size_t>(need) + 4, 0);
  int64_t n = Encrypt(source, length, buf.data(), need);
  std::string b64;
  HxBase64EncodeStr(buf.data(), static_cast<size_t>(n), b64);
  text = HxU16FromAscii(b64);
  return static_cast<int64_t>(text.size());
}

// Without a destination it returns the decoded size and deciphers nothing, so a caller can size
// its buffer first.
int64_t HxCryptEx::DecryptFromText(const char16_t* text, void* destination, int64_t capacity) {
  if (!text || !*text) return 0;
  HxArray<unsigned char> bytes;
  int64_t n = HxBase64Decode(text, bytes);
  if (n <= 0) return 0;
  if (!destination || capacity <= 0) return n;
  n = std::min<int64_t>(n, capacity);
  std::memcpy(destination, bytes.GetData(), static_cast<size_t>(n));
  return _Decrypt(destination, n);
}

namespace {
std::string ProtectKey() {
  std::u16string key = HxConfGetScrambled(u"Crypt", u"ProtectKey", 1, kProtectDefault);
  if (key.empty()) key = kProtectDefault;
  return HxAsciiFromU16(key);
}
}  // namespace

std::u16string HxProtectText(const char16_t* text) {
  std::u16string t = text ? text : u"";
  std::string plain;
  char hex[8];
  for (char16_t c : t) {
    std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(c));
    plain += hex;
  }
  std::vector<uint8_t> digest = CryptDigest::Of(CryptDigest::Sha1, t.data(), t.size() * 2);
  for (uint8_t b : digest) {
    // The high half becomes H to W and the low half A to P, so byte 0x3C gives KM. The first
    // digest letter is thus never a hex digit, which is how HxUnprotectText finds the end of the
    // text.
    plain += static_cast<char>('H' + (b >> 4));
    plain += static_cast<char>('A' + (b & 15));
  }
  std::string key = ProtectKey();
  HxCryptEx crypt(key.data(), static_cast<int>(key.size()));
  // The whole text is kept (no 4096-byte cut).
  std::vector<BYTE> out(plain.size());
  int64_t n = crypt.Encrypt(plain.data(), static_cast<int64_t>(plain.size()), out.data(), static_cast<int64_t>(out.size()));
  std::u16string result;
  for (int64_t i = 0; i < n; ++i) {
    // Here the high half becomes A to P and the low half J to Y: byte 0x3C gives DV.
    result += static_cast<char16_t>(u'A' + (out[static_cast<size_t>(i)] >> 4));
    result += static_cast<char16_t>(u'J' + (out[static_cast<size_t>(i)] & 15));
    // A line holds 10 bytes as 20 letters: a one-character text makes 4 hex digits and 40 digest
    // letters, so 44 bytes on five lines.
    if (i % 10 == 9 || i == n - 1) result += u"\r\n";
  }
  return result;
}

std::u16string HxUnprotectText(const char16_t* text) {
  std::vector<BYTE> bytes;
  if (text) {
    // Line breaks are skipped only between pairs, and a letter left without a partner ends the
    // reading before the terminator is passed.
    for (const char16_t* p = text; *p;) {
      if (p[0] == u'\r' && p[1] == u'\n') {
        p += 2;
        continue;
      }
      if (!p[1]) break;
      bytes.push_back(static_cast<BYTE>((p[0] - u'A') * 16 + (p[1] - u'J')));
      p += 2;
    }
  }
  std::string key = ProtectKey();
  HxCryptEx crypt(key.data(), static_cast<int>(key.size()));
  std::vector<BYTE> plain(bytes.size() + 1);
  int64_t n = crypt.Decrypt(bytes.data(), static_cast<int64_t>(bytes.size()), plain.data(), static_cast<int64_t>(plain.size()));
  std::u16string result;
  // Plain bytes 0041KM give one unit, 0x0041, and the K then ends the loop.
  for (int64_t i = 0; i + 4 <= n; i += 4) {
    unsigned v = 0;
    bool ok = true;
    for (int k = 0; k < 4 && ok; ++k) {
      char c = static_cast<char>(plain[static_cast<size_t>(i + k)]);
      if (c >= '0' && c <= '9') v = v * 16 + static_cast<unsigned>(c - '0');
      else if (c >= 'A' && c <= 'F') v = v * 16 + static_cast<unsigned>(c - 'A' + 10);
      else ok = false;
    }
    if (!ok) break;
    result += static_cast<char16_t>(v);
  }
  return result;
}
