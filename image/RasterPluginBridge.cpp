// The plug-in bridges with no plug-in bound.
#include "image/RasterPluginBridge.h"

namespace {

void SetCode(int* code, int value) {
  if (code) *code = value;
}

int EcwMissingCode(const char16_t* path) { return !path || !*path ? -1 : -9; }

}  // namespace

BITMAPINFOHEADER* EcwLoadImage(const char16_t* path, void*, int* code, HxProgress*) {
  SetCode(code, EcwMissingCode(path));
  return nullptr;
}

int EcwSaveImage(const char16_t*, const BITMAPINFOHEADER*, const void*, HxProgress*) { return -9; }

int EcwLoadHeader(const char16_t*, void*, BITMAPINFOHEADER*) { return 0; }

BITMAPINFOHEADER* EcwLoadRegion(const char16_t* path, RECT*, double, int* code, HxProgress*) {
  SetCode(code, EcwMissingCode(path));
  return nullptr;
}

BITMAPINFOHEADER* MrSidLoadImage(const char16_t*, _FRECT*, int* code, HxProgress*) {
  SetCode(code, -1);
  return nullptr;
}

int MrSidLoadInfo(const char16_t*, BITMAPINFOHEADER*, _FRECT*) { return 0; }

BITMAPINFOHEADER* MrSidLoadRegion(const char16_t*, RECT*, double, int* code, HxProgress*) {
  SetCode(code, -1);
  return nullptr;
}
