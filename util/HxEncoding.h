// Text encoding conversion: the one place where UTF-16 text meets narrow text
// (code pages, the narrow code page of older records, the library's own
// UTF-8 codec, Shift_JIS and EUC-JP), surrogate-aware character counting and
// cutting, UTF-8 sniffing, and the copies of fixed records with a name.
//
// Two UTF-8 codecs live side by side and are not interchangeable:
// - code page 65001 (HxToString / HxToWString / HxToNarrowCP / HxToWideCP):
//   proper UTF-8, surrogate pairs as four-byte sequences;
// - HxUtf8Encode / HxUtf8Decode and the forms built on them: the library's
//   own codec, which writes each surrogate half as a three-byte sequence and
//   reads every lead byte of 0x80 or more other than 110xxxxx as a
//   three-byte sequence. Stored data written by it must be read by it.
#pragma once

#include "util/HxCodePage.h"
#include "util/HxWideText.h"

#include <cstdint>
#include <string>
#include <string_view>

// ---- Code-page forms --------------------------------------------------------
// Source lengths of 0 or less mean "up to the terminator". Null sources give 0
// and leave the destination untouched. At most capacity - 1 bytes (units) of
// text, then a terminator; a text that does not fit gives 0 and an empty
// destination.
int HxToNarrowCP(const char16_t* src, int srcLen, char* dst, int capacity, uint32_t codePage);
int HxToWideCP(const char* src, int srcLen, char16_t* dst, int capacity, uint32_t codePage);
std::string HxToString(std::u16string_view src, uint32_t codePage);
std::string HxToString(const char16_t* src, uint32_t codePage);  // null: empty
std::u16string HxToWString(std::string_view src, uint32_t codePage);
std::u16string HxToWString(const char* src, uint32_t codePage);  // null: empty

// ---- Narrow-code-page forms ---------------------------------------------------
// Null destination: the needed count is returned and nothing written.
// Otherwise the destination is made empty, the text converted (0 and an
// empty destination when it does not fit the capacity), and a terminator
// written after it when there is room: a text that fills the capacity
// exactly is left without one. Capacity 0: srcLen + 1 units (HxToWide) or
// srcLen x 2 + 2 bytes (HxToNarrow). srcLen 0 is an empty text; below 0: up
// to the terminator.
int HxToWide(const char* src, int srcLen, char16_t* dst, int capacity = 0);
int HxToNarrow(const char16_t* src, int srcLen, char* dst, int capacity = 0);
// Always zero-terminated: a text that fits only without its terminator is
// treated as too long (empty destination).
char16_t* HxNarrowToWideZ(char16_t* dst, const char* src, int dstBytes);
char* HxToNarrowZ(const char16_t* src, char* dst, int dstBytes);
std::u16string HxNarrowToCString(const char* src);
int HxNarrowToCStringN(const char* src, int len, std::u16string& out);

// ---- The library's own UTF-8 codec and Japanese encodings ----------------------
// Counts below 0 mean "up to the terminator". The destination of
// HxUtf8Encode needs 3 bytes a unit plus 1, that of HxUtf8Decode one unit a
// byte plus 1; both write a terminator and stop at a zero unit.
int HxUtf8Encode(const char16_t* src, int count, char* dst);
int HxUtf8Decode(const char* src, int count, char16_t* dst);
std::string HxUtf8EncodeString(std::u16string_view src);
std::u16string HxUtf8DecodeString(std::string_view src);
int HxUtf8ToCString(const char* src, int count, std::u16string& out);
// Destination: count x 2 + 2 bytes.
int HxUtf8ToNarrow(const char* src, int count, char* dst);
// Destination: count x 3 + 1 bytes.
int HxNarrowToUtf8(const char* src, int count, char* dst);

// JIS X 0208 row/cell bytes to the Shift_JIS code (lead byte high); 0 out of range.
uint16_t HxJisToSjis(uint16_t first, uint16_t second);
// EUC-JP to Shift_JIS; no terminator, never longer than the input.
int HxEucToSjis(const char* src, int count, char* dst);
// Destination: count + 1 units.
int HxEucToWide(const char* src, int count, char16_t* dst);
int HxEucToCString(const char* src, int count, std::u16string& out);

// ---- Characters and sniffing ----------------------------------------------------
// HxIsSurrogate, HxIsHighSurrogate and HxIsLowSurrogate: see HxWideText.h.
// A character is one unit, or a surrogate unit with the unit after it.
int HxCharCount(std::u16string_view s);
int HxCharCount(const char16_t* s);
// `count` characters from character `first`; at least one when there is one.
std::u16string HxSubChars(std::u16string_view s, int first, int count);
std::u16string HxSubChars(const char16_t* s, int first, int count);
// 1 when the first well-formed two- or three-byte UTF-8 sequence is found;
// the Mbcs form steps over double-byte characters of the narrow code page.
int HxSniffUtf8Mbcs(const char* bytes, int count);
int HxSniffUtf8(const char* bytes, int count);

// ---- Record copies ------------------------------------------------------------------
constexpr int HX_NAME_RECORD_HEAD = 28;
constexpr int HX_NAME_CHARS = 32;
constexpr int HX_NAME_RECORD_NARROW = HX_NAME_RECORD_HEAD + HX_NAME_CHARS;     // 60 bytes
constexpr int HX_NAME_RECORD_WIDE = HX_NAME_RECORD_HEAD + HX_NAME_CHARS * 2;   // 92 bytes

// Copy the 92 bytes of a LOGFONTW from the first argument to the second.
void HxStoreLogFont(const void* src, void* dst);
void HxLoadLogFont(const void* src, void* dst);
// Head copied unchanged, name converted; the name field is zero-filled after
// the name. Answer the units (bytes) of the name.
int HxWidenNameRecord(const void* narrowRecord, void* wideRecord);
int HxNarrowNameRecord(const void* wideRecord, void* narrowRecord);
// Bounded copy: at most len - 1 units, then a terminator (len 0 or less:
// the source length + 1). Answers the destination.
char16_t* HxStrCopy(const char16_t* src, char16_t* dst, int len);
