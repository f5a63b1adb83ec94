// KvtWImage: one tiled pyramid image file (".wnai"). Level 0 holds the full
// resolution, each further level half the width and height of the one
// before; every level is cut into tiles of one size, each stored on its own
// (zlib, JPEG, PNG, CCITT Group 4 or raw). A region request reads only the
// tiles it covers, through a cache of decoded tiles.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "coord/CoordInfo.h"
#include "doc/FilePtr.h"
#include "doc/KvtBase.h"
#include "platform/win/WinTypes.h"

class CFile;
class HxProgress;

#pragma pack(push, 4)
// The 3324-byte header at the start of the file.
struct WImageFileHeader {
  int32_t HeadSize;  // 3324
  int32_t Magic;     // kWImageMagic
  uint8_t Reserved8[8];
  int32_t Width;
  int32_t Height;
  int32_t BitCount;
  int32_t PaletteCount;
  int32_t TilesX;
  int32_t TilesY;
  int32_t TileWidth;
  int32_t TileHeight;
  int32_t Levels;
  uint8_t Compress;
  uint8_t Compress1;
  uint8_t Cmyk;
  uint8_t Reserved55;
  uint8_t Background;
  uint8_t Reserved57[7];
  _COORDINFO Frame;
  RGBQUAD Palette[256];
  uint8_t LevelCodes[16];
  uint8_t Reserved1796[1016];
  _FILEPTR_S Directory[32];
};
#pragma pack(pop)

static_assert(sizeof(WImageFileHeader) == 3324, "the tiled image header is 3324 bytes");
static_assert(offsetof(WImageFileHeader, Frame) == 64);
static_assert(offsetof(WImageFileHeader, Palette) == 756);
static_assert(offsetof(WImageFileHeader, LevelCodes) == 1780);
static_assert(offsetof(WImageFileHeader, Directory) == 2812);

constexpr int32_t kWImageMagic = 0x024B19BF;

// GetRegion flags.
enum : int {
  kWImageLevelGiven = 0x10,
  kWImageEvenLevel = 0x20,
  kWImageCallerOwns = 0x100,
  kWImageNoClamp = 0x200,
  kWImageNoSizeLimit = 0x400,
};

class KvtWImage : public KvtBase, public CoordInfo {
public:
  KvtWImage();
  ~KvtWImage() override;

  // 1 when the file is a tiled image whose header and tables pass the
  // checks; 0 (nothing held) otherwise. An image whose project (SetMgr) is
  // network-linked is opened over the project's data source instead.
  int Open(const std::u16string& path);
  // Over the project's data source in byte ranges: the header and the tile
  // tables now, each tile as it is read; no file is held, and the background
  // byte keeps its value (not the header's). 1 when both ranges were read.
  int OpenNet(const std::u16string& path);
  // The same over an open file (taken).
  int OpenFile(std::unique_ptr<CFile> file, const std::u16string& path);
  int Close();

  void SetCacheLimit(uint32_t bytes) { m_nCacheLimit = bytes; }
  uint32_t GetCacheLimit() const { return m_nCacheLimit; }
  uint32_t GetCacheBytes() const { return m_nCacheBytes; }
  int GetCachedTiles() const;
  void ClearCache();

  int GetWidth() const { return m_nWidth; }
  int GetHeight() const { return m_nHeight; }
  int GetBitCount() const { return m_nBitCount; }
  int GetPaletteCount() const { return m_nPalette; }
  const RGBQUAD* GetPalette() const { return m_Palette; }
  int GetCompress() const { return m_nCompress; }
  int GetTileWidth() const { return m_nTileWidth; }
  int GetTileHeight() const { return m_nTileHeight; }
  int GetLevelCount() const { return m_nLevels; }
  int GetBackground() const { return m_bBackground; }
  int GetCompression() const { return m_nCompress; }
  // The byte a tile nobody wrote is filled with.
  int GetFillIndex() const { return m_bBackground; }
  // The levels BuildPyramid builds (0 to 15; Create lowers it by the width).
  void SetLevelCount(int levels) { m_nBuildLevels = levels < 0 ? 0 : levels > 15 ? 15 : levels; }
  int GetBuildLevelCount() const { return m_nBuildLevels; }
  int IsCmyk() const { return m_bCmyk; }
  int IsValid() const { return m_nWidth != 0 && m_nHeight != 0; }
  int IsOpen() const { return m_pFile && IsValid(); }
  int GetLevelBitCount(int level) const;
  int IsGreyLevel(int level) const;
  // The level a scale (output pixels per level-0 pixel) reads from.
  int ChooseLevel(double scale, int flags) const;

  // A packed bitmap of the rectangle (level-0 pixels, inclusive, clamped in
  // place) at the level of the scale; null when it cannot be made. Without
  // kWImageCallerOwns the result stays valid until the next such call; with
  // it the caller frees it with free().
  BITMAPINFOHEADER* GetRegion(int rect[4], double scale, int flags, COLORREF colour);
  void PrefetchRegion(int rect[4], double scale, int flags);
  int CopyLevelRect(BITMAPINFOHEADER* dib, int x, int y, int level);
  // Value of one level-0 pixel; -1 on failure.
  int32_t GetPixel(int x, int y);

  // ---- descriptions, exports, georeference ----------------------------------
  int GetInfoHeader(BITMAPINFOHEADER& out) const;
  // Stored size of a tile (its offset written out); -2 for an invalid
  // image, -1 for a tile outside the level.
  int GetTileEntry(int column, int row, int level, int64_t& offset) const;
  int GetLevelTileCount(int level, int& across, int& down) const;
  // One tile as a packed bitmap (kWImageCallerOwns: freed by the caller
  // with free(); else valid until the next region or tile request); null
  // when none can be made. Tiles of codes 7 and 8 show upright.
  BITMAPINFOHEADER* GetTileDib(int column, int row, int level, int flags);
  // Level pixels from column x and row y counted from the level's bottom, w
  // by h, as a BMP file; written in strips of at most 64 MiB.
  int ExportBmp(const std::u16string& path, int x, int y, int w, int h, int level, HxProgress* progress);
  int ExportBmpToFile(CFile* file, int x, int y, int w, int h, int level, HxProgress* progress);
  // Rewrites the frame in the header of a tiled image file; 1 when done.
  static int WriteCoordInfo(const std::u16string& path, const _COORDINFO& frame);
  int PixelToWorld(const _FPOINT& pixel, _FPOINT& world) const;
  // Level-0 pixel positions and sheet millimetres, through world coordinates; 1 or 0.
  int PixelToMm(const _FPOINT& pixel, _FPOINT& mm) const;
  int MmToPixel(const _FPOINT& mm, _FPOINT& pixel) const;
  // The world (or sheet millimetre) length of n pixels at the image's centre
  // along x (alongX set) or y; the millimetre form also at the integer centre.
  int GetPixelWorldSize(int n, double& out, int alongX) const;
  int GetPixelMmSize(int n, double& out, int alongX, int integerCentre = 0) const;
  // Pixels per world unit at the centre of the bounds along x or y.
  int GetPixelsPerWorldUnit(double& out, int alongX) const;

  // ---- writing a new store ---------------------------------------------------
  // Starts a new store at path. flags bit 0 smooths the zoom-out levels of
  // 1-bit and palette images, bit 1 turns transparent pasting off; the tile
  // mask is null or one byte per level-0 tile, 0 giving the tile no slot. In
  // raw mode every slot is written with background now and level 0 stays
  // uncompressed until BuildPyramid; in direct mode (SetDirectWrite before
  // Create) tiles are compressed and appended as they are written. A palette
  // image gets white as its background entry (appended when missing and
  // there is room). 1 when the file is open for writing.
  int Create(const std::u16string& path, const _COORDINFO& frame, int width, int height, int bits, int paletteCount,
             const RGBQUAD* palette, int compression, int flags, const uint8_t* tileMask, HxProgress* progress);
  void SetFillIndex(int value) { m_bBackground = static_cast<uint8_t>(value); }
  void SetTileSize(int width, int height);
  void SetDirectWrite(int on) { m_bDirect = on ? 1 : 0; }
  int IsDirectWrite() const { return m_bDirect; }
  void SetWhiteTolerance(int steps) { m_nWhiteTolerance = steps < 0 ? 0 : steps; }
  void SetJpegQuality(int quality) { m_nJpegQuality = quality < 1 ? 1 : quality > 100 ? 100 : quality; }
  // 1 for palette indices pasting leaves as holes.
  int IsTransparentIndex(int index) const { return index >= 0 && index < 256 && m_bTransparent && m_Transparent[index]; }
  // Level-0 tile index (row-major from the top) from RawTileBytes(0) bytes,
  // rows from the top, compressed by the store's code (raw when that does not
  // make it smaller); 1 when stored, 0 when it could not be.
  int WriteTile(int index, const uint8_t* data);
  // The same at any level up to 15: a level above 0 holds the level-0 depth,
  // and the missing tables up to it are made empty. BuildPyramid computes
  // the further levels afresh; FinishWrite keeps the levels as written.
  int WriteLevelTile(int index, int level, const uint8_t* data);
  // A stored tile read and decoded past the cache; 1 when there was one.
  int ReadLevelTile(int index, int level, std::vector<uint8_t>& buffer);
  // Pastes a bitmap (its header, palette and bottom-up rows) into level 0
  // with its lower left pixel at x and y counted from the image's bottom;
  // the bit count must be the image's. 1 when done (also when stopped).
  int PutImage(const BITMAPINFOHEADER* header, const uint8_t* rows, int x, int y, HxProgress* progress);
  int PutPackedImage(const BITMAPINFOHEADER* packed, int x, int y, HxProgress* progress);
  // 24-bit images: lone pure-white pixels of level 0, along rows and then
  // columns, take the mean of their neighbours. 1 done, 0 otherwise.
  int FillWhiteSpecks();
  // A block of width x height pixels at 8, 16, 24 or 32 bits (rows from the
  // top, padded to 4 bytes; 8 bits in the image's palette) reduced by the
  // factor through the GDI+ layer into 24-bit rows from the top of width /
  // factor x height / factor: drawn by nearest neighbour, then redrawn by
  // high-quality bicubic two pixels in from every side. 1 done; 0 below 8
  // bits or when the drawing layer cannot draw it. The pyramid reduces by
  // its own rules and does not call it.
  int ReduceWithGdi(const uint8_t* block, int width, int height, int bits, int factor, uint8_t* out) const;
  // Finishes the store: packs and compresses level 0, builds the further
  // levels by 2 x 2 reduction (with smoothing, 1-bit images become 4-bit
  // grey at levels 1 and 2 and 8-bit grey from 3, palette images RGB),
  // leaves out tiles of nothing but the empty byte and writes the tables and
  // the header. The file stays open. 1 done; 0 on a stop or a write failure.
  int BuildPyramid(HxProgress* progress);
  // The same with the level count asked for and the smoothing given.
  int BuildPyramid(int levels, int smooth, HxProgress* progress);
  // The levels a store of the width gets when `asked` for (1 to 16): the
  // level L for which 64 x 2^L exceeds the width ends the count.
  static int PyramidLevelCount(int width, int asked);
  // Finishes a store not yet finished (with level 0 alone, or with the
  // levels written tile by tile), closes it and opens it again for reading.
  // 1 when done.
  int FinishWrite();
  // Closes a store being written and removes its file.
  void Discard();
  int WorldToPixel(const _FPOINT& world, _FPOINT& pixel) const;
  // The nearest integer pixel, halves away from zero; 1 or 0.
  int WorldToPixel(const _FPOINT& world, _LPOINT& pixel) const;
  int WorldToPixel(const _FPOINT& world, int32_t& px, int32_t& py) const;

  // Level geometry.
  static int LevelSize(int size, int level) { return (size - 1) / (1 << level) + 1; }
  int TilesAcross(int level) const { return (LevelSize(m_nWidth, level) - 1) / m_nTileWidth + 1; }
  int TilesDown(int level) const { return (LevelSize(m_nHeight, level) - 1) / m_nTileHeight + 1; }
  uint32_t RawTileBytes(int level) const;

private:
  int ReadHeader(CFile* file, WImageFileHeader& h);
  // Takes over what the checked header says; 0 (reset) when its tile counts
  // are not the ones its size gives.
  int TakeHeader(const WImageFileHeader& h, bool background);
  // Whether the owning project reads its files over a network data source.
  int IsNetOwned();
  int ReadTileTables(CFile* file, int count);
  int TileCode(int level) const;
  // The tile into the buffer (sized to the raw tile), from the cache, the
  // file, or background.
  void GetTile(int index, int level, std::vector<uint8_t>& buffer);
  void LoadTile(int index, int level);
  int ReadTile(const _FILEPTR_S& entry, std::vector<uint8_t>& buffer, int code, int level);
  int ReadTileBytes(int64_t offset, uint8_t* buffer, uint32_t size);
  int DecodeTile(const uint8_t* bytes, uint32_t size, std::vector<uint8_t>& out, int code, int level);
  void FillBackground(std::vector<uint8_t>& buffer, int level) const;
  int CacheKey(int index, int level) const { return index + m_nTilesX * m_nTilesY * level; }
  int CacheAdd(int key, const std::vector<uint8_t>& data, int trim);
  int CacheGet(int key, std::vector<uint8_t>& out);
  void CacheTrim();
  void Evict(uint64_t mark);
  void Reset();

  struct Cached {
    uint32_t stamp = 0;
    std::vector<uint8_t> data;
  };

  // One pyramid tile from a block of 2 x 2 tiles of the level below at `bits`;
  // *code gets the new level's code.
  int ReduceBlock(const uint8_t* block, int bits, int smooth, int level, uint8_t* out, int* code) const;

  int CreateFile(const std::u16string& path, const uint8_t* tileMask, HxProgress* progress);
  int WriteHeaderAt0(int levels);
  int WriteTablesAndTitle();
  // Stores bytes for a tile in place when they fit its room, else at the end.
  void StoreTile(int level, int index, const uint8_t* bytes, uint32_t size, uint32_t raw);
  // Empty tables (and the level-0 depth) for the levels up to `level`; 1 when they exist.
  int AddWrittenLevels(int level);
  // Finishes a store whose further levels the caller wrote: tables and header as they stand.
  int WriteWrittenLevels();
  // 1 with the compressed bytes in out; 0 when the code cannot make them smaller.
  int EncodeTile(const uint8_t* data, uint32_t size, std::vector<uint8_t>& out, int code, int levelCode) const;
  int CodeForBits(int bits) const { return bits == 1 && m_nCompress1 != 0 ? m_nCompress1 : m_nCompress; }
  // Source columns sx1..sx2 and rows sy1..sy2 (counted from the source's
  // top) onto the tile from its pixel (tx, ty).
  void PasteRect(const BITMAPINFOHEADER* header, const uint8_t* rows, uint8_t* tile, int sx1, int sy1, int sx2,
                 int sy2, int tx, int ty, int lastLevelColumn) const;
  int NearWhite(const uint8_t* bgr) const;
  // A level-0 tile for rewriting: its stored pixels over background; 0 when
  // the tile has no slot (raw mode).
  int TakeTileForRewrite(int index, std::vector<uint8_t>& tile);
  int PutTileBack(int index, const std::vector<uint8_t>& tile);
  // Drops a rewritten tile from the caches (the lock held).
  void ForgetTile(int index, int level);
  int PackLevel0(HxProgress* progress, uint64_t& cursor);
  int PackDirectLevel0(HxProgress* progress, uint64_t& cursor);
  // The tiles of a level at columns c0..c1-1 and rows r0..r1-1 into one block.
  void AssembleQuad(int level, int c0, int r0, int c1, int r1, uint8_t* block);

  std::unique_ptr<CFile> m_pFile;
  int m_nWidth = 0;
  int m_nHeight = 0;
  int m_nBitCount = 0;
  int m_nPalette = 0;
  int m_nTilesX = 0;
  int m_nTilesY = 0;
  int m_nLevels = 8;
  int m_nCompress = 0;
  int m_nCompress1 = 5;
  uint8_t m_bBackground = 255;
  RGBQUAD m_Palette[256] = {};
  std::vector<uint8_t> m_RegionBuf;
  int m_bCmyk = 0;
  uint32_t m_nAccess = 0;
  uint32_t m_nCacheBytes = 0;
  uint32_t m_nCacheLimit = 0x4000000;
  std::map<int32_t, Cached> m_Cache;
  int m_nTileWidth = 256;
  int m_nTileHeight = 256;
  std::vector<std::vector<_FILEPTR_S>> m_Levels;
  uint8_t m_LevelCodes[16] = {};
  // Guards the cache and the file position.
  mutable std::mutex m_lock;
  // Serialises region requests that share the region buffer.
  std::mutex m_regionLock;
  int m_nPixelTile = -1;
  std::vector<uint8_t> m_PixelTile;
  int m_bWriting = 0;
  int m_bFinished = 0;
  std::u16string m_WritePath;
  // Builder settings.
  int m_nBuildLevels = 8;
  int m_bSmooth = 1;
  int m_bTransparent = 1;
  uint8_t m_Transparent[256] = {};
  int m_bDirect = 0;
  int m_nWhiteTolerance = 0;
  int m_nJpegQuality = 90;
  // Bytes each level-0 tile may take at its offset before it moves to the end.
  std::vector<uint32_t> m_Room;
  // Title and tile-table entries of the header's block directory.
  _FILEPTR_S m_Directory[2] = {};
};
