/*
 * Converts text between UTF-16 and code pages, with HxMultiByteToWide and HxWideToMultiByte doing
 * the actual work. The buffer forms named CP take a code page, read length 0 as up to the
 * terminator and terminate what they write. HxToWide and HxToNarrow ask HxNarrowCodePageInUse at
 * each conversion, read 0 as an empty text and may fill the buffer without a terminator. The
 * record forms carry a fixed-size name field between narrow and wide records through the same
 * conversions.
 */
#include "util/HxEncoding.h"

#include "util/HxWideText.h"

#include <cstring>

namespace {

size_t NarrowLen(const char* s) { return std::strlen(s); }

// Length of a source given as (pointer, length; 0 or less: up to the terminator).
template <typename C>
size_t SourceLength(const C* src, int srcLen) {
  if (srcLen > 0) return static_cast<size_t>(srcLen);
  if constexpr (sizeof(C) == 1) return NarrowLen(src);
  else return HxWcsLen(src);
}

// The code-page buffer forms: text into at most capacity - 1 items, then a terminator.
template <typename In, typename Out, typename Convert>
int ConvertTerminated(const In* src, int srcLen, Out* dst, int capacity, Convert convert) {
  if (!src) return 0;
  if (!dst || capacity <= 0) return 0;
  // Cleared first so that each later failure leaves an empty text. Capacity 10 passes 9 to the
  // conversion, and capacity 1 has room for the terminator alone.
  dst[0] = 0;
  const size_t n = SourceLength(src, srcLen);
  if (n == 0 || capacity < 2) return 0;
  const int r = convert(src, n, dst, static_cast<size_t>(capacity - 1));
  dst[r > 0 ? r : 0] = 0;
  return r > 0 ? r : 0;
}

// The narrow-code-page buffer forms (see the header).
// Here a length of 0 is an empty text and only a negative one means "up to the terminator".
template <typename C>
size_t NarrowFormLength(const C* src, int srcLen) {
  return src && srcLen != 0 ? SourceLength(src, srcLen) : 0;
}

template <typename In, typename Out, typename Convert>
int ConvertNarrowForm(const In* src, int srcLen, Out* dst, int capacity, int defaultCapacity, Convert convert) {
  if (!src) return 0;
  const size_t n = NarrowFormLength(src, srcLen);
  // A null destination asks for the size, which does not include a terminator.
  if (!dst) return n ? convert(src, n, nullptr, 0) : 0;
  // With a capacity of 0 or less the caller vouches for a buffer of defaultCapacity items.
  const int cap = capacity > 0 ? capacity : defaultCapacity;
  if (cap <= 0) return 0;
  dst[0] = 0;
  if (n == 0) return 0;
  const int r = convert(src, n, dst, static_cast<size_t>(cap));
  if (r <= 0) {
    dst[0] = 0;
    return 0;
  }
  // Five items into capacity 6 get a terminator at index 5; into capacity 5 they fill it and stay
  // unterminated, so callers have to go by the returned length.
  if (r < cap) dst[r] = 0;
  return r;
}

int ToWideIn(uint32_t cp, const char* s, size_t n, char16_t* d, size_t cap) { return HxMultiByteToWide(cp, s, n, d, cap); }
int ToNarrowIn(uint32_t cp, const char16_t* s, size_t n, char* d, size_t cap) {
  return HxWideToMultiByte(cp, s, n, d, cap);
}

}  // namespace

// ---- Code-page forms ------------------------------------------------------------

int HxToNarrowCP(const char16_t* src, int srcLen, char* dst, int capacity, uint32_t codePage) {
  return ConvertTerminated(src, srcLen, dst, capacity, [codePage](const char16_t* s, size_t n, char* d, size_t cap) {
    return ToNarrowIn(codePage, s, n, d, cap);
  });
}

int HxToWideCP(const char* src, int srcLen, char16_t* dst, int capacity, uint32_t codePage) {
  return ConvertTerminated(src, srcLen, dst, capacity, [codePage](const char* s, size_t n, char16_t* d, size_t cap) {
    return ToWideIn(codePage, s, n, d, cap);
  });
}

std::string HxToString(std::u16string_view src, uint32_t codePage) {
  if (src.empty()) return {};
  const int need = HxWideToMultiByte(codePage, src.data(), src.size(), nullptr, 0);
  if (need <= 0) return {};
  std::string out(static_cast<size_t>(need), '\0');
  const int r = HxWideToMultiByte(codePage, src.data(), src.size(), out.data(), out.size());
  // The first call only measured; the text shrinks to what the second one reports as written.
  out.resize(r > 0 ? static_cast<size_t>(r) : 0);
  return out;
}

std::string HxToString(const char16_t* src, uint32_t codePage) { return HxToString(HxView(src), codePage); }

std::u16string HxToWString(std::string_view src, uint32_t codePage) {
  if (src.empty()) return {};
  const int need = HxMultiByteToWide(codePage, src.data(), src.size(), nullptr, 0);
  if (need <= 0) return {};
  std::u16string out(static_cast<size_t>(need), u'\0');
  const int r = HxMultiByteToWide(codePage, src.data(), src.size(), out.data(), out.size());
  out.resize(r > 0 ? static_cast<size_t>(r) : 0);
  return out;
}

std::u16string HxToWString(const char* src, uint32_t codePage) {
  // A string_view must not be built from null, hence the test.
  return src ? HxToWString(std::string_view(src), codePage) : std::u16string();
}

// ---- Narrow-code-page forms --------------------------------------------------------

int HxToWide(const char* src, int srcLen, char16_t* dst, int capacity) {
  const size_t n = NarrowFormLength(src, srcLen);
  // The default room is one unit per byte plus a terminator: 10 bytes allow 11 units.
  return ConvertNarrowForm(src, srcLen, dst, capacity, static_cast<int>(n) + 1,
                           [](const char* s, size_t len, char16_t* d, size_t cap) {
                             return ToWideIn(HxNarrowCodePageInUse(), s, len, d, cap);
                           });
}

int HxToNarrow(const char16_t* src, int srcLen, char* dst, int capacity) {
  const size_t n = NarrowFormLength(src, srcLen);
  // Here the default is two bytes per unit plus two: 10 units allow 22 bytes.
  return ConvertNarrowForm(src, srcLen, dst, capacity, static_cast<int>(n) * 2 + 2,
                           [](const char16_t* s, size_t len, char* d, size_t cap) {
                             return ToNarrowIn(HxNarrowCodePageInUse(), s, len, d, cap);
                           });
}

char16_t* HxNarrowToWideZ(char16_t* dst, const char* src, int dstBytes) {
  // The size is given in bytes: 21 bytes make 10 units, and 9 of them can carry text.
  const int cap = dstBytes / 2;
  if (!dst || cap <= 0) return dst;
  dst[0] = 0;
  if (!src || !*src || cap < 2) return dst;
  // One unit is kept for the terminator.
  const int r = HxToWide(src, -1, dst, cap - 1);
  dst[r > 0 ? r : 0] = 0;
  return dst;
}

char* HxToNarrowZ(const char16_t* src, char* dst, int dstBytes) {
  if (!dst || dstBytes <= 0) return dst;
  dst[0] = 0;
  if (!src || !*src || dstBytes < 2) return dst;
  // Passing one byte less leaves room for the terminator, which HxToNarrow omits when its buffer
  // is full.
  const int r = HxToNarrow(src, -1, dst, dstBytes - 1);
  dst[r > 0 ? r : 0] = 0;
  return dst;
}

std::u16string HxNarrowToCString(const char* src) {
  std::u16string out;
  if (src && *src) HxNarrowToCStringN(src, -1, out);
  return out;
}

int HxNarrowToCStringN(const char* src, int len, std::u16string& out) {
  out.clear();
  if (!src) return 0;
  // A length of 0 is resolved here to the whole text, because HxToWide would take it as an empty
  // one.
  const size_t n = SourceLength(src, len);
  if (n == 0) return 0;
  out.resize(n * 2 + 4);
  // Capacity 0 selects the default of n + 1 units in HxToWide, which this buffer exceeds: for n =
  // 5 it has 14 units against 6.
  const int r = HxToWide(src, static_cast<int>(n), out.data(), 0);
  out.resize(r > 0 ? static_cast<size_t>(r) : 0);
  return r > 0 ? r : 0;
}

// ---- Record copies ---------------------------------------------------------------------

void HxStoreLogFont(const void* src, void* dst) {
  // Both records must have 92 bytes; memmove allows them to overlap.
  if (src && dst && src != dst) std::memmove(dst, src, 92);
}

void HxLoadLogFont(const void* src, void* dst) { HxStoreLogFont(src, dst); }

int HxWidenNameRecord(const void* narrowRecord, void* wideRecord) {
  if (!narrowRecord || !wideRecord) return 0;
  auto* wide = static_cast<unsigned char*>(wideRecord);
  char name[HX_NAME_CHARS];
  // The name is taken out before the record is copied, since the two records may share memory and
  // the copy could overwrite it.
  std::memcpy(name, static_cast<const unsigned char*>(narrowRecord) + HX_NAME_RECORD_HEAD, sizeof name);
  std::memmove(wide, narrowRecord, HX_NAME_RECORD_NARROW);
  const size_t len = strnlen(name, sizeof name);
  // Zero-filled, so the rest of the field is clear; a name that fills it has no terminator.
  char16_t field[HX_NAME_CHARS] = {};
  const int r = len ? HxToWide(name, static_cast<int>(len), field, HX_NAME_CHARS) : 0;
  std::memcpy(wide + HX_NAME_RECORD_HEAD, field, sizeof field);
  return r;
}

int HxNarrowNameRecord(const void* wideRecord, void* narrowRecord) {
  if (!wideRecord || !narrowRecord) return 0;
  auto* narrow = static_cast<unsigned char*>(narrowRecord);
  char16_t name[HX_NAME_CHARS];
  std::memcpy(name, static_cast<const unsigned char*>(wideRecord) + HX_NAME_RECORD_HEAD, sizeof name);
  std::memmove(narrow, wideRecord, HX_NAME_RECORD_NARROW);
  size_t len = 0;
  while (len < HX_NAME_CHARS && name[len]) ++len;
  // A name longer than the field is cut after its last whole character that fits.
  char field[HX_NAME_CHARS] = {};
  int used = 0;
  for (size_t i = 0; i < len;) {
    // A surrogate pair is converted as one character, since neither half has a meaning alone.
    const size_t units = HxIsHighSurrogate(name[i]) && i + 1 < len && HxIsLowSurrogate(name[i + 1]) ? 2 : 1;
    char bytes[16];
    const int n = HxWideToMultiByte(HxNarrowCodePageInUse(), name + i, units, bytes, sizeof bytes);
    // With one byte left, a two-byte character is dropped whole and that byte stays 0. A character
    // that cannot be converted ends the name as well.
    if (n <= 0 || used + n > HX_NAME_CHARS) break;
    std::memcpy(field + used, bytes, static_cast<size_t>(n));
    used += n;
    i += units;
  }
  std::memcpy(narrow + HX_NAME_RECORD_HEAD, field, sizeof field);
  return used;
}

char16_t* HxStrCopy(const char16_t* src, char16_t* dst, int len) {
  if (!dst) return dst;
  const size_t n = HxWcsLen(src);
  const size_t cap = len > 0 ? static_cast<size_t>(len) : n + 1;
  // The capacity counts the terminator: five characters into len 4 give three, into len 6 all
  // five. With len 0 or less the destination must hold the whole text and its terminator.
  const size_t copy = n < cap ? n : cap - 1;
  if (copy) std::memmove(dst, src, copy * sizeof(char16_t));
  dst[copy] = 0;
  return dst;
}
