// Writing a new tiled image store: the header is reserved, level-0 tiles are
// appended as they come, and the tile tables and the header are written when
// the store is finished.
#include <cstring>
#include <filesystem>
#include <system_error>

#include "doc/BlockFile.h"
#include "image/KvtWImage.h"
#include "util/HxFileBase.h"
#include "util/HxOpenFile.h"

namespace {

constexpr int kNewTile = 256;
constexpr int kMaxNewSide = 1 << 20;

bool NewBitCount(int bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

}  // namespace

int KvtWImage::Create(const std::u16string& path, const _COORDINFO& frame, int width, int height, int bits,
                      int paletteCount, const RGBQUAD* palette, int compression, int /*options*/,
                      const void* /*extra*/, HxProgress* /*progress*/) {
  Close();
  ClearCache();
  Reset();
  if (path.empty() || width < 1 || height < 1 || width > kMaxNewSide || height > kMaxNewSide) return 0;
  if (!NewBitCount(bits) || paletteCount < 0 || paletteCount > 256) return 0;
  std::unique_ptr<CFile> file(HxOpenWriteFile(path.c_str()));
  if (!file) return 0;
  m_nWidth = width;
  m_nHeight = height;
  m_nBitCount = bits;
  m_nPalette = paletteCount;
  std::memset(m_Palette, 0, sizeof m_Palette);
  if (palette && paletteCount > 0) std::memcpy(m_Palette, palette, sizeof(RGBQUAD) * static_cast<size_t>(paletteCount));
  m_nTileWidth = m_nTileHeight = kNewTile;
  m_nLevels = 1;
  m_nCompress = compression & 0xFF;
  m_nCompress1 = 0;
  m_bCmyk = 0;
  std::memset(m_LevelCodes, 0, sizeof m_LevelCodes);
  SetData(frame);
  m_nTilesX = TilesAcross(0);
  m_nTilesY = TilesDown(0);
  m_Levels.assign(1, std::vector<_FILEPTR_S>(static_cast<size_t>(m_nTilesX) * m_nTilesY));
  try {
    // The header is reserved now and written when the store is finished.
    const WImageFileHeader blank{};
    file->Write(&blank, sizeof blank);
  } catch (...) {
    Reset();
    return 0;
  }
  m_pFile = std::move(file);
  m_bWriting = 1;
  m_WritePath = path;
  SetPathName(path);
  return 1;
}

int KvtWImage::WriteTile(int index, const uint8_t* data) {
  std::lock_guard<std::mutex> hold(m_lock);
  if (!m_bWriting || !m_pFile || !data || m_Levels.empty()) return 0;
  if (index < 0 || index >= static_cast<int>(m_Levels[0].size())) return 0;
  const uint32_t raw = RawTileBytes(0);
  try {
    const uint64_t at = m_pFile->SeekToEnd();
    m_pFile->Write(data, raw);
    // Raw tiles are read back as they are whatever the compression code.
    m_Levels[0][static_cast<size_t>(index)] = _FILEPTR_S{static_cast<int32_t>(raw), 1, static_cast<int64_t>(at)};
  } catch (...) {
    return 0;
  }
  return 1;
}

int KvtWImage::FinishWrite() {
  if (!m_bWriting || !m_pFile) return 0;
  std::unique_ptr<CFile> file = std::move(m_pFile);
  m_bWriting = 0;
  try {
    const uint64_t tables = file->SeekToEnd();
    uint64_t bytes = 0;
    for (const std::vector<_FILEPTR_S>& table : m_Levels) {
      const int32_t n = static_cast<int32_t>(table.size());
      file->Write(&n, sizeof n);
      file->Write(table.data(), static_cast<unsigned>(table.size() * sizeof(_FILEPTR_S)));
      bytes += sizeof n + table.size() * sizeof(_FILEPTR_S);
    }
    WImageFileHeader h{};
    h.HeadSize = sizeof h;
    h.Magic = kWImageMagic;
    h.Width = m_nWidth;
    h.Height = m_nHeight;
    h.BitCount = m_nBitCount;
    h.PaletteCount = m_nPalette;
    h.TilesX = m_nTilesX;
    h.TilesY = m_nTilesY;
    h.TileWidth = m_nTileWidth;
    h.TileHeight = m_nTileHeight;
    h.Levels = static_cast<int32_t>(m_Levels.size());
    h.Compress = static_cast<uint8_t>(m_nCompress);
    h.Compress1 = 0;
    h.Background = m_bBackground;
    h.Frame = GetCoordInfo();
    std::memcpy(h.LevelCodes, m_LevelCodes, sizeof h.LevelCodes);
    std::memcpy(h.Palette, m_Palette, sizeof h.Palette);
    h.Directory[1] = _FILEPTR_S{static_cast<int32_t>(bytes), static_cast<int32_t>(m_Levels.size()),
                                static_cast<int64_t>(tables)};
    file->SeekToBegin();
    file->Write(&h, sizeof h);
    file->Close();
  } catch (...) {
    Discard();
    return 0;
  }
  file.reset();
  // Read back as any store, so what was written is what the store shows.
  const std::u16string path = m_WritePath;
  m_WritePath.clear();
  return Open(path);
}

void KvtWImage::Discard() {
  Close();
  m_bWriting = 0;
  if (!m_WritePath.empty()) {
    std::error_code ec;
    std::filesystem::remove(std::filesystem::path(m_WritePath), ec);
    m_WritePath.clear();
  }
  ClearCache();
  Reset();
}
