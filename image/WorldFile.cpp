#include "image/WorldFile.h"

#include "coord/CoordInfo.h"
#include "util/HxFile.h"
#include "util/HxOpenFile.h"
#include "util/HxPath.h"
#include "util/HxTextFile.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <memory>
#include <string>

namespace {

constexpr int kLineLimit = 1000;

double ParseNumber(const char16_t* text) {
  std::string narrow;
  for (const char16_t* p = text; *p; ++p) narrow += *p < 128 ? static_cast<char>(*p) : ' ';
  return std::strtod(narrow.c_str(), nullptr);
}

// The six numbers of an open world file; false when a line is missing.
bool ReadSix(HxTextReader* reader, double v[6]) {
  char16_t line[kLineLimit + 1];
  for (int i = 0; i < 6; ++i) {
    if (!ReadWorldFileLine(reader, line, kLineLimit + 1)) return false;
    v[i] = ParseNumber(line);
  }
  return true;
}

void ApplyWorldFile(const double v[6], CoordInfo* frame, int width, int height) {
  const double a = v[0], d = v[1], b = v[2], e = v[3], c = v[4], f = v[5];
  const double left = c - std::fabs(a) / 2 - b / 2;
  const double top = f + std::fabs(e) / 2 + d / 2;
  const double right = left + a * width + b * height;
  const double bottom = top + e * height + d * width;
  _COORDINFO info = frame->Info();
  const bool degrees = left >= -180.1 && right <= 180.1 && bottom > -90 && top < 90;
  const int decimals = degrees ? 10 : 8;
  const double l = RoundDecimals(left, decimals), r = RoundDecimals(right, decimals);
  const double t = RoundDecimals(top, decimals), bo = RoundDecimals(bottom, decimals);
  _FPOINT corners[4] = {_FPOINT(l, bo), _FPOINT(l, t), _FPOINT(r, t), _FPOINT(r, bo)};
  const bool rotated = b != 0.0 || d != 0.0;
  if (rotated) {
    auto at = [&](double col, double row) { return _FPOINT(a * col + b * row + c, d * col + e * row + f); };
    corners[0] = at(0, height);
    corners[1] = at(0, 0);
    corners[2] = at(width, 0);
    corners[3] = at(width, height);
  }
  info.CoordType = degrees ? 2 : 1;
  if (degrees) {
    StoreCorners(corners, info.DegQP);
    info.DegRotated = rotated ? 1 : 0;
  } else {
    StoreCorners(corners, info.RectQP);
    info.RectRotated = rotated ? 1 : 0;
  }
  frame->SetData(info);
}

}  // namespace

double RoundDecimals(double x, int decimals) {
  const double m = std::fabs(x);
  if (decimals < 0 || m > 1e15 || (m > 1e-100 && m < 1e-10)) return x;
  char format[16];
  std::snprintf(format, sizeof format, "%%.%df", decimals);
  char text[400];
  std::snprintf(text, sizeof text, format, x);
  return std::strtod(text, nullptr);
}

bool ReadWorldFileLine(HxTextReader* reader, char16_t* buffer, int size) {
  if (!reader->ReadLineW(buffer, size)) return false;
  if (buffer[0] == 0 && !reader->ReadLineW(buffer, size)) return false;
  return true;
}

int FindWorldFile(const char16_t* imagePath, CoordInfo* frame, int width, int height) {
  if (!imagePath || !*imagePath || !frame || width <= 0 || height <= 0) return 0;
  HxPathParts parts(imagePath);
  for (const char16_t* ext : {u".tfw", u".tifw", u".tiffw"}) {
    const std::u16string candidate = parts.WithExtension(ext);
    std::unique_ptr<HxFile> file(HxOpenReadHxFile(candidate.c_str(), 0));
    if (!file) continue;
    HxTextReader reader(file.get());
    double v[6];
    const bool ok = ReadSix(&reader, v);
    reader.Detach();
    if (!ok || v[0] == 0.0 || v[3] == 0.0) continue;
    ApplyWorldFile(v, frame, width, height);
    return 1;
  }
  return 0;
}
