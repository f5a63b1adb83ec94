// OdbcBatchInsert: many rows inserted with few statements: multi-row
// parameterised INSERTs, the rows given as texts, each parameter typed as its
// target column.
#pragma once

#include <string>
#include <vector>

#include "platform/odbc/OdbcException.h"

class CHxDatabase;

class OdbcBatchInsert {
public:
  // The statement inserts one value per column of `table` (a quoted name), in
  // the table's column order, or into the quoted columns listed.
  OdbcBatchInsert(CHxDatabase* db, const std::u16string& quotedTable, int batchRows = 1000,
                  const std::vector<std::u16string>& quotedColumns = {});
  ~OdbcBatchInsert();
  OdbcBatchInsert(const OdbcBatchInsert&) = delete;
  OdbcBatchInsert& operator=(const OdbcBatchInsert&) = delete;

  // Learns the columns and prepares the statement; throws CDBException.
  void Prepare();
  int GetColumnCount() const { return static_cast<int>(m_types.size()); }
  // One row; a null entry (empty with isNull) becomes SQL NULL. Runs a batch
  // when it is full; throws CDBException.
  void AddRow(const std::vector<std::u16string>& values, const std::vector<bool>& isNull);
  // Runs what is left; throws CDBException.
  void Flush();
  long GetRowsInserted() const { return m_nInserted; }

private:
  void InsertRows(size_t first, size_t count);

  CHxDatabase* m_pDb;
  std::u16string m_strTable;
  std::vector<std::u16string> m_columns;
  int m_nBatch;
  void* m_hstmt = nullptr;
  std::vector<int> m_types;
  std::vector<unsigned long> m_sizes;
  std::vector<int> m_scales;
  std::vector<std::vector<std::u16string>> m_rows;
  std::vector<std::vector<bool>> m_nulls;
  long m_nInserted = 0;
  std::u16string m_strHead, m_strRow;
  int m_nRowsPerStatement = 1;
  size_t m_nPrepared = 0;
};
