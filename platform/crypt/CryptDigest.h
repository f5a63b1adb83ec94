// Message digests (SHA-1, MD5) as the CryptoAPI hash objects give them, computed
// by OpenSSL's libcrypto. One object hashes one message at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CryptDigest {
public:
  enum Algorithm { Sha1 = 0, Md5 = 1 };

  explicit CryptDigest(Algorithm algorithm = Sha1);
  ~CryptDigest();
  CryptDigest(const CryptDigest&) = delete;
  CryptDigest& operator=(const CryptDigest&) = delete;

  // Starts a new message; returns false when libcrypto refuses.
  bool Reset();
  bool Update(const void* data, size_t length);
  // Finishes the message into out (Size() bytes) and starts a new one.
  bool Final(uint8_t* out);
  size_t Size() const;

  // One-shot digest of a buffer.
  static std::vector<uint8_t> Of(Algorithm algorithm, const void* data, size_t length);

private:
  Algorithm m_algorithm;
  void* m_ctx;  // EVP_MD_CTX
};
