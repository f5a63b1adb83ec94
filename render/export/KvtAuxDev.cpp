// The common part of every export output device: current objects as
// millimetre records, line clipping into runs, drop tests of closed shapes,
// texts, image names.
#include "render/export/KvtAuxDev.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "draw/StyleGdiPen.h"
#include "geom/ClipSegment.h"
#include "geom/Outcode.h"
#include "platform/gdi/GdiBrush.h"
#include "platform/gdi/GdiFont.h"
#include "platform/gdi/GdiObject.h"
#include "platform/gdi/GdiPen.h"
#include "project/KvtMgr.h"
#include "util/HxFileOps.h"
#include "util/HxFormat.h"

namespace {

// The pattern kind of a brush entry for a LOGBRUSH.
int PatternKindOf(const LOGBRUSH& lb) {
  // The style decides first, as lbHatch names a hatch only for BS_HATCHED. Solid brushes, bitmap
  // patterns and unknown hatches all end as 0.
  if (lb.lbStyle == BS_NULL) return 8;
  if (lb.lbStyle != BS_HATCHED) return 0;
  switch (static_cast<int>(lb.lbHatch)) {
    case HS_HORIZONTAL: return 6;
    case HS_VERTICAL: return 7;
    case HS_FDIAGONAL: return 5;
    case HS_BDIAGONAL: return 2;
    case HS_CROSS: return 3;
    case HS_DIAGCROSS: return 4;
    default: return 0;
  }
}

}  // namespace

KvtAuxDev::KvtAuxDev() {
  // The device owns these pens, brushes and the font until its destructor. Selecting one of each
  // below fills the current records, so drawing has a pen, brush and font before a caller selects
  // any.
  m_stockPen[0] = CreatePen(PS_SOLID, 0, RGB(0, 0, 0));
  m_stockPen[1] = CreatePen(PS_NULL, 0, RGB(0, 0, 0));
  m_stockPen[2] = CreatePen(PS_SOLID, 0, RGB(0, 0, 0));
  m_stockBrush[0] = CreateSolidBrush(RGB(0, 0, 0));
  LOGBRUSH hollow{BS_NULL, 0, 0};
  m_stockBrush[1] = CreateBrushIndirect(&hollow);
  m_stockBrush[2] = CreateSolidBrush(RGB(255, 255, 255));
  LOGFONTW lf{};
  // Without a readable GUI font a named face of height -12 is used; the copy takes the closing
  // zero along.
  if (!GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf)) {
    lf.lfHeight = -12;
    std::memcpy(lf.lfFaceName, u"MS UI Gothic", sizeof u"MS UI Gothic");
  }
  m_stockFont = CreateFontIndirectW(&lf);
  SelectPen(m_stockPen[0]);
  SelectBrush(m_stockBrush[0]);
  SelectFont(m_stockFont);
}

KvtAuxDev::~KvtAuxDev() {
  // Only the device's own objects are deleted. Handles given to SelectPen, SelectBrush and
  // SelectFont are merely remembered, so their owner has to delete them.
  for (HPEN& p : m_stockPen) DeleteObject(p);
  for (HBRUSH& b : m_stockBrush) DeleteObject(b);
  DeleteObject(m_stockFont);
}

std::u16string& KvtAuxDev::GetErrorMessage(std::u16string& out) {
  out.clear();
  const int code = GetError();
  if (code != 0) {
    // Every non-zero code gets the general sentence; code 1 puts the shortage of memory in front
    // of it.
    out = u"出力処理中にエラーが発生しました";
    if (code == 1) out = u"メモリ不足で" + out;
  }
  return out;
}

void KvtAuxDev::SetClipRect(const _FRECT* rect, int clip) {
  // A null rect keeps the former rectangle and changes only the switch, so clipping can be turned
  // off and on again without giving the box twice.
  if (rect) m_rcClip = *rect;
  m_bClip = clip;
}

void KvtAuxDev::OutPointMark(const _FPOINT& p) {
  const _AUXPEN pen;  // solid black, width 0
  const double markSize = 0.0;
  const double h = 0.705 * markSize;
  OutCircleEdge(p, h, pen);
  const _FPOINT d1[2] = {{p.x - h, p.y - h}, {p.x + h, p.y + h}};
  const _FPOINT d2[2] = {{p.x - h, p.y + h}, {p.x + h, p.y - h}};
  OutPolyline(d1, 2, pen);
  OutPolyline(d2, 2, pen);
}

void KvtAuxDev::SetCurrentItem(const _ITEMID* item) { m_Item = item ? *item : _ITEMID(); }

KvtLayer* KvtAuxDev::GetCurrentLayer() const { return m_pMgr ? m_pMgr->GetBaseLayer() : nullptr; }

int KvtAuxDev::GetDeviceCaps(int index) {
  return index == LOGPIXELSX ? static_cast<int>(GetUnitsPerInch()) : 0;
}

// ---- pens, brushes, fonts ----------------------------------------------------------------

HPEN KvtAuxDev::SelectPen(HPEN pen) {
  // A null handle changes nothing and returns the current one, so it serves as a query. The other
  // two select methods do the same.
  HPEN old = m_pPen;
  if (!pen) return old;
  m_pPen = pen;
  m_Pen.Entry = _ARCPEN();
  // At least 1, because the widths below are divided by it.
  const double units = std::max(1u, GetUnitsPerInch());
  int read = 0;
  // Pens made by ExtCreatePen are read as EXTLOGPEN, the others as LOGPEN; the object type tells
  // which structure to ask for.
  if (GetObjectType(pen) == OBJ_EXTPEN) {
    EXTLOGPEN elp{};
    if (GetObjectW(pen, sizeof elp, &elp)) {
      // The low four bits are the line style alone, without cap, join and type bits, so the later
      // tests for PS_NULL hold. Entry.Style keeps the full value.
      m_Pen.nStyle = static_cast<int>(elp.elpPenStyle & 0xF);
      // Device units to millimetres: a width of 10 at 254 units per inch is 1 mm.
      m_Pen.fWidth = static_cast<double>(elp.elpWidth) / units * 25.4;
      m_Pen.crColor = elp.elpColor;
      m_Pen.Entry.Style = elp.elpPenStyle;
      read = 1;
    }
  }
  if (!read) {
    LOGPEN lp{};
    if (GetObjectW(pen, sizeof lp, &lp)) {
      m_Pen.nStyle = static_cast<int>(lp.lopnStyle & 0xF);
      m_Pen.fWidth = static_cast<double>(lp.lopnWidth.x) / units * 25.4;
      m_Pen.crColor = lp.lopnColor;
      m_Pen.Entry.Style = lp.lopnStyle;
      read = 1;
    }
  }
  if (read) {
    m_Pen.Entry.Color = m_Pen.crColor;
    m_Pen.Entry.Width = static_cast<float>(m_Pen.fWidth);
  }
  m_Pen.nCmyk = RgbToCmyk(m_Pen.crColor);
  // 0 says that the record was read from a GDI handle, 1 that SetArcPen gave it.
  m_Pen.bEntry = 0;
  return old;
}

void KvtAuxDev::TakeLogBrush(const LOGBRUSH& lb, const int* cmyk) {
  // Shared by SelectBrush and SetPolBrush, so that both kinds of brush leave the fields the fill
  // tests read. Without a given CMYK value one is worked out from the colour.
  m_Brush.nStyle = static_cast<int>(lb.lbStyle);
  m_Brush.nHatch = static_cast<int>(lb.lbHatch & 0xFFFFFFFFu);
  m_Brush.crColor = lb.lbColor;
  m_Brush.nCmyk = cmyk ? *cmyk : RgbToCmyk(lb.lbColor);
}

HBRUSH KvtAuxDev::SelectBrush(HBRUSH brush) {
  HBRUSH old = m_pBrush;
  if (!brush) return old;
  m_pBrush = brush;
  LOGBRUSH lb{};
  if (GetObjectW(brush, sizeof lb, &lb)) {
    TakeLogBrush(lb, nullptr);
    m_Brush.Entry = _POLBRUSH();
    m_Brush.Entry.Color = lb.lbColor;
    m_Brush.Entry.Pattern = static_cast<uint8_t>(PatternKindOf(lb));
  }
  m_Brush.bEntry = 0;
  return old;
}

_AUXFONT& KvtAuxDev::MakeFontRecord(const LOGFONTW& lf, _AUXFONT& out) {
  const double units = std::max(1u, GetUnitsPerInch());
  // The sign of lfHeight is dropped. A height of -12 at 96 units per inch gives 3.175 mm, and with
  // lfWidth 0 the width becomes 0.7 of that, 2.2225 mm.
  out.fHeight = std::abs(static_cast<double>(lf.lfHeight)) * 25.4 / units;
  out.fWidth = lf.lfWidth >= 1 ? lf.lfWidth * 25.4 / units : 0.7 * out.fHeight;
  std::memcpy(out.szFace, lf.lfFaceName, sizeof out.szFace);
  // A name that fills the array would otherwise have no end.
  out.szFace[31] = 0;
  // LOGFONT counts tenths of a degree, the record whole degrees: 900 becomes 90.
  out.fEscapement = lf.lfEscapement / 10.0;
  out.bLogFont = 1;
  out.lf = lf;
  return out;
}

HFONT KvtAuxDev::SelectFont(HFONT font) {
  HFONT old = m_pFont;
  if (!font) return old;
  m_pFont = font;
  LOGFONTW lf{};
  if (GetObjectW(font, sizeof lf, &lf)) MakeFontRecord(lf, m_Font);
  return old;
}

void KvtAuxDev::SetFontSpec(const LOGFONTW* lf) {
  if (!lf) return;
  _AUXFONT made;
  MakeFontRecord(*lf, made);
  // Only size, face and angle are taken over; the LOGFONT inside the current record and its
  // bLogFont flag stay as they were, unlike after SelectFont.
  m_Font.fHeight = made.fHeight;
  m_Font.fWidth = made.fWidth;
  std::memcpy(m_Font.szFace, made.szFace, sizeof m_Font.szFace);
  m_Font.fEscapement = made.fEscapement;
}

HGDIOBJ KvtAuxDev::SelectStockObject(int code) {
  // Returns the handle selected before, like the select methods. A code not listed selects nothing
  // and returns null.
  switch (code) {
    case WHITE_BRUSH: return SelectBrush(m_stockBrush[2]);
    case NULL_BRUSH: return SelectBrush(m_stockBrush[1]);
    case BLACK_PEN: return SelectPen(m_stockPen[0]);
    case NULL_PEN: return SelectPen(m_stockPen[1]);
    case SYSTEM_FONT: return SelectFont(m_stockFont);
    default: return nullptr;
  }
}

void KvtAuxDev::SetArcPen(const _ARCPEN* entry, const int* cmyk) {
  if (!entry) return;
  // The entry's width is already in millimetres and is not converted. m_pPen stays untouched, so a
  // later SelectPen returns the last handle, not this entry; whoever must restore an entry has to
  // keep a copy.
  m_Pen.nStyle = static_cast<int>(entry->Style);
  m_Pen.fWidth = entry->Width;
  m_Pen.crColor = entry->Color;
  m_Pen.nCmyk = cmyk ? *cmyk : RgbToCmyk(entry->Color);
  m_Pen.bEntry = 1;
  m_Pen.Entry = *entry;
}

void KvtAuxDev::SetPolBrush(const _POLBRUSH* entry, const int* cmyk) {
  if (!entry) return;
  // Polygon and Circle decide about filling by the LOGBRUSH style, so the entry is translated
  // first and then kept whole beside it.
  LOGBRUSH lb{};
  PolBrushToLogBrush(entry, &lb);
  TakeLogBrush(lb, cmyk);
  m_Brush.bEntry = 1;
  m_Brush.Entry = *entry;
}

void KvtAuxDev::SetTextColor(COLORREF color, const int* cmyk) {
  m_crText = color;
  m_nTextCmyk = cmyk ? *cmyk : RgbToCmyk(color);
}

int KvtAuxDev::RgbToCmyk(COLORREF color) {
  const int r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
  const int k = std::min({255 - r, 255 - g, 255 - b});
  // Pure black is black ink alone; going on would divide by 255 - k = 0.
  if (k == 255) return 100;
  // Percentages from 0 to 100, rounded down and packed one to a byte as C, M, Y, K from the top.
  // RGB(255, 128, 0) has k = 0 and gives 0, 49, 100, 0, that is 0x00316400.
  const int c = (25500 - 100 * r - 100 * k) / (255 - k);
  const int m = (25500 - 100 * g - 100 * k) / (255 - k);
  const int y = (25500 - 100 * b - 100 * k) / (255 - k);
  const int kk = 100 * k / 255;
  return static_cast<int>(static_cast<unsigned>(c) << 24 | static_cast<unsigned>(m) << 16 |
                          static_cast<unsigned>(y) << 8 | static_cast<unsigned>(kk));
}

// ---- runs and clipping -----------------------------------------------------------------------

void KvtAuxDev::FlushRun() {
  // A run of fewer than two points is no line and is dropped without output.
  if (m_aRun.size() >= 2) OutPolyline(m_aRun.data(), static_cast<int>(m_aRun.size()), m_Pen);
  m_aRun.clear();
}

void KvtAuxDev::StartRun(const _FPOINT& p) {
  // The former run goes out first, since m_aRun holds one run at a time.
  FlushRun();
  m_aRun.push_back(p);
}

void KvtAuxDev::AppendRun(const _FPOINT& p) {
  m_aRun.push_back(p);
  m_ptLast = _FPOINT2D(p.x, p.y);
}

int KvtAuxDev::ClipSegment(const _FPOINT& p, const _FPOINT& q) {
  _FPOINT a = p, b = q;
  if (a.x == b.x && a.y == b.y) return 0;
  if (!ClipSegmentByOutcodes(a, b, m_rcClip, 4) || (a.x == b.x && a.y == b.y)) return 0;
  // A piece that starts where the last one ended continues the run; any other opens a new one. In
  // a box from 0 to 10 the line (5,5), (15,5), (15,8), (5,8) leaves at (10,5) and returns at
  // (10,8), so two runs go out.
  if (a.x != m_ptLast.x || a.y != m_ptLast.y) StartRun(a);
  AppendRun(b);
  return 1;
}

void KvtAuxDev::MoveTo(double x, double y) {
  // No run is open at this mark, so the next clipped segment has to start one.
  m_ptLast = _FPOINT2D(kNoRun, kNoRun);
  m_ptCur.x = x, m_ptCur.y = y;
}

void KvtAuxDev::LineTo(double x, double y) {
  const _FPOINT old = m_ptCur;
  // The current point moves to the end as given, not as clipped; the next segment then starts from
  // the true corner.
  m_ptCur.x = x, m_ptCur.y = y;
  if (m_bClip) {
    m_ptLast = _FPOINT2D(kNoRun, kNoRun);
    ClipSegment(old, m_ptCur);
    FlushRun();
  } else {
    const _FPOINT two[2] = {old, m_ptCur};
    Polyline(two, 2);
  }
}

void KvtAuxDev::Polyline(const _FPOINT* pts, int n) {
  // The null pen is refused here, before any clipping, so FlushRun needs no test of its own.
  if (m_Pen.nStyle == PS_NULL || !pts || n <= 0) return;
  if (!m_bClip) {
    OutPolyline(pts, n, m_Pen);
    return;
  }
  // Clears what an earlier line left behind: a first point equal to its end would otherwise skip
  // StartRun.
  m_ptLast = _FPOINT2D(kNoRun, kNoRun);
  for (int i = 0; i + 1 < n; ++i) ClipSegment(pts[i], pts[i + 1]);
  // The last run is still waiting in m_aRun and would be missing without this.
  FlushRun();
}

int KvtAuxDev::PolyPolyline(const _FPOINT* pts, const int* counts, int parts) {
  int at = 0;
  for (int i = 0; i < parts; ++i) {
    Polyline(pts + at, counts[i]);
    // A negative count draws nothing and must not move the start of the next part backwards.
    at += std::max(0, counts[i]);
  }
  return parts;
}

void KvtAuxDev::Polygon(const _FPOINT* pts, int n, const BYTE* types) {
  if (!pts || n <= 0) return;
  // Closed shapes are not cut at the clip rectangle: one vertex inside lets the whole shape out,
  // none drops it.
  if (m_bClip) {
    bool inside = false;
    for (int i = 0; i < n && !inside; ++i) inside = PointOutcode(pts[i], m_rcClip) == 0;
    if (!inside) return;
  }
  if (m_Pen.nStyle != PS_NULL) OutPolygonEdge(pts, n, types, m_Pen);
  if (m_Brush.nStyle != static_cast<int>(BS_NULL)) OutPolygonFill(pts, n, types, m_Brush);
}

void KvtAuxDev::Rectangle(double x1, double y1, double x2, double y2) {
  // A bit common to both outcodes puts both corners beyond the same side, so no part can lie
  // inside.
  if (m_bClip && (PointOutcodeXY(x1, y1, m_rcClip) & PointOutcodeXY(x2, y2, m_rcClip))) return;
  const _FPOINT r[5] = {{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}};
  Polygon(r, 5, nullptr);
}

void KvtAuxDev::Ellipse(double x1, double y1, double x2, double y2) {
  if (m_bClip && (PointOutcodeXY(x1, y1, m_rcClip) & PointOutcodeXY(x2, y2, m_rcClip))) return;
  // The diagonal over the root of two is the side of a square box, and half of it the radius: 10
  // by 10 has a diagonal of 14.14 and gives 5.
  const double d = std::hypot(x2 - x1, y2 - y1);
  Circle(_FPOINT((x1 + x2) / 2, (y1 + y2) / 2), d / std::sqrt(2.0) / 2);
}

void KvtAuxDev::Circle(const _FPOINT& centre, double radius) {
  // Makes no clip test; Ellipse has made its own before coming here.
  if (m_Pen.nStyle != PS_NULL) OutCircleEdge(centre, radius, m_Pen);
  if (m_Brush.nStyle != static_cast<int>(BS_NULL)) OutCircleFill(centre, radius, m_Brush);
}

void KvtAuxDev::Curve(const std::vector<_FPOINT>& curve, const _FPOINT* pts, int n, const _FPOINT& ref) {
  if (m_Pen.nStyle != PS_NULL) OutCurve(curve, pts, n, m_Pen, ref);
}

void KvtAuxDev::PointMark(const _FPOINT& p) {
  if (!m_bClip || PointOutcode(p, m_rcClip) == 0) OutPointMark(p);
}

void KvtAuxDev::TextOut(const _FPOINT& anchor, const std::u16string& text, int, double pitch) {
  // The count argument is ignored and the whole string goes out. With the clip on, the anchor
  // alone decides, so a text starting inside may run past the edge.
  if (text.empty()) return;
  if (m_bClip && PointOutcode(anchor, m_rcClip) != 0) return;
  OutText(anchor, text, static_cast<int>(text.size()), m_Font.szFace, m_Font.fHeight, m_Font.fWidth, pitch,
          m_nTextAlign, m_Font.fEscapement, m_crText, m_nTextCmyk);
}

_FPOINT& KvtAuxDev::GetTextExtent(_FPOINT& out, const std::u16string& text, int n) const {
  // An estimate from the font record without measuring glyphs: every character counts as two
  // widths. Four characters of width 1.5 make 12 mm. A count outside the text is brought into its
  // range.
  n = std::clamp(n, 0, static_cast<int>(text.size()));
  out = _FPOINT(m_Font.fWidth * n * 2, m_Font.fHeight, 0.0);
  return out;
}

// ---- names -------------------------------------------------------------------------------------

std::u16string KvtAuxDev::MakeSafeFileTitle(std::u16string_view source, int limit) {
  std::u16string out;
  for (char16_t c : source) {
    // At most limit - 2 characters are kept; a limit of 2 or less therefore ends as "F".
    if (static_cast<int>(out.size()) >= limit - 2) break;
    // Of the ASCII characters only letters, digits and '@' stay, all others become '_'; characters
    // beyond ASCII are kept. "a b-1" gives "a_b_1".
    const bool unsafe = c <= 0x2F || (c >= 0x3A && c <= 0x3F) || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7F);
    out.push_back(unsafe ? u'_' : c);
  }
  if (out.empty()) return u"F";
  return out;
}

int KvtAuxDev::MakeImageName(const std::u16string& base, const char16_t* title, std::u16string& out) {
  std::u16string stem;
  if (title && *title) {
    std::u16string_view t(title);
    // Folder and last extension are cut off before the name is made safe: "pic/logo.png" gives
    // "logo".
    const size_t slash = t.find_last_of(u"/\\:");
    if (slash != std::u16string_view::npos) t.remove_prefix(slash + 1);
    const size_t dot = t.rfind(u'.');
    if (dot != std::u16string_view::npos) t = t.substr(0, dot);
    stem = MakeSafeFileTitle(t, 1024);
  } else {
    stem = HxFormat(u"%s_img", base.c_str());
  }
  std::u16string candidate = stem;
  // The counter is raised before use, so the names run "logo", "logo2", "logo3". Each name handed
  // out is remembered in the set for the life of the device.
  for (int counter = 1; m_setImageNames.count(candidate);) {
    ++counter;
    candidate = HxFormat(u"%s%d", stem.c_str(), counter);
  }
  m_setImageNames.insert(candidate);
  out = candidate;
  return 1;
}

std::u16string& KvtAuxDev::MakeUniqueFilePath(std::u16string& path) const {
  if (!HxFileExists(path.c_str())) return path;
  const size_t slash = path.find_last_of(u"/\\");
  const size_t nameAt = slash == std::u16string::npos ? 0 : slash + 1;
  size_t dot = path.rfind(u'.');
  // A dot inside the folder part is no extension: in "a.b/map" the name is "map" and the extension
  // empty.
  if (dot == std::u16string::npos || dot < nameAt) dot = path.size();
  const std::u16string folder = path.substr(0, nameAt), name = path.substr(nameAt, dot - nameAt),
                       ext = path.substr(dot);
  // "out/map.svg" becomes "out/map_2.svg", or the next free number. If all up to 9999 exist, the
  // path comes back unchanged.
  for (int i = 2; i <= 9999; ++i) {
    std::u16string candidate = HxFormat(u"%s%s%s_%d%s", u"", folder.c_str(), name.c_str(), i, ext.c_str());
    if (!HxFileExists(candidate.c_str())) {
      path = candidate;
      break;
    }
  }
  return path;
}
