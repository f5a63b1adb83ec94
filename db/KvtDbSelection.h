// The selection of a table: record numbers, sorted and without repeats once
// normalised, and the count of changes that views compare to see whether the
// selection changed since they last looked.
#pragma once

#include <vector>

class KvtDbSelection {
public:
  int GetCount() const { return static_cast<int>(m_arrRecords.size()); }
  int IsEmpty() const { return m_arrRecords.empty() ? 1 : 0; }
  const std::vector<int>& Records() const { return m_arrRecords; }
  int GetChangeCount() const { return m_nChangeCount; }

  // The i-th selected record; 0 when i is out of range or the record lies
  // beyond `records` (the table's record count).
  int GetRecord(int i, int* record, int records) const;
  // For records 0 .. `records`: whether it is selected, and where.
  int Contains(int record, int records) const;
  int Find(int record, int* position, int records) const;

  // Changes that views see (each counts one change).
  void Set(const std::vector<int>& records);
  void Clear();
  // Records above 0 only; the selection stays unsorted until normalised
  // when `normalise` is 0.
  int Add(int record, int normalise);
  int Remove(int record);
  // Sorts and drops repeats.
  void Normalise();

  // Renumbering that follows the records (not counted as a change).
  // Records inserted at `position`: the records from there move up.
  void RecordsInserted(int position, int count);
  // Records position .. position + count - 1 removed: they leave the
  // selection, the records after them move down.
  void RecordsRemoved(int position, int count);
  // The records kept in place of the selection.
  void Replace(std::vector<int> records) { m_arrRecords = std::move(records); }
  // Drops the records `gone` answers true for.
  template <class Gone>
  void RemoveIf(Gone gone) {
    std::erase_if(m_arrRecords, gone);
  }
  // Normalises; a selection with a record outside 1 .. `records` is emptied.
  void Validate(int records);

private:
  std::vector<int> m_arrRecords;
  int m_nChangeCount = 0;
};
