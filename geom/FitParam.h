// Least-squares fitting of control-point pairs (a measured position and the
// reference position it must land on) to plane transforms: similarity and
// affine fits with residual statistics, exact four-point bilinear and
// projective solutions, and the expansion of grid-line control points into crossings.
#pragma once

#include <string>
#include <vector>

#include "platform/win/WinTypes.h"
#include "util/HxRecords.h"

enum : unsigned {
  FIT_Z_IS_WEIGHT = 1,  // the source point's z is its weight
  FIT_UNIT_SCALE = 2,   // similarity: rotation normalised to length 1
  FIT_NO_ROTATION = 4,  // similarity: b = 0
};

// X = c0*x + c1*y + c2, Y = c3*x + c4*y + c5 (a similarity keeps c3 = -b, c4 = a).
struct FitParam {
  int type = 0;  // 0 none, 1 similarity, 2 affine
  double coef[6] = {};
  double rms = 0.0;
  double sigma = 0.0;
  int count = 0;
  double nWeight = 0.0;

  void Clear() { *this = FitParam(); }
  // 1 and out = (X, Y) for types 1 and 2; 0 and out untouched otherwise.
  int Apply(const _FPOINT& in, double out[2]) const;
  // The labelled report text (style 1 swaps the axes, 2 gives s in d:m:s).
  std::u16string Report(int style) const;
};

int FitSimilarity(const std::vector<_FPOINT>& src, const std::vector<_FPOINT>& dst, FitParam& out,
                  std::vector<_FPOINT>* residuals, unsigned flags);
int FitAffine(const std::vector<_FPOINT>& src, const std::vector<_FPOINT>& dst, FitParam& out,
              std::vector<_FPOINT>* residuals, unsigned flags);
// X = a*x*y + b*x + c*y + d, Y = e*x*y + f*x + g*y + h; 0 when singular (coef untouched).
int FitBilinear4(const _FPOINT src[4], const _FPOINT dst[4], double coef[8]);
// X = (a*x + b*y + c) / (g*x + h*y + 1), Y = (d*x + e*y + f) / (g*x + h*y + 1);
// coef is written whatever the solver's result, which is returned.
int FitProjective4(const _FPOINT src[4], const _FPOINT dst[4], double coef[8]);

// A control-point record of images and layers: status (1 = in use), kind
// (4 on a grid line of constant reference y, 5 of constant reference x),
// measured position P, reference position R, weight W.
// (The fields the fitting reads; the stored records are the image's and the layer's own.)
struct FitControlPoint {
  BYTE status = 0;
  BYTE kind = 0;
  _FPOINT P;
  _FPOINT R;
  double W = 0.0;
};

// The source point is P with its z replaced by W; the target is R.
int FitSimilarityBpos(const std::vector<FitControlPoint>& points, FitParam* out, std::vector<_FPOINT>* residuals,
                      int flags);
int FitAffineBpos(const std::vector<FitControlPoint>& points, FitParam* out, std::vector<_FPOINT>* residuals,
                  int flags);

// The control points of a layer (normal points numbered 1..last ID) or an
// image (control points numbered 0..count-1).
class ControlPointSource {
public:
  virtual ~ControlPointSource() = default;
  // The first and last number to walk.
  virtual int FirstNumber() const = 0;
  virtual int LastNumber() const = 0;
  // The record of a number; false when there is none.
  virtual bool GetRecord(int number, FitControlPoint& out) = 0;
};

// Replaces grid-line points (kinds 4 and 5) by the crossings of the lines
// they pair into; lines (when given) receives the line points.
int ExpandLayerGridPoints(ControlPointSource& layer, std::vector<FitControlPoint>& out, std::vector<_FPOINT>* lines);
// The same for an image: slots 0 to 3 are copied whatever their kind.
int ExpandImageGridPoints(ControlPointSource& image, std::vector<FitControlPoint>& out, std::vector<_FPOINT>* lines);
