// Deflate of map picture rows (RFC 1951): a greedy match search and dynamic
// Huffman blocks.
#include "image/PngDeflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

static_assert(std::endian::native == std::endian::little, "matches compare words of little-endian bytes");

constexpr size_t kMinMatch = 4;
constexpr size_t kMaxMatch = 258;
constexpr size_t kWindow = 32768;
// Matches shorter than this are weighed against the one a byte on.
constexpr size_t kLazyBelow = 16;
constexpr int kHashBits = 14;
// Tokens gathered before a block is written: each block has codes of its
// own, so that a picture's parts (open sea, coasts, text) are coded apart.
constexpr size_t kBlockTokens = size_t(1) << 15;
constexpr int kLitLenSymbols = 286, kDistSymbols = 30, kCodeLenSymbols = 19;
constexpr int kEndOfBlock = 256;
constexpr size_t kStoredMax = 65535;

// The format's length and distance codes: bases, extra bits and the code of
// each length and distance.
struct CodeTables {
  uint16_t lengthBase[29] = {};
  uint8_t lengthExtra[29] = {};
  uint16_t distBase[30] = {};
  uint8_t distExtra[30] = {};
  uint8_t lengthCode[kMaxMatch + 1] = {};  // length -> its code less 257
  uint8_t distCode[512] = {};              // dist - 1 below 256, else 256 + ((dist - 1) >> 7)

  constexpr CodeTables() {
    int base = 3;
    for (int c = 0; c < 28; ++c) {
      lengthExtra[c] = uint8_t(c < 8 ? 0 : (c - 4) / 4);
      lengthBase[c] = uint16_t(base);
      for (int k = 0; k < (1 << lengthExtra[c]) && base + k <= int(kMaxMatch); ++k) lengthCode[base + k] = uint8_t(c);
      base += 1 << lengthExtra[c];
    }
    lengthBase[28] = uint16_t(kMaxMatch);
    lengthExtra[28] = 0;
    lengthCode[kMaxMatch] = 28;  // 258 has a code of its own, not 284's last extra value
    int dist = 1;
    for (int c = 0; c < 30; ++c) {
      distExtra[c] = uint8_t(c < 4 ? 0 : (c - 2) / 2);
      distBase[c] = uint16_t(dist);
      for (int k = 0; k < (1 << distExtra[c]); ++k) {
        const int v = dist + k - 1;
        if (v < 256) distCode[v] = uint8_t(c);
        else distCode[256 + (v >> 7)] = uint8_t(c);
      }
      dist += 1 << distExtra[c];
    }
  }
  int DistCode(size_t dist) const {
    const size_t v = dist - 1;
    return v < 256 ? distCode[v] : distCode[256 + (v >> 7)];
  }
};
constexpr CodeTables kCodes;

// The order in which the code lengths of the code-length code are sent.
constexpr uint8_t kCodeLenOrder[kCodeLenSymbols] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Bits written from the least significant up, as the format packs them;
// stops writing (full) where the room ends.
class BitOut {
 public:
  BitOut(uint8_t* out, size_t room) : m_out(out), m_room(room) {}
  // count <= 32.
  void Put(uint32_t bits, int count) {
    m_acc |= uint64_t(bits) << m_count;
    m_count += count;
    if (m_count >= 32) {
      if (m_at + 4 <= m_room) {
        const uint32_t low = uint32_t(m_acc);
        std::memcpy(m_out + m_at, &low, 4);
        m_at += 4;
      } else {
        m_full = true;
      }
      m_acc >>= 32;
      m_count -= 32;
    }
  }
  // The bits held written out, the last byte padded with zeros.
  void ToByte() {
    while (m_count > 0) {
      Byte(uint8_t(m_acc));
      m_acc >>= 8;
      m_count -= 8;
    }
    m_acc = 0;
    m_count = 0;
  }
  // Bytes after ToByte.
  void Bytes(const uint8_t* p, size_t n) {
    if (m_at + n > m_room) {
      m_full = true;
      return;
    }
    std::memcpy(m_out + m_at, p, n);
    m_at += n;
  }
  void Byte(uint8_t b) {
    if (m_at < m_room) m_out[m_at++] = b;
    else m_full = true;
  }
  bool Full() const { return m_full; }
  size_t Size() const { return m_at; }

 private:
  uint8_t* m_out;
  size_t m_room;
  size_t m_at = 0;
  uint64_t m_acc = 0;
  int m_count = 0;
  bool m_full = false;
};

// Minimum-redundancy code lengths in place (Moffat and Katajainen): a holds
// the weights in ascending order and gets the depth of each.
void MinimumRedundancy(uint32_t* a, int n) {
  if (n == 1) {
    a[0] = 1;
    return;
  }
  a[0] += a[1];
  int root = 0, leaf = 2;
  for (int next = 1; next < n - 1; ++next) {
    if (leaf >= n || a[root] < a[leaf]) {
      a[next] = a[root];
      a[root++] = uint32_t(next);
    } else {
      a[next] = a[leaf++];
    }
    if (leaf >= n || (root < next && a[root] < a[leaf])) {
      a[next] += a[root];
      a[root++] = uint32_t(next);
    } else {
      a[next] += a[leaf++];
    }
  }
  a[n - 2] = 0;
  for (int next = n - 3; next >= 0; --next) a[next] = a[a[next]] + 1;
  int avail = 1, used = 0, depth = 0, next = n - 1;
  root = n - 2;
  while (avail > 0) {
    while (root >= 0 && int(a[root]) == depth) {
      ++used;
      --root;
    }
    while (avail > used) {
      a[next--] = uint32_t(depth);
      --avail;
    }
    avail = 2 * used;
    ++depth;
    used = 0;
  }
}

// Code lengths of at most maxBits for the symbols of freq[0, n), 0 for the
// unused ones: a complete code of at least two symbols (the format's
// decoders take no other), frequencies halved until the longest fits.
void BuildLengths(const uint32_t* freq, int n, int maxBits, uint8_t* lengths) {
  std::array<int, kLitLenSymbols> used;
  int count = 0;
  for (int s = 0; s < n; ++s) {
    lengths[s] = 0;
    if (freq[s]) used[count++] = s;
  }
  if (count < 2) {
    for (int s = 0; s < n && count < 2; ++s)
      if (!freq[s]) used[count++] = s;
    lengths[used[0]] = lengths[used[1]] = 1;
    return;
  }
  std::array<uint32_t, kLitLenSymbols> weight, depth;
  for (int shift = 0;; ++shift) {
    for (int k = 0; k < count; ++k) weight[used[k]] = std::max<uint32_t>(1, freq[used[k]] >> shift);
    std::sort(used.begin(), used.begin() + count,
              [&](int a, int b) { return weight[a] != weight[b] ? weight[a] < weight[b] : a < b; });
    for (int k = 0; k < count; ++k) depth[k] = weight[used[k]];
    MinimumRedundancy(depth.data(), count);
    if (int(depth[0]) <= maxBits) {  // the lightest symbol lies deepest
      for (int k = 0; k < count; ++k) lengths[used[k]] = uint8_t(depth[k]);
      return;
    }
  }
}

// The canonical codes of the lengths, bit-reversed for writing from the low bit.
void MakeCodes(const uint8_t* lengths, int n, uint16_t* codes) {
  int perLength[16] = {};
  for (int s = 0; s < n; ++s) ++perLength[lengths[s]];
  perLength[0] = 0;
  int next[16] = {};
  int code = 0;
  for (int bits = 1; bits < 16; ++bits) {
    code = (code + perLength[bits - 1]) << 1;
    next[bits] = code;
  }
  for (int s = 0; s < n; ++s) {
    const int len = lengths[s];
    if (!len) continue;
    uint32_t c = uint32_t(next[len]++), reversed = 0;
    for (int k = 0; k < len; ++k, c >>= 1) reversed = (reversed << 1) | (c & 1);
    codes[s] = uint16_t(reversed);
  }
}

// A literal (dist 0) or a match.
struct Token {
  uint16_t value;  // the literal byte or the match length
  uint16_t dist;
};

// The code lengths of a block's two codes, run-length coded as the format
// sends them.
struct LengthRuns {
  uint8_t symbol[kLitLenSymbols + kDistSymbols];
  uint8_t extra[kLitLenSymbols + kDistSymbols];
  int count = 0;
  void Add(int s, int e = 0) {
    symbol[count] = uint8_t(s);
    extra[count++] = uint8_t(e);
  }
  void Make(const uint8_t* seq, int total) {
    count = 0;
    for (int i = 0; i < total;) {
      const uint8_t v = seq[i];
      int run = 1;
      while (i + run < total && seq[i + run] == v) ++run;
      int left = run;
      if (v == 0) {
        for (; left >= 11; left -= std::min(left, 138)) Add(18, std::min(left, 138) - 11);
        if (left >= 3) {
          Add(17, left - 3);
          left = 0;
        }
        for (; left > 0; --left) Add(0);
      } else {
        Add(v);
        for (--left; left >= 3; left -= std::min(left, 6)) Add(16, std::min(left, 6) - 3);
        for (; left > 0; --left) Add(v);
      }
      i += run;
    }
  }
};

constexpr int kRunExtraBits[3] = {2, 3, 7};  // of code-length symbols 16, 17 and 18

class Encoder {
 public:
  Encoder(BitOut& bits) : m_bits(bits) { m_tokens.reserve(kBlockTokens); }

  void Literal(uint8_t b) {
    m_tokens.push_back({b, 0});
    ++m_lit[b];
  }
  void Match(size_t length, size_t dist) {
    m_tokens.push_back({uint16_t(length), uint16_t(dist)});
    ++m_lit[257 + kCodes.lengthCode[length]];
    ++m_dist[kCodes.DistCode(dist)];
  }
  bool BlockFull() const { return m_tokens.size() >= kBlockTokens; }

  // The tokens gathered, which stand for in[0, size), as one block (or
  // stored blocks where those are smaller).
  void WriteBlock(const uint8_t* in, size_t size, bool final) {
    m_lit[kEndOfBlock] = 1;
    uint8_t litLen[kLitLenSymbols], distLen[kDistSymbols];
    BuildLengths(m_lit, kLitLenSymbols, 15, litLen);
    BuildLengths(m_dist, kDistSymbols, 15, distLen);
    int hlit = kLitLenSymbols, hdist = kDistSymbols;
    while (hlit > 257 && !litLen[hlit - 1]) --hlit;
    while (hdist > 1 && !distLen[hdist - 1]) --hdist;
    uint8_t seq[kLitLenSymbols + kDistSymbols];
    std::memcpy(seq, litLen, size_t(hlit));
    std::memcpy(seq + hlit, distLen, size_t(hdist));
    LengthRuns runs;
    runs.Make(seq, hlit + hdist);
    uint32_t runFreq[kCodeLenSymbols] = {};
    for (int k = 0; k < runs.count; ++k) ++runFreq[runs.symbol[k]];
    uint8_t runLen[kCodeLenSymbols];
    BuildLengths(runFreq, kCodeLenSymbols, 7, runLen);
    int hclen = kCodeLenSymbols;
    while (hclen > 4 && !runLen[kCodeLenOrder[hclen - 1]]) --hclen;

    uint64_t cost = 3 + 14 + 3 * uint64_t(hclen);
    for (int k = 0; k < runs.count; ++k)
      cost += runLen[runs.symbol[k]] + (runs.symbol[k] >= 16 ? kRunExtraBits[runs.symbol[k] - 16] : 0);
    for (int s = 0; s < kLitLenSymbols; ++s)
      cost += uint64_t(m_lit[s]) * (litLen[s] + (s > kEndOfBlock ? kCodes.lengthExtra[s - 257] : 0));
    for (int d = 0; d < kDistSymbols; ++d) cost += uint64_t(m_dist[d]) * (distLen[d] + kCodes.distExtra[d]);
    const uint64_t storedCost = (size / kStoredMax + 1) * (3 + 7 + 32) + 8 * uint64_t(size);
    if (cost >= storedCost) {
      WriteStored(in, size, final);
    } else {
      uint16_t litCode[kLitLenSymbols] = {}, distCode[kDistSymbols] = {}, runCode[kCodeLenSymbols] = {};
      MakeCodes(litLen, kLitLenSymbols, litCode);
      MakeCodes(distLen, kDistSymbols, distCode);
      MakeCodes(runLen, kCodeLenSymbols, runCode);
      m_bits.Put(final ? 1 : 0, 1);
      m_bits.Put(2, 2);
      m_bits.Put(uint32_t(hlit - 257), 5);
      m_bits.Put(uint32_t(hdist - 1), 5);
      m_bits.Put(uint32_t(hclen - 4), 4);
      for (int k = 0; k < hclen; ++k) m_bits.Put(runLen[kCodeLenOrder[k]], 3);
      for (int k = 0; k < runs.count; ++k) {
        const int s = runs.symbol[k];
        m_bits.Put(runCode[s], runLen[s]);
        if (s >= 16) m_bits.Put(runs.extra[k], kRunExtraBits[s - 16]);
      }
      for (const Token& t : m_tokens) {
        if (!t.dist) {
          m_bits.Put(litCode[t.value], litLen[t.value]);
          continue;
        }
        const int lc = kCodes.lengthCode[t.value];
        m_bits.Put(litCode[257 + lc], litLen[257 + lc]);
        if (kCodes.lengthExtra[lc]) m_bits.Put(t.value - kCodes.lengthBase[lc], kCodes.lengthExtra[lc]);
        const int dc = kCodes.DistCode(t.dist);
        m_bits.Put(distCode[dc], distLen[dc]);
        if (kCodes.distExtra[dc]) m_bits.Put(t.dist - kCodes.distBase[dc], kCodes.distExtra[dc]);
      }
      m_bits.Put(litCode[kEndOfBlock], litLen[kEndOfBlock]);
    }
    m_tokens.clear();
    std::fill(std::begin(m_lit), std::end(m_lit), 0u);
    std::fill(std::begin(m_dist), std::end(m_dist), 0u);
  }

  // in[0, size) as stored blocks (one, empty, for no bytes).
  void WriteStored(const uint8_t* in, size_t size, bool final) {
    size_t at = 0;
    do {
      const size_t n = std::min(kStoredMax, size - at);
      StoredHead(final && at + n == size, n);
      if (n) m_bits.Bytes(in + at, n);
      at += n;
    } while (at < size);
  }
  // The empty stored block that ends a stream another follows, as zlib's
  // sync flush ends it.
  void WriteOpenEnd() { StoredHead(false, 0); }

 private:
  void StoredHead(bool final, size_t n) {
    m_bits.Put(final ? 1 : 0, 1);
    m_bits.Put(0, 2);
    m_bits.ToByte();
    const uint8_t head[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)};
    m_bits.Bytes(head, 4);
  }

  BitOut& m_bits;
  std::vector<Token> m_tokens;
  uint32_t m_lit[kLitLenSymbols] = {};
  uint32_t m_dist[kDistSymbols] = {};
};

// How far a[0, maxLen) equals b[0, maxLen).
inline size_t MatchLength(const uint8_t* a, const uint8_t* b, size_t maxLen) {
  size_t n = 0;
  for (; n + 8 <= maxLen; n += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + n, 8);
    std::memcpy(&y, b + n, 8);
    if (x != y) return n + size_t(std::countr_zero(x ^ y) >> 3);
  }
  while (n < maxLen && a[n] == b[n]) ++n;
  return n;
}

inline uint32_t Hash4(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return (v * 2654435761u) >> (32 - kHashBits);
}

}  // namespace

size_t PngDeflateRows(const uint8_t* in, size_t size, size_t offset, const PngRowLayout& layout, bool last,
                      uint8_t* out, size_t room) {
  if (size > size_t(INT32_MAX)) return 0;
  BitOut bits(out, room);
  Encoder encoder(bits);
  // The places a byte most likely repeats: the byte, the pixel and the row
  // before (in the row's own pass).
  size_t near[3] = {1, 0, 0};
  int nearCount = 1;
  if (layout.pixelBytes > 1) near[nearCount++] = size_t(layout.pixelBytes);
  const int rowAt = nearCount++;
  int pass = -1;
  size_t passEnd = 0;  // where, in `in`, the row stride of the next pass takes over
  auto passAt = [&](size_t i) {
    while (pass + 1 < layout.passes && offset + i >= layout.passBegin[pass + 1]) ++pass;
    const size_t rowBytes = pass >= 0 ? size_t(layout.passRowBytes[pass]) : 0;
    // A stride that is no row (unknown, or that of the pixel) counts as the byte's.
    near[rowAt] = rowBytes > size_t(layout.pixelBytes) && rowBytes <= kWindow ? rowBytes : 1;
    passEnd = pass + 1 < layout.passes ? layout.passBegin[pass + 1] - offset : SIZE_MAX;
  };
  passAt(0);
  std::vector<int32_t> seen(size_t(1) << kHashBits, -1);
  // The longest match at i among the near places and the last one its four
  // bytes were seen at (which i then becomes).
  auto longest = [&](size_t i, size_t& dist) {
    const size_t maxLen = std::min(kMaxMatch, size - i);
    size_t best = 0;
    if (maxLen < kMinMatch) return best;
    // A place whose byte past the longest match so far differs from i's
    // cannot give a longer one: it is passed over without measuring.
    for (int k = 0; k < nearCount && best < maxLen; ++k) {
      const size_t d = near[k];
      if (d > i || in[i + best] != in[i + best - d]) continue;
      const size_t n = MatchLength(in + i, in + i - d, maxLen);
      if (n > best) best = n, dist = d;
    }
    if (best < maxLen) {
      const uint32_t h = Hash4(in + i);
      const int32_t at = seen[h];
      seen[h] = int32_t(i);
      if (at >= 0 && i - size_t(at) <= kWindow && in[i + best] == in[size_t(at) + best]) {
        const size_t n = MatchLength(in + i, in + at, maxLen);
        if (n > best) best = n, dist = i - size_t(at);
      }
    }
    return best;
  };
  size_t blockStart = 0;
  size_t pending = 0, pendingDist = 0;  // a match found at i one step ahead
  for (size_t i = 0; i < size;) {
    if (i >= passEnd) passAt(i);
    size_t dist = 0;
    size_t best = pending ? pending : longest(i, dist);
    if (pending) dist = pendingDist;
    pending = 0;
    // A short match gives way to a longer one a byte on (the byte before
    // it a literal): edges and text, where matches are short, come out
    // smaller for one more search a short match.
    if (best >= kMinMatch && best < kLazyBelow && i + 1 < size) {
      size_t nextDist = 0;
      const size_t next = longest(i + 1, nextDist);
      if (next > best) {
        best = 0;
        pending = next, pendingDist = nextDist;
      }
    }
    if (best >= kMinMatch) {
      encoder.Match(best, dist);
      i += best;
    } else {
      encoder.Literal(in[i]);
      ++i;
    }
    if (encoder.BlockFull()) {
      encoder.WriteBlock(in + blockStart, i - blockStart, false);
      blockStart = i;
    }
  }
  encoder.WriteBlock(in + blockStart, size - blockStart, last);
  if (!last) encoder.WriteOpenEnd();
  bits.ToByte();
  return bits.Full() ? 0 : bits.Size();
}
