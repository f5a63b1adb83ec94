// Bridges to optional ECW / JPEG 2000 and MrSID decoder plug-ins. No plug-in
// ships and nothing binds one, so every bridge gives its "missing" answer:
// ECW codes -1 for a null or empty path, else -9; MrSID code -1.
#pragma once

#include "platform/win/WinTypes.h"
#include "util/HxRecords.h"

class HxProgress;

BITMAPINFOHEADER* EcwLoadImage(const char16_t* path, void* geoRef, int* code, HxProgress* progress);
int EcwSaveImage(const char16_t* path, const BITMAPINFOHEADER* dib, const void* params, HxProgress* progress);
int EcwLoadHeader(const char16_t* path, void* geoRef, BITMAPINFOHEADER* header);
BITMAPINFOHEADER* EcwLoadRegion(const char16_t* path, RECT* rect, double scale, int* code, HxProgress* progress);
BITMAPINFOHEADER* MrSidLoadImage(const char16_t* path, _FRECT* mapRect, int* code, HxProgress* progress);
int MrSidLoadInfo(const char16_t* path, BITMAPINFOHEADER* header, _FRECT* mapRect);
BITMAPINFOHEADER* MrSidLoadRegion(const char16_t* path, RECT* rect, double scale, int* code, HxProgress* progress);
