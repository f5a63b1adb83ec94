// CRecordsetEx over unixODBC: statements are run directly, values read as
// UTF-16 text in length loops (narrow reads would cut UTF-8 text inside a
// character).
#include "platform/odbc/RecordsetEx.h"

#include <algorithm>

#include "platform/odbc/HxDatabase.h"
#include "platform/odbc/OdbcText.h"

namespace {
constexpr size_t kLongestText = 65536;  // units; a longer value reads as empty
constexpr size_t kChunk = 4096;         // units per SQLGetData call

bool IsBinaryType(int type) { return type == kSqlBinary || type == kSqlVarBinary || type == kSqlLongVarBinary; }

// One SQLGetData of a column as UTF-16 text into the buffer, repeated while
// the driver is still executing; throws on a driver error.
SQLRETURN GetWide(SQLHSTMT stmt, SQLUSMALLINT column, std::vector<SQLWCHAR>& buffer, SQLLEN* indicator) {
  SQLRETURN rc;
  do {
    rc = SQLGetData(stmt, column, SQL_C_WCHAR, buffer.data(), static_cast<SQLLEN>(buffer.size() * sizeof(SQLWCHAR)),
                    indicator);
  } while (rc == SQL_STILL_EXECUTING);
  // SQL_NO_DATA is passed on, because to the callers it means that the value has been read to its
  // end.
  if (!OdbcOk(rc) && rc != SQL_NO_DATA) OdbcThrow(SQL_HANDLE_STMT, stmt, rc);
  return rc;
}
}  // namespace

std::u16string OdbcHexText(const std::vector<uint8_t>& bytes) {
  static const char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string text;
  text.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    text += kHex[b >> 4];
    text += kHex[b & 15];
  }
  return text;
}

CRecordsetEx::CRecordsetEx(CHxDatabase* database) : m_pDatabase(database) {}

CRecordsetEx::~CRecordsetEx() { Close(); }

// Freeing the handle also discards its cursor. Both end flags are set, so a loop over the rows
// stops at once; the column descriptions and the stored executor remain. A second call finds a
// null handle and frees nothing.
void CRecordsetEx::Close() {
  if (m_hstmt) SQLFreeHandle(SQL_HANDLE_STMT, m_hstmt);
  m_hstmt = nullptr;
  m_bEOF = m_bBOF = 1;
  m_bAtFirst = false;
}

bool CRecordsetEx::AllocHandle() {
  // The old handle goes first, so the set owns at most one. Without a database the result is false
  // and the set stays closed.
  Close();
  m_hstmt = m_pDatabase ? m_pDatabase->AllocStatement() : nullptr;
  return m_hstmt != nullptr;
}

// Hands Run an executor that sends the text, which Run also keeps so that MoveFirst can repeat it.
// A CDBException on the way is stored, the set is closed and 0 is returned, so callers test the
// result and need not catch it.
int CRecordsetEx::Open(int openType, const std::u16string& sql, unsigned options) {
  m_nOpenType = openType == useDefault ? dynaset : openType;
  m_nOptions = options;
  m_strSQL = sql;
  m_lastError = CDBException{};
  if (!AllocHandle()) return 0;
  try {
    Run(
        [this](void* stmt) {
          // The text is read from m_strSQL at each run, so a repeat by MoveFirst sends it again.
          // While the driver answers that it is still executing, ODBC wants the same call
          // repeated.
          std::u16string text = m_strSQL;
          SQLRETURN rc = SQLExecDirectW(stmt, OdbcW(text), static_cast<SQLINTEGER>(text.size()));
          while (rc == SQL_STILL_EXECUTING) rc = SQLExecDirectW(stmt, OdbcW(text), static_cast<SQLINTEGER>(text.size()));
          // SQL_NO_DATA comes from a statement that changed no row and is a success here.
          if (!OdbcOk(rc) && rc != SQL_NO_DATA) OdbcThrow(SQL_HANDLE_STMT, stmt, rc);
        },
        true);
  } catch (const CDBException& e) {
    m_lastError = e;
    Close();
    return 0;
  }
  return 1;
}

// Executes on the open handle, or on a new one if the set is closed, then takes the row count,
// describes the columns and fetches. The columns come before the fetch because OnRow and the field
// readers may rely on them.
void CRecordsetEx::Run(const Executor& execute, bool fetchFirst) {
  if (!m_hstmt && !AllocHandle()) OdbcThrowText(SQL_ERROR, u"The statement cannot be allocated.");
  m_execute = execute;
  execute(m_hstmt);
  SQLLEN rows = 0;
  m_nRowsAffected = OdbcOk(SQLRowCount(m_hstmt, &rows)) ? static_cast<long>(rows) : 0;
  DescribeColumns();
  m_bBOF = m_bEOF = 1;
  if (m_nResultCols > 0 && fetchFirst) {
    Fetch();
    // After the first fetch both flags agree: 1 and 1 for an empty result, 0 and 0 when a row is
    // there.
    m_bBOF = m_bEOF;
    // Marks the cursor as still on its first row, which lets MoveFirst return without running the
    // statement again.
    m_bAtFirst = true;
  }
}

void CRecordsetEx::DescribeColumns() {
  // If the description throws, the count stays at -1 and the field readers do not use stale
  // columns.
  m_nResultCols = -1;
  m_fieldInfo = OdbcDescribeResult(m_hstmt);
  m_nResultCols = static_cast<int>(m_fieldInfo.size());
}

std::vector<CODBCFieldInfo> OdbcDescribeResult(void* handle) {
  const SQLHSTMT stmt = handle;
  std::vector<CODBCFieldInfo> infos;
  SQLSMALLINT count = 0;
  SQLRETURN rc = SQLNumResultCols(stmt, &count);
  while (rc == SQL_STILL_EXECUTING) rc = SQLNumResultCols(stmt, &count);
  if (!OdbcOk(rc)) OdbcThrow(SQL_HANDLE_STMT, stmt, rc);
  // ODBC columns count from 1. A statement without a result has 0 columns and gives an empty list.
  for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(std::max<SQLSMALLINT>(count, 0)); ++c) {
    SQLWCHAR name[256] = {};
    SQLSMALLINT nameLength = 0, type = 0, scale = 0, nullable = 0;
    SQLULEN precision = 0;
    rc = SQLDescribeColW(stmt, c, name, 256, &nameLength, &type, &precision, &scale, &nullable);
    // A column that cannot be described ends the whole call, so entry i of the list is column i +
    // 1, which the index checks of the field readers rely on.
    if (!OdbcOk(rc)) OdbcThrow(SQL_HANDLE_STMT, stmt, rc);
    CODBCFieldInfo info;
    // The reported length may exceed the buffer when the name was cut, so it is held between 0 and
    // 255.
    const size_t n = std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(nameLength, 0)), 255);
    for (size_t i = 0; i < n; ++i) info.m_strName += static_cast<char16_t>(name[i]);
    info.m_nSQLType = type;
    info.m_nPrecision = precision;
    info.m_nScale = scale;
    info.m_nNullability = nullable;
    infos.push_back(std::move(info));
  }
  return infos;
}

void CRecordsetEx::Fetch() {
  SQLRETURN rc = SQLFetch(m_hstmt);
  while (rc == SQL_STILL_EXECUTING) rc = SQLFetch(m_hstmt);
  if (rc == SQL_NO_DATA) {
    m_bEOF = 1;
    return;
  }
  if (!OdbcOk(rc)) OdbcThrow(SQL_HANDLE_STMT, m_hstmt, rc);
  // The flag is cleared before OnRow, so an override sees a set standing on a row. At the end of
  // the rows OnRow is not called.
  m_bEOF = 0;
  OnRow();
}

void CRecordsetEx::MoveNext() {
  if (!m_hstmt || m_bEOF) return;
  // Cleared before the fetch, so even if that throws, a later MoveFirst runs the statement again.
  m_bAtFirst = false;
  m_bBOF = 0;
  Fetch();
}

void CRecordsetEx::MoveFirst() {
  if (!m_hstmt || m_bAtFirst || !m_execute) return;
  // A forward cursor: the statement runs again.
  SQLFreeStmt(m_hstmt, SQL_CLOSE);
  // Run takes the executor by reference and assigns m_execute, so it gets a separate copy. Running
  // again repeats whatever the statement does, and the rows may differ from the first time.
  const Executor execute = m_execute;
  Run(execute, true);
}

void CRecordsetEx::GetODBCFieldInfo(int index, CODBCFieldInfo& info) const {
  // An index out of range leaves info as it was.
  if (index >= 0 && static_cast<size_t>(index) < m_fieldInfo.size()) info = m_fieldInfo[static_cast<size_t>(index)];
}

bool OdbcGetWide(SQLHSTMT stmt, SQLUSMALLINT col, std::u16string& out, size_t limit, bool* tooLong) {
  out.clear();
  if (tooLong) *tooLong = false;
  // The length first: the driver manager's conversion for drivers without
  // wide functions loses the middle of a value that is read in parts.
  SQLWCHAR probe[1] = {0};
  SQLLEN total = 0;
  // A buffer of 0 bytes takes no data but still reports the value's length in bytes.
  SQLRETURN rc = SQLGetData(stmt, col, SQL_C_WCHAR, probe, 0, &total);
  while (rc == SQL_STILL_EXECUTING) rc = SQLGetData(stmt, col, SQL_C_WCHAR, probe, 0, &total);
  // The column was already read to its end on this row: it counts as present, with an empty text.
  if (rc == SQL_NO_DATA) return true;
  if (!OdbcOk(rc)) OdbcThrow(SQL_HANDLE_STMT, stmt, rc);
  if (total == SQL_NULL_DATA) return false;
  if (total != SQL_NO_TOTAL) {
    const size_t units = static_cast<size_t>(total) / sizeof(SQLWCHAR);
    // Here a value over the limit is not read at all and out stays empty. In the loop for an
    // unknown total, out keeps the parts read so far, so callers must look at tooLong.
    if (limit > 0 && units > limit) {
      if (tooLong) *tooLong = true;
      return true;
    }
    if (units == 0) return true;
    // One unit more for the NUL that the driver writes behind the text.
    std::vector<SQLWCHAR> buffer(units + 1);
    SQLLEN indicator = 0;
    if (GetWide(stmt, col, buffer, &indicator) == SQL_NO_DATA) return true;
    size_t got = units;
    // The second call may report less than the first, and then the smaller length counts.
    if (indicator >= 0 && static_cast<size_t>(indicator) / sizeof(SQLWCHAR) < units)
      got = static_cast<size_t>(indicator) / sizeof(SQLWCHAR);
    out.assign(reinterpret_cast<const char16_t*>(buffer.data()), got);
    return true;
  }
  // No total: parts until the driver has given everything.
  std::vector<SQLWCHAR> buffer(kChunk + 1);
  for (;;) {
    SQLLEN indicator = 0;
    rc = GetWide(stmt, col, buffer, &indicator);
    if (rc == SQL_NO_DATA) return true;
    // Null can only show on the first part; once text has been gathered the value is present.
    if (indicator == SQL_NULL_DATA) return out.empty() ? false : true;
    size_t units = kChunk;  // a full buffer less its NUL
    // A cut part reports the length still left before the call, or no total, and then the whole
    // chunk is text. Of 5000 units the first call reports 10000 bytes and gives 4096, the second
    // reports 1808 bytes and gives 904.
    if (indicator != SQL_NO_TOTAL && static_cast<size_t>(indicator) / sizeof(SQLWCHAR) <= kChunk)
      units = static_cast<size_t>(indicator) / sizeof(SQLWCHAR);
    out.append(reinterpret_cast<const char16_t*>(buffer.data()), units);
    if (rc == SQL_SUCCESS || units < kChunk) return true;
    if (limit > 0 && out.size() > limit) {
      if (tooLong) *tooLong = true;
      return true;
    }
  }
}

// A null, empty or too long value clears the text, while a set without result columns leaves it
// untouched. The limit is 65536 units, which a positive maxLength can only lower.
void CRecordsetEx::GetFieldText(int index, std::u16string& text, int maxLength) {
  if (m_nResultCols <= 0) return;
  const int column = index + 1;
  if (column < 1 || column > m_nResultCols) OdbcThrowText(kOdbcErrFieldNotFound, u"The field is not in the record set.");
  size_t limit = kLongestText;
  if (maxLength > 0) limit = std::min(limit, static_cast<size_t>(maxLength));
  std::u16string value;
  if (IsBinaryType(m_fieldInfo[static_cast<size_t>(index)].m_nSQLType)) {
    // Bytes as upper-case hexadecimal digits (drivers differ in their own rendering).
    std::vector<uint8_t> bytes;
    if (GetFieldBytes(index, bytes)) value = OdbcHexText(bytes);
  } else {
    bool tooLong = false;
    if (!OdbcGetWide(m_hstmt, static_cast<SQLUSMALLINT>(column), value, limit, &tooLong) || tooLong) value.clear();
    // The text ends at its first NUL, but the limit was already tested on the full length.
    const size_t nul = value.find(u'\0');
    if (nul != std::u16string::npos) value.resize(nul);
  }
  // For binary data the limit counts the hexadecimal digits, two per byte, without the "0x" added
  // below: a limit of 4 lets two bytes through as "0xABCD".
  if (value.size() < 1 || value.size() > limit) {
    text.clear();
    return;
  }
  text = IsBinaryType(m_fieldInfo[static_cast<size_t>(index)].m_nSQLType) ? u"0x" + value : value;
}

void CRecordsetEx::GetFieldValue(int index, std::u16string& text, bool* isNull) {
  const int column = index + 1;
  if (column < 1 || column > m_nResultCols) OdbcThrowText(kOdbcErrFieldNotFound, u"The field is not in the record set.");
  // A limit of 0 turns the length test off. Unlike GetFieldText, this keeps NULs inside the value
  // and leaves the rendering of binary columns to the driver.
  const bool present = OdbcGetWide(m_hstmt, static_cast<SQLUSMALLINT>(column), text, 0, nullptr);
  if (!present) text.clear();
  if (isNull) *isNull = !present;
}

void CRecordsetEx::GetBaseNames(int index, std::u16string* schema, std::u16string* table,
                                std::u16string* column) const {
  // Asks the driver for one text attribute of the column; a closed set, a bad index or a driver
  // error gives "".
  auto attribute = [this, index](SQLUSMALLINT which) {
    std::u16string out;
    if (!m_hstmt || index < 0 || index >= m_nResultCols) return out;
    SQLWCHAR buffer[512] = {};
    SQLSMALLINT length = 0;
    if (!OdbcOk(SQLColAttributeW(m_hstmt, static_cast<SQLUSMALLINT>(index + 1), which, buffer, sizeof buffer, &length,
                                 nullptr)))
      return out;
    // The length is in bytes, so it is halved to units and held to 511, the buffer less its NUL.
    const size_t n = std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(length, 0)) / sizeof(SQLWCHAR), 511);
    out.assign(reinterpret_cast<const char16_t*>(buffer), n);
    const size_t nul = out.find(u'\0');
    if (nul != std::u16string::npos) out.resize(nul);
    return out;
  };
  if (schema) *schema = attribute(SQL_DESC_SCHEMA_NAME);
  if (table) {
    *table = attribute(SQL_DESC_BASE_TABLE_NAME);
    // Drivers that do not know the base table may still give the table name.
    if (table->empty()) *table = attribute(SQL_DESC_TABLE_NAME);
  }
  if (column) *column = attribute(SQL_DESC_BASE_COLUMN_NAME);
}

bool CRecordsetEx::GetFieldBytes(int index, std::vector<uint8_t>& bytes) {
  const int column = index + 1;
  if (column < 1 || column > m_nResultCols) OdbcThrowText(kOdbcErrFieldNotFound, u"The field is not in the record set.");
  return OdbcGetBytes(m_hstmt, static_cast<SQLUSMALLINT>(column), bytes);
}

// Reads in parts of 16384 bytes. Binary data has no closing NUL, so a full buffer is all data: of
// 20000 bytes the first call gives 16384 and the second 3616.
bool OdbcGetBytes(SQLHSTMT stmt, SQLUSMALLINT column, std::vector<uint8_t>& bytes) {
  bytes.clear();
  std::vector<uint8_t> buffer(16384);
  for (;;) {
    SQLLEN indicator = 0;
    const SQLRETURN rc = SQLGetData(stmt, column, SQL_C_BINARY, buffer.data(), static_cast<SQLLEN>(buffer.size()),
                                    &indicator);
    // Nothing is left, which also ends a value whose last part filled the buffer exactly.
    if (rc == SQL_NO_DATA) return true;
    if (!OdbcOk(rc)) OdbcThrow(SQL_HANDLE_STMT, stmt, rc);
    if (indicator == SQL_NULL_DATA) return false;
    size_t n = buffer.size();
    if (indicator != SQL_NO_TOTAL && static_cast<size_t>(indicator) <= buffer.size()) n = static_cast<size_t>(indicator);
    bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    if (rc == SQL_SUCCESS || n < buffer.size()) return true;
  }
}
