// CODBCAccess: the connection of an outside-database link.
#include "platform/odbc/OdbcAccess.h"

#include "platform/odbc/OdbcInstaller.h"
#include "platform/odbc/OdbcText.h"

namespace {
// The extension of a path: from the last "." of its file name on.
std::u16string Extension(const std::u16string& path) {
  // Runs an outside-database link on top of one CHxDatabase: it registers data sources with the
  // installer, opens the connection, and keeps record sets and catalogue sets on it. The driver
  // and default source name follow from the file's extension. Operations check m_bOpen first where
  // they need a connection, then their arguments, then call m_db, and record the outcome through
  // Fail or ReportSuccess. BeginTrans has to succeed before CommitTrans or Rollback will act.
  // Record sets refer to m_db, so Close drops them before it closes the connection.
  const size_t slash = path.find_last_of(u"\\/:");
  const size_t dot = path.find_last_of(u'.');
  // A dot before the last separator belongs to a folder: "C:\dir.x\file" has no extension, while
  // "C:\dir.x\a.b.csv" gives ".csv".
  if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return {};
  return path.substr(dot);
}

struct FileType {
  const char16_t* ext;
  const char16_t* dsn;
  const char16_t* driver;
};
constexpr FileType kFileTypes[] = {
    {u".xls", u"Excel Files", u"Microsoft Excel Driver (*.xls, *.xlsx, *.xlsm, *.xlsb)"},
    {u".xlsx", u"Excel Files", u"Microsoft Excel Driver (*.xls, *.xlsx, *.xlsm, *.xlsb)"},
    {u".csv", u"Text Files", u"Text Driver (*.csv)"},
    {u".txt", u"Text Files", u"Text Driver (*.txt)"},
    {u".dbf", u"dBASE Files", u"Microsoft dBASE Driver (*.dbf)"},
    {u".ddf", u"Btrieve Files", u"Btrieve Driver (*.ddf)"},
    {u".db", u"Paradox Files", u"Paradox Driver (*.db)"},
};
constexpr FileType kAccess = {u"", u"MS Access Database", u"Microsoft Access Driver (*.mdb)"};

// The first matching entry wins, and anything unlisted, a path without extension included, counts
// as an Access file. The reference points to a constant of this file, so it stays valid.
const FileType& TypeOf(const std::u16string& path) {
  const std::u16string ext = Extension(path);
  for (const FileType& t : kFileTypes)
    if (OdbcEqualsNoCase(ext, t.ext)) return t;
  return kAccess;
}

// "KEY=value;KEY2={va;lue}" into pairs (the values as a connection string carries them).
OdbcAttributes SplitAttributes(const std::u16string& text) {
  // Traced on "KEY=value;KEY2={va;lue}": the first "=" is at 3 and ";" at 9, so the first pair
  // ends at 9 and the scan resumes at 10. KEY2 has its "=" at 14 and a brace after it, so the ";"
  // at 18 is passed over, the closing brace is found at 22 and the pair ends at 23, the end of the
  // text.
  OdbcAttributes out;
  size_t i = 0;
  while (i < text.size()) {
    const size_t eq = text.find(u'=', i);
    // Trailing text without "=" is no pair and ends the scan.
    if (eq == std::u16string::npos) break;
    std::u16string key = text.substr(i, eq - i);
    while (!key.empty() && key.front() == u' ') key.erase(0, 1);
    const size_t semi = text.find(u';', eq);
    size_t end = semi == std::u16string::npos ? text.size() : semi;
    if (eq + 1 < text.size() && text[eq + 1] == u'{') {
      size_t j = eq + 2;
      while (j < text.size()) {
        // A doubled closing brace stands for one brace inside the value, so both are stepped over
        // and the value goes on.
        if (text[j] == u'}' && j + 1 < text.size() && text[j + 1] == u'}') j += 2;
        else if (text[j] == u'}') break;
        else ++j;
      }
      const size_t next = text.find(u';', j);
      end = next == std::u16string::npos ? text.size() : next;
    }
    const std::u16string whole = key + u"=" + text.substr(eq + 1, end - eq - 1);
    // OdbcConnectValue reads the value out of a one-pair connection string, so the pair is put
    // together again with its braces still on.
    out.emplace_back(key, OdbcConnectValue(whole, key));
    i = end + 1;
  }
  return out;
}
}  // namespace

std::u16string OdbcDefaultDsnName(const std::u16string& path) { return TypeOf(path).dsn; }
std::u16string OdbcDriverName(const std::u16string& path) { return TypeOf(path).driver; }

CODBCAccess::CODBCAccess() = default;

// Close ends any running transaction and releases the record sets while m_db is still alive.
CODBCAccess::~CODBCAccess() { Close(); }

// The values reach m_db in OpenDataSource and OpenConnect, so a connection already open keeps its
// old timeouts.
void CODBCAccess::SetTimeouts(int loginSeconds, int querySeconds) {
  m_nLoginTimeout = loginSeconds;
  m_nQueryTimeout = querySeconds;
}

// Resets kind and message only. The native code and database texts of the last kept exception
// remain, so GetError should be read together with the error kind.
void CODBCAccess::ReportSuccess() {
  m_nErrorKind = 0;
  m_strLastError = u"Success!";
}

void CODBCAccess::Fail(int kind, const std::u16string& message) {
  m_nErrorKind = kind;
  m_strLastError = message;
}

// Answers 0 so that int operations can return it directly; those that answer a pointer call it and
// then return nullptr.
int CODBCAccess::NotOpened() {
  Fail(3, u"Database Not Opened!");
  return 0;
}

void CODBCAccess::KeepException(const CDBException& e) {
  m_nNativeCode = static_cast<short>(e.m_nRetCode);
  m_strDbError = e.m_strError;
  m_strDbState = e.m_strStateNativeOrigin;
}

// Fills three fields of the caller's exception and leaves its others as they were.
int CODBCAccess::GetError(CDBException* out) const {
  if (out) {
    out->m_nRetCode = m_nNativeCode;
    out->m_strError = m_strDbError;
    out->m_strStateNativeOrigin = m_strDbState;
  }
  return m_nNativeCode;
}

int CODBCAccess::ConfigDataSource(int request, const std::u16string& name, const std::u16string& file, int openAfter,
                                  const std::u16string& description, int readOnly, int exclusive) {
  if (request < 0 || request > 2 || file.empty()) {
    Fail(1, u"Argument Invalid!");
    return 0;
  }
  // Without a name, "C:\data\book.xlsx" is registered as "Excel Files".
  const std::u16string dsn = name.empty() ? OdbcDefaultDsnName(file) : name;
  // Drivers of the SQLite family name their file "Database".
  OdbcAttributes attributes = {{u"DSN", dsn}, {u"DBQ", file}, {u"Database", file}};
  if (!description.empty()) attributes.emplace_back(u"DESCRIPTION", description);
  attributes.emplace_back(u"READONLY", readOnly ? u"TRUE" : u"FALSE");
  attributes.emplace_back(u"EXCLUSIVE", exclusive ? u"TRUE" : u"FALSE");
  // Requests 0, 1 and 2 become 1, 2 and 3, the installer's codes for adding, configuring and
  // removing a source.
  if (!OdbcConfigDataSource(request + 1, OdbcDriverName(file), attributes)) {
    Fail(1, u"SQLConfigDataSource failed!  Check arguments...");
    return 0;
  }
  ReportSuccess();
  // A removed source cannot be opened. Otherwise the answer and the error record are now those of
  // the open, so 0 may come back although the registration itself succeeded.
  if (openAfter && request != 2) return OpenDataSource(dsn, u"", u"", 0, 0);
  return 1;
}

int CODBCAccess::ConfigDriver(int request, const std::u16string& driver, const std::u16string& attributes) {
  if (request < 0 || request > 2 || driver.empty()) {
    Fail(1, u"Argument Invalid!");
    return 0;
  }
  if (!OdbcConfigDataSource(request + 1, driver, SplitAttributes(attributes))) {
    Fail(1, u"SQLConfigDataSource failed!  Check arguments and driver specifications...");
    return 0;
  }
  ReportSuccess();
  return 1;
}

// Works in two steps: the driver first creates the file, then ConfigDataSource registers it when
// asked. If the second step fails, the new file stays on disk. A source name is required here, so
// the default name is not used on this path.
int CODBCAccess::CreateAccessDatabase(const std::u16string& file, int addSource, const std::u16string& name,
                                      int openAfter, const std::u16string& description, int readOnly, int exclusive) {
  if (file.empty() || (addSource && name.empty())) {
    Fail(1, u"No filename specified, or blank DSN.");
    return 0;
  }
  // The path is put in quotes so that one with blanks stays a single value.
  if (!OdbcConfigDataSource(kOdbcAddDsn, u"Microsoft Access Driver (*.mdb)", {{u"CREATE_DB", u"\"" + file + u"\""}})) {
    Fail(1, u"Creating database with SQLConfigDataSource failed!  Check arguments...");
    return 0;
  }
  ReportSuccess();
  if (addSource) return ConfigDataSource(0, name, file, openAfter, description, readOnly, exclusive);
  return 1;
}

int CODBCAccess::OpenDataSource(const std::u16string& name, const std::u16string& user, const std::u16string& password,
                                int exclusive, int readOnly) {
  if (m_bOpen) Close();
  m_db.SetLoginTimeout(m_nLoginTimeout);
  m_db.SetQueryTimeout(m_nQueryTimeout);
  // The user and password pairs are added only when given, so a source that stores its own login
  // is not overridden by blank ones.
  std::u16string connect = OdbcPair(u"DSN", name);
  if (!user.empty()) connect += u";" + OdbcPair(u"UID", user);
  if (!password.empty()) connect += u";" + OdbcPair(u"PWD", password);
  unsigned options = CHxDatabase::noOdbcDialog;
  if (exclusive) options |= CHxDatabase::openExclusive;
  if (readOnly) options |= CHxDatabase::openReadOnly;
  return OpenWith(connect, options);
}

int CODBCAccess::OpenConnect(const std::u16string& connect) {
  if (m_bOpen) Close();
  m_db.SetLoginTimeout(m_nLoginTimeout);
  m_db.SetQueryTimeout(m_nQueryTimeout);
  return OpenWith(connect, CHxDatabase::noOdbcDialog);
}

// Turns a thrown driver error into an answer of 0 with error kind 2, keeping the native code and
// texts for GetError. m_bOpen is set only after success, so a failed open leaves the object
// closed.
int CODBCAccess::OpenWith(const std::u16string& connect, unsigned options) {
  try {
    if (!m_db.OpenEx(connect, options)) return 0;
  } catch (const CDBException& e) {
    KeepException(e);
    Fail(2, e.m_strError);
    return 0;
  }
  ReportSuccess();
  m_bOpen = 1;
  return 1;
}

int CODBCAccess::OpenReadOnly(const std::u16string& connect) {
  if (m_bOpen) Close();
  // An exception from here passes to the caller with m_bOpen still 0. For the other failures the
  // diagnostics are found through GetDatabase().GetLastException().
  if (!m_db.OpenReadOnly(connect)) return 0;
  m_bOpen = 1;
  return 1;
}

void CODBCAccess::Close() {
  if (!m_bOpen) return;
  // The open transaction is rolled back, not committed: work without a CommitTrans is lost on
  // closing.
  if (m_bInTrans) Rollback();
  // These sets were built on m_db and need its connection to release their statements, so they go
  // first. Pointers handed out by the Get operations are invalid from here on.
  m_mapRecordsets.clear();
  m_pTables.reset();
  m_pColumns.reset();
  m_db.Close();
  m_bOpen = 0;
}

int CODBCAccess::BeginTrans() {
  if (!m_bOpen) return NotOpened();
  // Transactions do not nest; a second BeginTrans fails and leaves the first one running.
  if (m_bInTrans) {
    Fail(2, u"You are already in a transaction!");
    return 0;
  }
  // Support is asked of the driver at each begin, and CommitTrans and Rollback then rely on
  // m_bCanTransact.
  if (!m_db.CanTransact()) {
    m_bCanTransact = 0;
    Fail(2, u"No Support For Transactions!");
    return 0;
  }
  m_bCanTransact = 1;
  if (!m_db.BeginTrans()) {
    Fail(2, u"BeginTrans failed!  Make sure you do not have any open Recordsets!");
    m_bInTrans = 0;
    return 0;
  }
  ReportSuccess();
  m_bInTrans = 1;
  return 1;
}

void CODBCAccess::RollbackAfterFailure(const char16_t* rolledBack) {
  // Rollback writes its own success record, so Fail has to come after it for the caller to see the
  // original failure. The native code kept by KeepException survives both.
  if (Rollback()) {
    m_bInTrans = 0;
    Fail(2, rolledBack);
  } else {
    Fail(4, u"Rollback failed!  Database closed...");
    // Rollback has already cleared m_bInTrans, so Close does not try a second one and the kind 4
    // message stays.
    Close();
  }
}

int CODBCAccess::CommitTrans() {
  if (!m_bOpen) return NotOpened();
  if (!m_bInTrans || !m_bCanTransact) {
    Fail(2, u"Not in a transaction or database does not support transactions!");
    return 0;
  }
  try {
    // A driver failure arrives as an exception and a closed database as 0; both end in the
    // rollback below.
    if (m_db.CommitTrans()) {
      m_bInTrans = 0;
      ReportSuccess();
      return 1;
    }
  } catch (const CDBException& e) {
    KeepException(e);
  }
  RollbackAfterFailure(u"Rollback succeeded when CommitTrans failed!");
  return 0;
}

int CODBCAccess::Rollback() {
  if (!m_bOpen) return NotOpened();
  if (!m_bInTrans || !m_bCanTransact) {
    Fail(2, u"Not in a transaction or database does not support transactions!");
    return 0;
  }
  const int ok = m_db.Rollback();
  // Cleared even when the rollback failed, so the object never stays in a transaction it cannot
  // end.
  m_bInTrans = 0;
  if (!ok) return 0;
  ReportSuccess();
  return 1;
}

int CODBCAccess::ExecuteSQL(const std::u16string& sql) {
  if (!m_bOpen) return NotOpened();
  if (sql.empty()) {
    Fail(1, u"sSQL not valid!");
    return 0;
  }
  try {
    m_db.ExecuteSQL(sql);
  } catch (const CDBException& e) {
    KeepException(e);
    // A failing statement undoes the whole transaction, earlier statements included; the caller
    // has to call BeginTrans again before going on.
    if (m_bInTrans) RollbackAfterFailure(u"Rollback succeeded when SQL error encountered!");
    else Fail(2, u"Error encountered when trying to execute SQL statement!");
    return 0;
  }
  ReportSuccess();
  return 1;
}

int CODBCAccess::AddRecordset(const std::u16string& friendlyName, const std::u16string& sql,
                              const std::u16string& table) {
  if (!m_bOpen) return NotOpened();
  if (friendlyName.empty() && sql.empty() && table.empty()) {
    Fail(1, u"Arguments not specified!");
    return 0;
  }
  // An existing set is never replaced: it has to be removed first, since callers may hold a
  // pointer to it.
  if (m_mapRecordsets.count(friendlyName)) {
    Fail(2, u"That friendly name is taken!");
    return 0;
  }
  auto set = std::make_unique<CRecordsetEx>(&m_db);
  // The SQL text wins when both it and a table are given. A table name is quoted the driver's way,
  // so names with blanks or reserved words work.
  if (!sql.empty()) {
    if (!set->OpenSQL(sql, CRecordsetEx::dynaset)) {
      Fail(2, u"ExecDirect with SQL statement failed! (" + sql + u")");
      return 0;
    }
  } else if (!set->OpenSQL(u"SELECT * FROM " + m_db.QuoteIdentifier(table), CRecordsetEx::dynaset)) {
    Fail(2, u"ExecDirect with table name failed! [" + table + u"]");
    return 0;
  }
  // Stored only once it is open; on the failures above the unique_ptr destroys the set and the
  // name stays free.
  m_mapRecordsets[friendlyName] = std::move(set);
  ReportSuccess();
  return 1;
}

int CODBCAccess::RemoveRecordset(const std::u16string& friendlyName) {
  if (!m_bOpen) return NotOpened();
  if (friendlyName.empty()) {
    Fail(1, u"sFriendlyName is invalid!");
    return 0;
  }
  auto it = m_mapRecordsets.find(friendlyName);
  if (it == m_mapRecordsets.end()) {
    Fail(2, u"sFriendlyName specifies a key that does not exist!");
    return 0;
  }
  // Destroys the set, so a pointer got earlier from GetRecordset must no longer be used.
  m_mapRecordsets.erase(it);
  ReportSuccess();
  return 1;
}

int CODBCAccess::RemoveAllRecordsets() {
  if (!m_bOpen) return NotOpened();
  m_mapRecordsets.clear();
  // The catalogue sets are closed but not destroyed: their pointers stay valid, and the Get
  // operations then report them as not open rather than as never created.
  if (m_pTables) m_pTables->Close();
  if (m_pColumns) m_pColumns->Close();
  ReportSuccess();
  return 1;
}

CRecordsetEx* CODBCAccess::GetRecordset(const std::u16string& friendlyName) {
  if (!m_bOpen) {
    NotOpened();
    return nullptr;
  }
  if (friendlyName.empty()) {
    Fail(1, u"sFriendlyName is invalid!");
    return nullptr;
  }
  auto it = m_mapRecordsets.find(friendlyName);
  if (it == m_mapRecordsets.end()) {
    Fail(2, u"sFriendlyName specifies a key that does not exist!");
    return nullptr;
  }
  ReportSuccess();
  // The map keeps ownership; the pointer lasts until the set is removed or the connection is
  // closed.
  return it->second.get();
}

void CODBCAccess::GetFriendlyNames(std::vector<std::u16string>& names) const {
  names.clear();
  for (const auto& entry : m_mapRecordsets) names.push_back(entry.first);
}

int CODBCAccess::QueryOpenTables() {
  if (!m_bOpen) return NotOpened();
  if (!m_pTables) m_pTables = std::make_unique<CTables>(&m_db);
  // The object is reused, so each call reads the catalogue afresh while an earlier pointer to it
  // stays valid.
  m_pTables->Close();
  if (!m_pTables->Open(nullptr, nullptr, nullptr, nullptr, CRecordsetEx::dynaset)) return 0;
  ReportSuccess();
  return 1;
}

// Checks in order the connection, whether the set was ever created and whether it is open, so the
// message names the first missing step. The set stays owned by its member.
template <typename Set>
Set* CODBCAccess::CheckedSet(const std::unique_ptr<Set>& set, const char16_t* missing, const char16_t* closed) {
  if (!m_bOpen) {
    NotOpened();
    return nullptr;
  }
  if (!set) {
    Fail(2, missing);
    return nullptr;
  }
  if (!set->IsOpen()) {
    Fail(2, closed);
    return nullptr;
  }
  ReportSuccess();
  return set.get();
}

CTables* CODBCAccess::GetTablesRecordset() {
  return CheckedSet(m_pTables, u"QueryOpenTables was not called to create the CTables object!",
                    u"The tables recordset is not open!");
}

int CODBCAccess::GetTableNames(std::vector<std::u16string>& names, int withOwner) {
  names.clear();
  if (!QueryOpenTables()) return 0;
  CTables* tables = GetTablesRecordset();
  if (!tables) return 0;
  // An exception while moving ends the walk, and the names gathered so far are kept and counted.
  try {
    tables->MoveFirst();
    while (!tables->IsEOF()) {
      std::u16string name = tables->m_strName;
      // Owner "dbo" and table "Orders" give "dbo.Orders"; a table without an owner keeps its bare
      // name.
      if (withOwner && !tables->m_strOwner.empty()) name = tables->m_strOwner + u"." + name;
      names.push_back(name);
      tables->MoveNext();
    }
  } catch (const CDBException&) {
  }
  return static_cast<int>(names.size());
}

int CODBCAccess::QueryOpenColumns(const std::u16string& table) {
  if (!m_bOpen) return NotOpened();
  if (table.empty()) {
    Fail(1, u"sTableName is invalid!");
    return 0;
  }
  // One object serves all tables: asking for another table closes the columns of the previous one,
  // and a pointer held from before then shows the new table.
  if (!m_pColumns) m_pColumns = std::make_unique<CColumns>(&m_db);
  m_pColumns->Close();
  if (!m_pColumns->Open(nullptr, nullptr, table.c_str(), nullptr, CRecordsetEx::dynaset)) return 0;
  ReportSuccess();
  return 1;
}

CColumns* CODBCAccess::GetColumnsRecordset() {
  return CheckedSet(m_pColumns, u"QueryOpenColumns was not called to create the CColumns object!",
                    u"The columns recordset is not open!");
}
