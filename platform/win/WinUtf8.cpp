/*
 * Converts text between UTF-16 and UTF-8 one code point at a time. Bad input neither stops a
 * conversion nor reports an error; it turns into U+FFFD. The append helpers encode whatever they
 * are given, so the loops must do the checks for range and surrogates first.
 */
#include "platform/win/WinUtf8.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void AppendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    // U+1F600 leaves 0xF600, whose upper ten bits (0x3D) and lower ten (0x200) give D83D DE00. A
    // surrogate code point takes the branch above as a single unit, which is how CESU-8 halves
    // pair up again.
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
}

// Length of the sequence led by `lead` and the bits the lead byte carries; 0 when it can't lead.
int SequenceLength(unsigned char lead, char32_t* bits) {
  if (lead < 0x80) return *bits = lead, 1;
  // C0 and C1 are left out because they could only lead overlong ASCII; F5 and above would pass
  // U+10FFFF.
  if (lead >= 0xC2 && lead < 0xE0) return *bits = lead & 0x1F, 2;
  if (lead >= 0xE0 && lead < 0xF0) return *bits = lead & 0x0F, 3;
  if (lead >= 0xF0 && lead < 0xF5) return *bits = lead & 0x07, 4;
  return 0;
}

}  // namespace

std::string WinUtf8FromU16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = kReplacement;
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::u16string WinU16FromUtf8(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    char32_t c = 0;
    const int n = SequenceLength(static_cast<unsigned char>(bytes[i]), &c);
    // The length is checked before the loop below reads any continuation byte, so a sequence cut
    // off at the end is refused without reading past it.
    bool ok = n > 0 && i + n <= bytes.size();
    for (int k = 1; ok && k < n; ++k) {
      const unsigned char b = static_cast<unsigned char>(bytes[i + k]);
      ok = (b & 0xC0) == 0x80;
      c = (c << 6) | (b & 0x3F);
    }
    // Overlong forms and values past U+10FFFF are refused.
    if (ok && ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)))) ok = false;
    // Only one byte is skipped, so the next one is tried as a lead byte and good text after a bad
    // byte survives: E2 41 gives U+FFFD and "A".
    if (!ok) {
      out += static_cast<char16_t>(kReplacement);
      ++i;
      continue;
    }
    AppendUtf16(out, c);
    i += n;
  }
  return out;
}
