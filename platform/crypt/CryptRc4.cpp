/*
 * Keeps a 256-byte permutation that Init shuffles by the key and Process goes on shuffling, one
 * swap per byte of data.
 */
#include "platform/crypt/CryptRc4.h"

#include <utility>

void CryptRc4::Init(const uint8_t* key, size_t keyLength) {
  m_i = m_j = 0;
  m_keyed = key && keyLength > 0;
  for (int k = 0; k < 256; ++k) m_s[k] = static_cast<uint8_t>(k);
  if (!m_keyed) return;
  uint8_t j = 0;
  for (int k = 0; k < 256; ++k) {
    j = static_cast<uint8_t>(j + m_s[k] + key[k % keyLength]);
    std::swap(m_s[k], m_s[j]);
  }
}

void CryptRc4::Process(uint8_t* data, size_t length) {
  if (!m_keyed) return;
  for (size_t n = 0; n < length; ++n) {
    // The cast wraps the index from 255 to 0.
    m_i = static_cast<uint8_t>(m_i + 1);
    m_j = static_cast<uint8_t>(m_j + m_s[m_i]);
    std::swap(m_s[m_i], m_s[m_j]);
    data[n] ^= m_s[static_cast<uint8_t>(m_s[m_i] + m_s[m_j])];
  }
}
