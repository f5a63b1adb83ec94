/*
 * Opens a tiled pyramid image, from a local file or over a network data source, and serves bitmap
 * regions and single pixels from it. Opening checks the header, then loads one table of tile
 * positions per level; after that, GetRegion picks a level, lays out a bitmap block and has
 * CopyLevelRect paste in the covering tiles. Each tile comes from the cache, else is read and
 * decoded, else is shown as background, so a bad tile does not fail the request. m_lock guards the
 * cache and the file position and is not recursive, so methods that take it must not be called
 * with it held. GetRegion may hold m_regionLock while m_lock is taken inside it, and that order
 * has to stay.
 */
#include "image/KvtWImage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "doc/BlockFile.h"
#include "image/JpegCodec.h"
#include "image/PngCodec.h"
#include "image/RasterDesc.h"
#include "util/EngineServices.h"
#include "util/HxCompress.h"
#include "util/HxFileBase.h"
#include "util/HxG4.h"
#include "util/HxMemFile.h"
#include "util/HxOpenFile.h"
#include "util/HxPath.h"

namespace {

constexpr int kMaxSide = 1 << 20;
constexpr int kMinTile = 16;
constexpr int kMaxTile = 4096;
// In bytes of pixel data, 512 MiB; GetRegion applies it unless kWImageNoSizeLimit is given.
constexpr uint64_t kRegionLimit = 0x20000000;

bool IsBitCount(int bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Ranges of a network-linked project's files come as plain bytes, neither
// enciphered nor compressed.
constexpr int kNetRangeFlags = 0x30;

struct NetRanges {
  int (*linked)(KvtBase* owner);
  CFile* (*open)(KvtBase* owner, const std::u16string& rangeName, int flags);
};

// Either pointer may still be null in the result, so callers test the one they use before calling
// it.
NetRanges NetRangeServices() {
  const EngineServices& services = EngineGetServices();
  if (!services.RangeNetLinked || !services.RangeOpen) EngineServiceMissing("RangeOpen");
  return {services.RangeNetLinked, services.RangeOpen};
}

// Rows are padded to whole 32-bit words. Five pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4
// words, so 16 bytes. Tiles and output bitmaps share this rule, which lets rows be addressed alike
// in both.
uint32_t RowBytes(int width, int bits) {
  return static_cast<uint32_t>(((static_cast<uint64_t>(width) * static_cast<uint64_t>(bits) + 31) / 32) * 4);
}

}  // namespace

KvtWImage::KvtWImage() = default;

KvtWImage::~KvtWImage() { ClearCache(); }

// Zero width and height are what IsValid reads as "no image". The tile cache is left alone here,
// so the open methods call ClearCache first; otherwise tiles of the previous image would answer to
// the same keys.
void KvtWImage::Reset() {
  m_pFile.reset();
  m_nWidth = m_nHeight = m_nBitCount = m_nPalette = m_nTilesX = m_nTilesY = 0;
  m_Levels.clear();
  m_nPixelTile = -1;
  m_PixelTile.clear();
}

int KvtWImage::Open(const std::u16string& path) {
  if (path.empty()) return 0;
  if (IsNetOwned()) return OpenNet(path);
  std::unique_ptr<CFile> file(HxOpenReadFile(path.c_str()));
  if (!file) return 0;
  return OpenFile(std::move(file), path);
}

// Leaves the members untouched; only h is filled. The limit of 16 levels matches the 16 entries of
// LevelCodes, and the tile limits keep the largest raw tile, 4096 x 4096 at 32 bits, at 64 MiB,
// which fits the uint32_t sizes used for tiles.
int KvtWImage::ReadHeader(CFile* file, WImageFileHeader& h) {
  file->Seek(0, CFile::begin);
  if (!DocReadExact(file, &h, sizeof h) || h.HeadSize != static_cast<int32_t>(sizeof h) || h.Magic != kWImageMagic)
    return 0;
  // What the file says is checked before anything is sized from it.
  if (h.Width < 1 || h.Width > kMaxSide || h.Height < 1 || h.Height > kMaxSide) return 0;
  if (h.TileWidth < kMinTile || h.TileWidth > kMaxTile || h.TileHeight < kMinTile || h.TileHeight > kMaxTile)
    return 0;
  if (!IsBitCount(h.BitCount) || h.PaletteCount < 0 || h.PaletteCount > 256) return 0;
  if (h.Levels < 1 || h.Levels > 16) return 0;
  return 1;
}

// Success needs only a good header. When the tables are absent or break off, the image still opens
// with the levels read so far, and requests for a level without a table fail later.
int KvtWImage::OpenFile(std::unique_ptr<CFile> file, const std::u16string& path) {
  ClearCache();
  Reset();
  if (!file) return 0;
  WImageFileHeader h{};
  if (!ReadHeader(file.get(), h) || !TakeHeader(h, true)) return 0;
  std::u16string title;
  // Directory entry 0 is the title and entry 1 the tile tables. An image without a title gets an
  // empty one, so a title from an earlier open does not linger.
  if (h.Directory[0].count > 0) ReadFilePtrSString(file.get(), &h.Directory[0], title, 0, 0);
  SetTitle(title);
  const _FILEPTR_S& tables = h.Directory[1];
  if (tables.offset > 0 && tables.length > 0 && tables.count > 0 &&
      DocSeekBlock(file.get(), 0, tables.offset, static_cast<uint64_t>(tables.length))) {
    // A tables block of another level count is not this image's.
    if (tables.count == m_nLevels) ReadTileTables(file.get(), tables.count);
  }
  file->Seek(0, CFile::begin);
  // Ownership passes to the member only now; on the earlier failures the local pointer closes the
  // file on return.
  m_pFile = std::move(file);
  SetPathName(path);
  // The one-tile buffer of GetPixel is sized by its first read.
  m_PixelTile.clear();
  m_nPixelTile = -1;
  return 1;
}

// Unlike OpenFile, this fails when the tile tables cannot be read in full, and resets what the
// header had already set.
int KvtWImage::OpenNet(const std::u16string& path) {
  ClearCache();
  Reset();
  if (path.empty()) return 0;
  const NetRanges net = NetRangeServices();
  if (!net.open) return 0;
  std::unique_ptr<CFile> head(net.open(this, HxRangeName(path, 0, sizeof(WImageFileHeader)), kNetRangeFlags));
  WImageFileHeader h{};
  if (!head || !ReadHeader(head.get(), h) || !TakeHeader(h, false)) return 0;
  head.reset();
  const _FILEPTR_S& tables = h.Directory[1];
  std::unique_ptr<CFile> block;
  if (tables.offset > 0 && tables.length > 0 && tables.count == m_nLevels)
    block.reset(net.open(this, HxRangeName(path, static_cast<uint64_t>(tables.offset), static_cast<uint32_t>(tables.length)),
                         kNetRangeFlags));
  if (!block || !ReadTileTables(block.get(), tables.count)) {
    Reset();
    return 0;
  }
  SetPathName(path);
  return 1;
}

// ReadTileBytes calls this with m_lock held, so it must not take that lock. An image without a
// manager counts as local.
int KvtWImage::IsNetOwned() {
  if (!GetMgr()) return 0;
  const NetRanges net = NetRangeServices();
  return net.linked && net.linked(this) ? 1 : 0;
}

// Sizes and tile sizes have to be stored before the tile counts are worked out, since TilesAcross
// and TilesDown read the members. A width of 1000 with tiles of 256 gives 999 / 256 + 1 = 4
// across, and the header must say the same.
int KvtWImage::TakeHeader(const WImageFileHeader& h, bool background) {
  m_nWidth = h.Width;
  m_nHeight = h.Height;
  m_nBitCount = h.BitCount;
  m_nPalette = h.PaletteCount;
  std::memcpy(m_Palette, h.Palette, sizeof m_Palette);
  m_nTileWidth = h.TileWidth;
  m_nTileHeight = h.TileHeight;
  m_nLevels = h.Levels;
  m_nCompress = h.Compress;
  m_nCompress1 = h.Compress1;
  m_bCmyk = h.Cmyk;
  if (background) m_bBackground = h.Background;
  SetData(h.Frame);
  std::memcpy(m_LevelCodes, h.LevelCodes, sizeof m_LevelCodes);
  // The level-0 tile counts follow from the size; a header that says
  // otherwise is not a file this reader can index safely.
  m_nTilesX = TilesAcross(0);
  m_nTilesY = TilesDown(0);
  if (h.TilesX != m_nTilesX || h.TilesY != m_nTilesY) {
    Reset();
    return 0;
  }
  return 1;
}

// The block holds, level by level, a 32-bit count followed by that many entries. A 1000 x 1000
// image with tiles of 256 needs counts of 16, 4 and 1 for levels 0, 1 and 2. Levels read before a
// failure stay in m_Levels. Both callers make sure that count equals m_nLevels.
int KvtWImage::ReadTileTables(CFile* file, int count) {
  m_Levels.clear();
  for (int level = 0; level < count; ++level) {
    int32_t n = 0;
    if (!DocReadExact(file, &n, sizeof n)) return 0;
    // Every level has exactly the tiles its size gives.
    const int64_t expected = static_cast<int64_t>(TilesAcross(level)) * TilesDown(level);
    if (n <= 0 || n > 100000000 || n != expected) return 0;
    const uint64_t bytes = static_cast<uint64_t>(n) * sizeof(_FILEPTR_S);
    // Compared with what is left in the file before the vector is allocated, so a count the file
    // cannot back costs no memory.
    if (bytes > DocRemaining(file)) return 0;
    std::vector<_FILEPTR_S> table(static_cast<size_t>(n));
    if (!DocReadExact(file, table.data(), bytes)) return 0;
    m_Levels.push_back(std::move(table));
  }
  return 1;
}

// Lets go of the file only. Size, tables and cached tiles remain, so the image still counts as
// valid; tiles not in the cache are then sought over the network, or show as background if the
// project is not linked.
int KvtWImage::Close() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_pFile.reset();
  return 1;
}

// The low seven bits of a level code are its depth, with 0 meaning the image's own; the top bit
// marks grey. Code 0x84 is thus a 4-bit grey level. A result of 0 means the level cannot be used,
// and callers stop on it.
int KvtWImage::GetLevelBitCount(int level) const {
  if (level < 0 || level >= m_nLevels || level > 15) return 0;
  const int code = m_LevelCodes[level] & 0x7F;
  const int bits = code ? code : m_nBitCount;
  return IsBitCount(bits) ? bits : 0;
}

int KvtWImage::IsGreyLevel(int level) const {
  if (level < 0 || level >= m_nLevels || level > 15) return 0;
  return (m_LevelCodes[level] & 0x80) ? 1 : 0;
}

uint32_t KvtWImage::RawTileBytes(int level) const {
  return RowBytes(m_nTileWidth, GetLevelBitCount(level)) * static_cast<uint32_t>(m_nTileHeight);
}

// One-bit levels may have a compression code of their own, so the code depends on the level's
// depth and not on the image's.
int KvtWImage::TileCode(int level) const {
  return GetLevelBitCount(level) == 1 && m_nCompress1 != 0 ? m_nCompress1 : m_nCompress;
}

// Each halving of the scale goes one level further: 0.3 gives level 1, 0.25 gives level 2, and
// anything above 0.5 stays at 0. A level given in the flags is returned unchecked, so callers rely
// on GetLevelBitCount to refuse one that does not exist.
int KvtWImage::ChooseLevel(double scale, int flags) const {
  if (flags & kWImageLevelGiven) return flags & 0xF;
  int level = 0;
  double threshold = 0.5;
  while (level < m_nLevels - 1 && scale <= threshold) {
    ++level;
    threshold /= 2;
  }
  if (flags & kWImageEvenLevel) level &= ~1;
  return level;
}

// ---- cache ----------------------------------------------------------------------

int KvtWImage::GetCachedTiles() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return static_cast<int>(m_Cache.size());
}

void KvtWImage::ClearCache() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_Cache.clear();
  m_nCacheBytes = 0;
}

// The caller holds m_lock. Drops the least recently used tiles until the total falls below mark,
// but spares tiles stamped with the current request, so the total can stay above mark.
void KvtWImage::Evict(uint64_t mark) {
  std::vector<std::pair<uint32_t, int32_t>> old;
  for (const auto& [key, entry] : m_Cache)
    if (entry.stamp < m_nAccess) old.emplace_back(entry.stamp, key);
  // Pairs sort by stamp first, so the oldest go first. They are collected beforehand because
  // erasing inside the loop over the map would invalidate its iterator.
  std::sort(old.begin(), old.end());
  for (const auto& [stamp, key] : old) {
    if (m_nCacheBytes < mark) break;
    auto it = m_Cache.find(key);
    m_nCacheBytes -= static_cast<uint32_t>(it->second.data.size());
    m_Cache.erase(it);
  }
}

// With trim set the limit is respected; without it, as in prefetching, the tile is stored whatever
// the total. Returns 1 also when the key is already there, which happens when two threads read the
// same tile, and keeps the first copy.
int KvtWImage::CacheAdd(int key, const std::vector<uint8_t>& data, int trim) {
  std::lock_guard<std::mutex> hold(m_lock);
  if (trim && m_nCacheLimit == 0) return 0;
  if (m_Cache.count(key)) return 1;
  if (trim && static_cast<uint64_t>(m_nCacheBytes) + data.size() > m_nCacheLimit) {
    // If every cached tile belongs to the current request, nothing may be evicted and the new tile
    // is simply not cached; the caller still has its pixels.
    const bool any = std::any_of(m_Cache.begin(), m_Cache.end(),
                                 [&](const auto& e) { return e.second.stamp < m_nAccess; });
    if (!any) return 0;
    // Goes down to four fifths of the limit, so that the next few tiles fit without another
    // eviction. At the default limit of 67108864 bytes that is 53687091.
    Evict(static_cast<uint32_t>(m_nCacheLimit * 4u / 5u));
  }
  Cached& entry = m_Cache[key];
  entry.stamp = m_nAccess;
  entry.data = data;
  m_nCacheBytes += static_cast<uint32_t>(data.size());
  return 1;
}

// Copies the data out under the lock, so a later eviction cannot touch the caller's buffer. The
// new stamp protects the tile for the rest of the request.
int KvtWImage::CacheGet(int key, std::vector<uint8_t>& out) {
  std::lock_guard<std::mutex> hold(m_lock);
  auto it = m_Cache.find(key);
  if (it == m_Cache.end()) return 0;
  out = it->second.data;
  it->second.stamp = m_nAccess;
  return 1;
}

// Does not wait: when another thread has the lock, the cache stays over its limit until a later
// request trims it.
void KvtWImage::CacheTrim() {
  std::unique_lock<std::mutex> hold(m_lock, std::try_to_lock);
  if (!hold.owns_lock() || m_nCacheBytes <= m_nCacheLimit) return;
  Evict(m_nCacheLimit);
}

// ---- tiles ----------------------------------------------------------------------

void KvtWImage::FillBackground(std::vector<uint8_t>& buffer, int level) const {
  std::fill(buffer.begin(), buffer.end(), GetLevelBitCount(level) <= 8 ? m_bBackground : uint8_t{0xFF});
}

// All or nothing: size bytes or 0. With a local file the lock covers both seek and read, because
// threads share one file position. A network range is a stream of its own, so it is read after the
// lock is released.
int KvtWImage::ReadTileBytes(int64_t offset, uint8_t* buffer, uint32_t size) {
  if (offset < 0) return 0;
  std::unique_ptr<CFile> range;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_pFile) {
      if (!DocSeekBlock(m_pFile.get(), 0, offset, size)) return 0;
      return DocReadExact(m_pFile.get(), buffer, size) ? 1 : 0;
    }
    // Without a file: the range of a network-linked project's image, the
    // lock held only while it is opened.
    const std::u16string path(GetPathName());
    const NetRanges net = NetRangeServices();
    if (path.empty() || !IsNetOwned() || !net.open) return 0;
    range.reset(net.open(this, HxRangeName(path, static_cast<uint64_t>(offset), size), kNetRangeFlags));
  }
  return range && DocReadExact(range.get(), buffer, size) ? 1 : 0;
}

int KvtWImage::ReadTile(const _FILEPTR_S& entry, std::vector<uint8_t>& buffer, int code, int level) {
  const uint32_t raw = RawTileBytes(level);
  const uint32_t stored = static_cast<uint32_t>(entry.length);
  // A stored size above the raw one was never written: the tile shows background.
  if (entry.length <= 0 || stored > raw) return 0;
  buffer.resize(raw);
  // A stored size equal to the raw size means the tile was kept uncompressed, whatever the level's
  // code says. For 256 x 256 tiles at 8 bits that is exactly 65536 bytes.
  if (stored == raw) return ReadTileBytes(entry.offset, buffer.data(), stored);
  std::vector<uint8_t> bytes(stored);
  if (!ReadTileBytes(entry.offset, bytes.data(), stored)) return 0;
  return DecodeTile(bytes.data(), stored, buffer, code, level);
}

// Returns 1 with out holding exactly the raw tile size. On 0 out may hold a partial picture, so
// callers overwrite it with background.
int KvtWImage::DecodeTile(const uint8_t* bytes, uint32_t size, std::vector<uint8_t>& out, int code, int level) {
  const uint32_t raw = RawTileBytes(level);
  const int bits = GetLevelBitCount(level);
  out.assign(raw, 0);
  switch (code) {
    case 0:
    case 9: {
      int result = 0;
      const uint64_t n = HxDecompressToBuffer(bytes, size, out.data(), raw, nullptr, &result);
      if (result != 0 || n == 0) return 0;
      // Output shorter than a tile is accepted: the first n bytes stay and the rest becomes
      // background. With 60000 of 65536 bytes, the last 5536 are filled.
      out.resize(static_cast<size_t>(n));
      out.resize(raw, GetLevelBitCount(level) <= 8 ? m_bBackground : uint8_t{0xFF});
      return 1;
    }
    case 1:
    case 7:
    case 8: {
      // A picture of another size than the tile is refused before the
      // decoder sizes anything from it.
      int pw = 0, ph = 0;
      if (code == 8) {
        PNGINFO info{};
        if (GetPngInfoMemory(bytes, size, &info) != 0) return 0;
        pw = info.width, ph = info.height;
      } else {
        JpegInfo info{};
        if (GetJpegInfoFromMemory(bytes, size, &info) != 0) return 0;
        pw = info.width, ph = info.height;
      }
      if (pw != m_nTileWidth || ph != m_nTileHeight) return 0;
      RASTERDESC desc{};
      uint32_t transparency = 0;
      // The codecs answer RASTER_OK (0) on success.
      const bool ok = (code == 8 ? LoadPngFromMemory(bytes, size, &desc, &transparency, nullptr)
                                 : LoadJpegMemory(bytes, size, &desc)) == RASTER_OK;
      int done = 0;
      // Depth and row length must match as well as the size, because whole rows are copied into a
      // buffer sized for this level's tile.
      if (ok && desc.lpHeader && desc.lpHeader->biWidth == m_nTileWidth &&
          std::abs(desc.lpHeader->biHeight) == m_nTileHeight && desc.lpHeader->biBitCount == bits &&
          desc.nRowBytes == RowBytes(m_nTileWidth, bits)) {
        const uint32_t row = desc.nRowBytes;
        for (int y = 0; y < m_nTileHeight; ++y) {
          // Code 1 keeps the memory order of the bitmap; 7 and 8 show the tile upright.
          const BYTE* src = code == 1 ? desc.lpBits + static_cast<size_t>(y) * row : RasterRow(&desc, y);
          std::memcpy(out.data() + static_cast<size_t>(y) * row, src, row);
        }
        done = 1;
      }
      // Frees the decoded bitmap also when it was refused above, so a mismatch does not leak it.
      if (desc.lpHeader) RasterFreeImage(&desc);
      return done;
    }
    case 5: {
      if (bits != 1) return 0;
      HxMemFile mem(const_cast<uint8_t*>(bytes), size, 0, FALSE);
      int result = 0;
      const uint64_t n = HxG4DecodeBits(&mem, out.data(), m_nTileWidth, m_nTileHeight, nullptr, &result);
      return n > 0 ? 1 : 0;
    }
    default: return 0;
  }
}

// An index or level out of range leaves the buffer as it was. Background tiles are not cached, so
// a tile whose read failed is tried again at the next request.
void KvtWImage::GetTile(int index, int level, std::vector<uint8_t>& buffer) {
  if (level < 0 || level >= static_cast<int>(m_Levels.size())) return;
  const std::vector<_FILEPTR_S>& table = m_Levels[static_cast<size_t>(level)];
  if (index < 0 || index >= static_cast<int>(table.size())) return;
  const _FILEPTR_S& entry = table[static_cast<size_t>(index)];
  const int key = CacheKey(index, level);
  if (entry.length > 0) {
    if (CacheGet(key, buffer)) return;
    if (ReadTile(entry, buffer, TileCode(level), level)) {
      CacheAdd(key, buffer, 1);
      return;
    }
  }
  buffer.resize(RawTileBytes(level));
  FillBackground(buffer, level);
}

// Brings a tile into the cache without handing it out. The lock is released during the read, so
// another thread may add the same tile meanwhile; CacheAdd copes with that.
void KvtWImage::LoadTile(int index, int level) {
  if (level < 0 || level >= static_cast<int>(m_Levels.size())) return;
  const std::vector<_FILEPTR_S>& table = m_Levels[static_cast<size_t>(level)];
  if (index < 0 || index >= static_cast<int>(table.size())) return;
  const _FILEPTR_S& entry = table[static_cast<size_t>(index)];
  const int key = CacheKey(index, level);
  {
    std::lock_guard<std::mutex> hold(m_lock);
    if (entry.length <= 0 || m_Cache.count(key)) return;
  }
  std::vector<uint8_t> scratch;
  if (ReadTile(entry, scratch, TileCode(level), level)) CacheAdd(key, scratch, 0);
}

// ---- regions --------------------------------------------------------------------

namespace {

// Clamps an inclusive rectangle to the size; false when nothing is left.
bool Clamp(int& a1, int& a2, int size) {
  if (a1 < 0) a1 = 0;
  else if (a1 >= size || a1 >= a2) return false;
  if (a2 >= size) a2 = size - 1;
  return a1 <= a2;
}

}  // namespace

// Header, palette and rows lie in one block in that order, rows bottom-up. The rectangle is
// written back clamped in level-0 pixels, before it is scaled to the level; with kWImageNoClamp it
// is left untouched.
BITMAPINFOHEADER* KvtWImage::GetRegion(int rect[4], double scale, int flags, COLORREF colour) {
  if (!IsValid() || m_Levels.empty()) return nullptr;
  const int level = ChooseLevel(scale, flags);
  const int bits = GetLevelBitCount(level);
  if (bits == 0) return nullptr;
  int x1 = rect[0], y1 = rect[1], x2 = rect[2], y2 = rect[3];
  if (!(flags & kWImageNoClamp)) {
    if (!Clamp(x1, x2, m_nWidth) || !Clamp(y1, y2, m_nHeight)) return nullptr;
    rect[0] = x1, rect[1] = y1, rect[2] = x2, rect[3] = y2;
    x1 >>= level, y1 >>= level, x2 >>= level, y2 >>= level;
  } else {
    x1 /= 1 << level, y1 /= 1 << level, x2 /= 1 << level, y2 /= 1 << level;
  }
  // Worked out in 64 bits, since the corners of an unclamped rectangle can lie too far apart for
  // an int.
  const int64_t w = static_cast<int64_t>(x2) - x1 + 1, h = static_cast<int64_t>(y2) - y1 + 1;
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return nullptr;
  const bool grey = IsGreyLevel(level) != 0;
  const int n = bits > 8 ? 0 : (grey ? 1 << bits : m_nPalette);
  const uint64_t pixels = static_cast<uint64_t>(RowBytes(static_cast<int>(w), bits)) * static_cast<uint64_t>(h);
  if (!(flags & kWImageNoSizeLimit) && pixels > kRegionLimit) return nullptr;
  const uint64_t total = pixels + 4u * static_cast<uint64_t>(n) + sizeof(BITMAPINFOHEADER);

  // Locked only when the shared buffer is used, and then until the copy is finished. Requests with
  // kWImageCallerOwns do not wait for each other here.
  std::unique_lock<std::mutex> region(m_regionLock, std::defer_lock);
  BYTE* block = nullptr;
  if (flags & kWImageCallerOwns) {
    block = static_cast<BYTE*>(std::malloc(static_cast<size_t>(total)));
  } else {
    region.lock();
    try {
      // The shared buffer only grows, so a run of similar requests allocates once.
      if (m_RegionBuf.size() < total) m_RegionBuf.resize(static_cast<size_t>(total));
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    block = m_RegionBuf.data();
  }
  if (!block) return nullptr;
  auto* info = reinterpret_cast<BITMAPINFOHEADER*>(block);
  std::memset(info, 0, sizeof *info);
  info->biSize = sizeof *info;
  info->biWidth = static_cast<LONG>(w);
  info->biHeight = static_cast<LONG>(h);
  info->biPlanes = 1;
  info->biBitCount = static_cast<WORD>(bits);
  info->biSizeImage = static_cast<DWORD>(pixels);
  info->biClrUsed = static_cast<DWORD>(n);
  auto* palette = reinterpret_cast<RGBQUAD*>(block + sizeof *info);
  if (grey) {
    const int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    for (int i = 0; i < n; ++i) {
      // The ramp runs from the given colour at index 0 to white at the last. For black with 16
      // entries, index 5 becomes 255 * 5 / 15 = 85.
      auto ramp = [&](int c) { return static_cast<BYTE>(n > 1 ? c + (255 - c) * i / (n - 1) : 255); };
      palette[i] = RGBQUAD{ramp(b), ramp(g), ramp(r), 0};
    }
    if (n > 0) palette[n - 1] = RGBQUAD{255, 255, 255, 0};
  } else if (n > 0) {
    std::memcpy(palette, m_Palette, 4u * static_cast<size_t>(n));
  }
  BYTE* bitsPtr = block + sizeof *info + 4u * static_cast<size_t>(n);
  // Only an unclamped rectangle can reach beyond the level; a clamped one is covered by tiles
  // completely and needs no fill.
  if (flags & kWImageNoClamp) {
    BYTE fill = 0xFF;
    if (bits <= 8 && !grey) {
      int best = -1;
      fill = 0;
      for (int i = 0; i < n; ++i) {
        const int sum = palette[i].rgbBlue + palette[i].rgbGreen + palette[i].rgbRed;
        if (sum > best) best = sum, fill = static_cast<BYTE>(i);
      }
      if (best <= 0) fill = 0;
    }
    std::memset(bitsPtr, fill, static_cast<size_t>(pixels));
  }
  // The shared buffer belongs to the image, so only a block from malloc is freed on failure.
  if (!CopyLevelRect(info, x1, y1, level)) {
    if (flags & kWImageCallerOwns) std::free(block);
    return nullptr;
  }
  return info;
}

// x and y are the level pixel shown at the bitmap's top left corner. The bitmap's depth must equal
// the level's, as nothing is converted, and biClrUsed must give the actual number of palette
// entries, because the pixels are located by it.
int KvtWImage::CopyLevelRect(BITMAPINFOHEADER* dib, int x, int y, int level) {
  if (!IsValid() || !dib) return 0;
  const int bits = GetLevelBitCount(level);
  if (bits == 0 || dib->biBitCount != bits || level >= static_cast<int>(m_Levels.size())) return 0;
  // Starts a new stamp: tiles used from here on are safe from eviction until the next request.
  ++m_nAccess;
  const int tw = m_nTileWidth, th = m_nTileHeight;
  const int w = dib->biWidth, h = dib->biHeight;
  const int across = TilesAcross(level), down = TilesDown(level);
  const uint32_t tileRow = RowBytes(tw, bits);
  const uint32_t dibRow = RowBytes(w, bits);
  BYTE* pixels = reinterpret_cast<BYTE*>(dib) + dib->biSize + 4u * dib->biClrUsed;
  // Tile columns and rows as floor divisions, so that negative corners of
  // unclamped requests start outside the level.
  auto floorDiv = [](int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
  const int c1 = floorDiv(x, tw), c2 = floorDiv(x + w - 1, tw);
  const int r1 = floorDiv(y, th), r2 = floorDiv(y + h - 1, th);
  std::vector<uint8_t> tile;
  for (int r = std::max(r1, 0); r <= std::min(r2, down - 1); ++r) {
    for (int c = std::max(c1, 0); c <= std::min(c2, across - 1); ++c) {
      GetTile(r * across + c, level, tile);
      if (tile.size() < static_cast<size_t>(tileRow) * th) continue;
      // The tile's pixel (0, 0) lies at bitmap column c * tw - x, row r * th - y.
      const int dx0 = c * tw - x, dy0 = r * th - y;
      for (int ty = 0; ty < th; ++ty) {
        const int dy = dy0 + ty;
        if (dy < 0) continue;
        if (dy >= h) break;
        const BYTE* src = tile.data() + static_cast<size_t>(ty) * tileRow;
        // Tile rows run from the top and bitmap rows from the bottom, hence the flip.
        BYTE* dst = pixels + static_cast<size_t>(h - 1 - dy) * dibRow;
        const int tx0 = std::max(0, -dx0), tx1 = std::min(tw, w - dx0);
        if (tx0 >= tx1) continue;
        if (bits >= 8) {
          const int bpp = bits / 8;
          std::memcpy(dst + static_cast<size_t>(dx0 + tx0) * bpp, src + static_cast<size_t>(tx0) * bpp,
                      static_cast<size_t>(tx1 - tx0) * bpp);
        } else {
          const int per = 8 / bits, mask = (1 << bits) - 1;
          // Pixels below 8 bits go one by one, since source and target may sit at different places
          // in their bytes. Only the pixel's own bits are replaced, because its neighbours may
          // come from another tile. The leftmost pixel takes the highest bits.
          for (int tx = tx0; tx < tx1; ++tx) {
            const int dxp = dx0 + tx;
            const int v = (src[tx / per] >> ((per - 1 - tx % per) * bits)) & mask;
            const int shift = (per - 1 - dxp % per) * bits;
            BYTE& d = dst[dxp / per];
            d = static_cast<BYTE>((d & ~(mask << shift)) | (v << shift));
          }
        }
      }
    }
  }
  CacheTrim();
  return 1;
}

// Warms the cache for a later GetRegion with the same arguments; unlike there, rect is not
// changed. Tiles are added without regard to the limit, and the next CopyLevelRect trims the
// excess.
void KvtWImage::PrefetchRegion(int rect[4], double scale, int flags) {
  if (!IsValid()) return;
  const int level = ChooseLevel(scale, flags);
  if (GetLevelBitCount(level) == 0) return;
  int x1 = rect[0], y1 = rect[1], x2 = rect[2], y2 = rect[3];
  if (!Clamp(y1, y2, m_nHeight) || !Clamp(x1, x2, m_nWidth)) return;
  x1 >>= level, y1 >>= level, x2 >>= level, y2 >>= level;
  ++m_nAccess;
  const int across = TilesAcross(level), down = TilesDown(level);
  for (int r = y1 / m_nTileHeight; r <= y2 / m_nTileHeight && r < down; ++r)
    for (int c = x1 / m_nTileWidth; c <= x2 / m_nTileWidth && c < across; ++c) LoadTile(r * across + c, level);
}

// Works past the shared cache with a buffer of one tile, so neighbouring pixels cost one read.
// That buffer has no lock, so calls on one image must not overlap.
int32_t KvtWImage::GetPixel(int x, int y) {
  if (!IsValid() || x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight || m_Levels.empty()) return -1;
  const int tw = m_nTileWidth, th = m_nTileHeight, bits = GetLevelBitCount(0);
  // With tiles of 256 and 4 across, pixel (300, 600) is in column 1, row 2, which is tile 1 + 2 *
  // 4 = 9.
  const int index = x / tw + (y / th) * m_nTilesX;
  if (index >= static_cast<int>(m_Levels[0].size())) return -1;
  if (index != m_nPixelTile) {
    const _FILEPTR_S& entry = m_Levels[0][static_cast<size_t>(index)];
    if (entry.length <= 0 || !ReadTile(entry, m_PixelTile, TileCode(0), 0)) {
      m_PixelTile.resize(RawTileBytes(0));
      FillBackground(m_PixelTile, 0);
    }
    // Set for background too, so a tile that failed to read is not tried again until a pixel of
    // another tile has been asked for.
    m_nPixelTile = index;
  }
  const BYTE* row = m_PixelTile.data() + static_cast<size_t>(y % th) * RowBytes(tw, bits);
  const int col = x % tw;
  switch (bits) {
    case 1: return (row[col / 8] >> (7 - col % 8)) & 1;
    case 4: return (col % 2 == 0) ? row[col / 2] >> 4 : row[col / 2] & 0xF;
    case 8: return row[col];
    case 16: return row[col * 2] * 256 + row[col * 2 + 1];
    // The first stored byte ends up highest: bytes 10, 20, 30 give 660510. The 16-bit and 32-bit
    // cases follow the same order.
    case 24: return row[col * 3] * 65536 + row[col * 3 + 1] * 256 + row[col * 3 + 2];
    case 32:
      return static_cast<int32_t>((static_cast<uint32_t>(row[col * 4]) << 24) | (row[col * 4 + 1] << 16) |
                                  (row[col * 4 + 2] << 8) | row[col * 4 + 3]);
    default: return -1;
  }
}
