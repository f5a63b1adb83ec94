// Installs the image library's own codecs as the utility library's image-file
// hook (HxWicSetCodecs): PNG, BMP and GIF streams become packed 24- or 32-bit
// bitmaps and back. Call once at start-up, before other threads use the hook.
#pragma once

void RasterInstallWicCodecs();
