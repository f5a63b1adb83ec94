/*
 * Builds 24-bit button faces and hands each back as a new image that the caller owns. A face
 * starts as a BtnCanvas filled with a ground colour, is drawn over in layers and is copied out by
 * Take, so a later layer hides an earlier one. MakeImage lays down shade, border, highlight
 * frames, picture and caption in that order; MakeShade supplies the shade as palette indexes,
 * which BlendPalette may lighten before they become pixels. SetPicture has to come before
 * MakeImage for the picture to show, and m_seed runs on from face to face, so equal settings can
 * still give different grain.
 */
#include "draw/ButtonShade.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "draw/GdiCanvas.h"
#include "draw/StyleSymbolDraw.h"
#include "image/KvtImage.h"
#include "platform/text/TextTypes.h"
#include "style/StyleEntryImages.h"
#include "style/StyleRecords.h"
#include "style/VSymbol.h"

namespace {

constexpr int kGrain = 8;
constexpr int kHighlightPercent = 10;

// The run-time library's generator: state * 214013 + 2531011, 15 bits out.
int BtnRand(uint32_t& state) {
  // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. From state 1 the new
  // state is 2745024 and the result 41.
  state = state * 214013u + 2531011u;
  return static_cast<int>((state >> 16) & 0x7FFF);
}

// A COLORREF keeps red in its lowest byte, while the shade palette and the pixels in memory begin
// with blue.
uint8_t R(COLORREF c) { return c & 0xFF; }
uint8_t G(COLORREF c) { return (c >> 8) & 0xFF; }
uint8_t B(COLORREF c) { return (c >> 16) & 0xFF; }

// A 24-bit face with its pixels at hand (rows stored bottom-up, as the
// image keeps them) and a canvas over it for the caption and the symbol.
class BtnCanvas {
public:
  BtnCanvas(int width, int height)
      : m_width(width), m_height(height), m_picture(PaintCanvas::Picture::MakeExact(GdiCanvas(nullptr), width, height)) {
    // Without a picture m_bits stays null, so Ok has to be asked before anything is drawn.
    if (m_picture) m_bits = static_cast<uint8_t*>(m_picture->Bits());
  }

  bool Ok() const { return m_bits != nullptr; }
  PaintCanvas& Canvas() { return m_picture->Canvas(); }
  // DIB rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and a stride of 16.
  int Stride() const { return (m_width * 3 + 3) & ~3; }
  void Set(int x, int y, COLORREF c) {
    // Pixels outside the face are dropped, which lets frames, shifted shades and oversized
    // pictures be drawn without clipping first.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
    uint8_t* p = Row(y) + 3 * static_cast<size_t>(x);
    p[0] = B(c), p[1] = G(c), p[2] = R(c);
  }
  COLORREF Get(int x, int y) const {
    const uint8_t* p = Row(y) + 3 * static_cast<size_t>(x);
    return RGB(p[2], p[1], p[0]);
  }
  void Fill(COLORREF c) {
    for (int y = 0; y < m_height; ++y)
      for (int x = 0; x < m_width; ++x) Set(x, y, c);
  }
  void HLine(int x0, int x1, int y, COLORREF c) {
    for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x) Set(x, y, c);
  }
  void VLine(int x, int y0, int y1, COLORREF c) {
    for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y) Set(x, y, c);
  }
  // A 3D rectangle over the inclusive box: top and left in `a`, bottom and right in `b`.
  void Rect3d(int l, int t, int r, int b, COLORREF a, COLORREF c) {
    // The first two lines stop one pixel short, so the top right and bottom left corners take the
    // second colour.
    HLine(l, r - 1, t, a);
    VLine(l, t, b - 1, a);
    HLine(l, r, b, c);
    VLine(r, t, b, c);
  }
  // A new 24-bit image of the face (null when it cannot be had).
  KvtImage* Take() const {
    if (!m_bits) return nullptr;
    const size_t size = static_cast<size_t>(Stride()) * m_height;
    // The zeroed header means no compression and no palette, so the rows follow it directly.
    auto* dib = static_cast<BITMAPINFOHEADER*>(std::calloc(1, sizeof(BITMAPINFOHEADER) + size));
    if (!dib) return nullptr;
    dib->biSize = sizeof(BITMAPINFOHEADER);
    dib->biWidth = m_width;
    // A positive height marks the rows as bottom-up, the order Row writes them in.
    dib->biHeight = m_height;
    dib->biPlanes = 1;
    dib->biBitCount = 24;
    dib->biSizeImage = static_cast<DWORD>(size);
    std::memcpy(dib + 1, m_bits, size);
    auto image = std::make_unique<KvtImage>();
    // What SetDib hands back is freed here, but not dib itself, which from now on belongs to the
    // image.
    std::free(KvtImage::SetDib(image.get(), dib));
    return image.release();  // the caller owns the face
  }
  int Width() const { return m_width; }
  int Height() const { return m_height; }

private:
  // Row y counted from the top.
  uint8_t* Row(int y) const { return m_bits + static_cast<size_t>(m_height - 1 - y) * Stride(); }

  int m_width, m_height;
  std::unique_ptr<PaintCanvas::Picture> m_picture;
  uint8_t* m_bits = nullptr;
};

}  // namespace

struct BtnShade::Picture {
  int width = 0, height = 0;
  std::vector<COLORREF> pixels;  // rows from the top
  COLORREF transparent = 0;
};

BtnShade::BtnShade() = default;

// Defined here because the unique_ptr can only delete Picture where that type is complete.
BtnShade::~BtnShade() = default;

void BtnShade::Free() { m_picture.reset(); }

void BtnShade::SetPicture(const KvtImage* picture, COLORREF transparent) {
  if (!picture || !KvtImage::GetDib(picture)) return;
  // Pictures of any depth are read as 24 bits.
  std::unique_ptr<KvtImage> rgb;
  // Depths without a case, such as 16 bits, stay unconverted and are turned away by the depth test
  // below.
  switch (KvtImage::GetDib(picture)->biBitCount) {
    case 1: rgb.reset(KvtImage::Convert1To24(picture, nullptr, nullptr)); break;
    case 4: rgb.reset(KvtImage::Convert4To24(picture, nullptr, nullptr)); break;
    case 8: rgb.reset(KvtImage::Convert8To24(picture, nullptr, nullptr)); break;
    case 32: rgb.reset(KvtImage::Convert32To24(picture, nullptr, nullptr)); break;
    default: break;
  }
  // A failed conversion leaves rgb null; the original is then looked at again and refused, as its
  // depth is not 24.
  const BITMAPINFOHEADER* dib = KvtImage::GetDib(rgb ? rgb.get() : picture);
  if (!dib || dib->biBitCount != 24 || dib->biWidth <= 0 || dib->biWidth > 4096) return;
  // A negative height means rows stored from the top; h is the plain row count either way.
  const int w = dib->biWidth, h = dib->biHeight < 0 ? -dib->biHeight : dib->biHeight;
  if (h <= 0 || h > 4096) return;
  auto p = std::make_unique<Picture>();
  p->width = w, p->height = h, p->transparent = transparent;
  p->pixels.resize(static_cast<size_t>(w) * h);
  const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~size_t{3};
  // Even a 24-bit DIB may carry a colour table, so its entries are skipped to reach the pixels.
  const auto* bits = reinterpret_cast<const uint8_t*>(dib) + dib->biSize + dib->biClrUsed * 4;
  for (int y = 0; y < h; ++y) {
    const int row = dib->biHeight < 0 ? y : h - 1 - y;
    for (int x = 0; x < w; ++x) {
      const uint8_t* s = bits + row * stride + 3 * x;
      p->pixels[static_cast<size_t>(y) * w + x] = RGB(s[2], s[1], s[0]);
    }
  }
  // The slot changes only here, so a picture refused above leaves the former one in place.
  m_picture = std::move(p);
}

BtnShadeDib BtnShade::MakeShade(int id, int W, int H, uint32_t& seed) {
  BtnShadeDib d;
  if (W < 1 || H < 1) return d;
  d.width = W, d.height = H;
  d.index.assign(static_cast<size_t>(W) * H, 0);
  const COLORREF s = kBtnShadow, f = kBtnFace, h = kBtnHighlight;
  // Mixes a towards b in 128 steps and puts blue in the lowest byte, the reverse of a COLORREF.
  auto mix = [](COLORREF a, COLORREF b, int i) {
    return static_cast<uint32_t>((((128 - i) * B(a) + i * B(b)) / 128) |
                                 ((((128 - i) * G(a) + i * G(b)) / 128) << 8) |
                                 ((((128 - i) * R(a) + i * R(b)) / 128) << 16));
  };
  // The palette runs from shadow at 0 through face at 128 to highlight at 255. Index 64 lies
  // halfway between 0xA0 and 0xF0: (64 * 160 + 64 * 240) / 128 = 200.
  for (int i = 0; i <= 128; ++i) d.palette[i] = mix(s, f, i);
  for (int i = 1; i <= 128; ++i) d.palette[127 + i] = mix(f, h, i);
  // With m = 8, t is 2047 and a 15-bit number divided by it gives 0 to 16, so noise lies between
  // -8 and 8.
  const int m = kGrain, t = 32767 / (2 * m);
  auto noise = [&] { return BtnRand(seed) / t - m; };
  auto at = [&](int r, int c) -> uint8_t& { return d.index[static_cast<size_t>(r) * W + c]; };
  // The cube keeps the middle near the face colour and moves the contrast to the ends. With n =
  // 100, x = 25 gives k = -64 and 113, where a straight ramp would give about 64; x = 0 gives 11.
  auto bump = [&](int x, int n) {
    const int k = x * 255 / n - 127;
    return (k * k * k / 16384) * (128 - m) / 128 + 128;
  };
  switch (id) {
    case 1: {
      // Each direction gets half the range, 119 steps, so the two ramps together still fit a byte.
      // Row 0 is the bottom one, so the light comes from the top left.
      const int dd = (255 - 2 * m) / 2;
      for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) at(r, c) = static_cast<uint8_t>(m + dd * r / H + dd * (W - c) / W + noise());
      break;
    }
    case 2:
      // A straight ramp, darkest in the bottom row.
      for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) at(r, c) = static_cast<uint8_t>(m + (255 - 2 * m) * r / H + noise());
      break;
    case 3:
      // The left column is the lightest: 8 + 239 plus noise of at most 8 is 255, just within a
      // byte.
      for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) at(r, c) = static_cast<uint8_t>(m + (255 - 2 * m) * (W - c) / W + noise());
      break;
    case 4:
      for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) at(r, c) = static_cast<uint8_t>(bump(r, H) + noise());
      break;
    case 5:
      for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) at(r, c) = static_cast<uint8_t>(bump(W - c, W) + noise());
      break;
    case 6:
      for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) {
          const int kr = r * 255 / H - 127, kc = (W - c) * 255 / W - 127;
          // Two cubes add up beyond the byte range: with both k at -127 the sum comes to -106.
          // Clamping to 8..247 leaves room for the noise.
          const int v = std::clamp((kr * kr * kr / 16384 + kc * kc * kc / 16384) * (128 - m) / 128 + 128, m, 255 - m);
          at(r, c) = static_cast<uint8_t>(v + noise());
        }
      break;
    case 7: {
      for (int r = 0; r < H; ++r) {
        const int k = r * 255 / H - 127;
        for (int c = 0; c < W; ++c) at(r, c) = static_cast<uint8_t>((k * k * k / 16384) * (128 - 2 * m) / 128 + 128 + noise());
      }
      // A face narrower than six pixels has no edges (e = 0: no pixel lies beyond L).
      const int e = std::min(W / 6, 16), q = std::max(H * H / 4, 1);
      for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) {
          // L is the half width of the middle part. It is W / 2 - e at mid height and grows with
          // the square of dy to about W / 2 at the top and bottom, so the side edges bow inwards
          // and are widest in the middle.
          const int dx = c - W / 2, dy = r - H / 2, L = (W / 2 - e) + dy * dy * e / q;
          // The right edge darkens outwards, the left one brightens. With W = 96 and e = 16,
          // column 95 gets 8 + 8 = 16 and column 0 gets 247.
          if (e > 0 && dx > L) at(r, c) = static_cast<uint8_t>(m + (((W - c) * 128 / e) & 0xFF));
          else if (e > 0 && L + dx < 0) at(r, c) = static_cast<uint8_t>((255 - m) - ((c * 128 / e) & 0xFF));
          at(r, c) = static_cast<uint8_t>(at(r, c) + noise());
        }
      break;
    }
    case 8: {
      // Divisors that bring a 15-bit number down to about the width, the height and the shorter
      // side; at least 1, so a huge size cannot cause a division by zero.
      const int wx = std::max(32767 / W, 1), hy = std::max(32767 / H, 1), mn = std::max(32767 / std::min(W, H), 1);
      for (int i = 0; i < 200; ++i) {
        // The order of these draws is part of the pattern: changing it changes the face a given
        // seed yields.
        const int x = BtnRand(seed) / wx, y = BtnRand(seed) / hy, length = (BtnRand(seed) / mn) / 2;
        // Stroke values run from 0 to 40, an offset the ramps below are added to.
        const auto colour = static_cast<uint8_t>(BtnRand(seed) / 819);
        for (int j = 0; j < length; ++j) {
          // Rows counted from the top: row y from the top is stored row H - 1 - y.
          if (x - j > 0 && y + j < H && x - j < W) at(H - 1 - (y + j), x - j) = colour;
          if (x + j < W && y - j > 0 && W - x + j < W && y - j < H) at(H - 1 - (y - j), W - x + j) = colour;
        }
      }
      // Leaves room for strokes and grain: 40 + 99 + 99 + 16 = 254 at most.
      const int v = (255 - 2 * m - 40) / 2;
      for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c)
          at(r, c) = static_cast<uint8_t>(at(r, c) + v * r / H + v * (W - c) / W + BtnRand(seed) / t);
      break;
    }
    default:
      // No ramp, just grain around the face colour: indexes 120 to 136.
      for (uint8_t& i : d.index) i = static_cast<uint8_t>(128 - m + BtnRand(seed) / t);
      break;
  }
  return d;
}

void BtnShade::BlendPalette(BtnShadeDib& dib, COLORREF colour, int percent) {
  percent = std::clamp(percent, 0, 100);
  for (uint32_t& e : dib.palette) {
    // Only the palette changes, so the whole shade is tinted without touching its indexes. Shadow
    // 160 blended 10 % towards 255 gives (14400 + 2550) / 100 = 169.
    const uint32_t b = e & 0xFF, g = (e >> 8) & 0xFF, r = (e >> 16) & 0xFF;
    e = ((b * (100 - percent) + B(colour) * percent) / 100) | (((g * (100 - percent) + G(colour) * percent) / 100) << 8) |
        (((r * (100 - percent) + R(colour) * percent) / 100) << 16);
  }
}

KvtImage* BtnShade::MakeImage(int width, int height, const char16_t* text, BOOL disabled, BOOL pressed,
                              BOOL highlighted) {
  if (width < 1 || height < 1 || width > 4096 || height > 4096) return nullptr;
  BtnCanvas canvas(width, height);
  if (!canvas.Ok()) return nullptr;
  canvas.Fill(bkColor);
  const int l = 0, t = 0, r = width - 1, b = height - 1;
  // The shade, unless the face is plain.
  if (shadeID != -1 && r > 0 && b > 0) {
    // The shade is one pixel smaller than the face each way; the uncovered row and column keep
    // bkColor unless a border covers them.
    BtnShadeDib shade = MakeShade(shadeID, r, b, m_seed);
    int ox = 0, oy = 0;
    if (highlighted) {
      BlendPalette(shade, kBtnHighlight, kHighlightPercent);
      // The shift by one still fits, as the shade ends one pixel before the face does.
      if (pressed) ox = oy = 1;
    }
    for (int y = 0; y < shade.height; ++y)
      for (int x = 0; x < shade.width; ++x) {
        // Shade rows count from the bottom and canvas rows from the top, hence the flip.
        const uint32_t e = shade.palette[shade.index[static_cast<size_t>(shade.height - 1 - y) * shade.width + x]];
        canvas.Set(x + ox, y + oy, RGB((e >> 16) & 0xFF, (e >> 8) & 0xFF, e & 0xFF));
      }
  }
  // The border. The frame boxes are GDI rectangles (right and bottom edges
  // outside, the face's own box R = (l, t, r, b) leaves the last column and
  // row) and the lines are GDI pen lines (their end points left out).
  if (pressed) {
    if (!bFlat) {
      if (bCheckBox) {
        canvas.Rect3d(l + 1, t + 1, r - 1, b - 1, kBtnShadow, kBtnHighlight);
        canvas.Rect3d(l, t, r, b, kBtnShadow, kBtnHighlight);
      } else {
        canvas.Rect3d(l, t, r, b, kBtnShadow, kBtnShadow);
      }
    } else if (bBorder) {
      if (bCheckBox) canvas.Rect3d(l + 1, t + 1, r - 1, b - 1, kBtnShadow, kBtnHighlight);
      canvas.Rect3d(l, t, r, b, kBtnShadow, kBtnHighlight);
    }
  } else if (!bFlat) {
    // The light lines go first and the dark ones after, so the dark ones win the shared corners at
    // the bottom left and top right.
    canvas.VLine(l, b - 1, t + 1, kBtnHighlight), canvas.HLine(l, r - 1, t, kBtnHighlight);
    canvas.VLine(l + 1, b - 1, t + 2, kBtn3dLight), canvas.HLine(l + 1, r - 1, t + 1, kBtn3dLight);
    canvas.HLine(l, r - 2, b - 1, kBtn3dDarkShadow), canvas.VLine(r - 1, b - 1, t, kBtn3dDarkShadow);
    canvas.HLine(l + 1, r - 3, b - 2, kBtnShadow), canvas.VLine(r - 2, b - 2, t + 1, kBtnShadow);
  } else if (highlighted && bBorder) {
    // A flat face that is not pressed shows a border only while highlighted.
    canvas.Rect3d(l, t, r - 1, b - 1, kBtnHighlight, kBtnShadow);
  }
  if (highlighted) {
    // R shrunk by two (pressed: by one at the right and bottom), and one
    // further in (pressed: at the left and top only).
    const int rb = pressed ? 2 : 3;
    canvas.Rect3d(l + 2, t + 2, r - rb, b - rb, RGB(255, 240, 207), RGB(229, 151, 0));
    // At width 50 (r = 49) the frames span columns 2 to 46 and 3 to 45. When pressed both end at
    // column 47, so this one covers the outer frame's right and bottom lines.
    canvas.Rect3d(l + 3, t + 3, r - rb - (pressed ? 0 : 1), b - rb - (pressed ? 0 : 1), RGB(253, 216, 137),
                  RGB(248, 179, 48));
  }
  const bool caption = text && *text;
  // A pressed check box keeps its content in place; other buttons move it by pressedDx and
  // pressedDy.
  const int shift = pressed && !bCheckBox ? 1 : 0;
  RECT T{l, t, r, b};
  // The picture, its transparent colour left out.
  if (m_picture) {
    const Picture& p = *m_picture;
    // Beside a caption the picture stands at the left margin, alone it is centred. One larger than
    // the face gets a negative start and is cut by Set.
    int px = caption ? l + margin : l + (r - l - p.width) / 2;
    int py = t + (b - t - p.height) / 2;
    px += shift * pressedDx, py += shift * pressedDy;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        const COLORREF c = p.pixels[static_cast<size_t>(y) * p.width + x];
        if (c == p.transparent) continue;
        if (!disabled) {
          canvas.Set(px + x, py + y, c);
        } else if (R(c) + G(c) + B(c) < 3 * 192) {
          // The embossed look of a disabled picture.
          canvas.Set(px + x + 1, py + y + 1, kBtnHighlight);
          // Drawn after the highlight, and pixels further right and down come later, so shadow
          // covers any highlight that falls inside the shape. Pixels with a channel sum of 576 or
          // more are left out.
          canvas.Set(px + x, py + y, kBtnShadow);
        }
      }
    // With margin 3 and a 16 pixel wide picture, the picture fills columns 3 to 18 and the caption
    // box starts at 19.
    if (caption) T.left += p.width + margin;
  }
  if (caption) {
    T.left += shift * pressedDx, T.right += shift * pressedDx, T.top += shift * pressedDy, T.bottom += shift * pressedDy;
    // The caption in the GUI font, wrapped and centred in its box.
    PaintCanvas& device = canvas.Canvas();
    const LOGFONTW font = PaintCanvas::GuiFont();
    const std::u16string_view words(text);
    constexpr CanvasTextBox kFormat{.across = CanvasTextBox::kCentre, .wordBreak = true};
    RECT M = device.MeasureTextInBox(FaceOf(font), T, words, kFormat);
    // Half of the spare room goes on each side: a text 40 wide in a box of 100 moves in by 30.
    const int dx = ((T.right - T.left) - (M.right - M.left)) / 2, dy = ((T.bottom - T.top) - (M.bottom - M.top)) / 2;
    M = RECT{T.left + dx, T.top + dy, T.left + dx + (M.right - M.left), T.top + dy + (M.bottom - M.top)};
    if (disabled) {
      // The light copy, one pixel down and right, has to come first so that the grey text stays
      // readable on top.
      device.DrawTextInBox(FaceOf(font), kBtnHighlight, RECT{M.left + 1, M.top + 1, M.right + 1, M.bottom + 1}, words, kFormat);
      device.DrawTextInBox(FaceOf(font), kBtnShadow, M, words, kFormat);
    } else {
      device.DrawTextInBox(FaceOf(font), highlighted || pressed ? tColorOn : tColorOff, M, words, kFormat);
    }
  }
  return canvas.Take();
}

void BlendButtonImage(BtnShade& shade, const KvtImage* picture, COLORREF transparent, const KvtImage*, COLORREF) {
  shade.SetPicture(picture, transparent);
}

KvtImage* MakePlainButtonImage(int width, int height, COLORREF colour, BOOL fullSize) {
  if (width < 1 || height < 1 || width > 4096 || height > 4096) return nullptr;
  BtnCanvas canvas(width, height);
  if (!canvas.Ok()) return nullptr;
  canvas.Fill(kBtnSilver);
  // At width 20 the inset swatch covers columns 1 to 18, leaving a silver rim one pixel wide.
  const int in = fullSize ? 0 : 1;
  for (int y = in; y < height - in; ++y)
    for (int x = in; x < width - in; ++x) {
      const bool edge = x == in || y == in || x == width - in - 1 || y == height - in - 1;
      canvas.Set(x, y, edge ? RGB(255, 255, 255) : colour);
    }
  return canvas.Take();
}

KvtImage* MakePntPatButtonImage(const _PNTPAT* entry, int width, int height) {
  if (!entry || width < 1 || height < 1 || width > 4096 || height > 4096) return nullptr;
  BtnCanvas canvas(width, height);
  if (!canvas.Ok()) return nullptr;
  canvas.Fill(kBtnSilver);
  _PNTPAT copy;
  // The cases below change the factor, spot and image, which must not reach the caller's entry.
  CopyPntPat(&copy, entry);
  {
  // Smoothed on a drawing object of the picture's own, unless the entry asks
  // for GDI or drawing objects are off.
  const std::unique_ptr<PaintCanvas> smooth = (entry->GdiplusFlag & 1) ? nullptr : canvas.Canvas().OwnAntiAliased();
  // Without a smoothing object the symbol is drawn straight on the face's canvas.
  PaintCanvas& on = smooth ? *smooth : canvas.Canvas();
  switch (PntPatImageKind(entry) & 3) {
    case 2: {
      // A vector symbol, unturned and centred, at 70 % of the scale that fits
      // its extent (millimetres at 96 dpi) into the picture.
      _VSYMBOL v;
      // An image too short to hold a symbol header leaves the face plain silver.
      if (copy.Image.Size() < sizeof v) break;
      std::memcpy(&v, copy.Image.Data(), sizeof v);
      const double dx = (v.Rect.x2 - v.Rect.x1) * 96 / 25.4, dy = (v.Rect.y2 - v.Rect.y1) * 96 / 25.4;
      // Written as a negation so that NaN extents are refused too, before the divisions below.
      if (!(dx > 0) || !(dy > 0)) break;
      // The smaller ratio keeps both sides inside. A symbol 10 mm square is 37.8 pixels, so on a
      // 32 x 32 face k is 0.85 and the symbol comes out about 22 pixels wide.
      const double k = std::min(width / dx, height / dy);
      // The entry's symbol is shared with its style table: the copy turns its own bytes back.
      std::vector<uint8_t> bytes(copy.Image.Data(), copy.Image.Data() + copy.Image.Size());
      v.Rotation = 0;
      std::memcpy(bytes.data(), &v, sizeof v);
      copy.Image = StyleBlock::FromBytes(bytes.data(), bytes.size());
      // The copy keeps its factor here, so the scale is divided by it; a factor of zero or less
      // counts as 1.
      const double factor = copy.Factor > 0 ? copy.Factor : 1.0;
      DrawPntPatSymbol(on, &copy, width / 2, height / 2, 0.7 * k / factor, 96, 0, 1.0, kNoRecolor, 0.0);
      break;
    }
    case 1: {
      copy.Factor = 1.0f;
      copy.Spot[0] = copy.Spot[1] = 0;
      int box[4] = {};
      // Centres the bitmap vertically at the left edge: height 16 on a 32 pixel face starts at row
      // 8. When no box can be had the height counts as 0.
      const int h = PntPatBitmapBox(&copy, 0, 0, 1.0, 1.0, box) ? box[3] : 0;
      DrawPntPatSymbol(on, &copy, 0, (height - h) / 2, 1.0, 96, 0, 1.0, kNoRecolor, 0.0);
      break;
    }
    default:
      // Kinds 0 and 3 are drawn from the top left corner at factor 1, whatever the entry's own
      // factor and spot.
      copy.Factor = 1.0f;
      copy.Spot[0] = copy.Spot[1] = 0;
      DrawPntPatSymbol(on, &copy, 0, 0, 1.0, 96, 0, 1.0, kNoRecolor, 0.0);
      break;
  }
  }
  // The block above has ended, so the smoothing object is gone before the pixels are copied out.
  return canvas.Take();
}

_PNTPAT* CopyPntPat(_PNTPAT* dst, const _PNTPAT* src) {
  // A null on either side or a copy onto itself changes nothing; dst is returned in each case,
  // null included.
  if (dst && src && dst != src) *dst = *src;
  return dst;
}
