/*
 * Draws and measures text on a device context in the manner of the Windows text calls. Both output
 * calls end in PaintText, which finds the face, shapes the text into a run, places it by alignment
 * and escapement, and then paints the background before the glyphs. Each of these layers is first
 * drawn as a coverage mask in device pixels and then blended onto the bitmap in one colour. The
 * measuring calls use the same face lookup but draw nothing.
 */
#include "platform/text/TextGdi.h"

#include <cairo.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/gdi/GdiColor.h"
#include "platform/text/TextRender.h"

namespace {

// An 8-bit coverage mask over a box of the device, drawn with cairo and
// blended onto the context in one colour.
class CoverageMask {
 public:
  // The box gets a spare pixel on each side for soft edges and is then cut to the bitmap: x from
  // 10.3 to 20.2 becomes 9 to 22, 13 pixels wide. With no bitmap or nothing left inside it, m_cr
  // stays null, which is why callers test Cr() before drawing.
  CoverageMask(GdiDc& dc, double x0, double y0, double x1, double y1) : m_dc(dc) {
    GdiBitmap* bm = dc.Bitmap();
    if (!bm) return;
    m_x = std::max(0, int(std::floor(x0)) - 1);
    m_y = std::max(0, int(std::floor(y0)) - 1);
    const int r = std::min(bm->Width(), int(std::ceil(x1)) + 1);
    const int b = std::min(bm->Height(), int(std::ceil(y1)) + 1);
    if (r <= m_x || b <= m_y) return;
    m_s = cairo_image_surface_create(CAIRO_FORMAT_A8, r - m_x, b - m_y);
    m_cr = cairo_create(m_s);
    // Drawing code can go on using device coordinates; mask pixel (0, 0) is device pixel (m_x,
    // m_y).
    cairo_translate(m_cr, -m_x, -m_y);
  }
  ~CoverageMask() {
    if (m_cr) cairo_destroy(m_cr);
    if (m_s) cairo_surface_destroy(m_s);
  }
  cairo_t* Cr() const { return m_cr; }
  // Adds a run's glyphs, in the context's current transform, through the
  // face's glyph images, within `clip` (device pixels) when one is given:
  // the coverage cairo's show_glyphs gives on the still clear mask. False
  // when cairo must draw them.
  bool AddGlyphs(const TextFace& face, const TextRun& run, const RECT* clip) {
    if (!m_cr) return false;
    // This matrix already includes the constructor's shift, so glyph positions come out in mask
    // pixels. The clip is in device pixels and has to be shifted by m_x and m_y to match.
    cairo_matrix_t m;
    cairo_get_matrix(m_cr, &m);
    TextMaskBox box{0, 0, cairo_image_surface_get_width(m_s), cairo_image_surface_get_height(m_s)};
    if (clip) {
      box.left = std::max(box.left, int(std::min(clip->left, clip->right)) - m_x);
      box.right = std::min(box.right, int(std::max(clip->left, clip->right)) - m_x);
      box.top = std::max(box.top, int(std::min(clip->top, clip->bottom)) - m_y);
      box.bottom = std::min(box.bottom, int(std::max(clip->top, clip->bottom)) - m_y);
    }
    // The mask bytes are written behind cairo's back: cairo must finish its own drawing first, and
    // be told afterwards that the pixels changed.
    cairo_surface_flush(m_s);
    if (!face.Glyphs().AddRun(face, run, face.IsAliased(), m, cairo_image_surface_get_data(m_s),
                              cairo_image_surface_get_stride(m_s), cairo_image_surface_get_width(m_s),
                              cairo_image_surface_get_height(m_s), box))
      return false;
    cairo_surface_mark_dirty(m_s);
    return true;
  }
  void Blend(COLORREF color) {
    if (!m_cr) return;
    cairo_surface_flush(m_s);
    GdiBlendCoverage(m_dc, cairo_image_surface_get_data(m_s), cairo_image_surface_get_stride(m_s), m_x, m_y,
                     cairo_image_surface_get_width(m_s), cairo_image_surface_get_height(m_s), color);
  }

 private:
  // Held by reference, so a mask must not outlive its context.
  GdiDc& m_dc;
  int m_x = 0, m_y = 0;
  cairo_surface_t* m_s = nullptr;
  cairo_t* m_cr = nullptr;
};

// Puts a run at a reference point by the context's alignment and the font's
// escapement: the frame's origin (start of the baseline) and angle in logical
// space, then the context's world transform, if any, from there to the device.
struct Placement {
  double ox, oy, angle;  // angle in radians, cairo's sense
  bool bWorld;
  cairo_matrix_t world;
};

Placement Place(GdiDc& dc, const TextFace& face, double advance, double x, double y) {
  const UINT align = dc.State().textAlign;
  const TEXTMETRICW& tm = face.Metrics();
  double fx = 0, fy = 0;  // the reference point in the run's frame
  // TA_CENTER contains the bit of TA_RIGHT, so the masked value is compared as a whole; a test of
  // the TA_RIGHT bit alone would also catch centred text. TA_BASELINE and TA_BOTTOM below are
  // related in the same way.
  switch (align & TA_CENTER) {
    case TA_RIGHT: fx = advance; break;
    case TA_CENTER: fx = advance / 2; break;
    default: break;
  }
  switch (align & TA_BASELINE) {
    case TA_BASELINE: fy = 0; break;
    // In the frame the baseline is y = 0 and y grows downwards, so the cell's bottom is at
    // +descent and its top at -ascent.
    case TA_BOTTOM: fy = tm.tmDescent; break;
    default: fy = -tm.tmAscent; break;
  }
  // Escapement is in degrees counter-clockwise, while cairo's positive angles turn clockwise with
  // y pointing down, hence the minus sign.
  const double a = -face.Escapement() * M_PI / 180.0;
  const double c = std::cos(a), s = std::sin(a);
  // The origin is the reference point less the turned offset. Right and top aligned at (100, 50)
  // with advance 40, ascent 12 and no angle, the offset is (40, -12) and the baseline starts at
  // (60, 62).
  Placement pl{x - (fx * c - fy * s), y - (fx * s + fy * c), a, dc.HasTransform(), {}};
  const XFORM& f = dc.State().xform;
  cairo_matrix_init(&pl.world, f.eM11, f.eM12, f.eM21, f.eM22, f.eDx, f.eDy);
  return pl;
}

// Cairo applies the last transform added to a point first, so a point is turned, then moved to the
// origin, then put through the world transform. Another order would swing the text around the
// wrong point.
void SetFrame(cairo_t* cr, const Placement& pl) {
  if (pl.bWorld) cairo_transform(cr, &pl.world);
  cairo_translate(cr, pl.ox, pl.oy);
  cairo_rotate(cr, pl.angle);
}

// The device box of a frame rectangle.
void FrameBox(const Placement& pl, double l, double t, double r, double b, double box[4]) {
  // Repeats by hand the steps of SetFrame. The two must change together, or the mask will no
  // longer cover what is drawn into it.
  const double c = std::cos(pl.angle), s = std::sin(pl.angle);
  const double xs[4] = {l, r, r, l}, ys[4] = {t, t, b, b};
  for (int i = 0; i < 4; ++i) {
    double X = pl.ox + xs[i] * c - ys[i] * s, Y = pl.oy + xs[i] * s + ys[i] * c;
    if (pl.bWorld) cairo_matrix_transform_point(&pl.world, &X, &Y);
    if (i == 0) { box[0] = box[2] = X; box[1] = box[3] = Y; }
    box[0] = std::min(box[0], X); box[2] = std::max(box[2], X);
    box[1] = std::min(box[1], Y); box[3] = std::max(box[3], Y);
  }
}

// The device outline of a logical rectangle: an axis-aligned box without a
// transform, a parallelogram under a rotation or shear.
void AddLogicalRect(cairo_t* cr, const Placement& pl, const RECT& rc, const RECT& dev) {
  // Without a world transform the box already rounded to whole pixels is used, so fills and clips
  // have sharp edges.
  if (!pl.bWorld) {
    cairo_rectangle(cr, dev.left, dev.top, dev.right - dev.left, dev.bottom - dev.top);
    return;
  }
  const double xs[4] = {double(rc.left), double(rc.right), double(rc.right), double(rc.left)};
  const double ys[4] = {double(rc.top), double(rc.top), double(rc.bottom), double(rc.bottom)};
  // The corners are transformed here, so the path is in device coordinates and must be added
  // before SetFrame changes the context's matrix.
  for (int i = 0; i < 4; ++i) {
    double X = xs[i], Y = ys[i];
    cairo_matrix_transform_point(&pl.world, &X, &Y);
    if (i == 0) cairo_move_to(cr, X, Y);
    else cairo_line_to(cr, X, Y);
  }
  cairo_close_path(cr);
}

BOOL PaintText(GdiDc& dc, int x, int y, UINT options, const RECT* rc, std::u16string_view text, const INT* dx) {
  auto face = TextFace::ForDc(dc);
  if (!face) return FALSE;
  GdiDcState& st = dc.State();
  const bool bCp = (st.textAlign & TA_UPDATECP) != 0;
  // With TA_UPDATECP the x and y passed in are ignored: text starts at the current position, which
  // moves on at the end.
  if (bCp) { x = st.cur.x; y = st.cur.y; }
  const TextRun run = TextShape(*face, text, dx);
  const Placement pl = Place(dc, *face, run.advance, x, y);
  const TEXTMETRICW& tm = face->Metrics();
  RECT clip{};
  const bool bClip = rc && (options & ETO_CLIPPED);
  if (rc) {
    // The device box of the rectangle (its bounding box when turned).
    const GdiPointF a = dc.Map(rc->left, rc->top), b = dc.Map(rc->right, rc->bottom);
    // Under a rotation any of the four corners can be the outermost, so two opposite ones are not
    // enough for the box.
    const GdiPointF c = dc.Map(rc->right, rc->top), d = dc.Map(rc->left, rc->bottom);
    const auto lo = [](double p, double q, double r, double t) { return LONG(std::lround(std::min({p, q, r, t}))); };
    const auto hi = [](double p, double q, double r, double t) { return LONG(std::lround(std::max({p, q, r, t}))); };
    clip = RECT{lo(a.x, b.x, c.x, d.x), lo(a.y, b.y, c.y, d.y), hi(a.x, b.x, c.x, d.x), hi(a.y, b.y, c.y, d.y)};
  }
  // To be called before SetFrame, as the outline is in device coordinates.
  auto clipTo = [&](cairo_t* cr) {
    if (!bClip) return;
    AddLogicalRect(cr, pl, *rc, clip);
    cairo_clip(cr);
  };
  // Background: the opaque rectangle, or the text cells in opaque mode.
  if (rc && (options & ETO_OPAQUE)) {
    // This rectangle is filled even for empty text, and it takes the place of the cell background
    // in the branch below.
    CoverageMask bg(dc, clip.left, clip.top, clip.right, clip.bottom);
    if (bg.Cr()) {
      cairo_set_antialias(bg.Cr(), CAIRO_ANTIALIAS_NONE);
      AddLogicalRect(bg.Cr(), pl, *rc, clip);
      cairo_fill(bg.Cr());
      bg.Blend(st.bkColor);
    }
  } else if (st.bkMode == OPAQUE && !text.empty()) {
    double box[4];
    FrameBox(pl, 0, -tm.tmAscent, run.advance, tm.tmDescent, box);
    CoverageMask bg(dc, box[0], box[1], box[2], box[3]);
    if (bg.Cr()) {
      clipTo(bg.Cr());
      cairo_set_antialias(bg.Cr(), CAIRO_ANTIALIAS_NONE);
      SetFrame(bg.Cr(), pl);
      // The width is rounded to a whole unit and may pass the box by up to half a unit; without a
      // world transform the mask's spare pixel takes that up.
      cairo_rectangle(bg.Cr(), 0, -tm.tmAscent, std::round(run.advance), tm.tmHeight);
      cairo_fill(bg.Cr());
      bg.Blend(st.bkColor);
    }
  }
  if (!text.empty()) {
    // Ink can reach outside the advance cell, as with slanted letters, so the mask covers both
    // cell and ink with a margin of 2.
    double ink[4];
    TextInkBox(*face, run, ink);
    double box[4];
    FrameBox(pl, std::min(0.0, ink[0]) - 2, std::min<double>(-tm.tmAscent, ink[1]) - 2,
             std::max(run.advance, ink[2]) + 2, std::max<double>(tm.tmDescent, ink[3]) + 2, box);
    CoverageMask fg(dc, box[0], box[1], box[2], box[3]);
    if (fg.Cr()) {
      clipTo(fg.Cr());
      SetFrame(fg.Cr(), pl);
      // A clip under a world transform need not lie on whole pixels: cairo clips those itself.
      if ((bClip && pl.bWorld) || !fg.AddGlyphs(*face, run, bClip ? &clip : nullptr))
        TextDrawRun(fg.Cr(), *face, run, face->IsAliased());
      // Decorations come after the glyphs because AddGlyphs counts on a mask that is still clear.
      // Sharing one mask means that a spot under both a glyph and a line is blended once.
      TextAddDecorations(fg.Cr(), *face, run.advance);
      cairo_fill(fg.Cr());
      fg.Blend(st.textColor);
    }
  }
  if (bCp) {
    // The position moves along the baseline in logical units: with an escapement of 90 degrees and
    // advance 40, y drops by 40 and x stays.
    st.cur.x = LONG(std::lround(x + run.advance * std::cos(pl.angle)));
    st.cur.y = LONG(std::lround(y + run.advance * std::sin(pl.angle)));
  }
  return TRUE;
}

}  // namespace

BOOL TextOutW(HDC hdc, int x, int y, const WCHAR* lpString, int c) {
  // A null string is accepted only with a count of 0 and becomes an empty view. The count alone
  // sets the length; no terminating zero is looked for.
  if (!hdc || (c > 0 && !lpString) || c < 0) return FALSE;
  return PaintText(*hdc, x, y, 0, nullptr, std::u16string_view(lpString ? lpString : u"", size_t(c)), nullptr);
}

BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, const WCHAR* lpString, UINT c,
                 const INT* lpDx) {
  // A count of 0 still reaches PaintText, so a call with ETO_OPAQUE and no text fills the
  // rectangle.
  if (!hdc || (c > 0 && !lpString)) return FALSE;
  return PaintText(*hdc, x, y, options, lprect, std::u16string_view(lpString ? lpString : u"", c), lpDx);
}

BOOL GetTextExtentPoint32W(HDC hdc, const WCHAR* lpString, int c, SIZE* psizl) {
  // On failure the caller's size is left untouched.
  if (!hdc || !psizl || c < 0 || (c > 0 && !lpString)) return FALSE;
  auto face = TextFace::ForDc(*hdc);
  if (!face) return FALSE;
  *psizl = TextRunExtent(*face, std::u16string_view(lpString ? lpString : u"", size_t(c)));
  return TRUE;
}

BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* lptm) {
  if (!hdc || !lptm) return FALSE;
  auto face = TextFace::ForDc(*hdc);
  if (!face) return FALSE;
  *lptm = face->Metrics();
  return TRUE;
}

BOOL GetCharABCWidthsW(HDC hdc, UINT wFirst, UINT wLast, ABC* lpABC) {
  // The caller's array needs wLast - wFirst + 1 elements, one for each character in the range.
  if (!hdc || !lpABC || wLast < wFirst || wLast - wFirst > 0x10FFFF) return FALSE;
  auto face = TextFace::ForDc(*hdc);
  if (!face) return FALSE;
  // Font units to pixels across: 16 pixels per em, 2048 units and a width scale of 1 give 1/128.
  const double s = face->EmPx() / face->UnitsPerEm() * face->WidthScale();
  for (UINT ch = wFirst; ch <= wLast; ++ch) {
    // A character the font lacks leaves g at 0, so it gets the widths of the missing-glyph shape.
    hb_codepoint_t g = 0;
    hb_font_get_nominal_glyph(face->HbFont(), ch, &g);
    const double adv = hb_font_get_glyph_h_advance(face->HbFont(), g) * s;
    hb_glyph_extents_t e{};
    hb_font_get_glyph_extents(face->HbFont(), g, &e);
    // Rounding outwards makes B cover the ink, and C takes the rest so that the three add up to
    // the rounded advance. At 1/128, a bearing of 100, width 900 and advance 1139 give A 0, B 8
    // and C 1. A glyph without ink gets its whole advance in C.
    const int a = int(std::floor(e.x_bearing * s));
    const int b = e.width > 0 ? int(std::ceil((e.x_bearing + e.width) * s)) - a : 0;
    const int total = int(std::lround(adv));
    ABC& abc = lpABC[ch - wFirst];
    abc.abcA = b > 0 ? a : 0;
    abc.abcB = UINT(b > 0 ? b : 0);
    // abcB is unsigned; the cast keeps the subtraction signed, as C is negative when ink passes
    // the advance.
    abc.abcC = total - abc.abcA - int(abc.abcB);
  }
  return TRUE;
}
