// The export painter's element labels: the element's own label text, its
// annotation (TextAttrib) texts and its note texts, each with its font,
// size, angle, alignment, colour and background from the layer, the
// element's fields or the note's own values, output on the device.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "db/KvtDb.h"
#include "db/KvtDbColorSyntax.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbValueRecords.h"
#include "db/KvtNoteDef.h"
#include "project/KvtMgr.h"
#include "render/export/AuxHtmlText.h"
#include "render/export/AuxTextPainter.h"
#include "render/export/KvtAuxDev.h"
#include "render/export/KvtAuxPaint.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/LabelFieldValues.h"
#include "render/paint/TextPainter.h"
#include "render/paint/TextPainterBox.h"
#include "style/RenderParams.h"

namespace {
constexpr int kTransparent = 1, kOpaque = 2;
// On this device kind, while its scale flag is 0, the rules for turning texts differ; see the
// angle in DrawLabelText.
constexpr int kSizeModeDevice = 202;

// LOGFONT units at the device's dpi, truncated, kept inside the int range.
LONG DeviceFontUnits(LONG units, int dpi, int divisor) {
  // The product is formed in 64 bits, as a font height from a record could overflow 32 bits once
  // multiplied by the dpi. A height of -16 at 600 dpi gives -100 with divisor 96 and -133 with 72.
  const int64_t v = static_cast<int64_t>(units) * dpi / divisor;
  return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The size and box hold values only when their flags are set. The font's flag travels separately,
// as ReadNoteLook's hasFont.
struct NoteLook {
  KvtFontFaceRecord font{};
  KvtTextSizeRecord size{};
  _TEXTBOXSTYLE box{};
  bool hasSize = false, hasBox = false;
};
}  // namespace

TextPainter& KvtAuxPaint::GetTextPainter() {
  // Made at the first boxed or multi-line text and then kept for later ones.
  if (!m_textPainter) m_textPainter = std::make_unique<TextPainter>();
  return *m_textPainter;
}

double KvtAuxPaint::LayerScale() const {
  // A scale set on the painter goes before the view's. With neither the result is 0, which the
  // callers take as "don't scale".
  if (m_fLayerScale > 0) return m_fLayerScale;
  return m_lookup ? m_lookup->View().LayerScaleDenomi() : 0.0;
}

// Prepares font, size, angle and colour on the device, then takes one of two ways: a boxed or
// multi-line text goes to the text painter, a plain line straight to TextOut. It returns 1 once
// the text has been handed on, and 0 when it was left out.
int KvtAuxPaint::DrawLabelText(const std::u16string& textIn, RenderParams* rp, const AuxLabelText& t, int sizeFix,
                               int rotSwitch, const _FPOINT& pt, int devicePoint) {
  // An HTML label goes out as its plain text; its line breaks make it a multi-line text.
  const std::u16string text = t.html ? HtmlLabelPlainText(textIn) : textIn;
  if (!m_pDev || !t.lf || text.empty()) return 0;
  // Without render parameters the set "System" of the system project is used. If that is missing
  // too, the frame's scale test below is skipped.
  if (!rp) {
    KvtMgr* system = KvtMgr::GetSystemProject();
    rp = system ? system->FindRenderParams(u"System") : nullptr;
  }
  LOGFONTW lf = *t.lf;
  lf.lfQuality = 2;
  const int divisor = m_bLogPointAdj ? 72 : 96;
  lf.lfHeight = DeviceFontUnits(lf.lfHeight, m_nDpi, divisor);
  lf.lfWidth = DeviceFontUnits(lf.lfWidth, m_nDpi, divisor);
  _AUXFONT font;
  m_pDev->MakeFontRecord(lf, font);
  double pitch = 0.0, spacing = 0.0;
  // A size record replaces the font's own size. The pitch is the spacing plus the width, or plus
  // the height when no width is given: W 3 and P 1 give 4, W 0, H 5 and P 1 give 6.
  if (t.size) {
    font.fHeight = t.size->H;
    font.fWidth = t.size->W;
    spacing = t.size->P;
    pitch = spacing + (t.size->W > 0 ? t.size->W : t.size->H);
  } else {
    pitch = lf.lfWidth > 0 ? font.fWidth : font.fHeight;
  }
  m_pDev->SetTextFlag(1);
  const double scale = ScaleDenomi(), layerScale = LayerScale();
  if (!sizeFix && scale > 0 && layerScale > 0) {
    // Height, width, pitch and spacing shrink or grow by one factor, so the text keeps its
    // proportions.
    const double f = layerScale / scale;
    font.fHeight *= f, font.fWidth *= f, pitch *= f, spacing *= f;
  }
  // Sizes and angles come from attribute data: a value that is no number draws nothing.
  if (font.fHeight == 0 || !std::isfinite(font.fHeight) || !std::isfinite(font.fWidth) || !std::isfinite(pitch)) return 0;

  const double rotation = m_view.RotationDeg();
  const double viewPart = m_bRotText && !rotSwitch ? rotation : 0.0;
  // The view's rotation is normally added with m_bRotText on and rotSwitch off; the device kind
  // tested next uses rotSwitch the other way round. For a text at 10 and a view at 30 degrees,
  // with m_bRotText on, rotSwitch off gives 40 and on gives 10. On that device off gives 10 and on
  // gives 40.
  double angle = t.angle + viewPart;
  if (m_pDev->GetDeviceKind() == kSizeModeDevice && !m_pDev->GetScaleFlag())
    angle = rotSwitch ? t.angle + rotation : t.angle;
  // An angle that is no number becomes 0, so the text still appears, only unturned.
  font.fEscapement = std::isfinite(angle) ? angle : 0.0;
  m_pDev->SetFontRecord(font);
  m_pDev->SetTextColor(t.color, &t.cmyk);

  if (t.box && rp) {
    const _PNTPAT* entry = RenderParams::FindTextBox(rp, t.box->nFrameKind, 1);
    // A frame outside its scale range takes the text with it, not just the box.
    if (entry && !IsScaleVisible(&entry->ScaleDispControl)) return 0;
  }
  _FPOINT anchor = pt;
  if (!devicePoint) MapToDevice(pt, anchor);
  // The size field tells whether the style was really filled in. With any other size the box is
  // ignored and the text is drawn without it.
  const bool boxed = t.box && t.box->nSize == sizeof(_TEXTBOXSTYLE);
  if (boxed || text.find(u'\n') != std::u16string::npos) {
    TextPainter* painter = &GetTextPainter();
    // A boxed or multi-line text goes through the text painter: its lines,
    // frame and leader laid out as on the map picture.
    painter->SetDpi(m_nDpi);
    TextAuxArgs ta;
    ta.anchor = anchor;
    ta.text = text;
    ta.font = font;
    ta.pitch = pitch;
    ta.spacing = spacing;
    ta.sizeGiven = t.size ? 1 : 0;
    ta.angle = font.fEscapement;
    ta.align = t.align;
    ta.box = boxed ? t.box : nullptr;
    ta.renderParams = rp;
    // The box follows the layer's scale unless the box itself is of fixed
    // size, as on the map picture: a text that keeps its size does not fix its box.
    ta.boxScale = boxed && !t.box->bFixedSize && scale > 0 && layerScale > 0 ? layerScale / scale : 1.0;
    ta.viewAngle = viewPart;
    ta.fontNo = t.fontNo;
    ta.html = 0;  // the tags are gone already
    ta.extra = t.extra;
    // The painter gets the alignment through ta.align and places the lines itself, so the device
    // must align neutrally meanwhile. The old setting comes back right after.
    const int before = m_pDev->GetTextAlign();
    m_pDev->SetTextAlign(0);
    painter->DrawTextAux(m_pDev, ta);
    m_pDev->SetTextAlign(before);
    return 1;
  }
  m_pDev->SetTextAlign(t.align);
  m_pDev->TextOut(anchor, text, static_cast<int>(text.size()), pitch);
  return 1;
}

// Draws the element's own label. Each property starts from the layer or a default and is replaced
// by the element's field when its role is set and it holds a value. Returns 0 if nothing was
// drawn.
int KvtAuxPaint::DrawElementText(const AuxLabelArgs& a) {
  if (!a.source || !m_pDev) return 0;
  std::u16string text;
  int html = 0;
  if (!a.source->LabelText(a.id, a.pt, a.showId, a.showCoord, a.showZ, a.area, a.length, a.db, a.valueFields,
                             &html, a.separator, 2, text) ||
      text.empty())
    return 0;
  _FIELDROLES none;
  const _FIELDROLES& r = a.roles ? *a.roles : none;
  AuxLabelText t;
  // The font, size and box records are copies in this function, and t only points at them. They
  // must stay in scope until DrawLabelText has returned.
  KvtFontFaceRecord font{};
  t.lf = &a.lfLayer;
  if (const void* v = LabelRecordValue(a.db, r.iFontFace, a.id, kFontFaceSize)) {
    font = ValueRecordAt<KvtFontFaceRecord>(v);
    if (font.Mark) return 0;
    t.lf = &font.Font;
  }
  KvtTextSizeRecord size{};
  if (const void* v = LabelRecordValue(a.db, r.iTextSize, a.id, kTextSizeSize)) {
    size = ValueRecordAt<KvtTextSizeRecord>(v);
    t.size = &size;
  }
  if (r.iRotation >= 0 && a.db) {
    // A calculated rotation may read the view's rotation: on a device that
    // turns texts itself the project sees the view unturned while it is read.
    const bool turn = m_pMgr && a.rotSwitch && m_pDev->GetDeviceKind() == kSizeModeDevice && !m_pDev->GetScaleFlag();
    const double before = m_pMgr ? m_pMgr->GetViewRotation() : 0.0;
    if (turn) m_pMgr->SetViewRotation(-m_view.RotationDeg());
    t.angle = a.db->GetDouble(r.iRotation, a.id);
    // Put back right after the single read, so that other calculated fields see the true rotation
    // again.
    if (turn) m_pMgr->SetViewRotation(before);
  }
  if (r.iMask >= 0 && a.db) {
    // A row without a mask value leaves the device's background mode as it is.
    if (const void* raw = a.db->GetRawValue(r.iMask, a.id, 1, nullptr))
      m_pDev->SetBkMode(*static_cast<const BYTE*>(raw) ? kOpaque : kTransparent);
  }
  t.align = a.devicePoint ? 5 : 0;
  if (r.iTextAlign >= 0 && a.db) t.align = a.db->GetInt(r.iTextAlign, a.id);
  t.color = m_pDev->GetTextColor();
  t.cmyk = KvtAuxDev::RgbToCmyk(t.color);
  if (a.bgColour) {
    t.color = 0xFFFFFF, t.cmyk = 0;
  } else if (r.iColor >= 0 && a.db) {
    KvtDbField* f = nullptr;
    if (const void* raw = a.db->GetRawValue(r.iColor, a.id, 1, &f)) {
      const uint32_t v = RecGet<uint32_t>(raw, 0);
      // The stored value is either CMYK or RGB, depending on the field. The other form is derived,
      // so t always carries a matching pair: for a plain RGB field the low 24 bits are the colour.
      if (f && f->Cmyk) t.color = CmykToRgb(v), t.cmyk = static_cast<int>(v);
      else t.color = v & 0xFFFFFF, t.cmyk = KvtAuxDev::RgbToCmyk(t.color);
    }
  }
  _TEXTBOXSTYLE box{};
  if (const void* v = LabelRecordValue(a.db, r.iTextBox, a.id, kTextBoxSize)) {
    std::memcpy(&box, v, sizeof box);
    t.box = &box;
    if (a.renderParams) {
      const _PNTPAT* entry = RenderParams::FindTextBox(a.renderParams, box.nFrameKind, 1);
      if (entry && !IsScaleVisible(&entry->ScaleDispControl)) return 0;
    }
  }
  t.html = html;
  return DrawLabelText(text, a.renderParams, t, a.sizeFix, a.rotSwitch, a.pt, a.devicePoint);
}

namespace {
// A note's look from its fields (index >= 0), its own values (kFixed) or none.
// False when the note is not to be drawn (hidden font).
bool ReadNoteLook(KvtDb* table, const KvtNoteDef& def, int row, NoteLook& look, bool& hasFont) {
  const int* idx = def.m_nFieldIndex;
  hasFont = false;
  if (idx[KvtNoteDef::kRoleFont] >= 0) {
    if (const void* v = LabelRecordValue(table, idx[KvtNoteDef::kRoleFont], row, kFontFaceSize))
      look.font = ValueRecordAt<KvtFontFaceRecord>(v), hasFont = true;
  } else if (idx[KvtNoteDef::kRoleFont] == KvtNoteDef::kFixed) {
    std::memcpy(&look.font, def.NoteFontFace, sizeof look.font);
    // A fixed font counts only if its leading size matches the record's length, so an unfilled one
    // isn't taken for a font. The fixed size and box are tested likewise.
    hasFont = look.font.Size == kFontFaceSize;
  }
  if (hasFont && look.font.Mark) return false;
  if (idx[KvtNoteDef::kRoleSize] >= 0) {
    if (const void* v = LabelRecordValue(table, idx[KvtNoteDef::kRoleSize], row, kTextSizeSize))
      look.size = ValueRecordAt<KvtTextSizeRecord>(v), look.hasSize = true;
  } else if (idx[KvtNoteDef::kRoleSize] == KvtNoteDef::kFixed && RecGet<int32_t>(def.NoteFontSize, 0) == kTextSizeSize) {
    std::memcpy(&look.size, def.NoteFontSize, sizeof look.size), look.hasSize = true;
  }
  if (idx[KvtNoteDef::kRoleTextBox] >= 0) {
    if (const void* v = LabelRecordValue(table, idx[KvtNoteDef::kRoleTextBox], row, kTextBoxSize))
      std::memcpy(&look.box, v, sizeof look.box), look.hasBox = true;
  } else if (idx[KvtNoteDef::kRoleTextBox] == KvtNoteDef::kFixed &&
             RecGet<int32_t>(def.NoteTextBox, 0) == kTextBoxSize) {
    std::memcpy(&look.box, def.NoteTextBox, sizeof look.box), look.hasBox = true;
  }
  return true;
}
}  // namespace

void KvtAuxPaint::DrawElementLabels(const AuxLabelArgs& a, int attribTexts) {
  // The result isn't tested on purpose of the rules below: an element whose own label is empty or
  // hidden can still have annotation texts and notes.
  DrawElementText(a);
  if (!attribTexts || !a.roles || !a.db || !m_pDev) return;
  const _FIELDROLES& r = *a.roles;
  KvtDb* table = a.db;
  // The device's mode and text colour in force, put back after the
  // annotation texts: a note without a colour of its own takes the colour
  // the element's texts started with, not the last annotation's.
  const int bkMode = m_pDev->GetBkMode();
  const COLORREF textColour = m_pDev->GetTextColor();
  const int textCmyk = m_pDev->GetTextCmyk();
  // At most 32 texts are read, even if the count of roles is higher.
  for (int i = 0; i < std::min(r.nTextAttrib, 32); ++i) {
    const void* v = LabelRecordValue(table, r.iTextAttrib[i], a.id, kTextAttribSize);
    if (!v) continue;
    const KvtTextAttribRecord rec = ValueRecordAt<KvtTextAttribRecord>(v);
    if (!IsScaleVisible(&rec.ScaleCtrl)) continue;
    const KvtDbField* textField = table->GetField(rec.FieldIndex);
    if (!textField || textField->Hide[0]) continue;
    // Several values are joined by the separator, or by line feeds without one. The line feeds
    // then send the text through the text painter.
    const std::u16string text = LabelFieldText(table, rec.FieldIndex, a.id, a.separator ? a.separator : u"\n");
    if (text.empty()) continue;
    if (rec.Font.Size == kFontFaceSize && rec.Font.Mark) return;  // no further texts for the element
    m_pDev->SetBkMode(rec.Mask ? kOpaque : kTransparent);
    AuxLabelText t;
    // Each part of the record is used only when its own size field is right. Otherwise the layer's
    // font applies, and the text has no size record or no box.
    t.lf = rec.Font.Size == kFontFaceSize ? &rec.Font.Font : &a.lfLayer;
    t.size = rec.TextSize.Size == kTextSizeSize ? &rec.TextSize : nullptr;
    t.angle = rec.Rotation;
    t.align = rec.TextAlign;
    t.color = rec.Color & 0xFFFFFF;
    t.cmyk = KvtAuxDev::RgbToCmyk(t.color);
    _TEXTBOXSTYLE box{};
    if (rec.TextBox.Size == kTextBoxSize) std::memcpy(&box, &rec.TextBox, sizeof box), t.box = &box;
    t.html = textField->Html;
    DrawLabelText(text, a.renderParams, t, a.sizeFix, a.rotSwitch, a.pt, a.devicePoint);
  }
  m_pDev->SetBkMode(bkMode);
  m_pDev->SetTextColor(textColour, &textCmyk);

  for (int i = 0; i < std::min(r.nTextAttribB, 32); ++i) {
    const int field = r.iTextAttribB[i];
    const KvtDbField* f = table->GetField(field);
    const KvtNoteDef* def = f ? f->GetNoteDef() : nullptr;
    // A role may name a field that is no note or whose definition is unusable. Such a field is
    // passed over, and the next one is tried.
    if (!f || f->Type != kFtTextAttribB || !def || !def->IsValid()) continue;
    const int* idx = def->m_nFieldIndex;
    // True when the role is read from a column that exists in this table. Fixed and absent roles
    // have negative indexes and fail the first test.
    auto has = [&](int role) { return idx[role] >= 0 && idx[role] < table->GetFieldCount(); };
    if (!IsScaleVisible(&def->NoteScaleCtrl)) continue;
    // A display field holding 0 hides the note for this row. A note without such a field is shown.
    if (has(KvtNoteDef::kRoleDisplay) && !table->GetInt(idx[KvtNoteDef::kRoleDisplay], a.id)) continue;
    const KvtDbField* textField = table->GetField(idx[KvtNoteDef::kRoleText]);
    if (!textField || textField->Hide[0]) continue;
    const std::u16string text = LabelFieldText(table, idx[KvtNoteDef::kRoleText], a.id, nullptr);
    if (text.empty()) continue;
    const int mask = idx[KvtNoteDef::kRoleMask];
    // The mode is set for each note, from its field, its fixed value or the mode kept above, so
    // one note's mask doesn't carry over to the next.
    m_pDev->SetBkMode(has(KvtNoteDef::kRoleMask) ? (table->GetInt(mask, a.id) ? kOpaque : kTransparent)
                      : mask == KvtNoteDef::kFixed ? (def->NoteTextMask ? kOpaque : kTransparent)
                                                   : bkMode);
    // Lives for one turn of the loop, like t, which points into it.
    NoteLook look;
    bool hasFont = false;
    // A hidden font skips this note only, whereas a hidden annotation font above ends the
    // element's texts.
    if (!ReadNoteLook(table, *def, a.id, look, hasFont)) continue;
    AuxLabelText t;
    t.lf = hasFont ? &look.font.Font : &a.lfLayer;
    t.size = look.hasSize ? &look.size : nullptr;
    t.box = look.hasBox ? &look.box : nullptr;
    if (has(KvtNoteDef::kRoleRotation)) t.angle = table->GetDouble(idx[KvtNoteDef::kRoleRotation], a.id);
    else if (idx[KvtNoteDef::kRoleRotation] == KvtNoteDef::kFixed) t.angle = def->NoteRot;
    if (has(KvtNoteDef::kRoleAlign)) t.align = table->GetInt(idx[KvtNoteDef::kRoleAlign], a.id);
    else if (idx[KvtNoteDef::kRoleAlign] == KvtNoteDef::kFixed) t.align = def->NoteTextAlign;
    // The colour flag goes before the note's own colour, as it does for the element's label, and
    // then the CMYK form is 0 as well.
    if (a.bgColour) t.color = 0xFFFFFF;
    else if (has(KvtNoteDef::kRoleColor)) t.color = table->GetColor(idx[KvtNoteDef::kRoleColor], a.id);
    else if (idx[KvtNoteDef::kRoleColor] == KvtNoteDef::kFixed) t.color = static_cast<COLORREF>(def->NoteTextColor);
    else t.color = m_pDev->GetTextColor();
    t.cmyk = a.bgColour ? 0 : KvtAuxDev::RgbToCmyk(t.color);
    t.html = textField->Html;
    DrawLabelText(text, a.renderParams, t, a.sizeFix, a.rotSwitch, a.pt, a.devicePoint);
  }
  m_pDev->SetBkMode(bkMode);
}
