// libtiff's error messages collected for the image loader, the setting that
// routes TIFF files through libtiff, and the one way this library opens a
// file with libtiff. The texts belong to the calling thread, so loads on
// different threads never mix their messages.
#pragma once
#include <string>

typedef struct tiff TIFF;

// Empties the calling thread's libtiff text and program message.
void ClearLibTiffMessages();
// The program message that goes with the libtiff text; null empties it.
void SetLibTiffMessage(const char16_t* text);
// The libtiff text ("\r\n" after each message; every error is collected
// twice), "\r\n" when it is not empty, then the program message.
std::u16string GetLibTiffMessages();
// The "LibTIFF" key of section "SystemEnvMgr" (default 1): non-zero routes
// ".tif" and ".tiff" files through libtiff.
int IsLibTiffEnabled();
// libtiff's open with this thread's message collection, warnings dropped and
// single allocations bounded by the image cap. Null when it fails.
TIFF* LibTiffOpen(const char16_t* path, const char* mode);
// The same on an open descriptor, which the handle then owns (closed with
// it, also when the open fails); `name` is what messages call the file.
TIFF* LibTiffOpenFd(int fd, const char* name, const char* mode);
