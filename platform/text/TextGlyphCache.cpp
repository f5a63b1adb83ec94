#include "platform/text/TextGlyphCache.h"

#include <cairo.h>
#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>

#include "platform/text/TextFace.h"
#include "platform/text/TextShape.h"

namespace {

std::atomic<size_t> g_allBytes{0};
thread_local bool t_cairoOnly = false;

// Nearest whole pixel, halves upward (cairo's rounding of glyph positions).
// Positions are finite and well inside the int range here.
int RoundHalfUp(double v) {
  const double f = std::floor(v);
  return int(f) + (v - f >= 0.5 ? 1 : 0);
}

// Glyph positions this far out cannot reach a mask (and are past the range
// cairo keeps positions in).
constexpr double kFarOut = 1 << 22;

// The largest factor the transform and the em stretch a glyph by.
double MaxScale(const TextFace& face, const cairo_matrix_t& m) {
  const double em = face.EmPx() * std::max(1.0, face.WidthScale());
  return em * std::max(std::fabs(m.xx) + std::fabs(m.xy), std::fabs(m.yx) + std::fabs(m.yy));
}

// A glyph's row of coverage added into a mask's, each byte saturated as
// cairo adds glyphs into a mask, sixteen at a time. False where `disjoint`
// and a byte is inked in both (the mask is then of no use).
bool AddCoverage(uint8_t* dst, const uint8_t* src, int n, bool disjoint) {
  const __m128i zero = _mm_setzero_si128();
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    if (disjoint && _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(d, zero), _mm_cmpeq_epi8(c, zero))) != 0xFFFF)
      return false;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_adds_epu8(d, c));
  }
  for (; i < n; ++i) {
    if (disjoint && dst[i] && src[i]) return false;
    dst[i] = uint8_t(std::min(255, dst[i] + src[i]));
  }
  return true;
}

}  // namespace

bool TextGlyphCache::Key::operator==(const Key& o) const {
  return index == o.index && bSideways == o.bSideways && bAliased == o.bAliased &&
         std::memcmp(m, o.m, sizeof m) == 0;
}

size_t TextGlyphCache::KeyHash::operator()(const Key& k) const {
  size_t h = std::hash<uint32_t>()(k.index) ^ (size_t(k.bSideways) << 1) ^ (size_t(k.bAliased) << 2);
  for (double d : k.m) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    h = h * 1099511628211ull ^ std::hash<uint64_t>()(bits);
  }
  return h;
}

TextGlyphCache::~TextGlyphCache() { g_allBytes -= m_bytes; }

TextGlyphCache::CairoOnly::CairoOnly() : m_before(t_cairoOnly) { t_cairoOnly = true; }

TextGlyphCache::CairoOnly::~CairoOnly() { t_cairoOnly = m_before; }

size_t TextGlyphCache::Bytes() const {
  std::shared_lock<std::shared_mutex> lock(m_lock);
  return m_bytes;
}

size_t TextGlyphCache::AllBytes() { return g_allBytes.load(); }

void TextGlyphCache::DropAllLocked() {
  g_allBytes -= m_bytes;
  m_bytes = 0;
  m_images.clear();
}

bool TextGlyphCache::Render(const TextFace& face, const Key& key, Image& out) {
  const cairo_matrix_t ctm{key.m[0], key.m[1], key.m[2], key.m[3], 0, 0};
  // The glyph's metric box on the device, from cairo's metrics of it.
  cairo_surface_t* probe = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* pc = cairo_create(probe);
  cairo_set_matrix(pc, &ctm);
  face.Apply(pc, key.bSideways, key.bAliased);
  const cairo_glyph_t glyph{key.index, 0, 0};
  cairo_text_extents_t ext{};
  cairo_glyph_extents(pc, &glyph, 1, &ext);
  bool probed = cairo_status(pc) == CAIRO_STATUS_SUCCESS;
  // cairo bounds a run by its glyph origins widened by the face's largest
  // advance or line height, in the units of its em, times the largest
  // stretch of the em on the device (no bound where either is nothing).
  if (probed) {
    cairo_scaled_font_t* sf = cairo_get_scaled_font(pc);
    cairo_matrix_t sm;
    cairo_scaled_font_get_scale_matrix(sf, &sm);
    const double stretch = std::max(std::fabs(sm.xx) + std::fabs(sm.xy), std::fabs(sm.yx) + std::fabs(sm.yy));
    // Read from the face's own copy: locking cairo's FreeType face would set
    // its size under other threads' glyphs.
    const double em = face.EmReach();
    probed = em >= 0;
    if (probed && em > 0 && stretch != 0) out.reach = em * stretch;
  }
  cairo_destroy(pc);
  cairo_surface_destroy(probe);
  if (!probed) return false;
  double box[4] = {0, 0, 0, 0};
  const double xs[2] = {ext.x_bearing, ext.x_bearing + ext.width};
  const double ys[2] = {ext.y_bearing, ext.y_bearing + ext.height};
  for (int i = 0; i < 4; ++i) {
    double x = xs[i & 1], y = ys[i >> 1];
    cairo_matrix_transform_distance(&ctm, &x, &y);
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    if (i == 0) box[0] = box[2] = x, box[1] = box[3] = y;
    box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
    box[2] = std::max(box[2], x), box[3] = std::max(box[3], y);
  }
  // cairo keeps the box in 1/256 pixel, rounded to the nearest.
  for (int i = 0; i < 4; ++i) out.box[i] = int32_t(std::lrint(box[i] * 256));
  // Drawn with room around the box; ink that reaches the edge is drawn again
  // with more room, so that no part of the image is cut off. The box lies
  // inside the surface, so cairo clips nothing: the image holds the ink past
  // the glyph's box too.
  int margin = 2 + int(std::ceil(0.125 * std::max(box[2] - box[0], box[3] - box[1])));
  for (int attempt = 0; attempt < 4; ++attempt, margin *= 2) {
    const int ox = margin - int(std::floor(std::min(box[0], 0.0)));
    const int oy = margin - int(std::floor(std::min(box[1], 0.0)));
    const int w = ox + int(std::ceil(std::max(box[2], 0.0))) + margin;
    const int h = oy + int(std::ceil(std::max(box[3], 0.0))) + margin;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_t* cr = cairo_create(s);
    const cairo_matrix_t at{key.m[0], key.m[1], key.m[2], key.m[3], double(ox), double(oy)};
    cairo_set_matrix(cr, &at);
    face.Apply(cr, key.bSideways, key.bAliased);
    cairo_show_glyphs(cr, &glyph, 1);
    const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_flush(s);
    const uint8_t* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    if (!drawn || !data) {
      cairo_surface_destroy(s);
      return false;
    }
    int l = w, t = h, r = -1, b = -1;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (data[size_t(y) * stride + x]) l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
    if (r >= 0 && (l == 0 || t == 0 || r == w - 1 || b == h - 1)) {
      cairo_surface_destroy(s);
      continue;
    }
    out.dx = out.dy = out.width = out.height = 0;
    out.pixels.clear();
    if (r >= 0) {
      out.dx = l - ox, out.dy = t - oy, out.width = r - l + 1, out.height = b - t + 1;
      out.pixels.resize(size_t(out.width) * out.height);
      for (int y = 0; y < out.height; ++y)
        std::memcpy(&out.pixels[size_t(y) * out.width], data + size_t(t + y) * stride + l, size_t(out.width));
    }
    cairo_surface_destroy(s);
    return true;
  }
  return false;
}

bool TextGlyphCache::Fill(const TextFace& face, const std::vector<Key>& keys) {
  std::vector<std::pair<Key, std::unique_ptr<Image>>> made;
  size_t bytes = 0;
  for (const Key& k : keys) {
    auto image = std::make_unique<Image>();
    if (!Render(face, k, *image)) return false;
    bytes += image->pixels.size() + sizeof(Image);
    made.emplace_back(k, std::move(image));
  }
  std::unique_lock<std::shared_mutex> lock(m_lock);
  if (m_bytes + bytes > kMaxFaceBytes) DropAllLocked();
  if (bytes > kMaxFaceBytes) return false;
  // The room of all faces is taken before the images go in, so that faces
  // filling at once stay within it together.
  size_t all = g_allBytes.load();
  do {
    if (all + bytes > kMaxBytes) return false;
  } while (!g_allBytes.compare_exchange_weak(all, all + bytes));
  for (auto& [k, image] : made) {
    // Another paint may have made the same image meanwhile: the first stays.
    const size_t size = image->pixels.size() + sizeof(Image);
    if (m_images.emplace(k, std::move(image)).second) m_bytes += size;
    else g_allBytes -= size;
  }
  return true;
}

bool TextGlyphCache::WithImages(const TextFace& face, const TextRun& run, bool bAliased, const cairo_matrix_t& m,
                                const UseImages& use) {
  if (t_cairoOnly) return false;
  if (run.glyphs.empty()) return true;
  const bool bSideways = run.glyphs.front().bSideways;
  for (const TextGlyph& g : run.glyphs)
    if (g.bSideways != bSideways) return false;
  const double lin[4] = {m.xx, m.yx, m.xy, m.yy};
  for (double d : lin)
    if (!std::isfinite(d)) return false;
  if (!std::isfinite(m.x0) || !std::isfinite(m.y0) || MaxScale(face, m) > kMaxScale) return false;

  // The glyphs' origins on the target, rounded; a run wholly far off has
  // nothing to draw, one only partly so is left to cairo.
  std::vector<std::pair<int, int>> at(run.glyphs.size());
  size_t farOut = 0;
  for (size_t i = 0; i < run.glyphs.size(); ++i) {
    double x = run.glyphs[i].x, y = run.glyphs[i].y;
    cairo_matrix_transform_point(&m, &x, &y);
    if (!(std::fabs(x) < kFarOut && std::fabs(y) < kFarOut)) ++farOut;
    else at[i] = {RoundHalfUp(x), RoundHalfUp(y)};
  }
  if (farOut == run.glyphs.size()) return true;
  if (farOut) return false;

  auto keyOf = [&](uint32_t index) {
    Key k{};
    std::memcpy(k.m, lin, sizeof lin);
    k.index = index;
    k.bSideways = bSideways;
    k.bAliased = bAliased;
    return k;
  };
  std::vector<const Image*> images(run.glyphs.size());
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::vector<Key> missing;
    {
      std::shared_lock<std::shared_mutex> lock(m_lock);
      for (size_t i = 0; i < run.glyphs.size(); ++i) {
        const Key k = keyOf(run.glyphs[i].index);
        auto it = m_images.find(k);
        if (it != m_images.end()) images[i] = it->second.get();
        else if (std::find(missing.begin(), missing.end(), k) == missing.end()) missing.push_back(k);
      }
      if (missing.empty()) {
        TextMaskBox reach{INT_MIN / 2, INT_MIN / 2, INT_MAX / 2, INT_MAX / 2};
        const double pad = images[0]->reach;
        if (pad >= 0) {
          double lo[2] = {0, 0}, hi[2] = {0, 0};
          for (size_t i = 0; i < run.glyphs.size(); ++i) {
            double x = run.glyphs[i].x, y = run.glyphs[i].y;
            cairo_matrix_transform_point(&m, &x, &y);
            if (i == 0 || x < lo[0]) lo[0] = x;
            if (i == 0 || y < lo[1]) lo[1] = y;
            if (i == 0 || x > hi[0]) hi[0] = x;
            if (i == 0 || y > hi[1]) hi[1] = y;
          }
          reach = TextMaskBox{int(std::floor(lo[0] - pad)), int(std::floor(lo[1] - pad)), int(std::ceil(hi[0] + pad)),
                              int(std::ceil(hi[1] + pad))};
        }
        return use(at, images, reach);
      }
    }
    if (!Fill(face, missing)) return false;
  }
  return false;
}

bool TextGlyphCache::AddRun(const TextFace& face, const TextRun& run, bool bAliased, const cairo_matrix_t& toMask,
                            uint8_t* mask, int stride, int width, int height, const TextMaskBox& clip) {
  if (t_cairoOnly) return false;
  if (clip.right <= clip.left || clip.bottom <= clip.top || width <= 0 || height <= 0) return true;
  return WithImages(face, run, bAliased, toMask, [&](const auto& at, const auto& images, const TextMaskBox& reach) {
    return AddImages(run, at, images, reach, mask, stride, width, height, clip);
  });
}

bool TextGlyphCache::ComposeRun(const TextFace& face, const TextRun& run, bool bAliased, bool bOpaque,
                                const cairo_matrix_t& toSurface, int width, int height, const TextMaskBox* clip,
                                int clipCount, bool bExactBoxes, Coverage& mask) {
  mask = Coverage{};
  if (t_cairoOnly) return false;
  if (width <= 0 || height <= 0 || (clip && clipCount <= 0)) return true;
  return WithImages(face, run, bAliased, toSurface, [&](const auto& at, const auto& images, const TextMaskBox& reach) {
    // The box around the glyphs' metric boxes at their rounded origins, in
    // 1/256 pixel, and whether a glyph's box meets the box of those before
    // it: then cairo adds the glyphs into a mask of that box.
    const size_t n = run.glyphs.size();
    int64_t box[4] = {INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
    bool bOverlap = false;
    for (size_t i = 0; i < n; ++i) {
      const Image& image = *images[i];
      const int64_t x = int64_t(at[i].first) * 256, y = int64_t(at[i].second) * 256;
      const int64_t x1 = x + image.box[0], y1 = y + image.box[1], x2 = x + image.box[2], y2 = y + image.box[3];
      if (n > 1 && !bOverlap)
        bOverlap = x1 != x2 && y1 != y2 && x2 > box[0] && x1 < box[2] && y2 > box[1] && y1 < box[3];
      box[0] = std::min(box[0], x1), box[1] = std::min(box[1], y1);
      box[2] = std::max(box[2], x2), box[3] = std::max(box[3], y2);
    }
    // Aliased glyphs in an opaque colour are composited one by one all the same.
    if (bAliased && bOpaque) bOverlap = false;
    if (box[0] >= box[2] || box[1] >= box[3]) return true;
    auto floorPx = [](int64_t f) { return f >= 0 ? f / 256 : -((-f + 255) / 256); };
    const TextMaskBox ext{int(floorPx(box[0])), int(floorPx(box[1])), int(-floorPx(-box[2])),
                          int(-floorPx(-box[3]))};
    auto meet = [](const TextMaskBox& a, const TextMaskBox& b) {
      return TextMaskBox{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                         std::min(a.bottom, b.bottom)};
    };
    auto empty = [](const TextMaskBox& a) { return a.right <= a.left || a.bottom <= a.top; };
    auto holds = [](const TextMaskBox& a, const TextMaskBox& b) {
      return a.left <= b.left && a.top <= b.top && a.right >= b.right && a.bottom >= b.bottom;
    };
    const TextMaskBox surface{0, 0, width, height};
    // What cairo bounds the run by: its box within the surface and the
    // clip's extent; then the clip within that, a box of its own where one
    // box of the clip holds all of it, and the run's bound shrunk to that.
    TextMaskBox bounded = meet(meet(ext, surface), reach);
    if (empty(bounded)) return true;
    // Whether one box of cairo's clip holds the run's box decides whether
    // ink past that box shows, where the clip covers the box and the glyphs
    // are composited one by one; boxes other than cairo's own cannot tell.
    if (clip && !bExactBoxes && !bOverlap && holds(bounded, ext)) {
      int64_t covered = 0;
      for (int i = 0; i < clipCount; ++i) {
        const TextMaskBox b = meet(clip[i], ext);
        if (!empty(b)) covered += int64_t(b.right - b.left) * (b.bottom - b.top);
      }
      if (covered == int64_t(ext.right - ext.left) * (ext.bottom - ext.top))
        for (size_t i = 0; i < n; ++i) {
          const Image& image = *images[i];
          const int left = at[i].first + image.dx, top = at[i].second + image.dy;
          if (image.width && !holds(ext, TextMaskBox{left, top, left + image.width, top + image.height})) return false;
        }
    }
    bool bHeld = true;
    std::vector<TextMaskBox> within;
    if (clip) {
      bHeld = false;
      for (int i = 0; i < clipCount && !bHeld; ++i) bHeld = holds(clip[i], bounded);
      if (!bHeld) {
        TextMaskBox inClip{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
        for (int i = 0; i < clipCount; ++i) {
          const TextMaskBox b = meet(clip[i], bounded);
          if (empty(b)) continue;
          within.push_back(b);
          inClip = TextMaskBox{std::min(inClip.left, b.left), std::min(inClip.top, b.top),
                              std::max(inClip.right, b.right), std::max(inClip.bottom, b.bottom)};
        }
        if (within.empty()) return true;
        bounded = inClip;
      }
    }
    // The clip is applied where it cuts into the run's bound or that cuts
    // into the run's box, unless the clip covers the surface; else only the
    // surface bounds the ink.
    const bool bCut = !bHeld || ext.left != bounded.left || ext.top != bounded.top ||
                      ext.right != bounded.right || ext.bottom != bounded.bottom;
    if (within.empty()) within.push_back(bounded);
    int64_t area = 0;
    for (const TextMaskBox& b : within) area += int64_t(b.right - b.left) * (b.bottom - b.top);
    if (!bCut || area == int64_t(width) * height) within.assign(1, surface);
    // With a mask of the run's bound, nothing past it.
    if (bOverlap)
      for (TextMaskBox& b : within) b = meet(b, bounded);

    // The mask: the glyphs' ink within those boxes.
    TextMaskBox ink{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (size_t i = 0; i < n; ++i) {
      const Image& image = *images[i];
      if (image.width == 0) continue;
      const int left = at[i].first + image.dx, top = at[i].second + image.dy;
      ink = TextMaskBox{std::min(ink.left, left), std::min(ink.top, top), std::max(ink.right, left + image.width),
                        std::max(ink.bottom, top + image.height)};
    }
    if (ink.left == INT_MAX) return true;
    TextMaskBox shown{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (const TextMaskBox& b : within) {
      const TextMaskBox r = meet(b, ink);
      if (empty(r)) continue;
      shown = TextMaskBox{std::min(shown.left, r.left), std::min(shown.top, r.top), std::max(shown.right, r.right),
                          std::max(shown.bottom, r.bottom)};
    }
    if (shown.left == INT_MAX) return true;
    mask.box = shown;
    mask.bWhole = within.size() == 1 && holds(within[0], ink);
    mask.stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, shown.right - shown.left);
    mask.pixels.assign(size_t(mask.stride) * size_t(shown.bottom - shown.top), 0);
    // Glyph after glyph, cairo's colour is not the sum where two glyphs
    // ink one pixel (unless each inks it fully in an opaque colour).
    const bool bDisjoint = !bOverlap && !(bAliased && bOpaque);
    for (const TextMaskBox& b : within) {
      for (size_t i = 0; i < n; ++i) {
        const Image& image = *images[i];
        if (image.width == 0) continue;
        const int left = at[i].first + image.dx, top = at[i].second + image.dy;
        const TextMaskBox r = meet(b, TextMaskBox{left, top, left + image.width, top + image.height});
        if (empty(r)) continue;
        for (int row = r.top; row < r.bottom; ++row) {
          const uint8_t* src = &image.pixels[size_t(row - top) * image.width + (r.left - left)];
          uint8_t* dst = &mask.pixels[size_t(row - shown.top) * mask.stride + (r.left - shown.left)];
          if (!AddCoverage(dst, src, r.right - r.left, bDisjoint)) {
            mask = Coverage{};
            return false;
          }
        }
      }
    }
    return true;
  });
}

bool TextGlyphCache::AddImages(const TextRun& run, const std::vector<std::pair<int, int>>& at,
                               const std::vector<const Image*>& images, const TextMaskBox& reach, uint8_t* mask,
                               int stride, int width, int height, const TextMaskBox& clip) {
  // The box around the glyphs' metric boxes at their rounded origins, in
  // 1/256 pixel, as cairo reckons a run's extent.
  int64_t box[4] = {INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
  for (size_t i = 0; i < run.glyphs.size(); ++i) {
    const Image& image = *images[i];
    const int64_t x = int64_t(at[i].first) * 256, y = int64_t(at[i].second) * 256;
    box[0] = std::min(box[0], x + image.box[0]), box[1] = std::min(box[1], y + image.box[1]);
    box[2] = std::max(box[2], x + image.box[2]), box[3] = std::max(box[3], y + image.box[3]);
  }
  if (box[0] >= box[2]) return true;
  auto floorPx = [](int64_t f) { return f >= 0 ? f / 256 : -((-f + 255) / 256); };
  const int64_t ext[4] = {floorPx(box[0]), floorPx(box[1]), -floorPx(-box[2]), -floorPx(-box[3])};
  // Where that extent meets the clip cairo draws and the reach of the
  // glyphs' origins; where those cut into it, cairo clips the glyphs to what
  // is left of it, unless that is the whole surface; where they do not,
  // cairo draws all their ink (also ink past their boxes, and past the
  // clip), bounded only by the surface.
  const int64_t in[4] = {std::max<int64_t>({ext[0], clip.left, reach.left}),
                         std::max<int64_t>({ext[1], clip.top, reach.top}),
                         std::min<int64_t>({ext[2], clip.right, reach.right}),
                         std::min<int64_t>({ext[3], clip.bottom, reach.bottom})};
  if (in[2] <= in[0] || in[3] <= in[1]) return true;
  const bool bCut = in[0] != ext[0] || in[1] != ext[1] || in[2] != ext[2] || in[3] != ext[3];
  const bool bWhole = in[0] == 0 && in[1] == 0 && in[2] == width && in[3] == height;
  const int x0c = bCut && !bWhole ? int(in[0]) : 0, y0c = bCut && !bWhole ? int(in[1]) : 0;
  const int x1c = bCut && !bWhole ? int(in[2]) : width, y1c = bCut && !bWhole ? int(in[3]) : height;
  for (size_t i = 0; i < run.glyphs.size(); ++i) {
    const Image& image = *images[i];
    if (image.width == 0) continue;
    const int left = at[i].first + image.dx, top = at[i].second + image.dy;
    const int x0 = std::max(left, x0c), x1 = std::min(left + image.width, x1c);
    const int y0 = std::max(top, y0c), y1 = std::min(top + image.height, y1c);
    for (int row = y0; row < y1; ++row) {
      const uint8_t* src = &image.pixels[size_t(row - top) * image.width + (x0 - left)];
      AddCoverage(mask + size_t(row) * stride + x0, src, x1 - x0, false);
    }
  }
  return true;
}
