// HxCryptEx: enciphers and deciphers buffers, files and short texts with RC4
// under a 128-bit key derived from a pass phrase (SHA-1, first 16 bytes), as
// the Microsoft Enhanced provider derives it, and keeps the SHA-1 of the plain
// data it last processed. Given a key name through InitScrambler it runs the
// library's scrambler instead. Every call ends with a final block, so each
// call stands alone (the scrambler instead runs on from call to call).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/crypt/CryptKey.h"
#include "util/HxFileBase.h"
#include "util/HxProgress.h"
#include "util/HxScrambler.h"

class HxCryptEx {
public:
  HxCryptEx();
  HxCryptEx(const void* passphrase, int length);
  ~HxCryptEx();
  HxCryptEx(const HxCryptEx&) = delete;
  HxCryptEx& operator=(const HxCryptEx&) = delete;

  int Init(const void* passphrase, int length);
  int InitScrambler(const void* keyName, int length);
  void Close();

  int64_t Encrypt(const void* source, int64_t length, void* destination, int64_t capacity, HxProgress* progress = nullptr);
  int64_t Decrypt(const void* source, int64_t length, void* destination, int64_t capacity, HxProgress* progress = nullptr);
  int64_t EncryptFile(CFile* source, CFile* destination, uint64_t limit = 0, HxProgress* progress = nullptr);
  int64_t DecryptFile(CFile* source, CFile* destination, uint64_t limit = 0, HxProgress* progress = nullptr);
  int64_t _Encrypt(void* buffer, int64_t length, int64_t capacity);
  int64_t _Decrypt(void* buffer, int64_t length);
  int64_t EncryptToFile(void* buffer, int64_t length, CFile* file, BOOL final);
  int64_t DecryptToFile(void* buffer, int64_t length, CFile* file, BOOL final);
  int64_t EncryptToText(const void* source, int64_t length, std::u16string& text);
  int64_t DecryptFromText(const char16_t* text, void* destination, int64_t capacity);

  std::u16string GetErrorText() const { return m_lastError; }
  const BYTE* GetDigest() const { return m_digest; }

  static constexpr int kBlock = 0x10000;

private:
  bool BlockStep(BYTE* data, int64_t length, bool encipher, bool final);
  int64_t Run(const void* source, int64_t length, void* destination, int64_t capacity, HxProgress* progress,
              bool encipher);
  int64_t RunFile(CFile* source, CFile* destination, uint64_t limit, HxProgress* progress, bool encipher);

  BYTE m_digest[20] = {};
  std::unique_ptr<CryptKey> m_key;
  std::u16string m_lastError;
  std::unique_ptr<BYTE[]> m_work;
  std::unique_ptr<HxScrambler> m_scrambler;
};

// The protected letter form of a text under the pass phrase of the setting
// "Crypt" / "ProtectKey" (18 ASCII characters; it may be stored scrambled).
std::u16string HxProtectText(const char16_t* text);
std::u16string HxUnprotectText(const char16_t* text);
