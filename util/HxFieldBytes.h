// Fields of fixed binary records read from their bytes: a value at an
// offset (unaligned, little-endian as stored) and a narrow text field that
// ends at its zero byte or at the end of the field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "util/HxCodePage.h"
#include "util/HxEncoding.h"

template <class T>
T HxFieldAt(const uint8_t* p, size_t at) {
  T v;
  std::memcpy(&v, p + at, sizeof v);
  return v;
}

// The narrow text of a field of `size` bytes in the narrow code page in use.
inline std::u16string HxNarrowField(const uint8_t* p, size_t size) {
  const char* s = reinterpret_cast<const char*>(p);
  return HxToWString(std::string_view(s, strnlen(s, size)), HxNarrowCodePageInUse());
}
