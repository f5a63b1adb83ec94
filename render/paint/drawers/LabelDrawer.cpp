// Element labels: whether a label can be seen at all, the element's main
// label text and its annotation texts (TextAttrib and note fields), and the
// label passes of arcs, nodes, points and single polygons.
#include "render/paint/drawers/LabelDrawer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <numbers>
#include <vector>

#include "db/KvtDbColorSyntax.h"
#include "db/KvtDbValueRecords.h"
#include "db/KvtNoteDef.h"
#include "draw/FeatureSource.h"
#include "geom/Outcode.h"
#include "render/paint/KvtPaintElements.h"
#include "render/paint/KvtPaintLabelArgs.h"
#include "render/paint/TextDrawCtx.h"
#include "render/paint/TextPainter.h"
#include "render/paint/drawers/CurvedText.h"
#include "render/paint/drawers/ArcDrawer.h"
#include "render/paint/drawers/ArcPens.h"
#include "style/RenderParams.h"
#include "util/HxNumber.h"
#include "util/HxRecords.h"

namespace {
// Size of the stack arrays that receive value field indices; it is passed along with them as their
// limit.
constexpr int kValueCapacity = 100;

// The arc angle an annotation asks for with -9997, -9998 or -9999, in degrees.
bool ArcAngleOf(const LayerFeatureSource& source, int kind, int id, double& angle) {
  // Any other angle gives mode -1 and stays as it is. The angle is written only on success, so a
  // non-arc element or a failed lookup also leaves it alone.
  const int mode = angle == -9997 ? 0 : angle == -9998 ? 1 : angle == -9999 ? 2 : -1;
  double radians = 0;
  if (mode < 0 || kind != KIND_ARC || !source.ArcAngle(id, &radians, mode)) return false;
  angle = radians * 180 / std::numbers::pi;
  return true;
}

int FontAlpha(const FeatureLabelRow& row) { return row.Setting(u"@FontAlpha@", 0); }

// What an element's main label shows.
FeatureLabelAsk MainLabelAsk(const PaintLabelArgs& a) {
  FeatureLabelAsk ask;
  ask.at = a.pos;
  ask.showId = a.showId != 0, ask.showCoord = a.showCoord != 0, ask.showHeight = a.showZ != 0;
  ask.area = a.area, ask.length = a.length;
  ask.rowFields = true, ask.values = a.values;
  ask.separator = a.separator;
  ask.hideMask = 2;
  return ask;
}
}  // namespace

int PaintIsLabelSizeVisible(const PaintView& view, const PaintSession& session, const _FIELDROLES& def, int keepSize,
                            const LOGFONTW& font) {
  // With a face or size field, or any annotation, text sizes can differ from element to element,
  // so the pass font cannot rule the labels out.
  if (def.iFontFace >= 0 || def.iTextSize >= 0 || def.nTextAttrib > 0 || def.nTextAttribB > 0) return 1;
  // A stored height and scale are held before they become pixels (whole
  // device pixels, then halves away from zero at the view's scale).
  int h = HxDevicePixelsTrunc(static_cast<double>(int64_t{font.lfHeight} * view.Dpi() / 96));
  // Text without a fixed size follows the map scale: 32 pixels at a layer scale of 1:10000 become
  // 16 when the view is at 1:20000.
  if (!keepSize && view.ScaleDenomi() > 0) h = HxDevicePixels(h * view.LayerScaleDenomi() / view.ScaleDenomi());
  // LOGFONT heights may be negative, so the limits are compared with the magnitude.
  const int a = std::abs(h);
  const int minFix = session.SysSettings().minTextFix, maxFix = session.SysSettings().maxTextFix;
  // The lower limit never drops under 3 pixels unless minTextFix switches it off. The upper limit
  // below applies only when it is positive and maxTextFix is off.
  if (!minFix && (a < session.MinTextPx() || a < 3)) return 0;
  if (!maxFix && session.MaxTextPx() > 0 && a > session.MaxTextPx()) return 0;
  return 1;
}

// Starts from the pass's settings and lets the element's own fields override them one by one. An
// arc may leave early through DrawCurvedArcLabel; everything else ends in DrawSymbolText.
int LabelDrawer::DrawMainLabelText(const PaintLabelArgs& a, const FeatureLabelRow& row) {
  if (!m_ctx.session.Layer() || !a.roles) return 0;
  std::u16string text;
  int html = 0;
  if (!row.LabelText(MainLabelAsk(a), text, &html)) return 0;
  const _FIELDROLES& r = *a.roles;
  PaintSymbolText t;
  t.renderParams = a.renderParams;
  t.font = a.font;
  t.alpha = FontAlpha(row);
  t.keepSize = a.keepSize;
  t.html = html;
  if (const void* v = row.Record(r.iFontFace, kFontFaceSize)) {
    KvtFontFaceRecord font = ValueRecordAt<KvtFontFaceRecord>(v), filtered;
    if (m_ctx.session.FilterTextAttr(reinterpret_cast<const BYTE*>(&font), reinterpret_cast<BYTE*>(&filtered)))
      font = filtered;
    // A marked face suppresses the main label altogether; the test uses the record after the
    // session's filter.
    if (font.Mark) return 0;
    t.font = font.Font;
    t.edge = static_cast<int32_t>(font.Color);
    // A zero here keeps the alpha taken from the row's setting.
    if (font.Reserved9[0]) t.alpha = font.Reserved9[0];
  }
  // Declared outside the block because t.size points to it until the text is drawn; box further
  // down is kept the same way.
  KvtTextSizeRecord size;
  if (const void* v = row.Record(r.iTextSize, kTextSizeSize)) {
    size = ValueRecordAt<KvtTextSizeRecord>(v);
    t.size = &size;
  }
  FeatureFieldValue value;
  if (r.iRotation >= 0 && row.Value(r.iRotation, FeatureFieldForm::kNumber, value)) t.angle = value.number;
  // This mode outlasts the call: DrawElementLabel reads it afterwards as the mode that notes
  // without a mask choice use.
  if (r.iMask >= 0 && row.Value(r.iMask, FeatureFieldForm::kStored, value) && value.stored)
    m_ctx.canvas.SetBackgroundMode(*static_cast<const BYTE*>(value.stored) ? OPAQUE : TRANSPARENT);
  // The alignment field, when it yields a value, overrides both of these defaults.
  t.anchorFlags = a.device ? 5 : m_ctx.settings.m_nDefaultTextAlign;
  if (r.iTextAlign >= 0 && row.Value(r.iTextAlign, FeatureFieldForm::kInteger, value))
    t.anchorFlags = static_cast<int>(value.integer);
  // White wins over the colour field. Without either, the canvas colour applies, which
  // BeginLabelPass or LabelPolygon has set from the display settings.
  if (a.white) {
    t.color = 0xFFFFFF;
  } else if (r.iColor >= 0 && row.Value(r.iColor, FeatureFieldForm::kStored, value)) {
    // A value missing or shorter than four bytes counts as 0 rather than being read past its end.
    const uint32_t v = value.stored && value.size >= 4 ? RecGet<uint32_t>(value.stored, 0) : 0;
    t.color = value.cmyk ? CmykToRgb(v) : (v & 0xFFFFFF);
  } else {
    t.color = m_ctx.canvas.TextColour();
  }
  if (a.kind == KIND_ARC && !a.device) {
    // A negative result means the arc is not set up for curved text and the straight label goes
    // on; 0 or more is final, even when nothing was drawn.
    const int curved = DrawCurvedArcLabel(a, row, text, t);
    if (curved >= 0) return curved;
  }
  _TEXTBOXSTYLE box;
  if (const void* v = row.Record(r.iTextBox, kTextBoxSize)) {
    std::memcpy(&box, v, sizeof box);
    t.box = &box;
  }
  // Only a label whose face record gave no edge takes it from the settings. The switch sets the
  // top bit and the colour is merged below it, so a parsed FF0000 gives 80FF0000.
  if (t.edge == 0) {
    if (row.Setting(u"@TextEdge", 0)) t.edge = static_cast<int32_t>(0x80000000u);
    const std::u16string hex = row.SettingText(u"@TextEdgeColor", u"");
    t.edge |= static_cast<int32_t>(HxParseHexW(hex.c_str(), static_cast<int>(hex.size())));
  }
  t.anchor = a.pos;
  t.anchorIsDevice = a.device;
  return DrawSymbolText(text, t);
}

// Lays the text along the arc if the row allows it. Returns -1 to ask for a straight label,
// otherwise the result of the attempt.
int LabelDrawer::DrawCurvedArcLabel(const PaintLabelArgs& a, const FeatureLabelRow& row, const std::u16string& text,
                                    const PaintSymbolText& t) {
  // Curved text is on by default, so a row without this setting passes; the three fields looked up
  // next decide.
  if (!row.Setting(u"曲線注記", 1)) return -1;
  const int spacing = row.FieldNamed(u"字隔"), offset = row.FieldNamed(u"オフセット"),
            side = row.FieldNamed(u"表示位置");
  // Spacing, offset and side must all exist as fields; if one is missing, the label is drawn
  // straight.
  if (spacing < 0 || offset < 0 || side < 0) return -1;
  HxArray<_FPOINT> points;
  m_ctx.session.Source().AppendArcPoints(a.id, points);
  // Returns 0 and not -1, so an arc without a usable line gets no straight label either.
  if (points.GetSize() < 2) return 0;
  LOGFONTW lf = t.font;
  CurvedTextSize sized;
  if (t.size) {  // millimetres; the width is that of a full-width character
    KvtTextSizeRecord size = *t.size, filtered;
    if (m_ctx.session.FilterFont(reinterpret_cast<const BYTE*>(&size), reinterpret_cast<BYTE*>(&filtered)))
      size = filtered;
    const double dpi = m_ctx.view.Dpi();
    // The size is in millimetres: a height of 2.54 at 96 dpi gives -9.6, negative because LOGFONT
    // then takes it as character height without internal leading. The width is halved since
    // LOGFONT expects an average character, about half a full-width one.
    sized.height = HxPixelRange(-size.H / 25.4 * dpi);
    sized.width = HxPixelRange(size.W / 2 / 25.4 * dpi);
    // LOGFONT holds whole pixels only, so the size before truncation travels beside it in sized.
    lf.lfHeight = HxDevicePixelsTrunc(sized.height);
    lf.lfWidth = HxDevicePixelsTrunc(std::abs(sized.width));
  }
  return DrawCurvedText(m_ctx, points.GetData(), static_cast<int>(points.GetSize()), text, lf, t.color, t.angle,
                        row.Number(spacing), row.Number(offset), row.Text(side), t.size ? &sized : nullptr);
}

// Draws the main label first, then the TextAttrib annotations, then the notes, all at the same
// anchor. The result is nonzero if any of the parts reported drawing, except where a marked
// annotation font ends the element early.
int LabelDrawer::DrawElementLabel(const PaintLabelArgs& a, int annotations) {
  // The label's row: the one the pass hands, else the source's row of the element.
  const FeatureLabelRow row = a.row.reader ? a.row : m_ctx.session.Source().LabelRow(a.kind, a.id);
  int result = DrawMainLabelText(a, row);
  if (!annotations || !a.roles) return result;
  const _FIELDROLES& r = *a.roles;
  if (r.nTextAttrib <= 0 && r.nTextAttribB <= 0) return result;
  // Read after the main label, so it includes a mode set by the element's mask field. Each
  // annotation changes the mode, and this value is put back at the end.
  const int bkMode = m_ctx.canvas.BackgroundMode();
  // At most 32 annotations of either sort are drawn, whatever the count says.
  for (int i = 0; i < std::min(r.nTextAttrib, 32); ++i) {
    const void* v = row.Record(r.iTextAttrib[i], kTextAttribSize);
    if (!v) continue;
    const KvtTextAttribRecord rec = ValueRecordAt<KvtTextAttribRecord>(v);
    if (!m_ctx.view.IsScaleVisible(&rec.ScaleCtrl)) continue;
    // The record only names the field that holds the text; the field itself may be absent or
    // barred from printing.
    const FeatureFieldInfo textField = row.Field(rec.FieldIndex);
    if (!textField.given || (m_ctx.session.Printing() && textField.hiddenInPrint)) continue;
    KvtFontFaceRecord font = rec.Font, filtered;
    if (m_ctx.session.FilterTextAttr(reinterpret_cast<const BYTE*>(&font), reinterpret_cast<BYTE*>(&filtered)))
      font = filtered;
    // The size member tells whether the record really carries a face. A marked one ends the whole
    // element, notes included, so the background mode must be restored before leaving.
    if (font.Size == kFontFaceSize && font.Mark) {
      m_ctx.canvas.SetBackgroundMode(bkMode);
      return 0;
    }
    // Without a separator from the pass, several values are stacked on lines of their own.
    const std::u16string text = row.Text(rec.FieldIndex, FeatureFieldForm::kLabelText, a.separator ? a.separator : u"\n");
    if (text.empty()) continue;
    m_ctx.canvas.SetBackgroundMode(rec.Mask ? OPAQUE : TRANSPARENT);
    PaintSymbolText t;
    t.renderParams = a.renderParams;
    t.font = font.Size == kFontFaceSize ? font.Font : a.font;
    t.edge = static_cast<int32_t>(font.Color);
    t.alpha = font.Reserved9[0];
    // Points into rec, which stays alive until this round's drawing is done.
    t.size = rec.TextSize.Size == kTextSizeSize ? &rec.TextSize : nullptr;
    t.keepSize = a.keepSize;
    t.angle = rec.Rotation;
    // Turns one of the special rotation codes into the arc's real angle; ordinary angles pass
    // through.
    ArcAngleOf(m_ctx.session.Source(), a.kind, a.id, t.angle);
    t.anchorFlags = rec.TextAlign;
    t.color = rec.Color & 0xFFFFFF;
    _TEXTBOXSTYLE box;
    if (rec.TextBox.Size == kTextBoxSize) {
      std::memcpy(&box, &rec.TextBox, sizeof box);
      t.box = &box;
    }
    t.anchor = a.pos;
    t.anchorIsDevice = a.device;
    t.html = textField.html;
    result |= DrawSymbolText(text, t);
  }
  // Notes follow the annotations and receive the saved mode, not the one the last annotation left
  // on the canvas.
  for (int i = 0; i < std::min(r.nTextAttribB, 32); ++i) result |= DrawNoteText(a, row, r.iTextAttribB[i], bkMode);
  m_ctx.canvas.SetBackgroundMode(bkMode);
  return result;
}

// Each property of a note has a role index that selects its source: a field of the row, the fixed
// value in the definition when the index is kFixed, or else a default. Text and display have no
// fixed form here.
int LabelDrawer::DrawNoteText(const PaintLabelArgs& a, const FeatureLabelRow& row, int field, int bkMode) {
  const KvtNoteDef* def = row.Field(field).note;
  if (!def) return 0;
  const int* idx = def->m_nFieldIndex;
  // True only for a role bound to a field this row really has; the kFixed branches are tried after
  // it fails.
  auto has = [&](int role) { return idx[role] >= 0 && row.Field(idx[role]).given; };
  // A display field holding 0 hides the note; without such a field the note shows.
  if (has(KvtNoteDef::kRoleDisplay) && !row.Integer(idx[KvtNoteDef::kRoleDisplay])) return 0;
  ScaleDispControl sc;
  bool scaled = false;
  if (has(KvtNoteDef::kRoleScale)) {
    FeatureFieldValue v;
    // The size must match exactly before the raw bytes are copied. On a mismatch scaled stays
    // false and the note is shown at every scale.
    if (row.Value(idx[KvtNoteDef::kRoleScale], FeatureFieldForm::kStored, v) && v.stored && v.size == kScaleCtrlSize)
      std::memcpy(&sc, v.stored, sizeof sc), scaled = true;
  } else if (idx[KvtNoteDef::kRoleScale] == KvtNoteDef::kFixed) {
    sc = def->NoteScaleCtrl, scaled = true;
  }
  // A control with Ctrl 0 sets no limits, so its range is not even asked.
  if (scaled && sc.Ctrl != 0 && !sc.IsVisible(m_ctx.view.ScaleDenomiView())) return 0;
  const FeatureFieldInfo textField = row.Field(idx[KvtNoteDef::kRoleText]);
  if (!textField.given || (m_ctx.session.Printing() && textField.hiddenInPrint)) return 0;
  const std::u16string text = row.Text(idx[KvtNoteDef::kRoleText], FeatureFieldForm::kLabelText);
  if (text.empty()) return 0;
  PaintSymbolText t;
  t.renderParams = a.renderParams;
  t.keepSize = a.keepSize;
  t.font = a.font;
  t.alpha = FontAlpha(row);
  const int mask = idx[KvtNoteDef::kRoleMask];
  // Set for every note, since the previous note may have left another mode; the last choice is the
  // mode of the element.
  m_ctx.canvas.SetBackgroundMode(has(KvtNoteDef::kRoleMask) ? (row.Integer(mask) ? OPAQUE : TRANSPARENT)
                   : mask == KvtNoteDef::kFixed ? (def->NoteTextMask ? OPAQUE : TRANSPARENT)
                                                : bkMode);
  KvtFontFaceRecord font{};
  bool haveFont = false;
  if (has(KvtNoteDef::kRoleFont)) {
    if (const void* v = row.Record(idx[KvtNoteDef::kRoleFont], kFontFaceSize))
      font = ValueRecordAt<KvtFontFaceRecord>(v), haveFont = true;
  } else if (idx[KvtNoteDef::kRoleFont] == KvtNoteDef::kFixed) {
    std::memcpy(&font, def->NoteFontFace, sizeof font), haveFont = font.Size == kFontFaceSize;
  }
  // Without a valid face the note keeps the pass font and the row's alpha, and the marked test is
  // skipped.
  if (haveFont) {
    KvtFontFaceRecord filtered;
    if (m_ctx.session.FilterTextAttr(reinterpret_cast<const BYTE*>(&font), reinterpret_cast<BYTE*>(&filtered)))
      font = filtered;
    if (font.Mark) return 0;
    t.font = font.Font, t.edge = static_cast<int32_t>(font.Color);
    if (font.Reserved9[0]) t.alpha = font.Reserved9[0];
  }
  // Kept at function level because t.size refers to it in the final call.
  KvtTextSizeRecord size;
  if (has(KvtNoteDef::kRoleSize)) {
    if (const void* v = row.Record(idx[KvtNoteDef::kRoleSize], kTextSizeSize))
      size = ValueRecordAt<KvtTextSizeRecord>(v), t.size = &size;
  } else if (idx[KvtNoteDef::kRoleSize] == KvtNoteDef::kFixed &&
             RecGet<int32_t>(def->NoteFontSize, 0) == kTextSizeSize) {
    std::memcpy(&size, def->NoteFontSize, sizeof size), t.size = &size;
  }
  if (has(KvtNoteDef::kRoleRotation)) t.angle = row.Number(idx[KvtNoteDef::kRoleRotation]);
  else if (idx[KvtNoteDef::kRoleRotation] == KvtNoteDef::kFixed) t.angle = def->NoteRot;
  // Runs after both sources of the rotation, so a special code works from a field and from the
  // definition alike.
  ArcAngleOf(m_ctx.session.Source(), a.kind, a.id, t.angle);
  t.anchorFlags = m_ctx.settings.m_nDefaultTextAlign;
  if (has(KvtNoteDef::kRoleAlign)) t.anchorFlags = static_cast<int>(row.Integer(idx[KvtNoteDef::kRoleAlign]));
  else if (idx[KvtNoteDef::kRoleAlign] == KvtNoteDef::kFixed) t.anchorFlags = def->NoteTextAlign;
  FeatureFieldValue colour;
  // Same precedence as the main label, with the fixed colour added. A field whose colour cannot be
  // read drops through to the choices below.
  if (a.white) t.color = 0xFFFFFF;
  else if (has(KvtNoteDef::kRoleColor) && row.Value(idx[KvtNoteDef::kRoleColor], FeatureFieldForm::kColour, colour))
    t.color = static_cast<COLORREF>(colour.integer);
  else if (idx[KvtNoteDef::kRoleColor] == KvtNoteDef::kFixed) t.color = static_cast<COLORREF>(def->NoteTextColor);
  else t.color = m_ctx.canvas.TextColour();
  _TEXTBOXSTYLE box;
  if (has(KvtNoteDef::kRoleTextBox)) {
    if (const void* v = row.Record(idx[KvtNoteDef::kRoleTextBox], kTextBoxSize))
      std::memcpy(&box, v, sizeof box), t.box = &box;
  } else if (idx[KvtNoteDef::kRoleTextBox] == KvtNoteDef::kFixed &&
             RecGet<int32_t>(def->NoteTextBox, 0) == kTextBoxSize) {
    std::memcpy(&box, def->NoteTextBox, sizeof box), t.box = &box;
  }
  // With neither a field nor a fixed value, t keeps its initial line spacing.
  if (has(KvtNoteDef::kRoleLineSpacing)) t.lineSpacing = row.Number(idx[KvtNoteDef::kRoleLineSpacing]);
  else if (idx[KvtNoteDef::kRoleLineSpacing] == KvtNoteDef::kFixed) t.lineSpacing = def->m_fLineSpacing;
  t.anchor = a.pos;
  t.anchorIsDevice = a.device;
  t.html = textField.html;
  return DrawSymbolText(text, t);
}

// Fills in what is common to the pass, overwriting those members of a. Callers set only what
// belongs to the element, such as position, values, roles and row.
int LabelDrawer::LabelElement(const PaintKindSetup& k, PaintLabelArgs& a, int annotations) {
  a.kind = k.kind;
  a.separator = LabelSeparator(k);
  a.font = k.disp->Font;
  a.keepSize = k.disp->SizeFix;
  a.renderParams = k.rp;
  return DrawElementLabel(a, annotations);
}

const char16_t* LabelDrawer::LabelSeparator(const PaintKindSetup& k) const {
  // Null does not mean that values are run together: DrawElementLabel then uses a line break for
  // annotations.
  return k.disp->Horzontal ? m_ctx.session.Separator().c_str() : nullptr;
}

// Label passes -----------------------------------------------------------------------------------

void LabelDrawer::BeginLabelPass(const PaintKindSetup& k) {
  // This colour is the fallback for every label without a colour of its own, so it must be set
  // before the first element.
  m_ctx.canvas.SetTextColour(static_cast<COLORREF>(k.disp->FontColor) & 0xFFFFFF);
  m_ctx.canvas.SetBackgroundMode(TRANSPARENT);
  // The point and arc passes remove this clip with ClearClip when they end.
  if (m_ctx.session.HasTextClip() && m_ctx.session.GetTextPainter())
    m_ctx.session.GetTextPainter()->SetClipRect(m_ctx.session.TextClipRect());
}

namespace {
// The union an element belongs to when unions are labelled once: its ID
// (0: none) and whether the element is the union's pilot.
int UnionOf(const LayerFeatureSource& source, bool once, int kind, int id, int& pilot) {
  // Cleared first so that callers get a defined value even when unions are not labelled once. The
  // 0 returned then sends the element straight to LabelElement.
  pilot = 0;
  return once ? source.UnionOf(kind, id, &pilot) : 0;
}

void ValueColumns(int count, const int* in, std::vector<int>& out) {
  // Appends -1 as the end mark: two fields 4 and 7 become 4, 7, -1. A negative count yields just
  // the mark.
  out.assign(in, in + std::max(0, count));
  out.push_back(-1);
}

// The label of a union member, kept until every element has been met.
struct UnionMemberLabel {
  PaintLabelArgs args;
  // The number is copied because args.length points to a variable of the loop round, gone by the
  // time unions are labelled. The roles and values in args belong to the pass itself and still
  // exist then.
  double length = 0;
  bool hasLength = false;
};
}  // namespace

// Both lists of a union grow together in KeepUnionLabel, so an index into one fits the other.
// Adding to only one would label the wrong member.
struct PaintUnionLabels {
  std::map<int, std::vector<PaintLabelCandidate>> candidates;  // device points, by union ID
  std::map<int, std::vector<UnionMemberLabel>> labels;         // in the same order
};

namespace {

void KeepUnionLabel(const PaintView& view, PaintUnionLabels& u, int unionId, int pilot, uint32_t flags,
                    const PaintLabelArgs& a, const double* length) {
  _FPOINT device;
  // Candidates are compared in device points, while the stored arguments keep the map position for
  // drawing.
  view.MapToViewF(a.pos, device);
  u.candidates[unionId].push_back(TextDrawCtx::Init(a.id, device, flags, pilot));
  UnionMemberLabel m;
  m.args = a;
  m.hasLength = length != nullptr;
  m.length = length ? *length : 0;
  u.labels[unionId].push_back(m);
}
}  // namespace

// Each union once, after the other elements: the member PickLabelCandidate
// picks (none when the union's pilot offered no label).
void LabelDrawer::LabelUnionsOnce(const PaintKindSetup& k, PaintUnionLabels& u) {
  for (auto& [id, list] : u.candidates) {
    if (m_ctx.host.IsCancelled()) return;
    // A union the source no longer finds is skipped, and with it the labels of its members.
    const _UNION* un = m_ctx.session.Source().Union(k.kind, id, 0);
    if (!un || list.empty()) continue;
    const int pick = KvtPaint::PickLabelCandidate(list.data(), static_cast<int>(list.size()), un->Pilot);
    if (pick < 0) continue;
    UnionMemberLabel& m = u.labels[id][static_cast<size_t>(pick)];
    // Redirects the pointer to the kept copy of the length, which lives in u until this function
    // ends.
    m.args.length = m.hasLength ? &m.length : nullptr;
    LabelElement(k, m.args, 1);
  }
}

// Settles from the settings whether any label can appear, then walks the points in the view.
// Labels are drawn at once, except for members of unions labelled once, which wait until the walk
// is over.
void LabelDrawer::DrawPointLabels(const PaintKindSetup& k) {
  _FIELDROLES roles;
  int raw[kValueCapacity];
  const int nValues = m_ctx.host.GetFieldRoles(m_ctx.session.Layer(), k.kind, roles, raw, kValueCapacity, k.bk);
  const BYTE* at = k.disp->LDAttrib;
  const int showId = at[7] != 0, showCoord = at[0] != 0, showZ = at[1] != 0;
  // Nothing to write for any point, so the walk is saved.
  if (!showId && !showCoord && !showZ && nValues <= 0 && roles.nTextAttrib <= 0 && roles.nTextAttribB <= 0) return;
  // The size test can end the pass only when field values are all there is to show; ID,
  // coordinates, height and annotations keep it going.
  if (!PaintIsLabelSizeVisible(m_ctx.view, m_ctx.session, roles, k.disp->SizeFix, k.disp->Font) && !showId &&
      !showCoord && !showZ && roles.nTextAttrib <= 0 && roles.nTextAttribB <= 0)
    return;
  std::vector<int> values;
  ValueColumns(nValues, raw, values);
  // Waiting for unions takes the setting, a display mode with unions switched on and at least one
  // union of this kind.
  const bool once =
      at[6] && m_ctx.session.DispMode() && m_ctx.session.DispMode()->Union && m_ctx.session.Source().AnyUnion(k.kind);
  PaintUnionLabels unions;
  BeginLabelPass(k);
  // The points come with their rows: a label's text is asked of its row
  // when it is drawn.
  for (PaintPointWalk walk(m_ctx.session.Source(), k.kind, m_ctx.view.MapClip(), true);
       const PaintPoint* p = walk.Next();) {
    if (PaintPollCancel(m_ctx, walk.Visited())) break;
    const int id = p->id;
    const FeatureLabelRow& row = p->feature->labelRow;
    const int v = PaintLabelScaleState(m_ctx.view, row, roles, nValues, 1);
    // State 0x01 is skipped and 0x02 goes on; a state with no bit of 0x33 is decided by the
    // symbol's style in the next test.
    if ((v & 0x33) ? !(v & 0x26) : false) continue;
    if (!(v & 0x33)) {
      PaintPointStyle st;
      if (!PaintPointSymbolStyle(m_ctx.view, k, id, st)) continue;
    }
    int pilot;
    const int u = UnionOf(m_ctx.session.Source(), once, k.kind, id, pilot);
    const PaintCanvas::GroupScope item(m_ctx.canvas, PaintCanvas::Group::Element(m_ctx.session.Source(), k.kind, id));
    PaintLabelArgs a;
    a.id = id, a.pos = p->pos;
    a.showId = showId, a.showCoord = showCoord, a.showZ = showZ;
    a.values = nValues > 0 ? values.data() : nullptr;
    // The address of a local, valid for the kept union labels too because they are drawn before
    // this function returns.
    a.roles = &roles;
    a.white = (p->flags & 0x10000000) != 0;
    a.row = row;
    if (u > 0) KeepUnionLabel(m_ctx.view, unions, u, pilot, p->flags, a, nullptr);
    else LabelElement(k, a, 1);
  }
  // Cancelling leaves the loop by break, so this check is needed to keep a partial set of members
  // from being labelled.
  if (once && !m_ctx.host.IsCancelled()) LabelUnionsOnce(k, unions);
  if (m_ctx.session.GetTextPainter()) m_ctx.session.GetTextPainter()->ClearClip();
}

// Same plan as the point pass, but a label point must first be found on or near the arc, and the
// arc's pen decides visibility where the row does not.
void LabelDrawer::DrawArcLabels(const PaintKindSetup& k, TextDrawCtx& ctx) {
  _FIELDROLES roles;
  int raw[kValueCapacity];
  const int nValues = m_ctx.host.GetFieldRoles(m_ctx.session.Layer(), KIND_ARC, roles, raw, kValueCapacity, k.bk);
  const BYTE* at = k.disp->LDAttrib;
  // Vertex texts have a pass of their own and come before the early return, which does not look at
  // these two settings.
  if (at[0] || at[1]) DrawArcVertexTexts(k, ctx);
  if (!at[7] && !at[2] && nValues <= 0 && roles.nTextAttrib <= 0 && roles.nTextAttribB <= 0) return;
  std::vector<int> values;
  ValueColumns(nValues, raw, values);
  const bool once =
      at[6] && m_ctx.session.DispMode() && m_ctx.session.DispMode()->Union && m_ctx.session.Source().AnyUnion(KIND_ARC);
  PaintUnionLabels unions;
  BeginLabelPass(k);
  // One buffer of the largest size serves every arc; SelectArcPens fills it anew.
  std::vector<_ARCPEN> pens(ArcPenDrawer::kMaxPens);
  // A label shows only at a point inside the view: a point of the arc
  // (the middle of a segment the view meets, or the arc's own middle),
  // inside its box, so only the arcs whose boxes meet the view. A stored
  // label point may lie off the arc (kept from before an edit): with those
  // every arc is asked.
  FeatureCursor arcs = m_ctx.session.Source().Features(
      KIND_ARC, at[4] ? FeatureBoxEverywhere() : m_ctx.view.MapClip(),
      kFeatureGeometry | kFeatureLabelText | FeatureStyleKeyField(ArcPenDrawer::StyleKeyField(ctx)));
  for (int visited = 1; const FeatureView* f = arcs.Next(); ++visited) {
    if (PaintPollCancel(m_ctx, visited)) break;
    const int id = f->id;
    if (f->pointCount < 2) continue;
    const PaintCanvas::GroupScope item(m_ctx.canvas, PaintCanvas::Group::Element(m_ctx.session.Source(), KIND_ARC, id));
    // Must come before SelectArcPens, which chooses the pens from this context.
    ctx.SetElement(id, f->flags);
    const int v = PaintLabelScaleState(m_ctx.view, f->labelRow, roles, nValues, 1);
    if (v & 0x33) {
      if (!(v & 0x26)) continue;
    } else {
      ArcPenDrawer(m_ctx).SelectArcPens(pens.data(), ctx, f->style, nullptr);
      // The first pen's scale range stands for the whole arc.
      if (!m_ctx.view.IsScaleVisible(&pens[0].ScaleDispControl)) continue;
    }
    _FPOINT pos;
    // With stored label points, only a return of 1 counts as found; otherwise a segment midpoint
    // is worked out against the view.
    if (at[4] ? m_ctx.session.Source().ArcLabelPoint(id, &pos, nullptr, nullptr, 0) != 1
              : !ArcDrawer::MidSegmentPoint(ArcDrawer::ArcOf(*f), m_ctx.view.MapClip(), pos))
      continue;
    // A nonzero outcode means outside the view. This matters most for stored points, since that
    // query takes arcs from everywhere.
    if (PointOutcode(pos, m_ctx.view.MapClip())) continue;
    // Arcs the layers share are known by their vertices.
    if (PaintSkipSharedArc(m_ctx, id, ArcDrawer::ArcOf(*f), PaintSharedArcs::kLabelled)) continue;
    // Local to the round; KeepUnionLabel copies its value for labels drawn later.
    double length = 0;
    const bool hasLength = at[2] && m_ctx.session.Source().ArcLength(id, length);
    int pilot;
    const int u = UnionOf(m_ctx.session.Source(), once, KIND_ARC, id, pilot);
    PaintLabelArgs a;
    a.id = id, a.pos = pos;
    a.showId = at[7] != 0;
    a.length = hasLength ? &length : nullptr;
    a.values = nValues > 0 ? values.data() : nullptr;
    a.roles = &roles;
    a.white = (f->flags & 0x10000000) != 0;
    a.row = f->labelRow;
    if (u > 0) KeepUnionLabel(m_ctx.view, unions, u, pilot, f->flags, a, a.length);
    else LabelElement(k, a, 1);
  }
  if (once && !m_ctx.host.IsCancelled()) LabelUnionsOnce(k, unions);
  if (m_ctx.session.GetTextPainter()) m_ctx.session.GetTextPainter()->ClearClip();
}

// Writes coordinates and heights at each visible vertex directly on the canvas, without
// annotations, union handling or the text painter's clip.
void LabelDrawer::DrawArcVertexTexts(const PaintKindSetup& k, TextDrawCtx& ctx) {
  const BYTE* at = k.disp->LDAttrib;
  LOGFONTW lf = k.disp->Font;
  // Scales the height to the device and rounds half away from zero: 14 at 120 dpi is 17.5, and
  // subtracting 0.5 before truncation gives -18.
  lf.lfHeight = static_cast<int>(-(std::abs(lf.lfHeight) * m_ctx.view.Dpi() / 96.0) - 0.5);
  // Width 0 lets Windows choose the one that suits the height.
  lf.lfWidth = 0;
  const COLORREF colour = static_cast<COLORREF>(k.disp->FontColor) & 0xFFFFFF;
  m_ctx.canvas.SetBackgroundMode(TRANSPARENT);
  std::vector<_ARCPEN> pens(ArcPenDrawer::kMaxPens);
  std::u16string text;
  FeatureLabelAsk ask;
  ask.showCoord = at[0] != 0, ask.showHeight = at[1] != 0;
  ask.separator = u" ";
  // Only the vertices inside the view show: the arcs whose boxes meet it.
  FeatureCursor arcs = m_ctx.session.Source().Features(
      KIND_ARC, m_ctx.view.MapClip(),
      kFeatureGeometry | kFeatureLabelText | FeatureStyleKeyField(ArcPenDrawer::StyleKeyField(ctx)));
  for (int visited = 1; const FeatureView* f = arcs.Next(); ++visited) {
    if (PaintPollCancel(m_ctx, visited)) break;
    const int id = f->id;
    if (!f->points) continue;
    const PaintCanvas::GroupScope item(m_ctx.canvas, PaintCanvas::Group::Element(m_ctx.session.Source(), KIND_ARC, id));
    ctx.SetElement(id, f->flags);
    ArcPenDrawer(m_ctx).SelectArcPens(pens.data(), ctx, f->style, nullptr);
    if (!m_ctx.view.IsScaleVisible(&pens[0].ScaleDispControl)) continue;
    for (int i = 0; i < f->pointCount; ++i) {
      const _FPOINT& vertex = f->points[i];
      // An arc that meets the view may still have vertices outside it, so each one is tested.
      if (PointOutcode(vertex, m_ctx.view.MapClip())) continue;
      ask.at = vertex;
      if (!f->labelRow.LabelText(ask, text, nullptr)) continue;
      int x, y;
      // The text starts at the vertex, with its baseline on it.
      m_ctx.view.MapToView(vertex, &x, &y);
      m_ctx.canvas.DrawAlignedTextRun(FaceOf(lf), colour,
                                      CanvasTextAnchor{CanvasTextAnchor::kLeft, CanvasTextAnchor::kBaseline}, x, y, text);
    }
  }
}

// Labels one polygon at a position the caller has chosen. It looks up the roles on every call and
// leaves scale, view and union checks aside.
int LabelDrawer::LabelPolygon(const PaintKindSetup& k, const FeatureView& polygon, const _FPOINT& mapPos) {
  const int polId = polygon.id;
  _FIELDROLES roles;
  int raw[kValueCapacity];
  const int nValues = m_ctx.host.GetFieldRoles(m_ctx.session.Layer(), KIND_POL, roles, raw, kValueCapacity, k.bk);
  std::vector<int> values;
  ValueColumns(nValues, raw, values);
  const BYTE* at = k.disp->LDAttrib;
  // Area (less the children) and perimeter, each when asked for and known.
  double area = 0, perimeter = 0;
  // For polygons the first two settings mean area and perimeter, not coordinates and height as for
  // points. A failed lookup or a value of 0 leaves the item out of the label.
  const bool hasArea = at[0] && m_ctx.session.Source().PolygonArea(polId, area, 1, 0) && area > 0;
  const bool hasPerimeter = at[1] && m_ctx.session.Source().PolygonPerimeter(polId, perimeter) && perimeter > 0;
  PaintLabelArgs a;
  a.id = polId, a.pos = mapPos;
  a.showId = at[7] != 0;
  a.area = hasArea ? &area : nullptr;
  a.length = hasPerimeter ? &perimeter : nullptr;
  a.values = nValues > 0 ? values.data() : nullptr;
  a.roles = &roles;
  a.white = (polygon.flags & 0x10000000) != 0;
  a.row = polygon.labelRow;
  // No BeginLabelPass runs here, so the fallback text colour is set for each polygon.
  m_ctx.canvas.SetTextColour(static_cast<COLORREF>(k.disp->FontColor) & 0xFFFFFF);
  return LabelElement(k, a, 1);
}
