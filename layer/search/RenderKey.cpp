// Render-key visibility: the style table a layer names for each element
// kind, the fields of the kind's table that carry its render keys, and
// whether a row's render key has a style entry shown at a scale. The
// searches leave out what the map would not draw; the painter takes the
// style tables from here too.
#include <array>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "layer/KvtLayer.h"
#include "layer/KvtLayerServices.h"
#include "layer/search/RenderKey.h"
#include "style/RenderParams.h"
#include "style/StyleRecords.h"

namespace {

// At most this many matching style entries are asked per key.
constexpr int kMaxKeyEntries = 100;

int SubKeySlot(int baseType) {
  switch (baseType) {
    case kFtReal: return 1;
    case kFtColor: return 2;
    case kFtMask: return 3;
    default: return -1;
  }
}

// The sub-key entry of a field: by its base type; a Mask field, whose base
// type in the field type table is Boolean, by its own type.
int SubKeySlotOf(KvtDb& table, int field) {
  const int slot = SubKeySlot(table.GetFieldType(field, 1, 10));
  if (slot >= 0) return slot;
  return table.GetFieldType(field, 0, 10) == kFtMask ? 3 : -1;
}

// 1 when one of the entries shows at the scale; entries is what the style
// table handed back for the key.
template <class E>
int AnyEntryShown(E* const* entries, int n, double scale) {
  if (n <= 0) return 1;
  for (int i = 0; i < n; ++i)
    if (entries[i]->ScaleDispControl.IsVisible(scale)) return 1;
  return 0;
}

}  // namespace

RenderParams* GetRenderParamsIn(const KvtLayer& layer, int kind, KvtMgr* project) {
  if (kind < KIND_ARC || kind > KIND_PNT) return nullptr;
  const std::u16string* title = layer.GetRenderName(kind);
  if (!title || title->empty()) return nullptr;
  return KvtLayerGetServices().FindRenderParams(project, *title);
}

RenderParams* GetRenderParams(const KvtLayer& layer, int kind) {
  return GetRenderParamsIn(layer, kind, layer.GetMgr());
}

int GetRenderKeyFields(const KvtLayer& layer, int kind, int fields[4]) {
  for (int i = 0; i < 4; ++i) fields[i] = -1;
  KvtDb* table = KindToIndex(kind) < 0 ? nullptr : layer.GetDb(kind);
  if (!table) return 0;
  const int n = table->GetFieldCount();
  std::vector<int> mark(static_cast<size_t>(n), 0);
  for (int i = 0; i < n; ++i)
    if (const KvtDbField* f = table->GetField(i)) mark[i] = (f->RenderMainKey ? 1 : 0) | (f->RenderSubKey ? 2 : 0);
  // First pass: the last qualifying field wins.
  for (int i = 0; i < n; ++i) {
    if (mark[i] == 1 && table->GetFieldType(i, 1, 1) == kFtInteger) {
      fields[0] = i;
      mark[i] = 0;
    } else if (mark[i] == 2) {
      const int slot = SubKeySlotOf(*table, i);
      if (slot > 0) {
        fields[slot] = i;
        mark[i] = 0;
      }
    }
  }
  // Second pass: only entries still empty, the first qualifying field wins.
  for (int i = 0; i < n; ++i) {
    if (mark[i] == 0) continue;
    if (mark[i] == 1 && fields[0] < 0 && table->GetFieldType(i, 1, 1) == kFtReal) {
      fields[0] = i;
      mark[i] = 0;
      continue;
    }
    const int slot = SubKeySlotOf(*table, i);
    if (slot > 0 && fields[slot] < 0) {
      fields[slot] = i;
      mark[i] = 0;
    }
  }
  return 1;
}

int RenderKeyPenVisible(KvtDb* table, int row, int field, RenderParams* rp, double scale) {
  if (!(scale > 0) || !rp || field < 0 || !table) return 1;
  std::array<_ARCPEN*, kMaxKeyEntries> pens{};
  const int n = RenderParams::FindArcPens(rp, table->GetInt(field, row), pens.data(), kMaxKeyEntries);
  return AnyEntryShown(pens.data(), n, scale);
}

int RenderKeyPatVisible(KvtDb* table, int row, int field, RenderParams* rp, double scale) {
  if (!(scale > 0) || !rp || field < 0 || !table) return 1;
  std::array<_PNTPAT*, kMaxKeyEntries> pats{};
  const int n = RenderParams::FindPntPats(rp, table->GetInt(field, row), pats.data(), kMaxKeyEntries);
  return AnyEntryShown(pats.data(), n, scale);
}
