/*
 * Keeps the state of a device context and implements the calls that read and change it: selected
 * objects, colours and modes, the world transform and the clip. These live in one GdiDcState, so
 * Save and Restore copy the whole value, while the resolution, the path and the default bitmap
 * stay outside it and are not restored. The clip is kept in device pixels. DrawArea cuts it to the
 * selected bitmap and caches the result, so code that edits the clip through State() has to call
 * ClipChanged before DrawArea is used again.
 */
#include "platform/gdi/GdiDc.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// A coordinate limit of 2^30, which fits a LONG with either sign: MapRounded clamps to it, and
// CurrentClipOrSurface uses it for the edges of an unbounded area.
constexpr int kFar = 1 << 30;

}  // namespace

GdiDc* GdiDc::CreateMemory(const GdiDc* pLike) {
  auto* dc = new GdiDc();
  // The context's own default bitmap acts as a stock object: deleting it does
  // nothing, and it lives as long as the context.
  dc->m_pDefaultBitmap.reset(GdiBitmap::Create(1, 1, 1, false, false));
  dc->m_pDefaultBitmap->MarkStock();
  dc->m_state.bitmap = GdiHold<GdiBitmap>(dc->m_pDefaultBitmap.get());
  dc->m_state.pen = GdiHold<GdiPen>(static_cast<HPEN>(GetStockObject(BLACK_PEN)));
  dc->m_state.brush = GdiHold<GdiBrush>(static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  dc->m_state.font = GdiHold<GdiFont>(static_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
  dc->m_state.palette = GdiHold<GdiPalette>(static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)));
  if (pLike) dc->SetDpi(pLike->m_nDpiX, pLike->m_nDpiY);
  return dc;
}

// Starts as a memory context and then drops the bitmap, which leaves DrawArea empty, so no pixel
// lies inside the clip.
GdiDc* GdiDc::CreateScreen() {
  GdiDc* dc = CreateMemory(nullptr);
  dc->m_state.bitmap = GdiHold<GdiBitmap>();
  dc->m_bScreen = true;
  return dc;
}

// Members are destroyed in reverse order of declaration, so without this body the default bitmap
// would be freed while m_state and the saved copies could still hold it.
GdiDc::~GdiDc() {
  // Let go of the selected objects before the default bitmap goes.
  m_saved.clear();
  m_state = GdiDcState();
}

HGDIOBJ GdiDc::Select(HGDIOBJ h) {
  if (!h) return nullptr;
  HGDIOBJ prev = nullptr;
  switch (h->GetType()) {
    case OBJ_PEN:
    case OBJ_EXTPEN:
      prev = m_state.pen.get();
      m_state.pen = GdiHold<GdiPen>(static_cast<HPEN>(h));
      break;
    case OBJ_BRUSH:
      prev = m_state.brush.get();
      m_state.brush = GdiHold<GdiBrush>(static_cast<HBRUSH>(h));
      break;
    case OBJ_FONT:
      prev = m_state.font.get();
      m_state.font = GdiHold<GdiFont>(static_cast<HFONT>(h));
      break;
    case OBJ_BITMAP:
      if (m_bScreen) return nullptr;
      prev = m_state.bitmap.get();
      m_state.bitmap = GdiHold<GdiBitmap>(static_cast<HBITMAP>(h));
      m_bAreaValid = false;
      break;
    case OBJ_REGION: {
      // Selecting a region sets the clip to a copy of it and returns its kind.
      m_state.clip = static_cast<HRGN>(h)->Area();
      m_bAreaValid = false;
      // The region kind travels in the handle's place: this value is a small number, not an
      // object, and must not be dereferenced or selected back.
      return reinterpret_cast<HGDIOBJ>(static_cast<INT_PTR>(DrawArea().Kind()));
    }
    default: return nullptr;
  }
  return prev;
}

HPALETTE GdiDc::SelectPalette(HPALETTE h) {
  HPALETTE prev = m_state.palette.get();
  m_state.palette = GdiHold<GdiPalette>(h);
  return prev;
}

int GdiDc::Save() {
  m_saved.push_back(m_state);
  return static_cast<int>(m_saved.size());
}

// Positive n names a level as Save returned it, negative n counts back from the newest: with three
// saved states -1 becomes 3 and -2 becomes 2. The level restored and those above it are discarded,
// so a saved state can be restored once. Zero or a level out of range changes nothing.
bool GdiDc::Restore(int n) {
  const int depth = static_cast<int>(m_saved.size());
  if (n < 0) n = depth + 1 + n;
  if (n <= 0 || n > depth) return false;
  m_state = m_saved[size_t(n - 1)];
  m_saved.resize(size_t(n - 1));
  m_bAreaValid = false;
  return true;
}

bool GdiDc::HasTransform() const {
  const XFORM& x = m_state.xform;
  return x.eM11 != 1 || x.eM12 != 0 || x.eM21 != 0 || x.eM22 != 1 || x.eDx != 0 || x.eDy != 0;
}

bool GdiDc::IsAxisAligned() const { return m_state.xform.eM12 == 0 && m_state.xform.eM21 == 0; }

// Points are row vectors: with eM11 = 2, eM21 = 0 and eDx = 10, x = 5 maps to 5 * 2 + 10 = 20.
GdiPointF GdiDc::Map(double x, double y) const {
  const XFORM& f = m_state.xform;
  return GdiPointF{x * f.eM11 + y * f.eM21 + f.eDx, x * f.eM12 + y * f.eM22 + f.eDy};
}

// Rounds halves up with floor(v + 0.5), so 2.5 gives 3 and -2.5 gives -2, and clamps to kFar so
// that the cast cannot overflow. Without a transform the integers pass straight through,
// unclamped.
POINT GdiDc::MapRounded(int x, int y) const {
  if (!HasTransform()) return POINT{x, y};
  const GdiPointF p = Map(x, y);
  // A transform that is not a number maps to the origin (no conversion of NaN to an integer).
  auto r = [](double v) {
    return v != v ? LONG{0} : static_cast<LONG>(std::clamp(std::floor(v + 0.5), -double(kFar), double(kFar)));
  };
  return POINT{r(p.x), r(p.y)};
}

// Applies the inverse of the matrix that Map uses. A zero determinant means the plane collapses
// onto a line or a point, so there is no inverse and out is left untouched.
bool GdiDc::Unmap(double x, double y, GdiPointF& out) const {
  const XFORM& f = m_state.xform;
  const double det = double(f.eM11) * f.eM22 - double(f.eM12) * f.eM21;
  if (det == 0) return false;
  const double dx = x - f.eDx, dy = y - f.eDy;
  out.x = (dx * f.eM22 - dy * f.eM21) / det;
  out.y = (dy * f.eM11 - dx * f.eM12) / det;
  return true;
}

// The cached area is reused while the flag holds and the same bitmap is selected. The reference
// returned points into the context, and its contents change with the next rebuild.
const GdiArea& GdiDc::DrawArea() {
  GdiBitmap* bm = Bitmap();
  if (m_bAreaValid && m_pAreaBitmap == bm) return m_area;
  if (bm)
    m_area.SetRect(0, 0, bm->Width(), bm->Height());
  else
    m_area.Clear();
  if (m_state.clip) m_area.Intersect(*m_state.clip);
  m_bAreaValid = true;
  m_pAreaBitmap = bm;
  return m_area;
}

// ---- calls -------------------------------------------------------------

HDC CreateCompatibleDC(HDC hdc) { return GdiDc::CreateMemory(hdc); }

BOOL DeleteDC(HDC hdc) {
  if (!hdc) return FALSE;
  delete hdc;
  return TRUE;
}

HDC GetDC(HWND) { return GdiDc::CreateScreen(); }

int ReleaseDC(HWND, HDC hdc) {
  // A memory context is refused and left alive; it has to go through DeleteDC.
  if (!hdc || !hdc->IsScreen()) return 0;
  delete hdc;
  return 1;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) { return hdc ? hdc->Select(h) : nullptr; }

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  if (!hdc) return nullptr;
  const GdiDcState& s = hdc->State();
  switch (type) {
    case OBJ_PEN:
    case OBJ_EXTPEN: return s.pen.get();
    case OBJ_BRUSH: return s.brush.get();
    case OBJ_FONT: return s.font.get();
    case OBJ_PAL: return s.palette.get();
    case OBJ_BITMAP: return s.bitmap.get();
    default: return nullptr;
  }
}

int SaveDC(HDC hdc) { return hdc ? hdc->Save() : 0; }
BOOL RestoreDC(HDC hdc, int nSavedDC) { return hdc && hdc->Restore(nSavedDC); }

int GetDeviceCaps(HDC hdc, int index) {
  if (!hdc) return 0;
  const GdiBitmap* bm = hdc->Bitmap();
  const int w = hdc->IsScreen() || !bm ? 1920 : bm->Width();
  const int h = hdc->IsScreen() || !bm ? 1080 : bm->Height();
  switch (index) {
    case DRIVERVERSION: return 0x4000;
    case TECHNOLOGY: return DT_RASDISPLAY;
    // Size in millimetres from pixels and dots per inch: 1920 * 25.4 / 96 = 508.
    case HORZSIZE: return static_cast<int>(w * 25.4 / hdc->Dpi(false) + 0.5);
    case VERTSIZE: return static_cast<int>(h * 25.4 / hdc->Dpi(true) + 0.5);
    case HORZRES: return w;
    case VERTRES: return h;
    case BITSPIXEL: return hdc->IsScreen() || !bm ? 32 : bm->Bpp();
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case RASTERCAPS: return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    case LOGPIXELSX: return hdc->Dpi(false);
    case LOGPIXELSY: return hdc->Dpi(true);
    case SIZEPALETTE: return 0;
    case SHADEBLENDCAPS: return SB_CONST_ALPHA | SB_PIXEL_ALPHA;
    default: return 0;
  }
}

void GdiSetDeviceDpi(HDC hdc, int dpiX, int dpiY) {
  if (hdc && dpiX > 0 && dpiY > 0) hdc->SetDpi(dpiX, dpiY);
}

// Generates a setter that returns the previous value, and its getter; both answer bad for a null
// context. Setters that validate or mask their argument are written out separately below.
#define KVT_DC_SETTER(Type, SetName, GetName, field, bad)         \
  Type SetName(HDC hdc, Type v) {                                 \
    if (!hdc) return bad;                                         \
    Type prev = hdc->State().field;                               \
    hdc->State().field = v;                                       \
    return prev;                                                  \
  }                                                               \
  Type GetName(HDC hdc) { return hdc ? hdc->State().field : bad; }

KVT_DC_SETTER(COLORREF, SetTextColor, GetTextColor, textColor, CLR_INVALID)
KVT_DC_SETTER(COLORREF, SetBkColor, GetBkColor, bkColor, CLR_INVALID)
KVT_DC_SETTER(UINT, SetTextAlign, GetTextAlign, textAlign, GDI_ERROR)
#undef KVT_DC_SETTER

int SetBkMode(HDC hdc, int mode) {
  if (!hdc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  return std::exchange(hdc->State().bkMode, mode);
}
int GetBkMode(HDC hdc) { return hdc ? hdc->State().bkMode : 0; }

int SetPolyFillMode(HDC hdc, int mode) {
  if (!hdc || (mode != ALTERNATE && mode != WINDING)) return 0;
  return std::exchange(hdc->State().polyFillMode, mode);
}
int GetPolyFillMode(HDC hdc) { return hdc ? hdc->State().polyFillMode : 0; }

int SetStretchBltMode(HDC hdc, int mode) {
  if (!hdc || mode < BLACKONWHITE || mode > HALFTONE) return 0;
  return std::exchange(hdc->State().stretchMode, mode);
}
int GetStretchBltMode(HDC hdc) { return hdc ? hdc->State().stretchMode : 0; }

COLORREF SetDCBrushColor(HDC hdc, COLORREF color) {
  if (!hdc) return CLR_INVALID;
  return std::exchange(hdc->State().dcBrushColor, color & 0xFFFFFF);
}

COLORREF SetDCPenColor(HDC hdc, COLORREF color) {
  if (!hdc) return CLR_INVALID;
  return std::exchange(hdc->State().dcPenColor, color & 0xFFFFFF);
}

BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* lppt) {
  if (!hdc) return FALSE;
  if (lppt) *lppt = hdc->State().brushOrg;
  hdc->State().brushOrg = POINT{x, y};
  return TRUE;
}

BOOL GetBrushOrgEx(HDC hdc, POINT* lppt) {
  if (!hdc || !lppt) return FALSE;
  *lppt = hdc->State().brushOrg;
  return TRUE;
}

BOOL GetCurrentPositionEx(HDC hdc, POINT* lppt) {
  if (!hdc || !lppt) return FALSE;
  *lppt = hdc->State().cur;
  return TRUE;
}

int SetGraphicsMode(HDC hdc, int iMode) {
  if (!hdc || (iMode != GM_COMPATIBLE && iMode != GM_ADVANCED)) return 0;
  GdiDcState& s = hdc->State();
  // Going back to the compatible mode needs the identity transform.
  if (iMode == GM_COMPATIBLE && hdc->HasTransform()) return 0;
  return std::exchange(s.graphicsMode, iMode);
}
int GetGraphicsMode(HDC hdc) { return hdc ? hdc->State().graphicsMode : 0; }

BOOL SetWorldTransform(HDC hdc, const XFORM* lpxf) {
  if (!hdc || !lpxf || hdc->State().graphicsMode != GM_ADVANCED) return FALSE;
  // Unmap cannot invert a matrix with a zero determinant, so such a matrix is refused and the old
  // transform stays.
  if (double(lpxf->eM11) * lpxf->eM22 - double(lpxf->eM12) * lpxf->eM21 == 0) return FALSE;
  hdc->State().xform = *lpxf;
  return TRUE;
}

// The result applies a first and then b: a shift of 10 followed by a scale of 2 gives eDx = 10 * 2
// = 20, while the other order gives 10. It is built in r, so out may be the same object as a or b.
BOOL CombineTransform(XFORM* out, const XFORM* a, const XFORM* b) {
  if (!out || !a || !b) return FALSE;
  XFORM r;
  r.eM11 = a->eM11 * b->eM11 + a->eM12 * b->eM21;
  r.eM12 = a->eM11 * b->eM12 + a->eM12 * b->eM22;
  r.eM21 = a->eM21 * b->eM11 + a->eM22 * b->eM21;
  r.eM22 = a->eM21 * b->eM12 + a->eM22 * b->eM22;
  r.eDx = a->eDx * b->eM11 + a->eDy * b->eM21 + b->eDx;
  r.eDy = a->eDx * b->eM12 + a->eDy * b->eM22 + b->eDy;
  *out = r;
  return TRUE;
}

BOOL ModifyWorldTransform(HDC hdc, const XFORM* lpxf, DWORD mode) {
  if (!hdc || hdc->State().graphicsMode != GM_ADVANCED) return FALSE;
  XFORM& cur = hdc->State().xform;
  // lpxf is ignored for MWT_IDENTITY and required by the other two modes. Left multiplication
  // applies the new matrix before the current one, right multiplication after it.
  switch (mode) {
    case MWT_IDENTITY: cur = XFORM{1, 0, 0, 1, 0, 0}; return TRUE;
    case MWT_LEFTMULTIPLY: {
      const XFORM old = cur;
      return lpxf && CombineTransform(&cur, lpxf, &old);
    }
    case MWT_RIGHTMULTIPLY: {
      const XFORM old = cur;
      return lpxf && CombineTransform(&cur, &old, lpxf);
    }
    default: return FALSE;
  }
}

BOOL GetWorldTransform(HDC hdc, XFORM* lpxf) {
  if (!hdc || !lpxf) return FALSE;
  *lpxf = hdc->State().xform;
  return TRUE;
}

BOOL LPtoDP(HDC hdc, POINT* lppt, int c) {
  if (!hdc || (!lppt && c > 0)) return FALSE;
  for (int i = 0; i < c; ++i) lppt[i] = hdc->MapRounded(lppt[i].x, lppt[i].y);
  return TRUE;
}

// The determinant is the same for all points, so a transform without an inverse fails on the first
// one, before the array is changed.
BOOL DPtoLP(HDC hdc, POINT* lppt, int c) {
  if (!hdc || (!lppt && c > 0)) return FALSE;
  for (int i = 0; i < c; ++i) {
    GdiPointF p;
    if (!hdc->Unmap(lppt[i].x, lppt[i].y, p)) return FALSE;
    lppt[i] = POINT{static_cast<LONG>(std::floor(p.x + 0.5)), static_cast<LONG>(std::floor(p.y + 0.5))};
  }
  return TRUE;
}

// ---- clipping ----------------------------------------------------------

namespace {

// With no clip region set, combining starts from the bitmap's rectangle, or from a practically
// unbounded one when no bitmap is selected.
GdiArea CurrentClipOrSurface(HDC hdc) {
  if (hdc->State().clip) return *hdc->State().clip;
  const GdiBitmap* bm = hdc->Bitmap();
  return bm ? GdiArea(0, 0, bm->Width(), bm->Height()) : GdiArea(-kFar, -kFar, kFar, kFar);
}

// The device pixels of a logical rectangle under the world transform.
GdiArea LogicalRectArea(HDC hdc, int l, int t, int r, int b) {
  // Aligned rectangles map by two corners. A turned or sheared one becomes a four-sided polygon
  // that is scan converted, so the clip follows its slanted edges rather than its bounding box.
  if (hdc->IsAxisAligned()) {
    const POINT a = hdc->MapRounded(l, t), c = hdc->MapRounded(r, b);
    return GdiArea(a.x, a.y, c.x, c.y);
  }
  GdiPointF q[4] = {hdc->Map(l, t), hdc->Map(r, t), hdc->Map(r, b), hdc->Map(l, b)};
  GdiPolygonSet set;
  set.AddContour(q, 4);
  GdiArea a;
  a.FromSpans(set.Spans(false));
  return a;
}

// Callers have just written State().clip directly, so the cached area has to be dropped before its
// kind is read.
int ResultKind(HDC hdc) {
  hdc->ClipChanged();
  return hdc->DrawArea().Kind();
}

}  // namespace

int ExtSelectClipRgn(HDC hdc, HRGN hrgn, int mode) {
  if (!hdc) return ERROR;
  GdiDcState& s = hdc->State();
  if (!hrgn) {
    if (mode != RGN_COPY) return ERROR;
    s.clip.reset();
    return ResultKind(hdc);
  }
  if (mode == RGN_COPY) {
    s.clip = hrgn->Area();
  } else {
    // Combined into a local first, so a mode that Combine rejects leaves the clip as it was.
    GdiArea out;
    if (!out.Combine(CurrentClipOrSurface(hdc), hrgn->Area(), mode)) return ERROR;
    s.clip = out;
  }
  return ResultKind(hdc);
}

int SelectClipRgn(HDC hdc, HRGN hrgn) { return ExtSelectClipRgn(hdc, hrgn, RGN_COPY); }

namespace {

// The result becomes an explicit clip even if there was none: intersecting columns 10 to 50 with a
// surface 30 pixels wide stores 10 to 30, and that stays in force after a larger bitmap is
// selected.
int CombineClipRect(HDC hdc, int left, int top, int right, int bottom, int mode) {
  if (!hdc) return ERROR;
  GdiArea a;
  a.Combine(CurrentClipOrSurface(hdc), LogicalRectArea(hdc, left, top, right, bottom), mode);
  hdc->State().clip = a;
  return ResultKind(hdc);
}

}  // namespace

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  return CombineClipRect(hdc, left, top, right, bottom, RGN_AND);
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
  return CombineClipRect(hdc, left, top, right, bottom, RGN_DIFF);
}

int OffsetClipRgn(HDC hdc, int x, int y) {
  if (!hdc) return ERROR;
  if (hdc->State().clip) hdc->State().clip->Offset(x, y);
  return ResultKind(hdc);
}

int GetClipBox(HDC hdc, RECT* lprect) {
  if (!hdc || !lprect) return ERROR;
  const GdiArea& a = hdc->DrawArea();
  *lprect = a.Box();
  if (hdc->HasTransform()) {
    // Report the box in logical units.
    GdiPointF p[4];
    const RECT d = *lprect;
    const double xs[4] = {double(d.left), double(d.right), double(d.right), double(d.left)};
    const double ys[4] = {double(d.top), double(d.top), double(d.bottom), double(d.bottom)};
    // The box's four corners go back through the inverse transform. The extremes start out of
    // reach so that the first corner replaces them, and rounding outwards keeps the whole box
    // covered.
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (int i = 0; i < 4; ++i) {
      if (!hdc->Unmap(xs[i], ys[i], p[i])) return ERROR;
      x0 = std::min(x0, p[i].x); y0 = std::min(y0, p[i].y);
      x1 = std::max(x1, p[i].x); y1 = std::max(y1, p[i].y);
    }
    *lprect = RECT{LONG(std::floor(x0)), LONG(std::floor(y0)), LONG(std::ceil(x1)), LONG(std::ceil(y1))};
  }
  return a.Kind();
}

int GetClipRgn(HDC hdc, HRGN hrgn) {
  if (!hdc || !hrgn) return -1;
  if (!hdc->State().clip) return 0;
  // Hands over the region as it was set, not cut to the surface as DrawArea has it.
  hrgn->Area() = *hdc->State().clip;
  return 1;
}

BOOL PtVisible(HDC hdc, int x, int y) {
  if (!hdc) return FALSE;
  const POINT p = hdc->MapRounded(x, y);
  return hdc->DrawArea().Contains(p.x, p.y);
}
