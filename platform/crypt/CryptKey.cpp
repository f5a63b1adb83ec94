/*
 * Turns a pass phrase or digest into a key of at most 16 bytes and runs data through RC4, keying
 * the cipher lazily at the first Crypt after a final call.
 */
#include "platform/crypt/CryptKey.h"

#include <algorithm>
#include <cstring>

#include "platform/crypt/CryptDigest.h"

bool CryptKey::DeriveFromPassphrase(const void* passphrase, size_t length) {
  CryptDigest sha(CryptDigest::Sha1);
  uint8_t digest[20];
  if (!sha.Update(passphrase, length) || !sha.Final(digest)) return false;
  DeriveFromDigest(digest, sizeof digest);
  return true;
}

void CryptKey::DeriveFromDigest(const uint8_t* digest, size_t length) {
  m_length = std::min<size_t>(length, sizeof m_key);
  std::memcpy(m_key, digest, m_length);
  // Makes the next Crypt schedule the new key.
  m_started = false;
}

void CryptKey::Crypt(uint8_t* data, size_t length, bool bFinal) {
  if (!m_started) {
    m_rc4.Init(m_key, m_length);
    m_started = true;
  }
  m_rc4.Process(data, length);
  if (bFinal) m_started = false;
}
