// The picture hooks of the document XML code, served by the codec library:
// style pictures beside a document's XML are read by their extension and
// written as PNG, or as group 4 TIFF when they have 1 bit per pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "doc/XmlPictures.h"

// RasterLoadPicture and RasterSavePicture as the document picture hooks of
// the service record (EngineServices::Pictures); they live as long as the process.
const KvtPictureHooks& RasterPictureHooks();

// The picture file as packed DIB bytes (header, palette, rows): every
// extension the codec library loads, and 1-bit TIFF files while no TIFF
// decoder is registered. False when it cannot be loaded, and (logged) when
// its header says it is larger than RasterSmallPictureMaxSide on a side.
// The largest side of a style or label picture (a legend's and a pattern's
// pictures beside a document, an HTML label's pictures): "SvApp"
// "StylePictureMaxSide", default 4096.
int RasterSmallPictureMaxSide();
bool RasterLoadPicture(const std::u16string& path, std::vector<uint8_t>& dib);
// Writes the packed DIB to the path by its extension: ".tif"/".tiff" as 1-bit
// group 4 TIFF, anything else as PNG. False for bytes that are not a whole
// uncompressed DIB, or when the file cannot be written (then no file is left).
bool RasterSavePicture(const uint8_t* dib, size_t size, const std::u16string& path);
