/*
 * Turns the six numbers of a world file into the four corners of a frame, and a frame's corners
 * back into six numbers. Reading tries the candidate names in order, takes the first file whose
 * numbers are usable and judges from the resulting extent whether the frame is in degrees. Writing
 * fits an affine map from picture corners to frame corners. Both directions convert between the
 * centre of the upper-left pixel, which the file holds, and that pixel's outer corner, which the
 * frame needs.
 */
#include "image/WorldFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "coord/CoordInfo.h"
#include "geom/FitParam.h"
#include "util/HxOpenFile.h"
#include "util/HxPath.h"
#include "util/HxTextFile.h"
#include "util/HxWideText.h"

namespace {

constexpr int kWorldLineUnits = 1000;

// 1 and the six numbers A, D, B, E, C, F of the file, 0 when it cannot be
// opened or has fewer than six lines.
int ReadSixNumbers(const std::u16string& path, double v[6]) {
  std::unique_ptr<HxFile> file(HxOpenReadHxFile(path.c_str(), 0));
  if (!file) return 0;
  HxTextReader reader(file.get());
  std::vector<char16_t> line(kWorldLineUnits + 1);
  int ok = 1;
  for (int i = 0; i < 6 && ok; ++i) {
    if (!ReadWorldFileLine(reader, line.data(), kWorldLineUnits))
      ok = 0;
    else
      v[i] = HxToDouble(line.data());
  }
  reader.Detach();
  return ok;
}

// The six numbers name no unit, so the extent alone decides. Longitudes may overrun 180 by 0.1,
// latitudes must stay short of the poles: 139 to 140 by 35 to 36 counts as degrees.
bool IsDegreeExtent(double left, double bottom, double right, double top) {
  return left >= -180.1 && right <= 180.1 && bottom > -90 && top < 90;
}

void ApplyWorld(const double v[6], CoordInfo* frame, int width, int height) {
  const double A = v[0], D = v[1], B = v[2], E = v[3], C = v[4], F = v[5];
  // Without rotation, A = 2, E = -2, C = 101, F = 199 and 100 x 50 pixels give left 100, top 200,
  // right 300 and bottom 100.
  const double left = C - std::fabs(A) / 2 - B / 2;
  const double top = F + std::fabs(E) / 2 + D / 2;
  const double right = left + A * width + B * height;
  const double bottom = top + E * height + D * width;
  // A copy is changed and stored back as a whole, so the members not set here keep the frame's
  // values.
  _COORDINFO c = frame->GetCoordInfo();
  const bool degrees = IsDegreeExtent(left, bottom, right, top);
  const int decimals = degrees ? 10 : 8;
  _FPOINT q[4];
  q[0] = _FPOINT(RoundDecimals(left, decimals), RoundDecimals(bottom, decimals));
  q[2] = _FPOINT(RoundDecimals(right, decimals), RoundDecimals(top, decimals));
  q[1] = _FPOINT(q[0].x, q[2].y);
  q[3] = _FPOINT(q[2].x, q[0].y);
  const bool rotated = B != 0 || D != 0;
  if (rotated) {
    // C and F are the centre of the upper-left pixel; its outer corner is
    // half a pixel back along both pixel axes.
    const double x0 = C - A / 2 - B / 2, y0 = F - D / 2 - E / 2;
    // Columns and rows follow the corner order of q: lower left, upper left, upper right, lower
    // right.
    const double cols[4] = {0, 0, double(width), double(width)};
    const double rows[4] = {double(height), 0, 0, double(height)};
    for (int k = 0; k < 4; ++k)
      q[k] = _FPOINT(A * cols[k] + B * rows[k] + x0, D * cols[k] + E * rows[k] + y0);
  }
  c.CoordType = static_cast<uint8_t>(degrees ? 2 : 1);
  if (degrees) {
    StoreCorners(q, c.DegQP);
    c.DegRotated = rotated ? 1 : 0;
  } else {
    StoreCorners(q, c.RectQP);
    c.RectRotated = rotated ? 1 : 0;
  }
  frame->SetData(c);
}

// Up to 14 decimals, trailing zeros dropped.
std::string FormatWorldNumber(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14f", x);
  std::string s(buf);
  // Zeros may go only after a decimal point: 100.00000000000000 shrinks to "100." and then to
  // "100", while a bare "100" would lose digits that count.
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  // A tiny negative such as -1e-20 prints as -0.00000000000000 and is stripped to "-0".
  if (s == "-0") s = "0";
  return s;
}

}  // namespace

double RoundDecimals(double x, int decimals) {
  const double ax = std::fabs(x);
  if (decimals < 0 || ax > 1e15 || (ax > 1e-100 && ax < 1e-10)) return x;
  // Holds the longest case let through: a sign, 16 digits, the point and 100 decimals.
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", decimals > 100 ? 100 : decimals, x);
  return std::strtod(buf, nullptr);
}

bool ReadWorldFileLine(HxTextReader& reader, char16_t* buffer, int size) {
  if (!reader.ReadLineW(buffer, size)) return false;
  // Only one empty line is skipped; a second one in a row is returned as an empty line.
  if (buffer[0] == 0 && !reader.ReadLineW(buffer, size)) return false;
  return true;
}

std::vector<std::u16string> WorldFileNamesFor(const char16_t* imagePath) {
  std::vector<std::u16string> names;
  if (!imagePath || !imagePath[0]) return names;
  HxPathParts parts(imagePath);
  const std::u16string ext = parts.Extension();
  // ext holds its leading dot.
  if (ext.size() < 3) return names;
  const std::u16string letters = ext.substr(1);
  // Repeats are dropped and the first place is kept, so no file is tried twice: for a.tif the list
  // is a.tfw, a.tifw, a.wld, a.tiffw.
  auto add = [&](const std::u16string& e) {
    const std::u16string name = parts.WithExtension(e.c_str());
    for (const std::u16string& n : names)
      if (n == name) return;
    names.push_back(name);
  };
  add(std::u16string(u".") + letters.front() + letters.back() + u"w");
  add(u"." + letters + u"w");
  add(u".wld");
  for (const char16_t* e : {u".tfw", u".tifw", u".tiffw"}) add(e);
  return names;
}

int FindWorldFile(const char16_t* imagePath, CoordInfo* frame, int width, int height) {
  if (!imagePath || !imagePath[0] || !frame || width <= 0 || height <= 0) return 0;
  for (const std::u16string& name : WorldFileNamesFor(imagePath)) {
    double v[6] = {};
    if (!ReadSixNumbers(name, v)) continue;
    // NaN does not equal 0, hence the separate finite tests. An unusable file ends only its own
    // turn, and the next name is tried.
    if (v[0] == 0 || v[3] == 0 || !std::isfinite(v[0]) || !std::isfinite(v[3])) continue;
    bool finite = true;
    for (double x : v) finite = finite && std::isfinite(x);
    if (!finite) continue;
    ApplyWorld(v, frame, width, height);
    return 1;
  }
  return 0;
}

std::string FormatWorldFile(const CoordInfo& frame, int width, int height) {
  if (width <= 0 || height <= 0) return {};
  _FPOINT q[4];
  if (!frame.GetCorners(q)) return {};
  const double w = width, h = height;
  // Picture corners (columns, rows from the top) onto the frame's corners
  // 0 lower left, 1 upper left, 2 upper right, 3 lower right.
  const std::vector<_FPOINT> pixels = {{0, h}, {0, 0}, {w, 0}, {w, h}};
  const std::vector<_FPOINT> world(q, q + 4);
  FitParam fit;
  if (!FitAffine(pixels, world, fit, nullptr, 0) || fit.type != 2) return {};
  double A = fit.coef[0], B = fit.coef[1], D = fit.coef[3], E = fit.coef[4];
  // The fit's rounding leaves rotation terms of some 1e-13 pixels on a
  // frame that is not turned: those are no rotation.
  const double pixel = std::max(std::fabs(A), std::fabs(E));
  // The limit scales with the pixel size, so it suits metres and degrees alike: a pixel of 1e-5
  // gives 1e-15.
  if (std::fabs(B) < 1e-10 * pixel) B = 0;
  if (std::fabs(D) < 1e-10 * pixel) D = 0;
  // The fit's constants are the outer corner, so half a pixel is added along both axes, the
  // reverse of ApplyWorld: corner 100, 200 with A = 2, E = -2 gives C = 101, F = 199.
  const double C = fit.coef[2] + A / 2 + B / 2, F = fit.coef[5] + D / 2 + E / 2;
  std::string text;
  for (double x : {A, D, B, E, C, F}) text += FormatWorldNumber(x) + "\r\n";
  return text;
}
