// The RC4 stream cipher (our own code: OpenSSL 3 keeps RC4 in its legacy
// provider). The key stream runs on across calls until Init is called again.
#pragma once

#include <cstddef>
#include <cstdint>

class CryptRc4 {
public:
  CryptRc4() = default;
  CryptRc4(const uint8_t* key, size_t keyLength) { Init(key, keyLength); }

  // Key schedule (KSA); a key of 1 to 256 bytes. An empty key leaves the
  // cipher unkeyed and Process then leaves data unchanged.
  void Init(const uint8_t* key, size_t keyLength);
  // XORs the next key-stream bytes into data (enciphering and deciphering alike).
  void Process(uint8_t* data, size_t length);
  bool IsKeyed() const { return m_keyed; }

private:
  uint8_t m_s[256] = {};
  uint8_t m_i = 0;
  uint8_t m_j = 0;
  bool m_keyed = false;
};
