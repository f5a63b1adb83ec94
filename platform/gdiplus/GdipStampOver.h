// One 8-bit coverage mask composited at several places, each in an opaque
// colour, over a premultiplied a8r8g8b8 picture: the pixels pixman gives
// compositing each solid colour OVER through the mask in turn, worked out a
// destination row at a time with every stamp that crosses it.
#pragma once

#include <cstdint>

struct GdipMaskStamp {
  int x, y;         // the mask's top-left corner on the picture
  uint32_t colour;  // 0xAARRGGBB, AA ignored: taken as opaque
};

struct GdipStampPicture {
  uint32_t* pixels;
  int width, height;
  int stride;  // in bytes
};

struct GdipStampMask {
  const uint8_t* coverage;
  int width, height;
  int stride;  // in bytes
};

// The stamps in their order, each cut to the picture. `vectorWidth` 0 takes
// the widest lanes the processor has; 128 keeps to SSE-wide work (for tests).
void GdipCompositeStampsOver(const GdipStampPicture& picture, const GdipStampMask& mask,
                             const GdipMaskStamp* stamps, int count, int vectorWidth = 0);
