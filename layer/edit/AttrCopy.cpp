// Copying one attribute record over the rows of the selected elements.
#include "db/KvtDb.h"
#include "layer/KvtLayer.h"

int KvtLayer::CopyAttrToSelected(int kind, int record) {
  if (kind < KIND_ARC || kind > KIND_PNT) return 0;
  KvtDb* table = GetDb(kind);
  if (!table) return 0;
  int written = 0;
  const int count = GetTableCount(kind);
  for (int i = 1; i <= count; ++i)
    if (IsLive(kind, i, 0) && (GetFlag(kind, i) & ELEM_SELECTED) && table->CopyRecordEx(i, record, 0)) ++written;
  return written;
}
