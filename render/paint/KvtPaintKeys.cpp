// Render keys of attribute rows, the style entries and GDI objects made
// from them, symbol colours by scale band, label visibility and the choice
// of a label position.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "db/KvtDbFieldDefs.h"
#include "db/KvtDbRenderKey.h"
#include "db/KvtDbValueRecords.h"
#include "draw/StyleGdiPen.h"
#include "render/paint/KvtPaint.h"
#include "style/RenderParams.h"
#include "util/HxWideText.h"

namespace {
// Capacity of the stack arrays that receive the style entries of one key; it is passed to each
// search as its limit.
constexpr int kMaxEntries = 100;

template <class Entry>
Entry* FirstInScale(const PaintView& view, Entry** found, int n) {
  // Several entries may share a key with different scale ranges. The first one visible wins, and
  // if none is, the first found is returned, so null means no entry at all and a result need not
  // be in scale.
  if (n <= 0) return nullptr;
  for (int i = 0; i < n; ++i)
    if (view.IsScaleVisible(&found[i]->ScaleDispControl)) return found[i];
  return found[0];
}
}  // namespace

int KvtPaint::GetRowRenderKey(KvtDb* table, int field, int row, int* key) { return PaintRowRenderKey(table, field, row, key); }

int PaintRenderKeyFloor(KvtDb* table) { return RenderKeyFloorOf(table); }

int PaintRowRenderKey(KvtDb* table, int field, int row, int* key, int floorKeys) {
  return RowRenderKey(table, field, row, key, floorKeys);
}

_POLBRUSH* KvtPaint::FindRowBrush(KvtDb* table, int field, int row, RenderParams* rp) {
  return PaintFindRowBrush(m_view, table, field, row, rp);
}

_POLBRUSH* PaintFindRowBrush(const PaintView& view, KvtDb* table, int field, int row, RenderParams* rp, int floorKeys) {
  int key = 0;
  // A row that yields no render key has no brush; the key is not searched with its initial 0.
  if (!PaintRowRenderKey(table, field, row, &key, floorKeys)) return nullptr;
  return PaintFindKeyBrush(view, key, rp);
}

_POLBRUSH* PaintFindKeyBrush(const PaintView& view, int key, RenderParams* rp) {
  _POLBRUSH* found[kMaxEntries];
  return FirstInScale(view, found, RenderParams::FindPolBrushes(rp, key, found, kMaxEntries));
}

_PNTPAT* KvtPaint::FindRowPntPat(KvtDb* table, int field, int row, RenderParams* rp) {
  return PaintFindRowPntPat(m_view, table, field, row, rp);
}

_PNTPAT* PaintFindRowPntPat(const PaintView& view, KvtDb* table, int field, int row, RenderParams* rp) {
  int key = 0;
  if (!PaintRowRenderKey(table, field, row, &key)) return nullptr;
  return PaintFindKeyPntPat(view, key, rp);
}

_PNTPAT* PaintFindKeyPntPat(const PaintView& view, int key, RenderParams* rp) {
  _PNTPAT* found[kMaxEntries];
  return FirstInScale(view, found, RenderParams::FindPntPats(rp, key, found, kMaxEntries));
}

_ARCPEN* KvtPaint::FindRowPen(KvtDb* table, int field, int row, RenderParams* rp) {
  int key = 0;
  if (!PaintRowRenderKey(table, field, row, &key)) return nullptr;
  _ARCPEN* found[kMaxEntries];
  return FirstInScale(m_view, found, RenderParams::FindArcPens(rp, key, found, kMaxEntries));
}

_ARCPEN* KvtPaint::FindArcPen(int key) const {
  // Looks in the project's own render parameters, not a layer's, and gives null when the project
  // has none.
  return m_session.ProjectRenderParams() ? RenderParams::FindArcPen(m_session.ProjectRenderParams(), key, 1) : nullptr;
}

_POLBRUSH* KvtPaint::FindPolBrush(int key) const {
  return m_session.ProjectRenderParams() ? RenderParams::FindPolBrush(m_session.ProjectRenderParams(), key, 1) : nullptr;
}

int KvtPaint::HoldPenForKey(int key) { return PaintHoldPenForKey(DrawContext(), key); }

int KvtPaint::HoldBrushForKey(int key, int scaledHatch) { return PaintHoldBrushForKey(DrawContext(), key, scaledHatch); }

COLORREF KvtPaint::ResolveSymbolColor(int elementKey, COLORREF color) const {
  return PaintResolveSymbolColor(*this, elementKey, color);
}

// The low part of the result is 0 for no restriction, 1 for out of scale, 3 for in scale and 4 for
// fewer text attributes than number. With annotation set, 0x10 is added when annotation texts
// exist but are out of scale, and 0x30 when one is visible: 0x33 means both label and annotation
// show.
int PaintLabelScaleState(const PaintView& view, const FeatureLabelRow& row, const _FIELDROLES& def, int number,
                         int annotation) {
  if (!row.HasTable()) return 0;
  int state = 0;
  FeatureFieldValue v;
  if (def.iScaleCtrl < 0) {
    // Without a scale field only the count matters: 2 text attributes against number 3 give 4.
    state = def.nTextAttrib < number ? 4 : 0;
  } else if (row.Value(def.iScaleCtrl, FeatureFieldForm::kStored, v) && v.stored && v.size == kScaleCtrlSize) {
    ScaleDispControl sc;
    // Copied out rather than cast, so the stored bytes need no particular alignment.
    std::memcpy(&sc, v.stored, sizeof sc);
    if (sc.Ctrl != 0) state = view.IsScaleVisible(&sc) ? 3 : 1;
  }
  if (!annotation) return state;
  const int n = std::min(def.nTextAttrib, 32);
  for (int i = 0; i < n; ++i) {
    // A value counts as a text attribute record only if its size and the size written in its first
    // four bytes both match; others are passed over.
    if (!row.Value(def.iTextAttrib[i], FeatureFieldForm::kStored, v) || !v.stored || v.size != kTextAttribSize ||
        RecGet<int32_t>(v.stored, 0) != kTextAttribSize)
      continue;
    ScaleDispControl sc;
    std::memcpy(&sc, static_cast<const BYTE*>(v.stored) + offsetof(KvtTextAttribRecord, ScaleCtrl), sizeof sc);
    // A record without scale control shows at every scale, so the remaining fields cannot change
    // the answer.
    if (sc.Ctrl == 0) return state | 0x30;
    // The bits only accumulate: one visible text gives 0x30, even after or before hidden ones that
    // add 0x10.
    state |= view.IsScaleVisible(&sc) ? 0x30 : 0x10;
  }
  return state;
}

// A preferred candidate wins at once. Otherwise a positive refuse gives -1, and without it the
// candidate nearest the mean position is taken, by the sum of x and y distances. For x 0, 2 and 10
// on one line the mean is 4, the distances are 4, 2 and 6, and index 1 is returned. An empty list
// gives 0, the same as the first candidate, so the count must be known to the caller.
int KvtPaint::PickLabelCandidate(const PaintLabelCandidate* c, int count, int refuse) {
  if (!c || count <= 0) return 0;
  for (int i = 0; i < count; ++i)
    if (c[i].preferred) return i;
  if (refuse > 0) return -1;
  double mx = 0, my = 0;
  for (int i = 0; i < count; ++i) mx += c[i].x, my += c[i].y;
  mx /= count, my /= count;
  int best = 0;
  double bestD = 0;
  for (int i = 0; i < count; ++i) {
    const double d = std::fabs(mx - c[i].x) + std::fabs(my - c[i].y);
    // The strict comparison keeps the earlier candidate on a tie.
    if (i == 0 || d < bestD) best = i, bestD = d;
  }
  return best;
}

// Bits 24 to 26 and the sign bit must agree. For values with the sign bit clear that is enough, so
// 5 and 9 match. With it set, bit 28 must agree too, and if that is clear the low 24 bits as well:
// 0x80000005 and 0x80000009 differ, while 0x90000005 and 0x90000009 match.
int KvtPaint::EdgeValueMatch(int32_t a, int32_t b) {
  const uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
  if ((ua & 0x07000000u) != (ub & 0x07000000u) || (a < 0) != (b < 0)) return 0;
  if (a < 0) {
    if ((ua & 0x10000000u) != (ub & 0x10000000u)) return 0;
    if (!(ua & 0x10000000u)) {
      // Shifting up and back drops the flag byte, leaving only the low 24 bits to compare.
      const int32_t la = static_cast<int32_t>(ua << 8) >> 8, lb = static_cast<int32_t>(ub << 8) >> 8;
      if (la != lb) return 0;
    }
  }
  return 1;
}
