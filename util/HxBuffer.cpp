#include "util/HxBuffer.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

HxBuffer::~HxBuffer() { Free(); }

HxBuffer::HxBuffer(HxBuffer&& other) noexcept
    : m_pData(std::exchange(other.m_pData, nullptr)), m_nSize(std::exchange(other.m_nSize, 0)) {}

HxBuffer& HxBuffer::operator=(HxBuffer&& other) noexcept {
  if (this != &other) {
    Free();
    m_pData = std::exchange(other.m_pData, nullptr);
    m_nSize = std::exchange(other.m_nSize, 0);
  }
  return *this;
}

void* HxBuffer::Alloc(size_t size, int zero) {
  if (size == 0) return nullptr;
  Free();
  m_pData = zero ? std::calloc(size, 1) : std::malloc(size);
  if (m_pData) m_nSize = size;
  return m_pData;
}

void* HxBuffer::AllocArray(size_t count, size_t elementSize) {
  if (elementSize && count > static_cast<size_t>(-1) / elementSize) return nullptr;
  return Alloc(count * elementSize, 1);
}

void* HxBuffer::Realloc(size_t size, int zero) {
  if (size == 0) {
    Free();
    return nullptr;
  }
  void* p = std::realloc(m_pData, size);
  if (!p) return nullptr;
  if (zero && size > m_nSize) std::memset(static_cast<char*>(p) + m_nSize, 0, size - m_nSize);
  m_pData = p;
  m_nSize = size;
  return m_pData;
}

char16_t* HxBuffer::SetText(const char16_t* text) {
  size_t len = text ? std::char_traits<char16_t>::length(text) : 0;
  auto* p = static_cast<char16_t*>(AllocArray(len + 1, sizeof(char16_t)));
  if (p && len) std::memcpy(p, text, len * sizeof(char16_t));
  return p;
}

void HxBuffer::Free() {
  std::free(m_pData);
  m_pData = nullptr;
  m_nSize = 0;
}

void* HxAllocArray(size_t count, size_t elementSize, int zero) {
  if (elementSize && count > static_cast<size_t>(-1) / elementSize) return nullptr;
  size_t bytes = count * elementSize;
  return zero ? std::calloc(bytes ? bytes : 1, 1) : std::malloc(bytes ? bytes : 1);
}
