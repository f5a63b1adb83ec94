// KvtDb: the ODBC ("DAO") link of a table and its refresh.
#include <sys/stat.h>
#include <unistd.h>

#include "db/DbErrorInfo.h"
#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbLinkSql.h"
#include "db/KvtDbRecordStore.h"
#include "db/KvtDbStoredSettings.h"
#include "db/edit/KvtDbFieldEdit.h"
#include "db/edit/KvtDbRecords.h"
#include "db/edit/KvtDbSetText.h"
#include "db/link/KvtDbDaoLink.h"
#include "db/link/KvtDbLinkState.h"
#include "platform/odbc/OdbcAccess.h"
#include "platform/odbc/OdbcConnect.h"
#include "platform/win/WinUtf8.h"
#include "util/HxOsPath.h"
#include "util/HxSafeCopy.h"

namespace {

// Loads a table through its ODBC link. DaoRefresh connects by connect string or by database file,
// opens the linked table or query read-only and passes the set to LoadOdbcRecordset, which matches
// columns to fields and replaces the records. SetDaoLinkAndRefresh stores a new link first and
// then forces that refresh. Driver exceptions are caught here and turned into err and a return
// value.
constexpr int kLinkTextMax = 8192;  // characters of a value read from the outside
constexpr int kNewCharSize = 16;

// The field a column of an ODBC result becomes; `read` is false for a column
// that is not read.
std::unique_ptr<KvtDbField> NewFieldForSqlType(int sqlType, bool* read) {
  *read = true;
  // The defaults describe a text field, which is what a column type without its own case becomes.
  int type = kFtString;
  int dateTime = -1;
  bool real = false, charSize = false;
  switch (sqlType) {
    case kSqlTinyInt: case kSqlInteger: case kSqlSmallInt: type = kFtInteger; break;
    case kSqlBigInt: type = kFtInteger64; break;
    case kSqlNumeric: case kSqlFloat: case kSqlReal: case kSqlDouble: type = kFtReal; real = true; break;
    case kSqlDecimal: type = kFtDecimal; break;
    case kSqlBit: type = kFtBool; break;
    // The high digit marks a date part and the low digit a time part, so a timestamp is 0x11.
    case kSqlTypeDate: type = kFtDateTime; dateTime = 0x10; charSize = true; break;
    case kSqlTime: case kSqlTypeTime: type = kFtDateTime; dateTime = 0x01; charSize = true; break;
    case kSqlDateTime: case kSqlTimestamp: case kSqlTypeTimestamp:
      type = kFtDateTime; dateTime = 0x11; charSize = true; break;
    // A long binary column still gets a text field in the table, but the load that creates the
    // field leaves it empty.
    case kSqlLongVarBinary: charSize = true; *read = false; break;
    default: charSize = true; break;
  }
  auto f = std::make_unique<KvtDbField>(type);
  if (real) {
    f->Disp1 = 12;
    f->Disp2 = 3;
  }
  if (dateTime >= 0) f->DateTimeType = static_cast<uint8_t>(dateTime);
  // A NULL number reads as a null value, not as 0 (as the ADO-style link reads it).
  if (type == kFtInteger || type == kFtInteger64 || type == kFtReal || type == kFtDecimal) f->Nullable = 1;
  if (charSize) f->CharSize = kNewCharSize;
  return f;
}

// The driver's completed connect string as the link keeps it: no password
// that the link's own string did not carry.
std::u16string KeptConnect(const std::u16string& own, const std::u16string& completed) {
  // Without a completed string from the driver, the link's own string is the only one there is.
  if (completed.empty()) return own;
  std::u16string kept = completed;
  // Drivers that answer with an empty DSN and no driver name (the SQLite
  // driver) keep the driver the link named.
  if (!OdbcConnectHasKey(kept, u"Driver") && OdbcConnectValue(kept, u"DSN").empty()) {
    const std::u16string driver = OdbcConnectValue(own, u"Driver");
    // The driver pair goes in front and the empty DSN is dropped. For an own string with Driver=X
    // and a completed "DSN=;Database=a.db", the result names driver X and database a.db and has no
    // DSN.
    if (!driver.empty()) kept = OdbcPair(u"Driver", driver) + u";" + OdbcDropKey(kept, u"DSN");
  }
  if (OdbcConnectHasKey(own, u"PWD") || OdbcConnectHasKey(own, u"Password")) return kept;
  return OdbcDropPassword(kept);
}

// A database file that exists and cannot be written opens read-only and exclusively.
bool IsReadOnlyFile(const std::u16string& path) {
  const std::string os = HxOsPath(path);
  struct stat st {};
  // The stat call tells a missing file from a write-protected one: access fails for both, but only
  // an existing file may count as read-only.
  return !os.empty() && stat(os.c_str(), &st) == 0 && access(os.c_str(), W_OK) != 0;
}

}  // namespace

// Reloads the table from its stored ODBC link. It returns 0 when the link is inactive or the
// source cannot be opened, and 1 without touching the source when force is 0 and the data is
// already loaded.
int DaoRefresh(KvtDb& dbTable, int force, DbErrorInfo* err) {
  if (!DbStoredSettings(dbTable).linkActive) return 0;
  if (!force && DbStoredSettings(dbTable).linkRefreshState) return 1;
  // A copy, because Connect may be replaced below and the changed link is then stored back as a
  // whole.
  KvtDbDaoLink link = DbStoredSettings(dbTable).daoLink;
  CODBCAccess access;
  // An empty Path means the connect string names the source; otherwise the file itself is opened
  // and Connect is not used.
  if (link.Path.empty()) {
    try {
      if (!access.OpenReadOnly(link.Connect)) {
        if (err) {
          CDBException e = access.GetDatabase().GetLastException();
          // A failed open may leave no driver text, and the caller still needs something to show.
          if (e.m_strError.empty()) e.m_strError = u"The data source could not be connected.";
          err->SetDbException(&e);
        }
        return 0;
      }
    } catch (const CDBException& e) {
      if (err) err->SetDbException(&e);
      return 0;
    }
    // The completed string is stored as soon as the connection stands, so it stays in the link
    // even if opening or loading the rows fails afterwards.
    link.Connect = KeptConnect(link.Connect, access.GetDatabase().GetCompletedConnect());
    SetDaoLink(dbTable, link, 1, 1);
  } else {
    // The driver reads the file by its system path.
    const std::u16string file = WinU16FromUtf8(HxOsPath(link.Path));
    const int readOnly = IsReadOnlyFile(link.Path) ? 1 : 0;
    if (file.empty()) {
      if (err) {
        err->m_nCode = 1;
        err->m_strDescription = u"Argument Invalid!";
      }
      return 0;
    }
    if (!access.ConfigDataSource(0, OdbcDefaultDsnName(link.Path), file, 1, u"", readOnly, readOnly)) {
      if (err) {
        // The code falls back to the kind of error when the access object has no error number.
        err->m_nCode = access.GetError() ? access.GetError() : access.GetErrorKind();
        err->m_strDescription = access.GetErrorText();
      }
      return 0;
    }
  }
  std::u16string sql;
  if (link.Mode == kDbLinkTable) sql = u"SELECT * FROM " + LinkQuoteName(access.GetDatabase(), link.TableName);
  else if (link.Mode == kDbLinkQuery) sql = link.SQL;
  else return 0;
  CRecordsetEx set(&access.GetDatabase());
  bool opened = set.Open(CRecordsetEx::useDefault, sql, CRecordsetEx::readOnly);
  if (!opened && link.Mode == kDbLinkTable && LinkNameIsQualified(link.TableName)) {
    // No table of that schema: a table whose own name holds the dot.
    const CDBException first = set.GetLastException();
    // For a linked name "a.b" the first attempt took a as the schema; this one quotes "a.b" whole,
    // as a single identifier.
    opened = set.Open(CRecordsetEx::useDefault, u"SELECT * FROM " + access.GetDatabase().QuoteIdentifier(link.TableName),
                      CRecordsetEx::readOnly);
    // When both attempts fail, the error of the first is reported, since it belongs to the usual
    // reading of the name.
    if (!opened && err && first.m_nRetCode != 0) err->SetDbException(&first);
    if (!opened) return 0;
  }
  if (!opened) {
    if (err && set.GetLastException().m_nRetCode != 0) err->SetDbException(&set.GetLastException());
    return 0;
  }
  if (!LoadOdbcRecordset(dbTable, &set, 0, err)) return 0;
  dbTable.ClearMarks();
  if (dbTable.GetSelectedCount() > 0) {
    // Dropping a selection must not make the table look edited, so the modified flag is saved here
    // and put back below.
    const BOOL modified = dbTable.IsModified();
    int last = 0;
    // The selection refers to record numbers of the old data. If its last entry is 120 and only 80
    // rows arrived, the selection is cleared; with a last entry of 60 it is kept.
    if (!dbTable.GetSelectedRecord(dbTable.GetSelectedCount() - 1, &last) || last > RecordStore(dbTable).records)
      dbTable.ClearSelection();
    dbTable.SetModified(modified);
  }
  // Set only at the end, so an attempt that fails earlier does not mark the link as loaded.
  DbStoredSettings(dbTable).linkRefreshState = 1;
  return 1;
}

// Returns 0 only for a null set or one without columns. Read errors during the passes go to err
// and the result is still 1, so a caller that needs complete data must look at err as well.
int LoadOdbcRecordset(KvtDb& dbTable, CRecordsetEx* set, int newFields, DbErrorInfo* err) {
  if (!set) return 0;
  const int n = set->GetODBCFieldCount();
  if (n <= 0) return 0;
  std::vector<int> map(static_cast<size_t>(n), -1);  // field of each column, -1 not read
  for (int i = 0; i < n; ++i) {
    CODBCFieldInfo info;
    set->GetODBCFieldInfo(i, info);
    // With newFields 0 a field of the same name is reused and keeps its own type and settings.
    const int existing = newFields ? -1 : dbTable.FindField(info.m_strName.c_str());
    if (existing >= 0) {
      map[static_cast<size_t>(i)] = existing;
      continue;
    }
    bool read = true;
    std::unique_ptr<KvtDbField> f = NewFieldForSqlType(info.m_nSQLType, &read);
    HxSafeCopy(f->Name, info.m_strName.c_str(), 256);
    // If the insert fails the column keeps -1 and is passed over in both passes.
    if (!InsertField(dbTable, std::move(f))) continue;
    if (read) map[static_cast<size_t>(i)] = dbTable.GetFieldCount() - 1;
  }
  SetRecordCount(dbTable, 0);
  std::u16string text;
  try {
    while (!set->IsEOF()) {
      AddRecords(dbTable, 1, 0);
      // Records count from 1, so the count after adding is the number of the new record.
      const int record = RecordStore(dbTable).records;
      for (int i = 0; i < n; ++i) {
        if (map[static_cast<size_t>(i)] < 0) continue;
        // The first pass reads with a limit of kLinkTextMax, and one exception from any column
        // ends the whole pass.
        set->GetFieldText(i, text, kLinkTextMax);
        SetText(dbTable, map[static_cast<size_t>(i)], record, text.c_str());
      }
      set->MoveNext();
    }
    return 1;
  } catch (const CDBException& e) {
    if (err) err->SetDbException(&e);
  }
  // A second pass that keeps what can be read.
  SetRecordCount(dbTable, 0);
  try {
    // Back to the first row, with the table emptied just before, so rows from the first pass are
    // not stored twice.
    set->MoveFirst();
    while (!set->IsEOF()) {
      AddRecords(dbTable, 1, 0);
      const int record = RecordStore(dbTable).records;
      for (int i = 0; i < n; ++i) {
        if (map[static_cast<size_t>(i)] < 0) continue;
        try {
          set->GetFieldValue(i, text);
        } catch (const CDBException&) {
          // In this pass an unreadable value costs only itself: it becomes empty text and the rest
          // of the row is still read. An error while moving between rows ends the pass and keeps
          // the rows stored so far.
          text.clear();
        }
        SetText(dbTable, map[static_cast<size_t>(i)], record, text.c_str());
      }
      set->MoveNext();
    }
  } catch (const CDBException& e) {
    if (err) err->SetDbException(&e);
  }
  return 1;
}

int SetDaoLinkAndRefresh(KvtDb& dbTable, const std::u16string& path, const std::u16string& connect,
                                         int mode, const std::u16string& name, const std::u16string& sql,
                                         DbErrorInfo* err) {
  // The name always becomes the title, and also the table name in mode 1 or the query name in mode
  // 0; the SQL text is stored in every mode.
  KvtDbDaoLink link;
  link.Path = path;
  link.Connect = connect;
  link.Mode = mode;
  link.Title = name;
  link.SQL = sql;
  link.TableName = mode == 1 ? name : u"";
  link.QueryName = mode == 0 ? name : u"";
  SetDaoLink(dbTable, link, 1, 1);
  // Forced, so a refresh state left from earlier data cannot skip the load. The new link stays
  // stored even when this refresh fails.
  return DaoRefresh(dbTable, 1, err);
}
