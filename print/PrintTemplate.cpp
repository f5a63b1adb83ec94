/*
 * Supplies the calculations behind print templates: degree texts, ticks along the map frame,
 * lengths on the sheet, and the reading of picture titles and file names. TickSteps gives the
 * range of tick numbers, SolveLonOnEdge and SolveLatOnEdge find where a degree value meets a frame
 * edge, and AddTickLabels puts finished ticks into a layer with texts from FormatDms. Nothing is
 * remembered between calls, but AddTickLabels changes the ticks it is given as well as the layer.
 */
#include "print/PrintTemplate.h"

#include <cmath>
#include <numbers>

#include "coord/CoordInfo.h"
#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "print/KvtPictureFiles.h"
#include "util/HxFileOps.h"
#include "util/HxPath.h"
#include "util/HxFormat.h"
#include "util/HxWideText.h"

std::u16string FormatDms(double value, int n) {
  n = std::clamp(n, 0, 9);
  // The sign is kept as text because the degrees print as an integer: -0.5 has 0 degrees and would
  // lose its minus, but gives -0°30′00″.
  std::u16string sign;
  if (value < 0) sign = u"-", value = -value;
  double d = std::trunc(value + 1e-30);
  double m = std::trunc((value - d) * 60 + 1e-30);
  double s = std::max(0.0, ((value - d) * 60 - m) * 60);
  const int w = n > 0 ? n + 3 : n + 2;
  // The carry is decided from the rounded text, not the number. With n = 0, 35.99999 splits into
  // 35, 59 and 59.964, which prints as 60, so the result becomes 36°00′00″.
  if (s > 59) {
    const std::u16string fixed = HxFormat(HxRuntimeFormat(HxFormat(u"%%0%d.%df", w, n)), s + 1e-30);
    if (fixed.rfind(u"60", 0) == 0) {
      m += 1, s = 0;
      if (m >= 60) m = 0, d += 1;
    }
  }
  return HxFormat(HxRuntimeFormat(HxFormat(u"%%s%%d\u00B0%%02d\u2032%%0%d.%df\u2033", w, n)), sign.c_str(),
                  static_cast<int>(d), static_cast<int>(m), s + 1e-30);
}

void MakeStarShape(_FPOINT points[11], double a, double b) {
  for (int j = 0; j < 5; ++j) {
    const double alpha = j * 2 * std::numbers::pi / 5 + std::numbers::pi / 2;
    const double beta = (j + 0.5) * 2 * std::numbers::pi / 5 + std::numbers::pi / 2;
    points[2 * j] = _FPOINT(a * std::cos(alpha), a * std::sin(alpha));
    points[2 * j + 1] = _FPOINT(b * std::cos(beta), b * std::sin(beta));
  }
  points[10] = points[0];
}

double GroundToSheetMm(const CoordInfo& frame, double length) {
  const double scale = frame.GetScaleDenomi();
  return scale > 0 ? length * 1000 / scale : 0;
}

namespace {

// Newton-like steps along an edge: the coordinate where `value` of the
// frame's longitude (alongX) or latitude is reached.
int SolveOnEdge(const CoordInfo& frame, double a1, double a2, double fixed, double target, bool alongX, double& out) {
  auto at = [&](double v) {
    _FPOINT geo;
    frame.ToLonLat(alongX ? _FPOINT(v, fixed) : _FPOINT(fixed, v), geo);
    return alongX ? geo.x : geo.y;
  };
  const double v1 = at(a1), v2 = at(a2);
  // The value must rise from a1 to a2 and enclose the target. The negated comparisons also turn
  // away NaN, and equal end values would divide by zero below.
  if (!(target >= v1) || !(target <= v2) || v2 == v1) return 0;
  const double t = (target - v1) / (v2 - v1);
  double v = (1 - t) * a1 + t * a2;
  // The straight-line guess is corrected 100 times with the mean slope of the edge, so no
  // derivative is needed. A result that is not finite leaves `out` unchanged.
  for (int i = 0; i < 100; ++i) v -= (a2 - a1) * (at(v) - target) / (v2 - v1);
  if (!std::isfinite(v)) return 0;
  out = v;
  return 1;
}

}  // namespace

int SolveLonOnEdge(const CoordInfo& frame, double x1, double x2, double y, double lon, double& x) {
  return SolveOnEdge(frame, x1, x2, y, lon, true, x);
}

int SolveLatOnEdge(const CoordInfo& frame, double y1, double y2, double x, double lat, double& y) {
  return SolveOnEdge(frame, y1, y2, x, lat, false, y);
}

void AddTickLabels(KvtLayer& layer, std::vector<TemplateTick>& ticks, int align, int angle) {
  KvtDb* points = layer.GetDb(KIND_PNT);
  for (size_t i = 0; i < ticks.size(); ++i) {
    TemplateTick& t = ticks[i];
    if (i == 0 || i + 1 == ticks.size()) {
      // The label takes the outer end before the tick is shortened. A single tick is both first
      // and last and gets one label.
      _FPOINT at(t.outer.x, t.outer.y);
      const int id = layer.NewPnt(1, &at, 0);
      if (id > 0 && points) {
        points->SetText(0, id, FormatDms(t.outer.z, 0).c_str());
        points->SetInt(1, id, align);
        points->SetInt(2, id, angle);
      }
      auto shorten = [](double inner, double outer) {
        const double d = outer - inner;
        // A third of the length stays, so a tick of 7.5 becomes 2.5 long.
        return d != 0 ? inner + d / 7.5 * 2.5 : outer;
      };
      t.outer.x = shorten(t.inner.x, t.outer.x);
      t.outer.y = shorten(t.inner.y, t.outer.y);
    }
    const _FPOINT arc[2] = {_FPOINT(t.inner.x, t.inner.y), _FPOINT(t.outer.x, t.outer.y)};
    layer.AddArc(arc, 2, 0);
  }
}

void TickSteps(double fromDeg, double toDeg, int step, int& first, int& last) {
  if (step < 1) step = 10;
  // With step 10, 35.01 degrees is 126036 seconds and gives 12603. That tick, at 126030, lies
  // before the span, so the first number may fall off the edge.
  first = static_cast<int>(std::trunc(fromDeg * 3600)) / step;
  last = static_cast<int>(std::trunc(toDeg * 3600 + 0.5)) / step;
}

ViewAreaSpec ParseViewAreaTitle(const std::u16string& title) {
  ViewAreaSpec out;
  constexpr std::u16string_view kEx = u"@VIEWAREAEX@", kPlain = u"@VIEWAREA@";
  if (const size_t at = title.find(kPlain); at != std::u16string::npos) {
    out.mode = 1;
    out.factor = std::max(1.0, HxToDouble(std::u16string_view(title).substr(at + kPlain.size())));
    return out;
  }
  const size_t at = title.find(kEx);
  if (at == std::u16string::npos) return out;
  const size_t nameStart = at + kEx.size();
  const size_t first = title.find(u'@', nameStart);
  if (first == std::u16string::npos || first == nameStart) return out;
  const size_t second = title.find(u'@', first + 1);
  if (second == std::u16string::npos || second == first + 1) return out;
  out.mode = 3;
  out.name = title.substr(nameStart, first - nameStart);
  out.factor = HxToDouble(title.substr(first + 1, second - first - 1));
  return out;
}

std::u16string ResolveTemplateFile(const std::u16string& stored, const std::vector<std::u16string>& basePaths,
                                   std::string* folder) {
  if (folder) folder->clear();
  if (stored.empty() || HxUrlScheme(stored.c_str()) != 1) return {};
  std::u16string last;
  std::string lastFolder;
  for (const std::u16string& base : basePaths) {
    if (base.empty()) continue;
    std::string below;
    const std::u16string path = KvtPictureResolvePath(stored, base, &below);
    if (path.empty()) continue;
    if (HxFileExists(path.c_str())) {
      if (folder) *folder = below;
      return path;
    }
    // The first resolved path is kept in case no candidate exists, so a non-empty answer does not
    // prove that the file is there.
    if (last.empty()) last = path, lastFolder = below;
  }
  if (folder) *folder = lastFolder;
  return last;
}
