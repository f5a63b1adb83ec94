// Boyer-Moore byte-string search with the bad-character and good-suffix
// rules (Boyer and Moore, 1977).
#include "util/HxTextMatch.h"

#include "util/HxWideText.h"

#include <algorithm>
#include <cstring>
#include <vector>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "wide texts are searched as little-endian bytes");

namespace {

class BoyerMoore {
public:
  BoyerMoore(const uint8_t* pattern, size_t m) : m_pat(pattern), m_len(m), m_goodSuffix(m) {
    BuildBadCharacter();
    BuildGoodSuffix();
  }

  // First occurrence at or after `from`, or -1.
  long Find(const uint8_t* data, size_t n, size_t from) const {
    const size_t m = m_len;
    if (from > n || n - from < m) return -1;
    size_t i = from + m - 1;  // data index under the pattern's last byte
    while (i < n) {
      size_t j = m;  // pattern bytes still to compare, counted from the end
      while (j > 0 && data[i] == m_pat[j - 1]) {
        if (j == 1) return static_cast<long>(i);
        --i;
        --j;
      }
      i += std::max(m_badChar[data[i]], m_goodSuffix[j - 1]);
    }
    return -1;
  }

private:
  void BuildBadCharacter() {
    for (size_t& e : m_badChar) e = m_len;
    for (size_t j = 0; j + 1 < m_len; ++j) m_badChar[m_pat[j]] = m_len - 1 - j;
  }

  bool SuffixIsPrefix(size_t pos) const {
    return std::memcmp(m_pat, m_pat + pos, m_len - pos) == 0;
  }

  // Length of the longest suffix of pattern[0..pos] that is also a suffix of the pattern.
  size_t SuffixLength(size_t pos) const {
    size_t i = 0;
    while (i < pos && m_pat[pos - i] == m_pat[m_len - 1 - i]) ++i;
    return i;
  }

  void BuildGoodSuffix() {
    const size_t m = m_len;
    size_t lastPrefix = m;
    for (size_t p = m; p-- > 0;) {
      if (SuffixIsPrefix(p + 1)) lastPrefix = p + 1;
      m_goodSuffix[p] = lastPrefix + (m - 1 - p);
    }
    for (size_t p = 0; p + 1 < m; ++p) {
      const size_t s = SuffixLength(p);
      if (m_pat[p - s] != m_pat[m - 1 - s]) m_goodSuffix[m - 1 - s] = m - 1 - p + s;
    }
  }

  const uint8_t* m_pat;
  size_t m_len;
  size_t m_badChar[256];
  std::vector<size_t> m_goodSuffix;
};

}  // namespace

int HxFindBytes(const uint8_t* data, int dataLength, const uint8_t* pattern, int patternLength) {
  if (!data || !pattern || dataLength <= 0) return -1;
  const size_t m = patternLength > 0 ? static_cast<size_t>(patternLength)
                                     : std::strlen(reinterpret_cast<const char*>(pattern));
  if (m == 0 || m > static_cast<size_t>(dataLength)) return -1;
  return static_cast<int>(BoyerMoore(pattern, m).Find(data, static_cast<size_t>(dataLength), 0));
}

int HxFindBytesW(const char16_t* text, const char16_t* pattern) {
  if (!text || !pattern) return -1;
  const size_t n = HxWcsLen(text) * 2, m = HxWcsLen(pattern) * 2;
  if (n == 0 || m == 0 || m > n) return -1;
  const auto* data = reinterpret_cast<const uint8_t*>(text);
  const BoyerMoore bm(reinterpret_cast<const uint8_t*>(pattern), m);
  // A match that starts inside a unit is not a match of the text.
  for (long at = bm.Find(data, n, 0); at >= 0; at = bm.Find(data, n, static_cast<size_t>(at) + 1))
    if (at % 2 == 0) return static_cast<int>(at);
  return -1;
}
