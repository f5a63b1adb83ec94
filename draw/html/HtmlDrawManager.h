// The drawing companion of the HTML label drawer: rectangle fills (solid,
// 64-step gradients, textures through a 256-colour palette), border lines
// and frames, and the colour steps of picture effects.
#pragma once

#include <cstdint>
#include <vector>

#include "draw/html/HtmlSurface.h"

namespace html {

// The pseudo-random numbers of textures (0 to 32767), with the C run-time's
// constants, one sequence per manager so that a picture comes out the same
// on every draw.
class HtmlRandom {
 public:
  explicit HtmlRandom(uint32_t seed = 1) : m_state(seed) {}
  int Next() {
    m_state = m_state * 214013u + 2531011u;
    return static_cast<int>((m_state >> 16) & 0x7FFF);
  }

 private:
  uint32_t m_state;
};

// An 8-bit texture: 256 palette colours (red in the low byte) and one index
// a pixel, rows from the top.
struct HtmlTexture {
  int width = 0, height = 0;
  COLORREF palette[256] = {};
  std::vector<uint8_t> indices;
  uint8_t& At(int x, int yFromTop) { return indices[static_cast<size_t>(yFromTop) * width + x]; }

  // Becomes a copy of other: its size, palette and indices.
  void CopyFrom(const HtmlTexture& other) { *this = other; }
  // Palette entry i the grey of level i: the first black, the last white.
  void SetGreyRamp();
  // Writes the texture as an 8-bit BMP file with its palette; 1, or 0 for
  // an empty path, an empty texture or a file that could not be written.
  int SaveAsBmp(const char16_t* path) const;
};

class CPPDrawManager {
 public:
  virtual ~CPPDrawManager() = default;

  // A table or cell background in one of the fill effects (0 solid, 1 to 6
  // gradients, 7 to 15 textures; others solid).
  void PaintBackground(HtmlSurface& s, int effect, const RECT& rect, COLORREF first, COLORREF middle, COLORREF last,
                       int granularity, int blend);
  void PaintGradient(HtmlSurface& s, const RECT& rect, COLORREF start, COLORREF end, bool horizontal);
  // Opaque when the top byte is 0 or 0xFF, else with the top byte as opacity.
  void PaintSolid(HtmlSurface& s, const RECT& rect, COLORREF color);
  // The texture of an effect 7 to 15 for a w x h picture (empty for an empty size or one above 32767).
  HtmlTexture BuildTexture(int w, int h, int effect, int granularity, int blend, COLORREF first, COLORREF middle,
                           COLORREF last);

  // A line in a border style (1 solid, 2 dashed, 3 dotted, 4 dash-dot, 5 dash-dot-dot, 6 double).
  void StrokeLine(HtmlSurface& s, int x1, int y1, int x2, int y2, COLORREF color, int style, int width);
  // A frame: the first colour paints the left and top sides, the second the right and bottom.
  void StrokeFrame(HtmlSurface& s, const RECT& rect, COLORREF first, COLORREF second, int style, int width);

  // The gradient's colour of step i of 64.
  static COLORREF GradientStep(COLORREF start, COLORREF end, int i);
  // Colour steps on one colour word (byte 0 weighed by 0.299).
  static COLORREF GreyOf(COLORREF c);
  static COLORREF Darken(COLORREF c, double f);
  static COLORREF Lighten(COLORREF c, double f);
  static COLORREF Invert(COLORREF c);
  // Two colours weighed per channel, (a x wa + b x wb) / (wa + wb), truncated; a
  // when the weights add up to 0 or less.
  static COLORREF MixColours(COLORREF a, int wa, COLORREF b, int wb);
  // Lays source pixels over target pixels at percent: 100 or more copies them,
  // below each channel becomes source x p / 100 + target x (1 - p / 100), truncated.
  static void BlendPixels(COLORREF* target, const COLORREF* source, size_t count, int percent);
  // The factor of each pixel of a w x h shadow mask (the shadow colour where
  // the shadow falls, white elsewhere): byte 0 over 255, or with `soft` the
  // mean of byte 0 over the bx x by window centred on the pixel (odd sizes;
  // positions outside the mask count as 255), over 255. Running sums.
  static std::vector<double> ShadowFactors(const COLORREF* mask, int w, int h, bool soft, int bx, int by);
  // Each target pixel darkened by its factor (Darken).
  static void DarkenByFactors(COLORREF* target, const double* factors, size_t count);

  HtmlRandom& Random() { return m_random; }

 private:
  HtmlRandom m_random;
};

}  // namespace html
