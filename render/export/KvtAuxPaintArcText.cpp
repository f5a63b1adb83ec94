// An arc's curved annotation on the export device: the characters centred on
// the middle of the arc, spaced by their width and the arc's spacing, beside
// the line by its offset, each turned to the line under it. The layout is the
// map picture's (drawers/CurvedText.h), run on a fine pixel grid over the page.
#include <cmath>
#include <numbers>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbColorSyntax.h"
#include "db/KvtDbValueRecords.h"
#include "render/export/SvgCanvas.h"
#include "render/export/KvtAuxDev.h"
#include "render/export/KvtAuxPaint.h"
#include "render/paint/LabelFieldValues.h"
#include "render/paint/drawers/CurvedText.h"
#include "util/HxConf.h"

namespace {
constexpr int kGridDpi = SvgCanvas::kDefaultDpi;
constexpr double kMmPerInch = 25.4;
}  // namespace

int KvtAuxPaint::DrawCurvedAnnotation(const _FPOINT* points, int count, const std::u16string& textIn,
                                      const _FIELDROLES& roles, double spacing, double offset,
                                      const std::u16string& position, KvtDb* db, int id, const LOGFONTW& lfLayer) {
  if (!m_pDev || textIn.empty() || !points || count < 2) return 0;
  LOGFONTW lf = lfLayer;
  if (const void* v = LabelRecordValue(db, roles.iFontFace, id, kFontFaceSize)) {
    const KvtFontFaceRecord font = ValueRecordAt<KvtFontFaceRecord>(v);
    if (font.Mark) return 0;
    lf = font.Font;
  }
  lf.lfQuality = 2;
  // Height and half width in millimetres.
  double h = 0, w = 0;
  if (const void* v = LabelRecordValue(db, roles.iTextSize, id, kTextSizeSize)) {
    const KvtTextSizeRecord size = ValueRecordAt<KvtTextSizeRecord>(v);
    h = -size.H, w = size.W / 2;
  } else {
    h = lf.lfHeight * kMmPerInch / 96, w = lf.lfWidth / 2.0 * kMmPerInch / 96;
  }
  const double scale = ScaleDenomi(), layerScale = LayerScale();
  if (scale > 0 && layerScale > 0 && m_pDev->GetScaleFlag()) h *= layerScale / scale, w *= layerScale / scale;
  // Sizes come from attribute data: one that is no number or none at all draws nothing.
  if (!std::isfinite(h) || !std::isfinite(w) || std::abs(h) < 1e-9) return 0;
  double angle = 0;
  if (roles.iRotation >= 0 && db) angle = db->GetDouble(roles.iRotation, id);
  if (!std::isfinite(angle)) angle = 0;
  if (m_bRotText) angle += m_view.RotationDeg();

  _AUXFONT font;
  m_pDev->MakeFontRecord(lf, font);
  font.fHeight = std::abs(h);
  font.fWidth = font.fHeight / 2;
  font.fEscapement = angle;
  m_pDev->SetFontRecord(font);
  const COLORREF textColour = m_pDev->GetTextColor();
  const int textCmyk = m_pDev->GetTextCmyk();
  COLORREF colour = textColour;
  int cmyk = textCmyk;
  if (roles.iColor >= 0 && db) {
    KvtDbField* f = nullptr;
    if (const void* raw = db->GetRawValue(roles.iColor, id, 1, &f)) {
      const uint32_t v = RecGet<uint32_t>(raw, 0);
      if (f && f->Cmyk) colour = CmykToRgb(v), cmyk = static_cast<int>(v);
      else colour = v & 0xFFFFFF, cmyk = KvtAuxDev::RgbToCmyk(colour);
    }
  }
  m_pDev->SetTextColor(colour, &cmyk);
  auto done = [&](int result) {
    m_pDev->SetTextColor(textColour, &textCmyk);
    return result;
  };
  const bool debug = HxConfGetInt(u"NTXWCmd", u"LADEBUG", 0) != 0;

  // The map picture's layout on a grid of kGridDpi pixels, y downwards.
  CurvedTextInput in;
  in.text = CurvedTextPrepare(textIn);
  in.dpi = kGridDpi;
  in.vertical = lf.lfFaceName[0] == u'@';
  in.spacing = spacing;
  in.offset = offset;
  in.side = position;
  in.angle0 = angle;
  const SvgCanvas grid(*m_pDev, kGridDpi);
  std::vector<_FPOINT> device(count);
  for (int i = 0; i < count; ++i) {
    MapToDevice(points[i], device[i]);
    const POINT p = grid.ToPixel(device[i]);
    in.device.push_back(_FPOINT(p.x, p.y));
  }
  // Every character's cell is as wide as the font is high on this device.
  _FPOINT extent;
  m_pDev->GetTextExtent(extent, in.text, static_cast<int>(in.text.size()));
  const double px = kGridDpi / kMmPerInch;
  size_t chars = 0;
  for (size_t i = 0; i < in.text.size(); ++i, ++chars)
    if (i + 1 < in.text.size() && (in.text[i] & 0xFC00) == 0xD800 && (in.text[i + 1] & 0xFC00) == 0xDC00) ++i;
  const double cell = in.text.empty() ? 0 : extent.x / static_cast<double>(in.text.size());
  in.extent = SIZE{static_cast<LONG>(std::lround(cell * static_cast<double>(chars) * px)),
                   static_cast<LONG>(std::lround(extent.y * px))};
  _FPOINT middle;
  std::vector<_FPOINT> laid;
  const std::vector<CurvedGlyph> glyphs = LayOutCurvedText(in, &middle, &laid);
  if (glyphs.empty()) return done(0);

  const int align = m_pDev->GetTextAlign();
  m_pDev->SetTextAlign(5);
  if (debug) {
    // The layout under the text: the line the characters stand on, a circle
    // about its middle and a square about each character's place.
    for (_FPOINT& v : laid) v = grid.ToDevice(v.x, v.y);
    m_pDev->Polyline(laid.data(), static_cast<int>(laid.size()));
    const _FPOINT m = grid.ToDevice(middle.x, middle.y);
    m_pDev->Ellipse(m.x - 1, m.y - 1, m.x + 1, m.y + 1);
  }
  for (const CurvedGlyph& g : glyphs) {
    const _FPOINT at = grid.ToDevice(g.x, g.y);
    if (debug) m_pDev->Rectangle(at.x - 1, at.y - 1, at.x + 1, at.y + 1);
    font.fEscapement = g.angle;
    m_pDev->SetFontRecord(font);
    m_pDev->TextOut(at, g.text, static_cast<int>(g.text.size()), 0.0);
  }
  m_pDev->SetTextAlign(align);
  return done(1);
}
