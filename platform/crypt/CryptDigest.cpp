#include "platform/crypt/CryptDigest.h"

#include <openssl/evp.h>

namespace {
const EVP_MD* MdOf(CryptDigest::Algorithm a) { return a == CryptDigest::Md5 ? EVP_md5() : EVP_sha1(); }
}  // namespace

CryptDigest::CryptDigest(Algorithm algorithm) : m_algorithm(algorithm), m_ctx(EVP_MD_CTX_new()) { Reset(); }

CryptDigest::~CryptDigest() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(m_ctx)); }

bool CryptDigest::Reset() {
  return m_ctx && EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(m_ctx), MdOf(m_algorithm), nullptr) == 1;
}

bool CryptDigest::Update(const void* data, size_t length) {
  if (!m_ctx) return false;
  if (length == 0) return true;
  return EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(m_ctx), data, length) == 1;
}

bool CryptDigest::Final(uint8_t* out) {
  if (!m_ctx) return false;
  unsigned int n = 0;
  bool ok = EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(m_ctx), out, &n) == 1;
  Reset();
  return ok;
}

size_t CryptDigest::Size() const { return m_algorithm == Md5 ? 16 : 20; }

std::vector<uint8_t> CryptDigest::Of(Algorithm algorithm, const void* data, size_t length) {
  CryptDigest d(algorithm);
  std::vector<uint8_t> out(d.Size());
  d.Update(data, length);
  d.Final(out.data());
  return out;
}
