// OdbcBatchInsert: a prepared multi-row INSERT, its values bound from one buffer.
#include "platform/odbc/OdbcBatch.h"

#include <algorithm>
#include <cstring>

#include "platform/odbc/HxDatabase.h"
#include "platform/odbc/OdbcStatement.h"
#include "platform/odbc/OdbcText.h"

// Collects rows in memory and sends them as multi-row INSERT statements with bound parameters.
// Prepare comes first and once: it reads the column types, fixes how many rows one statement takes
// and builds the SQL pieces. AddValue and EndRow then append cells to a shared text buffer, and a
// full batch runs Flush, which cuts the rows into statements for InsertRows. The caller ends with
// its own Flush, since the destructor frees the handles without sending leftover rows.
static_assert(sizeof(SQLLEN) == sizeof(long), "length indicators are longs");

namespace {
// Parameters of one statement: every server takes 900 in one statement.
constexpr int kParametersPerStatement = 900;

bool IsTemporal(int type) {
  return type == SQL_TYPE_DATE || type == SQL_DATE || type == SQL_TYPE_TIME || type == SQL_TIME ||
         type == SQL_TYPE_TIMESTAMP || type == SQL_TIMESTAMP;
}
}  // namespace

OdbcBatchInsert::OdbcBatchInsert(CHxDatabase* db, const std::u16string& quotedTable, int batchRows,
                                 const std::vector<std::u16string>& quotedColumns)
    : m_pDb(db), m_strTable(quotedTable), m_columns(quotedColumns), m_nBatch(std::max(batchRows, 1)) {}

OdbcBatchInsert::~OdbcBatchInsert() {
  if (m_hstmtFull) SQLFreeHandle(SQL_HANDLE_STMT, m_hstmtFull);
  if (m_hstmtTail) SQLFreeHandle(SQL_HANDLE_STMT, m_hstmtTail);
}

void OdbcBatchInsert::Prepare() {
  std::u16string list;
  for (size_t i = 0; i < m_columns.size(); ++i) list += (i ? u", " : u"") + m_columns[i];
  for (const OdbcColumnType& c : OdbcDescribeTable(*m_pDb, m_strTable, list.empty() ? u"*" : list)) {
    m_types.push_back(c.sqlType);
    m_sizes.push_back(c.size);
    m_scales.push_back(c.scale);
    m_temporal.push_back(IsTemporal(c.sqlType));
  }
  // Also keeps the division by the column count below from dividing by zero.
  if (m_types.empty()) OdbcThrowText(SQL_ERROR, u"The table has no columns.");
  m_strHead = u"INSERT INTO " + m_strTable + (list.empty() ? u"" : u" (" + list + u")") + u" VALUES ";
  m_strRow = u"(";
  for (size_t i = 0; i < m_types.size(); ++i) m_strRow += i ? u", ?" : u"?";
  m_strRow += u")";
  const int columns = static_cast<int>(m_types.size());
  // With 7 columns and a batch of 1000, 900 / 7 gives 128 rows per statement, and the batch
  // becomes 128 * 7 = 896 rows. A table of more than 900 columns still gets one row per statement.
  m_nRowsPerStatement = std::max(1, std::min(m_nBatch, kParametersPerStatement / columns));
  // A batch is whole statements' rows, so that only the last one has a short statement.
  m_nBatch = m_nRowsPerStatement * std::max(1, m_nBatch / m_nRowsPerStatement);
  PreparedFor(m_nRowsPerStatement);
}

// Keeps two handles: one for the full row count, and one for the last short count, which is
// prepared anew when that count changes. A run of flushes with equal tails therefore reuses both.
void* OdbcBatchInsert::PreparedFor(int rows) {
  const bool full = rows == m_nRowsPerStatement;
  void*& handle = full ? m_hstmtFull : m_hstmtTail;
  if (handle && (full || m_nTailRows == rows)) return handle;
  if (handle) SQLFreeHandle(SQL_HANDLE_STMT, handle);
  handle = m_pDb->AllocStatement();
  if (!handle) OdbcThrowText(SQL_ERROR, u"The statement cannot be allocated.");
  if (!full) m_nTailRows = rows;
  std::u16string sql = m_strHead;
  for (int r = 0; r < rows; ++r) sql += (r ? u", " : u"") + m_strRow;
  const SQLRETURN rc = SQLPrepareW(handle, OdbcW(sql), SQL_NTS);
  if (!OdbcOk(rc)) OdbcThrow(SQL_HANDLE_STMT, handle, rc);
  return handle;
}

void OdbcBatchInsert::AddValue(const char16_t* text, size_t length, bool isNull) {
  // Counts values past the last column too; those are marked null here, which avoids indexing
  // m_temporal out of range, and are dropped at the end.
  const size_t column = m_nRowCells++;
  Cell cell;
  cell.null = isNull || column >= m_types.size();
  if (!cell.null) {
    // An offset, not a pointer, because m_text may move as it grows.
    cell.offset = m_text.size();
    if (m_temporal[column]) {
      m_text += OdbcTemporalText(std::u16string(text, length), m_types[column]);
    } else {
      m_text.append(text, length);
    }
    cell.length = m_text.size() - cell.offset;
  }
  if (column < m_types.size()) m_cells.push_back(cell);
}

void OdbcBatchInsert::EndRow() {
  while (m_nRowCells < m_types.size()) AddValue(u"", 0, true);
  m_nRowCells = 0;
  if (static_cast<int>(++m_nRows) >= m_nBatch) Flush();
}

void OdbcBatchInsert::AddRow(const std::vector<std::u16string>& values, const std::vector<bool>& isNull) {
  // Surplus values are ignored, and a value without an entry in isNull counts as not null.
  for (size_t c = 0; c < values.size() && c < m_types.size(); ++c)
    AddValue(values[c].data(), values[c].size(), c < isNull.size() && isNull[c]);
  EndRow();
}

void OdbcBatchInsert::Flush() {
  const size_t full = static_cast<size_t>(m_nRowsPerStatement);
  size_t at = 0;
  // With 128 rows per statement, 300 rows go out as 128, 128 and a tail of 44. A batch flushed by
  // EndRow is a multiple of the statement size and leaves no tail.
  for (; at + full <= m_nRows; at += full) InsertRows(at, m_nRowsPerStatement);
  if (at < m_nRows) InsertRows(at, static_cast<int>(m_nRows - at));
  m_nRows = 0;
  m_text.clear();
  m_cells.clear();
}

void OdbcBatchInsert::InsertRows(size_t first, int rows) {
  SQLHSTMT stmt = PreparedFor(rows);
  const size_t columns = m_types.size();
  const size_t parameters = static_cast<size_t>(rows) * columns;
  // Must finish before the binding loop: the driver keeps the addresses of the buffers and lengths
  // until SQLExecute, and growing the vectors later would move them.
  if (m_bufText.size() < parameters) {
    m_bufText.resize(parameters);
    m_bufLength.resize(parameters);
  }
  for (size_t k = 0; k < parameters; ++k) {
    const size_t c = k % columns;
    // Cells lie row after row: with 3 columns, first = 2 and k = 4 give cell 10, which is row 3,
    // column 1, both from 0.
    const Cell& cell = m_cells[first * columns + k];
    std::vector<char16_t>& text = m_bufText[k];
    long& length = m_bufLength[k];
    // The extra unit holds the NUL and gives empty and null values a real buffer. Resizing may
    // move the text, so the parameter is bound again for each execution.
    text.resize(cell.length + 1);
    if (cell.null) {
      length = SQL_NULL_DATA;
    } else {
      std::memcpy(text.data(), m_text.data() + cell.offset, cell.length * sizeof(char16_t));
      // The indicator counts bytes without the NUL: "abc" gives 6.
      length = static_cast<long>(cell.length * sizeof(SQLWCHAR));
    }
    text[cell.length] = 0;
    // A column described with size 0 takes the value's own length, at least 1.
    const SQLULEN size = m_sizes[c] > 0 ? m_sizes[c] : std::max<SQLULEN>(cell.length, 1);
    const SQLRETURN rc = SQLBindParameter(stmt, static_cast<SQLUSMALLINT>(k + 1), SQL_PARAM_INPUT, SQL_C_WCHAR,
                                          static_cast<SQLSMALLINT>(m_types[c]), size,
                                          static_cast<SQLSMALLINT>(m_scales[c]), text.data(),
                                          static_cast<SQLLEN>(text.size() * sizeof(SQLWCHAR)), &length);
    if (!OdbcOk(rc)) OdbcThrow(SQL_HANDLE_STMT, stmt, rc);
  }
  const SQLRETURN rc = SQLExecute(stmt);
  if (!OdbcOk(rc) && rc != SQL_NO_DATA) OdbcThrow(SQL_HANDLE_STMT, stmt, rc);
  // Closes the cursor but keeps the prepared statement and its bindings for the next run.
  SQLFreeStmt(stmt, SQL_CLOSE);
  m_nInserted += rows;
}
