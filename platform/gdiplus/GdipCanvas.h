// The cairo context of one drawing operation of a graphics object (shared by
// the files of the graphics object only).
#pragma once

#include <cairo.h>

#include <algorithm>

#include "platform/gdi/GdiDc.h"
#include "platform/gdiplus/GdipGraphics.h"
#include "platform/gdiplus/GdipOutsideKeep.h"

namespace Gdiplus {

// One drawing operation's cairo context on the target's pixels, with the
// clip, the half-pixel offset, the world transform and the smoothing set.
class Graphics::Canvas {
 public:
  // box: the device pixels the operation can touch, when known; a bitmap
  // whose pixels cairo cannot use directly is then copied only there.
  explicit Canvas(const Graphics& g, const GdiBox* box = nullptr) : m_g(g) {
    if (g.m_hdc) {
      GdiBitmap* bm = g.m_hdc->Bitmap();
      if (!bm || g.m_hdc->IsScreen()) return;
      const DWORD* mk = bm->Masks();
      const bool bDirect = bm->Bpp() == 32 && mk[0] == 0xFF0000 && mk[1] == 0xFF00 && mk[2] == 0xFF;
      if (!bDirect && box) {
        m_box = *box;
        m_box.left = std::max(m_box.left, 0);
        m_box.top = std::max(m_box.top, 0);
        m_box.right = std::min(m_box.right, bm->Width());
        m_box.bottom = std::min(m_box.bottom, bm->Height());
        if (m_box.IsEmpty()) return;
        m_s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, m_box.right - m_box.left, m_box.bottom - m_box.top);
        m_bPart = true;
        if (cairo_surface_status(m_s) == CAIRO_STATUS_SUCCESS) {
          for (int y = m_box.top; y < m_box.bottom; ++y)
            bm->ReadRow(y, m_box.left, m_box.right - m_box.left, Row(y));
          cairo_surface_mark_dirty(m_s);
          cairo_surface_set_device_offset(m_s, -m_box.left, -m_box.top);
        }
      } else {
        m_s = bm->LockSurface();
        m_bOwnPixels = bDirect;
      }
    } else if (g.m_image && g.m_image->Surface()) {
      m_s = cairo_surface_reference(g.m_image->Surface());
    }
    if (!m_s || cairo_surface_status(m_s) != CAIRO_STATUS_SUCCESS) {
      Drop();
      return;
    }
    m_cr = Open();
    // The clip: the device context's own, then this object's.
    const GdiArea* dcArea = g.m_hdc ? &g.m_hdc->DrawArea() : nullptr;
    GdiArea both;
    const GdiArea* clip = nullptr;
    if (dcArea && g.m_clip) {
      both = *dcArea;
      both.Intersect(*g.m_clip);
      clip = &both;
    } else if (dcArea) {
      clip = dcArea;
    } else if (g.m_clip) {
      clip = &*g.m_clip;
    }
    // One rectangle over the whole target clips nothing: cairo cuts every
    // operation to its target as it would to that clip.
    int n = 0;
    const pixman_box32_t* r = clip ? clip->Rects(n) : nullptr;
    if (n == 1) {
      const int w = g.Width(), h = g.Height();
      if (r[0].x1 <= 0 && r[0].y1 <= 0 && r[0].x2 >= w && r[0].y2 >= h) clip = nullptr;
    }
    if (clip) {
      GdiBox one;
      if (n > 1 && KeepOutside(*clip, box, one)) {
        cairo_rectangle(m_cr, one.left, one.top, one.right - one.left, one.bottom - one.top);
      } else {
        for (int i = 0; i < n; ++i) cairo_rectangle(m_cr, r[i].x1, r[i].y1, r[i].x2 - r[i].x1, r[i].y2 - r[i].y1);
        if (n == 0) cairo_rectangle(m_cr, 0, 0, 0, 0);
      }
      cairo_clip(m_cr);
      m_bClipped = true;
    }
    if (g.m_pixelOffset != PixelOffsetModeHalf && g.m_pixelOffset != PixelOffsetModeHighQuality)
      cairo_translate(m_cr, 0.5, 0.5);
    const double* e = g.m_xf.Elements();
    cairo_matrix_t m{e[0], e[1], e[2], e[3], e[4], e[5]};
    cairo_transform(m_cr, &m);
    const bool bAa = g.m_smoothing == SmoothingModeAntiAlias || g.m_smoothing == SmoothingModeHighQuality;
    cairo_set_antialias(m_cr, bAa ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    cairo_set_tolerance(m_cr, 0.1);
  }
  ~Canvas() {
    Close();
    m_outside.PutBack();
    Drop();
  }
  cairo_t* Cr() const { return m_cr; }
  // Whether the operation is clipped (to more than the whole target), or
  // draws on a copy of part of the target.
  bool Clipped() const { return m_bClipped || m_bPart; }
  // Makes a brush's pattern the source; false when the brush cannot paint.
  bool SetSource(cairo_pattern_t* p, bool bDeviceAligned) {
    if (!p) return false;
    if (bDeviceAligned) {
      cairo_matrix_t m;
      cairo_get_matrix(m_cr, &m);
      cairo_identity_matrix(m_cr);
      cairo_set_source(m_cr, p);
      cairo_set_matrix(m_cr, &m);
    } else {
      cairo_set_source(m_cr, p);
    }
    cairo_pattern_destroy(p);
    return true;
  }

 private:
  // A clip of several boxes: the drawing is clipped to one box, the
  // region's extent within the operation's pixels, and the pixels there
  // outside the region are kept to be put back. False where they cannot be.
  bool KeepOutside(const GdiArea& region, const GdiBox* box, GdiBox& one) {
    one = region.Extents();
    if (box) {
      one.left = std::max(one.left, box->left), one.top = std::max(one.top, box->top);
      one.right = std::min(one.right, box->right), one.bottom = std::min(one.bottom, box->bottom);
    }
    if (one.IsEmpty()) {
      one = GdiBox{};
      return true;
    }
    return m_outside.Take(m_s, region, one);
  }
  // The context on m_s: the graphics' kept one where m_s is the bitmap's own
  // pixels and no other operation of the graphics holds it, its first state
  // saved; else a new one.
  cairo_t* Open() {
    if (!m_bOwnPixels || m_g.m_bKeptBusy) return cairo_create(m_s);
    if (m_g.m_kept && cairo_get_target(m_g.m_kept.get()) != m_s) m_g.m_kept.reset();
    if (!m_g.m_kept) {
      m_g.m_kept.reset(cairo_create(m_s));
      if (cairo_status(m_g.m_kept.get()) != CAIRO_STATUS_SUCCESS) {
        m_g.m_kept.reset();
        return cairo_create(m_s);
      }
    }
    cairo_save(m_g.m_kept.get());
    m_g.m_bKeptBusy = m_bKept = true;
    return m_g.m_kept.get();
  }
  // The kept context back in its first state (no path, clip, source or
  // transform of this operation), or dropped where cairo failed in it.
  void Close() {
    if (!m_bKept) {
      if (m_cr) cairo_destroy(m_cr);
      return;
    }
    cairo_new_path(m_cr);
    cairo_restore(m_cr);
    if (cairo_status(m_cr) != CAIRO_STATUS_SUCCESS) m_g.m_kept.reset();
    m_g.m_bKeptBusy = false;
  }
  uint32_t* Row(int y) {
    return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(m_s) +
                                       ptrdiff_t(y - m_box.top) * cairo_image_surface_get_stride(m_s));
  }
  void Drop() {
    if (!m_s) return;
    if (m_bPart) {
      cairo_surface_flush(m_s);
      if (cairo_surface_status(m_s) == CAIRO_STATUS_SUCCESS)
        for (int y = m_box.top; y < m_box.bottom; ++y)
          m_g.m_hdc->Bitmap()->WriteRow(y, m_box.left, m_box.right - m_box.left, Row(y));
      cairo_surface_destroy(m_s);
    } else if (m_g.m_hdc) {
      m_g.m_hdc->Bitmap()->UnlockSurface(m_s);
    } else {
      cairo_surface_flush(m_s);
      cairo_surface_destroy(m_s);
    }
    m_s = nullptr;
  }
  const Graphics& m_g;
  GdiBox m_box;
  bool m_bPart = false;
  bool m_bClipped = false;
  bool m_bOwnPixels = false;  // m_s is the bitmap's own surface, kept by it
  bool m_bKept = false;       // m_cr is the graphics' kept context
  cairo_surface_t* m_s = nullptr;
  cairo_t* m_cr = nullptr;
  GdipOutsideKeep m_outside;
};

}  // namespace Gdiplus
