// The polygon pass state, its reset, and the render fields of polygon tables.
#include "render/paint/KvtPaintPolState.h"

#include <algorithm>

#include "style/StyleRecords.h"

void PolFillState::Reset() {
  aPts.clear();
  aTypes.clear();
  // Moving the emptied vectors into locals keeps their memory through the assignment of a fresh
  // state, which would otherwise replace them.
  std::vector<POINT> pts;
  std::vector<BYTE> types;
  pts.swap(aPts);
  types.swap(aTypes);
  *this = PolFillState{};
  aPts.swap(pts);
  aTypes.swap(types);
  // This is 0 after the clears, so the next Reserve sizes the arrays again inside the memory kept.
  nCap = static_cast<int>(aPts.size());
}

void PolFillState::Reserve(int count) {
  if (count <= nCap) return;
  // The shortfall is rounded up to whole steps of kGrowBy: with nCap 2000 and count 2001 it is (1
  // + 1999) / 2000 = 1 step, giving 4000.
  const int cap = nCap + ((count - nCap + kGrowBy - 1) / kGrowBy) * kGrowBy;
  aPts.resize(static_cast<size_t>(cap));
  aTypes.resize(static_cast<size_t>(cap));
  nCap = cap;
}

namespace {
bool IsIntegerKeyType(const FeatureFieldInfo& f) {
  return f.type == FeatureFieldType::kNumeric || f.type == FeatureFieldType::kEnum || f.wholeNumber;
}
}  // namespace

void FindPolygonRenderFields(const FeatureLabelRow& table, const std::vector<BYTE>& switches, int out[2]) {
  out[0] = out[1] = -1;
  const int n = std::min(table.Field(-1).fieldCount, static_cast<int>(switches.size()));
  // Fallbacks are gathered in the same pass and used after it, so an integer key wins even when a
  // Real field comes earlier in the table.
  int real = -1, anyColor = -1;
  for (int i = 0; i < n; ++i) {
    const FeatureFieldInfo f = table.Field(i);
    const BYTE sw = switches[static_cast<size_t>(i)];
    if (!f.given || !sw) continue;
    if ((sw & 1) && out[0] < 0 && IsIntegerKeyType(f)) out[0] = i;
    if ((sw & 1) && real < 0 && f.type == FeatureFieldType::kReal) real = i;
    if (f.type == FeatureFieldType::kColour) {
      if ((sw & 2) && out[1] < 0) out[1] = i;
      if (anyColor < 0) anyColor = i;
    }
  }
  if (out[0] < 0) out[0] = real;
  if (out[1] < 0) out[1] = anyColor;
}

bool PolBrushIsPlain(const _POLBRUSH* b) {
  return !b || (b->Range0 == 0 && b->Range1 == 0 && b->Color == 0 && b->ColorTP == 0 && b->Pattern == 0 &&
                b->Mode == 0 && b->Alpha == 0 && b->Alpha2 == 0 && b->ImageSize == 0 && b->AuroraWidth == 0.0f &&
                b->GdiplusFlag == 0 && b->ExBrush == 0);
}
