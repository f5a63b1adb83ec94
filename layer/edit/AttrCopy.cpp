// Copying one attribute record over the rows of the selected elements.
#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/edit/EditSteps.h"

int LayerEditSteps::CopyAttrToSelected(KvtLayer& layer, int kind, int record) {
  if (kind < KIND_ARC || kind > KIND_PNT) return 0;
  KvtDb* table = layer.GetDb(kind);
  if (!table) return 0;
  int written = 0;
  const int count = layer.GetTableCount(kind);
  for (int i = 1; i <= count; ++i)
    if (layer.IsLive(kind, i, 0) && (layer.GetFlag(kind, i) & ELEM_SELECTED) && table->CopyRecordEx(i, record, 0))
      ++written;
  return written;
}
