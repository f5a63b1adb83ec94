// A CryptoAPI-style RC4 session key: CryptDeriveKey(CALG_RC4, hash, 128 bits)
// of the Enhanced provider takes the first 16 bytes of the hash value, with no
// salt. Enciphering a call with the final flag restarts the key stream next time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/crypt/CryptRc4.h"

class CryptKey {
public:
  // Derives the key from a pass phrase: SHA-1 of its bytes, first 16 bytes.
  bool DeriveFromPassphrase(const void* passphrase, size_t length);
  // Derives the key from a finished digest (at least 16 bytes).
  void DeriveFromDigest(const uint8_t* digest, size_t length);
  // Enciphers or deciphers in place (RC4 is symmetric). With bFinal the key
  // stream restarts at the next call, as CryptEncrypt/CryptDecrypt do.
  void Crypt(uint8_t* data, size_t length, bool bFinal);
  bool IsValid() const { return m_length > 0; }
  const uint8_t* KeyBytes() const { return m_key; }

private:
  uint8_t m_key[16] = {};
  size_t m_length = 0;
  CryptRc4 m_rc4;
  bool m_started = false;
};
