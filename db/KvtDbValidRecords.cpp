// KvtDb: the valid-record list of layer and multi-user tables, the status
// bytes, and the selection of the changed records.
#include <algorithm>

#include "db/KvtDb.h"
#include "db/KvtDbOwner.h"

// ---- valid records ---------------------------------------------------------------

void KvtDb::RebuildValidRecords() {
  // A layer takes precedence over the multi-user store. For a plain table the list stays empty, as
  // its record numbers are computed from the index.
  m_arrValid.clear();
  if (m_pLayer) {
    std::vector<int> live;
    if (m_pLayer->ListLiveElements(m_nKind, live) > 0) {
      // A layer lists its elements in ascending order already.
      if (!std::is_sorted(live.begin(), live.end())) std::sort(live.begin(), live.end());
      m_arrValid = std::move(live);
    }
    return;
  }
  if (m_multiUser.IsOn()) m_multiUser.ListExisting(m_arrValid);
}

int KvtDb::IsRecordValid(int record) {
  // Asks the layer or store directly, so the answer can differ from m_arrValid until the next
  // rebuild.
  if (m_pLayer) return m_pLayer->IsLive(m_nKind, record, 1) ? 1 : 0;
  if (m_multiUser.IsOn()) return m_multiUser.Exists(record);
  return 1;
}

int KvtDb::GetValidRecord(int i, int* record) const {
  if (!m_pLayer && !m_multiUser.IsOn()) {
    // Indices count from 0 and records from 1; a plain table does no range check here.
    if (record) *record = i + 1;
    return 1;
  }
  if (i < 0 || static_cast<size_t>(i) >= m_arrValid.size()) return 0;
  const int r = m_arrValid[static_cast<size_t>(i)];
  if (record) *record = r;
  // A listed record beyond the record count answers 0, though *record has been written.
  return r > m_nRecords ? 0 : 1;
}

int KvtDb::IndexOfValidRecord(int record, int* index) const {
  if (record <= 0) return 0;
  if (!m_pLayer && !m_multiUser.IsOn()) {
    if (index) *index = record - 1;
    return 1;
  }
  // With {2, 5, 9}, record 5 gives index 1; record 6 lands on 9 and answers 0.
  auto it = std::lower_bound(m_arrValid.begin(), m_arrValid.end(), record);
  if (it == m_arrValid.end() || *it != record) return 0;
  if (index) *index = static_cast<int>(it - m_arrValid.begin());
  return 1;
}

// ---- selection ----------------------------------------------------------------------

int KvtDb::SelectChanged(int add) {
  // Without status bytes the selection stays as it is, even when add is 0.
  if (m_arrStatus.empty()) return 0;
  std::vector<int> list;
  if (add) list = m_selection.Records();
  int found = 0;
  for (int r = 1; static_cast<size_t>(r) < m_arrStatus.size() && r <= m_nRecords; ++r) {
    if (m_arrStatus[static_cast<size_t>(r)] & 1) {
      list.push_back(r);
      ++found;
    }
  }
  std::sort(list.begin(), list.end());
  // With add, a changed record may already be selected: selection {3} and changed {3, 4} give {3,
  // 4}, while found is still 2.
  list.erase(std::unique(list.begin(), list.end()), list.end());
  SetSelection(list);
  return found;
}

// ---- status bytes ------------------------------------------------------------------------

void KvtDb::ClearStatus() {
  // Zeroes the bytes but keeps the array's length.
  std::fill(m_arrStatus.begin(), m_arrStatus.end(), BYTE{0});
  m_nChangeCount = 0;
}

int KvtDb::GetStatus(int row) const {
  if (row < 0 || static_cast<size_t>(row) >= m_arrStatus.size()) return 0;
  return m_arrStatus[static_cast<size_t>(row)];
}
