// KvtDb: the selection (sorted record numbers without repeats), the
// valid-record list of layer and multi-user tables, and the status bytes.
#include <algorithm>

#include "db/KvtDb.h"
#include "db/KvtDbOwner.h"

// ---- valid records ---------------------------------------------------------------

void KvtDb::RebuildValidRecords() {
  m_arrValid.clear();
  if (m_pLayer) {
    std::vector<int> live;
    if (m_pLayer->ListLiveElements(m_nKind, live) > 0) {
      std::sort(live.begin(), live.end());
      m_arrValid = std::move(live);
    }
    return;
  }
  if (m_bMultiUser) {
    for (size_t r = 1; r < m_arrMultiUser.size(); ++r)
      if (m_arrMultiUser[r].State == 1) m_arrValid.push_back(static_cast<int>(r));
  }
}

int KvtDb::IsRecordValid(int record) {
  if (m_pLayer) return m_pLayer->IsLive(m_nKind, record, 1) ? 1 : 0;
  if (m_bMultiUser)
    return record >= 0 && static_cast<size_t>(record) < m_arrMultiUser.size() &&
                   m_arrMultiUser[static_cast<size_t>(record)].State == 1
               ? 1
               : 0;
  return 1;
}

int KvtDb::GetValidRecord(int i, int* record) const {
  if (!m_pLayer && !m_bMultiUser) {
    if (record) *record = i + 1;
    return 1;
  }
  if (i < 0 || static_cast<size_t>(i) >= m_arrValid.size()) return 0;
  const int r = m_arrValid[static_cast<size_t>(i)];
  if (record) *record = r;
  return r > m_nRecords ? 0 : 1;
}

int KvtDb::IndexOfValidRecord(int record, int* index) const {
  if (record <= 0) return 0;
  if (!m_pLayer && !m_bMultiUser) {
    if (index) *index = record - 1;
    return 1;
  }
  auto it = std::lower_bound(m_arrValid.begin(), m_arrValid.end(), record);
  if (it == m_arrValid.end() || *it != record) return 0;
  if (index) *index = static_cast<int>(it - m_arrValid.begin());
  return 1;
}

// ---- selection ----------------------------------------------------------------------

int KvtDb::GetSelectedRecord(int i, int* record) const {
  if (i < 0 || static_cast<size_t>(i) >= m_arrSelection.size()) return 0;
  const int r = m_arrSelection[static_cast<size_t>(i)];
  if (record) *record = r;
  return r > m_nRecords ? 0 : 1;
}

int KvtDb::IsSelected(int record) const {
  if (record < 0 || record > m_nRecords) return 0;
  return std::binary_search(m_arrSelection.begin(), m_arrSelection.end(), record) ? 1 : 0;
}

int KvtDb::FindSelected(int record, int* position) const {
  if (record < 0 || record > m_nRecords) return 0;
  auto it = std::lower_bound(m_arrSelection.begin(), m_arrSelection.end(), record);
  if (it == m_arrSelection.end() || *it != record) return 0;
  if (position) *position = static_cast<int>(it - m_arrSelection.begin());
  return 1;
}

void KvtDb::SetSelection(const std::vector<int>& records) {
  ++m_nSelChangeCount;
  m_arrSelection = records;
  NormaliseSelection();
}

void KvtDb::ClearSelection() {
  ++m_nSelChangeCount;
  m_arrSelection.clear();
}

int KvtDb::AddSelected(int record, int normalise) {
  if (record <= 0) return 0;
  ++m_nSelChangeCount;
  m_arrSelection.push_back(record);
  if (normalise) NormaliseSelection();
  return 1;
}

int KvtDb::RemoveSelected(int record) {
  ++m_nSelChangeCount;
  auto it = std::find(m_arrSelection.begin(), m_arrSelection.end(), record);
  if (it == m_arrSelection.end()) return 0;
  m_arrSelection.erase(it);
  return 1;
}

void KvtDb::NormaliseSelection() {
  if (m_arrSelection.size() < 2) return;
  std::sort(m_arrSelection.begin(), m_arrSelection.end());
  m_arrSelection.erase(std::unique(m_arrSelection.begin(), m_arrSelection.end()), m_arrSelection.end());
}

int KvtDb::SelectChanged(int add) {
  if (m_arrStatus.empty()) return 0;
  std::vector<int> list;
  if (add) list = m_arrSelection;
  int found = 0;
  for (int r = 1; static_cast<size_t>(r) < m_arrStatus.size() && r <= m_nRecords; ++r) {
    if (m_arrStatus[static_cast<size_t>(r)] & 1) {
      list.push_back(r);
      ++found;
    }
  }
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
  SetSelection(list);
  return found;
}

// ---- status bytes ------------------------------------------------------------------------

void KvtDb::ClearStatus() {
  std::fill(m_arrStatus.begin(), m_arrStatus.end(), BYTE{0});
  m_nChangeCount = 0;
}

int KvtDb::GetStatus(int row) const {
  if (row < 0 || static_cast<size_t>(row) >= m_arrStatus.size()) return 0;
  return m_arrStatus[static_cast<size_t>(row)];
}
