// The text painter's smoothed road on the drawing object: a piece written
// with its shadow and edge into an off-screen picture at a height where
// small fonts keep their shape, then drawn onto the device shrunk back,
// turned and with an opacity; vertical faces through a memory device; and a
// label's leader as a smoothed line.
#include <climits>
#include <cmath>
#include <cstdlib>
#include <list>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "draw/GdipCanvas.h"
#include "draw/GdipSmoothedPieces.h"
#include "draw/HxGdiContext.h"
#include "draw/HxGdiGraphics.h"
#include "draw/HxGdiObjects.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdiplus/GdipBitmap.h"
#include "platform/gdiplus/GdipBrush.h"
#include "platform/gdiplus/GdipGraphics.h"
#include "platform/gdiplus/GdipShrink.h"
#include "platform/text/TextGdi.h"
#include "util/HxCharWidth.h"

namespace {

constexpr int64_t kMaxOffscreenPixels = int64_t{1} << 22;

uint32_t Argb(int alpha, COLORREF c) {
  return static_cast<uint32_t>(alpha & 0xFF) << 24 | static_cast<uint32_t>(GetRValue(c)) << 16 |
         static_cast<uint32_t>(GetGValue(c)) << 8 | static_cast<uint32_t>(GetBValue(c));
}

void DropAtSign(LOGFONTW& lf) {
  std::char_traits<WCHAR>::move(lf.lfFaceName, lf.lfFaceName + 1, LF_FACESIZE - 1);
  lf.lfFaceName[LF_FACESIZE - 1] = 0;
}

SIZE Extent(HDC dc, std::u16string_view text) {
  SIZE sz{0, 0};
  GetTextExtentPoint32W(dc, reinterpret_cast<const WCHAR*>(text.data()), static_cast<int>(text.size()), &sz);
  return sz;
}

// Italic vertical writing: the horizontal italic face turned a quarter, long
// dashes as full-width bars, parentheses upright in the plain face.
void VerticalItalic(HDC mem, std::u16string_view piece, LOGFONTW work, const PaintCanvas::TextEffects& effects) {
  DropAtSign(work);
  work.lfEscapement = 0;
  work.lfOrientation = 900;
  if (!HxGdiGraphics::IsAntiAliasFont()) work.lfQuality = NONANTIALIASED_QUALITY;
  SetGraphicsMode(mem, GM_ADVANCED);
  std::u16string text(piece);
  const int len = static_cast<int>(text.size());
  for (size_t i = text.size(); i-- > 0;)
    if (text[i] == 0x2015 || text[i] == 0x2010 || text[i] == 0xFF0D || text[i] == 0x30FC) text[i] = 0xFF4C;
  GdiCanvas device(mem);
  HFONT font = CreateFontIndirectW(&work);
  HGDIOBJ oldFont = font ? SelectObject(mem, font) : nullptr;
  const SIZE ext = Extent(mem, text);
  int x = -3 * ext.cy / 4, y = 3 * ext.cy / 4;
  const int e2 = 2 * effects.edge;
  if (text.find(u'\uFF08') == std::u16string::npos && text.find(u'\uFF09') == std::u16string::npos) {
    device.DrawSelectedFontEffects(x + e2, y + e2, text, effects);
  } else {
    LOGFONTW upright = work;
    upright.lfItalic = 0;
    upright.lfOrientation = -50;
    HFONT paren = CreateFontIndirectW(&upright);
    int xc = 0;
    for (int i = 0; i < len; ++i) {
      const std::u16string_view ch(text.data() + i, 1);
      const bool isParen = ch[0] == 0xFF08 || ch[0] == 0xFF09;
      if (isParen && paren) SelectObject(mem, paren);
      const SIZE sz = Extent(mem, ch);
      if (isParen) device.DrawSelectedFontEffects(xc + e2 + sz.cx / 3, e2 + sz.cy / 10, ch, effects);
      else device.DrawSelectedFontEffects(x + e2, y + e2, ch, effects);
      if (isParen && paren && font) SelectObject(mem, font);
      x += sz.cx / 10 + sz.cx;
      xc += sz.cx / 10 + sz.cx;
    }
    if (paren) DeleteObject(paren);
  }
  if (font) {
    SelectObject(mem, oldFont);
    DeleteObject(font);
  }
}

// A vertical piece: written through a memory device in the working face (the
// half-width turn when asked), then drawn through the drawing object turned
// by the face's orientation, with the key colour left out.
void VerticalPiece(HxGdiGraphics& g, HDC dc, const PaintCanvas::SmoothedText& p, LOGFONTW work,
                   const TextOffscreenSize& o, SIZE extent) {
  const LOGFONTW lf = LogFontOf(p.font);
  const COLORREF key = p.colour == 0xFEFEFE ? 0xFDFDFD : 0xFEFEFE;
  HDC mem = CreateCompatibleDC(dc);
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
  SetTextColor(mem, p.colour);
  SetBkMode(mem, TRANSPARENT);
  int orientation = lf.lfOrientation;
  work.lfOrientation = lf.lfOrientation;
  const bool firstFull = !p.text.empty() && HxIsFullWidthChar(p.text[0]);
  if (p.italicVertical && lf.lfItalic && firstFull) {
    VerticalItalic(mem, p.text, work, p.effects);
  } else {
    if (p.halfWidthTurn && !firstFull) {
      DropAtSign(work);
      orientation = work.lfOrientation = (lf.lfOrientation + 900) % 3600;
    }
    HFONT font = CreateFontIndirectW(&work);
    HGDIOBJ oldFont = font ? SelectObject(mem, font) : nullptr;
    GdiCanvas(mem).DrawSelectedFontEffects(2 * p.effects.edge, 2 * p.effects.edge, p.text, p.effects);
    if (font) {
      SelectObject(mem, oldFont);
      DeleteObject(font);
    }
  }
  SelectObject(mem, oldBm);
  DeleteDC(mem);
  Gdiplus::Bitmap* bitmap = HxGdiBitmapFromHbitmap(bm, nullptr);
  DeleteObject(bm);
  if (!bitmap) return;
  if (orientation) g.RotateAt(-orientation / 10.0f, static_cast<float>(p.x), static_cast<float>(p.y), 0);
  const int bw = static_cast<int>(o.bw * o.r);
  const int c = static_cast<int>((extent.cy / 6) * o.r);
  const int mode = g.GetInterpolationMode();
  g.SetInterpolationMode(HxGdiGraphics::IsAntiAliasFont() ? 7 : 5);
  g.DrawImageAttr(bitmap, p.x - c, p.y, static_cast<int>(bw / o.k), static_cast<int>(o.bh / o.k), 0, 0, bw, o.bh,
                  p.alpha == 0 ? 255 : p.alpha, 0xFF000000u | Argb(0, key));
  g.SetInterpolationMode(mode);
  if (orientation) g.ResetTransform();
  HxGdiDeleteBitmap(bitmap);
}

// The off-screen pictures of the pieces written last, by all their pixels
// depend on (SmoothedPieceKey): a label drawn again, in the next picture of
// the same view or the tile beside it, is drawn from its picture without
// being written again, and its last shrunk drawing is kept with it. Up to
// kSmoothedPieceBytes of pixels in the process, the least recently drawn
// let go first, all of them when the server lets its kept memory go. A
// drawing takes its picture out while it draws from it: no two threads
// draw from one picture (a thread that asks for one taken writes its own).
constexpr size_t kSmoothedPieceBytes = size_t{32} << 20;

class SmoothedPieceCache {
 public:
  static SmoothedPieceCache& Get() {
    static SmoothedPieceCache cache;
    return cache;
  }
  // The picture kept under key, taken out; null when none is there.
  std::unique_ptr<Gdiplus::Bitmap> Take(std::string_view key) {
    std::lock_guard<std::mutex> hold(m_lock);
    const auto it = m_index.find(key);
    if (it == m_index.end()) return nullptr;
    const auto at = it->second;
    m_index.erase(it);
    std::unique_ptr<Gdiplus::Bitmap> bitmap = std::move(at->bitmap);
    m_bytes -= at->bytes;
    m_order.erase(at);
    return bitmap;
  }
  // The picture kept (again) as the most recently drawn, unless another
  // of the same key came back first; the oldest go while the rest is over
  // the allowance.
  void Put(std::string key, std::unique_ptr<Gdiplus::Bitmap> bitmap, size_t bytes) {
    std::list<Entry> gone;
    {
      std::lock_guard<std::mutex> hold(m_lock);
      if (m_index.count(key)) return;
      m_order.push_front(Entry{std::move(key), std::move(bitmap), bytes});
      m_index.emplace(m_order.front().key, m_order.begin());
      m_bytes += bytes;
      while (m_bytes > kSmoothedPieceBytes && m_order.size() > 1) {
        m_bytes -= m_order.back().bytes;
        m_index.erase(m_order.back().key);
        gone.splice(gone.begin(), m_order, std::prev(m_order.end()));
      }
    }
  }
  void Release() {
    std::list<Entry> gone;
    {
      std::lock_guard<std::mutex> hold(m_lock);
      m_index.clear();
      gone.swap(m_order);
      m_bytes = 0;
    }
  }

 private:
  struct Entry {
    std::string key;
    std::unique_ptr<Gdiplus::Bitmap> bitmap;
    size_t bytes = 0;
  };
  std::mutex m_lock;
  std::list<Entry> m_order;  // the most recently drawn first
  std::unordered_map<std::string_view, std::list<Entry>::iterator> m_index;
  size_t m_bytes = 0;
};

template <class T>
void AppendPieceBytes(std::string& key, const T& v) {
  key.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// Everything the off-screen picture of a horizontal piece depends on: the
// working face, the picture's size and scale, the text, its colour and
// effects, and the modes a new drawing object takes from the settings.
std::string SmoothedPieceKey(const PaintCanvas::SmoothedText& p, const LOGFONTW& work, const TextOffscreenSize& o) {
  std::string key;
  key.reserve(160 + 2 * p.text.size());
  for (const LONG v : {work.lfHeight, work.lfWidth, work.lfEscapement, work.lfOrientation, work.lfWeight})
    AppendPieceBytes(key, v);
  for (const BYTE v : {work.lfItalic, work.lfUnderline, work.lfStrikeOut, work.lfCharSet, work.lfOutPrecision,
                       work.lfClipPrecision, work.lfQuality, work.lfPitchAndFamily})
    AppendPieceBytes(key, v);
  AppendPieceBytes(key, o.k);
  AppendPieceBytes(key, o.bw);
  AppendPieceBytes(key, o.bh);
  const PaintCanvas::TextEffects& e = p.effects;
  AppendPieceBytes(key, e.edge);
  AppendPieceBytes(key, e.shadow);
  AppendPieceBytes(key, e.edgeColour);
  AppendPieceBytes(key, e.shadowDark);
  AppendPieceBytes(key, e.shadowLight);
  AppendPieceBytes(key, e.shadowAlpha);
  AppendPieceBytes(key, p.colour);
  const HxGdiContext* context = HxGdiContext::Get();
  for (const int v : {HxGdiContext::GetDefaultSmoothingMode(), HxGdiContext::GetDefaultTextRenderingHint(),
                      HxGdiContext::GetDefaultCompositingQuality(), HxGdiContext::GetDefaultInterpolationMode(),
                      context->HasParam(30) ? context->GetParam(30) : INT_MIN,
                      context->HasParam(40) ? context->GetParam(40) : INT_MIN})
    AppendPieceBytes(key, v);
  // The face's name to its end, then the text.
  size_t face = 0;
  while (face < LF_FACESIZE && work.lfFaceName[face]) ++face;
  AppendPieceBytes(key, face);
  key.append(reinterpret_cast<const char*>(work.lfFaceName), face * sizeof(WCHAR));
  key.append(reinterpret_cast<const char*>(p.text.data()), p.text.size() * sizeof(char16_t));
  return key;
}

// A horizontal piece written into its off-screen picture: the shadow's
// layers, then the edge and the text as one string stamped. False, with the
// picture left unfinished, when no drawing object or font can be made.
bool WriteSmoothedPiece(Gdiplus::Bitmap& bitmap, HDC dc, const LOGFONTW& work, const PaintCanvas::SmoothedText& p,
                        const TextOffscreenSize& o) {
  const std::unique_ptr<HxGdiGraphics> off(HxGdiContext::Get()->CreateGraphicsOver(&bitmap));
  if (!off) return false;
  Gdiplus::Font* font = HxGdiCreateFont(dc, &work);
  if (!font) return false;
  const std::u16string piece(p.text);
  const WCHAR* wtext = reinterpret_cast<const WCHAR*>(piece.c_str());
  auto draw = [&](uint32_t argb, int px, int py) {
    Gdiplus::SolidBrush* brush = HxGdiCreateSolidBrush(argb);
    if (!brush) return;
    off->DrawString(font, brush, px, py, wtext);
    HxGdiDeleteBrush(brush);
  };
  const int edge = p.effects.edge, shadow = p.effects.shadow;
  if (shadow > 0) {
    const int w = static_cast<int>(shadow * o.k + 0.5);
    for (int j = 1; j <= w; ++j) draw(Argb(p.effects.shadowAlpha, p.effects.ShadowRamp(j, w)), j, j);
  }
  // The edge: the text in the edge colour at every (2i, 2j) up to twice
  // its width, then the text itself in the middle, as one string stamped.
  std::vector<Gdiplus::Graphics::StringStamp> stamps;
  int e = 0;
  if (edge > 0) {
    e = static_cast<int>(edge * o.k + 0.5);
    const uint32_t ce = Argb(255, p.effects.edgeColour);
    stamps.reserve(size_t(e + 1) * size_t(e + 1) + 1);
    for (int i = 0; i <= e; ++i)
      for (int j = 0; j <= e; ++j) stamps.push_back({2 * i, 2 * j, ce});
  }
  stamps.push_back({e, e, Argb(255, p.colour)});
  if (Gdiplus::Graphics* g = off->GetGraphics()) {
    int n = 0;
    while (wtext[n]) ++n;
    if (n > 0)
      g->DrawStringStamps(wtext, n, font, Gdiplus::RectF(0, 0, 0, 0), nullptr, stamps.data(),
                          static_cast<int>(stamps.size()));
  }
  off->Flush();
  HxGdiDeleteFont(font);
  return true;
}

}  // namespace

TextOffscreenSize TextOffscreenMeasure(int dpi, const LOGFONTW& lf, SIZE extent, int edge, int shadow) {
  TextOffscreenSize o;
  const int H = std::abs(static_cast<int>(lf.lfHeight));
  int M = HxGdiGraphics::GetParam(42);
  if (M < 32) M = 32;
  if (dpi > 72) M = M * dpi / 72;
  o.k = H > 0 && H <= M ? static_cast<double>(M) / H : 1;
  o.bh = static_cast<int>((extent.cy + shadow + 2 * edge + 4) * o.k + 32);
  o.bw = static_cast<int>((extent.cx + extent.cx / 4 + shadow + 2 * edge) * o.k + 32);
  if (lf.lfItalic) o.bw += o.bw / 4;
  const int w = static_cast<int>(std::abs(static_cast<int>(lf.lfWidth)) * o.k);
  const int h = static_cast<int>(lf.lfHeight * o.k);
  if (w > 0 && h != 0) {
    o.r = 2.0 * w / std::abs(h);
    o.bw = static_cast<int>(o.bw / o.r);
  }
  return o;
}

void GdipCanvas::DrawText(const TextRun& run) {
  if (run.layout == TextRun::kSmoothed) return SmoothedPiece(run);
  m_gdi.DrawText(run);
}

void GdipCanvas::SmoothedPiece(const TextRun& p) {
  const LOGFONTW lf = LogFontOf(p.font);
  const int len = static_cast<int>(p.text.size());
  const int H = std::abs(static_cast<int>(lf.lfHeight));
  const bool vertical = lf.lfFaceName[0] == u'@';
  const bool firstHalf = len > 0 && !HxIsFullWidthChar(p.text[0]);
  bool device = (HxGdiGraphics::GetParam(41) && HxGdiGraphics::GetParam(42) < H && H < HxGdiGraphics::GetParam(43)) ||
                (vertical && !lf.lfItalic && !HxGdiGraphics::GetParam(44));
  if (vertical && ((p.halfWidthTurn && firstHalf) || (p.italicVertical && lf.lfItalic && !firstHalf))) device = false;
  if (device || len <= 0) {
    m_gdi.DrawSelectedFontEffects(p.x, p.y, p.text, p.effects);
    return;
  }
  HDC dc = Dc();
  const SIZE extent = p.extent.cx >= 0 ? p.extent : Extent(dc, p.text);
  const int edge = p.effects.edge, shadow = p.effects.shadow;
  const TextOffscreenSize o = TextOffscreenMeasure(p.dpi, lf, extent, edge, shadow);
  // A piece too large for one off-screen picture is written on the device.
  if (o.bw <= 0 || o.bh <= 0 || static_cast<int64_t>(o.bw) * o.bh > kMaxOffscreenPixels) {
    m_gdi.DrawSelectedFontEffects(p.x, p.y, p.text, p.effects);
    return;
  }
  LOGFONTW work = lf;
  work.lfHeight = static_cast<LONG>(lf.lfHeight * o.k);
  work.lfWidth = static_cast<LONG>(std::abs(static_cast<int>(lf.lfWidth)) * o.k);
  work.lfCharSet = DEFAULT_CHARSET;
  work.lfEscapement = work.lfOrientation = 0;  // the picture is turned instead
  if (vertical) {
    VerticalPiece(*m_graphics, dc, p, work, o, extent);
    return;
  }
  const uint32_t key = p.colour == 0xFFFFFF ? 0xFDFEFE : 0xFFFFFF;
  SmoothedPieceCache& pieces = SmoothedPieceCache::Get();
  std::string id = SmoothedPieceKey(p, work, o);
  std::unique_ptr<Gdiplus::Bitmap> bitmap = pieces.Take(id);
  if (!bitmap) {
    bitmap.reset(HxGdiCreateBitmap(o.bw, o.bh, Gdiplus::PixelFormat32bppARGB));
    if (!bitmap || !WriteSmoothedPiece(*bitmap, dc, work, p, o)) return;
    Gdiplus::GdipKeepShrunkDrawings(bitmap->Surface());
  }
  if (lf.lfOrientation)
    m_graphics->RotateAt(-lf.lfOrientation / 10.0f, static_cast<float>(p.x), static_cast<float>(p.y), 0);
  const int bw = static_cast<int>(o.bw * o.r);
  const int c = static_cast<int>((extent.cy / 6) * o.r);
  m_graphics->DrawImageAttr(bitmap.get(), p.x - c, p.y, static_cast<int>(bw / o.k), static_cast<int>(o.bh / o.k), 0, 0,
                            bw, o.bh, p.alpha == 0 ? 255 : p.alpha, 0xFF000000u | Argb(0, key));
  if (lf.lfOrientation) m_graphics->ResetTransform();
  pieces.Put(std::move(id), std::move(bitmap), size_t(o.bw) * size_t(o.bh) * 4);
}

void ReleaseSmoothedPieces() { SmoothedPieceCache::Get().Release(); }

