// Random drawings for the graphics' tests: figures, pens, views and clips
// drawn from a seed, on a picture of random pixels made from the same seed.
// The same seed gives the same drawing in every test that paints it.
#pragma once

#include <memory>
#include <random>
#include <vector>

#include "platform/gdiplus/GdipBitmap.h"
#include "platform/gdiplus/GdipGraphics.h"

namespace gdip_random {

using namespace Gdiplus;

struct Picture {
  int w, h;
  PixelFormat format;
};

struct DrawingKind {
  bool bUpright = false;  // strokes of level and upright lines only
  bool bRegions = false;  // a clip of several boxes too, from a draw of its own
};

// One random drawing: what to paint, by a seed.
class Drawing {
 public:
  Drawing(uint32_t seed, const Picture& pic, DrawingKind kind = {})
      : m_rng(seed), m_pic(pic), m_bUpright(kind.bUpright), m_bRegions(kind.bRegions), m_regionRng(seed ^ 0x5bd1e995u) {}

  // Paints a few strokes or fills on g.
  void Paint(Graphics& g);

 private:
  double U(double a, double b);
  int I(int a, int b);
  std::vector<PointF> Points(int n, bool bFar);
  // A polyline of level and upright steps (some of none, some of a whole
  // pixel, some on half pixels), or one point repeated: a dot.
  std::vector<PointF> UprightPoints(int n, bool bFar);
  void View(Graphics& g);
  Color Colour();
  // A region of a few to some hundred boxes, some of them off the picture.
  void RegionClip(Graphics& g);

  std::mt19937 m_rng;
  Picture m_pic;
  bool m_bUpright;
  bool m_bRegions;
  std::mt19937 m_regionRng;
};

// A picture of random pixels, the same for the same seed.
std::unique_ptr<Bitmap> RandomPicture(const Picture& pic, uint32_t seed);

// The bytes of a picture, row after row with their padding.
std::vector<unsigned char> Bytes(Bitmap& bm);

}  // namespace gdip_random
