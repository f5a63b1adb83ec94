// The TIFF codec's directory reader: the 8-byte header, the walk along the
// chain of image file directories and the tags the codec honours. Classic
// TIFF only (version 42), both byte orders. Every call keeps its state in a
// TiffState of its own; offsets and counts read from the file are checked
// against the file's size before anything is allocated for them.
#pragma once
#include "coord/GeoRef.h"
#include "image/RasterDesc.h"
#include "image/RasterIo.h"

#include <cstdint>
#include <string>
#include <vector>

// The values of one directory.
struct TiffImageInfo {
  int32_t byteOrder = 0;
  int32_t width = 0;
  int32_t height = 0;         // cut to kRasterMaxCoord
  int32_t bitsPerSample = 1;  // the first BitsPerSample value
  int32_t compression = 1;
  int32_t samples = 1;
  int32_t photometric = 1;
  int32_t planar = 1;
  int32_t pixelSize = 0;      // 1, 4, 8, 24 or the sample bits of one wide sample
  int32_t sampleFormat = 0;
  int32_t extraSamples = 0;
};

// Result codes of the TIFF codec beyond the library's own.
constexpr int kTiffEFormat = -6;     // bad file structure
constexpr int kTiffERuns = -44;      // more colour changes than a row can hold
constexpr int kTiffENoPage = -51;    // the page is not in the file
constexpr int kTiffETryOther = -998; // JPEG strips left to another decoder

// Working state of one call of the codec.
struct TiffState {
  RasterStream* file = nullptr;
  int64_t fileSize = 0;
  bool bigEndian = false;
  int pixelBits = 1;  // 1st BitsPerSample, 24 for (x, x, 8), 32 for (x, x, 8, x)
  // Strips as found in the directory, then loaded by TiffLoadStripTable.
  uint32_t stripPos = 0, stripType = 0, stripCount = 0;
  uint32_t countsPos = 0, countsType = 0;
  bool hasCounts = false;
  std::vector<uint32_t> stripOffsets, stripCounts;
  uint32_t rowsPerStrip = 0;
  // Tiles.
  bool tiled = false;
  uint32_t tileWidth = 0, tileLength = 0;
  std::vector<uint32_t> tileOffsets, tileCounts;
  // Colour map values (16-bit words) and their count.
  uint32_t colorMapPos = 0, colorMapCount = 0;
  uint32_t xResolution = 72, yResolution = 72, resolutionUnit = 2;
  uint32_t predictor = 1, fillOrder = 1, t4Options = 0, t6Options = 0;
  bool photometricPresent = false;
  // PageNumber: the entry's position in the file, its first value, presence.
  int64_t pageNumberPos = 0;
  uint32_t pageNumber = 0;
  bool hasPageNumber = false;
  uint32_t jpegOffset = 0, jpegTablesOffset = 0, jpegTablesCount = 0;
  // Position of this directory's next-IFD field and the offset in it.
  int64_t nextFieldPos = 0;
  uint32_t nextIfd = 0;
  std::u16string pageName;
  std::string software;
  GeoRefInfo geo;
  // GeoKey directory values (SHORT) and GeoDoubleParams, read as far as their tags reach.
  std::vector<uint32_t> geoKeys;
  std::vector<double> geoDoubles;
};

// Reads the header from the start of state->file; 0 or -6.
int TiffReadHeader(TiffState* state, uint32_t* firstIfd);
// Reads the directory at the file's position; 0, -6 or -14.
int TiffReadDirectory(TiffState* state, TiffImageInfo* info);
// Walks from the header to page (1-based, -1 the first); the page's values
// stay in state. 0, -6, -14 or -51. A chain that comes back to a directory
// already read ends the walk with -6.
int TiffSeekPageIn(TiffState* state, TiffImageInfo* info, int page, int* pagesSeen = nullptr);
// The same on a file: 0, -4, -6, -14 or -51; the file is closed again.
int TiffSeekPage(const char16_t* path, TiffImageInfo* info, int page);
int GetTiffPageCount(const char16_t* path, int* count);
int TiffCountPagesIn(RasterStream* file, int* count);
// Palette of 256 entries from the page's ColorMap: the number of colours
// read, 0 when the page has none usable, -4. capacity bounds the entries filled.
int ReadTiffColorMap(const char16_t* path, RGBQUAD* palette, int page, int capacity = 256);
// The colour map of the first page.
int ReadTiffColorMapFirst(const char16_t* path, RGBQUAD* palette);
int ReadTiffColorMapIn(TiffState* state, const TiffImageInfo& info, RGBQUAD* palette, int capacity);
// Loads the strip offsets and byte counts of the directory; 0, -6 or -14.
int TiffLoadStripTable(TiffState* state);
// count values of a TIFF type at pos, widened to 32 bits (DOUBLE values are
// not widened: use TiffReadDoubles); false when they lie beyond the file.
bool TiffReadValues(TiffState* state, int64_t pos, int type, uint32_t count, std::vector<uint32_t>* out);
bool TiffReadDoubles(TiffState* state, int64_t pos, uint32_t count, std::vector<double>* out);
// Reads n bytes at pos; false when they do not all lie in the file.
bool TiffReadAt(TiffState* state, int64_t pos, void* buffer, uint32_t n);
uint16_t TiffSwap16(TiffState* state, uint16_t v);
uint32_t TiffSwap32(TiffState* state, uint32_t v);
