// KvtDb::MarkRecordChanged: after every written cell the table is flagged
// modified, the row's status byte marked, a multi-user row stamped, and the
// owning layer's element (and, when asked, the record's "@TimeStamp@"
// field) given the current time.
#include <ctime>

#include "db/KvtDb.h"
#include "db/KvtDbOwner.h"
#include "db/KvtDbRecordStore.h"
#include "db/KvtDbSettings.h"
#include "db/edit/KvtDbChangeMarks.h"

namespace {

constexpr int kArcKind = 1;
constexpr int kPolygonKind = 3;
constexpr int kArcTimeKind = 11;

}  // namespace

int SuppressChangeMarks(KvtDb& table, int suppress) {
  const int old = RecordStore(table).suppressMarks;
  RecordStore(table).suppressMarks = suppress;
  return old;
}

void MarkRecordChanged(KvtDb& dbTable, int record) {
  if (RecordStore(dbTable).suppressMarks) return;
  dbTable.SetModified(TRUE);
  // Counted after SetModified, which resets the count: the changes since the
  // table was last flagged from outside.
  ++RecordStore(dbTable).changeCount;
  if (RecordStore(dbTable).multiUser.Tracks(record)) {
    RecordStore(dbTable).multiUser.StampTime(record, KvtDbRecordNow());
    if (RecordStore(dbTable).status.empty())
      RecordStore(dbTable).status.assign(static_cast<size_t>(RecordStore(dbTable).capacity), 0);
    if (BYTE* status = RecordStore(dbTable).StatusAt(record)) *status |= 1;
  }
  if (record < 1) return;
  if (static_cast<size_t>(record) >= RecordStore(dbTable).status.size() && record < RecordStore(dbTable).capacity)
    RecordStore(dbTable).status.resize(static_cast<size_t>(RecordStore(dbTable).capacity), 0);
  if (BYTE* status = RecordStore(dbTable).StatusAt(record)) *status |= 1;
  if (!RecordStore(dbTable).owner) return;
  const int tracking = RecordStore(dbTable).owner->IsTrackingChanges();
  if (KvtDbGetSettings().noTimeStampDb == 0 || tracking) {
    RecordStore(dbTable).owner->SetTime(RecordStore(dbTable).kind, record, 0);
    if (RecordStore(dbTable).kind == kArcKind) RecordStore(dbTable).owner->SetTime(kArcTimeKind, record, 0);
  }
  if (KvtDbGetSettings().noTimeStampDbEx == 0 || (RecordStore(dbTable).kind == kPolygonKind && tracking))
    StampRecordTime(dbTable, record);
}

void StampRecordTime(KvtDb& table, int record) {
  const int field = table.FindField(u"@TimeStamp@");
  KvtDbField* f = table.GetField(field);
  if (!f || f->GetValueSize() != 8) return;
  if (void* cell = f->GetSlot(record)) RecPut<double>(cell, 0, KvtDb::NowAsOleDate());
}
