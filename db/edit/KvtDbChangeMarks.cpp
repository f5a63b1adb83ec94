// KvtDb::MarkRecordChanged: after every written cell the table is flagged
// modified, the row's status byte marked, a multi-user row stamped, and the
// owning layer's element (and, when asked, the record's "@TimeStamp@"
// field) given the current time.
#include <ctime>

#include "db/KvtDb.h"
#include "db/KvtDbOwner.h"
#include "db/KvtDbSettings.h"

namespace {

constexpr int kArcKind = 1;
constexpr int kPolygonKind = 3;
constexpr int kArcTimeKind = 11;

}  // namespace

int KvtDb::SuppressChangeMarks(int suppress) {
  const int old = m_bSuppressMarks;
  m_bSuppressMarks = suppress;
  return old;
}

void KvtDb::MarkRecordChanged(int record) {
  if (m_bSuppressMarks) return;
  SetModified(TRUE);
  // Counted after SetModified, which resets the count: the changes since the
  // table was last flagged from outside.
  ++m_nChangeCount;
  if (m_multiUser.Tracks(record)) {
    m_multiUser.StampTime(record, KvtDbRecordNow());
    if (m_arrStatus.empty()) m_arrStatus.assign(static_cast<size_t>(m_nCapacity), 0);
    if (BYTE* status = StatusAt(record)) *status |= 1;
  }
  if (record < 1) return;
  if (static_cast<size_t>(record) >= m_arrStatus.size() && record < m_nCapacity)
    m_arrStatus.resize(static_cast<size_t>(m_nCapacity), 0);
  if (BYTE* status = StatusAt(record)) *status |= 1;
  if (!m_pLayer) return;
  const int tracking = m_pLayer->IsTrackingChanges();
  if (KvtDbGetSettings().noTimeStampDb == 0 || tracking) {
    m_pLayer->SetTime(m_nKind, record, 0);
    if (m_nKind == kArcKind) m_pLayer->SetTime(kArcTimeKind, record, 0);
  }
  if (KvtDbGetSettings().noTimeStampDbEx == 0 || (m_nKind == kPolygonKind && tracking)) StampRecordTime(record);
}

void KvtDb::StampRecordTime(int record) {
  const int field = FindField(u"@TimeStamp@");
  KvtDbField* f = GetField(field);
  if (!f || f->GetValueSize() != 8) return;
  if (void* cell = f->GetSlot(record)) RecPut<double>(cell, 0, NowAsOleDate());
}
