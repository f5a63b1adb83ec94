// A borrowed packed DIB as the image drawing sees it: the caller's header,
// colour table and pixels, and, once colour-table effects apply, a private
// copy of header and table (the caller's image is never written).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/win/WinTypes.h"
#include "util/HxRecords.h"

struct Block180Record;

// The header tests of the image drawing: size 40, width and height 1 to
// 1,000,000, a known depth, uncompressed, at most 256 colour-table entries
// and a pixel block that 64-bit arithmetic can hold.
int PaintImageHeaderOk(const BITMAPINFOHEADER* image);

// The source rectangle the image drawing measures and hands to GDI+: the
// visible part S as it is, or, when bit 1 of the ImageUltraFine setting is
// clear, snapped outwards to whole pixels within W - 1 and H - 1.
_FRECT PaintImageSnapSource(const _FRECT& visible, int width, int height, int ultraFine);
// The magnification of DrawImage counts as exactly 1 strictly between 0.999 and 1.001.
double PaintImageUnitMagnification(double g);

class PaintImageDib {
public:
  explicit PaintImageDib(const BITMAPINFOHEADER* image);
  ~PaintImageDib();
  PaintImageDib(const PaintImageDib&) = delete;
  PaintImageDib& operator=(const PaintImageDib&) = delete;

  // Plane mask, plane colours and grey on the private table (images of at
  // most 8 bits with a table; nothing otherwise).
  void ApplyTableEffects(const Block180Record* block, int grey);
  // The header to draw with (the private copy once it exists) and the caller's pixels.
  const BITMAPINFOHEADER* Head() const;
  const BYTE* Bits() const { return m_bits; }
  // One block of header, table and pixels for drawers that read a packed DIB
  // whole: the caller's image, or a copy with the private table (null when
  // the copy cannot be made).
  const BITMAPINFOHEADER* Whole();
  size_t WholeBytes() const { return m_wholeBytes; }

private:
  const BITMAPINFOHEADER* m_image;
  const BYTE* m_bits;
  std::vector<BYTE> m_table;  // header and table, once changed
  BITMAPINFOHEADER* m_whole = nullptr;
  size_t m_wholeBytes = 0;
};
