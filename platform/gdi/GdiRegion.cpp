/*
 * Wraps pixman regions as value-like pixel sets and builds the HRGN calls on them. GdiArea does
 * the set work; the calls check handles, forward to the area inside the GdiRegion and mostly
 * report its Kind. Ellipses and polygons are first scan converted to boxes, which FromSpans then
 * turns into a region. The Create calls return a new object that belongs to the caller.
 */
#include "platform/gdi/GdiRegion.h"

#include <algorithm>
#include <cstring>

#include "platform/gdi/GdiScanConvert.h"

GdiArea::GdiArea(int l, int t, int r, int b) {
  // SetRect releases the old region before making a new one, so there must be a valid one here
  // first.
  pixman_region32_init(&m_r);
  SetRect(l, t, r, b);
}

void GdiArea::SetRect(int l, int t, int r, int b) {
  // Corners may come in any order: left 10 and right 5 become 5 and 10. Equal edges give an empty
  // area, because right and bottom are exclusive.
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  pixman_region32_fini(&m_r);
  if (l == r || t == b)
    pixman_region32_init(&m_r);
  else
    pixman_region32_init_rect(&m_r, l, t, static_cast<unsigned>(r - l), static_cast<unsigned>(b - t));
}

int GdiArea::Kind() const {
  int n = 0;
  Rects(n);
  return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

RECT GdiArea::Box() const {
  // Returns all zeros for an empty area instead of whatever position pixman last kept in its
  // extents.
  if (IsEmpty()) return RECT{0, 0, 0, 0};
  const pixman_box32_t* b = pixman_region32_extents(const_cast<pixman_region32_t*>(&m_r));
  return RECT{b->x1, b->y1, b->x2, b->y2};
}

GdiBox GdiArea::Extents() const {
  if (IsEmpty()) return GdiBox();
  const pixman_box32_t* b = pixman_region32_extents(const_cast<pixman_region32_t*>(&m_r));
  return GdiBox{b->x1, b->y1, b->x2, b->y2};
}

bool GdiArea::Contains(int x, int y) const {
  return pixman_region32_contains_point(const_cast<pixman_region32_t*>(&m_r), x, y, nullptr);
}

bool GdiArea::Equals(const GdiArea& o) const {
  // Empty areas are equal wherever pixman left their (empty) extents.
  if (IsEmpty() && o.IsEmpty()) return true;
  return pixman_region32_equal(const_cast<pixman_region32_t*>(&m_r), const_cast<pixman_region32_t*>(&o.m_r));
}

// The target may be the same area as a or b, as when CombineRgn gets one handle twice. A bad mode
// leaves it untouched.
bool GdiArea::Combine(const GdiArea& a, const GdiArea& b, int mode) {
  auto* A = const_cast<pixman_region32_t*>(&a.m_r);
  auto* B = const_cast<pixman_region32_t*>(&b.m_r);
  switch (mode) {
    case RGN_AND: pixman_region32_intersect(&m_r, A, B); return true;
    case RGN_OR: pixman_region32_union(&m_r, A, B); return true;
    case RGN_DIFF: pixman_region32_subtract(&m_r, A, B); return true;
    case RGN_COPY: pixman_region32_copy(&m_r, A); return true;
    case RGN_XOR: {
      // Both differences go to temporaries because writing the first into m_r could destroy an
      // operand the second still needs.
      GdiArea ab, ba;
      pixman_region32_subtract(&ab.m_r, A, B);
      pixman_region32_subtract(&ba.m_r, B, A);
      pixman_region32_union(&m_r, &ab.m_r, &ba.m_r);
      return true;
    }
    default: return false;
  }
}

void GdiArea::IntersectRect(int l, int t, int r, int b) {
  GdiArea rc(l, t, r, b);
  Intersect(rc);
}

std::vector<RECT> GdiArea::RectList() const {
  int n = 0;
  const pixman_box32_t* b = Rects(n);
  std::vector<RECT> v;
  v.reserve(size_t(n));
  for (int i = 0; i < n; ++i) v.push_back(RECT{b[i].x1, b[i].y1, b[i].x2, b[i].y2});
  return v;
}

void GdiArea::FromSpans(const std::vector<pixman_box32_t>& spans) {
  // The init call below overwrites m_r without freeing it, so the old rectangles are released
  // first. No spans give an empty area.
  pixman_region32_fini(&m_r);
  pixman_region32_init_rects(&m_r, spans.data(), static_cast<int>(spans.size()));
}

namespace {

int KindOf(HRGN h) { return h ? h->Area().Kind() : ERROR; }

HRGN RegionFromSpans(const std::vector<pixman_box32_t>& spans) {
  auto* r = new GdiRegion();
  r->Area().FromSpans(spans);
  return r;
}

}  // namespace

HRGN CreateRectRgn(int x1, int y1, int x2, int y2) { return new GdiRegion(GdiArea(x1, y1, x2, y2)); }

HRGN CreateRectRgnIndirect(const RECT* lprect) {
  return lprect ? CreateRectRgn(lprect->left, lprect->top, lprect->right, lprect->bottom) : nullptr;
}

HRGN CreateEllipticRgn(int x1, int y1, int x2, int y2) {
  // The corners are sorted here because the ellipse scan yields nothing for a reversed box.
  return RegionFromSpans(GdiEllipseSpans(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)));
}

HRGN CreateEllipticRgnIndirect(const RECT* lprect) {
  return lprect ? CreateEllipticRgn(lprect->left, lprect->top, lprect->right, lprect->bottom) : nullptr;
}

HRGN CreatePolyPolygonRgn(const POINT* pptl, const INT* pc, int cPoly, int iMode) {
  if (!pptl || !pc || cPoly <= 0 || (iMode != ALTERNATE && iMode != WINDING)) return nullptr;
  GdiPolygonSet set;
  size_t at = 0;
  for (int i = 0; i < cPoly; ++i) {
    if (pc[i] < 0) return nullptr;
    // The contours lie end to end in pptl: with counts {4, 3} the second starts at point 4. They
    // share one set so that the fill rule sees them together, and under ALTERNATE an inner contour
    // cuts a hole.
    set.AddContour(pptl + at, static_cast<size_t>(pc[i]));
    at += static_cast<size_t>(pc[i]);
  }
  return RegionFromSpans(set.Spans(iMode == WINDING));
}

// The single count serves as an array of one. Zero points with a valid pointer give an empty
// region, not null.
HRGN CreatePolygonRgn(const POINT* pptl, int cPoint, int iMode) { return CreatePolyPolygonRgn(pptl, &cPoint, 1, iMode); }

HRGN GdiCreatePolygonRgnIn(const POINT* pptl, int cPoint, int iMode, const RECT& box) {
  if (!pptl || cPoint < 0 || (iMode != ALTERNATE && iMode != WINDING)) return nullptr;
  GdiPolygonSet set;
  set.AddContour(pptl, static_cast<size_t>(cPoint));
  return RegionFromSpans(set.Spans(iMode == WINDING, box));
}

int CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode) {
  if (!hrgnDst || !hrgnSrc1 || (iMode != RGN_COPY && !hrgnSrc2)) return ERROR;
  // A copy needs no second source, so the first stands in to avoid dereferencing a null handle.
  if (!hrgnDst->Area().Combine(hrgnSrc1->Area(), iMode == RGN_COPY ? hrgnSrc1->Area() : hrgnSrc2->Area(), iMode))
    return ERROR;
  return KindOf(hrgnDst);
}

BOOL SetRectRgn(HRGN hrgn, int left, int top, int right, int bottom) {
  if (!hrgn) return FALSE;
  hrgn->Area().SetRect(left, top, right, bottom);
  return TRUE;
}

int OffsetRgn(HRGN hrgn, int x, int y) {
  if (!hrgn) return ERROR;
  hrgn->Area().Offset(x, y);
  return KindOf(hrgn);
}

int GetRgnBox(HRGN hrgn, RECT* lprc) {
  if (!hrgn || !lprc) return ERROR;
  *lprc = hrgn->Area().Box();
  return KindOf(hrgn);
}

BOOL PtInRegion(HRGN hrgn, int x, int y) { return hrgn && hrgn->Area().Contains(x, y); }

BOOL RectInRegion(HRGN hrgn, const RECT* lprect) {
  if (!hrgn || !lprect) return FALSE;
  // The constructor sorts the edges, so a reversed rectangle tests the same pixels, while one
  // without width or height hits nothing.
  GdiArea a(lprect->left, lprect->top, lprect->right, lprect->bottom);
  a.Intersect(hrgn->Area());
  return !a.IsEmpty();
}

BOOL EqualRgn(HRGN hrgn1, HRGN hrgn2) {
  if (!hrgn1 || !hrgn2) return ERROR;
  return hrgn1->Area().Equals(hrgn2->Area());
}

DWORD GetRegionData(HRGN hrgn, DWORD nCount, void* lpRgnData) {
  if (!hrgn) return 0;
  const auto rects = hrgn->Area().RectList();
  // An empty region still needs the header, so 0 is returned only for a null handle.
  const DWORD need = static_cast<DWORD>(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
  // A short buffer gets nothing written, yet the result is the same as on success; callers must
  // compare it with nCount to tell the two apart.
  if (!lpRgnData || nCount < need) return need;
  RGNDATAHEADER h{sizeof(RGNDATAHEADER), 1, static_cast<DWORD>(rects.size()),
                  static_cast<DWORD>(rects.size() * sizeof(RECT)), hrgn->Area().Box()};
  std::memcpy(lpRgnData, &h, sizeof h);
  if (!rects.empty()) std::memcpy(static_cast<BYTE*>(lpRgnData) + sizeof h, rects.data(), rects.size() * sizeof(RECT));
  return need;
}
