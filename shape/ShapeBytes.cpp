/*
 * Flattens values into a byte vector and reads them back. The form holds no field tags, so a
 * reader must ask for fields in the order they were written. Reads all end in GetRaw, whose
 * failure flag stays set, so a caller can make a run of reads and test Ok once.
 */
#include "shape/ShapeBytes.h"

#include <cstring>

void ShapeByteWriter::PutRaw(const void* bytes, size_t count) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  m_out.insert(m_out.end(), p, p + count);
}

void ShapeByteWriter::PutPoint(const _FPOINT& p) {
  PutDouble(p.x);
  PutDouble(p.y);
  PutDouble(p.z);
}

void ShapeByteWriter::PutString(const std::u16string& text) {
  // Counted first because the length goes out before the units: "ab", NUL, "c" becomes the count 2
  // and 4 bytes.
  size_t n = 0;
  while (n < text.size() && text[n] != 0) ++n;
  PutInt(static_cast<int32_t>(n));
  PutRaw(text.data(), n * 2);
}

void ShapeByteWriter::PutPoints(const std::vector<_FPOINT>& points) {
  PutInt(static_cast<int32_t>(points.size()));
  for (const _FPOINT& p : points) PutPoint(p);
}

bool ShapeByteReader::GetRaw(void* out, size_t count) {
  if (!m_ok || count > m_left) return m_ok = false;
  std::memcpy(out, m_p, count);
  m_p += count;
  m_left -= count;
  return true;
}

bool ShapeByteReader::GetPoint(_FPOINT& p) {
  double v[3];
  if (!GetRaw(v, sizeof v)) return false;
  p = _FPOINT(v[0], v[1], v[2]);
  return true;
}

bool ShapeByteReader::GetCount(int32_t& count, size_t itemBytes) {
  int32_t n = 0;
  if (!GetInt(n)) return false;
  // Dividing avoids an overflowing product, and refusing here keeps callers from allocating for a
  // bogus count: with 50 bytes left, 2 points of 24 pass, 3 fail.
  if (n < 0 || (itemBytes && static_cast<size_t>(n) > m_left / itemBytes)) return m_ok = false;
  count = n;
  return true;
}

bool ShapeByteReader::GetString(std::u16string& text) {
  int32_t n = 0;
  if (!GetCount(n, 2)) return false;
  std::u16string s(static_cast<size_t>(n), u'\0');
  if (n && !GetRaw(s.data(), static_cast<size_t>(n) * 2)) return false;
  text = std::move(s);
  return true;
}

bool ShapeByteReader::GetPoints(std::vector<_FPOINT>& points) {
  int32_t n = 0;
  if (!GetCount(n, 24)) return false;
  std::vector<_FPOINT> list(static_cast<size_t>(n));
  for (_FPOINT& p : list)
    if (!GetPoint(p)) return false;
  points = std::move(list);
  return true;
}
