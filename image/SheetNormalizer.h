// SheetNormalizer: the rectification job of scanned and imported map sheets.
// An image whose control points pair scan pixels with positions in a target
// frame becomes a new image that covers exactly that frame: by its four
// corners, by degree-sheet tiles through a projection, by least-squares fits
// (affine, similarity, rigid, scale-and-shift), by exact bilinear and
// projective four-point maps, or piecewise affine over a triangulation of the
// control points. A second road reprojects a whole image from its own frame
// into the target frame.
//
// A job is short-lived and owned by one caller: construct it, set the
// parameters, call Run (or Reproject) once, destroy it. Everything a run
// needs lives in the job, so jobs on different threads share nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "coord/CoordInfo.h"
#include "geom/TriangleAffineMap.h"
#include "util/HxRecords.h"

class HxProgress;
class KvtImage;
class KvtWImage;
struct LccParams;
struct _BPOS;
class SheetNormalizer;

// Output pixel (column, row of the inner area, margins not counted) to the
// source pixel position (x right, y down from the top-left, in pixels);
// 0 leaves the output pixel at the background.
using SheetMapCallback = int (*)(double x, double y, double* sx, double* sy, SheetNormalizer* job);

// Error codes a run writes.
enum : int {
  kSheetErrNoMemory = 90,  // the output image cannot be made
  kSheetErrStopped = 9,    // the progress object stopped the work
};

// The largest output side a job makes; larger requests are refused with
// kSheetErrNoMemory, as are outputs above "KvtImageImpl" "MaxRectifyMB"
// (default 1024) megabytes of pixels.
constexpr int kSheetMaxSide = 1 << 16;

class SheetNormalizer {
public:
  SheetNormalizer();
  ~SheetNormalizer();
  SheetNormalizer(const SheetNormalizer&) = delete;
  SheetNormalizer& operator=(const SheetNormalizer&) = delete;

  // ---- parameters (each setter stores its arguments and nothing else) ----
  void SetFrame(const _COORDINFO& frame) { m_Frame.SetData(frame); }
  void SetOutputSize(int width, int height) {
    m_nWidth = width;
    m_nHeight = height;
  }
  // 0 four corners, 1 degree sheet, 2 affine (similarity when that fails),
  // 3 similarity, 4 triangles, 5 affine, 6 bilinear, 7 rigid, 8 scale and
  // shift, 9 projective; any other value makes Run answer null.
  void SetMethod(int method) { m_nMethod = method; }
  // Method 1: 1 Lambert degree sheet, 2 transverse Mercator degree sheet.
  // Method 4: bit 0 adds no image corners to the triangulation.
  void SetMethodOption(int option) { m_nMethodOption = option; }
  void SetInterpolate(int on) { m_bInterpolate = on; }
  void SetValueRaster(int on) { m_bValueRaster = on; }
  void SetUseWeights(int on) { m_bUseWeights = on; }
  void SetMargins(int left, int top, int right, int bottom) {
    m_nMarginLeft = left;
    m_nMarginTop = top;
    m_nMarginRight = right;
    m_nMarginBottom = bottom;
  }
  // Six rows of six bytes, row 0 at the top; each byte counts as set or not.
  void SetNeighbourSheets(const uint8_t grid[36]);
  // Clears the neighbour grid (no neighbour sheets: the 8 x 8 tiling).
  void ResetNeighbourSheets();
  void SetLccParams(const LccParams* lcc) { m_pLcc = lcc; }

  const CoordInfo& GetFrame() const { return m_Frame; }
  int GetOutputWidth() const { return m_nWidth; }
  int GetOutputHeight() const { return m_nHeight; }
  const TriangleAffineMap& GetTriangles() const { return m_Triangles; }

  // ---- the job ----
  // A new image (the caller's) covering the target frame, or null. err (may
  // be null) is written only by the resampling steps: 90 or 9.
  KvtImage* Run(KvtImage* source, int* err, HxProgress* progress);
  // Widens the result's frame by the margins and sets a paper frame's
  // resolution from its width; null does nothing.
  void FinishResult(KvtImage* result);

  // ---- resamplers ----
  // Through the quadrilateral of the source positions of the output's
  // corners (upper left, upper right, lower right, lower left).
  KvtImage* RectifyImage(KvtImage* source, int width, int height, const _FPOINT corners[4], int* err,
                         HxProgress* progress);
  // Through a mapping callback; the output carries the target frame while
  // the callback runs (m_pDstImage points to it).
  KvtImage* RemapImage(KvtImage* source, int width, int height, SheetMapCallback map, int* err,
                       HxProgress* progress);

  // ---- corner and degree-sheet methods ----
  // Control points 0..3 of the source as the sheet's corners: direct = 1
  // takes their image positions as the output's corners; 0 places their map
  // positions in the target frame.
  KvtImage* RectifyQuad(int direct, int* err, HxProgress* progress);
  // mapPos and imagePos in the order of control points 1, 2, 3, 0.
  KvtImage* RectifyDegreeSheetLcc(const _FPOINT mapPos[4], const _FPOINT imagePos[4], int* err,
                                  HxProgress* progress);
  KvtImage* RectifyDegreeSheetTm(const _FPOINT mapPos[4], const _FPOINT imagePos[4], int* err,
                                 HxProgress* progress);

  // The fit of the method (2, 3, 5, 7, 8) carries the source's pixel
  // corners into the target frame; the output is rectified through those
  // four corners. The source's control points are not changed. With
  // `withReport` the fit's report is appended to the result's memo.
  KvtImage* RectifyByCornerFit(KvtImage* source, int* err, HxProgress* progress, bool withReport = false);

  // ---- triangle method ----
  KvtImage* RectifyByTriangles(int noCorners, int* err, HxProgress* progress);

  // ---- reprojection ----
  // The output size (and, on request, a target extent snapped to whole
  // pixels) from a pixel size: request x, y in metres (plane target) or
  // arc-seconds, 0 for the source's own; z > 0 snaps; 1 done, 0 refused.
  int FitOutputToResolution(KvtImage* source, const _FPOINT& request);
  // The source resampled into the target frame, converting coordinates by
  // the code set with SetMethod (0..8, see ConvertFramePoint).
  KvtImage* Reproject(KvtImage* source, const _FPOINT& request, int* err, HxProgress* progress);
  // The same for a tiled store (sizes from the store, no z = 2 form).
  int FitTiledOutputToResolution(KvtWImage* source, const _FPOINT& request);
  // The store resampled into the target frame as a new store written at
  // path (the caller's, closed: Open it to read), or null.
  KvtWImage* ReprojectTiled(KvtWImage* source, const _FPOINT& request, const std::u16string& path, int* err,
                            HxProgress* progress);
  // A new store at path of width x height plus margins over the target
  // frame, filled through the callback (store pixel centres in, source store
  // pixels out); the caller's, closed, or null (err 90 when the store cannot
  // be written, 9 when the progress object stopped; the file is removed).
  KvtWImage* WarpTiledImage(KvtWImage* source, int width, int height, const std::u16string& path,
                            SheetMapCallback map, int* err, HxProgress* progress);

  // ---- state the mapping callbacks read ----
  double m_dCoef[8] = {};
  // The piecewise-affine method's triangles: corners in output pixels
  // (rounded half away from zero), each mapping output to source pixels.
  TriangleAffineMap m_Triangles{TriangleBoundary::kCornersLowerLeftVertical};
  int m_nWidth = 0, m_nHeight = 0;
  KvtImage* m_pSrcImage = nullptr;
  KvtImage* m_pDstImage = nullptr;
  KvtWImage* m_pSrcStore = nullptr;
  KvtWImage* m_pDstStore = nullptr;
  CoordInfo m_Frame;
  int m_nMethod = 0;
  int m_nMethodOption = 0;
  int m_bUseWeights = 0;
  int m_bInterpolate = 0;
  int m_bValueRaster = 0;
  int m_nMarginLeft = 0, m_nMarginTop = 0, m_nMarginRight = 0, m_nMarginBottom = 0;
  uint8_t m_Neighbours[6][6] = {};
  const LccParams* m_pLcc = nullptr;
  int m_nConvertMode = 0;

  // The triangle method's bucket index over the output: for each cell of
  // kTriangleCell pixels the triangles whose box meets it, in array order.
  // Empty until RectifyByTriangles builds it; the search answers as
  // m_Triangles.FindFirst does.
  static constexpr int kTriangleCell = 32;
  std::vector<std::vector<int>> m_TriangleCells;
  int m_nCellColumns = 0, m_nCellRows = 0;
  int FindTriangle(int px, int py) const;

private:
  int FitSizeFrom(const CoordInfo& frame, int width, int height, const _FPOINT& request);
  KvtImage* RunFit(KvtImage* source, int* err, HxProgress* progress);
  KvtImage* RunFourPoint(KvtImage* source, int projective, int* err, HxProgress* progress);
  // RectifyQuad over the given corner records (0 lower left, 1 upper left,
  // 2 upper right, 3 lower right) instead of the source's own.
  KvtImage* RectifyQuadFrom(const _BPOS corners[4], int direct, int* err, HxProgress* progress);
  KvtImage* RectifyDegreeSheet(int lambert, const _FPOINT mapPos[4], const _FPOINT imagePos[4], int* err,
                               HxProgress* progress);
  // The output image of inner size width x height plus margins, filled with
  // the background; null (and err 90 where it is memory) otherwise.
  KvtImage* NewOutput(KvtImage* source, int width, int height, int* err);
  KvtImage* Resample(KvtImage* source, int width, int height, const _FPOINT* corners, SheetMapCallback map,
                     int* err, HxProgress* progress);
};

// The global maps of the fit methods (coefficients in m_dCoef).
int AffineMapCallback(double x, double y, double* sx, double* sy, SheetNormalizer* job);
int BilinearMapCallback(double x, double y, double* sx, double* sy, SheetNormalizer* job);
int ProjectiveMapCallback(double x, double y, double* sx, double* sy, SheetNormalizer* job);
// The triangle method's map over m_Triangles (the triangle found last first).
int SheetTriangleMapCallback(double x, double y, double* sx, double* sy, SheetNormalizer* job);
// Output pixel -> world of m_pDstImage -> converted by m_nConvertMode -> pixel of m_pSrcImage.
int ImageFrameMapCallback(double x, double y, double* sx, double* sy, SheetNormalizer* job);
// The same from m_pDstStore to m_pSrcStore.
int TiledFrameMapCallback(double x, double y, double* sx, double* sy, SheetNormalizer* job);


// Converts world point p of frame dst into frame src by a conversion code:
// 0 none, 1 plane zone to plane zone, 2 UTM to UTM, 3 degrees to UTM,
// 4 UTM to degrees, 5 plane to degrees, 6 degrees to plane, 7 plane to UTM,
// 8 UTM to plane. 0 for a code outside 0..8 (p unchanged).
int ConvertFramePoint(int code, const CoordInfo& dst, const CoordInfo& src, _FPOINT& p);
