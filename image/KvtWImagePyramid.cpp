// The zoom-out levels of a store being written: each level made from the one
// below by joining 2 x 2 tiles and reducing them to one, tiles of nothing but
// the empty byte left out. Tiles are stored raw (the reader takes a stored
// size equal to the raw size as raw whatever the compression code).
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "doc/BlockFile.h"
#include "image/KvtWImage.h"

namespace {

uint32_t RowBytesOf(int width, int bits) { return static_cast<uint32_t>(((int64_t(width) * bits + 31) / 32) * 4); }

int NibbleAt(const uint8_t* row, int x) { return (x & 1) ? row[x / 2] & 0x0F : row[x / 2] >> 4; }
void PutNibble(uint8_t* row, int x, int v) {
  uint8_t& b = row[x / 2];
  b = (x & 1) ? uint8_t((b & 0xF0) | (v & 0x0F)) : uint8_t((b & 0x0F) | (v << 4));
}
int BitAt(const uint8_t* row, int x) { return (row[x / 8] >> (7 - x % 8)) & 1; }

}  // namespace

int KvtWImage::PyramidLevelCount(int width, int asked) {
  asked = std::clamp(asked, 1, 16);
  int count = 0;
  while (count < asked && (int64_t(64) << count) <= width) ++count;
  return count;
}

int KvtWImage::ReduceBlock(const uint8_t* block, int bits, int smooth, int level, uint8_t* out, int* outCode) const {
  const int tw = m_nTileWidth, th = m_nTileHeight;
  const uint32_t inRow = RowBytesOf(2 * tw, bits);
  auto in = [&](int y) { return block + size_t(inRow) * y; };
  // Smoothed 1-bit and 4-bit grey: counts and sums to grey levels.
  if (smooth && m_nBitCount == 1 && (bits == 1 || (bits == 4 && level <= 2))) {
    const uint32_t o = RowBytesOf(tw, 4);
    static const int kGrey4[5] = {0, 4, 8, 12, 15};
    for (int j = 0; j < th; ++j)
      for (int i = 0; i < tw; ++i) {
        const uint8_t *a = in(2 * j), *b = in(2 * j + 1);
        const int v = bits == 1 ? kGrey4[BitAt(a, 2 * i) + BitAt(a, 2 * i + 1) + BitAt(b, 2 * i) + BitAt(b, 2 * i + 1)]
                                : (NibbleAt(a, 2 * i) + NibbleAt(a, 2 * i + 1) + NibbleAt(b, 2 * i) +
                                   NibbleAt(b, 2 * i + 1)) >> 2;
        PutNibble(out + size_t(o) * j, i, v);
      }
    *outCode = 0x84;
    return 1;
  }
  if (smooth && m_nBitCount == 1) {
    const uint32_t o = RowBytesOf(tw, 8);
    for (int j = 0; j < th; ++j)
      for (int i = 0; i < tw; ++i) {
        const uint8_t *a = in(2 * j), *b = in(2 * j + 1);
        int v;
        if (bits == 4) {
          const int s = NibbleAt(a, 2 * i) + NibbleAt(a, 2 * i + 1) + NibbleAt(b, 2 * i) + NibbleAt(b, 2 * i + 1);
          v = s < 60 ? 4 * s : 255;
        } else {
          v = (a[2 * i] + a[2 * i + 1] + b[2 * i] + b[2 * i + 1]) >> 2;
        }
        out[size_t(o) * j + i] = static_cast<uint8_t>(v);
      }
    *outCode = 0x88;
    return 1;
  }
  // Smoothed palette images become RGB: each channel the mean of the four palette colours.
  if (smooth && (bits == 4 || bits == 8) && m_nPalette > 0) {
    const uint32_t o = RowBytesOf(tw, 24);
    auto colour = [&](const uint8_t* row, int x) -> const RGBQUAD& {
      const int index = bits == 8 ? row[x] : NibbleAt(row, x);
      return m_Palette[index < m_nPalette ? index : 0];
    };
    for (int j = 0; j < th; ++j)
      for (int i = 0; i < tw; ++i) {
        const uint8_t *a = in(2 * j), *b = in(2 * j + 1);
        const RGBQUAD* q[4] = {&colour(a, 2 * i), &colour(a, 2 * i + 1), &colour(b, 2 * i), &colour(b, 2 * i + 1)};
        uint8_t* d = out + size_t(o) * j + 3 * i;
        d[0] = uint8_t((q[0]->rgbBlue + q[1]->rgbBlue + q[2]->rgbBlue + q[3]->rgbBlue) >> 2);
        d[1] = uint8_t((q[0]->rgbGreen + q[1]->rgbGreen + q[2]->rgbGreen + q[3]->rgbGreen) >> 2);
        d[2] = uint8_t((q[0]->rgbRed + q[1]->rgbRed + q[2]->rgbRed + q[3]->rgbRed) >> 2);
      }
    *outCode = 24;
    return 1;
  }
  const uint32_t o = RowBytesOf(tw, bits);
  for (int j = 0; j < th; ++j) {
    const uint8_t *a = in(2 * j), *b = in(2 * j + 1);
    uint8_t* d = out + size_t(o) * j;
    for (int i = 0; i < tw; ++i) {
      switch (bits) {
        case 1: {
          const int all = BitAt(a, 2 * i) & BitAt(a, 2 * i + 1) & BitAt(b, 2 * i) & BitAt(b, 2 * i + 1);
          if (all) d[i / 8] = uint8_t(d[i / 8] | (0x80 >> (i % 8)));
          else d[i / 8] = uint8_t(d[i / 8] & ~(0x80 >> (i % 8)));
          break;
        }
        case 4: PutNibble(d, i, NibbleAt(a, 2 * i)); break;
        case 8: d[i] = a[2 * i]; break;
        case 16: std::memcpy(d + 2 * i, a + 4 * i, 2); break;
        default: {
          const int n = bits / 8;
          for (int k = 0; k < n; ++k)
            d[n * i + k] = uint8_t((a[2 * n * i + k] + a[2 * n * i + n + k] + b[2 * n * i + k] + b[2 * n * i + n + k]) >> 2);
        }
      }
    }
  }
  *outCode = bits;
  return 1;
}

int KvtWImage::BuildPyramid(int levels, int smooth, HxProgress* /*progress*/) {
  if (!m_bWriting || !m_pFile || m_Levels.empty()) return 0;
  const int count = std::max(1, PyramidLevelCount(m_nWidth, levels));
  std::memset(m_LevelCodes, 0, sizeof m_LevelCodes);
  m_LevelCodes[0] = static_cast<uint8_t>(m_nBitCount);
  m_Levels.resize(1);
  m_nLevels = 1;
  CFile* reader = m_pFile.get();
  try {
    // Level 0 is read back through the same file: what is buffered goes out first.
    m_pFile->Flush();
  } catch (...) {
    return 0;
  }
  const int tw = m_nTileWidth, th = m_nTileHeight;
  for (int m = 1; m < count; ++m) {
    const int below = m - 1;
    const int p = GetLevelBitCount(below);
    const uint8_t belowCode = m_LevelCodes[below];
    const int across = TilesAcross(m), down = TilesDown(m);
    const int belowAcross = TilesAcross(below), belowDown = TilesDown(below);
    const uint32_t rawBelow = RawTileBytes(below), rowBelow = RowBytesOf(tw, p);
    const uint32_t blockRow = RowBytesOf(2 * tw, p);
    const uint8_t fill = (belowCode == 4 || belowCode == 8) ? m_bBackground : uint8_t{0xFF};
    std::vector<uint8_t> block(size_t(blockRow) * 2 * th), tile(rawBelow), out;
    std::vector<_FILEPTR_S> table(static_cast<size_t>(across) * down);
    int code = 0;
    for (int r = 0; r < down; ++r)
      for (int c = 0; c < across; ++c) {
        std::fill(block.begin(), block.end(), fill);
        for (int qy = 0; qy < 2; ++qy)
          for (int qx = 0; qx < 2; ++qx) {
            const int br = 2 * r + qy, bc = 2 * c + qx;
            if (br >= belowDown || bc >= belowAcross) continue;
            const _FILEPTR_S& e = m_Levels[static_cast<size_t>(below)][static_cast<size_t>(br) * belowAcross + bc];
            if (e.length != static_cast<int32_t>(rawBelow) || e.offset <= 0) continue;
            if (!DocSeekBlock(reader, 0, e.offset, rawBelow) || !DocReadExact(reader, tile.data(), rawBelow))
              continue;
            for (int y = 0; y < th; ++y) {
              uint8_t* to = block.data() + size_t(blockRow) * (qy * th + y);
              const uint8_t* from = tile.data() + size_t(rowBelow) * y;
              if (p >= 8) std::memcpy(to + size_t(qx) * tw * (p / 8), from, size_t(tw) * (p / 8));
              else if (p == 4) for (int x = 0; x < tw; ++x) PutNibble(to, qx * tw + x, NibbleAt(from, x));
              else
                for (int x = 0; x < tw; ++x) {
                  const int X = qx * tw + x;
                  to[X / 8] = uint8_t(BitAt(from, x) ? to[X / 8] | (0x80 >> (X % 8)) : to[X / 8] & ~(0x80 >> (X % 8)));
                }
            }
          }
        // The output's depth is known once the first tile is reduced; every tile of a level shares it.
        out.assign(size_t(RowBytesOf(tw, 32)) * th, 0);
        if (!ReduceBlock(block.data(), p, smooth, m, out.data(), &code)) return 0;
        const int outBits = code & 0x7F;
        const uint32_t raw = RowBytesOf(tw, outBits) * static_cast<uint32_t>(th);
        const uint8_t empty = (smooth && outBits >= 4) ? uint8_t{0xFF} : m_bBackground;
        if (std::all_of(out.begin(), out.begin() + raw, [&](uint8_t b) { return b == empty; })) continue;
        try {
          const uint64_t at = m_pFile->SeekToEnd();
          m_pFile->Write(out.data(), raw);
          table[static_cast<size_t>(r) * across + c] = _FILEPTR_S{static_cast<int32_t>(raw), 1, static_cast<int64_t>(at)};
        } catch (...) {
          return 0;
        }
      }
    if (!code) {
      // A level of nothing but empty tiles still has its depth.
      std::vector<uint8_t> probe(size_t(RowBytesOf(tw, 32)) * th);
      std::fill(block.begin(), block.end(), fill);
      ReduceBlock(block.data(), p, smooth, m, probe.data(), &code);
    }
    m_LevelCodes[m] = static_cast<uint8_t>(code);
    m_Levels.push_back(std::move(table));
    m_nLevels = m + 1;
    try {
      m_pFile->Flush();
    } catch (...) {
      return 0;
    }
  }
  return 1;
}
