/*
 * Replaces point labels by one point per character, working out the layout in pixels and placing
 * it on the map. SplitPointLabels gets text boxes through a callback of the same form as
 * MeasureLabelText, so the layout does not depend on one way of measuring. For each label it
 * settles the font, measures the whole text, turns the top edge of the box, and converts its ends
 * from pixels through millimetres and map scale to layer coordinates. The new points are then
 * interpolated between those ends, and the original is deleted last.
 */
#include "layer/ElementText.h"
#include "layer/ops/SplitLabels.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbFieldDefs.h"
#include "db/KvtDbValueRecords.h"
#include "layer/KvtLayer.h"
#include "layer/edit/ChangeLog.h"
#include "layer/edit/EditSteps.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiFont.h"
#include "platform/gdi/GdiObject.h"
#include "platform/text/TextGdi.h"
#include "util/HxProgress.h"
#include "util/HxWideText.h"

namespace {

// One inch is 25.4 mm, so a pixel at 96 DPI is about 0.2646 mm.
constexpr double kMmPerPixel = 25.4 / 96;

// The stored record of a value when it carries its own size first.
template <typename Record>
bool ReadRecord(const void* raw, int32_t size, Record& out) {
  // The record is copied before its size field is tested, so raw must hold at least sizeof(Record)
  // bytes, and out has meaning only when the result is true.
  if (!raw) return false;
  std::memcpy(&out, raw, sizeof out);
  return out.Size == size;
}

}  // namespace

int MeasureLabelText(const LOGFONTW& font, const std::u16string& text, RECT& box) {
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return 0;
  HFONT f = CreateFontIndirectW(&font);
  HGDIOBJ old = f ? SelectObject(dc, f) : nullptr;
  box = RECT{0, 0, 0, 0};
  const int height = f ? DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box, DT_CALCRECT | DT_NOPREFIX) : 0;
  // GDI objects must not be deleted while selected, so the old font goes back into the context
  // before the new one is deleted.
  if (old) SelectObject(dc, old);
  if (f) DeleteObject(f);
  DeleteDC(dc);
  return height > 0 ? 1 : 0;
}

int SplitPointLabels(KvtLayer& layer, const LabelTextMeasure& measure, int options, HxProgress* progress) {
  KvtDb* table = layer.GetDb(KIND_PNT);
  if (!table || !measure) return 0;
  _FIELDROLES roles;
  int values[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  // Exactly one label column.
  if (GetFieldRoles(layer, KIND_PNT, roles, values, 8, 0, nullptr, 0, -1) != 1) return 0;
  const int label = values[0];
  LOGFONTW standard{};
  if (const LayerDisp* disp = std::as_const(layer).GetLayerDisp(KIND_PNT, 0)) standard = disp->Font;
  const double D = layer.GetScaleDenomi();
  // Read once, so points appended beyond it are not visited in this pass. A point holding one
  // character would be passed over by the length test anyway.
  const int count = layer.GetTableCount(KIND_PNT);
  const unsigned mask = progress ? HxProgress::GetStepMask(static_cast<unsigned>(count)) : 0;
  int replaced = 0;
  for (int i = 1; i <= count; ++i) {
    if (progress && (static_cast<unsigned>(i) & mask) == 1 && progress->Step(i, count)) break;
    const _PNT* p = layer.GetPnt(i);
    if (!p || p->Status != 1 || ((options & 1) && !(p->Flag & ELEM_SELECTED))) continue;
    char16_t buffer[256] = {};
    table->GetText(label, i, buffer, 256, 0);
    const std::u16string text(buffer);
    // The characters of the label: a surrogate pair is one character, never
    // cut into two halves that stand for nothing.
    std::vector<std::u16string> chars;
    for (size_t k = 0; k < text.size(); ++k) {
      const size_t units = HxIsPairAt(text, k) ? 2 : 1;
      chars.push_back(text.substr(k, units));
      // Together with the loop's own step this passes both halves of a pair: one found at 3
      // continues at 5.
      k += units - 1;
    }
    const int n = static_cast<int>(chars.size());
    if (n < 2) continue;
    LOGFONTW font = standard;
    KvtFontFaceRecord face{};
    if (roles.iFontFace >= 0 && ReadRecord(table->GetRawValue(roles.iFontFace, i, 0), kFontFaceSize, face))
      font = face.Font;
    double spacing = 0;
    KvtTextSizeRecord size{};
    if (roles.iTextSize >= 0 && ReadRecord(table->GetRawValue(roles.iTextSize, i, 0), kTextSizeSize, size)) {
      // Must follow the face record, whose font would overwrite this height. A negative lfHeight
      // asks GDI for character height instead of cell height; 5 mm gives about -19.
      font.lfHeight = -HxRound(size.H / kMmPerPixel);
      spacing = size.P;
    }
    const double angle = roles.iRotation >= 0 ? table->GetDouble(roles.iRotation, i) * std::numbers::pi / 180 : 0;
    RECT box{0, 0, 0, 0};
    if (!measure(font, text, box)) continue;
    // Spacing is in millimetres and added once per character: 4 characters at 1 mm widen a box of
    // 60 pixels by 15.1, cut to 75.
    if (spacing > 0) box.right = static_cast<LONG>(std::trunc(box.right + spacing / kMmPerPixel * n));
    // Corners (left, top) and (right, top), turned about the origin.
    double cx[2] = {static_cast<double>(box.left), static_cast<double>(box.right)};
    double cy[2] = {static_cast<double>(box.top), static_cast<double>(box.top)};
    if (angle != 0)
      for (int k = 0; k < 2; ++k) {
        // Both old values are kept, since cx[k] is overwritten before cy[k] is computed from it.
        const double x = cx[k], y = cy[k];
        cx[k] = std::trunc(x * std::cos(angle) - y * std::sin(angle));
        cy[k] = std::trunc(x * std::sin(angle) + y * std::cos(angle));
      }
    _FPOINT origin;
    layer.DegToMetric(layer.GetPnt(i)->GetP(), origin, nullptr);
    _FPOINT corner[2];
    for (int k = 0; k < 2; ++k) {
      // Pixels become millimetres on paper, then metres on the ground: 100 pixels at a scale of
      // 1:10000 are 26.46 mm, or 264.6 m. The offset is added in metric coordinates because
      // degrees have no uniform length.
      const _FPOINT m(origin.x + cx[k] * kMmPerPixel * D / 1000, origin.y + cy[k] * kMmPerPixel * D / 1000, 0);
      layer.MetricToDeg(m, corner[k], nullptr);
    }
    for (int j = 0; j < n; ++j) {
      // Dividing by n instead of n - 1 puts each point at the start of its character's share: four
      // characters sit at 0, 0.25, 0.5 and 0.75, and none at the right corner.
      const double f = static_cast<double>(j) / n;
      const _FPOINT at((1 - f) * corner[0].x + f * corner[1].x, (1 - f) * corner[0].y + f * corner[1].y, 0);
      const int made = LayerEditSteps::NewPnt(layer, 1, &at, i);
      if (made <= 0) continue;
      LogPntAdd(layer, made);
      table->SetText(label, made, chars[static_cast<size_t>(j)].c_str());
    }
    // Deleted after the loop because every NewPnt call above is given this point's ID.
    LayerEditSteps::DeletePnt(layer, i);
    ++replaced;
  }
  return replaced;
}
