// KvtDb: the ADO-style link of a table and its refresh.
#include "db/DbErrorInfo.h"
#include "db/KvtAdoLink.h"
#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbLinkSql.h"
#include "db/KvtDbRecordStore.h"
#include "db/KvtDbSchema.h"
#include "db/KvtDbStoredSettings.h"
#include "db/KvtsoConverter.h"
#include "db/edit/KvtDbFieldEdit.h"
#include "db/edit/KvtDbRecords.h"
#include "db/edit/KvtDbSetText.h"
#include "db/edit/KvtDbSetValue.h"
#include "db/link/KvtDbAdoLink.h"
#include "db/link/KvtDbLinkState.h"
#include "db/link/KvtDbOdbcExport.h"
#include "util/HxConf.h"
#include "util/HxPath.h"
#include "util/HxSafeCopy.h"
#include "util/HxWideText.h"

namespace {

// Fills a table from an ADO-style source and writes it back. AdoRefresh and AdoWriteBack work from
// the link stored in the table's settings, while the load functions and OpenOutsideTable build a
// link from their arguments. Loading runs from connection to record set to LoadRecordset, which
// first matches columns to fields and then replaces the records. When AdoRefresh cannot connect,
// the outside converter imports the data instead. Int results are 0 on failure, and the functions
// that create a table hand its ownership to the caller.
constexpr int kNewCharSize = 16;

int EnvSetting(const char16_t* key, int fallback) { return HxConfGetInt(u"SystemEnvMgr", key, fallback); }

// A new field for a column of an ADO type.
std::unique_ptr<KvtDbField> NewFieldForAdoType(int adoType, bool numericAsDecimal, bool noDecimal) {
  // Number types get Nullable set here, so that a NULL can stay apart from 0; the other types keep
  // what the KvtDbField constructor gives them.
  std::unique_ptr<KvtDbField> f;
  switch (adoType) {
    case adSmallInt: case adInteger: case adTinyInt: case adUnsignedTinyInt: case adUnsignedSmallInt:
    case adUnsignedInt:
      f = std::make_unique<KvtDbField>(kFtInteger);
      f->Nullable = 1;
      break;
    case adBigInt: case adUnsignedBigInt:
      f = std::make_unique<KvtDbField>(kFtInteger64);
      f->Nullable = 1;
      break;
    case adSingle: case adDouble:
      f = std::make_unique<KvtDbField>(kFtReal);
      f->Disp1 = 12;
      f->Disp2 = 3;
      f->Nullable = 1;
      break;
    case adCurrency:
      f = std::make_unique<KvtDbField>(kFtReal);
      f->Flags |= kFieldCurrency;
      f->Nullable = 1;
      break;
    case adDate: case adDBTimeStamp:
      f = std::make_unique<KvtDbField>(kFtDateTime);
      // The high digit stands for a date part and the low digit for a time part, as in the ODBC
      // link, where a plain date is 0x10 and a plain time 0x01.
      f->DateTimeType = 0x11;
      break;
    case adBoolean: f = std::make_unique<KvtDbField>(kFtBool); break;
    case adLongVarBinary: f = std::make_unique<KvtDbField>(kFtBlob); break;
    case adNumeric:
      // NoDecimal matters to a numeric column only after this test. With NumericAsDecimal 0 the
      // field is kFtNumeric whatever NoDecimal says; with both settings 1 the case falls through
      // and gives kFtReal with Disp1 12 and Disp2 0.
      if (!numericAsDecimal) {
        f = std::make_unique<KvtDbField>(kFtNumeric);
        f->Nullable = 1;
        break;
      }
      [[fallthrough]];
    case adDecimal:
      if (noDecimal) {
        f = std::make_unique<KvtDbField>(kFtReal);
        f->Disp1 = 12;
        f->Disp2 = 0;
      } else {
        f = std::make_unique<KvtDbField>(kFtDecimal);
      }
      f->Nullable = 1;
      break;
    // A column type without a case of its own is still loaded, as text.
    default: f = std::make_unique<KvtDbField>(kFtString); break;
  }
  return f;
}

// Opens the link's record set on an open connection; null with `err` filled.
std::unique_ptr<KvtAdoRecordset> OpenLinkRecordset(KvtAdoConnection& c, const KvtDbAdoLink& link, DbErrorInfo* err) {
  // The record set is built on the caller's connection, so that connection has to outlive the
  // returned object.
  auto set = std::make_unique<KvtAdoRecordset>(&c);
  bool ok = false;
  if (link.Mode == kDbLinkTable) ok = set->OpenTable(link.TableName, EnvSetting(u"ADONoQuot", 0) != 0);
  else if (link.Mode == kDbLinkQuery) ok = set->OpenQuery(link.SQL);
  else if (link.Mode == kDbLinkProcedure) ok = set->OpenProcedure(link.ProcName);
  if (ok) return set;
  // With a mode outside 1 to 3 nothing was tried, so there is no driver error to copy and err
  // stays as it was.
  if (err && link.Mode >= 1 && link.Mode <= 3) err->SetFromAdoRecordset(*set);
  return nullptr;
}

// Lays the schema stored with the link over the table's fields; without a stored schema the fields
// stay as they are. It runs after the rows have arrived, on the converter path as well as on the
// direct one.
void ApplyLinkSchema(KvtDb& table) {
  CMemFile* schema = GetLinkSchema(table, 0);
  if (!schema) return;
  FieldSchema reader(FieldSchema::kImport);
  reader.ApplyImportFile(schema, &table);
}

}  // namespace

// Reloads the table from its stored link. It returns 0 for an inactive link or one without a mode,
// and 1 either after a load or when force is 0 and linkRefreshState says the data is already
// there; in that last case the source is not contacted.
int AdoRefresh(KvtDb& table, int force, DbErrorInfo* err) {
  if (!DbStoredSettings(table).linkActive) return 0;
  if (!force && DbStoredSettings(table).linkRefreshState) return 1;
  // A copy, so the link's strings stay the same while the table is being rebuilt below.
  const KvtDbAdoLink link = DbStoredSettings(table).adoLink;
  if (link.Mode == kDbLinkNone) return 0;
  KvtAdoConnection connection;
  connection.SetConnectionTimeout(EnvSetting(u"ADOTimeoout", 0));
  if (!connection.Open(link.Connect, link.User, link.Password)) {
    if (err) err->SetFromAdoConnection(connection);
    // The outside converter reads the source in its own process.
    const std::u16string title = table.GetTitle();
    std::u16string messages;
    KvtsoConverter converter;
    if (converter.Import(link, &table, &messages)) {
      ApplyLinkSchema(table);
      // The title was saved before the import and is put back, so whatever the converter does to
      // it has no lasting effect.
      table.SetTitle(title);
      return 1;
    }
    if (err) {
      // The connection's own diagnostics come first; the converter's words follow.
      err->m_nKind = 3;
      if (!messages.empty())
        err->m_strDescription += (err->m_strDescription.empty() ? u"" : u"\r\n") + messages;
    }
    return 0;
  }
  std::unique_ptr<KvtAdoRecordset> set = OpenLinkRecordset(connection, link, err);
  if (GetLinkSchema(table, 0))
    RemoveAllFields(table);  // the schema rebuilds the field definitions
  // With a stored schema the old fields are gone by now, so LoadRecordset makes a new field for
  // each column it cannot find by name. A record set that did not open counts as a failed load,
  // and err was already filled by OpenLinkRecordset.
  const int ok = set ? LoadRecordset(table, set.get(), err, 0) : 0;
  // The record set depends on the connection and is released first.
  set.reset();
  if (ok) {
    // Only a successful load gets here. A failed one leaves linkRefreshState alone, so a table not
    // loaded before is tried again by the next call, even without force.
    table.ClearMarks();
    DbStoredSettings(table).linkRefreshState = 1;
  }
  // Runs after a failed load too: the fields were removed above whenever a schema exists, and this
  // step brings their definitions back.
  ApplyLinkSchema(table);
  return ok;
}

// Replaces the table's records with the rows of an open set. It returns 0 only for a null set or
// one without columns; a read error later on still returns 1, with the rows read so far kept and
// the error in err.
int LoadRecordset(KvtDb& dbTable, KvtAdoRecordset* set, DbErrorInfo* err, int newFields) {
  if (!set) return 0;
  const int n = set->GetColumnCount();
  if (n < 1) return 0;
  const bool noDecimal = EnvSetting(u"NoDecimal", 0) != 0;
  const bool numericAsDecimal = EnvSetting(u"NumericAsDecimal", 0) != 0;
  // Entry i holds the field that column i is written to, or -1 for a column that is skipped.
  std::vector<int> map(static_cast<size_t>(n), -1);
  for (int i = 0; i < n; ++i) {
    const std::u16string name = set->GetColumnName(i);
    // A nonzero newFields skips the lookup by name, so each column asks for a field of its own.
    // Otherwise a field of the same name is reused with its type and settings untouched, whatever
    // the column's type.
    const int existing = newFields ? -1 : dbTable.FindField(name.c_str());
    if (existing >= 0) {
      map[static_cast<size_t>(i)] = existing;
      continue;
    }
    std::unique_ptr<KvtDbField> f = NewFieldForAdoType(set->GetColumnType(i), numericAsDecimal, noDecimal);
    HxSafeCopy(f->Name, name.c_str(), 256);
    const int actual = set->GetActualSize(i);
    // A size of 0 or less from the driver falls back to 16.
    f->CharSize = actual > 0 ? actual : kNewCharSize;
    // The new field is taken to be the last one. If the insert fails the entry stays -1 and the
    // column's values are left out.
    if (InsertField(dbTable, std::move(f))) map[static_cast<size_t>(i)] = dbTable.GetFieldCount() - 1;
  }
  // The old records go only after the column check and the field matching, so a set without
  // columns leaves the table's data alone.
  SetRecordCount(dbTable, 0);
  auto storeRow = [&](bool guarded) {
    AddRecords(dbTable, 1, 0);
    // Records count from 1, so the new count is also the number of the record just added: the
    // first row makes the count 1 and is written to record 1.
    const int record = RecordStore(dbTable).records;
    for (int i = 0; i < n; ++i) {
      const int field = map[static_cast<size_t>(i)];
      if (field < 0) continue;
      // Blob values travel as bytes, because the text path would trim and convert them. An empty
      // value leaves the new record's blob unset.
      if (dbTable.GetField(field)->Type == kFtBlob) {
        const std::vector<uint8_t>& bytes = set->GetValueBytes(i);
        if (!bytes.empty())
          SetBlobBytes(dbTable, field, record, bytes.data(), static_cast<int>(bytes.size()));
        continue;
      }
      std::u16string text = set->GetValueText(i);
      // Drops the padding of fixed-width columns: "ab" followed by six spaces is stored as "ab".
      // Trailing blanks that belong to the value go too.
      HxTrimRight(text);
      SetText(dbTable, field, record, text.c_str());
    }
    (void)guarded;
  };
  try {
    while (!set->IsEOF()) {
      storeRow(false);
      set->MoveNext();
    }
  } catch (const KvtComError& e) {
    if (err) err->SetComError(e);
    // The second pass starts again at the first row, so the records of the broken pass must go or
    // those rows would appear twice.
    SetRecordCount(dbTable, 0);
    try {
      set->MoveFirst();
      while (!set->IsEOF()) {
        storeRow(true);
        set->MoveNext();
      }
    } catch (const KvtComError& again) {
      if (err) err->SetComError(again);
    }
  }
  // An error caught above has set a code and is kept. Otherwise err receives the set's last code,
  // text and query, also after a load without errors, so a filled description alone does not mean
  // failure.
  if (err && err->m_nCode == 0) {
    err->m_nKind = 3;
    err->m_nCode = set->GetLastErrorCode();
    err->m_strDescription = set->GetLastErrorText();
    err->m_strSource = set->GetQueryText();
  }
  return 1;
}

namespace {
// Connect, open the source of a mode and load it.
int AdoLoad(KvtDb& table, int mode, const std::u16string& connect, const std::u16string& user,
            const std::u16string& password, const std::u16string& source, DbErrorInfo* err) {
  // Uses a temporary link and leaves the one in the table's settings alone. Unlike AdoRefresh it
  // has no converter to fall back on and applies no stored schema.
  KvtAdoConnection connection;
  connection.SetConnectionTimeout(EnvSetting(u"ADOTimeoout", 0));
  if (!connection.Open(connect, user, password)) {
    if (err) err->SetFromAdoConnection(connection);
    return 0;
  }
  KvtDbAdoLink link;
  link.Mode = mode;
  (mode == 1 ? link.TableName : mode == 2 ? link.SQL : link.ProcName) = source;
  std::unique_ptr<KvtAdoRecordset> set = OpenLinkRecordset(connection, link, err);
  return set ? LoadRecordset(table, set.get(), err, 0) : 0;
}
}  // namespace

int AdoLoadTable(KvtDb& dbTable, const std::u16string& connect, const std::u16string& user,
                                 const std::u16string& password, const std::u16string& table, DbErrorInfo* err) {
  return AdoLoad(dbTable, 1, connect, user, password, table, err);
}

int AdoLoadQuery(KvtDb& table, const std::u16string& connect, const std::u16string& user,
                                 const std::u16string& password, const std::u16string& sql, DbErrorInfo* err) {
  return AdoLoad(table, 2, connect, user, password, sql, err);
}

int AdoLoadProcedure(KvtDb& dbTable, const std::u16string& connect, const std::u16string& user,
                                     const std::u16string& password, const std::u16string& procedure,
                                     DbErrorInfo* err) {
  return AdoLoad(dbTable, 3, connect, user, password, procedure, err);
}

int AdoWriteBack(KvtDb& table, DbErrorInfo* err) {
  // The link's mode picks the export, whose result is passed on unchanged; an inactive link or an
  // unknown mode writes nothing and returns 0.
  if (!DbStoredSettings(table).linkActive) return 0;
  const KvtDbAdoLink& l = DbStoredSettings(table).adoLink;
  switch (l.Mode) {
    case kDbLinkTable:
      return ExportToAdoTable(table, l.Connect, l.User, l.Password, l.TableName, err, 0, 0x1000,
                                              nullptr);
    case kDbLinkQuery:
      return AdoExportQuery(table, l.Connect, l.User, l.Password, l.SQL, err, 0, 0);
    case kDbLinkProcedure:
      return AdoExportProcedure(table, l.Connect, l.User, l.Password, l.ProcName, err, 0, 0);
    default: return 0;
  }
}

KvtDb* OpenAdoTableAsNew(const std::u16string& connect, const std::u16string& table,
                                         std::u16string* error) {
  KvtDbAdoLink link;
  link.Mode = kDbLinkTable;
  link.Connect = connect;
  link.TableName = table;
  auto db = std::make_unique<KvtDb>();
  // AdoRefresh reads the link from the table's settings, so it has to be stored before the call.
  // User and password stay empty here; any credentials must be in the connect string.
  SetAdoLink(*db, link, 1, 1);
  DbErrorInfo err;
  if (!AdoRefresh(*db, 1, &err)) {
    if (error) *error = err.GetText();
    return nullptr;
  }
  db->SetTitle(table);
  // The caller owns the table from here on; on the failure path above the unique_ptr deletes it.
  return db.release();
}

KvtDb* OpenOutsideTable(const std::u16string& kind, const std::u16string& server,
                                        const std::u16string& database, const std::u16string& source,
                                        const std::u16string& user, const std::u16string& password,
                                        std::u16string* error) {
  if (kind.empty() || database.empty() || source.empty()) return nullptr;
  KvtDbAdoLink link;
  link.Connect = MakeOdbcConnectString(kind, server, database);
  // Only the keyword tests ignore case: the text itself (its literals) stays as written.
  const bool query = HxFindNoCase(source, u"SELECT ") != std::u16string::npos || HxEqualsNoCase(server, u"@Query");
  // Text containing "SELECT " in any case is run as a query. The server name "@Query" forces the
  // same for statements without that word.
  if (query) {
    link.Mode = kDbLinkQuery;
    link.SQL = source;
  } else {
    link.Mode = kDbLinkTable;
    link.TableName = source;
  }
  // A user without a password (trust or peer authentication) is still the user.
  if (!user.empty()) {
    link.User = user;
    link.Password = password;
  }
  KvtAdoConnection connection;
  connection.SetConnectionTimeout(EnvSetting(u"ADOTimeoout", 0));
  if (!connection.Open(link.Connect, link.User, link.Password)) {
    if (error) *error = connection.GetLastErrorDescription();
    return nullptr;
  }
  auto set = std::make_unique<KvtAdoRecordset>(&connection);
  const bool opened = query ? set->OpenQuery(link.SQL) : set->OpenTable(link.TableName, false);
  if (!opened) {
    if (error) *error = set->GetLastErrorText();
    return nullptr;
  }
  auto db = std::make_unique<KvtDb>();
  SetAdoLink(*db, link, 1, 1);
  // The table is new, so newFields is 1 and no column is matched to an existing field. No err is
  // passed, as the message is taken from the set itself.
  if (!LoadRecordset(*db, set.get(), nullptr, 1)) {
    if (error) *error = set->GetLastErrorText();
    return nullptr;
  }
  std::u16string title;
  if (!query) {
    title = source;
  } else {
    // The title is the word after the first "FROM ". In "SELECT a FROM Orders WHERE b=1" the match
    // is at 9, begin is 14 and the next space is at 20, which gives "Orders"; without a later
    // space the rest of the text is taken.
    const size_t from = HxFindNoCase(source, u"FROM ");
    if (from != std::u16string::npos) {
      const size_t begin = from + 5;
      const size_t end = source.find(u' ', begin);
      title = source.substr(begin, end == std::u16string::npos ? std::u16string::npos : end - begin);
    } else {
      // A query without "FROM " names no table, so the database's file name serves as the title.
      title = HxPathParts(database.c_str()).Name();
    }
  }
  db->SetTitle(title);
  return db.release();
}
