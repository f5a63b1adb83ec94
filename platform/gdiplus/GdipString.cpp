// Strings on the graphics object: lines broken at the layout width, aligned
// by the string format, shaped and drawn by the text layer with the brush.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/gdiplus/GdipCanvas.h"
#include "platform/text/TextLines.h"
#include "platform/text/TextRender.h"

namespace Gdiplus {
namespace {

double AlignOffset(StringAlignment a, double room) {
  switch (a) {
    case StringAlignmentCenter: return room / 2;
    case StringAlignmentFar: return room;
    default: return 0;
  }
}

}  // namespace

Status Graphics::Text(const WCHAR* s, INT length, const Font* font, const RectF& layout, bool bPoint,
                      const StringFormat* format, const Brush* brush, RectF* measure) const {
  if (!s || !font || !font->Face() || (!brush && !measure)) return m_last = InvalidParameter;
  const std::u16string_view text(s, length < 0 ? std::char_traits<char16_t>::length(s) : size_t(length));
  const StringFormat* fmt = format ? format : StringFormat::GenericDefault();
  const TextFace& face = *font->Face();
  const bool bWrap = !bPoint && !(fmt->GetFormatFlags() & StringFormatFlagsNoWrap) && layout.Width > 0;
  const auto lines = TextBreakLines(face, text, bWrap ? layout.Width : std::numeric_limits<double>::max(), bWrap, false);
  const TEXTMETRICW& tm = face.Metrics();
  const double lineH = tm.tmHeight;
  const double totalH = lineH * double(lines.size());
  double widest = 0;
  for (const TextLine& l : lines) widest = std::max(widest, l.width);
  // The text box: around the point, or inside the layout rectangle.
  double top;
  if (bPoint) top = layout.Y - AlignOffset(fmt->GetLineAlignment(), totalH);
  else top = layout.Y + AlignOffset(fmt->GetLineAlignment(), layout.Height - totalH);
  auto lineX = [&](double w) {
    if (bPoint) return layout.X - AlignOffset(fmt->GetAlignment(), w);
    return layout.X + AlignOffset(fmt->GetAlignment(), (layout.Width > 0 ? layout.Width : 0) - w);
  };
  if (measure) {
    *measure = RectF(REAL(lineX(widest)), REAL(top), REAL(widest), REAL(totalH));
    if (!brush) return m_last = Ok;
  }
  Canvas c(*this);
  if (!c.Cr()) return m_last = WrongState;
  cairo_t* cr = c.Cr();
  // Glyph outlines lie on the pixel grid of the world, without the half-pixel move.
  const double* e = m_xf.Elements();
  cairo_matrix_t w{e[0], e[1], e[2], e[3], e[4], e[5]};
  cairo_identity_matrix(cr);
  cairo_transform(cr, &w);
  if (!bPoint && !(fmt->GetFormatFlags() & StringFormatFlagsNoClip) && layout.Width > 0 && layout.Height > 0) {
    cairo_rectangle(cr, layout.X, layout.Y, layout.Width, layout.Height);
    cairo_clip(cr);
  }
  if (!c.SetSource(brush->MakePattern(), brush->IsDeviceAligned())) return m_last = InvalidParameter;
  const bool bAliased = m_textHint == TextRenderingHintSingleBitPerPixel ||
                        m_textHint == TextRenderingHintSingleBitPerPixelGridFit;
  double y = top;
  for (const TextLine& l : lines) {
    const TextRun run = TextShape(face, text.substr(l.start, l.length));
    cairo_save(cr);
    cairo_translate(cr, lineX(l.width), y + tm.tmAscent);
    TextDrawRun(cr, face, run, bAliased);
    TextAddDecorations(cr, face, run.advance);
    cairo_fill(cr);
    cairo_restore(cr);
    y += lineH;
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
