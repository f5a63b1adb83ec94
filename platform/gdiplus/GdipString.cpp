// Strings on the graphics object: lines broken at the layout width, aligned
// by the string format, shaped and drawn by the text layer with the brush.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "platform/gdiplus/GdipBrush.h"
#include "platform/gdiplus/GdipCanvas.h"
#include "platform/gdiplus/GdipStampOver.h"
#include "platform/text/TextFace.h"
#include "platform/text/TextGlyphCache.h"
#include "platform/text/TextLines.h"
#include "platform/text/TextRender.h"
#include "platform/text/TextShape.h"

namespace Gdiplus {
namespace {

double AlignOffset(StringAlignment a, double room) {
  switch (a) {
    case StringAlignmentCenter: return room / 2;
    case StringAlignmentFar: return room;
    default: return 0;
  }
}

// The "@" face of a font, which shapes CJK upright for a column read downwards.
std::shared_ptr<const TextFace> VerticalFace(const TextFace& face) {
  if (face.IsVertical()) return nullptr;
  LOGFONTW lf = face.LogFont();
  WCHAR* name = lf.lfFaceName;
  size_t n = 0;
  while (n + 1 < LF_FACESIZE && name[n]) ++n;
  if (n + 1 >= LF_FACESIZE) return nullptr;
  std::copy_backward(name, name + n + 1, name + n + 2);
  name[0] = u'@';
  return TextFace::FromLogFont(lf);
}

// The coverage with which cairo's show_glyphs composites a run in one
// colour (`bOpaque`: of full alpha) onto the context's target with its
// current transform, from the face's glyph images, and the target's device
// offset. Only onto an image surface, composited over what is there, within
// a clip of whole device pixels. False when cairo must draw the run.
// `bOneBox`: the context's clip was made of one box (or none); `pSurfaceClip`,
// when given: whether the clip is the whole surface.
bool RunCoverage(cairo_t* cr, const TextFace& face, const TextRun& run, bool bAliased, bool bOpaque, bool bOneBox,
                 TextGlyphCache::Coverage& cover, double& ox, double& oy, bool* pSurfaceClip = nullptr) {
  cairo_surface_t* target = cairo_get_group_target(cr);
  if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE || cairo_get_operator(cr) != CAIRO_OPERATOR_OVER)
    return false;
  ox = 0, oy = 0;
  cairo_surface_get_device_offset(target, &ox, &oy);
  if (ox != std::floor(ox) || oy != std::floor(oy) || std::fabs(ox) > 1 << 24 || std::fabs(oy) > 1 << 24)
    return false;
  // The clip as boxes of the surface's pixels (always within the surface).
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  cairo_identity_matrix(cr);
  cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
  cairo_set_matrix(cr, &m);
  bool whole = list->status == CAIRO_STATUS_SUCCESS;
  std::vector<TextMaskBox> clip;
  for (int i = 0; whole && i < list->num_rectangles; ++i) {
    const cairo_rectangle_t& c = list->rectangles[i];
    whole = c.x == std::floor(c.x) && c.y == std::floor(c.y) && c.width == std::floor(c.width) &&
            c.height == std::floor(c.height);
    if (whole)
      clip.push_back(TextMaskBox{int(c.x + ox), int(c.y + oy), int(c.x + ox + c.width), int(c.y + oy + c.height)});
  }
  cairo_rectangle_list_destroy(list);
  if (!whole) return false;
  cover = TextGlyphCache::Coverage{};
  const int width = cairo_image_surface_get_width(target), height = cairo_image_surface_get_height(target);
  if (pSurfaceClip)
    *pSurfaceClip = clip.size() == 1 && clip[0].left == 0 && clip[0].top == 0 && clip[0].right == width &&
                    clip[0].bottom == height;
  if (clip.empty() || run.glyphs.empty()) return true;  // all clipped, or nothing to draw
  cairo_matrix_t toSurface = m;
  toSurface.x0 += ox;
  toSurface.y0 += oy;
  return face.Glyphs().ComposeRun(face, run, bAliased, bOpaque, toSurface, width, height, clip.data(),
                                  int(clip.size()), bOneBox, cover);
}

// The run's glyphs composited from the face's glyph images: the pixels
// cairo's show_glyphs gives, without the lock cairo takes for every glyph
// composited in the process. Only in one colour (a gradient or pattern is
// sampled glyph by glyph by cairo, a pixel's colour depending on where each
// glyph's span starts), as RunCoverage. False, nothing drawn, when cairo
// must draw the run.
bool ShowRunThroughGlyphImages(cairo_t* cr, const TextFace& face, const TextRun& run, bool bAliased, bool bOneBox) {
  if (run.glyphs.empty()) return true;
  double r, g, b, a;
  if (cairo_pattern_get_rgba(cairo_get_source(cr), &r, &g, &b, &a) != CAIRO_STATUS_SUCCESS) return false;
  // cairo takes a colour as opaque from 0xff00 of alpha in 16 bits.
  const bool bOpaque = a * 65535.0 + 0.5 >= 65280.0;
  TextGlyphCache::Coverage cover;
  double ox, oy;
  if (!RunCoverage(cr, face, run, bAliased, bOpaque, bOneBox, cover, ox, oy)) return false;
  if (cover.pixels.empty()) return true;
  cairo_surface_t* mask = cairo_image_surface_create_for_data(cover.pixels.data(), CAIRO_FORMAT_A8,
                                                              cover.box.right - cover.box.left,
                                                              cover.box.bottom - cover.box.top, cover.stride);
  const bool made = cairo_surface_status(mask) == CAIRO_STATUS_SUCCESS;
  if (made) {
    // The coverage is already clipped as cairo clips the run.
    cairo_save(cr);
    cairo_reset_clip(cr);
    cairo_identity_matrix(cr);
    cairo_mask_surface(cr, mask, cover.box.left - ox, cover.box.top - oy);
    cairo_restore(cr);
  }
  cairo_surface_destroy(mask);
  return made;
}

// The stamps of one run composited through one coverage mask, each moved by
// its whole pixels; `placeAt` sets the context's transform as a string moved
// by (dx, dy) would be drawn. The mask is made at the two corners of the
// stamps' offsets: where both hold all of the run's ink, the same pixels at
// the same places, the surface and the run's bound cut nothing at any offset
// between, so that every stamp composites that mask. False, nothing drawn,
// where it does not.
template <class PlaceAt>
bool StampsThroughOneMask(cairo_t* cr, const TextFace& face, const TextRun& run, bool bAliased, bool bOneBox,
                          const Graphics::StringStamp* stamps, int count, const PlaceAt& placeAt) {
  if (run.glyphs.empty() || count <= 0) return false;
  int x0 = stamps[0].dx, y0 = stamps[0].dy, x1 = x0, y1 = y0;
  for (int i = 0; i < count; ++i) {
    if (stamps[i].colour >> 24 != 0xFF) return false;
    x0 = std::min(x0, stamps[i].dx), y0 = std::min(y0, stamps[i].dy);
    x1 = std::max(x1, stamps[i].dx), y1 = std::max(y1, stamps[i].dy);
  }
  TextGlyphCache::Coverage a, b;
  double ox, oy;
  bool bSurface = false;
  placeAt(x0, y0);
  if (!RunCoverage(cr, face, run, bAliased, true, bOneBox, a, ox, oy, &bSurface) || !bSurface || !a.bWhole) return false;
  placeAt(x1, y1);
  if (!RunCoverage(cr, face, run, bAliased, true, bOneBox, b, ox, oy) || !b.bWhole) return false;
  if (b.box.left - a.box.left != x1 - x0 || b.box.top - a.box.top != y1 - y0 ||
      b.box.right - b.box.left != a.box.right - a.box.left || b.box.bottom - b.box.top != a.box.bottom - a.box.top ||
      a.pixels != b.pixels)
    return false;
  // Composited as cairo has pixman composite a run's mask: a solid colour
  // over the surface's pixels through the 8-bit mask, where zero coverage
  // leaves a pixel as it was; all the stamps a row at a time.
  cairo_surface_t* target = cairo_get_group_target(cr);
  if (cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32) return false;
  cairo_surface_flush(target);
  uint8_t* data = cairo_image_surface_get_data(target);
  if (!data) return false;
  const int width = cairo_image_surface_get_width(target), height = cairo_image_surface_get_height(target);
  std::vector<GdipMaskStamp> at(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    at[size_t(i)] = GdipMaskStamp{a.box.left + stamps[i].dx - x0, a.box.top + stamps[i].dy - y0, stamps[i].colour};
  GdipCompositeStampsOver(
      GdipStampPicture{reinterpret_cast<uint32_t*>(data), width, height, cairo_image_surface_get_stride(target)},
      GdipStampMask{a.pixels.data(), a.box.right - a.box.left, a.box.bottom - a.box.top, a.stride}, at.data(), count);
  cairo_surface_mark_dirty(target);
  return true;
}

}  // namespace

Status Graphics::Text(const WCHAR* s, INT length, const Font* font, const RectF& layout, bool bPoint,
                      const StringFormat* format, const Brush* brush, RectF* measure, const StringStamp* stamps,
                      INT count) const {
  if (!s || !font || !font->Face() || (!brush && !measure && !stamps)) return m_last = InvalidParameter;
  const std::u16string_view text(s, length < 0 ? std::char_traits<char16_t>::length(s) : size_t(length));
  const StringFormat* fmt = format ? format : StringFormat::GenericDefault();
  const bool bVert = (fmt->GetFormatFlags() & StringFormatFlagsDirectionVertical) != 0;
  std::shared_ptr<const TextFace> vface;
  if (bVert) vface = VerticalFace(*font->Face());
  const TextFace& face = vface ? *vface : *font->Face();
  // Vertical text: each line a column read downwards, the columns from right to left.
  const double room = bVert ? layout.Height : layout.Width;
  const TEXTMETRICW& tm = face.Metrics();
  // Free space before and after each line along its direction.
  const double pad = fmt->IsTypographic() ? 0.0 : double(tm.tmHeight - tm.tmInternalLeading) / 6.0;
  const bool bWrap = !bPoint && !(fmt->GetFormatFlags() & StringFormatFlagsNoWrap) && room > 0;
  const double wrapRoom = std::max(room - 2 * pad, 1.0);
  const auto lines = TextBreakLines(face, text, bWrap ? wrapRoom : std::numeric_limits<double>::max(), bWrap, false);
  const double lineH = tm.tmHeight;
  const double totalH = lineH * double(lines.size());
  double widest = 0;
  for (const TextLine& l : lines) widest = std::max(widest, l.width);
  // The text box: around the point, or inside the layout rectangle. "Across"
  // is the direction the lines stack in, "along" the one they run in.
  // (The origins of a layout moved by whole pixels, for stamps.)
  const double acrossRoom = bVert ? layout.Width : layout.Height;
  auto acrossAt = [&](double acrossOrg) {
    if (bPoint) return acrossOrg - AlignOffset(fmt->GetLineAlignment(), totalH);
    if (bVert) {
      // Columns start at the right edge of the rectangle (near) and move left.
      const double spare = acrossRoom > 0 ? acrossRoom - totalH : 0;
      return acrossOrg + spare - AlignOffset(fmt->GetLineAlignment(), spare);
    }
    return acrossOrg + AlignOffset(fmt->GetLineAlignment(), acrossRoom - totalH);
  };
  const double across = acrossAt(bVert ? layout.X : layout.Y);
  // Where a line of width w starts: the padded box (w + 2 pad) is aligned
  // about the point or inside the room, and the glyphs start one pad in.
  auto lineStartAt = [&](double w, double alongOrg) {
    if (bPoint) return alongOrg - AlignOffset(fmt->GetAlignment(), w + 2 * pad) + pad;
    return alongOrg + AlignOffset(fmt->GetAlignment(), (room > 0 ? room : 0) - w - 2 * pad) + pad;
  };
  auto lineStart = [&](double w) { return lineStartAt(w, bVert ? layout.Y : layout.X); };
  if (measure) {
    const double along = lineStart(widest) - pad, length = widest + 2 * pad;
    if (bVert) *measure = RectF(REAL(across), REAL(along), REAL(totalH), REAL(length));
    else *measure = RectF(REAL(along), REAL(across), REAL(length), REAL(totalH));
    if (!brush && !stamps) return m_last = Ok;
  }
  Canvas c(*this);
  if (!c.Cr()) return m_last = WrongState;
  cairo_t* cr = c.Cr();
  // Glyph outlines lie on the pixel grid of the world, without the half-pixel move.
  const double* e = m_xf.Elements();
  cairo_matrix_t w{e[0], e[1], e[2], e[3], e[4], e[5]};
  cairo_identity_matrix(cr);
  cairo_transform(cr, &w);
  const bool bLayoutClip =
      !bPoint && !(fmt->GetFormatFlags() & StringFormatFlagsNoClip) && layout.Width > 0 && layout.Height > 0;
  if (bLayoutClip && !stamps) {
    cairo_rectangle(cr, layout.X, layout.Y, layout.Width, layout.Height);
    cairo_clip(cr);
  }
  if (!stamps && !c.SetSource(brush->MakePattern(), brush->IsDeviceAligned())) return m_last = InvalidParameter;
  // Whether the canvas clipped to one box: the device context's area within
  // this object's clip.
  bool bOneBox = true;
  if (m_hdc && m_clip) {
    GdiArea both = m_hdc->DrawArea();
    both.Intersect(*m_clip);
    bOneBox = both.Kind() != COMPLEXREGION;
  } else if (m_hdc) {
    bOneBox = m_hdc->DrawArea().Kind() != COMPLEXREGION;
  } else if (m_clip) {
    bOneBox = m_clip->Kind() != COMPLEXREGION;
  }
  const bool bAliased = m_textHint == TextRenderingHintSingleBitPerPixel ||
                        m_textHint == TextRenderingHintSingleBitPerPixelGridFit;
  if (stamps) {
    // One horizontal line, moved by whole device pixels, without lines of
    // its own; else each stamp is drawn as a string.
    const LOGFONTW& lf = face.LogFont();
    if (lines.size() != 1 || bVert || bLayoutClip || lf.lfUnderline || lf.lfStrikeOut || e[0] != 1 || e[1] != 0 ||
        e[2] != 0 || e[3] != 1)
      return m_last = NotImplemented;
    const TextLine& l = lines[0];
    const TextRun run = TextShape(face, text.substr(l.start, l.length));
    // The transform a string moved by (dx, dy) is drawn with.
    auto placeAt = [&](int dx, int dy) {
      cairo_identity_matrix(cr);
      cairo_transform(cr, &w);
      cairo_translate(cr, lineStartAt(l.width, REAL(layout.X + REAL(dx))),
                      acrossAt(REAL(layout.Y + REAL(dy))) + tm.tmAscent);
    };
    return m_last = StampsThroughOneMask(cr, face, run, bAliased, bOneBox, stamps, count, placeAt) ? Ok
                                                                                                   : NotImplemented;
  }
  for (size_t k = 0; k < lines.size(); ++k) {
    const TextLine& l = lines[k];
    const TextRun run = TextShape(face, text.substr(l.start, l.length));
    cairo_save(cr);
    if (bVert) {
      // The run's baseline turned to point down; its descent side faces the
      // column's left edge. The first column is the rightmost.
      const double left = across + totalH - lineH * double(k + 1);
      cairo_translate(cr, left + tm.tmDescent, lineStart(l.width));
      cairo_rotate(cr, M_PI / 2);
    } else {
      cairo_translate(cr, lineStart(l.width), across + lineH * double(k) + tm.tmAscent);
    }
    if (!ShowRunThroughGlyphImages(cr, face, run, bAliased, bOneBox)) TextDrawRun(cr, face, run, bAliased);
    TextAddDecorations(cr, face, run.advance);
    cairo_fill(cr);
    cairo_restore(cr);
  }
  return m_last = Ok;
}

Status Graphics::DrawString(const WCHAR* s, INT length, const Font* font, const PointF& origin, const Brush* brush) {
  return Text(s, length, font, RectF(origin.X, origin.Y, 0, 0), true, nullptr, brush, nullptr);
}

Status Graphics::DrawString(const WCHAR* s, INT length, const Font* font, const PointF& origin,
                            const StringFormat* format, const Brush* brush) {
  return Text(s, length, font, RectF(origin.X, origin.Y, 0, 0), true, format, brush, nullptr);
}

Status Graphics::DrawString(const WCHAR* s, INT length, const Font* font, const RectF& layout,
                            const StringFormat* format, const Brush* brush) {
  return Text(s, length, font, layout, false, format, brush, nullptr);
}

Status Graphics::DrawStringStamps(const WCHAR* s, INT length, const Font* font, const RectF& layout,
                                  const StringFormat* format, const StringStamp* stamps, INT count) {
  if (!s || !font || !font->Face() || count < 0 || (count > 0 && !stamps)) return m_last = InvalidParameter;
  if (count == 0) return m_last = Ok;
  if (Text(s, length, font, layout, false, format, nullptr, nullptr, stamps, count) == Ok) return Ok;
  for (INT i = 0; i < count; ++i) {
    const SolidBrush brush{Color(stamps[i].colour)};
    const RectF moved(layout.X + REAL(stamps[i].dx), layout.Y + REAL(stamps[i].dy), layout.Width, layout.Height);
    if (const Status st = Text(s, length, font, moved, false, format, &brush, nullptr); st != Ok) return st;
  }
  return m_last = Ok;
}

Status Graphics::MeasureString(const WCHAR* s, INT length, const Font* font, const PointF& origin,
                               RectF* bounds) const {
  if (!bounds) return m_last = InvalidParameter;
  return Text(s, length, font, RectF(origin.X, origin.Y, 0, 0), true, nullptr, nullptr, bounds);
}

Status Graphics::MeasureString(const WCHAR* s, INT length, const Font* font, const RectF& layout,
                               const StringFormat* format, RectF* bounds) const {
  if (!bounds) return m_last = InvalidParameter;
  return Text(s, length, font, layout, false, format, nullptr, bounds);
}

}  // namespace Gdiplus
