// Smoothed text: one piece drawn with its shadow and edge into an off-screen
// bitmap at a height where small fonts keep their shape, then drawn onto the
// device through the drawing object, shrunk back, with an opacity.
#include <cmath>

#include "draw/HxGdiContext.h"
#include "draw/HxGdiGraphics.h"
#include "draw/HxGdiObjects.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdiplus/GdipBitmap.h"
#include "platform/gdiplus/GdipBrush.h"
#include "platform/text/TextGdi.h"
#include "render/paint/TextPainter.h"
#include "util/HxCharWidth.h"
#include "util/HxRecords.h"

namespace {
// This is 4,194,304 pixels, for example 2048 by 2048, or 16 MiB at four bytes a pixel.
// TextOutGdiPlus compares the measured bitmap size with it before anything is allocated.
constexpr int64_t kMaxOffscreenPixels = int64_t{1} << 22;
}  // namespace

// Works out the enlargement k, the bitmap size bw by bh and the width ratio r for one piece. The
// extent comes in device pixels at the real font size; bw and bh go out in enlarged pixels, so
// whoever draws the bitmap divides by k again.
TextOffscreenSize TextOffscreenMeasure(int dpi, const LOGFONTW& lf, SIZE extent, int edge, int shadow) {
  TextOffscreenSize o;
  const int H = std::abs(static_cast<int>(lf.lfHeight));
  // The target height is setting 42 but at least 32, raised with the resolution above 72 dpi. At
  // 96 dpi a value of 32 becomes 42, and a font 12 pixels high gets k = 42 / 12 = 3.5. Fonts
  // already higher than the target, and a height of 0, keep k at 1.
  int M = HxGdiGraphics::GetParam(42);
  if (M < 32) M = 32;
  if (dpi > 72) M = M * dpi / 72;
  o.k = H > 0 && H <= M ? static_cast<double>(M) / H : 1;
  // Shadow, both edges and a few spare pixels are enlarged with the text, and 32 more are added
  // afterwards. With a text height of 12, an edge of 1 and k = 3.5 this is 18 * 3.5 + 32 = 95. The
  // width gets a spare quarter as well, and italics another quarter for their slant.
  o.bh = static_cast<int>((extent.cy + shadow + 2 * edge + 4) * o.k + 32);
  o.bw = static_cast<int>((extent.cx + extent.cx / 4 + shadow + 2 * edge) * o.k + 32);
  if (lf.lfItalic) o.bw += o.bw / 4;
  const int w = static_cast<int>(std::abs(static_cast<int>(lf.lfWidth)) * o.k);
  const int h = static_cast<int>(lf.lfHeight * o.k);
  // Applies to fonts with an explicit width. A width of half the height gives r = 1; the drawing
  // code multiplies bw by r again to get the undivided width back. The two tests keep both
  // divisions away from zero.
  if (w > 0 && h != 0) {
    o.r = 2.0 * w / std::abs(h);
    o.bw = static_cast<int>(o.bw / o.r);
  }
  return o;
}

namespace {

// Shifts the face name one place left, which turns a vertical "@" face into its horizontal one. It
// doesn't look at the first character, so it may be called for "@" faces only. The ranges overlap,
// hence move and not copy.
void DropAtSign(LOGFONTW& lf) {
  std::char_traits<WCHAR>::move(lf.lfFaceName, lf.lfFaceName + 1, LF_FACESIZE - 1);
  lf.lfFaceName[LF_FACESIZE - 1] = 0;
}

SIZE PieceExtent(HDC dc, const char16_t* text, int len) {
  SIZE sz{0, 0};
  GetTextExtentPoint32W(dc, reinterpret_cast<const WCHAR*>(text), len, &sz);
  return sz;
}

}  // namespace

// Italic vertical writing: the horizontal italic face turned a quarter, long
// dashes as full-width bars, parentheses upright in the plain face.
void TextPainter::VerticalItalic(HDC mem, const char16_t* textIn, int len, LOGFONTW work, COLORREF crText,
                                 int edge, int shadow, COLORREF crEffect) {
  DropAtSign(work);
  work.lfEscapement = 0;
  work.lfOrientation = 900;
  if (!HxGdiGraphics::IsAntiAliasFont()) work.lfQuality = NONANTIALIASED_QUALITY;
  // Windows honours an orientation that differs from the escapement only in advanced graphics
  // mode. Without it the quarter turn of the glyphs against the level base line would be lost.
  SetGraphicsMode(mem, GM_ADVANCED);
  std::u16string text(textIn, static_cast<size_t>(len));
  // The full-width small l stands in as the bar. It replaces one unit by one unit, so len stays
  // valid for the changed text.
  for (size_t i = text.size(); i-- > 0;)
    if (text[i] == 0x2015 || text[i] == 0x2010 || text[i] == 0xFF0D || text[i] == 0x30FC) text[i] = 0xFF4C;
  HFONT font = CreateFontIndirectW(&work);
  HGDIOBJ oldFont = font ? SelectObject(mem, font) : nullptr;
  const SIZE ext = PieceExtent(mem, text.data(), len);
  // The turned glyphs extend from their reference point in another direction than level ones, so
  // the start moves by three quarters of the cell height: a height of 40 starts at (-30, 30).
  int x = -3 * ext.cy / 4, y = 3 * ext.cy / 4;
  const int e2 = 2 * edge;
  // Without full-width parentheses the whole run goes out in one call. Otherwise it is written
  // character by character, because the face changes in between.
  if (text.find(u'\uFF08') == std::u16string::npos && text.find(u'\uFF09') == std::u16string::npos) {
    TextOutEffects(mem, text.data(), len, crText, x + e2, y + e2, edge, shadow, crEffect);
  } else {
    LOGFONTW upright = work;
    upright.lfItalic = 0;
    // Orientation counts tenths of a degree anticlockwise, so the parentheses lean five degrees
    // clockwise.
    upright.lfOrientation = -50;
    HFONT paren = CreateFontIndirectW(&upright);
    // The pen position for parentheses. It advances in step with x but starts at 0, since the
    // upright face doesn't need the offset of the turned glyphs.
    int xc = 0;
    for (int i = 0; i < len; ++i) {
      const char16_t* ch = text.data() + i;
      const bool isParen = *ch == 0xFF08 || *ch == 0xFF09;
      // If the plain face couldn't be created, parentheses are written in the italic one. The
      // extent below is measured after this switch, so it belongs to the face that is drawn.
      if (isParen && paren) SelectObject(mem, paren);
      const SIZE sz = PieceExtent(mem, ch, 1);
      if (isParen) TextOutEffects(mem, ch, 1, crText, xc + e2 + sz.cx / 3, e2 + sz.cy / 10, edge, shadow, crEffect);
      else TextOutEffects(mem, ch, 1, crText, x + e2, y + e2, edge, shadow, crEffect);
      if (isParen && paren && font) SelectObject(mem, font);
      // The step is the character's width and a tenth more, so a width of 30 advances by 33. Both
      // positions must take the same step or parentheses drift away from the text.
      x += sz.cx / 10 + sz.cx;
      xc += sz.cx / 10 + sz.cx;
    }
    if (paren) DeleteObject(paren);
  }
  if (font) {
    // A font can't be deleted while a device context has it selected, so the old one goes back
    // first.
    SelectObject(mem, oldFont);
    DeleteObject(font);
  }
}

// A vertical piece: written through a memory device in the working face (the
// half-width turn when asked), then drawn through the drawing object turned
// by the face's orientation, with the key colour left out.
void TextPainter::VerticalPiece(HxGdiGraphics* g, HDC dc, int x, int y, const char16_t* text, int len,
                                LOGFONTW work, const LOGFONTW& lf, const TextOffscreenSize& o, SIZE extent,
                                COLORREF crText, int edge, int shadow, COLORREF crEffect, int alpha) {
  // The key colour fills the background and is dropped when the bitmap is drawn. It has to differ
  // from the text colour, or the text would vanish with it.
  const COLORREF key = crText == 0xFEFEFE ? 0xFDFDFD : 0xFEFEFE;
  HDC mem = CreateCompatibleDC(dc);
  // The bitmap is made compatible with dc, not with mem: a new memory device holds a monochrome
  // bitmap and would yield another one.
  HBITMAP bm = mem ? CreateCompatibleBitmap(dc, o.bw, o.bh) : nullptr;
  if (!bm) {
    if (mem) DeleteDC(mem);
    return;
  }
  HGDIOBJ oldBm = SelectObject(mem, bm);
  HBRUSH keyBrush = CreateSolidBrush(key);
  HGDIOBJ oldBrush = SelectObject(mem, keyBrush);
  PatBlt(mem, 0, 0, o.bw, o.bh, PATCOPY);
  SelectObject(mem, oldBrush);
  DeleteObject(keyBrush);
  SetTextColor(mem, crText);
  SetBkMode(mem, TRANSPARENT);
  int orientation = lf.lfOrientation;
  work.lfOrientation = lf.lfOrientation;
  // The first character decides for the whole piece whether it takes the italic way, the
  // half-width turn or neither.
  const bool firstFull = len > 0 && HxIsFullWidthChar(text[0]);
  if (bTateItalic && lf.lfItalic && firstFull) {
    VerticalItalic(mem, text, len, work, crText, edge, shadow, crEffect);
  } else {
    if (bTateHan && !firstFull) {
      DropAtSign(work);
      // The half-width turn adds 90 degrees to the glyphs and to the later turn of the bitmap
      // alike. Vertical text at 2700 ends at (2700 + 900) % 3600 = 0, so the bitmap is then drawn
      // unturned.
      orientation = work.lfOrientation = (lf.lfOrientation + 900) % 3600;
    }
    HFONT font = CreateFontIndirectW(&work);
    HGDIOBJ oldFont = font ? SelectObject(mem, font) : nullptr;
    // Starting at twice the edge width leaves room to the left and above for the edge around the
    // glyphs.
    TextOutEffects(mem, text, len, crText, 2 * edge, 2 * edge, edge, shadow, crEffect);
    if (font) {
      SelectObject(mem, oldFont);
      DeleteObject(font);
    }
  }
  // GDI+ requires that a bitmap handle isn't selected into a device context when it is converted,
  // so the old bitmap comes back before the conversion.
  SelectObject(mem, oldBm);
  DeleteDC(mem);
  Gdiplus::Bitmap* bitmap = HxGdiBitmapFromHbitmap(bm, nullptr);
  DeleteObject(bm);
  if (!bitmap) return;
  // GDI counts tenths of a degree anticlockwise and GDI+ degrees clockwise, hence the sign and the
  // division: 900 becomes -90. The turn is about the piece's own start point. It is undone by a
  // reset, so g is expected to arrive without a transform of its own.
  if (orientation) g->RotateAt(-orientation / 10.0f, static_cast<float>(x), static_cast<float>(y), 0);
  const int bw = static_cast<int>(o.bw * o.r);
  const int c = static_cast<int>((extent.cy / 6) * o.r);
  const int mode = g->GetInterpolationMode();
  g->SetInterpolationMode(HxGdiGraphics::IsAntiAliasFont() ? 7 : 5);
  // Dividing by k brings the enlarged picture back to device size. An opacity of 0 counts as unset
  // and draws fully opaque. The key is taken apart into channels because COLORREF and ARGB store
  // red and blue in opposite order.
  g->DrawImageAttr(bitmap, x - c, y, static_cast<int>(bw / o.k), static_cast<int>(o.bh / o.k), 0, 0, bw, o.bh,
                   alpha == 0 ? 255 : alpha,
                   0xFF000000u | MakeArgb(0, GetRValue(key), GetGValue(key), GetBValue(key)));
  g->SetInterpolationMode(mode);
  if (orientation) g->ResetTransform();
  HxGdiDeleteBitmap(bitmap);
}

// Writes one piece by one of three ways: directly on the device, through VerticalPiece for "@"
// faces, or through a GDI+ bitmap. The font of lf must already be selected into dc, since the
// extent is measured there and the device way writes with it.
void TextPainter::TextOutGdiPlus(HxGdiGraphics* g, HDC dc, int x, int y, const char16_t* text, int len,
                                 const LOGFONTW& lf, COLORREF crText, int edge, int shadow, COLORREF crEffect,
                                 int alpha) {
  const int H = std::abs(static_cast<int>(lf.lfHeight));
  const bool vertical = lf.lfFaceName[0] == u'@';
  const bool firstHalf = len > 0 && !HxIsFullWidthChar(text[0]);
  // Setting 41 switches on a range of heights that go to the device. Both limits are exclusive:
  // with 16 and 40, heights 17 to 39 are written directly. Upright vertical text also goes there
  // unless setting 44 is on.
  bool device = (HxGdiGraphics::GetParam(41) && HxGdiGraphics::GetParam(42) < H && H < HxGdiGraphics::GetParam(43)) ||
                (vertical && !lf.lfItalic && !HxGdiGraphics::GetParam(44));
  // These two vertical cases need the special faces that VerticalPiece builds, so they override
  // the choice above.
  if (vertical && ((bTateHan && firstHalf) || (bTateItalic && lf.lfItalic && !firstHalf))) device = false;
  if (device || !g || len <= 0) {
    TextOutEffects(dc, text, len, crText, x, y, edge, shadow, crEffect);
    return;
  }
  SIZE extent{0, 0};
  GetTextExtentPoint32W(dc, reinterpret_cast<const WCHAR*>(text), len, &extent);
  const TextOffscreenSize o = TextOffscreenMeasure(nDpi, lf, extent, edge, shadow);
  // A piece too large for one off-screen bitmap is written on the device.
  if (o.bw <= 0 || o.bh <= 0 || static_cast<int64_t>(o.bw) * o.bh > kMaxOffscreenPixels) {
    TextOutEffects(dc, text, len, crText, x, y, edge, shadow, crEffect);
    return;
  }
  LOGFONTW work = lf;
  // The sign of the height is kept, because a negative value asks for character height and a
  // positive one for cell height. With k = 3.5, -12 becomes -42.
  work.lfHeight = static_cast<LONG>(lf.lfHeight * o.k);
  work.lfWidth = static_cast<LONG>(std::abs(static_cast<int>(lf.lfWidth)) * o.k);
  work.lfCharSet = DEFAULT_CHARSET;
  work.lfEscapement = work.lfOrientation = 0;  // the bitmap is turned instead
  const uint32_t key = crText == 0xFFFFFF ? 0xFDFEFE : 0xFFFFFF;
  if (vertical) {
    VerticalPiece(g, dc, x, y, text, len, work, lf, o, extent, crText, edge, shadow, crEffect, alpha);
    return;
  }

  Gdiplus::Bitmap* bitmap = HxGdiCreateBitmap(o.bw, o.bh, Gdiplus::PixelFormat32bppARGB);
  if (!bitmap) return;
  HxGdiGraphics* off = HxGdiContext::Get()->CreateGraphicsOnImage(bitmap);
  Gdiplus::Font* font = off ? HxGdiCreateFont(dc, &work) : nullptr;
  // DrawString gets no length, so the piece is copied into a string that ends with a zero; text
  // may point into the middle of a line.
  const std::u16string piece(text, static_cast<size_t>(len));
  const WCHAR* wtext = reinterpret_cast<const WCHAR*>(piece.c_str());
  auto draw = [&](uint32_t argb, int px, int py) {
    Gdiplus::SolidBrush* brush = HxGdiCreateSolidBrush(argb);
    if (!brush) return;
    off->DrawString(font, brush, px, py, wtext);
    HxGdiDeleteBrush(brush);
  };
  int e = 0;
  if (font) {
    if (shadow > 0) {
      // The shadow is scaled with the text and drawn as that many offset copies: a depth of 2 at k
      // = 3.5 rounds to 7 layers, at offsets 1 to 7.
      const int w = static_cast<int>(shadow * o.k + 0.5);
      for (int j = 1; j <= w; ++j) {
        const COLORREF c = ShadowRamp(j, w);
        draw(MakeArgb(nShadowAlpha, GetRValue(c), GetGValue(c), GetBValue(c)), j, j);
      }
    }
    if (edge > 0) {
      e = static_cast<int>(edge * o.k + 0.5);
      const uint32_t ce = MakeArgb(255, GetRValue(crEffect), GetGValue(crEffect), GetBValue(crEffect));
      // The edge is a square grid of copies in steps of two pixels, from 0 to 2e. An edge of 1 at
      // k = 3.5 gives e = 4 and 25 copies at 0, 2, 4, 6 and 8 along both axes. The text then goes
      // to (e, e), the middle of the grid.
      for (int i = 0; i <= e; ++i)
        for (int j = 0; j <= e; ++j) draw(ce, 2 * i, 2 * j);
    }
    draw(MakeArgb(255, GetRValue(crText), GetGValue(crText), GetBValue(crText)), e, e);
    // Pending drawing has to reach the bitmap before it is used as a source below.
    off->Flush();
  }
  if (font) {
    if (lf.lfOrientation) g->RotateAt(-lf.lfOrientation / 10.0f, static_cast<float>(x), static_cast<float>(y), 0);
    const int bw = static_cast<int>(o.bw * o.r);
    const int c = static_cast<int>((extent.cy / 6) * o.r);
    g->DrawImageAttr(bitmap, x - c, y, static_cast<int>(bw / o.k), static_cast<int>(o.bh / o.k), 0, 0, bw, o.bh,
                     alpha == 0 ? 255 : alpha, 0xFF000000u | MakeArgb(0, GetRValue(key), GetGValue(key), GetBValue(key)));
    if (lf.lfOrientation) g->ResetTransform();
  }
  HxGdiDeleteFont(font);
  if (off) delete off;  // the drawing object deletes the bitmap with itself
  else HxGdiDeleteBitmap(bitmap);
}
