/*
 * Turns hex colour text into a number, rewrites text by search or by token, and grows a UTF-16
 * buffer. The two rewriting functions clear their result before reading the input, so the input
 * views must not point into that result. The buffer reports failure by returning 0 and then keeps
 * its old content.
 */
#include "db/exchange/CalcTextFunctions.h"

#include <climits>
#include <cstring>
#include <new>

namespace {

int HexDigitValue(char16_t c) {
  const unsigned b = c & 0xFFu;
  if (b >= '0' && b <= '9') return static_cast<int>(b - '0');
  if (b >= 'A' && b <= 'F') return static_cast<int>(b - 'A' + 10);
  if (b >= 'a' && b <= 'f') return static_cast<int>(b - 'a' + 10);
  return 0;
}

}  // namespace

unsigned ParseRrggbb(std::u16string_view text) {
  if (text.size() != 6) return 0xFFFFFF;
  // The first pair lands in the lowest byte: "FF8000" gives 255 | 128 << 8 | 0, which is 0x0080FF.
  auto byteAt = [&](size_t i) { return static_cast<unsigned>(HexDigitValue(text[i]) * 16 + HexDigitValue(text[i + 1])); };
  return byteAt(0) | byteAt(2) << 8 | byteAt(4) << 16;
}

void ReplaceText(std::u16string_view text, std::u16string_view search, std::u16string_view replacement,
                 std::u16string& result) {
  result.clear();
  if (search.empty()) {
    result.assign(text);
    return;
  }
  size_t from = 0;
  for (size_t at = text.find(search); at != std::u16string_view::npos; at = text.find(search, from)) {
    result.append(text.substr(from, at - from)).append(replacement);
    // The search resumes behind the match and never rereads replaced text: "aaa" with "aa" to "b"
    // gives "ba".
    from = at + search.size();
  }
  result.append(text.substr(from));
}

void TokenReplace(std::u16string_view text, std::u16string_view delimiters, std::u16string_view joiner,
                  std::u16string& result) {
  result.clear();
  bool first = true;
  size_t i = text.find_first_not_of(delimiters);
  while (i != std::u16string_view::npos) {
    const size_t end = text.find_first_of(delimiters, i);
    // The joiner goes before each piece but the first, so ",a,,b," split at "," and joined by "-"
    // gives "a-b".
    if (!first) result.append(joiner);
    result.append(text.substr(i, end == std::u16string_view::npos ? std::u16string_view::npos : end - i));
    first = false;
    i = end == std::u16string_view::npos ? end : text.find_first_not_of(delimiters, end);
  }
}

int TextBuffer::Reserve(int n) {
  if (n < 0) return 0;
  // The sum is 64-bit so that it cannot overflow. The strict comparison keeps at least one unit
  // spare after the n requested.
  if (static_cast<int64_t>(m_nLength) + n < m_nCapacity) return 1;
  const int64_t grown = 2 * static_cast<int64_t>(m_nCapacity) + (n > kGrowth ? n : kGrowth);
  if (grown > INT_MAX) return 0;
  std::unique_ptr<char16_t[]> data(new (std::nothrow) char16_t[static_cast<size_t>(grown)]);
  if (!data) return 0;
  if (m_nLength > 0) std::memcpy(data.get(), m_pData.get(), static_cast<size_t>(m_nLength) * sizeof(char16_t));
  m_pData = std::move(data);
  m_nCapacity = static_cast<int>(grown);
  return 1;
}

int TextBuffer::Append(const char16_t* characters, int n) {
  if (n <= 0) return 1;
  if (!characters || !Reserve(n)) return 0;
  // Reserve may have released the old block, so the source must not lie inside this buffer.
  std::memcpy(m_pData.get() + m_nLength, characters, static_cast<size_t>(n) * sizeof(char16_t));
  m_nLength += n;
  return 1;
}

void TextBuffer::Free() {
  m_pData.reset();
  m_nLength = m_nCapacity = 0;
}
