/*
 * Keeps a table's selected record numbers in one vector and follows the table as records are
 * inserted or removed. Lookups use binary search, so they need a normalised list: after Add with
 * `normalise` 0, call Normalise first. Set, Clear, Add and Remove raise the change count, while
 * renumbering and validation leave it alone.
 */
#include "db/KvtDbSelection.h"

#include <algorithm>

int KvtDbSelection::GetRecord(int i, int* record, int records) const {
  if (i < 0 || static_cast<size_t>(i) >= m_arrRecords.size()) return 0;
  const int r = m_arrRecords[static_cast<size_t>(i)];
  // Filled in even when the record lies beyond the table and the answer is 0.
  if (record) *record = r;
  return r > records ? 0 : 1;
}

int KvtDbSelection::Contains(int record, int records) const {
  if (record < 0 || record > records) return 0;
  return std::binary_search(m_arrRecords.begin(), m_arrRecords.end(), record) ? 1 : 0;
}

int KvtDbSelection::Find(int record, int* position, int records) const {
  if (record < 0 || record > records) return 0;
  auto it = std::lower_bound(m_arrRecords.begin(), m_arrRecords.end(), record);
  if (it == m_arrRecords.end() || *it != record) return 0;
  if (position) *position = static_cast<int>(it - m_arrRecords.begin());
  return 1;
}

void KvtDbSelection::Set(const std::vector<int>& records) {
  ++m_nChangeCount;
  m_arrRecords = records;
  Normalise();
}

void KvtDbSelection::Clear() {
  ++m_nChangeCount;
  m_arrRecords.clear();
}

int KvtDbSelection::Add(int record, int normalise) {
  // A refused number is not counted as a change.
  if (record <= 0) return 0;
  ++m_nChangeCount;
  m_arrRecords.push_back(record);
  if (normalise) Normalise();
  return 1;
}

int KvtDbSelection::Remove(int record) {
  ++m_nChangeCount;
  // A linear search, so it also works on an unsorted list; only the first match goes.
  auto it = std::find(m_arrRecords.begin(), m_arrRecords.end(), record);
  if (it == m_arrRecords.end()) return 0;
  m_arrRecords.erase(it);
  return 1;
}

void KvtDbSelection::Normalise() {
  if (m_arrRecords.size() < 2) return;
  std::sort(m_arrRecords.begin(), m_arrRecords.end());
  m_arrRecords.erase(std::unique(m_arrRecords.begin(), m_arrRecords.end()), m_arrRecords.end());
}

void KvtDbSelection::RecordsInserted(int position, int count) {
  // With 2 records inserted at 5, {2, 5, 7} becomes {2, 7, 9}; the order is kept.
  for (int& r : m_arrRecords)
    if (r >= position) r += count;
}

void KvtDbSelection::RecordsRemoved(int position, int count) {
  std::vector<int> kept;
  for (int r : m_arrRecords) {
    // With position 5 and count 2, {2, 5, 6, 9} becomes {2, 7}.
    if (r < position) kept.push_back(r);
    else if (r >= position + count) kept.push_back(r - count);
  }
  m_arrRecords.swap(kept);
}

void KvtDbSelection::Validate(int records) {
  if (m_arrRecords.empty()) return;
  // Sorting first makes front and back the smallest and largest, so testing these two covers the
  // whole list.
  Normalise();
  if (m_arrRecords.front() <= 0 || m_arrRecords.back() > records) m_arrRecords.clear();
}
