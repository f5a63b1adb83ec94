// The drawing context of an element kind and the render fields of a table.
#include "render/paint/TextDrawCtx.h"

#include <algorithm>
#include <cstring>

#include "util/HxCharWidth.h"

namespace {
bool IsKeyType(FeatureFieldType type) {
  return type == FeatureFieldType::kInteger || type == FeatureFieldType::kIntegerZeroForward ||
         type == FeatureFieldType::kNumeric || type == FeatureFieldType::kEnum;
}
bool IsSizeType(FeatureFieldType type) { return type == FeatureFieldType::kReal || type == FeatureFieldType::kNumeric; }
}  // namespace

void FindRenderFields(const FeatureLabelRow& table, const std::vector<BYTE>& flags, int out[6]) {
  for (int i = 0; i < 6; ++i) out[i] = -1;
  // The shorter of the table and the switches bounds both passes, so flags[i] stays in range and a
  // field without a switch byte is ignored.
  const int n = std::min<int>(table.Field(-1).fieldCount, static_cast<int>(flags.size()));
  std::vector<FeatureFieldInfo> fields(static_cast<size_t>(std::max(n, 0)));
  for (int i = 0; i < n; ++i) fields[static_cast<size_t>(i)] = table.Field(i);
  // A Real field becomes the key only as a fallback: with switched Real and Integer fields at 0
  // and 1, the key is 1, not 0.
  int real = -1;
  for (int i = 0; i < n; ++i) {
    const FeatureFieldInfo& f = fields[static_cast<size_t>(i)];
    if (!f.given || !(flags[i] & 1)) continue;
    if (out[kRenderKeyField] < 0 && IsKeyType(f.type)) out[kRenderKeyField] = i;
    if (real < 0 && f.type == FeatureFieldType::kReal) real = i;
  }
  if (out[kRenderKeyField] < 0) out[kRenderKeyField] = real;
  // The bits are tested independently, so a Numeric field with flags 3 can be both the key and the
  // size field.
  for (int i = 0; i < n; ++i) {
    const FeatureFieldInfo& f = fields[static_cast<size_t>(i)];
    if (!f.given || !(flags[i] & 2)) continue;
    int slot = -1;
    if (IsSizeType(f.type)) slot = kRenderSizeField;
    else if (f.type == FeatureFieldType::kRotation) slot = kRenderRotationField;
    else if (f.type == FeatureFieldType::kBool) slot = kRenderBoolField;
    else if (f.type == FeatureFieldType::kColour) slot = kRenderColorField;
    else if (f.type == FeatureFieldType::kTextSize) slot = kRenderTextSizeField;
    // The first field of a kind wins; types without a slot leave the output untouched.
    if (slot >= 0 && out[slot] < 0) out[slot] = i;
  }
}

int TextWidthUnits(const std::u16string& text) {
  int units = 0;
  for (char16_t c : text) units += HxIsFullWidthChar(c) ? 2 : 1;
  return units;
}

// The rows are copied into the context, so setting row.id for an element leaves the caller's rows
// as they were. Without a default pen the pen keeps its own initial values.
TextDrawCtx::TextDrawCtx(RenderParams* rp, const FeatureLabelRow& rows, const _ARCPEN* defaultPen, int bk,
                         int bkColor, int noMark, int extra)
    : pRenderParams(rp), row(rows), hasTable(rows.HasTable()), bBkColor(bkColor), bBk(bk), bNoMark(noMark), nExtra(extra) {
  if (defaultPen) pen = *defaultPen;
}

// The text size index is not taken over here; a caller that needs it reads it from the array
// itself. An absent field stays -1.
void TextDrawCtx::Prepare(const int f[6]) {
  iKey = f[kRenderKeyField];
  iWidth = f[kRenderSizeField];
  iColor = f[kRenderColorField];
  iBool = f[kRenderBoolField];
  iRotation = f[kRenderRotationField];
}

// The ID goes into bytes 0 to 3 of the candidate's spare bytes and the flags into bytes 4 to 7.
// CandidateId and CandidateFlags read the same offsets, so the three must change together; memcpy
// keeps this free of alignment demands.
PaintLabelCandidate TextDrawCtx::Init(int id, const _FPOINT& pos, uint32_t flags, int pilot) {
  PaintLabelCandidate c;
  c.preferred = pilot ? 1 : 0;
  c.x = pos.x, c.y = pos.y;
  std::memcpy(c.other, &id, sizeof id);
  std::memcpy(c.other + 4, &flags, sizeof flags);
  return c;
}

int TextDrawCtx::CandidateId(const PaintLabelCandidate& c) {
  int id;
  std::memcpy(&id, c.other, sizeof id);
  return id;
}

uint32_t TextDrawCtx::CandidateFlags(const PaintLabelCandidate& c) {
  uint32_t f;
  std::memcpy(&f, c.other + 4, sizeof f);
  return f;
}
