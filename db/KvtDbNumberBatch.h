// A batch of new records numbered one after the other (KvtDb::AddRecords,
// InsertRecords): each auto-number field continues from the number it
// gave last instead of scanning its column again. Every new record still gets
// the largest number of its column plus one: the new records are initialised
// from existing ones or cleared, so they never hold a larger number.
#pragma once

class KvtDb;

class KvtDbNumberBatch {
public:
  // scanLast: the last row that holds a record while the batch runs (rows
  // moved up by an insertion lie beyond the record count until it grows).
  KvtDbNumberBatch(KvtDb& table, int scanLast);
  ~KvtDbNumberBatch();
  KvtDbNumberBatch(const KvtDbNumberBatch&) = delete;
  KvtDbNumberBatch& operator=(const KvtDbNumberBatch&) = delete;

private:
  KvtDb& m_table;
};
