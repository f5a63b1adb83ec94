// The selection bridge between a layer and its attribute tables: the
// selected elements of a kind as the table's selected records, and back.
#include <vector>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/flags/ElementFlags.h"
#include "layer/search/SelectionTables.h"

int SelectionToDb(KvtLayer& layer, int kind) {
  if (kind == 0) {
    int result = 0;
    for (int k : {KIND_NODE, KIND_ARC, KIND_POL, KIND_PNT}) result |= SelectionToDb(layer, k);
    return result;
  }
  KvtDb* table = layer.GetDb(kind);
  if (!table) return 0;
  table->Refresh(0xFFFF);
  std::vector<int> records;
  if (kind != KIND_MESH) {
    const int count = layer.GetTableCount(kind);
    for (int i = 1; i <= count; ++i)
      if (layer.GetFlag(kind, i) & ELEM_SELECTED) records.push_back(i);
  }
  table->SetSelection(records);
  return 1;
}

int SelectionFromDb(KvtLayer& layer, int kind) {
  KvtDb* table = layer.GetDb(kind);
  if (!table) return 0;
  if (kind == KIND_MESH) return 1;
  ChangeKindFlags(layer, kind, ELEM_SELECTED, 0);
  std::vector<int> records;
  table->GetSelection(records);
  for (int record : records) ChangeFlags(layer, kind, record, 0, ELEM_SELECTED);
  return 1;
}
