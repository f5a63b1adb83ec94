// Random walks with steps of up to 20 pixels on a w x h picture, like map
// arcs: count walks of `vertices` points each, one after the other.
#pragma once

#include <random>
#include <vector>

#include "platform/win/WinTypes.h"

inline std::vector<POINT> BenchWalks(int count, int vertices, int w, int h, unsigned seed = 42) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> x(0, w - 1), y(0, h - 1), step(-20, 20);
  std::vector<POINT> pts;
  pts.reserve(size_t(count) * size_t(vertices));
  for (int i = 0; i < count; ++i) {
    POINT p{x(rng), y(rng)};
    for (int v = 0; v < vertices; ++v) {
      pts.push_back(p);
      p.x += step(rng);
      p.y += step(rng);
    }
  }
  return pts;
}
