// Message digests (SHA-1, MD5) as the CryptoAPI hash objects give them. One
// object hashes one message at a time. SHA-1 is computed here while a
// message stays short (record checks, key derivation, names: the cases that
// a project's load and a picture meet), so that they never open libcrypto;
// longer messages and MD5 go through OpenSSL's libcrypto, opened on first use.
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

  // A SHA-1 message up to this many bytes is hashed without libcrypto.
  static constexpr size_t kOwnSha1Limit = 64 << 10;

private:
  // Hands the message so far to libcrypto (a SHA-1 message past the limit).
  bool StartLibrary();

  Algorithm m_algorithm;
  void* m_ctx = nullptr;         // EVP_MD_CTX, once libcrypto hashes the message
  std::vector<uint8_t> m_short;  // the SHA-1 message while it is short
};
