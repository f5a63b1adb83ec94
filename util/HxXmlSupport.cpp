/*
 * Converts text between UTF-16 and UTF-8, code page 932 and EUC-JP, formats wide text in the
 * printf manner, and handles a few small text jobs for the XML classes. UTF-8 is coded by hand in
 * both directions, while the other encodings go through an iconv descriptor that is opened and
 * closed within each call. The formatter rebuilds each numeric conversion as a narrow spec, lets
 * snprintf do the work and widens the result with HxXmlAscii. Results are returned by value and
 * nothing is kept between calls.
 */
#include "util/HxXmlSupport.h"

#include <iconv.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

std::u16string HxXmlUtf8ToWide(const char* bytes, size_t count) {
  std::u16string out;
  if (!bytes) return out;
  out.reserve(count);
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  size_t i = 0;
  while (i < count && b[i] != 0) {
    unsigned c = b[i];
    // The top bits of the lead byte give the number of bytes that follow: 0xE3 >> 4 is 14, so two
    // more belong to it. A stray continuation byte such as 0x80 matches no pattern and gives -1.
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0) {
      out.push_back(u'\xFFFD');
      ++i;
      continue;
    }
    uint32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      if (i + k >= count || (b[i + k] & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (b[i + k] & 0x3F);
    }
    if (!ok || cp > 0x10FFFF) {
      // Just the lead byte is given up, so a character that cut the sequence short is still read:
      // E3 41 becomes U+FFFD and then 'A'.
      out.push_back(u'\xFFFD');
      ++i;
      continue;
    }
    i += extra + 1;
    if (cp >= 0x10000) {
      // Example: U+1F600 less 0x10000 is 0xF600; its upper bits 0x3D give 0xD83D and its lower ten
      // bits 0x200 give 0xDE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string HxXmlWideToUtf8(const char16_t* text, size_t count) {
  std::string out;
  if (!text) return out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    uint32_t c = text[i];
    // A pair is joined only when its second half lies within count; otherwise the unit falls
    // through to the three-byte form below.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

namespace {

// Converts with iconv into UTF-16LE, replacing refused bytes one at a time.
std::u16string IconvToWide(const char* code, const char* bytes, size_t count) {
  std::u16string out;
  if (!bytes) return out;
  count = strnlen(bytes, count);
  if (count == 0) return out;
  iconv_t cd = iconv_open("UTF-16LE", code);
  // An encoding iconv does not know gives the same empty text as empty input, so a caller cannot
  // tell the two apart.
  if (cd == reinterpret_cast<iconv_t>(-1)) return out;
  std::vector<char> buf(count * 4 + 16);
  char* in = const_cast<char*>(bytes);
  size_t inLeft = count;
  while (inLeft > 0) {
    char* o = buf.data();
    size_t oLeft = buf.size();
    size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    size_t produced = buf.size() - oLeft;
    // The units are put together low byte first, as the "LE" target writes them, whatever the byte
    // order of the machine.
    for (size_t k = 0; k + 1 < produced; k += 2)
      out.push_back(static_cast<char16_t>(static_cast<unsigned char>(buf[k]) |
                                          (static_cast<unsigned char>(buf[k + 1]) << 8)));
    if (r == static_cast<size_t>(-1)) {
      // A full buffer is no failure: iconv has already moved in and inLeft past what it converted,
      // and the next turn reuses the buffer from its start.
      if (errno == E2BIG) continue;
      out.push_back(u'\xFFFD');
      // iconv stops at the start of the refused or cut-off sequence. Stepping over one byte
      // guarantees progress, and the call with null arguments puts the descriptor back into its
      // initial state.
      ++in;
      --inLeft;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace

std::u16string HxXmlCp932ToWide(const char* bytes, size_t count) { return IconvToWide("CP932", bytes, count); }
std::u16string HxXmlEucToWide(const char* bytes, size_t count) { return IconvToWide("EUC-JP", bytes, count); }

std::string HxXmlWideToCp932(const char16_t* text, size_t count) {
  std::string out;
  if (!text || count == 0) return out;
  iconv_t cd = iconv_open("CP932", "UTF-16LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) return out;
  // The units are laid out low byte first to match the "UTF-16LE" source named above, independent
  // of the machine.
  std::vector<char> src(count * 2);
  for (size_t i = 0; i < count; ++i) {
    src[2 * i] = static_cast<char>(text[i] & 0xFF);
    src[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
  std::vector<char> buf(count * 4 + 16);
  char* in = src.data();
  size_t inLeft = src.size();
  while (inLeft > 0) {
    char* o = buf.data();
    size_t oLeft = buf.size();
    size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    out.append(buf.data(), buf.size() - oLeft);
    // The output made before the stop has already been appended, so the '?' lands in its right
    // place. in[1] is the high byte of the refused unit; 0xD8 under the mask marks a first
    // surrogate, whose pair then yields one '?' instead of two.
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // One unit (or a surrogate pair) without a mapping.
      size_t skip = inLeft >= 4 && (static_cast<unsigned char>(in[1]) & 0xFC) == 0xD8 ? 4 : 2;
      if (skip > inLeft) skip = inLeft;
      out.push_back('?');
      in += skip;
      inLeft -= skip;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return out;
}

// Each byte becomes one unit of the same value, with no decoding; the unsigned cast keeps bytes
// above 0x7F from being sign-extended. Null gives empty text.
std::u16string HxXmlAscii(const char* text) {
  std::u16string out;
  if (text)
    for (; *text; ++text) out.push_back(static_cast<unsigned char>(*text));
  return out;
}

// Arguments are taken from args strictly in the order of the specs, so their types must match the
// format. The caller keeps charge of va_start and va_end.
std::u16string HxXmlVFormat(const char16_t* format, va_list args) {
  std::u16string out;
  if (!format) return out;
  char spec[64];
  char num[512];
  for (const char16_t* p = format; *p; ++p) {
    if (*p != u'%') {
      out.push_back(*p);
      continue;
    }
    if (p[1] == u'%') {
      out.push_back(u'%');
      ++p;
      continue;
    }
    // Flags, width and precision go into a narrow conversion spec.
    size_t n = 0;
    spec[n++] = '%';
    const char16_t* q = p + 1;
    // Width and precision are kept as numbers besides going into spec, because text pieces are cut
    // and padded by hand further down.
    int width = -1, precision = -1;
    bool leftAlign = false;
    while (*q && std::strchr("-+ #0", static_cast<char>(*q)) && *q < 0x80) {
      if (*q == u'-') leftAlign = true;
      if (n < 40) spec[n++] = static_cast<char>(*q);
      ++q;
    }
    if (*q == u'*') {
      width = va_arg(args, int);
      n += static_cast<size_t>(snprintf(spec + n, sizeof spec - n, "%d", width));
      ++q;
    } else {
      while (*q >= u'0' && *q <= u'9') {
        width = (width < 0 ? 0 : width) * 10 + (*q - u'0');
        if (n < 40) spec[n++] = static_cast<char>(*q);
        ++q;
      }
    }
    if (*q == u'.') {
      if (n < 40) spec[n++] = '.';
      ++q;
      // A point without digits means precision 0, so "%.s" yields no text.
      precision = 0;
      if (*q == u'*') {
        precision = va_arg(args, int);
        n += static_cast<size_t>(snprintf(spec + n, sizeof spec - n, "%d", precision));
        ++q;
      } else {
        while (*q >= u'0' && *q <= u'9') {
          precision = precision * 10 + (*q - u'0');
          if (n < 40) spec[n++] = static_cast<char>(*q);
          ++q;
        }
      }
    }
    int size = 0;  // 0 int, 1 long (32-bit on Windows), 2 64-bit, -1 narrow text (h)
    if (*q == u'h') {
      size = -1;
      ++q;
    } else if (*q == u'l') {
      ++q;
      if (*q == u'l') {
        size = 2;
        ++q;
      } else {
        size = 1;
      }
    } else if (q[0] == u'I' && q[1] == u'6' && q[2] == u'4') {
      // Tested ahead of the bare I, or "%I64d" would take '6' for its conversion character.
      size = 2;
      q += 3;
    } else if (*q == u'z' || *q == u'I') {
      size = 2;
      ++q;
    }
    char16_t conv = *q;
    if (!conv) break;
    std::u16string piece;
    switch (conv) {
      case u's':
      case u'S': {
        if (size == -1) {
          const char* s = va_arg(args, const char*);
          piece = s ? HxXmlAscii(s) : u"(null)";
        } else {
          const char16_t* s = va_arg(args, const char16_t*);
          piece = s ? std::u16string(s) : u"(null)";
        }
        // Precision counts UTF-16 units: "%.3s" turns "abcdef" into "abc".
        if (precision >= 0 && piece.size() > static_cast<size_t>(precision)) piece.resize(precision);
        break;
      }
      case u'c': {
        int c = va_arg(args, int);
        piece.push_back(static_cast<char16_t>(c));
        break;
      }
      case u'd':
      case u'i':
      case u'u':
      case u'x':
      case u'X':
      case u'o': {
        if (size == 2) {
          spec[n++] = 'l';
          spec[n++] = 'l';
        }
        spec[n++] = static_cast<char>(conv);
        spec[n] = 0;
        if (size == 2)
          snprintf(num, sizeof num, spec, va_arg(args, long long));
        else
          snprintf(num, sizeof num, spec, va_arg(args, int));
        piece = HxXmlAscii(num);
        break;
      }
      case u'f':
      case u'e':
      case u'E':
      case u'g':
      case u'G': {
        spec[n++] = static_cast<char>(conv);
        spec[n] = 0;
        double v = va_arg(args, double);
        int len = snprintf(num, sizeof num, spec, v);
        // snprintf answers the length the full text needs: 1 under "%.600f" takes 602 characters,
        // so it is printed again into a buffer of that size. The value sits in v because va_arg
        // cannot fetch it twice.
        if (len >= static_cast<int>(sizeof num)) {
          std::vector<char> big(static_cast<size_t>(len) + 1);
          snprintf(big.data(), big.size(), spec, v);
          piece = HxXmlAscii(big.data());
        } else {
          piece = HxXmlAscii(num);
        }
        break;
      }
      default:
        // An unknown conversion is copied as written, per-cent sign included, without taking a
        // value for it.
        piece.push_back(u'%');
        piece.append(p + 1, q + 1);
        break;
    }
    // Numbers were already padded by snprintf; text is padded here, always with spaces.
    if (conv == u's' || conv == u'S' || conv == u'c') {
      if (width > 0 && piece.size() < static_cast<size_t>(width)) {
        std::u16string pad(static_cast<size_t>(width) - piece.size(), u' ');
        piece = leftAlign ? piece + pad : pad + piece;
      }
    }
    out += piece;
    // Leaves p on the conversion character, which the loop's own step then passes.
    p = q;
  }
  return out;
}

std::u16string HxXmlFormat(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string s = HxXmlVFormat(format, args);
  va_end(args);
  return s;
}

std::u16string HxXmlFixedText(double value, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > 30) decimals = 30;
  // Large enough for any double: 309 digits, a sign, the point and 30 decimals.
  char buf[400];
  snprintf(buf, sizeof buf, "%.*f", decimals, value);
  size_t len = strlen(buf);
  // Zeros are cut only behind a point, or 100 with no decimals would shrink to 1. With three
  // decimals 2.5 goes from "2.500" to "2.5", and 3 from "3.000" through "3." to "3".
  if (memchr(buf, '.', len)) {
    while (len > 0 && buf[len - 1] == '0') --len;
    if (len > 0 && buf[len - 1] == '.') --len;
  }
  buf[len] = 0;
  // Catches small negative values: -0.001 with two decimals prints as "-0.00" and is cut to "-0".
  if (strcmp(buf, "-0") == 0) return u"0";
  return HxXmlAscii(buf);
}

namespace {
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }
}  // namespace

// Null counts as empty text, so null equals null and also "".
int HxXmlEqualNoCase(const char16_t* a, const char16_t* b) {
  if (!a) a = u"";
  if (!b) b = u"";
  for (; *a && *b; ++a, ++b)
    if (Lower(*a) != Lower(*b)) return 0;
  // At least one text has ended here; they match only if both have.
  return *a == *b;
}

// Compares by length, so a zero unit inside a text is compared like any other instead of ending it
// as in the pointer form.
int HxXmlEqualNoCase(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return 0;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return 0;
  return 1;
}

std::string HxXmlPathToNative(const std::u16string& path) {
  std::string s = HxXmlWideToUtf8(path);
  // Replacing after the conversion is sound because in UTF-8 the backslash byte never occurs
  // inside a longer character, as it can in code page 932.
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}
