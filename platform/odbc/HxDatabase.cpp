// CHxDatabase over unixODBC's wide functions.
#include "platform/odbc/HxDatabase.h"

#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <mutex>
#include <vector>

#include "platform/odbc/OdbcText.h"
#include "platform/win/WinAsciiCase.h"

namespace {
// Opens one driver connection and runs transactions, statements and driver queries on it. Both
// opens take the same path: the old connection is released, AllocConnection makes the environment
// and connection handles, and ConnectNoPrompt leaves a state of -1, 0 or 1 that each open turns
// into an answer or an exception. A connection counts as open while m_hdbc is set and m_bConnected
// is true; FreeConnection resets both together with the cached identifier quote.
constexpr int kCompletedCapacity = 8192;  // characters of the driver's completed connect text

bool IsOdbcPrefix(const std::u16string& s) {
  if (s.size() < 5) return false;
  return WinAsciiEqualsNoCase(std::u16string_view(s).substr(0, 5), u"odbc;");
}
// The driver manager converts between UTF-16 and the text of drivers without
// wide functions (the SQLite driver) through the process's character type,
// which in the "C" locale is ASCII and loses every other character. Such a
// process takes UTF-8 as its character type once, before the first
// connection; the engine's own text never depends on the C library's locale.
void UseUtf8CharacterType() {
  static std::once_flag once;
  std::call_once(once, [] {
    const char* codeset = nl_langinfo(CODESET);
    // A process that already runs in UTF-8 keeps the locale it chose.
    if (codeset && std::strcmp(codeset, "UTF-8") == 0) return;
    // Only LC_CTYPE changes, so number and date formats stay as they were. "C.UTF-8" does not
    // exist on every system, hence the second name; if neither exists, the character type stays
    // unchanged.
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "en_US.UTF-8");
  });
}
}  // namespace

CHxDatabase::CHxDatabase() = default;

CHxDatabase::~CHxDatabase() { Close(); }

bool CHxDatabase::AllocConnection(bool readOnly) {
  FreeConnection();
  UseUtf8CharacterType();
  if (!OdbcOk(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_henv))) {
    m_henv = nullptr;
    return false;
  }
  // ODBC wants the version set on the environment before a connection handle is allocated from it;
  // otherwise the next allocation fails with a sequence error.
  SQLSetEnvAttr(m_henv, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  if (!OdbcOk(SQLAllocHandle(SQL_HANDLE_DBC, m_henv, &m_hdbc))) {
    m_hdbc = nullptr;
    FreeConnection();
    return false;
  }
  // The login timeout works only when set before connecting. Zero or less leaves the driver's
  // default in place.
  if (m_nLoginTimeout > 0)
    SQLSetConnectAttr(m_hdbc, SQL_ATTR_LOGIN_TIMEOUT,
                      reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(m_nLoginTimeout)), 0);
  if (readOnly)
    SQLSetConnectAttr(m_hdbc, SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0);
  return true;
}

// The order is fixed by ODBC: disconnect, free the connection handle, then free its environment.
// The handles are nulled afterwards, so a repeated call finds nothing to free. m_lastError is left
// alone, which lets OpenReadOnly keep its diagnostics after the handles are gone.
void CHxDatabase::FreeConnection() {
  if (m_hdbc) {
    if (m_bConnected) SQLDisconnect(m_hdbc);
    SQLFreeHandle(SQL_HANDLE_DBC, m_hdbc);
  }
  if (m_henv) SQLFreeHandle(SQL_HANDLE_ENV, m_henv);
  m_hdbc = nullptr;
  m_henv = nullptr;
  m_bConnected = false;
  // The next connection may use another driver with another quote, so the cached one is dropped.
  m_bQuoteKnown = false;
  m_strQuote.clear();
}

int CHxDatabase::ConnectNoPrompt(const std::u16string& connect) {
  // "ODBC;DSN=Sales" goes to the driver manager as "DSN=Sales"; m_strConnect keeps the text as it
  // was given.
  std::u16string text = IsOdbcPrefix(connect) ? connect.substr(5) : connect;
  std::vector<SQLWCHAR> out(kCompletedCapacity + 1, 0);
  SQLSMALLINT outLength = 0;
  const SQLRETURN rc = SQLDriverConnectW(m_hdbc, nullptr, OdbcW(text), static_cast<SQLSMALLINT>(text.size()),
                                         out.data(), kCompletedCapacity, &outLength, SQL_DRIVER_NOPROMPT);
  if (rc == SQL_NO_DATA) return -1;
  if (!OdbcOk(rc)) {
    // The diagnostics belong to the connection handle, so they are read here, before the caller
    // frees it.
    m_lastError = OdbcMakeException(SQL_HANDLE_DBC, m_hdbc, rc);
    if (OdbcIsLoginRefused(m_lastError.m_strSqlState, m_lastError.m_strError))
      m_lastError.m_nRetCode = kOdbcErrLoginRefused;
    return 0;
  }
  m_bConnected = true;
  // The driver reports the full length even when it had to cut the text, so the count is held
  // between 0 and the capacity: a reported 9000 copies 8192 characters.
  const size_t n = std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(outLength, 0)), kCompletedCapacity);
  m_strCompleted.assign(n, u'\0');
  for (size_t i = 0; i < n; ++i) m_strCompleted[i] = static_cast<char16_t>(out[i]);
  return 1;
}

int CHxDatabase::OpenEx(const std::u16string& connect, unsigned options) {
  Close();
  // Options 10 (noOdbcDialog 8 plus openReadOnly 2) give 0 here, options 8 give 1.
  m_bUpdatable = (options & openReadOnly) ? 0 : 1;
  m_strConnect = connect;
  m_strCompleted.clear();
  m_lastError = CDBException{};
  if (!AllocConnection((options & openReadOnly) != 0)) OdbcThrowText(SQL_ERROR, u"The ODBC connection cannot be allocated.");
  const int state = ConnectNoPrompt(connect);
  if (state < 0) {
    FreeConnection();
    return 0;
  }
  if (state == 0) {
    CDBException e = m_lastError;
    FreeConnection();
    throw e;
  }
  return 1;
}

int CHxDatabase::OpenReadOnly(const std::u16string& connect) {
  Close();
  m_bUpdatable = 0;
  m_strConnect = connect;
  m_strCompleted.clear();
  m_lastError = CDBException{};
  if (!AllocConnection(true)) OdbcThrowText(SQL_ERROR, u"The ODBC connection cannot be allocated.");
  const int state = ConnectNoPrompt(connect);
  if (state > 0) return 1;
  FreeConnection();
  // Other failures fall through to 0. After "no data" m_lastError is still the blank one set
  // above, since ConnectNoPrompt fills it only for a driver error.
  if (state == 0 && m_lastError.m_nRetCode == kOdbcErrLoginRefused) throw m_lastError;
  return 0;
}

void CHxDatabase::Close() { FreeConnection(); }

int CHxDatabase::CanTransact() {
  if (!IsOpen()) return 0;
  SQLUSMALLINT capable = SQL_TC_NONE;
  if (!OdbcOk(SQLGetInfoW(m_hdbc, SQL_TXN_CAPABLE, &capable, sizeof capable, nullptr))) return 0;
  return capable != SQL_TC_NONE;
}

// ODBC has no call to begin a transaction: with autocommit off, the next statement starts one, and
// it lasts until CommitTrans or Rollback ends it.
int CHxDatabase::BeginTrans() {
  if (!IsOpen()) return 0;
  return OdbcOk(SQLSetConnectAttr(m_hdbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0));
}

int CHxDatabase::CommitTrans() {
  if (!IsOpen()) return 0;
  const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, m_hdbc, SQL_COMMIT);
  // Throws while autocommit is still off, so the transaction is still there for the caller to roll
  // back.
  if (!OdbcOk(rc)) OdbcThrow(SQL_HANDLE_DBC, m_hdbc, rc);
  SQLSetConnectAttr(m_hdbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
  return 1;
}

int CHxDatabase::Rollback() {
  if (!IsOpen()) return 0;
  const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, m_hdbc, SQL_ROLLBACK);
  // Autocommit comes back whether or not the rollback worked; the answer rests on rc, taken before
  // this call.
  SQLSetConnectAttr(m_hdbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
  return OdbcOk(rc);
}

// The caller owns the handle and has to free it with SQLFreeHandle before the connection closes.
void* CHxDatabase::AllocStatement() {
  if (!IsOpen()) return nullptr;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  if (!OdbcOk(SQLAllocHandle(SQL_HANDLE_STMT, m_hdbc, &stmt))) return nullptr;
  if (m_nQueryTimeout > 0)
    SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(m_nQueryTimeout)),
                   0);
  return stmt;
}

long CHxDatabase::ExecuteCount(const std::u16string& sql) {
  if (!IsOpen()) OdbcThrowText(SQL_ERROR, u"The database is not open.");
  SQLHSTMT stmt = AllocStatement();
  // A failed statement allocation leaves its diagnostics on the connection, not on a statement.
  if (!stmt) OdbcThrow(SQL_HANDLE_DBC, m_hdbc, SQL_ERROR);
  std::u16string text = sql;
  // SQLExecDirectW takes its text through a non-const pointer, hence the local copy. A driver
  // working asynchronously answers SQL_STILL_EXECUTING, and the same call is then repeated on the
  // same handle until it finishes.
  SQLRETURN rc = SQLExecDirectW(stmt, OdbcW(text), static_cast<SQLINTEGER>(text.size()));
  while (rc == SQL_STILL_EXECUTING) rc = SQLExecDirectW(stmt, OdbcW(text), static_cast<SQLINTEGER>(text.size()));
  // SQL_NO_DATA is no error here: an UPDATE or DELETE that matched no row answers it, and it
  // counts as 0 rows below.
  if (!OdbcOk(rc) && rc != SQL_NO_DATA) {
    // The exception is built before the handle is freed, because freeing it discards the
    // diagnostics.
    CDBException e = OdbcMakeException(SQL_HANDLE_STMT, stmt, rc);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    throw e;
  }
  SQLLEN rows = 0;
  if (rc == SQL_NO_DATA || !OdbcOk(SQLRowCount(stmt, &rows))) rows = 0;
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  return static_cast<long>(rows);
}

void CHxDatabase::ExecuteSQL(const std::u16string& sql) { ExecuteCount(sql); }

std::u16string CHxDatabase::GetIdentifierQuote() {
  if (m_bQuoteKnown || !IsOpen()) return m_strQuote;
  SQLWCHAR buffer[8] = {};
  SQLSMALLINT length = 0;
  if (OdbcOk(SQLGetInfoW(m_hdbc, SQL_IDENTIFIER_QUOTE_CHAR, buffer, sizeof buffer, &length))) {
    // The driver gives the length in bytes: with two-byte SQLWCHAR, a quote of one character
    // reports 2 and n becomes 1. The cap of 7 leaves room for the terminator in the buffer of 8.
    const size_t n = std::min<size_t>(static_cast<size_t>(length) / sizeof(SQLWCHAR), 7);
    for (size_t i = 0; i < n; ++i) m_strQuote += static_cast<char16_t>(buffer[i]);
    // ODBC drivers answer a single blank when they do not support quoted identifiers.
    if (m_strQuote == u" ") m_strQuote.clear();
  }
  // Set even when the query failed, so the driver is asked once per connection.
  m_bQuoteKnown = true;
  return m_strQuote;
}

std::u16string CHxDatabase::GetDbmsName() {
  if (!IsOpen()) return {};
  SQLWCHAR buffer[128] = {};
  SQLSMALLINT length = 0;
  if (!OdbcOk(SQLGetInfoW(m_hdbc, SQL_DBMS_NAME, buffer, sizeof buffer, &length))) return {};
  std::u16string out;
  const size_t n = std::min<size_t>(static_cast<size_t>(length) / sizeof(SQLWCHAR), 127);
  for (size_t i = 0; i < n; ++i) out += static_cast<char16_t>(buffer[i]);
  return out;
}

int CHxDatabase::HasFunction(unsigned short function) {
  SQLUSMALLINT supported = SQL_FALSE;
  const SQLRETURN rc = SQLGetFunctions(m_hdbc, function, &supported);
  if (!OdbcOk(rc)) OdbcThrow(SQL_HANDLE_DBC, m_hdbc, rc);
  return supported == SQL_TRUE;
}

// Falls back to the double quote when the driver names none. With that quote, a"b becomes "a""b".
// Doubling applies only to a quote of one character.
std::u16string CHxDatabase::QuoteIdentifier(const std::u16string& name) {
  std::u16string q = GetIdentifierQuote();
  if (q.empty()) q.assign(1, u'"');
  std::u16string out = q;
  for (char16_t c : name) {
    out += c;
    if (q.size() == 1 && c == q[0]) out += c;
  }
  out += q;
  return out;
}
