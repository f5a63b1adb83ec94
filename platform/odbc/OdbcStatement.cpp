// Parameterised statements over unixODBC.
#include "platform/odbc/OdbcStatement.h"

#include <algorithm>

#include "platform/odbc/HxDatabase.h"
#include "platform/odbc/OdbcText.h"

// The condition 1 = 0 makes the driver describe the result columns without producing a row. The
// text goes into the statement as given, so the table name must already be quoted.
std::vector<OdbcColumnType> OdbcDescribeTable(CHxDatabase& db, const std::u16string& quotedTable,
                                              const std::u16string& columns) {
  SQLHSTMT stmt = db.AllocStatement();
  if (!stmt) OdbcThrowText(SQL_ERROR, u"The statement cannot be allocated.");
  std::u16string probe = u"SELECT " + columns + u" FROM " + quotedTable + u" WHERE 1 = 0";
  SQLRETURN rc = SQLExecDirectW(stmt, OdbcW(probe), SQL_NTS);
  std::vector<OdbcColumnType> out;
  if (!OdbcOk(rc)) {
    // The diagnostics live in the statement handle, so they are copied into the exception before
    // the handle is freed.
    CDBException e = OdbcMakeException(SQL_HANDLE_STMT, stmt, rc);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    throw e;
  }
  SQLSMALLINT count = 0;
  SQLNumResultCols(stmt, &count);
  // ODBC numbers columns from 1. A negative count becomes 0 before the unsigned cast, which would
  // otherwise turn it into a huge bound.
  for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(std::max<SQLSMALLINT>(count, 0)); ++c) {
    SQLWCHAR name[256] = {};
    SQLSMALLINT nameLength = 0, type = 0, scale = 0, nullable = 0;
    SQLULEN size = 0;
    if (!OdbcOk(SQLDescribeColW(stmt, c, name, 256, &nameLength, &type, &size, &scale, &nullable))) continue;
    OdbcColumnType column;
    // The driver reports the full length of the name even when it was cut to the buffer, so at
    // most 255 units are read.
    for (int i = 0; i < std::min<int>(nameLength, 255); ++i) column.name += static_cast<char16_t>(name[i]);
    column.sqlType = type;
    column.size = static_cast<unsigned long>(size);
    column.scale = scale;
    out.push_back(column);
  }
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  return out;
}

OdbcStatement::OdbcStatement(CHxDatabase* db) : m_pDb(db) {}

OdbcStatement::~OdbcStatement() {
  if (m_hstmt) SQLFreeHandle(SQL_HANDLE_STMT, m_hstmt);
}

void OdbcStatement::Prepare(const std::u16string& sql, const std::vector<OdbcColumnType>& params) {
  if (m_hstmt) SQLFreeHandle(SQL_HANDLE_STMT, m_hstmt);
  m_hstmt = m_pDb->AllocStatement();
  if (!m_hstmt) OdbcThrowText(SQL_ERROR, u"The statement cannot be allocated.");
  m_params = params;
  std::u16string text = sql;
  const SQLRETURN rc = SQLPrepareW(m_hstmt, OdbcW(text), SQL_NTS);
  // After a failure the handle stays with the object, and the next Prepare or the destructor frees
  // it.
  if (!OdbcOk(rc)) OdbcThrow(SQL_HANDLE_STMT, m_hstmt, rc);
}

long OdbcStatement::Execute(const std::vector<std::u16string>& values, const std::vector<bool>& isNull) {
  // SQLBindParameter keeps only the addresses of the text and its length, and SQLExecute reads
  // them later. Both vectors get their final size here so that no element moves in between.
  std::vector<std::u16string> buffers(m_params.size());
  std::vector<SQLLEN> lengths(m_params.size());
  for (size_t i = 0; i < m_params.size(); ++i) {
    // A parameter without a value in the list is bound as NULL too.
    const bool null = i >= values.size() || (i < isNull.size() && isNull[i]);
    buffers[i] = null ? u"" : OdbcTemporalText(values[i], m_params[i].sqlType);
    // ODBC wants the length in bytes: "abc" is 3 units and gives 6.
    lengths[i] = null ? SQL_NULL_DATA : static_cast<SQLLEN>(buffers[i].size() * sizeof(SQLWCHAR));
    // A column of unknown size (0) takes the length of the text, but at least 1, since a size of 0
    // can be refused for character types.
    const SQLULEN size = m_params[i].size > 0 ? m_params[i].size : std::max<SQLULEN>(buffers[i].size(), 1);
    const SQLRETURN rc = SQLBindParameter(m_hstmt, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_WCHAR,
                                          static_cast<SQLSMALLINT>(m_params[i].sqlType), size,
                                          static_cast<SQLSMALLINT>(m_params[i].scale), OdbcW(buffers[i]),
                                          static_cast<SQLLEN>((buffers[i].size() + 1) * sizeof(SQLWCHAR)),
                                          &lengths[i]);
    if (!OdbcOk(rc)) OdbcThrow(SQL_HANDLE_STMT, m_hstmt, rc);
  }
  const SQLRETURN rc = SQLExecute(m_hstmt);
  // SQL_NO_DATA is the answer of an UPDATE or DELETE that met no row, so it counts as 0 rows and
  // not as an error.
  if (!OdbcOk(rc) && rc != SQL_NO_DATA) {
    CDBException e = OdbcMakeException(SQL_HANDLE_STMT, m_hstmt, rc);
    SQLFreeStmt(m_hstmt, SQL_CLOSE);
    throw e;
  }
  SQLLEN rows = 0;
  if (rc == SQL_NO_DATA || !OdbcOk(SQLRowCount(m_hstmt, &rows))) rows = 0;
  // SQL_CLOSE drops only the cursor; the prepared statement remains for the next Execute.
  SQLFreeStmt(m_hstmt, SQL_CLOSE);
  return static_cast<long>(rows);
}
