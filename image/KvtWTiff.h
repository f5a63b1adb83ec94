// KvtWTiff: a TIFF or GeoTIFF file through libtiff, each directory one level
// of an image pyramid (level 1 the first directory). Reads whole levels into
// a KvtImage, windows of level-0 pixels at a scale for the image catalogues,
// and writes images as striped directories with their GeoTIFF tags. Its
// CoordInfo base is the frame of level 0.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "coord/CoordInfo.h"
#include "coord/GeoRef.h"
#include "doc/KvtBase.h"
#include "platform/win/WinTypes.h"

class FsSafeSave;
class HxProgress;
class KvtImage;
class KvtMgr;
typedef struct tiff TIFF;

// Answers whether a project is network-linked (a linked project opens no
// TIFF files); provided by the project library (EngineServices::TiffNetLinked).
using KvtWTiffNetLinkedHook = int (*)(const KvtMgr* mgr);

// WriteImage flag: pixels are numbers, not colours (elevation grids).
constexpr unsigned kWTiffNumberSamples = 0x100;
// With kWTiffNumberSamples: 32-bit numbers are signed integers, not floats.
constexpr unsigned kWTiffIntegerSamples = 0x200;

class KvtWTiff : public KvtBase, public CoordInfo {
public:
  // Size of one directory; the tile values are kept as read.
  struct Level {
    uint32_t width = 0, height = 0, tileWidth = 0, tileHeight = 0;
  };

  KvtWTiff();
  ~KvtWTiff() override;
  KvtWTiff(const KvtWTiff&) = delete;
  KvtWTiff& operator=(const KvtWTiff&) = delete;

  // ---- reading -------------------------------------------------------------
  // Opens the file for reading: the number of levels, 0 on failure.
  int OpenRead(const std::u16string& path);
  // Reads one level (1 = the first directory; 0 the current one) into the
  // image with its palette, resolution, frame and compression word. 1 read
  // (a damaged strip leaves the rest white), 0 failed or stopped.
  int ReadImage(KvtImage& image, int level, GeoRefInfo* georefOut, HxProgress* progress);
  // A new image of the level, or null.
  KvtImage* ReadNewImage(int level, GeoRefInfo* georefOut, HxProgress* progress);
  // The window (level-0 pixels, right and bottom exclusive) at the scale, from
  // the smallest level that still serves it: a packed DIB the caller frees
  // with free(), or null.
  BITMAPINFOHEADER* ReadWindow(const RECT* window, double scale, int reserved = 0);
  // The region of the handle's current directory sampled to outWidth x
  // outHeight (nearest rows and columns): a packed DIB or null.
  BITMAPINFOHEADER* ReadRegion(TIFF* tif, const RECT* region, int outWidth, int outHeight);

  bool GetDibHeader(BITMAPINFOHEADER* out) const;
  int IsCmyk() const { return m_nCompress & 0x200; }
  int IsTiled() const;
  int IsBigTiff() const { return m_bBigTiff; }
  // Whether OpenRead found a frame (GeoTIFF tags or a world file).
  int HasGeoRef() const { return m_bGeoRef; }
  int GetResolution() const { return m_nResolution; }
  int GetCompressWord() const { return m_nCompress; }
  const std::vector<Level>& Levels() const { return m_Levels; }
  TIFF* Handle() const { return m_pTiff; }
  // Depth reduction applied after every read: 0 off, 1 high bytes, 2 stretched.
  void SetDepthReduction(int mode) { m_nReduceMode = mode; }

  // ---- writing -------------------------------------------------------------
  // Creates the file (under a temporary name beside it until Close puts it
  // in place): flags bit 2 (4) a BigTIFF. 1 open, 0 failed.
  int OpenWrite(const std::u16string& path, int flags);
  // Writes the image as a directory (page > 0: NewSubfileType 2, PageNumber
  // (page, pageCount), directory ended now). flags bit 0: plane frames as a
  // user-defined Transverse Mercator; kWTiffNumberSamples: a 16 or 32-bit
  // image holds one number a pixel (signed 16-bit integers, 32-bit floats,
  // or with kWTiffIntegerSamples signed 32-bit integers).
  // 1 written, 0 without a handle or image, -1 when a row cannot be written.
  int WriteImage(const KvtImage* image, int page, unsigned pageCount, unsigned flags);
  // Flushes and closes; a written file replaces its target now unless a row
  // failed. 1, or 0 when nothing was open or the file could not be put in place.
  int Close();

  // ---- tiled pyramid writing ---------------------------------------------------
  // Creates the target of width x height x bits (palette of `colours`) and a
  // temporary level store filled with the background. flags: bit 1 (2)
  // transparency off, bit 2 (4) BigTIFF, bits 4 to 11 the level count (0:
  // automatic levels halving down to one tile). 1 ready, 0 the file cannot be
  // created, -1 no level store.
  int OpenWriteTiled(const std::u16string& path, const _COORDINFO* frame, int width, int height, int bits,
                     int colours, const RGBQUAD* palette, int compressionWord, unsigned flags);
  // The level store's blocks, level by level, filled with the fill byte; 0 stopped.
  int InitLevelStore(int levels, HxProgress* progress);
  // Paints a DIB of the target's depth into a level's block, its lower left
  // pixel at (x, y) from the level's lower left; transparent pixels (the fill
  // colour, near white, alpha 0) leave the block. 1 painted, 0 refused.
  int PutImage(const BITMAPINFOHEADER* dib, int x, int y, int level);
  int PutImageBits(const BITMAPINFOHEADER* dib, const BYTE* pixels, int x, int y, int level);
  // Writes every level as a tiled directory ("Fixup Level %d" to the
  // progress object); maps give a TIFF compression and a page name per level.
  // 1 written, -1 stopped, 0 without a store or handle.
  int WriteTiledLevels(const std::map<int, int>* compression, const std::map<int, std::u16string>* names,
                       HxProgress* progress);

private:
  void ClearLevels() { m_Levels.clear(); }
  struct TiledLevel;
  int WriteOneLevel(int level, int count, const std::map<int, int>* compression,
                    const std::map<int, std::u16string>* names, TiledLevel& previous, HxProgress* progress);
  bool StoreRead(uint64_t at, void* data, size_t size) const;
  bool StoreWrite(uint64_t at, const void* data, size_t size) const;

  std::u16string m_strPath;
  BITMAPINFOHEADER m_DibHeader{};
  RGBQUAD m_Palette[256] = {};
  int m_nResolution = 72;
  int m_nCompress = 0;
  std::vector<Level> m_Levels;
  TIFF* m_pTiff = nullptr;
  std::unique_ptr<GeoRefInfo> m_pGeoRef;
  int m_nReduceMode = 0;
  int m_bBigTiff = 0;
  int m_bGeoRef = 0;
  int m_bWriting = 0;
  int m_bWriteFailed = 0;
  std::unique_ptr<FsSafeSave> m_pSave;
  // Tiled writing.
  int m_bTransparent = 1;
  BYTE m_nFillByte = 255;
  int m_nTileWidth = 256, m_nTileHeight = 256;
  int m_nTilesAcross = 0, m_nTilesDown = 0;
  BYTE m_TransparentIndex[256] = {};
  int m_bSmoothing = 1;
  int m_nNearWhite = 0;
  int m_nFlagLevels = 0;
  int m_nTiledCompress = -1;
  std::vector<uint64_t> m_LevelOffsets;
  uint64_t m_nStoreEnd = 0;
  int m_nStoreFd = -1;
};

// Whether a palette entry is pure black or pure white.
bool IsBlackOrWhite(const RGBQUAD* entry);
// Luma of a less that of b ((117 blue + 601 green + 306 red) >> 10); below 0: a is darker.
int LumaDifference(const RGBQUAD* a, const RGBQUAD* b);

// Loads a TIFF level into the image through a KvtWTiff (level 0 the first
// directory); 1 read, 0 failed. The image's BigTIFF flag follows the file.
int LoadTiffImage(const std::u16string& path, KvtImage* image, GeoRefInfo* georefOut, int level,
                  HxProgress* progress);
// The same as a new image, or null.
KvtImage* LoadTiffFile(const std::u16string& path, GeoRefInfo* georefOut, int level, HxProgress* progress);

// Reduces a packed DIB in place: 16 bits to 8-bit grey (stretch: by the
// image's largest sample, else the high byte) giving 1; 48 and 64 bits to
// 24 and 32 bits (high bytes) giving 2; other depths 0. The block may move:
// *dib receives it.
int TiffReduceDibDepth(BITMAPINFOHEADER** dib, int stretch);

// TIFF Compression tag value as the program's compression word (5 -> 1,
// 32773 -> 2, 2 -> 3, 3 -> 4, 4 -> 5, others 0).
int TiffCompressionWord(int compression);
