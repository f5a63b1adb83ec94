// Writing a new tiled image store: the file is created in its raw layout
// (a background slot for every level-0 tile) or, in direct mode, as header
// and tables with the tiles appended as they are written; BuildPyramid
// (KvtWImagePyramid.cpp) packs it into the finished layout.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "doc/BlockFile.h"
#include "image/KvtWImage.h"
#include "util/HxFile.h"
#include "util/HxFileBase.h"
#include "util/HxOpenFile.h"
#include "util/HxProgress.h"

namespace {

constexpr int kMaxNewSide = 1 << 20;
constexpr uint32_t kHeaderBytes = sizeof(WImageFileHeader);

bool NewBitCount(int bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

int Brightness(const RGBQUAD& q) { return 11 * q.rgbBlue + 59 * q.rgbGreen + 30 * q.rgbRed; }

void RemoveFile(const std::u16string& path) {
  std::error_code ec;
  std::filesystem::remove(std::filesystem::path(path), ec);
}

}  // namespace

void KvtWImage::SetTileSize(int width, int height) {
  m_nTileWidth = std::clamp(width, 16, 4096);
  m_nTileHeight = std::clamp(height, 16, 4096);
}

int KvtWImage::Create(const std::u16string& path, const _COORDINFO& frame, int width, int height, int bits,
                      int paletteCount, const RGBQUAD* palette, int compression, int flags, const uint8_t* tileMask,
                      HxProgress* progress) {
  Close();
  ClearCache();
  Reset();
  if (path.empty() || width < 1 || height < 1 || width > kMaxNewSide || height > kMaxNewSide) return 0;
  if (!NewBitCount(bits) || paletteCount < 0) return 0;
  m_bSmooth = flags & 1;
  m_bTransparent = (flags & 2) ? 0 : 1;
  m_nCompress = compression & 0xFF;
  m_nCompress1 = m_nCompress == 2 ? 2 : 5;
  m_nWidth = width;
  m_nHeight = height;
  m_nBitCount = bits;
  m_nPalette = palette ? std::min(paletteCount, 256) : 0;
  m_bBackground = 255;
  m_bCmyk = 0;
  std::memset(m_Palette, 0, sizeof m_Palette);
  std::memset(m_Transparent, 0, sizeof m_Transparent);
  std::memset(m_LevelCodes, 0, sizeof m_LevelCodes);
  if (bits == 1) {
    // Bit 1 is always the lighter colour (PutImage inverts darker-one sources).
    m_nPalette = 2;
    m_Palette[0] = RGBQUAD{0, 0, 0, 0};
    m_Palette[1] = RGBQUAD{255, 255, 255, 0};
  } else if (m_nPalette > 0) {
    std::memcpy(m_Palette, palette, sizeof(RGBQUAD) * static_cast<size_t>(m_nPalette));
    int white = -1;
    for (int i = 0; i < m_nPalette && white < 0; ++i)
      if (m_Palette[i].rgbBlue == 255 && m_Palette[i].rgbGreen == 255 && m_Palette[i].rgbRed == 255) white = i;
    if (white < 0 && bits <= 8 && m_nPalette < (1 << bits)) {
      white = m_nPalette++;
      m_Palette[white] = RGBQUAD{255, 255, 255, 0};
    }
    int index = white;
    if (index < 0) {
      index = 0;
      for (int i = 1; i < m_nPalette; ++i)
        if (Brightness(m_Palette[i]) > Brightness(m_Palette[index])) index = i;
    }
    m_bBackground = static_cast<uint8_t>(index);
    if (white < 0) m_bTransparent = 0;
    if (m_bTransparent) {
      const RGBQUAD& b = m_Palette[index];
      for (int i = 0; i < m_nPalette; ++i)
        if (m_Palette[i].rgbBlue == b.rgbBlue && m_Palette[i].rgbGreen == b.rgbGreen && m_Palette[i].rgbRed == b.rgbRed)
          m_Transparent[i] = 1;
      if (bits == 4) m_bBackground = static_cast<uint8_t>(index * 17);
    }
  }
  SetData(frame);
  m_nTilesX = TilesAcross(0);
  m_nTilesY = TilesDown(0);
  m_nPixelTile = -1;
  m_PixelTile.clear();
  return CreateFile(path, tileMask, progress);
}

int KvtWImage::WriteHeaderAt0(int levels) {
  WImageFileHeader h{};
  h.HeadSize = kHeaderBytes;
  h.Magic = kWImageMagic;
  h.Width = m_nWidth;
  h.Height = m_nHeight;
  h.BitCount = m_nBitCount;
  h.PaletteCount = m_nPalette;
  h.TilesX = m_nTilesX;
  h.TilesY = m_nTilesY;
  h.TileWidth = m_nTileWidth;
  h.TileHeight = m_nTileHeight;
  h.Levels = levels;
  h.Compress = static_cast<uint8_t>(m_nCompress);
  h.Compress1 = static_cast<uint8_t>(m_nCompress1);
  h.Cmyk = static_cast<uint8_t>(m_bCmyk ? 1 : 0);
  h.Background = m_bBackground;
  h.Frame = GetCoordInfo();
  std::memcpy(h.Palette, m_Palette, sizeof h.Palette);
  std::memcpy(h.LevelCodes, m_LevelCodes, sizeof h.LevelCodes);
  h.Directory[0] = m_Directory[0];
  h.Directory[1] = m_Directory[1];
  m_pFile->SeekToBegin();
  m_pFile->Write(&h, sizeof h);
  return 1;
}

int KvtWImage::WriteTablesAndTitle() {
  m_Directory[0] = _FILEPTR_S{};
  const std::u16string title = GetTitle();
  if (!title.empty()) WriteFilePtrSString(m_pFile.get(), &m_Directory[0], title, 0, 0);
  const uint64_t start = m_pFile->GetPosition();
  uint64_t bytes = 0;
  for (const std::vector<_FILEPTR_S>& table : m_Levels) {
    const int32_t n = static_cast<int32_t>(table.size());
    m_pFile->Write(&n, sizeof n);
    if (!table.empty()) m_pFile->Write(table.data(), static_cast<unsigned>(table.size() * sizeof(_FILEPTR_S)));
    bytes += sizeof n + table.size() * sizeof(_FILEPTR_S);
  }
  m_Directory[1] = _FILEPTR_S{static_cast<int32_t>(bytes), static_cast<int32_t>(m_Levels.size()),
                              static_cast<int64_t>(start)};
  return 1;
}

int KvtWImage::CreateFile(const std::u16string& path, const uint8_t* tileMask, HxProgress* progress) {
  std::unique_ptr<CFile> file(HxCreateHxFile(path.c_str(), 2));
  if (!file) return 0;
  SetPathName(path);
  m_nBuildLevels = std::min(m_nBuildLevels, PyramidLevelCount(m_nWidth, 16));
  // Until the store is finished it holds level 0 alone, and its header says so.
  m_nLevels = 1;
  m_LevelCodes[0] = static_cast<uint8_t>(m_nBitCount);
  const size_t tiles = static_cast<size_t>(m_nTilesX) * m_nTilesY;
  m_Levels.assign(1, std::vector<_FILEPTR_S>(tiles));
  m_Room.assign(tiles, 0);
  std::memset(m_Directory, 0, sizeof m_Directory);
  m_pFile = std::move(file);
  m_bWriting = 1;
  m_bFinished = 0;
  m_WritePath = path;
  const uint32_t raw = RawTileBytes(0);
  try {
    WriteHeaderAt0(1);
    if (!m_bDirect) {
      // Every slot holds a background tile until it is written.
      uint64_t end = kHeaderBytes;
      for (size_t i = 0; i < tiles; ++i) {
        if (tileMask && !tileMask[i]) continue;
        m_Levels[0][i] = _FILEPTR_S{static_cast<int32_t>(raw), static_cast<int32_t>(raw), static_cast<int64_t>(end)};
        m_Room[i] = raw;
        end += raw;
      }
      // A file system that cannot hold the slots refuses the seek before any is written.
      if (!HxFileCheckSeekRange(m_pFile.get(), end)) {
        Discard();
        return 0;
      }
      std::vector<uint8_t> blank(raw, m_bBackground);
      if (m_nBitCount == 32)
        for (uint32_t k = 3; k < raw; k += 4) blank[k] = 0;
      const unsigned mask = HxProgress::GetStepMask(static_cast<unsigned>(tiles));
      uint64_t at = kHeaderBytes;
      for (size_t i = 0; at < end; ++i, at += raw) {
        if (progress && (i & mask) == 1 && progress->SetValue(static_cast<double>(at) / end)) {
          Discard();
          return 0;
        }
        m_pFile->Write(blank.data(), raw);
      }
    }
    WriteTablesAndTitle();
    WriteHeaderAt0(1);
    m_pFile->Flush();
  } catch (...) {
    Discard();
    return 0;
  }
  return 1;
}

void KvtWImage::StoreTile(int level, int index, const uint8_t* bytes, uint32_t size, uint32_t raw) {
  _FILEPTR_S& entry = m_Levels[static_cast<size_t>(level)][static_cast<size_t>(index)];
  // Level 0 keeps the largest room a tile had; further levels reuse the old stored size.
  uint32_t further = static_cast<uint32_t>(std::max(entry.length, 0));
  uint32_t& room = level == 0 ? m_Room[static_cast<size_t>(index)] : further;
  uint64_t at;
  if (entry.offset > 0 && room >= size) {
    at = static_cast<uint64_t>(entry.offset);
    m_pFile->Seek(static_cast<int64_t>(at), CFile::begin);
  } else {
    at = m_pFile->SeekToEnd();
    room = size;
  }
  m_pFile->Write(bytes, size);
  entry = _FILEPTR_S{static_cast<int32_t>(size), static_cast<int32_t>(raw), static_cast<int64_t>(at)};
}

int KvtWImage::AddWrittenLevels(int level) {
  if (level < 1 || level > 15) return level == 0;
  if (static_cast<int>(m_Levels.size()) > level) return 1;
  // Levels written by the caller hold the level-0 depth; those skipped on the
  // way show background until their tiles come.
  for (int l = static_cast<int>(m_Levels.size()); l <= level; ++l) {
    m_Levels.emplace_back(static_cast<size_t>(TilesAcross(l)) * TilesDown(l));
    m_LevelCodes[l] = static_cast<uint8_t>(m_nBitCount);
  }
  m_nLevels = level + 1;
  return 1;
}

void KvtWImage::ForgetTile(int index, int level) {
  // What was cached of a rewritten tile is stale.
  auto it = m_Cache.find(CacheKey(index, level));
  if (it != m_Cache.end()) {
    m_nCacheBytes -= static_cast<uint32_t>(it->second.data.size());
    m_Cache.erase(it);
  }
  if (level == 0 && m_nPixelTile == index) m_nPixelTile = -1;
}

int KvtWImage::WriteTile(int index, const uint8_t* data) { return WriteLevelTile(index, 0, data); }

int KvtWImage::WriteLevelTile(int index, int level, const uint8_t* data) {
  if (!m_bWriting || m_bFinished || !m_pFile || !data || m_Levels.empty()) return 0;
  if (level < 0 || level > 15 || index < 0) return 0;
  // A level above 0 must lie inside the level's geometry before any table is made for it.
  if (index >= TilesAcross(level) * TilesDown(level)) return 0;
  std::lock_guard<std::mutex> hold(m_lock);
  if (!AddWrittenLevels(level)) return 0;
  const int bits = GetLevelBitCount(level);
  const uint32_t raw = RawTileBytes(level);
  std::vector<uint8_t> packed;
  const int compressed = EncodeTile(data, raw, packed, CodeForBits(bits), m_LevelCodes[level]);
  try {
    if (compressed) StoreTile(level, index, packed.data(), static_cast<uint32_t>(packed.size()), raw);
    else StoreTile(level, index, data, raw, raw);
  } catch (...) {
    return 0;
  }
  ForgetTile(index, level);
  // Stored raw or compressed, the tile is written: callers check for failure.
  return 1;
}

int KvtWImage::ReadLevelTile(int index, int level, std::vector<uint8_t>& buffer) {
  if (level < 0 || level >= static_cast<int>(m_Levels.size())) return 0;
  const std::vector<_FILEPTR_S>& table = m_Levels[static_cast<size_t>(level)];
  if (index < 0 || index >= static_cast<int>(table.size())) return 0;
  const _FILEPTR_S& entry = table[static_cast<size_t>(index)];
  if (entry.length <= 0) return 0;
  return ReadTile(entry, buffer, TileCode(level), level);
}

int KvtWImage::FinishWrite() {
  if (!m_bWriting || !m_pFile) return 0;
  // Levels the caller wrote tile by tile are kept as they lie; otherwise
  // level 0 is packed alone.
  if (!m_bFinished && !(m_Levels.size() > 1 ? WriteWrittenLevels() : BuildPyramid(1, m_bSmooth, nullptr))) {
    Discard();
    return 0;
  }
  try {
    m_pFile->Close();
  } catch (...) {
    Discard();
    return 0;
  }
  m_pFile.reset();
  m_bWriting = 0;
  // Read back as any store, so what was written is what the store shows.
  const std::u16string path = m_WritePath;
  m_WritePath.clear();
  return Open(path);
}

int KvtWImage::WriteWrittenLevels() {
  try {
    m_pFile->SeekToEnd();
    WriteTablesAndTitle();
    WriteHeaderAt0(m_nLevels);
    m_pFile->Flush();
  } catch (...) {
    return 0;
  }
  m_bFinished = 1;
  return 1;
}

void KvtWImage::Discard() {
  Close();
  m_bWriting = 0;
  m_bFinished = 0;
  if (!m_WritePath.empty()) {
    RemoveFile(m_WritePath);
    m_WritePath.clear();
  }
  ClearCache();
  Reset();
}
