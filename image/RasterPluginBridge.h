// Bridges to optional ECW / JPEG 2000 and MrSID decoder plug-ins (their
// entry points in image/RasterPluginAbi.h). No plug-in ships and no part of
// the system binds one, so unless a caller binds them every bridge gives its
// "missing" answer: ECW code -1 for a null or empty path, else -9; MrSID
// code -1. Bound, the ECW bridge answers the plug-in's own codes and the
// MrSID bridge 0 success, -2 null or empty path, -3 header unreadable,
// -4 no memory, -5 read failed. Images come back as new packed DIBs of 8
// bits (with a grey ramp) or 24 bits, freed with free().
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/WinTypes.h"
#include "util/HxRecords.h"

class HxProgress;

BITMAPINFOHEADER* EcwLoadImage(const char16_t* path, void* geoRef, int* code, HxProgress* progress);
int EcwSaveImage(const char16_t* path, const BITMAPINFOHEADER* dib, const void* params, HxProgress* progress);
int EcwLoadHeader(const char16_t* path, void* geoRef, BITMAPINFOHEADER* header);
BITMAPINFOHEADER* EcwLoadRegion(const char16_t* path, RECT* rect, double scale, int* code, HxProgress* progress);
BITMAPINFOHEADER* EcwLoadRegionFull(const char16_t* path, RECT* rect, int* code, HxProgress* progress);
BITMAPINFOHEADER* MrSidLoadImage(const char16_t* path, _FRECT* mapRect, int* code, HxProgress* progress);
int MrSidLoadInfo(const char16_t* path, BITMAPINFOHEADER* header, _FRECT* mapRect);
BITMAPINFOHEADER* MrSidLoadRegion(const char16_t* path, RECT* rect, double scale, int* code, HxProgress* progress);
BITMAPINFOHEADER* MrSidLoadRegionFull(const char16_t* path, RECT* rect, int* code, HxProgress* progress);

// Binders: the plug-ins named in "RasterPlugins" ("Ecw", "Ecw7", "MrSID")
// are loaded once each. EcwBind: 1 when the first offers EcwSave, EcwLoad
// and EcwLoadInfo, plus 2 when the second offers EcwLoadInfo, EcwLoad and
// EcwLoadEx; 0 when neither loads. MrSidBind: 1 when MrSIDRead and
// MrSIDReadInfo are there. The unbinders close them and empty the tables.
int EcwBind();
int MrSidBind();
void EcwUnbind();
void MrSidUnbind();
int EcwCanSave();
// The plug-in's name, file and file version ("%d.%d.%d.%d"); the library
// version as its answer (ECW: the two numbers, the first in the upper half).
uint64_t EcwGetVersionText(std::u16string* name, std::u16string* file, std::u16string* version);
uint64_t Ecw7GetVersionText(std::u16string* name, std::u16string* file, std::u16string* version);
uint64_t MrSidGetVersionText(std::u16string* name, std::u16string* file, std::u16string* version);
