// Finishing a store being written: level 0 packed and compressed in one
// forward pass, then each zoom-out level made from the one below by joining
// 2 x 2 tiles and reducing them to one, tiles of nothing but the empty byte
// left out; the title and the tile tables go last.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "doc/BlockFile.h"
#include "image/KvtWImage.h"
#include "util/HxFile.h"
#include "util/HxFileBase.h"
#include "util/HxOpenFile.h"
#include "util/HxProgress.h"

namespace {

// Turns the loose level 0 tiles of a store into a finished file with its zoom-out levels.
// BuildPyramid drives it: PackLevel0 or PackDirectLevel0 first settles level 0 and leaves in
// cursor the position where the next tile goes. For each further level AssembleQuad gathers tiles
// of the level below into a block, ReduceBlock halves it, and the result is encoded and written at
// cursor. A level's code and table are entered only when all its tiles are written, because the
// next level is read through them. The store counts as finished only after the tables and header
// are out.
uint32_t RowBytesOf(int width, int bits) { return static_cast<uint32_t>(((int64_t(width) * bits + 31) / 32) * 4); }

int NibbleAt(const uint8_t* row, int x) { return (x & 1) ? row[x / 2] & 0x0F : row[x / 2] >> 4; }
void PutNibble(uint8_t* row, int x, int v) {
  uint8_t& b = row[x / 2];
  b = (x & 1) ? uint8_t((b & 0xF0) | (v & 0x0F)) : uint8_t((b & 0x0F) | (v << 4));
}
int BitAt(const uint8_t* row, int x) { return (row[x / 8] >> (7 - x % 8)) & 1; }
void PutBit(uint8_t* row, int x, int v) {
  // For x = 10 the mask is 0x80 >> 2 = 0x20 in byte 1; the other seven pixels keep their values.
  row[x / 8] = uint8_t(v ? row[x / 8] | (0x80 >> (x % 8)) : row[x / 8] & ~(0x80 >> (x % 8)));
}

// Tile data starts right behind the header, so no stored tile has offset 0 and an offset of 0 or
// less can mark an empty entry.
constexpr uint32_t kHeaderBytes = sizeof(WImageFileHeader);

// The cache limit of the store while its levels are built, given back after.
class CacheOff {
public:
  // Holds a reference to the limit, not a copy, so the destructor gives the old value back on each
  // way out of the build, early returns and exceptions included.
  explicit CacheOff(uint32_t& limit) : m_limit(limit), m_saved(limit) { limit = 0; }
  ~CacheOff() { m_limit = m_saved; }
  CacheOff(const CacheOff&) = delete;
  CacheOff& operator=(const CacheOff&) = delete;

private:
  uint32_t& m_limit;
  uint32_t m_saved;
};

// The companion of direct mode: "a.wnai" packs through "a-tp.wnai" beside it.
std::u16string CompanionPath(const std::u16string& path) {
  const std::filesystem::path p(path);
  std::filesystem::path name = p.stem();
  name += "-tp";
  name += p.extension();
  return (p.parent_path() / name).u16string();
}

// Asks only now and then, to keep the loops cheap: with mask 7 at i = 1, 9, 17 and so on, with
// mask 0 not at all.
bool Stopped(HxProgress* progress, unsigned i, unsigned mask, double value) {
  return progress && (i & mask) == 1 && progress->SetValue(value) != 0;
}

}  // namespace

// Counts level 0 as well, and looks at the width only. Width 1000 passes 64, 128, 256 and 512 but
// not 1024, so it gives 4 levels if that many are asked for; a width below 64 gives 0.
int KvtWImage::PyramidLevelCount(int width, int asked) {
  asked = std::clamp(asked, 1, 16);
  int count = 0;
  while (count < asked && (int64_t(64) << count) <= width) ++count;
  return count;
}

// Halves a block of 2 x 2 tiles into one tile. The output depth follows from the depths, the
// palette, smooth and level, never from the pixels, so one call tells the depth of a whole level.
// outCode carries the bits per pixel in its low 7 bits, and 0x80 marks grey levels made from a
// 1-bit image.
int KvtWImage::ReduceBlock(const uint8_t* block, int bits, int smooth, int level, uint8_t* out, int* outCode) const {
  const int tw = m_nTileWidth, th = m_nTileHeight;
  const uint32_t inRow = RowBytesOf(2 * tw, bits);
  auto in = [&](int y) { return block + size_t(inRow) * y; };
  // Smoothed 1-bit and 4-bit grey: counts and sums to grey levels.
  if (smooth && m_nBitCount == 1 && (bits == 1 || (bits == 4 && level <= 2))) {
    const uint32_t o = RowBytesOf(tw, 4);
    // Indexed by how many of the four bits are set: two give 8, and all four give 15, the full
    // white of a nibble, where plain steps of 4 would overshoot to 16.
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
  // A 1-bit image arrives here from level 3 on, first with 4-bit input and after that with the
  // 8-bit grey made here.
  if (smooth && m_nBitCount == 1) {
    const uint32_t o = RowBytesOf(tw, 8);
    for (int j = 0; j < th; ++j)
      for (int i = 0; i < tw; ++i) {
        const uint8_t *a = in(2 * j), *b = in(2 * j + 1);
        int v;
        if (bits == 4) {
          const int s = NibbleAt(a, 2 * i) + NibbleAt(a, 2 * i + 1) + NibbleAt(b, 2 * i) + NibbleAt(b, 2 * i + 1);
          // The sum of four nibbles runs from 0 to 60. Times 4 it would stop at 240, so a full 60
          // is lifted to 255 and white stays white; 59 gives 236.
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
      // An index beyond the palette takes colour 0, so stray pixel values cannot read past the
      // used entries.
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
  // The depth is kept from here on: images reduced without smoothing, and those smoothing has no
  // special case for, such as 24-bit or 8-bit without a palette.
  const uint32_t o = RowBytesOf(tw, bits);
  for (int j = 0; j < th; ++j) {
    const uint8_t *a = in(2 * j), *b = in(2 * j + 1);
    uint8_t* d = out + size_t(o) * j;
    for (int i = 0; i < tw; ++i) {
      switch (bits) {
        case 1: {
          // The result is 1 only if all four bits are 1, so a single 0 pixel survives and thin
          // lines drawn in 0 do not vanish.
          const int all = BitAt(a, 2 * i) & BitAt(a, 2 * i + 1) & BitAt(b, 2 * i) & BitAt(b, 2 * i + 1);
          if (all) d[i / 8] = uint8_t(d[i / 8] | (0x80 >> (i % 8)));
          else d[i / 8] = uint8_t(d[i / 8] & ~(0x80 >> (i % 8)));
          break;
        }
        // Indices and 16-bit pixels take the upper left pixel of the four, since a mean of index
        // numbers, or of the bytes of packed channels, would give unrelated colours.
        case 4: PutNibble(d, i, NibbleAt(a, 2 * i)); break;
        case 8: d[i] = a[2 * i]; break;
        case 16: std::memcpy(d + 2 * i, a + 4 * i, 2); break;
        default: {
          const int n = bits / 8;
          // Each byte of the pixel is averaged by itself, in 32-bit images the alpha too. For 24
          // bits and i = 5 the left pixel is at bytes 30 to 32 and the right one at 33 to 35. This
          // mean is taken with or without smooth.
          for (int k = 0; k < n; ++k)
            d[n * i + k] = uint8_t((a[2 * n * i + k] + a[2 * n * i + n + k] + b[2 * n * i + k] + b[2 * n * i + n + k]) >> 2);
        }
      }
    }
  }
  *outCode = bits;
  return 1;
}


// Columns c0 to c1 - 1 and rows r0 to r1 - 1 of the level are laid side by side. The caller must
// fill the block beforehand: where a tile lies outside the level or comes back too short, that
// fill is what remains.
void KvtWImage::AssembleQuad(int level, int c0, int r0, int c1, int r1, uint8_t* block) {
  const int bits = GetLevelBitCount(level);
  const int tw = m_nTileWidth, th = m_nTileHeight;
  const int across = TilesAcross(level), down = TilesDown(level);
  const uint32_t tileRow = RowBytesOf(tw, bits), blockRow = RowBytesOf((c1 - c0) * tw, bits);
  std::vector<uint8_t> tile;
  for (int r = r0; r < r1 && r < down; ++r)
    for (int c = c0; c < c1 && c < across; ++c) {
      GetTile(r * across + c, level, tile);
      if (tile.size() < size_t(tileRow) * th) continue;
      for (int k = 0; k < th; ++k) {
        uint8_t* to = block + size_t(blockRow) * ((r - r0) * th + k);
        const uint8_t* from = tile.data() + size_t(tileRow) * k;
        const int x0 = (c - c0) * tw;
        // Pixel by pixel below 8 bits: a tile row's padding never lands in the block.
        if (bits >= 8) std::memcpy(to + size_t(x0) * (bits / 8), from, size_t(tw) * (bits / 8));
        else if (bits == 4) for (int x = 0; x < tw; ++x) PutNibble(to, x0 + x, NibbleAt(from, x));
        else for (int x = 0; x < tw; ++x) PutBit(to, x0 + x, BitAt(from, x));
      }
    }
  // Odd sizes: the row below the level's last row and the column right of its
  // last column repeat them, so the last reduced pixels are not half background.
  const int H = LevelSize(m_nHeight, level), W = LevelSize(m_nWidth, level);
  const int lastRow = down - 1, lastColumn = across - 1;
  const int blockRows = (r1 - r0) * th;
  // With level height 301 and tiles 256 high, row 300 is the last; it is copied to row 301, so
  // reduced row 150 is made from two equal rows.
  if ((H & 1) && H % th != 0 && lastRow >= r0 && lastRow < r1) {
    const int y = (lastRow - r0) * th + H % th;
    std::memcpy(block + size_t(blockRow) * y, block + size_t(blockRow) * (y - 1), blockRow);
  }
  // This runs after the row copy and over all rows of the block, so the corner pixel beyond both
  // edges is set as well. At 1 bit the column is not repeated.
  if ((W & 1) && W % tw != 0 && bits >= 4 && lastColumn >= c0 && lastColumn < c1) {
    const int x = (lastColumn - c0) * tw + W % tw;
    for (int y = 0; y < blockRows; ++y) {
      uint8_t* row = block + size_t(blockRow) * y;
      if (bits == 4) PutNibble(row, x, NibbleAt(row, x - 1));
      else std::memcpy(row + size_t(x) * (bits / 8), row + size_t(x - 1) * (bits / 8), size_t(bits / 8));
    }
  }
}

// Packs the tiles towards the front of the same file in index order. Because they may lie in any
// order, a write at cursor can hit a tile still to come; such tiles are held in memory in early
// until their turn. Emptied or unreadable tiles end up with a blank entry.
int KvtWImage::PackLevel0(HxProgress* progress, uint64_t& cursor) {
  cursor = kHeaderBytes;
  std::vector<_FILEPTR_S>& table = m_Levels[0];
  const int n = static_cast<int>(table.size());
  const uint32_t raw = RawTileBytes(0);
  const int bits = GetLevelBitCount(0);
  // Tiles by position: a packed tile that would overwrite one not yet taken
  // has that one read first.
  std::vector<std::pair<int64_t, int>> byOffset;
  for (int i = 0; i < n; ++i)
    if (table[size_t(i)].length > 0 && table[size_t(i)].offset > 0) byOffset.emplace_back(table[size_t(i)].offset, i);
  std::sort(byOffset.begin(), byOffset.end());
  std::vector<uint8_t> taken(size_t(n), 0);
  std::map<int, std::vector<uint8_t>> early;
  // Moves only forward: the write position never goes back, so each entry of byOffset has to be
  // looked at just once.
  size_t next = 0;
  auto storedBytes = [&](int i, std::vector<uint8_t>& out) {
    const _FILEPTR_S& e = table[size_t(i)];
    // A length above the raw tile size is refused before any memory is taken for it.
    if (e.length <= 0 || static_cast<uint32_t>(e.length) > raw) return false;
    out.resize(static_cast<size_t>(e.length));
    return ReadTileBytes(e.offset, out.data(), static_cast<uint32_t>(e.length)) != 0;
  };
  const unsigned mask = HxProgress::GetStepMask(static_cast<unsigned>(n));
  std::vector<uint8_t> bytes, tile, packed;
  for (int i = 0; i < n; ++i) {
    if (Stopped(progress, unsigned(i), mask, 0.3 * i / n)) {
      // Tiles read ahead of the cursor may have lost their place: they go
      // to the end, so a later finishing pass still finds every tile.
      for (auto& [j, keep] : early) {
        if (keep.empty()) continue;
        const uint64_t at = m_pFile->SeekToEnd();
        m_pFile->Write(keep.data(), static_cast<unsigned>(keep.size()));
        table[size_t(j)] = _FILEPTR_S{static_cast<int32_t>(keep.size()), static_cast<int32_t>(raw), static_cast<int64_t>(at)};
        m_Room[size_t(j)] = static_cast<uint32_t>(keep.size());
      }
      return 0;
    }
    _FILEPTR_S& e = table[size_t(i)];
    if (e.length <= 0 || e.offset <= 0) {
      e = _FILEPTR_S{};
      continue;
    }
    bool have;
    auto it = early.find(i);
    if (it != early.end()) {
      bytes = std::move(it->second);
      early.erase(it);
      have = true;
    } else {
      have = storedBytes(i, bytes);
    }
    // Set before the overlap check below, so that this tile's own old place does not count as one
    // to be rescued.
    taken[size_t(i)] = 1;
    const uint32_t stored = static_cast<uint32_t>(e.length);
    // The entry is blanked once its length is saved, so each continue below leaves the tile out.
    // It is filled again only after the new bytes are written.
    e = _FILEPTR_S{};
    if (!have) continue;
    // Equal length means the tile is stored raw: EncodeTile rejects a result that is not smaller,
    // so a compressed tile does not have this size.
    if (stored == raw) tile = bytes;
    else if (!DecodeTile(bytes.data(), stored, tile, TileCode(0), 0)) continue;
    if (std::all_of(tile.begin(), tile.end(), [&](uint8_t b) { return b == m_bBackground; })) continue;
    const int compressed = EncodeTile(tile.data(), raw, packed, CodeForBits(bits), m_LevelCodes[0]);
    const uint8_t* out = compressed ? packed.data() : tile.data();
    const uint32_t size = compressed ? static_cast<uint32_t>(packed.size()) : raw;
    // With cursor at 1000 and 400 bytes to write, every tile not yet taken that starts below 1400
    // is read first. This has to come before the write, which may destroy those bytes.
    for (; next < byOffset.size() && byOffset[next].first < static_cast<int64_t>(cursor + size); ++next) {
      const int j = byOffset[next].second;
      if (taken[size_t(j)] || early.count(j)) continue;
      std::vector<uint8_t> keep;
      if (storedBytes(j, keep)) early.emplace(j, std::move(keep));
      else early.emplace(j, std::vector<uint8_t>());
    }
    m_pFile->Seek(static_cast<int64_t>(cursor), CFile::begin);
    m_pFile->Write(out, size);
    e = _FILEPTR_S{static_cast<int32_t>(size), static_cast<int32_t>(raw), static_cast<int64_t>(cursor)};
    m_Room[size_t(i)] = size;
    cursor += size;
  }
  return 1;
}

// Copies the stored tiles in index order to a companion file, without decoding them, then back to
// just behind the header, which closes the gaps between them. The detour keeps a tile from
// overwriting one not yet read. Without a usable companion the tiles stay where they are.
int KvtWImage::PackDirectLevel0(HxProgress* progress, uint64_t& cursor) {
  std::vector<_FILEPTR_S>& table = m_Levels[0];
  const int n = static_cast<int>(table.size());
  const uint32_t raw = RawTileBytes(0);
  const std::u16string companionPath = CompanionPath(GetPathName());
  std::unique_ptr<CFile> companion(HxCreateHxFile(companionPath.c_str(), 0));
  if (companion && !HxFileCheckSeekRange(companion.get(), m_pFile->GetLength())) {
    companion.reset();
    std::error_code ec;
    std::filesystem::remove(std::filesystem::path(companionPath), ec);
  }
  if (!companion) {
    // Level 0 stays where it lies; the further levels follow the file's end.
    cursor = m_pFile->SeekToEnd();
    return 1;
  }
  // The companion is closed before it is removed, since a system may refuse to delete an open
  // file.
  auto drop = [&] {
    companion.reset();
    std::error_code ec;
    std::filesystem::remove(std::filesystem::path(companionPath), ec);
  };
  // New places are collected here, counted from the start of the companion, while table keeps the
  // old ones. A stop during the first copy therefore leaves level 0 as it was.
  std::vector<_FILEPTR_S> moved(static_cast<size_t>(n));
  std::vector<uint8_t> bytes;
  uint64_t at = 0;
  const unsigned mask = HxProgress::GetStepMask(static_cast<unsigned>(n));
  try {
    for (int i = 0; i < n; ++i) {
      if (Stopped(progress, unsigned(i), mask, 0.1 * i / n)) {
        drop();
        return 0;
      }
      const _FILEPTR_S& e = table[size_t(i)];
      // Tiles passed over here or unreadable below get no new place and have their entries blanked
      // at the end.
      if (e.offset <= 0 || e.length <= 0 || static_cast<uint32_t>(e.length) > raw) continue;
      bytes.resize(size_t(e.length));
      if (!ReadTileBytes(e.offset, bytes.data(), static_cast<uint32_t>(e.length))) continue;
      companion->Write(bytes.data(), static_cast<unsigned>(bytes.size()));
      moved[size_t(i)] = _FILEPTR_S{e.length, e.count, static_cast<int64_t>(at)};
      at += bytes.size();
    }
    companion->Flush();
    companion->SeekToBegin();
    m_pFile->Seek(kHeaderBytes, CFile::begin);
    std::vector<uint8_t> chunk(1 << 20);
    for (uint64_t done = 0; done < at;) {
      // Copies at most 1 MiB at a time: 2.5 MiB go in pieces of 1, 1 and 0.5.
      const unsigned want = static_cast<unsigned>(std::min<uint64_t>(chunk.size(), at - done));
      if (companion->Read(chunk.data(), want) != want) throw std::runtime_error("short companion read");
      m_pFile->Write(chunk.data(), want);
      done += want;
    }
  } catch (...) {
    drop();
    throw;
  }
  drop();
  for (int i = 0; i < n; ++i) {
    _FILEPTR_S& e = table[size_t(i)];
    // The length decides whether a tile was moved, as the first one has offset 0 in the companion.
    // Adding the header size turns companion positions into positions in the store.
    e = moved[size_t(i)].length > 0 ? _FILEPTR_S{moved[size_t(i)].length, moved[size_t(i)].count,
                                                 moved[size_t(i)].offset + static_cast<int64_t>(kHeaderBytes)}
                                    : _FILEPTR_S{};
    m_Room[size_t(i)] = static_cast<uint32_t>(std::max(e.length, 0));
  }
  cursor = kHeaderBytes + at;
  return 1;
}

int KvtWImage::BuildPyramid(int levels, int smooth, HxProgress* progress) {
  if (!m_bWriting || m_bFinished || !m_pFile) return 0;
  m_bSmooth = smooth ? 1 : 0;
  // At least 1, because level 0 counts as a level. Width 1000 with 16 asked for gives 4, that is
  // level 0 and three reduced ones.
  m_nBuildLevels = std::max(1, PyramidLevelCount(m_nWidth, levels));
  return BuildPyramid(progress);
}

int KvtWImage::BuildPyramid(HxProgress* progress) {
  if (!m_bWriting || m_bFinished || !m_pFile || m_Levels.empty()) return 0;
  // Levels to build; an image narrower than 64 pixels has none.
  const int target = std::clamp(m_nBuildLevels, 0, 16);
  CacheOff off(m_nCacheLimit);
  ClearCache();
  std::memset(m_LevelCodes, 0, sizeof m_LevelCodes);
  m_LevelCodes[0] = static_cast<uint8_t>(m_nBitCount);
  // Reduced levels from an earlier attempt are dropped, and the build starts again from level 0
  // alone.
  m_Levels.resize(1);
  m_nLevels = 1;
  const int tw = m_nTileWidth, th = m_nTileHeight;
  uint64_t cursor = 0;
  try {
    m_pFile->Flush();
    if (!(m_bDirect ? PackDirectLevel0(progress, cursor) : PackLevel0(progress, cursor))) return 0;
    // In raw mode level 1 takes progress from 0.3 to 0.65 and level 2 on to 0.825. Each level gets
    // half the share of the one before, so the total stays below 1 however many there are.
    double base = m_bDirect ? 0.1 : 0.3, share = 0.35;
    for (int m = 1; m < target; ++m, base += share, share /= 2) {
      const int below = m - 1;
      const int p = GetLevelBitCount(below);
      const uint8_t belowCode = m_LevelCodes[below];
      const int across = TilesAcross(m), down = TilesDown(m);
      const uint32_t blockRow = RowBytesOf(2 * tw, p);
      // This is what a quad holds where the level below has no tile.
      const uint8_t fill = (belowCode == 4 || belowCode == 8) ? m_bBackground : uint8_t{0xFF};
      std::vector<uint8_t> block(size_t(blockRow) * 2 * th), out(size_t(RowBytesOf(tw, 32)) * th), packed;
      // Every tile of a level shares the depth its reduction gives.
      int code = 0;
      // A trial reduction of a block of fill yields the level's code before any tile is read, as
      // the depth does not depend on the pixels.
      std::fill(block.begin(), block.end(), fill);
      if (!ReduceBlock(block.data(), p, m_bSmooth, m, out.data(), &code)) return 0;
      const int outBits = code & 0x7F;
      const uint32_t raw = RowBytesOf(tw, outBits) * static_cast<uint32_t>(th);
      // Four set bits of a 1-bit image smooth to nibble 15, so a white tile is all 0xFF bytes,
      // whatever the background byte is.
      const uint8_t empty = (m_bSmooth && outBits >= 4) ? uint8_t{0xFF} : m_bBackground;
      const int n = across * down;
      std::vector<_FILEPTR_S> table(static_cast<size_t>(n));
      const unsigned mask = HxProgress::GetStepMask(static_cast<unsigned>(n));
      for (int r = 0; r < down; ++r)
        for (int c = 0; c < across; ++c) {
          const int i = r * across + c;
          // Stopping here discards the table of the unfinished level; m_nLevels still counts only
          // complete ones.
          if (Stopped(progress, unsigned(i), mask, base + share * i / n)) return 0;
          std::fill(block.begin(), block.end(), fill);
          AssembleQuad(below, 2 * c, 2 * r, 2 * c + 2, 2 * r + 2, block.data());
          int tileCode = 0;
          if (!ReduceBlock(block.data(), p, m_bSmooth, m, out.data(), &tileCode)) return 0;
          if (std::all_of(out.begin(), out.begin() + raw, [&](uint8_t b) { return b == empty; })) continue;
          const int compressed = EncodeTile(out.data(), raw, packed, CodeForBits(outBits), code);
          const uint8_t* bytes = compressed ? packed.data() : out.data();
          const uint32_t size = compressed ? static_cast<uint32_t>(packed.size()) : raw;
          m_pFile->Seek(static_cast<int64_t>(cursor), CFile::begin);
          m_pFile->Write(bytes, size);
          table[size_t(i)] = _FILEPTR_S{static_cast<int32_t>(size), static_cast<int32_t>(raw), static_cast<int64_t>(cursor)};
          cursor += size;
        }
      // The code, table and count must be in place before the next round, where GetLevelBitCount
      // and AssembleQuad work on this level.
      m_LevelCodes[m] = static_cast<uint8_t>(code);
      m_Levels.push_back(std::move(table));
      m_nLevels = m + 1;
    }
    // Cuts off what is left behind the last tile, such as old raw slots that packing has emptied.
    // The tables then start exactly at cursor.
    m_pFile->SetLength(cursor);
    m_pFile->Seek(static_cast<int64_t>(cursor), CFile::begin);
    WriteTablesAndTitle();
    WriteHeaderAt0(target);
    m_pFile->Flush();
  } catch (...) {
    // Any exception, including one passed on by PackDirectLevel0, ends as a return of 0 with
    // m_bFinished still unset.
    return 0;
  }
  // From here on PutImage, FillWhiteSpecks and a second BuildPyramid return 0.
  m_bFinished = 1;
  return 1;
}
