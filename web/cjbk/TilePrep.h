// Tile preparation: palette tiles widened to 24 bits (or to 32 bits with
// alpha where the PNG declared a transparent colour), the converted tile
// written back over its cache file; and the look of the document (grey,
// brightness, fade towards white) applied to a copy at draw time.
#pragma once

#include <cstdint>
#include <string>

#include "web/cjbk/TileCache.h"

// The DIB to use from now on: the argument when nothing changed, else a new
// one. With a path the new image replaces the file (saved in the format of
// the extension, by a whole-file rename).
TileDib ConvertTileDib(TileDib dib, const char16_t* path, const char16_t* extension, uint32_t key);
int FadeChannel(int c, int f);
// Called just before a converted tile is written.
void TileSaveHook(const std::u16string& path);
