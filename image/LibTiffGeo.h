// GeoTIFF tags through libtiff: the six GeoTIFF fields merged into a handle,
// the georeference of a directory read into a GeoRefInfo, and the tags and
// key directory of a GeoTiffCrsInfo written into the current directory.
#pragma once
#include "coord/GeoRef.h"

typedef struct tiff TIFF;

// Merges the GeoTIFF field definitions; nothing for a null handle.
void RegisterGeoTiffTags(TIFF* tif);
// libtiff's open (LibTiffOpen) with the GeoTIFF fields registered.
TIFF* OpenTiffFile(const char16_t* path, const char* mode);
// The georeference of the current directory; 0 when either is null, else 1.
int ReadGeoTiffInfo(TIFF* tif, GeoRefInfo* record);
// Software "KVT(scale)", PageName, the raster-to-model tags and the key
// directory with its parameters. 1 written, 0 without a handle or a frame.
int WriteGeoTiffKeys(TIFF* tif, const GeoTiffCrsInfo* description, int width, int height);
