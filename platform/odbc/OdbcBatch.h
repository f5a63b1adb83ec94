// OdbcBatchInsert: many rows inserted with few round trips: a multi-row
// parameterised INSERT, prepared once, its parameters bound as UTF-16 text
// typed as their target columns. (Arrays of parameter sets are not used: the
// PostgreSQL driver sends them as one text of statements with literal
// values, which took about twice as long.)
#pragma once

#include <string>
#include <vector>

#include "platform/odbc/OdbcException.h"

class CHxDatabase;

class OdbcBatchInsert {
public:
  // The statement inserts one value per column of `table` (a quoted name), in
  // the table's column order, or into the quoted columns listed. A batch of
  // `batchRows` rows is sent at once.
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
  // The same a value at a time: the values of a row in column order, then
  // EndRow (missing values are NULL).
  void AddValue(const char16_t* text, size_t length, bool isNull);
  void EndRow();
  // Runs what is left; throws CDBException.
  void Flush();
  long GetRowsInserted() const { return m_nInserted; }

private:
  struct Cell {
    size_t offset = 0;
    size_t length = 0;
    bool null = true;
  };
  // A statement of `rows` rows, prepared once.
  void* PreparedFor(int rows);
  // Inserts rows [first, first + rows) of the batch.
  void InsertRows(size_t first, int rows);

  CHxDatabase* m_pDb;
  std::u16string m_strTable;
  std::vector<std::u16string> m_columns;
  int m_nBatch;
  std::vector<int> m_types;
  std::vector<unsigned long> m_sizes;
  std::vector<int> m_scales;
  std::vector<bool> m_temporal;
  std::u16string m_strHead, m_strRow;
  int m_nRowsPerStatement = 1;
  void* m_hstmtFull = nullptr;  // m_nRowsPerStatement rows
  void* m_hstmtTail = nullptr;  // m_nTailRows rows (the last statement of a flush)
  int m_nTailRows = 0;
  // The batch: every value's text in one buffer, cells in row order.
  std::u16string m_text;
  std::vector<Cell> m_cells;
  size_t m_nRowCells = 0;  // cells of the row being added
  size_t m_nRows = 0;
  // The bound values of one execution, kept between executions.
  std::vector<std::vector<char16_t>> m_bufText;
  std::vector<long> m_bufLength;
  long m_nInserted = 0;
};
