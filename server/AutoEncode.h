// Encoding the pictures of the automation objects.
#pragma once

#include <vector>

#include "platform/win/WinTypes.h"

// Encodes a packed DIB as PNG (option word: bit 0 interlace, bits 1-3 filter
// mode) or JPEG (quality, mode) into `out`; false when the encoder fails or
// gives nothing.
bool AutoEncodeDib(const BITMAPINFOHEADER* dib, bool jpeg, int pngOption, int quality, int mode,
                   std::vector<BYTE>& out);
