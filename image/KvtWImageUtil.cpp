// Descriptions of a tiled image and its tiles, BMP export of level pixels,
// the frame rewritten in place, and pixel positions in world coordinates.
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <cstring>
#include <memory>
#include <vector>

#include "doc/BlockFile.h"
#include "image/KvtWImage.h"
#include "util/HxFile.h"
#include "util/HxFileBase.h"
#include "util/HxOpenFile.h"
#include "util/HxProgress.h"

int KvtWImage::GetInfoHeader(BITMAPINFOHEADER& out) const {
  std::memset(&out, 0, sizeof out);
  out.biSize = sizeof out;
  out.biWidth = m_nWidth;
  out.biHeight = m_nHeight;
  out.biPlanes = 1;
  out.biBitCount = static_cast<WORD>(m_nBitCount);
  out.biClrUsed = static_cast<DWORD>(m_nPalette);
  return 1;
}

int KvtWImage::GetTileEntry(int column, int row, int level, int64_t& offset) const {
  offset = 0;
  if (!IsValid()) return -2;
  if (level < 0 || level >= static_cast<int>(m_Levels.size())) return -1;
  if (column < 0 || row < 0 || column >= TilesAcross(level) || row >= TilesDown(level)) return -1;
  const std::vector<_FILEPTR_S>& table = m_Levels[static_cast<size_t>(level)];
  const size_t index = static_cast<size_t>(row) * static_cast<size_t>(TilesAcross(level)) + static_cast<size_t>(column);
  if (index >= table.size()) return -1;
  offset = table[index].offset;
  return table[index].length;
}

int KvtWImage::GetLevelTileCount(int level, int& across, int& down) const {
  if (!IsValid()) return -2;
  across = TilesAcross(level);
  down = TilesDown(level);
  return 1;
}

BITMAPINFOHEADER* KvtWImage::GetTileDib(int column, int row, int level, int flags) {
  const int bits = GetLevelBitCount(level);
  if (!IsValid() || bits == 0 || column < 0 || row < 0 || column >= TilesAcross(level) || row >= TilesDown(level))
    return nullptr;
  const bool grey = IsGreyLevel(level) != 0;
  const int n = bits > 8 ? 0 : (grey ? 1 << bits : m_nPalette);
  const uint32_t raw = RawTileBytes(level);
  const size_t total = sizeof(BITMAPINFOHEADER) + 4u * static_cast<size_t>(n) + raw;
  std::vector<uint8_t> tile(raw);
  GetTile(column + row * TilesAcross(level), level, tile);
  if (tile.size() < raw) return nullptr;
  std::unique_lock<std::mutex> region(m_regionLock, std::defer_lock);
  BYTE* block = nullptr;
  if (flags & kWImageCallerOwns) {
    block = static_cast<BYTE*>(std::malloc(total));
  } else {
    region.lock();
    if (m_RegionBuf.size() < total) m_RegionBuf.resize(total);
    block = m_RegionBuf.data();
  }
  if (!block) return nullptr;
  auto* info = reinterpret_cast<BITMAPINFOHEADER*>(block);
  std::memset(info, 0, sizeof *info);
  info->biSize = sizeof *info;
  info->biWidth = m_nTileWidth;
  info->biHeight = m_nTileHeight;
  info->biPlanes = 1;
  info->biBitCount = static_cast<WORD>(bits);
  info->biSizeImage = raw;
  info->biClrUsed = static_cast<DWORD>(n);
  auto* palette = reinterpret_cast<RGBQUAD*>(block + sizeof *info);
  for (int i = 0; i < n; ++i) {
    const BYTE v = static_cast<BYTE>(n > 1 ? 255 * i / (n - 1) : 255);
    palette[i] = grey ? RGBQUAD{v, v, v, 0} : m_Palette[i];
  }
  BYTE* pixels = block + sizeof *info + 4u * static_cast<size_t>(n);
  const bool upright = m_nCompress == 8 || (m_nCompress == 7 && bits == 24);
  const uint32_t rowBytes = raw / static_cast<uint32_t>(m_nTileHeight);
  for (int y = 0; y < m_nTileHeight; ++y) {
    const int from = upright ? m_nTileHeight - 1 - y : y;
    std::memcpy(pixels + static_cast<size_t>(y) * rowBytes, tile.data() + static_cast<size_t>(from) * rowBytes,
                rowBytes);
  }
  return info;
}

int KvtWImage::ExportBmp(const std::u16string& path, int x, int y, int w, int h, int level, HxProgress* progress) {
  if (!IsValid()) return 0;
  std::unique_ptr<CFile> file(HxOpenWriteFile(path.c_str()));
  if (!file) return 0;
  int done = 0;
  try {
    done = ExportBmpToFile(file.get(), x, y, w, h, level, progress);
    file->Close();
  } catch (const CFileException&) {
    done = 0;
  }
  return done;
}

int KvtWImage::ExportBmpToFile(CFile* file, int x, int y, int w, int h, int level, HxProgress* progress) {
  const int bits = GetLevelBitCount(level);
  if (!IsValid() || !file || bits == 0 || w <= 0 || h <= 0) return 0;
  const bool grey = IsGreyLevel(level) != 0;
  const int n = bits > 8 ? 0 : (grey ? 1 << bits : m_nPalette);
  const uint32_t row = static_cast<uint32_t>(((static_cast<uint64_t>(w) * bits + 31) / 32) * 4);
  const uint64_t image = static_cast<uint64_t>(row) * static_cast<uint64_t>(h);
  // The strip bitmap: header, palette, up to 64 MiB of rows.
  const int strip = static_cast<int>(std::min<uint64_t>((0x4000000u - 1) / row + 1, static_cast<uint64_t>(h)));
  std::vector<uint8_t> block(sizeof(BITMAPINFOHEADER) + 4u * static_cast<size_t>(n) +
                             static_cast<size_t>(row) * static_cast<size_t>(strip));
  auto* info = reinterpret_cast<BITMAPINFOHEADER*>(block.data());
  info->biSize = sizeof *info;
  info->biWidth = w;
  info->biHeight = strip;
  info->biPlanes = 1;
  info->biBitCount = static_cast<WORD>(bits);
  info->biSizeImage = static_cast<DWORD>(image);
  info->biClrUsed = static_cast<DWORD>(n);
  auto* palette = reinterpret_cast<RGBQUAD*>(block.data() + sizeof *info);
  for (int i = 0; i < n; ++i) {
    if (grey) {
      const BYTE v = static_cast<BYTE>(n > 1 ? 255 * i / (n - 1) : 255);
      palette[i] = RGBQUAD{v, v, v, 0};
    } else {
      palette[i] = m_Palette[i];
    }
  }
  if (grey && n > 0) palette[n - 1] = RGBQUAD{255, 255, 255, 0};

  // The 14-byte file header, little-endian: "BM", file size, two zero
  // words, the offset of the pixels.
  uint8_t head[14] = {'B', 'M'};
  const uint32_t fileSize = static_cast<uint32_t>(image + 4u * static_cast<uint64_t>(n) + 54);
  const uint32_t offBits = static_cast<uint32_t>(40 + 4 * n + 14);
  std::memcpy(head + 2, &fileSize, 4);
  std::memcpy(head + 10, &offBits, 4);
  file->Write(head, sizeof head);
  BITMAPINFOHEADER written = *info;
  written.biHeight = h;
  file->Write(&written, sizeof written);
  if (n) file->Write(palette, static_cast<unsigned>(4 * n));

  const int levelHeight = LevelSize(m_nHeight, level);
  uint8_t* pixels = block.data() + sizeof *info + 4u * static_cast<size_t>(n);
  for (int done = 0; done < h; done += strip) {
    if (progress) progress->Step(done, h);
    const int lines = std::min(strip, h - done);
    info->biHeight = lines;
    CopyLevelRect(info, x, levelHeight - y - done - lines, level);
    file->Write(pixels, static_cast<unsigned>(static_cast<uint64_t>(row) * static_cast<uint64_t>(lines)));
  }
  return 1;
}

int KvtWImage::WriteCoordInfo(const std::u16string& path, const _COORDINFO& frame) {
  HxFile file;
  if (!file.Open(path.c_str(), CFile::modeReadWrite | CFile::shareDenyWrite | CFile::typeBinary)) return 0;
  WImageFileHeader h{};
  int done = 0;
  try {
    if (DocReadExact(&file, &h, sizeof h) && h.HeadSize == static_cast<int32_t>(sizeof h) && h.Magic == kWImageMagic) {
      h.Frame = frame;
      file.Seek(0, CFile::begin);
      file.Write(&h, sizeof h);
      done = 1;
    }
    file.Close();
  } catch (const CFileException&) {
    done = 0;
  }
  return done;
}

int KvtWImage::PixelToWorld(const _FPOINT& pixel, _FPOINT& world) const {
  if (!IsValid()) return 0;
  _FRECT b;
  GetBounds(b);
  const double fx = pixel.x / m_nWidth, fy = pixel.y / m_nHeight;
  world.x = (1 - fx) * b.x1 + fx * b.x2;
  world.y = fy * b.y1 + (1 - fy) * b.y2;
  return 1;
}

int KvtWImage::WorldToPixel(const _FPOINT& world, _FPOINT& pixel) const {
  if (!IsValid()) return 0;
  _FRECT b;
  GetBounds(b);
  if (b.x2 == b.x1 || b.y2 == b.y1) return 0;
  pixel.x = (world.x - b.x1) / (b.x2 - b.x1) * m_nWidth;
  pixel.y = (1 - (world.y - b.y1) / (b.y2 - b.y1)) * m_nHeight;
  return 1;
}

int KvtWImage::WorldToPixel(const _FPOINT& world, _LPOINT& pixel) const {
  return WorldToPixel(world, pixel.x, pixel.y);
}

int KvtWImage::WorldToPixel(const _FPOINT& world, int32_t& px, int32_t& py) const {
  _FPOINT exact;
  if (!WorldToPixel(world, exact)) return 0;
  px = HxRound(exact.x);
  py = HxRound(exact.y);
  return 1;
}
