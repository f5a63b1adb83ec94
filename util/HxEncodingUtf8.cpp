// The library's own UTF-8 codec, the Japanese encodings, character counting
// and cutting, and UTF-8 sniffing.
#include "util/HxEncoding.h"

#include "util/HxWideText.h"

#include <cstring>
#include <vector>

namespace {

// Zero is kept as a real length of 0; a negative count alone makes this read up to the terminator,
// so s must not be null then.
size_t CountOrLength(const char* s, int count) { return count >= 0 ? static_cast<size_t>(count) : std::strlen(s); }
size_t CountOrLength(const char16_t* s, int count) { return count >= 0 ? static_cast<size_t>(count) : HxWcsLen(s); }

}  // namespace

// Each unit on its own: surrogate halves become separate three-byte sequences.
int HxUtf8Encode(const char16_t* src, int count, char* dst) {
  if (!dst) return 0;
  size_t o = 0;
  if (src) {
    const size_t n = CountOrLength(src, count);
    // A zero unit ends the text even when count reaches beyond it.
    for (size_t i = 0; i < n && src[i]; ++i) {
      const char16_t u = src[i];
      if (u < 0x80) {
        dst[o++] = static_cast<char>(u);
      } else if (u < 0x800) {
        dst[o++] = static_cast<char>(0xC0 | (u >> 6));
        dst[o++] = static_cast<char>(0x80 | (u & 0x3F));
      } else {
        // U+3042 gives E3 81 82: 0xE0 | 3, then 0x80 | 0x01, then 0x80 | 0x02.
        dst[o++] = static_cast<char>(0xE0 | (u >> 12));
        dst[o++] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        dst[o++] = static_cast<char>(0x80 | (u & 0x3F));
      }
    }
  }
  dst[o] = 0;
  return static_cast<int>(o);
}

// Lead bytes 110xxxxx take one continuation byte; every other byte of 0x80
// or more takes two, whatever they are. A sequence cut off by the end of the
// input gives U+FFFD.
int HxUtf8Decode(const char* src, int count, char16_t* dst) {
  if (!dst) return 0;
  size_t o = 0;
  if (src) {
    const auto* s = reinterpret_cast<const unsigned char*>(src);
    const size_t n = CountOrLength(src, count);
    size_t i = 0;
    while (i < n) {
      const unsigned b = s[i];
      char16_t u;
      if (b < 0x80) {
        u = static_cast<char16_t>(b);
        i += 1;
      } else if ((b & 0xE0) == 0xC0) {
        // Setting i to n ends the loop, so a cut-off tail gives a single U+FFFD and the output
        // stays within one unit a byte.
        if (i + 1 >= n) { u = 0xFFFD; i = n; }
        else { u = static_cast<char16_t>(((b & 0x1F) << 6) | (s[i + 1] & 0x3F)); i += 2; }
      } else {
        // Four-byte sequences land here too: F0 9F 98 80 gives U+07D8 from its first three bytes,
        // then U+FFFD because 80 is taken as a lead byte with nothing after it.
        if (i + 2 >= n) { u = 0xFFFD; i = n; }
        else {
          u = static_cast<char16_t>(((b & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F));
          i += 3;
        }
      }
      // The decoded unit is tested, not the byte, so the pair C0 80 ends the text just as a zero
      // byte does.
      if (u == 0) break;
      dst[o++] = u;
    }
  }
  dst[o] = 0;
  return static_cast<int>(o);
}

std::string HxUtf8EncodeString(std::u16string_view src) {
  // Three bytes a unit is the worst case, and the extra one takes the terminator; the resize then
  // trims to the bytes written. An empty view passes count 0, so its data pointer is not read.
  std::string out(src.size() * 3 + 1, '\0');
  out.resize(static_cast<size_t>(HxUtf8Encode(src.data(), static_cast<int>(src.size()), out.data())));
  return out;
}

std::u16string HxUtf8DecodeString(std::string_view src) {
  std::u16string out(src.size() + 1, u'\0');
  out.resize(static_cast<size_t>(HxUtf8Decode(src.data(), static_cast<int>(src.size()), out.data())));
  return out;
}

int HxUtf8ToCString(const char* src, int count, std::u16string& out) {
  out.clear();
  if (!src) return 0;
  // Unlike in HxUtf8Decode, a count of 0 also means "up to the terminator" here.
  const size_t n = count > 0 ? static_cast<size_t>(count) : std::strlen(src);
  out.assign(n + 256, u'\0');
  const int r = HxUtf8Decode(src, static_cast<int>(n), out.data());
  out.resize(static_cast<size_t>(r));
  return r;
}

int HxUtf8ToNarrow(const char* src, int count, char* dst) {
  if (!dst) return 0;
  dst[0] = 0;
  if (!src) return 0;
  const size_t n = CountOrLength(src, count);
  // Decoding gives at most one unit a byte, so n units and a terminator fit.
  std::vector<char16_t> work(n + 256, 0);
  const int units = HxUtf8Decode(src, static_cast<int>(n), work.data());
  return units > 0 ? HxToNarrow(work.data(), units, dst, 0) : 0;
}

int HxNarrowToUtf8(const char* src, int count, char* dst) {
  if (!dst) return 0;
  dst[0] = 0;
  if (!src) return 0;
  const size_t n = CountOrLength(src, count);
  if (n == 0) return 0;
  std::vector<char16_t> work(n + 16, 0);
  // A text of n units may come back without a terminator, so the encoder is given the unit count
  // rather than left to look for a zero.
  const int units = HxToWide(src, static_cast<int>(n), work.data(), static_cast<int>(n));
  return HxUtf8Encode(work.data(), units, dst);
}

// ---- JIS X 0208 and EUC-JP -------------------------------------------------------------

uint16_t HxJisToSjis(uint16_t c, uint16_t d) {
  if (c <= 32 || c > 126 || d <= 32 || d > 126) return 0;
  // Two rows share one lead byte. For 0x24 0x22: lead (36 - 33) / 2 + 129 = 0x82, trail 34 + 126 =
  // 0xA0, giving 0x82A0.
  unsigned lead = ((c - 33u) >> 1) + 129u;
  // Row byte 94 gives lead 0x9F and 95 gives 0xE0; the jump leaves out 0xA0 to 0xDF, where
  // Shift_JIS has its single-byte katakana.
  if (c >= 95) lead += 64;
  unsigned trail;
  // Even rows take trails 0x9F to 0xFC. Odd rows take 0x40 to 0x9E without 0x7F, hence the extra 1
  // from d = 96 on.
  if (c % 2 == 0) trail = d + 126u;
  else trail = d < 96 ? d + 31u : d + 32u;
  return static_cast<uint16_t>(lead << 8 | trail);
}

int HxEucToSjis(const char* src, int count, char* dst) {
  if (!src || !dst) return 0;
  const auto* s = reinterpret_cast<const unsigned char*>(src);
  const size_t n = CountOrLength(src, count);
  size_t i = 0, o = 0;
  // Masking the high bit brings EUC bytes A1 to FE into the 33 to 126 that HxJisToSjis accepts; a
  // pair it rejects writes nothing.
  const auto putJis = [&](unsigned c, unsigned d) {
    const uint16_t sj = HxJisToSjis(static_cast<uint16_t>(c & 0x7F), static_cast<uint16_t>(d & 0x7F));
    if (sj) {
      dst[o++] = static_cast<char>(sj >> 8);
      dst[o++] = static_cast<char>(sj & 0xFF);
    }
  };
  while (i < n) {
    const unsigned b = s[i];
    if (b == 0x8E) {  // single shift 2: half-width katakana
      if (i + 1 < n) dst[o++] = static_cast<char>(s[i + 1]);
      i += 2;
    } else if (b == 0x8F) {  // single shift 3: JIS X 0212
      if (i + 2 < n) putJis(s[i + 1], s[i + 2]);
      i += 3;
    } else if (b >= 0x80) {
      // A lead byte at the very end of the input is dropped, and i steps past n to end the loop.
      if (i + 1 < n) putJis(b, s[i + 1]);
      i += 2;
    } else {
      dst[o++] = static_cast<char>(b);
      i += 1;
    }
  }
  return static_cast<int>(o);
}

int HxEucToWide(const char* src, int count, char16_t* dst) {
  if (!dst) return 0;
  dst[0] = 0;
  if (!src) return 0;
  const size_t n = CountOrLength(src, count);
  std::vector<char> work(n + 256, 0);
  const int bytes = HxEucToSjis(src, static_cast<int>(n), work.data());
  return bytes > 0 ? HxToWide(work.data(), bytes, dst, 0) : 0;
}

int HxEucToCString(const char* src, int count, std::u16string& out) {
  out.clear();
  if (!src) return 0;
  const size_t n = count > 0 ? static_cast<size_t>(count) : std::strlen(src);
  out.assign(n + 1, u'\0');
  const int r = HxEucToWide(src, static_cast<int>(n), out.data());
  out.resize(static_cast<size_t>(r > 0 ? r : 0));
  return r > 0 ? r : 0;
}

// ---- Characters --------------------------------------------------------------------------

namespace {

// Units of the character at i (a surrogate unit takes the unit after it).
size_t CharUnits(std::u16string_view s, size_t i) {
  // The halves are not checked for order: D83D DE00 is one character, but so is a lone D83D with
  // the letter after it. A surrogate at the end of the text counts as one unit.
  return HxIsSurrogate(s[i]) && i + 1 < s.size() && s[i + 1] ? 2 : 1;
}

std::u16string_view UpToZero(std::u16string_view s) {
  const size_t z = s.find(u'\0');
  return z == std::u16string_view::npos ? s : s.substr(0, z);
}

}  // namespace

int HxCharCount(std::u16string_view s) {
  s = UpToZero(s);
  int count = 0;
  for (size_t i = 0; i < s.size(); i += CharUnits(s, i)) ++count;
  return count;
}

int HxCharCount(const char16_t* s) { return HxCharCount(HxView(s)); }

std::u16string HxSubChars(std::u16string_view s, int first, int count) {
  s = UpToZero(s);
  size_t i = 0;
  // A first of 0 or less starts at the beginning; one past the last character leaves i at the end,
  // and the result is empty.
  for (int k = 0; k < first && i < s.size(); ++k) i += CharUnits(s, i);
  const size_t start = i;
  int copied = 0;
  while (i < s.size()) {
    i += CharUnits(s, i);
    // The count is tested after a character has been taken, which is why a count of 0 or less
    // still yields one.
    if (++copied >= count) break;
  }
  return std::u16string(s.substr(start, i - start));
}

std::u16string HxSubChars(const char16_t* s, int first, int count) {
  return s ? HxSubChars(HxView(s), first, count) : std::u16string();
}

// ---- Sniffing ----------------------------------------------------------------------------

namespace {

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

int SniffUtf8(const char* bytes, int count, bool skipLeadBytes) {
  if (!bytes || count <= 0) return 0;
  const auto* s = reinterpret_cast<const unsigned char*>(bytes);
  const size_t n = static_cast<size_t>(count);
  const uint32_t cp = HxNarrowCodePageInUse();
  for (size_t i = 0; i < n; ++i) {
    const unsigned char b = s[i];
    if ((b & 0xF0) == 0xE0) {
      if (i + 2 < n && IsContinuation(s[i + 1]) && IsContinuation(s[i + 2])) return 1;
      // With the loop's own step, a failed three-byte lead skips the two bytes after it
      // unexamined: E3 C3 A9 gives 0 although C3 A9 is well formed.
      i += 2;
    } else if ((b & 0xE0) == 0xC0) {
      if (i + 1 < n && IsContinuation(s[i + 1])) return 1;
      // The UTF-8 tests come first, so the code page decides only about bytes outside C0 to EF.
      i += 1;
    } else if (skipLeadBytes && HxIsLeadByte(cp, b)) {
      i += 1;
    }
  }
  return 0;
}

}  // namespace

int HxSniffUtf8Mbcs(const char* bytes, int count) { return SniffUtf8(bytes, count, true); }
int HxSniffUtf8(const char* bytes, int count) { return SniffUtf8(bytes, count, false); }
