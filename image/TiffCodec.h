// The codec library's own TIFF codec on packed DIBs: one page of a TIFF file
// into an image, and an image into a new file or onto the end of an existing
// one. libtiff is not involved. Pages count from 1; -1 means the first page.
#pragma once
#include "coord/GeoRef.h"
#include "image/RasterDesc.h"
#include "image/RasterIo.h"
#include "image/RasterProgress.h"
#include "image/TiffDirectory.h"

class CoordInfo;

// Compression indices through which the loader reports a file's compression
// and the writer takes the one to use.
enum TiffCompressionIndex : int {
  TIFF_INDEX_NONE = 0,
  TIFF_INDEX_LZW = 1,
  TIFF_INDEX_PACKBITS = 2,
  TIFF_INDEX_MH = 3,
  TIFF_INDEX_T4 = 4,
  TIFF_INDEX_T6 = 5,
};
constexpr int kTiffCmykFlag = 0x200;  // reported CMYK page, or 32-bit pixels to write as CMYK
constexpr int kTiffRgbOrderFlag = 0x100;  // 24/32-bit pixels already in red, green, blue order

// compressionIndex, dpi and geo may be null. JPEG compression 7 in strips
// gives -998 (no image) so the caller can try another decoder.
int LoadTiffFromFile(const char16_t* path, RASTERDESC* desc, RasterProgress progress, int* compressionIndex, int* dpi,
                     int page, GeoRefInfo* geo);
// As LoadTiffFromFile, keeping bit counts above 16 as the file's own and
// decoding JPEG compression 7 strips.
int LoadTiffFromFileChecked(const char16_t* path, RASTERDESC* desc, RasterProgress progress, int* compressionIndex,
                            int* dpi, int page, GeoRefInfo* geo);
// The same from a stream (a memory source of known length, for instance).
int LoadTiffFromStream(RasterStream* file, RASTERDESC* desc, RasterProgress progress, int* compressionIndex, int* dpi,
                       int page, GeoRefInfo* geo, bool checked);
// Reads the page into the region of an existing image (no palette step).
int LoadTiffIntoDesc(const char16_t* path, RASTERDESC* desc, int page);
// Header of the page: size 40, width, height, planes 1, bit count.
int GetTiffInfo(const char16_t* path, BITMAPINFOHEADER* header, int* dpi, int page, GeoRefInfo* geo, int* flags);

// Saves: flags bits 0-7 the compression index, plus the two flags above. page
// -1 writes a new file; 0 or above appends a page to the file at path (or
// writes a new one when there is none). coord (optional) adds the GeoTIFF
// tags. The citation text is not written; noData (optional) is written as
// GDAL's no-data tag. 0 or a negative code.
int SaveTiffToFile(const char16_t* path, const BITMAPINFOHEADER* dib, RasterProgress progress, int flags, int dpi,
                   int page, const CoordInfo* coord, int planeParams, const char16_t* citation,
                   const char16_t* pageName, const char* noData = nullptr);
int SaveTiffDesc(const char16_t* path, RASTERDESC* desc, RasterProgress progress, int flags, int dpi, int page,
                 const CoordInfo* coord, int planeParams, const char16_t* citation, const char16_t* pageName,
                 const char* noData = nullptr);
int SaveTiffToFileNoText(const char16_t* path, const BITMAPINFOHEADER* dib, RasterProgress progress, int flags,
                         int dpi, int page, const CoordInfo* coord, int planeParams);
