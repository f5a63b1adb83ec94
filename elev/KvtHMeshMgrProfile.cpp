// The height profile along a polyline: samples every step (metres for
// degree frames), the plain lookup's heights, or the smoothed lookup's with
// the runs without data bridged by straight lines between good samples.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "elev/KvtHMeshMgr.h"
#include "geom/OrientedBox.h"

int KvtHMeshMgr::SampleProfile(const HxArray<_FPOINT>& line, double* step, int maxSamples, HxArray<_FPOINT>& out,
                               int smoothing) {
  const int n = line.GetSize();
  if (n < 2 || !step) return 0;
  std::vector<double> D(static_cast<size_t>(n), 0.0);
  _FPOINT prev;
  if (IsDeg()) DegToMetric(line[0], prev, nullptr);
  else prev = line[0];
  for (int k = 1; k < n; ++k) {
    _FPOINT p;
    if (IsDeg()) DegToMetric(line[k], p, nullptr);
    else p = line[k];
    D[static_cast<size_t>(k)] = D[static_cast<size_t>(k - 1)] + std::hypot(p.x - prev.x, p.y - prev.y);
    prev = p;
  }
  const double total = D.back();
  double c = *step > 0 ? std::trunc(std::floor(total / *step) + 2) : 0;
  if (!(c >= 3)) {
    c = 3;
    *step = total / 2;
  } else if (const int most = std::max(maxSamples, 2); c > most) {
    // A limit below 2 counts as 2: the profile keeps its start and end.
    c = most;
    *step = total / (c - 1);
  }
  // However fine the step, the profile stays within a bounded number of samples.
  constexpr double kMostSamples = 1 << 24;
  if (c > kMostSamples) {
    c = kMostSamples;
    *step = total / (c - 1);
  }
  const int count = static_cast<int>(c);
  const double dt = *step;
  const bool smooth = smoothing >= 0;
  std::unique_ptr<GaussKernel> kernel;
  if (smoothing > 0 && smoothing <= 10) kernel = std::make_unique<GaussKernel>(smoothing);
  double lastGood = 0;
  bool seenGood = false;
  int runStart = 0;  // output index where the open run of held points began (0: none)
  auto lookup = [&](const _FPOINT& p, double* h) -> bool {
    if (!smooth) {
      *h = 0;
      HeightAt(p, h, 0);
      return true;
    }
    return HeightAtSmoothed(p, h, kernel.get()) != 0;
  };
  for (int i = 0; i < count; ++i) {
    const double t = dt * i;
    _FPOINT p;
    bool end = false;
    if (t > total) {
      p = line[n - 1];
      end = true;
    } else if (i == 0) {
      p = line[0];
    } else {
      int k = 1;
      while (k < n - 1 && D[static_cast<size_t>(k)] < t) ++k;
      const double span = D[static_cast<size_t>(k)] - D[static_cast<size_t>(k - 1)];
      const double u = span > 0 ? (t - D[static_cast<size_t>(k - 1)]) / span : 1;
      p = _FPOINT((1 - u) * line[k - 1].x + u * line[k].x, (1 - u) * line[k - 1].y + u * line[k].y, 0);
    }
    double h = 0;
    const bool found = lookup(p, &h);
    if (!smooth) {
      out.Add(_FPOINT(p.x, p.y, h));
    } else if (found) {
      if (runStart > 0 && !end) {
        const _FPOINT a = out[runStart - 1];
        const double L = std::hypot(p.x - a.x, p.y - a.y);
        for (int m = runStart; m < out.GetSize(); ++m) {
          const double w = L > 0 ? std::hypot(out[m].x - a.x, out[m].y - a.y) / L : 0;
          out[m].z = (1 - w) * a.z + w * h;
        }
      }
      runStart = 0;
      out.Add(_FPOINT(p.x, p.y, h));
      lastGood = h;
      seenGood = true;
    } else if (seenGood) {
      if (runStart == 0 && !end) runStart = out.GetSize();
      out.Add(_FPOINT(p.x, p.y, lastGood));
    }
    if (end) break;
  }
  return out.GetSize() >= 2 ? 1 : 0;
}
