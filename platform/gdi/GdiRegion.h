// Regions: sets of pixels kept as banded rectangles (pixman_region32), with
// rectangle, ellipse and polygon regions, the combine operations and the calls
// that hand regions to callers.
#pragma once

#include <pixman.h>

#include <vector>

#include "platform/gdi/GdiObject.h"

// A box in device pixels (naturally aligned, unlike the packed RECT).
struct GdiBox {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool IsEmpty() const { return right <= left || bottom <= top; }
};

// A pixel set with value semantics.
class GdiArea {
 public:
  GdiArea() { pixman_region32_init(&m_r); }
  GdiArea(int l, int t, int r, int b);
  GdiArea(const GdiArea& o) { pixman_region32_init(&m_r); pixman_region32_copy(&m_r, &o.m_r); }
  GdiArea& operator=(const GdiArea& o) { if (this != &o) pixman_region32_copy(&m_r, &o.m_r); return *this; }
  ~GdiArea() { pixman_region32_fini(&m_r); }

  void SetRect(int l, int t, int r, int b);
  void Clear() { pixman_region32_clear(&m_r); }
  bool IsEmpty() const { return !pixman_region32_not_empty(const_cast<pixman_region32_t*>(&m_r)); }
  // NULLREGION, SIMPLEREGION or COMPLEXREGION.
  int Kind() const;
  RECT Box() const;
  GdiBox Extents() const;
  bool Contains(int x, int y) const;
  bool Equals(const GdiArea& o) const;
  void Offset(int dx, int dy) { pixman_region32_translate(&m_r, dx, dy); }
  // Combines a and b into this one by an RGN_ mode; returns false for a bad mode.
  bool Combine(const GdiArea& a, const GdiArea& b, int mode);
  void Intersect(const GdiArea& o) { pixman_region32_intersect(&m_r, &m_r, &o.m_r); }
  void Unite(const GdiArea& o) { pixman_region32_union(&m_r, &m_r, &o.m_r); }
  void Subtract(const GdiArea& o) { pixman_region32_subtract(&m_r, &m_r, &o.m_r); }
  void IntersectRect(int l, int t, int r, int b);
  // The banded rectangles, top to bottom and left to right.
  const pixman_box32_t* Rects(int& n) const { return pixman_region32_rectangles(const_cast<pixman_region32_t*>(&m_r), &n); }
  std::vector<RECT> RectList() const;
  // Builds the area from horizontal spans (y, x0, x1 exclusive) given in rows
  // from the top, as the scan converters produce them.
  void FromSpans(const std::vector<pixman_box32_t>& spans);

  pixman_region32_t* Raw() { return &m_r; }
  const pixman_region32_t* Raw() const { return &m_r; }

 private:
  pixman_region32_t m_r;
};

class GdiRegion : public GdiObject {
 public:
  GdiRegion() : GdiObject(OBJ_REGION) {}
  explicit GdiRegion(GdiArea a) : GdiObject(OBJ_REGION), m_area(std::move(a)) {}
  GdiArea& Area() { return m_area; }
  const GdiArea& Area() const { return m_area; }

 private:
  GdiArea m_area;
};

HRGN CreateRectRgn(int x1, int y1, int x2, int y2);
HRGN CreateRectRgnIndirect(const RECT* lprect);
HRGN CreateEllipticRgn(int x1, int y1, int x2, int y2);
HRGN CreateEllipticRgnIndirect(const RECT* lprect);
HRGN CreatePolygonRgn(const POINT* pptl, int cPoint, int iMode);
HRGN CreatePolyPolygonRgn(const POINT* pptl, const INT* pc, int cPoly, int iMode);
// The part of a polygon region inside a box, the same pixels there as the
// whole region has: a picture's clip costs the rows the picture has, not
// the rows a polygon reaching millions of pixels away spans.
HRGN GdiCreatePolygonRgnIn(const POINT* pptl, int cPoint, int iMode, const RECT& box);
int CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode);
BOOL SetRectRgn(HRGN hrgn, int left, int top, int right, int bottom);
int OffsetRgn(HRGN hrgn, int x, int y);
int GetRgnBox(HRGN hrgn, RECT* lprc);
BOOL PtInRegion(HRGN hrgn, int x, int y);
BOOL RectInRegion(HRGN hrgn, const RECT* lprect);
BOOL EqualRgn(HRGN hrgn1, HRGN hrgn2);
// RGNDATAHEADER followed by the rectangles; returns the bytes needed when
// lpRgnData is null or too small for them.
DWORD GetRegionData(HRGN hrgn, DWORD nCount, void* lpRgnData);
