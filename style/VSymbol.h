// The vector symbol (_VSYMBOL): one contiguous block, a 56-byte header and
// its segments one after the other. A segment is a 116-byte head (kind,
// point count and a compact pen or brush) and its points as three doubles
// each, so it takes 116 + 24 n bytes and segments after the first start at
// offsets that are only 4-aligned: everything here reads the block through
// memcpy, never through a cast.
//
// A block that comes from outside (a file, an XML reader, a caller) is
// checked with VSymbolCheck before anything else walks it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "style/VPatStyle.h"
#include "util/HxRecords.h"

constexpr uint32_t kVSymbolHeaderSize = 56;
constexpr uint32_t kVPatSegmentHeadSize = 116;
constexpr uint32_t kVPatPointSize = 24;

// Segment kind word: low four bits the drawing, bit 0x10 a circle drawn from
// the first two points (centre and a point on the circle).
enum : uint32_t {
  kVPatLine = 1,     // polyline drawn with the segment's pen
  kVPatPolygon = 2,  // polygon filled with the segment's brush
  kVPatKindMask = 0xF,
  kVPatCircle = 0x10,
};

struct _VSYMBOL {
  uint32_t HeaderSize;  // always 56; also what tells a symbol from a DIB
  uint32_t Reserved1;
  _FRECT Rect;          // frame in the symbol's own units (mm at factor 1, y upwards)
  float Rotation;       // degrees, counter-clockwise
  int32_t SegCount;
  int32_t SegBytes;     // bytes of all segments; the block is 56 plus this
  uint32_t Reserved2;
};

struct _VPATSEGMENT {
  uint32_t Kind;   // kVPat*
  int32_t Count;   // points that follow the head
  union {
    _VPATPEN Pen;      // kind 1
    _VPATBRUSH Brush;  // kind 2, in the first 56 bytes, the rest zero
    uint8_t Bytes[108];
  } Style;
};

static_assert(sizeof(_VSYMBOL) == kVSymbolHeaderSize && offsetof(_VSYMBOL, Rect) == 8 &&
                  offsetof(_VSYMBOL, Rotation) == 40 && offsetof(_VSYMBOL, SegBytes) == 48,
              "the vector symbol header is 56 bytes");
static_assert(sizeof(_VPATSEGMENT) == kVPatSegmentHeadSize && offsetof(_VPATSEGMENT, Style) == 8,
              "a segment head is 116 bytes");

// Bytes of a segment of n points.
constexpr int64_t VSymbolSegmentSize(int64_t n) { return kVPatSegmentHeadSize + kVPatPointSize * n; }

// Checks that `block` holds a vector symbol within its `size` bytes: the
// header says 56, the counts are not negative, the data the header claims
// fits, and every segment the count claims lies with all its points inside
// that data. Gives the symbol's size (56 plus the header's data size), or 0
// for a malformed block; `walked`, when given, receives the bytes the
// header and segments actually take.
uint32_t VSymbolCheck(const void* block, uint64_t size, uint64_t* walked = nullptr);

// A symbol made of the whole parts of `block` that lie within its first
// `size` bytes, walked from the header's part count, with the header's part
// count and data size saying exactly what was kept. Empty when the bytes do
// not start with a 56-byte symbol header.
std::vector<uint8_t> VSymbolWholeParts(const void* block, uint64_t size);

// The following read a checked symbol.
_VSYMBOL VSymbolGetHeader(const void* block);
const uint8_t* VSymbolFirstSegment(const void* block);
const uint8_t* VSymbolNextSegment(const uint8_t* segment);
_VPATSEGMENT VSymbolGetSegment(const uint8_t* segment);
_FPOINT VSymbolGetPoint(const uint8_t* segment, int index);
