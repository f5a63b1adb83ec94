// OdbcBlockReader over unixODBC: column-wise binding and SQLFetchScroll.
#include "platform/odbc/OdbcBlockReader.h"

#include <algorithm>

#include "platform/odbc/HxDatabase.h"
#include "platform/odbc/OdbcText.h"

// Reads a result set in blocks of rows into buffers owned by the reader. Open runs the SQL and
// calls Bind, which sizes a buffer per column and hands the driver the addresses; FetchBlock then
// overwrites those buffers, and GetText and GetBytes copy single values out of them. Values are
// therefore available until the next fetch, Open or Close. A value that did not fit is fetched
// again through ReadAgain while its block is current.
static_assert(sizeof(SQLLEN) == sizeof(int64_t), "length indicators are 64 bits");

namespace {

constexpr size_t kLeastWidth = 32;    // units of a text buffer at least (numbers, dates)
constexpr size_t kLongestWidth = 2048;  // units or bytes bound per value at most; longer ones are read again

bool IsBinarySqlType(int type) { return type == kSqlBinary || type == kSqlVarBinary || type == kSqlLongVarBinary; }

// A failed query gives 0, which adds nothing to the declared length in Bind.
SQLLEN DisplaySize(SQLHSTMT stmt, SQLUSMALLINT column) {
  SQLLEN size = 0;
  if (!OdbcOk(SQLColAttributeW(stmt, column, SQL_DESC_DISPLAY_SIZE, nullptr, 0, nullptr, &size))) return 0;
  return size;
}

}  // namespace

OdbcBlockReader::OdbcBlockReader(CHxDatabase* db, int blockRows) : m_pDb(db), m_nWantedRows(std::max(blockRows, 1)) {}

OdbcBlockReader::~OdbcBlockReader() { Close(); }

void OdbcBlockReader::Close() {
  // The statement goes first, as it holds addresses inside m_columns, which is cleared next.
  // Clearing the handle makes a second Close harmless.
  if (m_hstmt) SQLFreeHandle(SQL_HANDLE_STMT, m_hstmt);
  m_hstmt = nullptr;
  m_columns.clear();
  m_info.clear();
  m_nFetched = 0;
}

void OdbcBlockReader::Open(const std::u16string& sql) {
  Close();
  m_hstmt = m_pDb ? m_pDb->AllocStatement() : nullptr;
  if (!m_hstmt) OdbcThrowText(SQL_ERROR, u"The statement cannot be allocated.");
  // A value longer than its buffer is read again from its row: inside a
  // block that needs SQLGetData on a positioned row.
  SQLUINTEGER extensions = 0;
  // The result is not checked: if the call fails, extensions stays 0 and the driver counts as
  // unable to read again inside a block. Both bits are needed, because the value sits in a
  // multi-row block and its column is already bound.
  SQLGetInfoW(m_pDb->GetHdbc(), SQL_GETDATA_EXTENSIONS, &extensions, sizeof extensions, nullptr);
  m_bPositionable = (extensions & SQL_GD_BLOCK) != 0 && (extensions & SQL_GD_BOUND) != 0;
  std::u16string text = sql;
  SQLRETURN rc = SQLExecDirectW(m_hstmt, OdbcW(text), static_cast<SQLINTEGER>(text.size()));
  while (rc == SQL_STILL_EXECUTING) rc = SQLExecDirectW(m_hstmt, OdbcW(text), static_cast<SQLINTEGER>(text.size()));
  // A throw from here on leaves the handle in place for Close, the next Open or the destructor to
  // free.
  if (!OdbcOk(rc) && rc != SQL_NO_DATA) OdbcThrow(SQL_HANDLE_STMT, m_hstmt, rc);
  m_info = OdbcDescribeResult(m_hstmt);
  Bind();
}

void OdbcBlockReader::Bind() {
  // Values of unknown or great length make blocks of one row where the
  // driver cannot read them again inside a block.
  bool anyLong = false;
  m_columns.assign(m_info.size(), Column{});
  for (size_t i = 0; i < m_info.size(); ++i) {
    Column& c = m_columns[i];
    c.binary = IsBinarySqlType(m_info[i].m_nSQLType);
    const auto column = static_cast<SQLUSMALLINT>(i + 1);
    // Text takes the larger of precision and display size, because a number needs room for sign
    // and point: a DECIMAL(10,2) has precision 10 but displays in up to 12 characters.
    const uint64_t declared = c.binary ? m_info[i].m_nPrecision
                                       : std::max<uint64_t>(m_info[i].m_nPrecision,
                                                            static_cast<uint64_t>(std::max<SQLLEN>(DisplaySize(m_hstmt, column), 0)));
    // A declared length of 0 means unknown, so it is treated like a long one.
    if (declared == 0 || declared > kLongestWidth) anyLong = true;
    // A text column declared as 10 gets 32 + 1 units and one declared as 5000 gets 2048 + 1;
    // binary data has no NUL and gets no extra unit.
    c.width = static_cast<size_t>(std::clamp<uint64_t>(declared, kLeastWidth, kLongestWidth)) + (c.binary ? 0 : 1);
  }
  m_nBlockRows = anyLong && !m_bPositionable ? 1 : m_nWantedRows;
  const auto rows = static_cast<size_t>(m_nBlockRows);
  // Sized before its address goes to the driver below, and not resized while the statement is in
  // use.
  m_status.assign(rows, 0);
  SQLRETURN rc = SQLSetStmtAttr(m_hstmt, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0);
  if (OdbcOk(rc))
    rc = SQLSetStmtAttr(m_hstmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(rows)), 0);
  if (OdbcOk(rc)) rc = SQLSetStmtAttr(m_hstmt, SQL_ATTR_ROWS_FETCHED_PTR, &m_nFetched, 0);
  if (OdbcOk(rc)) rc = SQLSetStmtAttr(m_hstmt, SQL_ATTR_ROW_STATUS_PTR, m_status.data(), 0);
  if (!OdbcOk(rc)) OdbcThrow(SQL_HANDLE_STMT, m_hstmt, rc);
  for (size_t i = 0; i < m_columns.size(); ++i) {
    Column& c = m_columns[i];
    // The buffers get their final size before SQLBindCol stores their addresses. Row r of a column
    // starts at r * width.
    c.lengths.assign(rows, 0);
    const auto column = static_cast<SQLUSMALLINT>(i + 1);
    if (c.binary) {
      c.bytes.assign(rows * c.width, 0);
      rc = SQLBindCol(m_hstmt, column, SQL_C_BINARY, c.bytes.data(), static_cast<SQLLEN>(c.width),
                      reinterpret_cast<SQLLEN*>(c.lengths.data()));
    } else {
      c.text.assign(rows * c.width, u'\0');
      rc = SQLBindCol(m_hstmt, column, SQL_C_WCHAR, c.text.data(), static_cast<SQLLEN>(c.width * sizeof(SQLWCHAR)),
                      reinterpret_cast<SQLLEN*>(c.lengths.data()));
    }
    if (!OdbcOk(rc)) OdbcThrow(SQL_HANDLE_STMT, m_hstmt, rc);
  }
}

int OdbcBlockReader::FetchBlock() {
  if (!m_hstmt || m_columns.empty()) return 0;
  // Reset so that a count from the previous block cannot be taken for this one.
  m_nFetched = 0;
  SQLRETURN rc = SQLFetchScroll(m_hstmt, SQL_FETCH_NEXT, 0);
  while (rc == SQL_STILL_EXECUTING) rc = SQLFetchScroll(m_hstmt, SQL_FETCH_NEXT, 0);
  if (rc == SQL_NO_DATA) return 0;
  if (!OdbcOk(rc)) OdbcThrow(SQL_HANDLE_STMT, m_hstmt, rc);
  const auto fetched = static_cast<int>(std::min<uint64_t>(m_nFetched, static_cast<uint64_t>(m_nBlockRows)));
  // A fetch of several rows can succeed while single rows fail, so the status array is checked
  // too; one failed row rejects the whole block.
  for (int r = 0; r < fetched; ++r)
    if (m_status[static_cast<size_t>(r)] == SQL_ROW_ERROR) OdbcThrow(SQL_HANDLE_STMT, m_hstmt, SQL_ERROR);
  return fetched;
}

// For columns where IsBinary is false; a binary column leaves its text buffer empty.
bool OdbcBlockReader::GetText(int row, int column, std::u16string& text) {
  const Column& c = m_columns[static_cast<size_t>(column)];
  const int64_t length = c.lengths[static_cast<size_t>(row)];
  text.clear();
  if (length == SQL_NULL_DATA) return false;
  const size_t room = c.width - 1;
  // The indicator is in bytes and the room in units without the NUL: at width 33, 64 bytes are 32
  // units and fit, while 66 bytes are 33 and are read again. SQL_NO_TOTAL means the driver could
  // not tell the length.
  if (length == SQL_NO_TOTAL || static_cast<uint64_t>(length) / sizeof(SQLWCHAR) > room) {
    ReadAgain(row, column, &text, nullptr);
    return true;
  }
  const char16_t* at = c.text.data() + static_cast<size_t>(row) * c.width;
  text.assign(at, static_cast<size_t>(length) / sizeof(SQLWCHAR));
  return true;
}

bool OdbcBlockReader::GetBytes(int row, int column, std::vector<uint8_t>& bytes) {
  const Column& c = m_columns[static_cast<size_t>(column)];
  const int64_t length = c.lengths[static_cast<size_t>(row)];
  bytes.clear();
  if (length == SQL_NULL_DATA) return false;
  // No NUL is stored, so a value that exactly fills the width is still complete.
  if (length == SQL_NO_TOTAL || static_cast<uint64_t>(length) > c.width) {
    ReadAgain(row, column, nullptr, &bytes);
    return true;
  }
  const uint8_t* at = c.bytes.data() + static_cast<size_t>(row) * c.width;
  bytes.assign(at, at + length);
  return true;
}

void OdbcBlockReader::ReadAgain(int row, int column, std::u16string* text, std::vector<uint8_t>* bytes) {
  // In a block of one row the cursor already stands on the row. In a larger block SQLSetPos must
  // select it first, counting rows from 1.
  if (m_nBlockRows > 1) {
    // Reached when all declared lengths were short enough for a large block, yet a value turned
    // out longer.
    if (!m_bPositionable) OdbcThrowText(SQL_ERROR, u"A value is longer than its buffer and cannot be read again.");
    const SQLRETURN rc = SQLSetPos(m_hstmt, static_cast<SQLSETPOSIROW>(row + 1), SQL_POSITION, SQL_LOCK_NO_CHANGE);
    if (!OdbcOk(rc)) OdbcThrow(SQL_HANDLE_STMT, m_hstmt, rc);
  }
  const auto col = static_cast<SQLUSMALLINT>(column + 1);
  if (text) OdbcGetWide(m_hstmt, col, *text, 0, nullptr);
  if (bytes) OdbcGetBytes(m_hstmt, col, *bytes);
}
