/*
 * Computes MD5 and SHA-1 digests, piece by piece or in one call. MD5 runs through an OpenSSL EVP
 * context. SHA-1 input is gathered in m_short and hashed by the code here while the total stays
 * within kOwnSha1Limit; beyond that, StartLibrary passes the gathered bytes to an EVP context,
 * which takes the rest. For SHA-1 a null m_ctx thus means the message is still being gathered.
 * Final resets the object for the next message.
 */
#include "platform/crypt/CryptDigest.h"

#include <openssl/evp.h>

#include <cstring>

namespace {
const EVP_MD* MdOf(CryptDigest::Algorithm a) { return a == CryptDigest::Md5 ? EVP_md5() : EVP_sha1(); }

// `n` must be 1 to 31 (the calls here pass 1, 5 and 30): 0 would shift by 32, which is undefined.
uint32_t Rotl(uint32_t x, int n) { return x << n | x >> (32 - n); }

uint32_t Be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// One 64-byte block of FIPS 180-4 SHA-1.
void Sha1Block(uint32_t h[5], const uint8_t* block) {
  uint32_t w[80];
  for (int t = 0; t < 16; ++t) w[t] = Be32(block + 4 * t);
  for (int t = 16; t < 80; ++t) w[t] = Rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
  for (int t = 0; t < 80; ++t) {
    uint32_t f, k;
    if (t < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999;
    } else if (t < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1;
    } else if (t < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDC;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6;
    }
    const uint32_t next = Rotl(a, 5) + f + e + k + w[t];
    e = d;
    d = c;
    c = Rotl(b, 30);
    b = a;
    a = next;
  }
  // Added to the incoming state, not stored over it, so each block's result depends on the blocks
  // before it and they must come in order.
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
  h[4] += e;
}

void Sha1Of(const uint8_t* data, size_t length, uint8_t out[20]) {
  uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  size_t done = 0;
  for (; length - done >= 64; done += 64) Sha1Block(h, data + done);
  // The tail, the bit 1, zeros and the length in bits: one or two blocks.
  uint8_t tail[128] = {};
  const size_t rest = length - done;
  if (rest) std::memcpy(tail, data + done, rest);
  tail[rest] = 0x80;
  // The 0x80 byte and the length take 9 bytes: 55 leftover bytes just fill one block, 56 need a
  // second.
  const size_t blocks = rest < 56 ? 1 : 2;
  const uint64_t bits = static_cast<uint64_t>(length) * 8;
  // Big-endian, written from the last byte backwards: a 3-byte message has 24 bits, so tail[63] is
  // 24 and the seven bytes before it are 0.
  for (int i = 0; i < 8; ++i) tail[blocks * 64 - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
  for (size_t i = 0; i < blocks; ++i) Sha1Block(h, tail + 64 * i);
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<uint8_t>(h[i] >> (24 - 8 * j));
}
}  // namespace

CryptDigest::CryptDigest(Algorithm algorithm) : m_algorithm(algorithm) { Reset(); }

CryptDigest::~CryptDigest() {
  if (m_ctx) EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(m_ctx));
}

bool CryptDigest::Reset() {
  m_short.clear();
  if (m_algorithm == Sha1) {
    // Without a context SHA-1 is back to gathering; MD5 below keeps its context and only
    // initializes it again.
    if (m_ctx) EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(m_ctx));
    m_ctx = nullptr;
    return true;
  }
  if (!m_ctx) m_ctx = EVP_MD_CTX_new();
  return m_ctx && EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(m_ctx), MdOf(m_algorithm), nullptr) == 1;
}

// Called only while m_ctx is null, since it overwrites the pointer. The gathered bytes go in
// before the caller's new data, which keeps the message in order.
bool CryptDigest::StartLibrary() {
  m_ctx = EVP_MD_CTX_new();
  if (!m_ctx || EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(m_ctx), MdOf(m_algorithm), nullptr) != 1) return false;
  const bool ok = m_short.empty() || EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(m_ctx), m_short.data(), m_short.size()) == 1;
  m_short.clear();
  m_short.shrink_to_fit();
  return ok;
}

bool CryptDigest::Update(const void* data, size_t length) {
  // `data` isn't read for a zero length, so it may be null.
  if (length == 0) return m_algorithm == Sha1 || m_ctx;
  if (m_algorithm == Sha1 && !m_ctx) {
    if (m_short.size() + length <= kOwnSha1Limit) {
      const uint8_t* p = static_cast<const uint8_t*>(data);
      m_short.insert(m_short.end(), p, p + length);
      return true;
    }
    if (!StartLibrary()) return false;
  }
  if (!m_ctx) return false;
  return EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(m_ctx), data, length) == 1;
}

// `out` must have room for Size() bytes: 16 for MD5, 20 for SHA-1.
bool CryptDigest::Final(uint8_t* out) {
  if (m_algorithm == Sha1 && !m_ctx) {
    Sha1Of(m_short.data(), m_short.size(), out);
    Reset();
    return true;
  }
  if (!m_ctx) return false;
  unsigned int n = 0;
  bool ok = EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(m_ctx), out, &n) == 1;
  Reset();
  return ok;
}

size_t CryptDigest::Size() const { return m_algorithm == Md5 ? 16 : 20; }

std::vector<uint8_t> CryptDigest::Of(Algorithm algorithm, const void* data, size_t length) {
  std::vector<uint8_t> out(algorithm == Md5 ? 16 : 20);
  // A short SHA-1 message is hashed straight from the caller's memory, without the copy into
  // m_short that Update would make.
  if (algorithm == Sha1 && length <= kOwnSha1Limit) {
    Sha1Of(static_cast<const uint8_t*>(data), length, out.data());
    return out;
  }
  CryptDigest d(algorithm);
  d.Update(data, length);
  d.Final(out.data());
  return out;
}
