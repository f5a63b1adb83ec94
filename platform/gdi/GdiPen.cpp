/*
 * Creates pens, turns their dash kinds into length lists and describes them to callers. Plain pens
 * pass through CreatePen, while ExtCreatePen checks the stricter rules first and then fills in the
 * extended fields directly. The m_bExt flag set there decides which structure Describe writes and
 * whether a wide pen has dashes at all.
 */
#include "platform/gdi/GdiPen.h"

#include <cstring>

#include "platform/gdi/GdiBrush.h"

GdiPen::GdiPen(DWORD nStyle, int nWidth, COLORREF clr)
    : GdiObject(OBJ_PEN), m_nStyle(nStyle), m_nWidth(nWidth < 0 ? 0 : nWidth), m_clr(clr & 0xFFFFFF) {
  m_lb = LOGBRUSH{BS_SOLID, m_clr, 0};
}

GdiPen::~GdiPen() = default;

// The type bits alone do not decide: a plain pen of width 0 or 1 is cosmetic, but one of width 5
// is not, although it lacks PS_GEOMETRIC. A geometric pen is never cosmetic, even at width 1.
bool GdiPen::IsCosmetic() const {
  if ((m_nStyle & PS_TYPE_MASK) == PS_GEOMETRIC) return false;
  return m_nWidth <= 1;
}

std::vector<int> GdiPen::CosmeticDashes() const {
  // The lengths GDI uses for the styled one-pixel pens.
  switch (GetDashKind()) {
    case PS_DASH: return {18, 6};
    case PS_DOT: return {3, 3};
    case PS_DASHDOT: return {9, 6, 3, 6};
    case PS_DASHDOTDOT: return {9, 3, 3, 3, 3, 3};
    case PS_ALTERNATE: return {1, 1};
    case PS_USERSTYLE: {
      std::vector<int> d;
      for (DWORD v : m_userStyle) d.push_back(static_cast<int>(v));
      if (d.size() % 2) d.insert(d.end(), d.begin(), d.end());
      return d;
    }
    default: return {};
  }
}

std::vector<double> GdiPen::GeometricDashes() const {
  // Plain pens wider than a pixel draw solid whatever their dash kind.
  if (!m_bExt) return {};
  // Width 0 counts as one unit so that the dashes keep a length. At width 4 a PS_DASH pen gives
  // {12, 4}; user lengths below are taken as they are, not scaled by the width.
  const double w = m_nWidth < 1 ? 1.0 : m_nWidth;
  switch (GetDashKind()) {
    case PS_DASH: return {3 * w, w};
    case PS_DOT: return {w, w};
    case PS_DASHDOT: return {3 * w, w, w, w};
    case PS_DASHDOTDOT: return {3 * w, w, w, w, w, w};
    case PS_USERSTYLE: {
      std::vector<double> d;
      for (DWORD v : m_userStyle) d.push_back(static_cast<double>(v));
      return d;
    }
    default: return {};
  }
}

int GdiPen::Describe(int cb, void* pv) const {
  if (!m_bExt) {
    if (!pv) return sizeof(LOGPEN);
    if (cb < static_cast<int>(sizeof(LOGPEN))) return 0;
    LOGPEN lp{m_nStyle, POINT{m_nWidth, 0}, m_clr};
    std::memcpy(pv, &lp, sizeof lp);
    return sizeof lp;
  }
  const size_t n = m_userStyle.size();
  // The structure ends in a variable array that has room for at least one entry, so a pen without
  // user dashes needs as much as a pen with one, and three dashes need two DWORDs more.
  const int need = static_cast<int>(offsetof(EXTLOGPEN, elpStyleEntry) + (n ? n : 1) * sizeof(DWORD));
  if (!pv) return need;
  if (cb < need) return 0;
  auto* p = static_cast<EXTLOGPEN*>(pv);
  p->elpPenStyle = m_nStyle;
  p->elpWidth = static_cast<DWORD>(m_nWidth);
  p->elpBrushStyle = m_lb.lbStyle;
  p->elpColor = m_lb.lbColor;
  p->elpHatch = m_lb.lbHatch;
  p->elpNumEntries = static_cast<DWORD>(n);
  p->elpStyleEntry[0] = 0;
  if (n) std::memcpy(p->elpStyleEntry, m_userStyle.data(), n * sizeof(DWORD));
  return need;
}

HPEN CreatePen(int iStyle, int cWidth, COLORREF color) {
  const DWORD kind = static_cast<DWORD>(iStyle) & PS_STYLE_MASK;
  if (iStyle < 0 || kind > PS_ALTERNATE || kind == PS_USERSTYLE) return nullptr;
  // Passing kind rather than iStyle drops the type, cap and join bits, so width alone settles
  // whether this pen is cosmetic.
  return new GdiPen(kind, cWidth, color);
}

HPEN CreatePenIndirect(const LOGPEN* plpen) {
  if (!plpen) return nullptr;
  return CreatePen(static_cast<int>(plpen->lopnStyle), plpen->lopnWidth.x, plpen->lopnColor);
}

HPEN ExtCreatePen(DWORD iPenStyle, DWORD cWidth, const LOGBRUSH* plbrush, DWORD cStyle, const DWORD* pstyle) {
  if (!plbrush) return nullptr;
  const DWORD kind = iPenStyle & PS_STYLE_MASK;
  const bool geometric = (iPenStyle & PS_TYPE_MASK) == PS_GEOMETRIC;
  if (kind > PS_ALTERNATE || (iPenStyle & PS_TYPE_MASK) > PS_GEOMETRIC) return nullptr;
  if (kind == PS_USERSTYLE) {
    if (cStyle == 0 || cStyle > 16 || !pstyle) return nullptr;
    bool any = false;
    for (DWORD i = 0; i < cStyle; ++i) any = any || pstyle[i] != 0;
    // At least one length must be nonzero, or the dash pattern would have no period to step
    // through.
    if (!any) return nullptr;
  } else if (cStyle != 0 || pstyle) {
    return nullptr;
  }
  if (!geometric && (cWidth != 1 || plbrush->lbStyle != BS_SOLID)) return nullptr;
  if (geometric && kind == PS_ALTERNATE) return nullptr;
  // A larger width would turn negative in the cast below, and the constructor would make it 0.
  if (cWidth > 0x7FFFFFFFu) return nullptr;
  COLORREF clr = plbrush->lbStyle == BS_SOLID || plbrush->lbStyle == BS_HATCHED ? plbrush->lbColor : 0;
  auto* pen = new GdiPen(iPenStyle, static_cast<int>(cWidth), clr);
  pen->m_bExt = true;
  pen->SetType(OBJ_EXTPEN);
  pen->m_lb = *plbrush;
  // A null brush makes the whole pen null by replacing its dash kind, so IsNull needs to look only
  // at the style.
  if (plbrush->lbStyle == BS_NULL) pen->m_nStyle = (iPenStyle & ~PS_STYLE_MASK) | PS_NULL;
  if (kind == PS_USERSTYLE) pen->m_userStyle.assign(pstyle, pstyle + cStyle);
  if (plbrush->lbStyle != BS_SOLID && plbrush->lbStyle != BS_NULL) {
    pen->m_pBrush.reset(CreateBrushIndirect(plbrush));
    if (!pen->m_pBrush) { delete pen; return nullptr; }
  }
  return pen;
}
