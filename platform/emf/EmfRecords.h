// Record types of enhanced metafiles and a bounds-checked walk over the
// records of a metafile's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/win/WinEnhMetaFile.h"

enum : uint32_t {
  EMR_POLYBEZIER = 2,
  EMR_POLYGON = 3,
  EMR_POLYLINE = 4,
  EMR_POLYBEZIERTO = 5,
  EMR_POLYLINETO = 6,
  EMR_POLYPOLYLINE = 7,
  EMR_POLYPOLYGON = 8,
  EMR_SETWINDOWEXTEX = 9,
  EMR_SETWINDOWORGEX = 10,
  EMR_SETVIEWPORTEXTEX = 11,
  EMR_SETVIEWPORTORGEX = 12,
  EMR_SETMAPMODE = 17,
  EMR_SETBKMODE = 18,
  EMR_SETPOLYFILLMODE = 19,
  EMR_SETSTRETCHBLTMODE = 21,
  EMR_SETTEXTALIGN = 22,
  EMR_SETTEXTCOLOR = 24,
  EMR_SETBKCOLOR = 25,
  EMR_MOVETOEX = 27,
  EMR_EXCLUDECLIPRECT = 29,
  EMR_INTERSECTCLIPRECT = 30,
  EMR_SAVEDC = 33,
  EMR_RESTOREDC = 34,
  EMR_SETWORLDTRANSFORM = 35,
  EMR_MODIFYWORLDTRANSFORM = 36,
  EMR_SELECTOBJECT = 37,
  EMR_CREATEPEN = 38,
  EMR_CREATEBRUSHINDIRECT = 39,
  EMR_DELETEOBJECT = 40,
  EMR_ELLIPSE = 42,
  EMR_RECTANGLE = 43,
  EMR_LINETO = 54,
  EMR_GDICOMMENT = 70,
  EMR_BITBLT = 76,
  EMR_STRETCHBLT = 77,
  EMR_STRETCHDIBITS = 81,
  EMR_EXTCREATEFONTINDIRECTW = 82,
  EMR_EXTTEXTOUTW = 84,
  EMR_POLYBEZIER16 = 85,
  EMR_POLYGON16 = 86,
  EMR_POLYLINE16 = 87,
  EMR_POLYBEZIERTO16 = 88,
  EMR_POLYLINETO16 = 89,
  EMR_POLYPOLYLINE16 = 90,
  EMR_POLYPOLYGON16 = 91,
  EMR_EXTCREATEPEN = 95,
};

// Mapping modes of EMR_SETMAPMODE and the set mode of EMR_MODIFYWORLDTRANSFORM.
enum : int {
  MM_TEXT_MODE = 1,
  MM_LOMETRIC_MODE = 2,
  MM_HIMETRIC_MODE = 3,
  MM_LOENGLISH_MODE = 4,
  MM_HIENGLISH_MODE = 5,
  MM_TWIPS_MODE = 6,
  MM_ISOTROPIC_MODE = 7,
  MM_ANISOTROPIC_MODE = 8,
};
constexpr uint32_t MWT_SET_MODE = 4;

// One record: its type, and reads of its own bytes that fail past its end.
struct EmfRecord {
  uint32_t type = 0;
  uint32_t size = 0;
  const uint8_t* data = nullptr;

  bool Has(uint64_t at, uint64_t n) const { return at <= size && n <= size - at; }
  bool Bytes(uint64_t at, uint64_t n, void* out) const {
    if (!Has(at, n)) return false;
    std::memcpy(out, data + at, n);
    return true;
  }
  bool U32(uint64_t at, uint32_t& v) const { return Bytes(at, 4, &v); }
  bool I32(uint64_t at, int32_t& v) const { return Bytes(at, 4, &v); }
};

// The records one after the other; a record whose size is below 8, not a
// multiple of 4 or beyond the bytes ends the walk as broken.
class EmfRecordWalk {
public:
  EmfRecordWalk(const uint8_t* bytes, size_t size) : m_bytes(bytes), m_size(size) {}
  bool Next(EmfRecord& r) {
    if (m_broken || m_at >= m_size) return false;
    if (m_size - m_at < 8) return Break();
    std::memcpy(&r.type, m_bytes + m_at, 4);
    std::memcpy(&r.size, m_bytes + m_at + 4, 4);
    if (r.size < 8 || r.size % 4 || r.size > m_size - m_at) return Break();
    r.data = m_bytes + m_at;
    m_at += r.size;
    return true;
  }
  bool Broken() const { return m_broken; }

private:
  bool Break() {
    m_broken = true;
    return false;
  }
  const uint8_t* m_bytes;
  size_t m_size;
  size_t m_at = 0;
  bool m_broken = false;
};
