// Fixtures of the sheet rectification tests: images with a pattern of
// distinct cells, frames, control points, progress objects, and GDAL runs on
// the same control points.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "coord/CoordInfo.h"
#include "image/KvtImage.h"
#include "util/HxProgress.h"

namespace sheettest {

using ImagePtr = std::unique_ptr<KvtImage>;

_COORDINFO PlaneFrame(const _FRECT& box);
_COORDINFO DegreeFrame(const _FRECT& box);
// UTM zone 54 on JGD2000.
_COORDINFO Utm54Frame(const _FRECT& box);
// The degree box of the frame's box corners (lower left, upper right), inset
// by `inset` degrees on each side; false when a corner cannot be turned.
bool DegreeBoxInside(const CoordInfo& frame, const _FRECT& box, double inset, _FRECT& out);

// Cells of `cell` pixels, each of its own colour (index for palette depths);
// lines of 0 every `cell` pixels when `lines` is set.
ImagePtr PatternImage(int w, int h, int bits, int cell = 10, bool lines = false);
// GetPixel's value, or 0xDEADBEEF outside.
uint32_t Pixel(const KvtImage* img, int x, int y);
// The 32-bit pixel as stored (little-endian).
uint32_t ValueAt(const KvtImage* img, int x, int y);
void SetValueAt(KvtImage* img, int x, int y, uint32_t v);
// Share of equal pixels of two images of one size (0 for other sizes).
double SamePixels(const KvtImage* a, const KvtImage* b);

struct Cp {
  _FPOINT image;  // pixels, y down
  _FPOINT map;
};
// Replaces the control points (padded to four records when pad is set).
void SetControlPoints(KvtImage* img, const std::vector<Cp>& cps, bool pad = true);
// Corner control points 0..3 (lower left, upper left, upper right, lower
// right) of a w x h scan covering the box.
std::vector<Cp> CornerPoints(int w, int h, const _FRECT& box);
// Eight points of an affine map of a w x h scan into the box (0, 0, w, h).
std::vector<Cp> ScatteredAffinePoints(int w, int h);

struct SheetStopAtOnce : HxProgress {
  std::vector<int> rows;
  int Step(int done, int) override {
    rows.push_back(done);
    return 1;
  }
};

struct SheetCountSteps : HxProgress {
  int count = 0;
  int Step(int, int) override {
    ++count;
    return 0;
  }
};

// The folder for files of one test (made afresh).
std::string FreshFolder(const std::string& name);
// Saves the image as BMP at path; false when it cannot.
bool SaveBmp(const KvtImage* img, const std::string& path);
ImagePtr LoadBmp(const std::string& path);

// gdal_translate attaches the control points (image positions, map
// positions) to the BMP, gdalwarp warps it onto the box at w x h with the
// transform option ("-order", "1" / "-tps") and resampling ("near",
// "bilinear"); the result read back, or null (msg says why).
ImagePtr GdalWarpGcps(const std::string& folder, const std::string& bmp, const std::vector<Cp>& cps,
                      const std::vector<std::string>& transform, const std::string& resampling, const _FRECT& box,
                      int w, int h, std::string& msg);

// The BMP as a UTM zone 54 picture over utmBox, warped by gdalwarp into
// degrees (EPSG:4326) on box at w x h, nearest; read back, or null.
ImagePtr GdalWarpUtm54ToDegrees(const std::string& folder, const std::string& bmp, const _FRECT& utmBox,
                                const _FRECT& box, int w, int h, std::string& msg);

}  // namespace sheettest
