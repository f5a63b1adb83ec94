// The record-window state of a table opened over its file: the reader that
// fetches one record's values (and null bytes) into row 0, the record now in
// row 0 and the file offsets of the columns. (The reader over table files is in
// db/io/KvtDbWindow.cpp.)
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class KvtDb;

// The open file behind a record window: loads one record's values into row 0.
class KvtDbWindowReader {
public:
  virtual ~KvtDbWindowReader() = default;
  // 1 when the record's values are now in row 0 of the table.
  virtual int LoadRecord(KvtDb& table, int record) = 0;
};

class KvtDbRecordWindow {
public:
  // The record number of "no record in row 0".
  static constexpr int kNoRecord = -9999;

  int IsOpen() const { return m_pReader ? 1 : 0; }
  // Asks the reader for the record; 0 without a window.
  int Load(KvtDb& table, int record);
  // Null closes the window (and no record is in row 0 any more).
  void SetReader(std::unique_ptr<KvtDbWindowReader> reader);
  int GetRecord() const { return m_nRecord; }
  void SetRecord(int record) { m_nRecord = record; }
  std::vector<int64_t>& Offsets() { return m_arrOffsets; }
  // File offsets of the fields' null-byte columns (0: the field has none).
  std::vector<int64_t>& NullOffsets() { return m_arrNullOffsets; }

private:
  std::unique_ptr<KvtDbWindowReader> m_pReader;
  int m_nRecord = kNoRecord;
  std::vector<int64_t> m_arrOffsets;
  std::vector<int64_t> m_arrNullOffsets;
};
