// Windows of JPEG 2000 files (".jp2" boxes or a bare ".j2k" codestream)
// decoded through OpenJPEG at a reduced resolution, the codestream's own
// resolution levels serving zoom factors of one half and below.
#pragma once

#include "platform/win/WinTypes.h"

// The window (level-0 pixels, inclusive; clamped in place to the image) at
// the zoom factor (1 full resolution, 0.5 half ...; factors above 1 read at
// full resolution) as a packed DIB (malloc'ed; the caller frees it): 8-bit
// grey for one component, else 24-bit from the first three. Null for a file
// that does not decode, an empty window or a window above 256 MiB of output.
BITMAPINFOHEADER* LoadJp2Region(const char16_t* path, RECT* rect, double factor);
// The size of the image; 0 when the file's header does not read.
int Jp2ImageSize(const char16_t* path, int* width, int* height);
// The whole picture at full resolution, as a project loads an image file (a
// packed DIB as above). Null as above, and for a picture whose decoding alone
// would pass "KvtImageImpl" "MaxJp2WholeMB" of samples (256 MB by default, about 64
// million: 8,192 x 8,192 in grey, 4,729 x 4,729 in colour), however small its file: such a picture is read by
// windows instead.
BITMAPINFOHEADER* LoadJp2Whole(const char16_t* path);
