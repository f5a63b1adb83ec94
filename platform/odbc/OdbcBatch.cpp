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
  m_hstmt = m_pDb->AllocStatement();
  if (!m_hstmt) OdbcThrowText(SQL_ERROR, u"The statement cannot be allocated.");
  std::u16string sql = u"INSERT INTO " + m_strTable + (list.empty() ? u"" : u" (" + list + u")") + u" VALUES (";
  for (size_t i = 0; i < m_types.size(); ++i) sql += i ? u", ?" : u"?";
  sql += u")";
  const SQLRETURN rc = SQLPrepareW(m_hstmt, OdbcW(sql), SQL_NTS);
  if (!OdbcOk(rc)) OdbcThrow(SQL_HANDLE_STMT, m_hstmt, rc);
}

void OdbcBatchInsert::AddRow(const std::vector<std::u16string>& values, const std::vector<bool>& isNull) {
  m_rows.push_back(values);
  m_nulls.push_back(isNull);
  if (static_cast<int>(m_rows.size()) >= m_nBatch) Flush();
}

void OdbcBatchInsert::Flush() {
  if (m_rows.empty()) return;
  const size_t rows = m_rows.size();
  const size_t columns = m_types.size();
  std::vector<std::vector<SQLWCHAR>> buffers(columns);
  std::vector<std::vector<SQLLEN>> lengths(columns, std::vector<SQLLEN>(rows));
  std::vector<size_t> widths(columns, 1);
  for (size_t c = 0; c < columns; ++c) {
    for (size_t r = 0; r < rows; ++r)
      if (c < m_rows[r].size()) widths[c] = std::max(widths[c], std::max<size_t>(m_rows[r][c].size(), 19) + 1);
    buffers[c].assign(widths[c] * rows, 0);
    for (size_t r = 0; r < rows; ++r) {
      const bool null = c >= m_rows[r].size() || (c < m_nulls[r].size() && m_nulls[r][c]);
      if (null) {
        lengths[c][r] = SQL_NULL_DATA;
        continue;
      }
      const std::u16string v = OdbcTemporalText(m_rows[r][c], m_types[c]);
      std::copy(v.begin(), v.end(), buffers[c].begin() + static_cast<std::ptrdiff_t>(r * widths[c]));
      lengths[c][r] = static_cast<SQLLEN>(v.size() * sizeof(SQLWCHAR));
    }
  }
  SQLSetStmtAttr(m_hstmt, SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_PARAM_BIND_BY_COLUMN), 0);
  SQLSetStmtAttr(m_hstmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0);
  for (size_t c = 0; c < columns; ++c) {
    const SQLULEN size = m_sizes[c] > 0 ? m_sizes[c] : static_cast<SQLULEN>(widths[c]);
    const SQLRETURN rc = SQLBindParameter(m_hstmt, static_cast<SQLUSMALLINT>(c + 1), SQL_PARAM_INPUT, SQL_C_WCHAR,
                                          static_cast<SQLSMALLINT>(m_types[c]), size,
                                          static_cast<SQLSMALLINT>(m_scales[c]), buffers[c].data(),
                                          static_cast<SQLLEN>(widths[c] * sizeof(SQLWCHAR)), lengths[c].data());
    if (!OdbcOk(rc)) OdbcThrow(SQL_HANDLE_STMT, m_hstmt, rc);
  }
  const SQLRETURN rc = SQLExecute(m_hstmt);
  if (!OdbcOk(rc) && rc != SQL_NO_DATA) OdbcThrow(SQL_HANDLE_STMT, m_hstmt, rc);
  SQLFreeStmt(m_hstmt, SQL_CLOSE);
  SQLFreeStmt(m_hstmt, SQL_RESET_PARAMS);
  m_nInserted += static_cast<long>(rows);
  m_rows.clear();
  m_nulls.clear();
}
