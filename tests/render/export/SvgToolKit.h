// What the SVG tests share: the outside judges (xmllint, rsvg-convert) run as
// child processes with a time-out, PNG pictures read with cairo, masks.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace svgtest {

inline bool Have(const char* path) { return ::access(path, X_OK) == 0; }

// The program run under timeout(1); its exit status (124 on a time-out).
inline int RunTool(std::vector<std::string> args, const std::string& log) {
  args.insert(args.begin(), {"/usr/bin/timeout", "120"});
  return testproc::Run(std::move(args), log);
}

inline int XmlLint(const std::string& file, const std::string& log) {
  return RunTool({"/usr/bin/xmllint", "--noout", file}, log);
}

// rsvg-convert of the SVG at w x h pixels into png.
inline int Rasterise(const std::string& svg, const std::string& png, int w, int h, const std::string& log) {
  return RunTool({"/usr/bin/rsvg-convert", "-w", std::to_string(w), "-h", std::to_string(h), "-o", png, svg}, log);
}

struct Picture {
  int w = 0, h = 0;
  std::vector<uint32_t> px;  // 0xRRGGBB, alpha composed over white
  uint32_t At(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

inline Picture ReadPng(const std::string& path) {
  Picture p;
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    p.w = cairo_image_surface_get_width(s), p.h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const cairo_format_t format = cairo_image_surface_get_format(s);
    for (int y = 0; y < p.h; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) + y * stride);
      for (int x = 0; x < p.w; ++x) {
        uint32_t v = row[x];
        if (format == CAIRO_FORMAT_ARGB32) {  // premultiplied: over white
          const uint32_t a = v >> 24;
          uint32_t out = 0;
          for (int sh = 0; sh < 24; sh += 8) out |= std::min<uint32_t>(255, ((v >> sh) & 0xFF) + (255 - a)) << sh;
          v = out;
        }
        p.px.push_back(v & 0xFFFFFF);
      }
    }
  }
  cairo_surface_destroy(s);
  return p;
}

// A picture written as a PNG (for review).
inline bool WritePng(const Picture& p, const std::string& path) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, p.w, p.h);
  const int stride = cairo_image_surface_get_stride(s);
  cairo_surface_flush(s);
  for (int y = 0; y < p.h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + y * stride);
    for (int x = 0; x < p.w; ++x) row[x] = p.At(x, y);
  }
  cairo_surface_mark_dirty(s);
  const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

inline int Channel(uint32_t v, int k) { return static_cast<int>((v >> (8 * k)) & 0xFF); }

inline bool Near(uint32_t a, uint32_t b, int tol) {
  for (int k = 0; k < 3; ++k)
    if (std::abs(Channel(a, k) - Channel(b, k)) > tol) return false;
  return true;
}

// Intersection over union of the pixels of two pictures that differ from
// their background colour by more than tol, and the mean per-channel difference.
struct Compare {
  double iou = 0.0;
  double meanDiff = 0.0;
};

inline Compare ComparePictures(const Picture& a, const Picture& b, uint32_t background, int tol) {
  Compare c;
  if (a.w != b.w || a.h != b.h || a.px.empty()) return c;
  size_t both = 0, either = 0;
  double diff = 0;
  for (size_t i = 0; i < a.px.size(); ++i) {
    const bool ma = !Near(a.px[i], background, tol), mb = !Near(b.px[i], background, tol);
    both += ma && mb;
    either += ma || mb;
    for (int k = 0; k < 3; ++k) diff += std::abs(Channel(a.px[i], k) - Channel(b.px[i], k));
  }
  c.iou = either ? static_cast<double>(both) / static_cast<double>(either) : 1.0;
  c.meanDiff = diff / (3.0 * static_cast<double>(a.px.size()));
  return c;
}

// The same with a pixel's worth of slack: a drawn pixel of either picture
// counts as matched when the other draws within `radius` pixels of it (thin
// lines that one renderer smooths over two pixels and the other sets on
// one); the share of drawn pixels matched.
inline double MatchedShare(const Picture& a, const Picture& b, uint32_t background, int tol, int radius) {
  if (a.w != b.w || a.h != b.h || a.px.empty()) return 0.0;
  auto drawn = [&](const Picture& p, int x, int y) { return !Near(p.At(x, y), background, tol); };
  auto near = [&](const Picture& p, int x, int y) {
    for (int dy = -radius; dy <= radius; ++dy)
      for (int dx = -radius; dx <= radius; ++dx) {
        const int u = x + dx, v = y + dy;
        if (u >= 0 && v >= 0 && u < p.w && v < p.h && drawn(p, u, v)) return true;
      }
    return false;
  };
  size_t total = 0, matched = 0;
  for (int y = 0; y < a.h; ++y)
    for (int x = 0; x < a.w; ++x) {
      if (drawn(a, x, y)) ++total, matched += near(b, x, y);
      if (drawn(b, x, y)) ++total, matched += near(a, x, y);
    }
  return total ? static_cast<double>(matched) / static_cast<double>(total) : 1.0;
}

}  // namespace svgtest
