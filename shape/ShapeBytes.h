// The in-memory byte form that copies drawing-layer elements: little-endian
// int32, uint32 and double fields without gaps, strings as an int32 count of
// UTF-16 units followed by the units, point lists as an int32 count followed
// by three doubles a point. The reader checks every count against the bytes
// left: a short or corrupt form fails instead of reading past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "util/HxRecords.h"

class ShapeByteWriter {
public:
  explicit ShapeByteWriter(std::vector<uint8_t>& out) : m_out(out) {}
  void PutInt(int32_t v) { PutRaw(&v, 4); }
  void PutColor(uint32_t v) { PutRaw(&v, 4); }
  void PutDouble(double v) { PutRaw(&v, 8); }
  void PutPoint(const _FPOINT& p);
  // The units up to the first NUL.
  void PutString(const std::u16string& text);
  void PutPoints(const std::vector<_FPOINT>& points);

private:
  void PutRaw(const void* bytes, size_t count);
  std::vector<uint8_t>& m_out;
};

class ShapeByteReader {
public:
  ShapeByteReader(const uint8_t* bytes, size_t count) : m_p(bytes), m_left(count) {}
  explicit ShapeByteReader(const std::vector<uint8_t>& bytes) : ShapeByteReader(bytes.data(), bytes.size()) {}
  // Each gives false (and leaves the target alone) when the bytes run out;
  // once one failed, every later one fails too.
  bool GetInt(int32_t& v) { return GetRaw(&v, 4); }
  bool GetColor(uint32_t& v) { return GetRaw(&v, 4); }
  bool GetDouble(double& v) { return GetRaw(&v, 8); }
  bool GetPoint(_FPOINT& p);
  bool GetString(std::u16string& text);
  bool GetPoints(std::vector<_FPOINT>& points);
  // A count of items of `itemBytes` each that the bytes left can hold.
  bool GetCount(int32_t& count, size_t itemBytes);
  bool Ok() const { return m_ok; }

private:
  bool GetRaw(void* out, size_t count);
  const uint8_t* m_p;
  size_t m_left;
  bool m_ok = true;
};
