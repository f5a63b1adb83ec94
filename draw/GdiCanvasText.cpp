// The text painter's road on GDI: runs in the device's selected font with
// their shadows and edges, turned text, a clip that keeps a leader out of
// its frame, leaders in geometric pens, the pixels of HTML labels' pictures
// put and read back; and what every canvas keeps of it on its device context.
#include <cstring>
#include <cstdlib>
#include <vector>

#include "draw/GdiCanvas.h"
#include "platform/gdi/Gdi.h"
#include "platform/text/TextGdi.h"

namespace {

const WCHAR* Wide(std::u16string_view text) { return reinterpret_cast<const WCHAR*>(text.data()); }
int Length(std::u16string_view text) { return static_cast<int>(text.size()); }

}  // namespace

// Runs from the dark end towards the light one as n grows: with dark 0, light 200 and depth 4, n =
// 1 gives 50 and n = 4 gives 200. A depth of 0 or less counts as 1, which avoids dividing by zero.
COLORREF PaintCanvas::TextEffects::ShadowRamp(int n, int depth) const {
  if (depth <= 0) depth = 1;
  BYTE c[3];
  for (int i = 0; i < 3; ++i)
    c[i] = static_cast<BYTE>(shadowDark[i] + (shadowLight[i] - shadowDark[i]) * n / depth);
  return RGB(c[0], c[1], c[2]);
}

// The height may be negative for top-down rows, so its size alone is returned; 0 means that no
// bitmap could be read.
int PaintCanvas::DevicePictureHeight() const {
  HGDIOBJ bitmap = GetCurrentObject(m_dc, OBJ_BITMAP);
  BITMAP bm{};
  if (!bitmap || !GetObjectW(bitmap, sizeof bm, &bm)) return 0;
  return std::abs(static_cast<int>(bm.bmHeight));
}

// Null selects the stock black pen. The answer is the former pen, for the caller to put back.
HGDIOBJ PaintCanvas::SelectDevicePen(HGDIOBJ pen) {
  return SelectObject(m_dc, pen ? pen : GetStockObject(BLACK_PEN));
}

PaintKeptFont::~PaintKeptFont() {
  if (h) DeleteObject(h);
}

HGDIOBJ PaintKeptFont::Object() const { return h; }

// The former font is deleted here, so it must not be selected in a device at that moment. If the
// new one can't be made, h is null.
void PaintKeptFont::Make(const LOGFONTW& font) {
  if (h) DeleteObject(h);
  h = CreateFontIndirectW(&font);
}

// Measures in the font the device has now, unlike RunExtent, which makes its own. No device or no
// text gives 0 by 0.
SIZE PaintCanvas::SelectedFontExtent(std::u16string_view text) {
  SIZE sz{0, 0};
  if (HasDevice() && !text.empty()) GetTextExtentPoint32W(Dc(), Wide(text), Length(text), &sz);
  return sz;
}

void GdiCanvas::DrawText(const TextRun& r) {
  switch (r.layout) {
    case TextRun::kAnchored: return AnchoredRun(r.font, r.colour, r.anchor, r.x, r.y, r.text);
    case TextRun::kInBox: return TextInBox(r.font, r.colour, r.box, r.text, r.boxLayout);
    // On this device smoothed runs are drawn just like those in the selected font.
    case TextRun::kSelectedFont:
    case TextRun::kSmoothed: return SelectedFontEffects(r.x, r.y, r.text, r.effects);
  }
}

// A boxed run gives its rectangle at its real place; the other layouts give their size from (0,
// 0).
RECT GdiCanvas::MeasureText(const TextRun& r) {
  if (r.layout == TextRun::kInBox) return MeasureInBox(r.font, r.box, r.text, r.boxLayout);
  const SIZE e = r.layout == TextRun::kAnchored ? RunExtent(r.font, r.text) : SelectedFontExtent(r.text);
  return RECT{0, 0, e.cx, e.cy};
}

void GdiCanvas::SelectedFontEffects(int x, int y, std::u16string_view text, const TextEffects& e) {
  HDC dc = Dc();
  if (e.edge > 0 || e.shadow > 0) {
    const COLORREF colour = GetTextColor(dc);
    // The farthest copy is drawn first, in the lightest colour, so nearer and darker ones cover
    // it. Edge and text follow, each on top of the last.
    for (int n = e.shadow; n >= 1; --n) {
      SetTextColor(dc, e.ShadowRamp(n, e.shadow));
      TextOutW(dc, x + n, y + n, Wide(text), Length(text));
    }
    if (e.edge > 0) {
      SetTextColor(dc, e.edgeColour);
      // The text is drawn once for each offset in a square: an edge of 2 takes 25 copies.
      for (int i = -e.edge; i <= e.edge; ++i)
        for (int j = -e.edge; j <= e.edge; ++j) TextOutW(dc, x - i, y - j, Wide(text), Length(text));
    }
    // The device's own colour comes back before the last call, which draws the text itself in it.
    SetTextColor(dc, colour);
  }
  TextOutW(dc, x, y, Wide(text), Length(text));
}

void GdiCanvas::ClipOutside(HRGN region) {
  // Any earlier exclusion is undone first, so exclusions don't pile up. A null region just ends
  // the old one.
  UnclipOutside();
  if (!region) return;
  HDC dc = Dc();
  // The canvas owns the region from here on; UnclipOutside deletes it.
  m_clipOutside = region;
  m_clipBefore = CreateRectRgn(0, 0, 0, 0);
  if (GetClipRgn(dc, m_clipBefore) != 1) {
    DeleteObject(m_clipBefore);
    m_clipBefore = nullptr;
  }
  // Without a clip of its own the device keeps no more than a plane far
  // larger than any picture.
  HRGN clip = CreateRectRgn(-0x3FFFFFF, -0x3FFFFFF, 0x3FFFFFF, 0x3FFFFFF);
  if (m_clipBefore) CombineRgn(clip, m_clipBefore, nullptr, RGN_COPY);
  // The region is cut out of the former clip, or out of the plane, so drawing stays within the old
  // bounds but outside the region.
  CombineRgn(clip, clip, region, RGN_DIFF);
  SelectClipRgn(dc, clip);
  DeleteObject(clip);
}

void GdiCanvas::UnclipOutside() {
  if (!m_clipOutside) return;
  // A null m_clipBefore takes the clip off, as the device had none before.
  SelectClipRgn(Dc(), m_clipBefore);
  if (m_clipBefore) DeleteObject(m_clipBefore);
  DeleteObject(m_clipOutside);
  m_clipOutside = m_clipBefore = nullptr;
}

// out must have room for w * h colours, row by row from the top. On false it is left untouched.
bool GdiCanvas::ReadPixels(int x, int y, int w, int h, COLORREF* out) const {
  if (w <= 0 || h <= 0 || !HasDevice()) return false;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      const COLORREF c = GetPixel(Dc(), x + i, y + j);
      // Pixels that can't be read, such as those outside the clip, count as white.
      out[static_cast<size_t>(j) * w + i] = c == CLR_INVALID ? 0xFFFFFF : c;
    }
  return true;
}

CanvasFace FaceOf(const LOGFONTW& f) {
  CanvasFace face;
  face.height = f.lfHeight, face.width = f.lfWidth, face.escapement = f.lfEscapement;
  face.orientation = f.lfOrientation, face.weight = f.lfWeight;
  face.italic = f.lfItalic, face.underline = f.lfUnderline, face.strikeOut = f.lfStrikeOut;
  face.charSet = f.lfCharSet, face.outPrecision = f.lfOutPrecision, face.clipPrecision = f.lfClipPrecision;
  face.quality = f.lfQuality, face.pitchAndFamily = f.lfPitchAndFamily;
  // The name is copied as raw bytes, so both arrays must have the same size.
  static_assert(sizeof face.name == sizeof f.lfFaceName);
  std::memcpy(face.name, f.lfFaceName, sizeof face.name);
  return face;
}

CanvasTextAnchor TextAnchorOf(UINT align) {
  CanvasTextAnchor a;
  // TA_CENTER's bits include TA_RIGHT's, and TA_BASELINE's include TA_BOTTOM's. The whole group is
  // therefore masked and compared: TA_RIGHT is 2 and TA_CENTER 6, so testing a single bit would
  // take one for the other.
  if ((align & TA_CENTER) == TA_CENTER) a.across = CanvasTextAnchor::kCentre;
  else if ((align & TA_CENTER) == TA_RIGHT) a.across = CanvasTextAnchor::kRight;
  if ((align & TA_BASELINE) == TA_BASELINE) a.down = CanvasTextAnchor::kBaseline;
  else if ((align & TA_BASELINE) == TA_BOTTOM) a.down = CanvasTextAnchor::kBottom;
  return a;
}

// The reverse of TextAnchorOf for these two groups; other alignment flags aren't carried by the
// anchor.
UINT DeviceTextAlign(CanvasTextAnchor a) {
  const UINT across = a.across == CanvasTextAnchor::kCentre  ? TA_CENTER
                      : a.across == CanvasTextAnchor::kRight ? TA_RIGHT
                                                             : TA_LEFT;
  const UINT down = a.down == CanvasTextAnchor::kBaseline ? TA_BASELINE
                    : a.down == CanvasTextAnchor::kBottom ? TA_BOTTOM
                                                          : TA_TOP;
  return across | down;
}

UINT DeviceTextFormat(const CanvasTextBox& b) {
  UINT f = b.across == CanvasTextBox::kCentre ? DT_CENTER : b.across == CanvasTextBox::kRight ? DT_RIGHT : DT_LEFT;
  // DrawText heeds the middle and bottom placing for single lines alone, so singleLine must be set
  // for them to work.
  f |= b.down == CanvasTextBox::kMiddle ? DT_VCENTER : b.down == CanvasTextBox::kBottom ? DT_BOTTOM : DT_TOP;
  if (b.singleLine) f |= DT_SINGLELINE;
  if (b.wordBreak) f |= DT_WORDBREAK;
  if (b.endEllipsis) f |= DT_END_ELLIPSIS;
  // Without this an ampersand underlines the next character, and text that runs over the box is
  // cut off.
  if (b.asWritten) f |= DT_NOCLIP | DT_NOPREFIX;
  return f;
}

// The reverse of FaceOf, field by field, so a font can go to a face and back without loss.
LOGFONTW LogFontOf(const CanvasFace& face) {
  LOGFONTW f{};
  f.lfHeight = face.height, f.lfWidth = face.width, f.lfEscapement = face.escapement;
  f.lfOrientation = face.orientation, f.lfWeight = face.weight;
  f.lfItalic = face.italic, f.lfUnderline = face.underline, f.lfStrikeOut = face.strikeOut;
  f.lfCharSet = face.charSet, f.lfOutPrecision = face.outPrecision, f.lfClipPrecision = face.clipPrecision;
  f.lfQuality = face.quality, f.lfPitchAndFamily = face.pitchAndFamily;
  std::memcpy(f.lfFaceName, face.name, sizeof f.lfFaceName);
  return f;
}
