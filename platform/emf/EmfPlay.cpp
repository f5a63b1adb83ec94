// The record walk of the metafile player. Every record is read through a
// bounds-checked view of its own bytes; counts and offsets inside a record
// are checked against its size before use.
#include "platform/emf/EmfPlay.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/emf/EmfRecords.h"
#include "platform/gdi/Gdi.h"
#include "platform/text/TextGdi.h"

static_assert(sizeof(void*) == 8 && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "records are read as little-endian");

namespace {

// Line segments per cubic curve: a run of two curves gives 33 points, its start included.
constexpr int kBezierSteps = 16;
// Also keeps the 32-bit offsets in ReadPoints and Polys from wrapping: 4,194,304 points of 8 bytes
// are 32 MB.
constexpr uint32_t kMaxPoints = 1u << 22;
constexpr int64_t kMaxDibPixels = int64_t(1) << 26;
constexpr uint32_t kEmfPlusSignature = 0x2B464D45;  // "EMF+"
// Coordinates beyond this, before or after the transform, are not drawn (as
// GDI, which keeps coordinates to 27 bits).
constexpr double kMaxCoord = double(1 << 26);
// Font sizes in logical units and, once transformed, in pixels: larger text is not drawn.
constexpr int32_t kMaxFontUnits = 1 << 16;
constexpr double kMaxTextPixels = 1 << 14;
constexpr double kMinTextPixels = 0.5;
constexpr int32_t kDefaultFontUnits = 16;

// Row-vector affine map: x' = x a + y c + e, y' = x b + y d + f (the XFORM order).
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  // This map, then o.
  Affine Then(const Affine& o) const {
    // The order matters: a scale by 2 and then a shift by 10 takes x = 3 to 16, the other way
    // round to 26.
    return Affine{a * o.a + b * o.c, a * o.b + b * o.d, c * o.a + d * o.c, c * o.b + d * o.d,
                  e * o.a + f * o.c + o.e, e * o.b + f * o.d + o.f};
  }
  static Affine Of(const XFORM& x) { return Affine{x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy}; }
  XFORM ToXform() const {
    return XFORM{float(a), float(b), float(c), float(d), float(e), float(f)};
  }
  bool Finite() const {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) && std::isfinite(e) &&
           std::isfinite(f);
  }
};

// The page mapping of the metafile's own device context.
struct PageState {
  // The extents count only in the isotropic and anisotropic modes; 1 by 1 gives scale 1 until a
  // record sets them.
  int mode = MM_TEXT_MODE;
  POINT windowOrg{0, 0}, viewportOrg{0, 0};
  SIZE windowExt{1, 1}, viewportExt{1, 1};
  Affine world;
};

// Plays records onto one device context. The page mapping is kept here and never set on the device
// context, which gets the whole product as its world transform; m_total is the same product for
// the range checks. The header and the stats are held by reference and must outlive the player.
// Call Ok before Play: without a frame map no transform has been applied.
class Player {
public:
  Player(HDC dc, const ENHMETAHEADER& h, const RECT& rect, EmfPlayStats& stats)
      : m_dc(dc), m_head(h), m_stats(stats), m_objects(std::max<int>(1, h.nHandles), nullptr),
        m_fontSize(m_objects.size(), 0) {
    // The caller's own transform is read before the first ApplyTransform replaces it, and is the
    // last step of every product.
    GetWorldTransform(dc, &m_baseXform);
    m_base = Affine::Of(m_baseXform);
    SetFrameMap(rect);
    if (m_frameOk) ApplyTransform();
  }
  ~Player() {
    // The slots hold only objects made in PlayObjects. Stock objects come straight from
    // GetStockObject and are never stored, so they are not deleted here.
    for (HGDIOBJ o : m_objects)
      if (o) DeleteObject(o);
  }
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  bool Ok() const { return m_frameOk; }
  // The point as recorded and as drawn lie within the coordinate range.
  bool Fits(double x, double y) const {
    // Both sides are tested because the map may enlarge: at scale 10, x = 10,000,000 is in range
    // as recorded but would be drawn at 100,000,000, past 67,108,864.
    const double dx = x * m_total.a + y * m_total.c + m_total.e, dy = x * m_total.b + y * m_total.d + m_total.f;
    return std::fabs(x) <= kMaxCoord && std::fabs(y) <= kMaxCoord && std::fabs(dx) <= kMaxCoord &&
           std::fabs(dy) <= kMaxCoord;
  }
  bool FitsAll(const std::vector<POINT>& pts) const {
    for (const POINT& p : pts)
      if (!Fits(p.x, p.y)) return false;
    return true;
  }
  bool FitsBox(const RECT& r) const {
    // Under rotation or shear any corner can be the outermost, so two opposite ones would not do.
    return Fits(r.left, r.top) && Fits(r.right, r.bottom) && Fits(r.left, r.bottom) && Fits(r.right, r.top);
  }
  // Plays one record; false at the end record.
  bool Play(const EmfRecord& r);

private:
  void SetFrameMap(const RECT& rect);
  double PixelsPerMm(bool x) const {
    const double mm = x ? m_head.szlMillimeters.cx : m_head.szlMillimeters.cy;
    const double px = x ? m_head.szlDevice.cx : m_head.szlDevice.cy;
    // A header without a usable device size counts as 96 dpi, about 3.78 pixels per millimetre.
    return mm > 0 && px > 0 ? px / mm : 96.0 / 25.4;
  }
  Affine PageMap() const;
  void ApplyTransform();
  bool PlayState(const EmfRecord& r);
  bool PlayObjects(const EmfRecord& r);
  bool PlayShapes(const EmfRecord& r);
  bool PlayPolys(const EmfRecord& r);
  bool PlayBlits(const EmfRecord& r);
  bool PlayText(const EmfRecord& r);
  bool PlayClip(const EmfRecord& r);
  bool ReadPoints(const EmfRecord& r, uint32_t at, uint32_t count, bool small, std::vector<POINT>& out) const;
  bool Polys(const EmfRecord& r, bool small, bool polygon);
  void Bezier(const std::vector<POINT>& pts, bool to);
  bool BlitFits(int32_t xd, int32_t yd, int32_t cxd, int32_t cyd, int32_t xs, int32_t ys, int32_t cxs,
                int32_t cys) const;
  bool Dib(const EmfRecord& r, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits, uint32_t cbBits,
           const BITMAPINFO** bmi, const void** bits) const;
  HGDIOBJ Object(uint32_t index) const;

  HDC m_dc;
  const ENHMETAHEADER& m_head;
  EmfPlayStats& m_stats;
  std::vector<HGDIOBJ> m_objects;
  std::vector<int32_t> m_fontSize;  // per slot: the larger of |lfHeight| and |lfWidth|
  int32_t m_selectedFontSize = kDefaultFontUnits;
  XFORM m_baseXform{1, 0, 0, 1, 0, 0};
  // m_base is the caller's transform, m_frame takes metafile pixels to the target rectangle, and
  // m_total is the product last applied.
  Affine m_base, m_frame, m_total;
  bool m_frameOk = false;
  PageState m_page;
  // Grows and shrinks with the device context's own save stack, so that one relative level from a
  // record suits both.
  std::vector<PageState> m_saved;
};

void Player::SetFrameMap(const RECT& rect) {
  // The frame (0.01 mm) in the reference device's pixels, onto the rectangle.
  double fx1 = m_head.rclFrame.left * PixelsPerMm(true) / 100.0;
  double fx2 = m_head.rclFrame.right * PixelsPerMm(true) / 100.0;
  double fy1 = m_head.rclFrame.top * PixelsPerMm(false) / 100.0;
  double fy2 = m_head.rclFrame.bottom * PixelsPerMm(false) / 100.0;
  // An empty or reversed frame gives way to the bounds. Their right and bottom edges are
  // inclusive, hence the added 1: 0 to 99 spans 100 pixels.
  if (!(fx2 > fx1) || !(fy2 > fy1)) {
    fx1 = m_head.rclBounds.left, fx2 = m_head.rclBounds.right + 1.0;
    fy1 = m_head.rclBounds.top, fy2 = m_head.rclBounds.bottom + 1.0;
  }
  // With neither box usable m_frameOk stays false, and nothing is played.
  if (!(fx2 > fx1) || !(fy2 > fy1)) return;
  const double sx = (rect.right - rect.left) / (fx2 - fx1), sy = (rect.bottom - rect.top) / (fy2 - fy1);
  // The offset brings the frame's corner onto the rectangle's: a frame from 100 to 300 onto 0 to
  // 50 has scale 0.25 and offset -25, so 100 lands on 0 and 300 on 50.
  m_frame = Affine{sx, 0, 0, sy, rect.left - fx1 * sx, rect.top - fy1 * sy};
  m_frameOk = m_frame.Finite();
}

Affine Player::PageMap() const {
  const PageState& p = m_page;
  double sx = 1, sy = 1;
  switch (p.mode) {
    case MM_TEXT_MODE: break;
    // The metric and English modes have y pointing up, hence the negative sy. Here a unit is 0.1
    // mm, so at 96 dpi 100 units are about 37.8 pixels.
    case MM_LOMETRIC_MODE: sx = 0.1 * PixelsPerMm(true), sy = -0.1 * PixelsPerMm(false); break;
    case MM_HIMETRIC_MODE: sx = 0.01 * PixelsPerMm(true), sy = -0.01 * PixelsPerMm(false); break;
    case MM_LOENGLISH_MODE: sx = 0.254 * PixelsPerMm(true), sy = -0.254 * PixelsPerMm(false); break;
    case MM_HIENGLISH_MODE: sx = 0.0254 * PixelsPerMm(true), sy = -0.0254 * PixelsPerMm(false); break;
    case MM_TWIPS_MODE: sx = 25.4 / 1440 * PixelsPerMm(true), sy = -25.4 / 1440 * PixelsPerMm(false); break;
    case MM_ISOTROPIC_MODE:
    case MM_ANISOTROPIC_MODE:
      // A zero window extent would divide by zero, so the scale then stays 1.
      if (p.windowExt.cx && p.windowExt.cy) {
        sx = double(p.viewportExt.cx) / p.windowExt.cx;
        sy = double(p.viewportExt.cy) / p.windowExt.cy;
        if (p.mode == MM_ISOTROPIC_MODE) {
          // Both axes take the smaller scale but keep their own direction: 2 and -0.5 become 0.5
          // and -0.5.
          const double s = std::min(std::fabs(sx), std::fabs(sy));
          sx = std::copysign(s, sx), sy = std::copysign(s, sy);
        }
      }
      break;
    default: break;
  }
  // Brings the window origin onto the viewport origin: with origins 10 and 5 and scale 2 the
  // offset is -15, and 10 maps to 5.
  return Affine{sx, 0, 0, sy, p.viewportOrg.x - p.windowOrg.x * sx, p.viewportOrg.y - p.windowOrg.y * sy};
}

void Player::ApplyTransform() {
  // A recorded point passes through the world transform, the page mapping, the frame map and the
  // caller's transform, in that order. Run this after any change to m_page, or drawing and Fits go
  // on using the old map.
  const Affine total = m_page.world.Then(PageMap()).Then(m_frame).Then(m_base);
  // A product with an infinity or NaN is dropped, and the previous transform stays in force in
  // m_total and the device context alike.
  if (!total.Finite()) return;
  m_total = total;
  const XFORM x = total.ToXform();
  SetWorldTransform(m_dc, &x);
}

HGDIOBJ Player::Object(uint32_t index) const {
  // The high bit marks a stock object: 0x80000005 asks for stock object 5. Any other index is a
  // slot, and null comes back for an empty or out-of-range one.
  if (index & 0x80000000u) return GetStockObject(int(index & 0x7FFFFFFF));
  return index < m_objects.size() ? m_objects[index] : nullptr;
}

bool Player::Play(const EmfRecord& r) {
  switch (r.type) {
    case EMR_HEADER: return true;
    case EMR_EOF: return false;
    case EMR_GDICOMMENT: {
      uint32_t n = 0, sig = 0;
      // The data length at offset 8 must cover the signature before it is read. Comments count as
      // neither played nor skipped.
      if (r.U32(8, n) && n >= 4 && r.U32(12, sig) && sig == kEmfPlusSignature) ++m_stats.emfPlus;
      return true;
    }
    default: break;
  }
  // The first handler to return true ends the chain. A handler returns false for a type that is
  // not its own and also for a record it refuses; the later ones then decline by type, and the
  // record counts as skipped.
  const bool done = PlayState(r) || PlayObjects(r) || PlayShapes(r) || PlayPolys(r) || PlayBlits(r) || PlayText(r) ||
                    PlayClip(r);
  ++(done ? m_stats.played : m_stats.skipped);
  return true;
}

// Cases that break have changed the mapping and go on to ApplyTransform; cases that return have
// not.
bool Player::PlayState(const EmfRecord& r) {
  uint32_t v = 0;
  int32_t x = 0, y = 0;
  switch (r.type) {
    case EMR_SETMAPMODE:
      if (!r.U32(8, v)) return false;
      m_page.mode = int(v);
      break;
    case EMR_SETWINDOWEXTEX:
    case EMR_SETVIEWPORTEXTEX:
      if (!r.I32(8, x) || !r.I32(12, y)) return false;
      (r.type == EMR_SETWINDOWEXTEX ? m_page.windowExt : m_page.viewportExt) = SIZE{x, y};
      break;
    case EMR_SETWINDOWORGEX:
    case EMR_SETVIEWPORTORGEX:
      if (!r.I32(8, x) || !r.I32(12, y)) return false;
      (r.type == EMR_SETWINDOWORGEX ? m_page.windowOrg : m_page.viewportOrg) = POINT{x, y};
      break;
    case EMR_SETWORLDTRANSFORM: {
      XFORM xf;
      if (!r.Bytes(8, sizeof xf, &xf)) return false;
      m_page.world = Affine::Of(xf);
      break;
    }
    case EMR_MODIFYWORLDTRANSFORM: {
      XFORM xf;
      if (!r.Bytes(8, sizeof xf, &xf) || !r.U32(32, v)) return false;
      const Affine m = Affine::Of(xf);
      if (v == MWT_IDENTITY) m_page.world = Affine{};
      else if (v == MWT_LEFTMULTIPLY) m_page.world = m.Then(m_page.world);
      else if (v == MWT_RIGHTMULTIPLY) m_page.world = m_page.world.Then(m);
      else if (v == MWT_SET_MODE) m_page.world = m;
      else return false;
      break;
    }
    case EMR_SAVEDC:
      SaveDC(m_dc);
      m_saved.push_back(m_page);
      return true;
    case EMR_RESTOREDC: {
      int32_t rel = 0;
      // Only relative levels are taken, -1 being the latest save, and no deeper than the
      // metafile's own saves, so the caller's saved states stay out of reach. Negating in 64 bits
      // keeps the lowest int32_t from overflowing.
      if (!r.I32(8, rel) || rel >= 0 || size_t(-int64_t(rel)) > m_saved.size()) return false;
      RestoreDC(m_dc, rel);
      // Read before the resize drops it: with three saves, -2 restores entry 1 and leaves one
      // entry. The break then recomputes m_total, which RestoreDC does not touch.
      m_page = m_saved[m_saved.size() - size_t(-int64_t(rel))];
      m_saved.resize(m_saved.size() - size_t(-int64_t(rel)));
      break;
    }
    // The comma expression yields true, so the record counts as played whatever the setter
    // returns. The mask keeps the three colour bytes.
    case EMR_SETTEXTCOLOR: return r.U32(8, v) && (SetTextColor(m_dc, v & 0xFFFFFF), true);
    case EMR_SETBKCOLOR: return r.U32(8, v) && (SetBkColor(m_dc, v & 0xFFFFFF), true);
    case EMR_SETBKMODE: return r.U32(8, v) && (SetBkMode(m_dc, int(v)), true);
    case EMR_SETTEXTALIGN: return r.U32(8, v) && (SetTextAlign(m_dc, v), true);
    case EMR_SETPOLYFILLMODE: return r.U32(8, v) && (SetPolyFillMode(m_dc, int(v)), true);
    case EMR_SETSTRETCHBLTMODE: return r.U32(8, v) && (SetStretchBltMode(m_dc, int(v)), true);
    default: return false;
  }
  ApplyTransform();
  return true;
}

bool Player::PlayObjects(const EmfRecord& r) {
  uint32_t index = 0;
  if (r.type != EMR_CREATEPEN && r.type != EMR_EXTCREATEPEN && r.type != EMR_CREATEBRUSHINDIRECT &&
      r.type != EMR_EXTCREATEFONTINDIRECTW && r.type != EMR_SELECTOBJECT && r.type != EMR_DELETEOBJECT)
    return false;
  // All six record types carry the object index at offset 8.
  if (!r.U32(8, index)) return false;
  if (r.type == EMR_SELECTOBJECT) {
    HGDIOBJ o = Object(index);
    if (!o || !SelectObject(m_dc, o)) return false;
    // A stock font's index has the high bit set and so lies past the table; it gets the default
    // size. PlayText relies on this value for its size limits.
    if (GetObjectType(o) == OBJ_FONT) m_selectedFontSize = index < m_fontSize.size() ? m_fontSize[index] : kDefaultFontUnits;
    return true;
  }
  // Objects live in slots 1 to nHandles - 1; slot 0 is the metafile itself.
  if (index == 0 || index >= m_objects.size()) return false;
  HGDIOBJ& slot = m_objects[index];
  if (r.type == EMR_DELETEOBJECT) {
    if (!slot) return false;
    DeleteObject(slot);
    slot = nullptr;
    return true;
  }
  HGDIOBJ made = nullptr;
  uint32_t style = 0, color = 0, hatch = 0;
  int32_t width = 0;
  if (r.type == EMR_CREATEPEN) {
    // The width is stored as a point whose y, at offset 20, is not read; the colour follows at 24.
    if (!r.U32(12, style) || !r.I32(16, width) || !r.U32(24, color)) return false;
    made = CreatePen(int(style), width, color & 0xFFFFFF);
  } else if (r.type == EMR_EXTCREATEPEN) {
    uint32_t penStyle = 0, penWidth = 0, brushStyle = 0, entries = 0;
    if (!r.U32(28, penStyle) || !r.U32(32, penWidth) || !r.U32(36, brushStyle) || !r.U32(40, color) ||
        !r.U32(44, hatch) || !r.U32(48, entries))
      return false;
    std::vector<DWORD> dashes;
    if ((penStyle & 0xF) == 7 /* PS_USERSTYLE */) {
      // The entry count is checked against the record before the vector is sized and filled.
      if (entries == 0 || entries > 16 || !r.Has(52, 4ull * entries)) return false;
      dashes.resize(entries);
      r.Bytes(52, 4 * entries, dashes.data());
    }
    // Pattern and bitmap pens are drawn solid in the recorded colour; their bitmap is not read.
    if (brushStyle != BS_SOLID && brushStyle != BS_NULL && brushStyle != BS_HATCHED) brushStyle = BS_SOLID;
    const LOGBRUSH lb{brushStyle, color & 0xFFFFFF, hatch};
    made = ExtCreatePen(penStyle, penWidth, &lb, DWORD(dashes.size()), dashes.empty() ? nullptr : dashes.data());
  } else if (r.type == EMR_CREATEBRUSHINDIRECT) {
    if (!r.U32(12, style) || !r.U32(16, color) || !r.U32(20, hatch)) return false;
    if (style != BS_SOLID && style != BS_NULL && style != BS_HATCHED) return false;
    const LOGBRUSH lb{style, color & 0xFFFFFF, hatch};
    made = CreateBrushIndirect(&lb);
  } else {
    LOGFONTW lf;
    if (!r.Bytes(12, sizeof lf, &lf)) return false;
    // The record may fill all 32 characters, so the terminator is forced.
    lf.lfFaceName[31] = 0;
    // Widened first, since the absolute value of the lowest int32_t does not fit 32 bits.
    const int64_t size = std::max(std::llabs(int64_t(lf.lfHeight)), std::llabs(int64_t(lf.lfWidth)));
    if (size > kMaxFontUnits) return false;
    made = CreateFontIndirectW(&lf);
    if (made) m_fontSize[index] = size ? int32_t(size) : kDefaultFontUnits;
  }
  if (!made) return false;
  // The old object goes only once the new one exists, so a failed creation leaves the slot as it
  // was.
  if (slot) DeleteObject(slot);
  slot = made;
  return true;
}

bool Player::PlayShapes(const EmfRecord& r) {
  int32_t x = 0, y = 0;
  RECT box;
  switch (r.type) {
    // Here and below the range check comes before the drawing call, whose own result decides
    // between played and skipped.
    case EMR_MOVETOEX: return r.I32(8, x) && r.I32(12, y) && Fits(x, y) && MoveToEx(m_dc, x, y, nullptr);
    case EMR_LINETO: return r.I32(8, x) && r.I32(12, y) && Fits(x, y) && LineTo(m_dc, x, y);
    case EMR_RECTANGLE:
      return r.Bytes(8, sizeof box, &box) && FitsBox(box) && Rectangle(m_dc, box.left, box.top, box.right, box.bottom);
    case EMR_ELLIPSE:
      return r.Bytes(8, sizeof box, &box) && FitsBox(box) && Ellipse(m_dc, box.left, box.top, box.right, box.bottom);
    default: return false;
  }
}

bool Player::ReadPoints(const EmfRecord& r, uint32_t at, uint32_t count, bool small, std::vector<POINT>& out) const {
  // The record must really hold the points before the vector is sized, so a false count cannot
  // cause a large allocation.
  if (count > kMaxPoints || !r.Has(at, uint64_t(count) * (small ? 4 : 8))) return false;
  out.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (small) {
      int16_t xy[2];
      r.Bytes(at + 4 * i, 4, xy);
      out[i] = POINT{xy[0], xy[1]};
    } else {
      r.Bytes(at + 8 * i, 8, &out[i]);
    }
  }
  return true;
}

// A cubic Bézier run (start, then three points per curve) flattened into lines.
void Player::Bezier(const std::vector<POINT>& pts, bool to) {
  std::vector<POINT> line;
  size_t first = 0;
  POINT p0;
  if (to) {
    // The start is the current position, which is not among the points FitsAll has checked, so it
    // is tested here.
    GetCurrentPositionEx(m_dc, &p0);
    if (!Fits(p0.x, p0.y)) return;
  } else {
    if (pts.empty()) return;
    p0 = pts[0];
    first = 1;
  }
  line.push_back(p0);
  // An incomplete last group is ignored: of 8 points with their own start, two curves use 7.
  for (size_t i = first; i + 2 < pts.size(); i += 3) {
    const POINT &c1 = pts[i], &c2 = pts[i + 1], &e = pts[i + 2];
    for (int s = 1; s <= kBezierSteps; ++s) {
      const double t = double(s) / kBezierSteps, u = 1 - t;
      // The four weights are never negative and add up to 1, so each point stays among control
      // points that passed Fits, and the rounded value fits an int. At t = 1 only the end point
      // counts, so curves join exactly.
      const double x = u * u * u * p0.x + 3 * u * u * t * c1.x + 3 * u * t * t * c2.x + t * t * t * e.x;
      const double y = u * u * u * p0.y + 3 * u * u * t * c1.y + 3 * u * t * t * c2.y + t * t * t * e.y;
      line.push_back(POINT{int(std::lround(x)), int(std::lround(y))});
    }
    p0 = e;
  }
  Polyline(m_dc, line.data(), int(line.size()));
  // Polyline leaves the current position alone, so it is moved to the last end point for the
  // records that follow.
  if (to) MoveToEx(m_dc, p0.x, p0.y, nullptr);
}

bool Player::Polys(const EmfRecord& r, bool small, bool polygon) {
  uint32_t parts = 0, total = 0;
  if (!r.U32(24, parts) || !r.U32(28, total) || parts == 0 || parts > kMaxPoints) return false;
  if (!r.Has(32, 4ull * parts)) return false;
  std::vector<INT> counts(parts);
  r.Bytes(32, 4 * parts, counts.data());
  uint64_t sum = 0;
  for (INT c : counts) {
    // A negative count would turn into a huge one below and in the DWORD cast for PolyPolyline.
    if (c < 0) return false;
    sum += uint32_t(c);
  }
  std::vector<POINT> pts;
  // The drawing call takes as many points as the counts add up to, so the sum must equal the total
  // read: counts 4 and 3 need a total of 7, with the points starting at offset 40.
  if (sum != total || !ReadPoints(r, 32 + 4 * parts, total, small, pts) || !FitsAll(pts)) return false;
  if (polygon) return PolyPolygon(m_dc, pts.data(), counts.data(), int(parts));
  return PolyPolyline(m_dc, pts.data(), reinterpret_cast<const DWORD*>(counts.data()), parts);
}

bool Player::PlayPolys(const EmfRecord& r) {
  const bool small = r.type >= EMR_POLYBEZIER16 && r.type <= EMR_POLYPOLYGON16;
  // The 16-bit types follow the same order 83 higher, so 86 becomes 3, a polygon, and one switch
  // serves both.
  uint32_t kind = small ? r.type - (EMR_POLYBEZIER16 - EMR_POLYBEZIER) : r.type;
  if (kind < EMR_POLYBEZIER || kind > EMR_POLYPOLYGON) return false;
  if (kind == EMR_POLYPOLYLINE || kind == EMR_POLYPOLYGON) return Polys(r, small, kind == EMR_POLYPOLYGON);
  uint32_t count = 0;
  std::vector<POINT> pts;
  if (!r.U32(24, count) || !ReadPoints(r, 28, count, small, pts) || !FitsAll(pts)) return false;
  const int n = int(count);
  switch (kind) {
    case EMR_POLYBEZIER: Bezier(pts, false); return true;
    case EMR_POLYBEZIERTO: Bezier(pts, true); return true;
    case EMR_POLYGON: return Polygon(m_dc, pts.data(), n);
    case EMR_POLYLINE: return Polyline(m_dc, pts.data(), n);
    case EMR_POLYLINETO: return PolylineTo(m_dc, pts.data(), count);
    default: return false;
  }
}

// Checks the header, colour table and pixel rows against the record before handing out pointers.
// These point into the record's bytes and own nothing.
bool Player::Dib(const EmfRecord& r, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits, uint32_t cbBits,
                 const BITMAPINFO** bmi, const void** bits) const {
  BITMAPINFOHEADER h;
  if (cbBmi < sizeof h || !r.Has(offBmi, cbBmi) || !r.Has(offBits, cbBits) || !r.Bytes(offBmi, sizeof h, &h))
    return false;
  // A negative height means rows stored from the top and is accepted; a zero height or a width
  // below 1 is not.
  if (h.biSize < sizeof h || h.biSize > cbBmi || h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes != 1) return false;
  const int bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  const int64_t height = h.biHeight < 0 ? -int64_t(h.biHeight) : h.biHeight;
  if (int64_t(h.biWidth) * height > kMaxDibPixels) return false;
  uint64_t table = 0;
  // Three 4-byte colour masks follow the header in this format.
  if (h.biCompression == BI_BITFIELDS && (bpp == 16 || bpp == 32)) table = 12;
  else if (h.biCompression != BI_RGB) return false;
  // Zero colours used means a full table: 256 entries, or 1024 bytes, at 8 bits per pixel.
  if (bpp <= 8) table = 4ull * (h.biClrUsed ? std::min<uint32_t>(h.biClrUsed, 1u << bpp) : (1u << bpp));
  if (h.biClrUsed > (bpp <= 8 ? (1u << bpp) : 0u) && bpp <= 8) return false;
  if (h.biSize + table > cbBmi) return false;
  // Rows are padded to 4 bytes: 5 pixels at 24 bits are 15 bytes, stored as 16.
  const uint64_t stride = ((uint64_t(h.biWidth) * bpp + 31) / 32) * 4;
  if (stride * uint64_t(height) > cbBits) return false;
  *bmi = reinterpret_cast<const BITMAPINFO*>(r.data + offBmi);
  *bits = r.data + offBits;
  return true;
}

bool Player::BlitFits(int32_t xd, int32_t yd, int32_t cxd, int32_t cyd, int32_t xs, int32_t ys, int32_t cxs,
                      int32_t cys) const {
  // Added as doubles, since the sum of two int32_t values may overflow. A negative extent, which
  // mirrors the image, is allowed.
  const double x2 = double(xd) + cxd, y2 = double(yd) + cyd;
  return Fits(xd, yd) && Fits(x2, y2) && Fits(xd, y2) && Fits(x2, yd) && std::fabs(double(xs)) <= kMaxCoord &&
         std::fabs(double(ys)) <= kMaxCoord && std::fabs(double(cxs)) <= kMaxCoord &&
         std::fabs(double(cys)) <= kMaxCoord;
}

bool Player::PlayBlits(const EmfRecord& r) {
  int32_t xd = 0, yd = 0, xs = 0, ys = 0, cxs = 0, cys = 0, cxd = 0, cyd = 0;
  uint32_t offBmi = 0, cbBmi = 0, offBits = 0, cbBits = 0, usage = 0, rop = 0;
  const BITMAPINFO* bmi = nullptr;
  const void* bits = nullptr;
  if (r.type == EMR_STRETCHDIBITS) {
    if (!r.I32(24, xd) || !r.I32(28, yd) || !r.I32(32, xs) || !r.I32(36, ys) || !r.I32(40, cxs) ||
        !r.I32(44, cys) || !r.U32(48, offBmi) || !r.U32(52, cbBmi) || !r.U32(56, offBits) || !r.U32(60, cbBits) ||
        !r.U32(64, usage) || !r.U32(68, rop) || !r.I32(72, cxd) || !r.I32(76, cyd))
      return false;
    if (usage != DIB_RGB_COLORS || !Dib(r, offBmi, cbBmi, offBits, cbBits, &bmi, &bits)) return false;
    if (!BlitFits(xd, yd, cxd, cyd, xs, ys, cxs, cys)) return false;
    return StretchDIBits(m_dc, xd, yd, cxd, cyd, xs, ys, cxs, cys, bits, bmi, usage, rop) > 0;
  }
  if (r.type != EMR_BITBLT && r.type != EMR_STRETCHBLT) return false;
  if (!r.I32(24, xd) || !r.I32(28, yd) || !r.I32(32, cxd) || !r.I32(36, cyd) || !r.U32(40, rop) ||
      !r.I32(44, xs) || !r.I32(48, ys) || !r.U32(80, usage) || !r.U32(84, offBmi) || !r.U32(88, cbBmi) ||
      !r.U32(92, offBits) || !r.U32(96, cbBits))
    return false;
  // EMR_BITBLT records no source size, so it equals the destination's; EMR_STRETCHBLT appends its
  // own at offset 100.
  cxs = cxd, cys = cyd;
  if (r.type == EMR_STRETCHBLT && (!r.I32(100, cxs) || !r.I32(104, cys))) return false;
  if (!BlitFits(xd, yd, cxd, cyd, xs, ys, cxs, cys)) return false;
  // Without a bitmap the record is a plain fill with the selected brush.
  if (cbBmi == 0) return PatBlt(m_dc, xd, yd, cxd, cyd, rop);
  if (usage != DIB_RGB_COLORS || !Dib(r, offBmi, cbBmi, offBits, cbBits, &bmi, &bits)) return false;
  // The source rectangle counts rows from the top; StretchDIBits from the first stored row.
  const int h = std::abs(bmi->bmiHeader.biHeight);
  // In a bottom-up image of 100 rows, 20 rows starting 10 from the top begin at stored row 70.
  const int ysStored = bmi->bmiHeader.biHeight > 0 ? h - ys - cys : ys;
  return StretchDIBits(m_dc, xd, yd, cxd, cyd, xs, ysStored, cxs, cys, bits, bmi, usage, rop) > 0;
}

bool Player::PlayText(const EmfRecord& r) {
  if (r.type != EMR_EXTTEXTOUTW) return false;
  int32_t x = 0, y = 0;
  uint32_t chars = 0, offString = 0, options = 0, offDx = 0;
  RECT clip;
  if (!r.I32(36, x) || !r.I32(40, y) || !r.U32(44, chars) || !r.U32(48, offString) || !r.U32(52, options) ||
      !r.Bytes(56, sizeof clip, &clip) || !r.U32(72, offDx))
    return false;
  // The rectangle matters only when the text is clipped to it or its background is filled.
  if (!Fits(x, y) || ((options & 0x6) && !FitsBox(clip))) return false;
  // The font's size along the drawn x and y axes.
  const double sx = std::hypot(m_total.a, m_total.b), sy = std::hypot(m_total.c, m_total.d);
  // A font of 16 units at scale 2000 would be 32,000 pixels high, over the limit of 16,384, and is
  // skipped.
  if (!(m_selectedFontSize * std::max(sx, sy) <= kMaxTextPixels)) return false;
  // Text below half a pixel either way shows nothing (and cairo keeps fonts made that thin).
  if (!(m_selectedFontSize * std::min(sx, sy) >= kMinTextPixels)) return true;
  if (chars == 0) return true;
  if (chars > 0x10000 || !r.Has(offString, 2ull * chars)) return false;
  std::u16string text(chars, u'\0');
  r.Bytes(offString, 2 * chars, text.data());
  std::vector<INT> dx;
  // Character advances are optional: if they are absent or run past the record, the text is drawn
  // with the font's own spacing.
  if (offDx && r.Has(offDx, 4ull * chars)) {
    dx.resize(chars);
    r.Bytes(offDx, 4 * chars, dx.data());
    for (INT& d : dx) d = std::clamp<INT>(d, -(1 << 20), 1 << 20);
  }
  constexpr UINT kClipAndOpaque = 0x0004 | 0x0002;  // ETO_CLIPPED, ETO_OPAQUE
  return ExtTextOutW(m_dc, x, y, options & kClipAndOpaque, (options & kClipAndOpaque) ? &clip : nullptr,
                     reinterpret_cast<const WCHAR*>(text.data()), chars, dx.empty() ? nullptr : dx.data());
}

bool Player::PlayClip(const EmfRecord& r) {
  RECT c;
  if (r.type == EMR_INTERSECTCLIPRECT || r.type == EMR_EXCLUDECLIPRECT) {
    if (!r.Bytes(8, sizeof c, &c) || !FitsBox(c)) return false;
    if (r.type == EMR_INTERSECTCLIPRECT) IntersectClipRect(m_dc, c.left, c.top, c.right, c.bottom);
    else ExcludeClipRect(m_dc, c.left, c.top, c.right, c.bottom);
    return true;
  }
  return false;
}

}  // namespace

BOOL PlayEnhMetaFileStats(HDC dc, HENHMETAFILE metafile, const RECT* rect, EmfPlayStats* statsOut) {
  EmfPlayStats stats;
  if (!dc || !metafile || !rect) return FALSE;
  // The first call only asks for the size; the second must deliver just as many bytes.
  const UINT size = GetEnhMetaFileBits(metafile, 0, nullptr);
  std::vector<BYTE> bytes(size);
  if (size < sizeof(ENHMETAHEADER) || GetEnhMetaFileBits(metafile, size, bytes.data()) != size) return FALSE;
  ENHMETAHEADER head;
  std::memcpy(&head, bytes.data(), sizeof head);
  const int saved = SaveDC(dc);
  // World transforms need the advanced mode, so it is set before the Player constructor applies
  // one.
  SetGraphicsMode(dc, GM_ADVANCED);
  BOOL walked = FALSE;
  {
    Player player(dc, head, *rect, stats);
    if (player.Ok()) {
      EmfRecordWalk walk(bytes.data(), bytes.size());
      EmfRecord r;
      walked = TRUE;
      // Ends at the end record, at the last byte or at a broken record.
      while (walk.Next(r))
        if (!player.Play(r)) break;
      if (walk.Broken()) {
        // What was drawn before the broken record stays, though the result is FALSE.
        stats.truncated = 1;
        walked = FALSE;
      }
    }
  }
  // Going back to the saved level also drops any saves the metafile left open.
  RestoreDC(dc, saved);
  // The early returns above leave the caller's stats untouched.
  if (statsOut) *statsOut = stats;
  return walked;
}

BOOL PlayEnhMetaFile(HDC dc, HENHMETAFILE metafile, const RECT* rect) {
  return PlayEnhMetaFileStats(dc, metafile, rect, nullptr);
}
