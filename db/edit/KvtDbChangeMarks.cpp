// KvtDb::MarkRecordChanged: after every written cell the table is flagged
// modified, the row's status byte marked, a multi-user row stamped, and the
// owning layer's element (and, when asked, the record's "@TimeStamp@"
// field) given the current time.
#include <ctime>

#include "db/KvtDb.h"
#include "db/KvtDbOwner.h"
#include "db/KvtDbSettings.h"
#include "db/edit/KvtDbEditSteps.h"

namespace {

constexpr int kArcKind = 1;
constexpr int kPolygonKind = 3;
constexpr int kArcTimeKind = 11;

}  // namespace

int KvtDbEditSteps::SuppressChangeMarks(KvtDb& table, int suppress) {
  const int old = table.m_bSuppressMarks;
  table.m_bSuppressMarks = suppress;
  return old;
}

void KvtDbEditSteps::MarkRecordChanged(KvtDb& dbTable, int record) {
  if (dbTable.m_bSuppressMarks) return;
  dbTable.SetModified(TRUE);
  // Counted after SetModified, which resets the count: the changes since the
  // table was last flagged from outside.
  ++dbTable.m_nChangeCount;
  if (dbTable.m_multiUser.Tracks(record)) {
    dbTable.m_multiUser.StampTime(record, KvtDbRecordNow());
    if (dbTable.m_arrStatus.empty()) dbTable.m_arrStatus.assign(static_cast<size_t>(dbTable.m_nCapacity), 0);
    if (BYTE* status = dbTable.StatusAt(record)) *status |= 1;
  }
  if (record < 1) return;
  if (static_cast<size_t>(record) >= dbTable.m_arrStatus.size() && record < dbTable.m_nCapacity)
    dbTable.m_arrStatus.resize(static_cast<size_t>(dbTable.m_nCapacity), 0);
  if (BYTE* status = dbTable.StatusAt(record)) *status |= 1;
  if (!dbTable.m_pLayer) return;
  const int tracking = dbTable.m_pLayer->IsTrackingChanges();
  if (KvtDbGetSettings().noTimeStampDb == 0 || tracking) {
    dbTable.m_pLayer->SetTime(dbTable.m_nKind, record, 0);
    if (dbTable.m_nKind == kArcKind) dbTable.m_pLayer->SetTime(kArcTimeKind, record, 0);
  }
  if (KvtDbGetSettings().noTimeStampDbEx == 0 || (dbTable.m_nKind == kPolygonKind && tracking))
    KvtDbEditSteps::StampRecordTime(dbTable, record);
}

void KvtDbEditSteps::StampRecordTime(KvtDb& table, int record) {
  const int field = table.FindField(u"@TimeStamp@");
  KvtDbField* f = table.GetField(field);
  if (!f || f->GetValueSize() != 8) return;
  if (void* cell = f->GetSlot(record)) RecPut<double>(cell, 0, KvtDb::NowAsOleDate());
}
