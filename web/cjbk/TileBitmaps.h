// The bitmap helpers of the tile drawing: a crop of a packed DIB enlarged by
// a whole factor with a one-pixel bleed around its content (pieces drawn
// side by side then leave no white seam), the PNG pictures compiled into the
// program ("IMAGEPNG" resources such as the blank tile), and the one-URL GET
// into an open file of the tile schemes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/win/WinTypes.h"

class HxFile;

// Source rectangle (x, y, w, h) of `dib` enlarged f times into a new packed
// DIB of (w*f) x (h*f) with the source's depth and colour table (malloc'ed;
// the caller frees it). Outside pixels take the lighter value of the depth;
// 8- and 24-bit content bleeds one pixel into its white surround. Null for
// an impossible size, a rectangle wholly outside the source or an output
// above 1 GiB. `bits`: the source's pixel rows when they do not follow its
// colour table.
BITMAPINFOHEADER* CropScaleTileDib(int x, int y, int w, int h, int f, const BITMAPINFOHEADER* dib,
                                   const BYTE* bits = nullptr);

// The "IMAGEPNG" resource of that name decoded (malloc'ed, the caller frees
// it): the resource modules from the last added, then the program's own
// table, which holds the tile pictures. Null when none holds it or it does
// not decode.
BITMAPINFOHEADER* LoadPngResource(const char16_t* name);
// Adds the tile pictures ("BLANKTILE") to the program's resources, once.
void RegisterTilePictures();
// The name the tile schemes load their blank tile by ("BLANKTILE"); tests
// point it at a missing name to paint without the picture.
const char16_t* BlankTileName();
void SetBlankTileName(const char16_t* name);
// The blank tile of BlankTileName() as a 24-bit DIB ready to draw; null
// when no resource module holds it.
std::shared_ptr<BITMAPINFOHEADER> LoadBlankTile();

// GET of an http or https URL into the open file: the HTTP status (the body
// is written only for 200), 0 for a URL that does not parse or another
// scheme (nothing sent), -1 when the transfer failed (also a body above
// "CJBK" "MaxTileKB"). The file stays open; *bytes is set to 0 first and to
// the bytes written on success.
int _HttpRead(const std::u16string& url, HxFile* file, int64_t* bytes = nullptr);
