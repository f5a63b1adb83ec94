// The PNG encoder's pictures in a new global block (a Windows-style memory
// handle: GlobalLock, GlobalSize, GlobalFree), for callers that hand such
// blocks on. Thin wrappers over the byte entries of image/PngCodec.h, which
// everything else uses.
#pragma once

#include "image/RasterDesc.h"
#include "image/RasterProgress.h"

#include <cstdint>

// The bytes SavePngToBytes gives, in a new block the caller frees; *block is
// null after any failure past the descriptor's check.
int SavePngToMemory(void** block, const BITMAPINFOHEADER* dib, int option, uint32_t transparency,
                    RasterProgress progress);
// The bytes SavePngDescToBytes gives for the descriptor's region.
int SavePngDescToMemory(void** block, RASTERDESC* desc, int option, uint32_t transparency);
// The bytes SavePngDescFlagsToBytes gives (the writer's flag word and the
// transparency colour given directly), in a new block.
int SavePngDescFlagsToMemory(void** block, RASTERDESC* desc, int option, uint32_t flags, const uint32_t* colour);
