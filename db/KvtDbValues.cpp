// KvtDb: resolving one cell to its value. Stored values are answered in
// place; formula and rank values are computed (db/calc/KvtDbComputedValue.h) into
// storage that the reference owns; link fields are followed into the linked
// table (with a guard against loops and a depth that bounds every chain).
#include <algorithm>

#include "db/KvtDb.h"
#include "db/KvtDbFieldKinds.h"
#include "db/KvtDbFieldType.h"
#include "db/calc/KvtDbComputedValue.h"
#include "db/link/KvtDbLinks.h"
#include "util/HxConf.h"

namespace {

// The value of every field without a column (larger than any value size).
alignas(16) const uint8_t kZeroBlock[512] = {};

}  // namespace

// One is added before the clamp, so a length of 1023 gives 1024 and a length of 50 gives the floor
// of 128. Slots stay between 1 and 256, so the modulo in GetRawValue never divides by zero.
KvtDbCalcRing KvtDbCalcRingFrom(int strLen, int roundNum) {
  KvtDbCalcRing ring;
  ring.nTextLength = std::clamp(strLen + 1, 128, 16384);
  ring.nSlots = std::clamp(roundNum, 1, 256);
  return ring;
}

// The settings are read on the first call and kept for the life of the process; a later change of
// the configuration has no effect on the ring.
const KvtDbCalcRing& KvtDbCalcRingSettings() {
  static const KvtDbCalcRing ring = KvtDbCalcRingFrom(HxConfGetInt(u"SystemEnvMgr", u"DbCalcStrLen", 1023),
                                                      HxConfGetInt(u"SystemEnvMgr", u"DbCalcRoundNum", 64));
  return ring;
}

// ---- cell references --------------------------------------------------------------------

int KvtDb::FillCell(int field, int record, _DBFIELD_DATA* out, int* depth) {
  // Answers 0 when the cell cannot be read, 2 when out is final, and -1 when the caller still has
  // a link to follow. A computed cell passes on the result of ComputeValue.
  if (!out || !IsAddress(field, record)) return 0;
  KvtDbField* f = m_arrFields[static_cast<size_t>(field)].get();
  const int size = f->GetValueSize();
  *out = _DBFIELD_DATA{};
  out->pDb = this;
  out->pField = f;
  out->nRecord = record;
  out->nField = field;
  out->byNull = static_cast<BYTE>(f->IsNull(record));
  // With a record window the loaded record sits at index 0 whatever its number, so value and null
  // flag are read there. This returns before the calculation and link steps.
  if (HasRecordWindow()) {
    if (!LoadWindowRecord(record)) return 0;
    out->pValue = size > 0 ? f->GetValuePtr(0) : kZeroBlock;
    out->byNull = static_cast<BYTE>(f->IsNull(0));
    return 2;
  }
  out->pValue = size > 0 ? f->GetValuePtr(record) : kZeroBlock;
  if ((DbIsRank(f) || DbIsLiveCalc(f)) && size <= 0) return ::ComputeValue(*this, field, record, out);
  // Only a field with a column spends depth. Called with depth 1, a stored link field drops to 0
  // and answers its own key; with depth 2 it still has 1 left and is followed.
  if (size > 0) --*depth;
  if (*depth <= 0 || f->Link.Status == 0) return 2;
  return -1;
}

int KvtDb::GetData(int field, int record, _DBFIELD_DATA* out, int depth) {
  const int filled = FillCell(field, record, out, &depth);
  if (filled >= 0) return filled;
  const KvtDbField* f = out->pField;
  if (m_bLinkGuard || f->Link.Status != 2) return 1;
  KvtDb* linked = FindById(f->Link.DbId);
  if (!linked) return 1;
  const int match = ::FindLinkedRecord(*this, field, record, nullptr);
  if (match <= 0) return 1;
  // The linked call resets out as it fills it, so the key is saved first.
  _DBFIELD_DATA own = *out;
  // The guard is set on this table, not on the linked one: a chain that leads back here finds it
  // set and stops with the key it has reached.
  m_bLinkGuard = 1;
  const int result = linked->GetData(f->Link.MapFieldIndex, match, out, depth);
  m_bLinkGuard = 0;
  if (result == 0) *out = own;  // the linked cell could not be read: keep our key
  return result == 0 ? 1 : result;
}

int KvtDb::GetDataList(int field, int record, KvtDbDataList* list, int depth) {
  if (!list) return 0;
  _DBFIELD_DATA own;
  const int filled = FillCell(field, record, &own, &depth);
  if (filled >= 0) {
    if (filled > 0) list->push_back(own);
    return filled;
  }
  const KvtDbField* f = own.pField;
  KvtDb* linked = m_bLinkGuard || f->Link.Status != 2 ? nullptr : FindById(f->Link.DbId);
  int next = 0;
  // The matches are the records from first up to, but not including, next.
  const int first = linked ? ::FindLinkedRecord(*this, field, record, &next) : 0;
  if (first <= 0) {
    list->push_back(own);
    return 1;
  }
  int best = 0;
  for (int r = first; r < next; ++r) {
    m_bLinkGuard = 1;
    const int result = linked->GetDataList(f->Link.MapFieldIndex, r, list, depth);
    m_bLinkGuard = 0;
    if (!list->empty()) {
      const _DBFIELD_DATA& last = list->back();
      if (last.pDb && !last.pDb->IsRecordValid(last.nRecord)) list->pop_back();
    }
    // The best result of all matches is answered. If none could be read it stays 0, and the own
    // key is not added.
    best = std::max(best, result);
  }
  return best;
}

const void* KvtDb::GetRawValue(int field, int record, int followMap, KvtDbField** fieldOut) {
  if (!IsAddress(field, record)) return nullptr;
  KvtDbField* f = m_arrFields[static_cast<size_t>(field)].get();
  // Set before the value is resolved, so it is filled even when null is returned; following a link
  // overwrites it with the key field.
  if (fieldOut) *fieldOut = f;
  if (f->GetValueSize() > 0) return f->GetValuePtr(record);
  if (DbIsLiveCalc(f) || DbIsRank(f)) {
    _DBFIELD_DATA d;
    if (!GetData(field, record, &d, 0)) return nullptr;
    // Raw pointers to computed values stay valid for the ring's slot count of
    // further computed values of this table.
    const size_t slots = static_cast<size_t>(KvtDbCalcRingSettings().nSlots);
    if (m_arrRawRing.size() != slots) m_arrRawRing.assign(slots, nullptr);
    // The local reference ends with this call, so the ring keeps its holder. With 64 slots, the
    // 65th computed value replaces the first.
    m_arrRawRing[m_nRawRing] = d.pHolder;
    m_nRawRing = (m_nRawRing + 1) % slots;
    return d.pValue;
  }
  const int key = f->Link.RefFieldIndex;
  // The test against the field itself stops a link that names itself as key from recursing without
  // end.
  if (followMap && DbVirtualLink(f) && key != field && IsFieldIndex(key)) return GetRawValue(key, record, 1, fieldOut);
  return nullptr;
}

// ---- blobs -----------------------------------------------------------------------------------

int KvtDb::GetBlob(int field, int record, KvtDbBlobView* view, int depth) {
  if (view) *view = KvtDbBlobView{};
  _DBFIELD_DATA d;
  if (!view || !GetData(field, record, &d, depth) || !d.pValue) return 0;
  // After a followed link, pField and nRecord belong to the linked table, so type and bytes are
  // taken from them and not from the arguments.
  const int base = d.pField->GetBaseType();
  if (base != kFtBlob && base != kFtDbInDb) return 0;
  int length = 0;
  const void* bytes = d.pField->GetValuePtr(d.nRecord, &length);
  view->pData = static_cast<const uint8_t*>(bytes);
  view->nLength = bytes ? length : 0;
  return 1;
}
