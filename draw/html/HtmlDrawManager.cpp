#include "draw/html/HtmlDrawManager.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "image/BmpCodec.h"
#include "image/RasterDesc.h"

namespace html {

namespace {

int Channel(COLORREF c, int i) { return static_cast<int>((c >> (8 * i)) & 0xFF); }
COLORREF Rgb(int r, int g, int b) {
  return static_cast<COLORREF>((r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16);
}

// Per channel (a × wa + b × wb) / total.
COLORREF Mix(COLORREF a, int wa, COLORREF b, int wb, int total) {
  return Rgb((Channel(a, 0) * wa + Channel(b, 0) * wb) / total, (Channel(a, 1) * wa + Channel(b, 1) * wb) / total,
             (Channel(a, 2) * wa + Channel(b, 2) * wb) / total);
}

}  // namespace

COLORREF CPPDrawManager::GradientStep(COLORREF start, COLORREF end, int i) {
  return Rgb((Channel(start, 0) * (64 - i) + Channel(end, 0) * i) >> 6,
             (Channel(start, 1) * (64 - i) + Channel(end, 1) * i) >> 6,
             (Channel(start, 2) * (64 - i) + Channel(end, 2) * i) >> 6);
}

void CPPDrawManager::PaintGradient(HtmlSurface& s, const RECT& r, COLORREF start, COLORREF end, bool horizontal) {
  const long long w = r.right - r.left, h = r.bottom - r.top;
  for (int i = 0; i < 64; ++i) {
    RECT strip = r;
    if (horizontal) {
      strip.left = static_cast<LONG>(r.left + w * i / 64);
      strip.right = static_cast<LONG>(r.left + w * (i + 1) / 64);
      if (strip.right <= strip.left) continue;
    } else {
      strip.top = static_cast<LONG>(r.top + h * i / 64);
      strip.bottom = static_cast<LONG>(r.top + h * (i + 1) / 64);
      if (strip.bottom <= strip.top) continue;
    }
    s.FillBox(strip, GradientStep(start, end, i), 255);
  }
}

void CPPDrawManager::PaintSolid(HtmlSurface& s, const RECT& rect, COLORREF color) {
  const int alpha = static_cast<int>(color >> 24);
  s.FillBox(rect, color & 0xFFFFFF, static_cast<BYTE>(alpha == 0 ? 255 : alpha));
}

void CPPDrawManager::PaintBackground(HtmlSurface& s, int effect, const RECT& r, COLORREF first, COLORREF middle,
                                     COLORREF last, int granularity, int blend) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  const RECT left{r.left, r.top, r.left + w / 2, r.bottom}, right{r.left + w / 2, r.top, r.right, r.bottom};
  const RECT top{r.left, r.top, r.right, r.top + h / 2}, bottom{r.left, r.top + h / 2, r.right, r.bottom};
  switch (effect) {
    case 1: PaintGradient(s, r, first, last, true); break;
    case 2: PaintGradient(s, r, first, last, false); break;
    case 3:
      PaintGradient(s, left, first, last, true);
      PaintGradient(s, right, last, first, true);
      break;
    case 4:
      PaintGradient(s, top, first, last, false);
      PaintGradient(s, bottom, last, first, false);
      break;
    case 5:
      PaintGradient(s, left, first, middle, true);
      PaintGradient(s, right, middle, last, true);
      break;
    case 6:
      PaintGradient(s, top, first, middle, false);
      PaintGradient(s, bottom, middle, last, false);
      break;
    default:
      if (effect >= 7 && effect <= 15) {
        const HtmlTexture t = BuildTexture(w, h, effect, granularity, blend, first, middle, last);
        if (t.indices.empty()) return;
        std::vector<COLORREF> pixels(t.indices.size());
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = t.palette[t.indices[i]];
        s.DrawPixels(r.left, r.top, t.width, t.height, pixels.data());
      } else {
        PaintSolid(s, r, first);
      }
  }
}

void HtmlTexture::SetGreyRamp() {
  for (int i = 0; i < 256; ++i) palette[i] = Rgb(i, i, i);
  palette[0] = Rgb(0, 0, 0);
  palette[255] = Rgb(255, 255, 255);
}

int HtmlTexture::SaveAsBmp(const char16_t* path) const {
  if (!path || !*path || width <= 0 || height <= 0 || indices.size() != static_cast<size_t>(width) * height) return 0;
  // The packed DIB: header, 256 palette entries (blue, green, red, 0), rows bottom-up.
  const uint32_t rowBytes = DibRowBytes(static_cast<uint64_t>(width) * 8);
  std::vector<uint8_t> dib(sizeof(BITMAPINFOHEADER) + 256 * 4 + static_cast<size_t>(rowBytes) * height, 0);
  BITMAPINFOHEADER header;
  DibInitHeader(&header, width, height, 8, 256);
  std::memcpy(dib.data(), &header, sizeof header);
  uint8_t* entry = dib.data() + sizeof header;
  for (int i = 0; i < 256; ++i, entry += 4) {
    entry[0] = static_cast<uint8_t>(Channel(palette[i], 2));
    entry[1] = static_cast<uint8_t>(Channel(palette[i], 1));
    entry[2] = static_cast<uint8_t>(Channel(palette[i], 0));
  }
  uint8_t* rows = dib.data() + sizeof header + 256 * 4;
  for (int y = 0; y < height; ++y)
    std::memcpy(rows + static_cast<size_t>(rowBytes) * (height - 1 - y), indices.data() + static_cast<size_t>(y) * width,
                static_cast<size_t>(width));
  RASTERDESC desc{};
  if (RasterDescFromDib(reinterpret_cast<const BITMAPINFOHEADER*>(dib.data()), &desc) != RASTER_OK) return 0;
  return SaveBmpFile(path, &desc, 0) == RASTER_OK ? 1 : 0;
}

HtmlTexture CPPDrawManager::BuildTexture(int W, int H, int effect, int g, int blend, COLORREF first,
                                         COLORREF middle, COLORREF last) {
  HtmlTexture t;
  // Label-sized pictures only: the divisions below need 0 < size <= 32767.
  if (W <= 0 || H <= 0 || W > 32767 || H > 32767 || static_cast<long long>(W) * H > (1 << 24)) return t;
  t.width = W;
  t.height = H;
  t.indices.assign(static_cast<size_t>(W) * H, 0);
  for (int i = 0; i <= 128; ++i) t.palette[i] = Mix(last, 128 - i, middle, i, 128);
  for (int i = 1; i <= 128; ++i) t.palette[127 + i] = Mix(middle, 128 - i, first, i, 128);
  const int p = std::min(std::max(blend, 0), 100);
  for (COLORREF& c : t.palette) c = Mix(c, 100 - p, first, p, 100);

  g = std::clamp(g, 0, 255);
  const int n = std::max(2 * g, 1);
  const int step = 32767 / n;
  auto noise = [&] { return m_random.Next() / step; };
  const int k1 = 255 - 2 * g;
  // Rows bottom-up: y = 0 is the bottom row.
  auto put = [&](int x, int y, int v) { t.At(x, H - 1 - y) = static_cast<uint8_t>(v); };
  auto get = [&](int x, int y) { return static_cast<int>(t.At(x, H - 1 - y)); };
  auto bump = [](int s, int amount) { return 128 + ((s * s * s / 128) / 128) * amount / 128; };
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      int v = 0;
      switch (effect) {
        case 7: v = 128 - g + noise(); break;
        case 8: {
          const int k = k1 / 2;
          v = g + k * y / H + k * (W - x) / W + noise() - g;
          break;
        }
        case 9: v = g + k1 * y / H + noise() - g; break;
        case 10: v = g + k1 * (W - x) / W + noise() - g; break;
        case 11: v = bump(y * 255 / H - 127, 128 - g) + noise() - g; break;
        case 12: v = bump((W - x) * 255 / W - 127, 128 - g) + noise() - g; break;
        case 13: {
          const int sy = y * 255 / H - 127, sx = (W - x) * 255 / W - 127;
          const int c = (sy * sy * sy / 128) / 128 + (sx * sx * sx / 128) / 128;
          v = std::clamp(128 + c * (128 - g) / 128, g, 255 - g) + noise() - g;
          break;
        }
        case 14: v = bump(y * 255 / H - 127, 128 - 2 * g) + noise() - g; break;
        default: break;
      }
      put(x, y, v);
    }
  }
  if (effect == 14) {
    const int w = std::min(W / 6, 16);
    const long long q = static_cast<long long>(H) * H / 4;
    for (int y = 0; y < H; ++y) {
      const long long dy = y - H / 2;
      for (int x = 0; x < W; ++x) {
        const long long dx = x - W / 2;
        const long long c = (W / 2 - w) + (q > 0 ? dy * dy * w / q : 0);
        int v = get(x, y);
        if (w > 0 && dx > c) v = g + static_cast<uint8_t>((W - x) * 128 / w);
        else if (w > 0 && dx + c < 0) v = 255 - g - static_cast<uint8_t>(x * 128 / w);
        put(x, y, v + noise() - g);
      }
    }
  } else if (effect == 15) {
    std::fill(t.indices.begin(), t.indices.end(), 0);
    const int sw = std::max(32767 / W, 1), sh = std::max(32767 / H, 1), sm = std::max(32767 / std::min(W, H), 1);
    for (int i = 0; i < 200; ++i) {
      const int x = m_random.Next() / sw, y = m_random.Next() / sh;
      const int len = (m_random.Next() / sm) / 2;
      const int v = m_random.Next() / (32767 / 40);
      for (int d = 0; d < len; ++d) {  // y counted from the top here
        if (x - d > 0 && x - d < W && y + d < H && y + d >= 0) t.At(x - d, y + d) = static_cast<uint8_t>(v);
        if (x + d < W && y - d > 0 && W - x + d >= 0 && W - x + d < W && y - d < H)
          t.At(W - x + d, y - d) = static_cast<uint8_t>(v);
      }
    }
    const int k = (k1 - 40) / 2;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) put(x, y, get(x, y) + k * y / H + k * (W - x) / W + noise());
  }
  return t;
}

void CPPDrawManager::StrokeLine(HtmlSurface& s, int x1, int y1, int x2, int y2, COLORREF color, int style, int width) {
  if (style == 0 || width <= 0) return;
  const int pen = style == 6 || style < 1 || style > 5 ? 1 : style;
  s.DrawLine(x1, y1, x2, y2, color, width, pen);
  if (style != 6) return;
  if (x1 != x2) {
    y1 += 2 * width;
    y2 += 2 * width;
  }
  if (y1 == y2) {
    s.DrawLine(x1, y1, x2, y2, color, width, pen);
  } else {
    s.DrawLine(x1 + 2 * width, y1, x2 + 2 * width, y2, color, width, pen);
  }
}

void CPPDrawManager::StrokeFrame(HtmlSurface& s, const RECT& r, COLORREF first, COLORREF second, int style,
                                 int width) {
  if (style == 0 || width <= 0) return;
  const int pen = style < 1 || style > 5 ? 1 : style;
  const int h = width / 2;
  auto path = [&](int inset, COLORREF color, bool leftTop) {
    const int l = r.left + h + inset, t = r.top + h + inset, rt = r.right - h - inset, b = r.bottom - h - inset;
    if (leftTop) {
      s.DrawLine(l, b, l, t, color, width, pen);
      s.DrawLine(l, t, rt, t, color, width, pen);
    } else {
      s.DrawLine(rt, t, rt, b, color, width, pen);
      s.DrawLine(rt, b, l, b, color, width, pen);
    }
  };
  path(0, first, true);
  if (style == 6) path(2 * width, first, true);
  path(0, second, false);
  if (style == 6) path(2 * width, second, false);
}

COLORREF CPPDrawManager::GreyOf(COLORREF c) {
  const int v = static_cast<int>(0.299 * Channel(c, 0) + 0.587 * Channel(c, 1) + 0.114 * Channel(c, 2)) & 0xFF;
  return Rgb(v, v, v);
}

COLORREF CPPDrawManager::Darken(COLORREF c, double f) {
  if (!(f >= 0 && f < 1)) return c;
  return Rgb(static_cast<int>(Channel(c, 0) * f), static_cast<int>(Channel(c, 1) * f),
             static_cast<int>(Channel(c, 2) * f));
}

COLORREF CPPDrawManager::Lighten(COLORREF c, double f) {
  if (!(f > 0 && f <= 1)) return c;
  auto up = [f](int v) { return std::min(static_cast<int>(v * (1 + f)), 255); };
  return Rgb(up(Channel(c, 0)), up(Channel(c, 1)), up(Channel(c, 2)));
}

COLORREF CPPDrawManager::Invert(COLORREF c) { return Rgb(255 - Channel(c, 0), 255 - Channel(c, 1), 255 - Channel(c, 2)); }

COLORREF CPPDrawManager::MixColours(COLORREF a, int wa, COLORREF b, int wb) {
  const long long total = static_cast<long long>(wa) + wb;
  if (total <= 0 || total > INT_MAX) return Rgb(Channel(a, 0), Channel(a, 1), Channel(a, 2));
  return Mix(a, wa, b, wb, static_cast<int>(total));
}

namespace {

// The means of the windows of `window` values centred on each value, along
// `count` lines of `length` values (line l starts at l x lineStep, values
// step apart); values outside a line count as white. Running sums.
void ShadowWindowMeans(const std::vector<double>& in, std::vector<double>& out, int count, int length, size_t lineStep,
                 size_t step, int window) {
  const int half = window / 2;
  for (int l = 0; l < count; ++l) {
    const size_t base = static_cast<size_t>(l) * lineStep;
    auto at = [&](int i) { return i >= 0 && i < length ? in[base + static_cast<size_t>(i) * step] : 255.0; };
    double sum = 0;
    for (int i = -half; i <= half; ++i) sum += at(i);
    for (int i = 0; i < length; ++i) {
      out[base + static_cast<size_t>(i) * step] = sum / window;
      sum += at(i + half + 1) - at(i - half);
    }
  }
}

}  // namespace

std::vector<double> CPPDrawManager::ShadowFactors(const COLORREF* mask, int w, int h, bool soft, int bx, int by) {
  const size_t n = w > 0 && h > 0 ? static_cast<size_t>(w) * h : 0;
  std::vector<double> factors(n);
  for (size_t k = 0; k < n; ++k) factors[k] = static_cast<double>(mask[k] & 0xFF);
  if (soft && n) {
    std::vector<double> rows(n);
    ShadowWindowMeans(factors, rows, h, w, static_cast<size_t>(w), 1, std::max(1, bx));
    ShadowWindowMeans(rows, factors, w, h, 1, static_cast<size_t>(w), std::max(1, by));
  }
  for (double& f : factors) f /= 255.0;
  return factors;
}

void CPPDrawManager::DarkenByFactors(COLORREF* target, const double* factors, size_t count) {
  for (size_t k = 0; k < count; ++k) target[k] = Darken(target[k], factors[k]);
}

void CPPDrawManager::BlendPixels(COLORREF* target, const COLORREF* source, size_t count, int percent) {
  if (!target || !source) return;
  if (percent >= 100) {
    std::copy(source, source + count, target);
    return;
  }
  const double p = std::max(percent, 0) / 100.0;
  for (size_t i = 0; i < count; ++i) {
    int c[3];
    for (int k = 0; k < 3; ++k)
      c[k] = static_cast<int>(Channel(source[i], k) * p + Channel(target[i], k) * (1 - p));
    target[i] = Rgb(c[0], c[1], c[2]);
  }
}

}  // namespace html
