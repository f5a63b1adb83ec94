// OdbcBatchInsert: column-wise parameter arrays of UTF-16 text.
#include "platform/odbc/OdbcBatch.h"

#include <algorithm>

#include "platform/odbc/HxDatabase.h"
#include "platform/odbc/OdbcStatement.h"
#include "platform/odbc/OdbcText.h"

OdbcBatchInsert::OdbcBatchInsert(CHxDatabase* db, const std::u16string& quotedTable, int batchRows,
                                 const std::vector<std::u16string>& quotedColumns)
    : m_pDb(db), m_strTable(quotedTable), m_columns(quotedColumns), m_nBatch(std::max(batchRows, 1)) {}

OdbcBatchInsert::~OdbcBatchInsert() {
  if (m_hstmt) SQLFreeHandle(SQL_HANDLE_STMT, m_hstmt);
}

void OdbcBatchInsert::Prepare() {
  std::u16string list;
  for (size_t i = 0; i < m_columns.size(); ++i) list += (i ? u", " : u"") + m_columns[i];
  for (const OdbcColumnType& c : OdbcDescribeTable(*m_pDb, m_strTable, list.empty() ? u"*" : list)) {
    m_types.push_back(c.sqlType);
    m_sizes.push_back(c.size);
    m_scales.push_back(c.scale);
  }
  if (m_types.empty()) OdbcThrowText(SQL_ERROR, u"The table has no columns.");
  m_strHead = u"INSERT INTO " + m_strTable + (list.empty() ? u"" : u" (" + list + u")") + u" VALUES ";
  m_strRow = u"(";
  for (size_t i = 0; i < m_types.size(); ++i) m_strRow += i ? u", ?" : u"?";
  m_strRow += u")";
  // Rows per statement: every server takes 900 parameters in one statement.
  m_nRowsPerStatement = std::max<int>(1, std::min<int>(m_nBatch, 900 / static_cast<int>(m_types.size())));
}

void OdbcBatchInsert::AddRow(const std::vector<std::u16string>& values, const std::vector<bool>& isNull) {
  m_rows.push_back(values);
  m_nulls.push_back(isNull);
  if (static_cast<int>(m_rows.size()) >= m_nBatch) Flush();
}

void OdbcBatchInsert::Flush() {
  size_t at = 0;
  while (at < m_rows.size()) {
    const size_t n = std::min(m_rows.size() - at, static_cast<size_t>(m_nRowsPerStatement));
    InsertRows(at, n);
    at += n;
  }
  m_rows.clear();
  m_nulls.clear();
}

void OdbcBatchInsert::InsertRows(size_t first, size_t count) {
  // A multi-row INSERT, prepared once for full chunks: one round trip a chunk.
  if (!m_hstmt || m_nPrepared != count) {
    if (m_hstmt) SQLFreeHandle(SQL_HANDLE_STMT, m_hstmt);
    m_hstmt = m_pDb->AllocStatement();
    if (!m_hstmt) OdbcThrowText(SQL_ERROR, u"The statement cannot be allocated.");
    std::u16string sql = m_strHead;
    for (size_t r = 0; r < count; ++r) sql += (r ? u", " : u"") + m_strRow;
    const SQLRETURN rc = SQLPrepareW(m_hstmt, OdbcW(sql), SQL_NTS);
    if (!OdbcOk(rc)) OdbcThrow(SQL_HANDLE_STMT, m_hstmt, rc);
    m_nPrepared = count;
  }
  const size_t columns = m_types.size();
  std::vector<std::u16string> texts(count * columns);
  std::vector<SQLLEN> lengths(count * columns);
  for (size_t r = 0; r < count; ++r) {
    const std::vector<std::u16string>& row = m_rows[first + r];
    const std::vector<bool>& nulls = m_nulls[first + r];
    for (size_t c = 0; c < columns; ++c) {
      const size_t k = r * columns + c;
      const bool null = c >= row.size() || (c < nulls.size() && nulls[c]);
      texts[k] = null ? u"" : OdbcTemporalText(row[c], m_types[c]);
      lengths[k] = null ? SQL_NULL_DATA : static_cast<SQLLEN>(texts[k].size() * sizeof(SQLWCHAR));
      const SQLULEN size = m_sizes[c] > 0 ? m_sizes[c] : std::max<SQLULEN>(texts[k].size(), 1);
      const SQLRETURN rc = SQLBindParameter(m_hstmt, static_cast<SQLUSMALLINT>(k + 1), SQL_PARAM_INPUT, SQL_C_WCHAR,
                                            static_cast<SQLSMALLINT>(m_types[c]), size,
                                            static_cast<SQLSMALLINT>(m_scales[c]), OdbcW(texts[k]),
                                            static_cast<SQLLEN>((texts[k].size() + 1) * sizeof(SQLWCHAR)),
                                            &lengths[k]);
      if (!OdbcOk(rc)) OdbcThrow(SQL_HANDLE_STMT, m_hstmt, rc);
    }
  }
  const SQLRETURN rc = SQLExecute(m_hstmt);
  if (!OdbcOk(rc) && rc != SQL_NO_DATA) OdbcThrow(SQL_HANDLE_STMT, m_hstmt, rc);
  SQLFreeStmt(m_hstmt, SQL_CLOSE);
  SQLFreeStmt(m_hstmt, SQL_RESET_PARAMS);
  m_nInserted += static_cast<long>(count);
}
