// KvtDb: writing a table into a table of an outside database, through the
// ODBC access object or the ADO-style facade, re-creating the outside table
// from the field definitions or emptying it first; updating or inserting
// chosen records by a key. Names are delimited identifiers and values bound
// parameters.
#include <sys/stat.h>

#include "db/DbErrorInfo.h"
#include "db/KvtAdoLink.h"
#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbLinkSql.h"
#include "db/KvtDbRecordStore.h"
#include "db/KvtDbSchema.h"
#include "db/KvtDbStoredSettings.h"
#include "db/KvtsoConverter.h"
#include "db/exchange/KvtDbExportList.h"
#include "db/exchange/KvtDbFontMetrics.h"
#include "db/io/KvtDbFileLoad.h"
#include "db/link/KvtDbLinkState.h"
#include "db/link/KvtDbOdbcExport.h"
#include "platform/odbc/OdbcAccess.h"
#include "platform/odbc/OdbcBatch.h"
#include "platform/odbc/OdbcConnect.h"
#include "platform/odbc/OdbcInstaller.h"
#include "platform/odbc/OdbcStatement.h"
#include "platform/win/WinUtf8.h"
#include "util/HxConf.h"
#include "util/HxFormat.h"
#include "util/HxOsPath.h"
#include "util/HxWideText.h"

namespace {

// Copies the chosen records and fields of a table into an outside table, as cell texts bound to
// batched INSERTs. ExportToOdbc and ExportToAdoTable connect, drop and create the target with
// BuildColumnDefs or empty it, then hand over to InsertIntoOdbcTable or WriteRecordset. The first
// pairs fields with columns by position, the second by exact name. Both leave the transaction to
// their caller, which begins it before and commits or rolls back after. WriteBackToLink picks one
// of the two exports for a linked table. UpsertOutsideRows works apart from them, with its own
// connection and statements per record.
constexpr int kExportTextMax = 8192;
constexpr unsigned kExportEmpty = 0x1000;
// Carries ExportToOdbc's separate followLinks argument to InsertIntoOdbcTable, which takes it only
// as this flag.
constexpr unsigned kExportFollow = 0x10;

// The SQL type names of a DBMS where the generic ones are refused.
const char16_t* DateTimeTypeName(const std::u16string& dbms) {
  return HxFindNoCase(dbms, u"PostgreSQL") != std::u16string::npos ? u"TIMESTAMP" : u"DATETIME";
}
const char16_t* BlobTypeName(const std::u16string& dbms) {
  return HxFindNoCase(dbms, u"PostgreSQL") != std::u16string::npos ? u"BYTEA" : u"IMAGE";
}

// The last part of a dotted name.
std::u16string AfterLastDot(const std::u16string& name) {
  const size_t dot = name.rfind(u'.');
  return dot == std::u16string::npos ? name : name.substr(dot + 1);
}

// A lookup that throws counts as no such table, so the callers skip the DROP and go straight to
// CREATE TABLE.
bool TableExists(CHxDatabase& db, const std::u16string& name) {
  CTables tables(&db);
  try {
    if (!tables.Open(nullptr, nullptr, name.c_str(), nullptr)) return false;
    return !tables.IsEOF();
  } catch (const CDBException&) {
    return false;
  }
}

// Does nothing without err, so callers pass theirs on unchecked. The SQL text goes into
// m_strMessage, apart from the driver's own description.
void FillError(DbErrorInfo* err, const CDBException& e, const std::u16string& statement) {
  if (!err) return;
  err->m_nKind = 2;
  err->m_nCode = e.m_nRetCode;
  err->m_strDescription = e.m_strError;
  err->m_strSource = e.m_strStateNativeOrigin;
  err->m_strMessage = statement;
}

// The field kinds an ADO column type accepts (an empty list: any).
bool KindFits(int adoType, int kind) {
  auto in = [kind](std::initializer_list<int> kinds) { return std::find(kinds.begin(), kinds.end(), kind) != kinds.end(); };
  // The fit is one-way: adDouble takes kFtInteger, but adInteger does not take kFtReal, whose
  // fraction it cannot hold. Column types without a case take every kind. WriteRecordset uses the
  // answer only for a message.
  switch (adoType) {
    case adSmallInt: case adInteger: case adTinyInt: case adUnsignedSmallInt: case adUnsignedInt:
      return in({kFtInteger, kFtIntegerZeroForward, kFtTextAlign});
    case adSingle: case adDouble:
      return in({kFtReal, kFtRotation, kFtInteger64, kFtInteger, kFtIntegerZeroForward, kFtTextAlign});
    case adCurrency: return kind == kFtReal;
    case adDate: return kind == kFtDateTime;
    case adBoolean: return in({kFtBool, kFtMask});
    case adDecimal: return kind == kFtDecimal;
    case adBigInt: case adUnsignedBigInt: return kind == kFtInteger64;
    case adLongVarBinary: return kind == kFtBlob;
    default: return true;
  }
}

}  // namespace

// Gives one entry per field in the order of KvtDbExportFields. InsertIntoOdbcTable relies on that
// order, since it fills the columns by position from a list made with the same field choice.
std::u16string BuildColumnDefs(KvtDb& table, int followLinks, int flags, const std::vector<int>* fields,
                                               const std::u16string& dbms) {
  const int ownWidth = KvtDbAveCharWidth(table.GetFont());
  const bool noAdd = HxConfGetInt(u"SystemEnvMgr", u"NoAddLSize", 0) != 0;
  const std::vector<int> list = KvtDbExportFields(table, fields, static_cast<unsigned>(flags) & kExportSkipHidden);
  std::u16string defs;
  std::vector<char16_t> buffer(kExportTextMax + 1);
  for (int index : list) {
    KvtDbField* f = table.GetField(index);
    int width = ownWidth;
    if (followLinks || table.GetFieldLinkMode(index) || table.IsCalcField(index)) {
      _DBFIELD_DATA ref;
      // A field that resolves into another table is typed and sized after the field found there.
      // The font width changes with it, because FieldSize is divided by the character width of the
      // table that holds the field. When nothing is resolved, or the field is in this same table,
      // f and width stay as they are.
      if (table.ResolveField(index, &ref, 10) && ref.pField && ref.pDb && ref.pDb != &table) {
        width = KvtDbAveCharWidth(ref.pDb->GetFont());
        f = ref.pField;
      }
    }
    const int base = f->Type == kFtDateTime ? kFtDateTime : f->GetBaseType();
    std::u16string type;
    switch (base) {
      case kFtInteger: case kFtIntegerZeroForward: type = u"INTEGER"; break;
      case kFtInteger64: case kFtReal: case kFtRotation: type = u"FLOAT"; break;
      case kFtDecimal: type = u"NUMERIC"; break;
      case kFtDateTime:
        // The low four bits are tested first: 0x10 gives DATE because they are zero, 0x11 gives
        // the combined type, and 0x01 gives TIME.
        if ((f->DateTimeType & 0x0F) == 0) type = u"DATE";
        else if (f->DateTimeType > 0x0F) type = DateTimeTypeName(dbms);
        else type = u"TIME";
        break;
      case kFtBlob: type = BlobTypeName(dbms); break;
      default: {
        // Starts from the display width in average characters: a FieldSize of 100 at width 8 gives
        // 12, plus 1 unless NoAddLSize is set, so 13. The loop raises this to the longest text
        // found, so one of 20 units makes VARCHAR(20). It reads all records, numbered from 1, and
        // not only the selected ones. The max keeps a zero width from dividing.
        int n = f->FieldSize / std::max(width, 1) + (noAdd ? 0 : 1);
        for (int r = 1; r <= RecordStore(table).records; ++r) {
          buffer[0] = 0;
          table.GetText(index, r, buffer.data(), kExportTextMax, followLinks);
          n = std::max(n, static_cast<int>(HxWcsLen(buffer.data())));
        }
        type = HxFormat(u"VARCHAR(%d)", n);
      }
    }
    if (!defs.empty()) defs += u",\r\n";
    std::u16string quoted = u"\"";
    // An embedded quote is doubled, so a"b becomes "a""b" and does not end the identifier early.
    // The name is that of the table's own field, even when f now points to a linked one.
    for (char16_t c : std::u16string(table.GetField(index)->Name)) {
      quoted += c;
      if (c == u'"') quoted += c;
    }
    defs += quoted + u"\" " + type;
  }
  return defs;
}

int ExportToOdbc(KvtDb& dbTable, const std::u16string& file, const std::u16string& connect,
                                 const std::u16string& table, int followLinks, int flags,
                                 const std::vector<int>* fields, DbErrorInfo* err) {
  CODBCAccess access;
  // A writing export never opens read-only.
  const bool opened = !file.empty()
                          ? access.ConfigDataSource(0, u"", WinU16FromUtf8(HxOsPath(file)), 1, u"", 0, 0)
                          : access.OpenConnect(connect);
  if (!opened) {
    if (err) {
      CDBException e;
      err->m_nCode = access.GetError(&e);
      err->m_strDescription = e.m_strError.empty() ? access.GetErrorText() : e.m_strError;
      err->m_strSource = e.m_strStateNativeOrigin;
      if (file.empty()) err->m_strMessage = OdbcMaskPassword(connect);
    }
    return 0;
  }
  CHxDatabase& db = access.GetDatabase();
  // Begun before the table is dropped or emptied, so that a failure below can undo that step
  // together with the inserts, as far as the DBMS lets such statements take part in a transaction.
  access.BeginTrans();
  const std::u16string name = AfterLastDot(table);
  const std::u16string quoted = db.QuoteIdentifier(name);
  std::u16string statement;
  try {
    if (!(flags & kExportEmpty)) {
      if (TableExists(db, name)) db.ExecuteSQL(u"DROP TABLE " + quoted);
      statement = u"CREATE TABLE " + quoted + u" (\r\n " +
                  BuildColumnDefs(dbTable, followLinks, flags, fields, db.GetDbmsName()) + u")";
      db.ExecuteSQL(statement);
    } else {
      statement = u"TRUNCATE TABLE " + quoted;
      try {
        db.ExecuteSQL(statement);
      } catch (const CDBException&) {
        // After a failed statement some DBMSs, PostgreSQL among them, refuse all others until the
        // transaction ends. So it is rolled back, which loses nothing as no rows have been written
        // yet, and a new one begun for the DELETE. If that throws too, the outer catch reports it.
        access.Rollback();
        access.BeginTrans();
        statement = u"DELETE FROM " + quoted;
        db.ExecuteSQL(statement);
      }
    }
  } catch (const CDBException& e) {
    access.Rollback();
    FillError(err, e, statement);
    return 0;
  }
  if (!InsertIntoOdbcTable(dbTable, &db, name, flags | (followLinks ? kExportFollow : 0), fields,
                                           err)) {
    access.Rollback();
    return 0;
  }
  if (!access.CommitTrans()) {
    if (err) {
      CDBException e;
      err->m_nCode = access.GetError(&e);
      err->m_strDescription = access.GetErrorText();
    }
    return 0;
  }
  return 1;
}

// Needs an existing table. Some batches may already have been sent when an error makes it return
// 0, so the caller has to roll back.
int InsertIntoOdbcTable(KvtDb& dbTable, CHxDatabase* db, const std::u16string& table, int flags,
                                        const std::vector<int>* fields, DbErrorInfo* err) {
  if (!db) return 0;
  const std::vector<int> list = KvtDbExportFields(dbTable, fields, static_cast<unsigned>(flags) & kExportSkipHidden);
  const std::vector<int> records = KvtDbExportRecords(dbTable, static_cast<unsigned>(flags));
  const std::u16string quoted = db->QuoteIdentifier(table);
  std::vector<std::u16string> columns;
  try {
    for (const OdbcColumnType& c : OdbcDescribeTable(*db, quoted)) columns.push_back(db->QuoteIdentifier(c.name));
  } catch (const CDBException& e) {
    FillError(err, e, u"SELECT * FROM " + quoted);
    return 0;
  }
  // One value per listed field, in list order, into the table's columns in order.
  if (columns.size() > list.size()) columns.resize(list.size());
  try {
    OdbcBatchInsert insert(db, quoted, 500, columns);
    insert.Prepare();
    std::vector<std::u16string> values(columns.size());
    std::vector<bool> nulls(columns.size());
    for (int r : records) {
      for (size_t i = 0; i < columns.size(); ++i) {
        const int link = (flags & kExportFollow) || dbTable.GetFieldLinkMode(list[i]) ? 1 : 0;
        values[i] = KvtDbCellText(dbTable, list[i], r, static_cast<unsigned>(flags), link, kExportTextMax);
        // An empty text goes in as NULL, which number and date columns can take where they would
        // refuse an empty string. Unlike in WriteRecordset, no setting changes this.
        nulls[i] = values[i].empty();
      }
      insert.AddRow(values, nulls);
    }
    // Sends the rows the batch still holds; the record count need not be a multiple of the batch
    // size.
    insert.Flush();
  } catch (const CDBException& e) {
    FillError(err, e, u"INSERT INTO " + quoted);
    return 0;
  }
  return 1;
}

int ExportToAdoTable(KvtDb& dbTable, const std::u16string& connect, const std::u16string& user,
                                     const std::u16string& password, const std::u16string& table, DbErrorInfo* err,
                                     int followLinks, int flags, const std::vector<int>* fields) {
  // A database file named by the connection string is created by its driver when missing.
  const size_t dbq = HxFindNoCase(connect, u"dbq="), drv = HxFindNoCase(connect, u"driver={");
  // From driver={D};dbq=a.mdb; the file is a.mdb, read from four characters past the start of dbq=
  // to the semicolon or the end, and the driver is D, read up to the brace. Without a closing
  // brace the driver stays empty and nothing is created. A file that stat finds is left alone.
  if (dbq != std::u16string::npos && drv != std::u16string::npos) {
    const size_t fileEnd = connect.find(u';', dbq);
    const std::u16string file = connect.substr(dbq + 4, fileEnd == std::u16string::npos ? std::u16string::npos : fileEnd - dbq - 4);
    const size_t driverEnd = connect.find(u'}', drv);
    const std::u16string driver = connect.substr(drv + 8, driverEnd == std::u16string::npos ? 0 : driverEnd - drv - 8);
    struct stat st {};
    if (!file.empty() && !driver.empty() && stat(HxOsPath(file).c_str(), &st) != 0)
      OdbcConfigDataSource(kOdbcAddDsn, driver, {{u"CREATE_DB", u"\"" + file + u"\""}});
  }
  KvtAdoConnection c;
  c.SetConnectionTimeout(HxConfGetInt(u"SystemEnvMgr", u"ADOTimeoout", 0));
  if (!c.Open(connect, user, password)) {
    if (err) err->SetFromAdoConnection(c);
    std::u16string messages;
    KvtsoConverter converter;
    // When the connection cannot be opened, the converter tries the same export and its success
    // counts as this function's. By then err already holds the connection's error, so go by the
    // return value and not by whether err is filled.
    if (converter.Export(&dbTable, connect, user, password, table, followLinks, flags, fields, &messages)) return 1;
    if (err && !messages.empty()) err->m_strDescription = err->m_strMessage = messages;
    return 0;
  }
  CHxDatabase& db = c.Database();
  std::u16string quoted;
  if (!LinkQuoteAdoName(db, table, HxConfGetInt(u"SystemEnvMgr", u"ADONoQuot", 0) != 0, &quoted)) return 0;
  c.BeginTrans();
  bool recreate = !(flags & kExportEmpty);
  // Execute reports failure by a negative result, where ExportToOdbc gets an exception. If both
  // TRUNCATE and DELETE fail, recreate is switched on and a rebuild from the field definitions is
  // tried in spite of kExportEmpty.
  if (!recreate && c.Execute(u"TRUNCATE TABLE " + quoted) < 0) {
    c.RollbackTrans();
    c.BeginTrans();
    if (c.Execute(u"DELETE FROM " + quoted) < 0) {
      if (err) err->SetFromAdoConnection(c);
      recreate = true;
    }
  }
  if (recreate) {
    if (TableExists(db, AfterLastDot(table))) c.Execute(u"DROP TABLE " + quoted);
    if (c.Execute(u"CREATE TABLE " + quoted + u" (\r\n " +
                  BuildColumnDefs(dbTable, followLinks, flags, fields, db.GetDbmsName()) + u")") < 0) {
      if (err) err->SetFromAdoConnection(c);
      c.RollbackTrans();
      return 0;
    }
  }
  KvtAdoRecordset set(&c);
  if (!set.OpenTable(table, HxConfGetInt(u"SystemEnvMgr", u"ADONoQuot", 0) != 0)) {
    if (err) err->SetFromAdoRecordset(set);
    c.RollbackTrans();
    return 0;
  }
  if (!WriteRecordset(dbTable, &set, err, followLinks, flags, fields)) {
    c.RollbackTrans();
    return 0;
  }
  set.Close();
  if (!c.CommitTrans()) {
    if (err) err->SetFromAdoConnection(c);
    return 0;
  }
  return 1;
}

// A field the target lacks is noted in err and skipped; one whose type does not fit is noted but
// still written. So a result of 1 can come with text in err. A missing set or connection, a set
// without columns or insert target, and a failed insert give 0.
int WriteRecordset(KvtDb& dbTable, KvtAdoRecordset* set, DbErrorInfo* err, int followLinks, int flags,
                                   const std::vector<int>* fields) {
  if (!set || !set->GetConnection()) return 0;
  // A failed move, as on a set without rows, does not matter: the rows go in through
  // OdbcBatchInsert and not at the cursor.
  try {
    set->MoveFirst();
  } catch (const KvtComError&) {
  }
  const int n = set->GetColumnCount();
  if (n < 1) {
    if (err) err->m_strMessage = u"出力先にフィールドがありません";
    return 0;
  }
  std::u16string table;
  std::vector<std::u16string> targets;
  if (!set->GetInsertTarget(&table, &targets)) {
    if (err) err->SetFromAdoRecordset(*set);
    return 0;
  }
  // The listed fields that the record set has, by exact name.
  const std::vector<int> list = KvtDbExportFields(dbTable, fields, static_cast<unsigned>(flags) & kExportSkipHidden);
  // Entry i of written is the field whose text goes into the column at entry i of names, so the
  // two must grow together. targets is indexed by column number, as GetColumnName is.
  std::vector<int> written;
  std::vector<std::u16string> names;
  for (int index : list) {
    const std::u16string name = dbTable.GetField(index)->Name;
    int column = 0;
    while (column < n && set->GetColumnName(column) != name) ++column;
    if (column == n) {
      if (err) err->m_strMessage += HxFormat(u"フィールド [%s] 出力先テーブルに存在しません\r\n", name.c_str());
      continue;
    }
    // Calculated fields are checked as kind 98 and linked ones as 99 instead of by their Type; the
    // calculated test wins when both hold.
    int kind = dbTable.GetField(index)->Type;
    if (dbTable.IsCalcField(index))
      kind = 98;
    else if (dbTable.GetFieldLinkMode(index))
      kind = 99;
    if (!KindFits(set->GetColumnType(column), kind) && err)
      err->m_strMessage += HxFormat(u"フィールド [%s] 出力先テーブルと型が一致しません\r\n", name.c_str());
    written.push_back(index);
    names.push_back(targets[static_cast<size_t>(column)]);
  }
  // With no field in common there is no column list to insert into. This counts as success, and
  // the reasons are in err.
  if (written.empty()) return 1;
  const bool useNull = HxConfGetInt(u"SystemEnvMgr", u"ADOUseNULL", 1) != 0;
  try {
    OdbcBatchInsert insert(&set->GetConnection()->Database(), table, 500, names);
    insert.Prepare();
    std::vector<std::u16string> values(written.size());
    std::vector<bool> nulls(written.size());
    for (int r : KvtDbExportRecords(dbTable, static_cast<unsigned>(flags))) {
      for (size_t i = 0; i < written.size(); ++i) {
        const int link = followLinks || dbTable.GetFieldLinkMode(written[i]) || dbTable.IsCalcField(written[i]) ? 1 : 0;
        values[i] = KvtDbCellText(dbTable, written[i], r, static_cast<unsigned>(flags), link, kExportTextMax);
        // With ADOUseNULL at 0 an empty text is bound as an empty string.
        nulls[i] = useNull && values[i].empty();
      }
      insert.AddRow(values, nulls);
    }
    insert.Flush();
  } catch (const CDBException& e) {
    if (err) {
      KvtComError com;
      com.code = E_FAIL;
      com.description = e.m_strError;
      com.source = u"AdoRecordset";
      err->SetComError(com);
    }
    return 0;
  }
  return 1;
}

// Connect, open a query (mode 2) or a procedure (mode 3) and write the rows into it.
int AdoExportSource(KvtDb& dbTable, int mode, const std::u16string& connect, const std::u16string& user,
                                    const std::u16string& password, const std::u16string& source, DbErrorInfo* err,
                                    int followLinks, int flags) {
  KvtAdoConnection c;
  c.SetConnectionTimeout(HxConfGetInt(u"SystemEnvMgr", u"ADOTimeoout", 0));
  if (!c.Open(connect, user, password)) {
    if (err) err->SetFromAdoConnection(c);
    return 0;
  }
  // Declared after c, so it is destroyed first and does not outlive the connection it was given.
  KvtAdoRecordset set(&c);
  if (!(mode == 2 ? set.OpenQuery(source) : set.OpenProcedure(source))) {
    if (err) err->SetFromAdoRecordset(set);
    return 0;
  }
  // One transaction: a failure leaves the outside table as it was.
  c.BeginTrans();
  if (!WriteRecordset(dbTable, &set, err, followLinks, flags, nullptr)) {
    c.RollbackTrans();
    return 0;
  }
  set.Close();
  if (!c.CommitTrans()) {
    if (err) err->SetFromAdoConnection(c);
    return 0;
  }
  return 1;
}

int AdoExportQuery(KvtDb& table, const std::u16string& connect, const std::u16string& user,
                                   const std::u16string& password, const std::u16string& sql, DbErrorInfo* err,
                                   int followLinks, int flags) {
  return AdoExportSource(table, 2, connect, user, password, sql, err, followLinks, flags);
}

int AdoExportProcedure(KvtDb& table, const std::u16string& connect, const std::u16string& user,
                                       const std::u16string& password, const std::u16string& procedure,
                                       DbErrorInfo* err, int followLinks, int flags) {
  return AdoExportSource(table, 3, connect, user, password, procedure, err, followLinks, flags);
}

// Asks for the outside table to be emptied and refilled with this table's records. A link schema
// first leads to a renamed copy, on which the function calls itself. A table without a link table
// name gives 0 and leaves message untouched.
int WriteBackToLink(KvtDb& dbTable, std::u16string* message) {
  std::u16string name;
  if (!GetLinkTableName(dbTable, &name)) return 0;
  if (CMemFile* schema = GetLinkSchema(dbTable, 0)) {
    // The outside names come back through the link's schema, on a copy of
    // the table (read with its link off, so that the copy does not refresh).
    FieldSchema reader(FieldSchema::kExport);
    SetLinkActive(dbTable, 0);
    std::unique_ptr<KvtDb> copy(Dup(dbTable, KvtDb::kDupWhole));
    // Switched back on before the copy is tested, so that a failed Dup does not leave the table
    // with its link off.
    SetLinkActive(dbTable, 1);
    if (!copy) {
      if (message) *message = u"The table cannot be copied for writing back.";
      return 0;
    }
    SetLinkActive(*copy, 1);
    copy->GetLinkBuffer().SetLength(0);
    schema = GetLinkSchema(dbTable, 0);
    reader.ApplyExportFile(schema, copy.get(), 0);
    return WriteBackToLink(*copy, message);
  }
  DbErrorInfo err;
  int ok = 0;
  if (dbTable.IsAdoLinked()) {
    const KvtDbAdoLink& l = DbStoredSettings(dbTable).adoLink;
    ok = ExportToAdoTable(dbTable, l.Connect, l.User, l.Password, l.TableName, &err, 0, kExportEmpty,
                                          nullptr);
  } else {
    const KvtDbDaoLink& l = DbStoredSettings(dbTable).daoLink;
    ok = ExportToOdbc(dbTable, l.Path, l.Connect, l.TableName, 0, kExportEmpty, nullptr, &err);
  }
  if (!ok && message) *message = err.GetText();
  return ok;
}

int UpsertOutsideRows(KvtDb& dbTable, const std::u16string& kind, const std::u16string& server,
                                      const std::u16string& database, const std::u16string& table,
                                      const std::vector<int>& fields, const std::vector<int>& records,
                                      std::u16string* message) {
  // Two fields are the least that work: the first is the key in the WHERE clause, and the UPDATE
  // needs at least one other to set.
  if (kind.empty() || database.empty() || records.empty() || fields.size() < 2) return 0;
  KvtAdoConnection c;
  c.SetConnectionTimeout(HxConfGetInt(u"SystemEnvMgr", u"ADOTimeoout", 0));
  if (!c.Open(MakeOdbcConnectString(kind, server, database), u"", u"")) {
    if (message) *message = c.GetLastErrorDescription();
    return 0;
  }
  CHxDatabase& db = c.Database();
  const bool useNull = HxConfGetInt(u"SystemEnvMgr", u"ADOUseNULL", 1) != 0;
  std::u16string quoted;
  if (!LinkQuoteAdoName(db, table, false, &quoted)) return 0;
  c.BeginTrans();
  try {
    std::u16string names;
    for (int f : fields)
      names +=
          (names.empty() ? u"" : u", ") + db.QuoteIdentifier(dbTable.GetField(f) ? dbTable.GetField(f)->Name : u"");
    // Asked for in the order of fields, so that types[i] belongs to fields[i]; both parameter
    // lists below build on that.
    const std::vector<OdbcColumnType> types = OdbcDescribeTable(db, quoted, names);
    // UPDATE .. SET the others WHERE key; the key's value is the last parameter.
    std::u16string update = u"UPDATE " + quoted + u" SET ";
    // Fields 3, 5, 7 set 5 and 7 where 3 matches, so the types here and the values bound per
    // record must both run 5, 7, 3.
    std::vector<OdbcColumnType> updateTypes;
    for (size_t i = 1; i < fields.size(); ++i) {
      update += (i > 1 ? u", " : u"") + db.QuoteIdentifier(dbTable.GetField(fields[i])->Name) + u" = ?";
      updateTypes.push_back(types[i]);
    }
    update += u" WHERE " + db.QuoteIdentifier(dbTable.GetField(fields[0])->Name) + u" = ?";
    updateTypes.push_back(types[0]);
    // INSERT of the listed fields, the key left out at the front when it comes again later.
    size_t first = std::find(fields.begin() + 1, fields.end(), fields[0]) != fields.end() ? 1 : 0;
    std::u16string insertSql = u"INSERT INTO " + quoted + u" (";
    std::vector<OdbcColumnType> insertTypes;
    for (size_t i = first; i < fields.size(); ++i) {
      insertSql += (i > first ? u", " : u"") + db.QuoteIdentifier(dbTable.GetField(fields[i])->Name);
      insertTypes.push_back(types[i]);
    }
    insertSql += u") VALUES (";
    for (size_t i = first; i < fields.size(); ++i) insertSql += i > first ? u", ?" : u"?";
    insertSql += u")";
    OdbcStatement up(&db), in(&db);
    up.Prepare(update, updateTypes);
    in.Prepare(insertSql, insertTypes);
    for (int r : records) {
      std::vector<std::u16string> values;
      std::vector<bool> nulls;
      for (size_t i = 1; i < fields.size(); ++i) {
        values.push_back(dbTable.GetTextString(fields[i], r, 1));
        nulls.push_back(useNull && values.back().empty());
      }
      values.push_back(dbTable.GetTextString(fields[0], r, 1));
      // The key is bound as text even when empty, because in SQL an equality test against NULL
      // matches no row.
      nulls.push_back(false);
      long changed = 0;
      try {
        changed = up.Execute(values, nulls);
      } catch (const CDBException&) {
        // An UPDATE that throws is treated like one that matched nothing, and the record goes on
        // to the INSERT.
        changed = 0;
      }
      if (changed > 0) continue;
      values.clear();
      nulls.clear();
      for (size_t i = first; i < fields.size(); ++i) {
        values.push_back(dbTable.GetTextString(fields[i], r, 1));
        nulls.push_back(useNull && values.back().empty());
      }
      // An INSERT that adds no row throws an empty exception, so the catch below takes its text
      // from the connection and rolls back all records of the call, not just this one.
      if (in.Execute(values, nulls) <= 0) throw CDBException{};
    }
  } catch (const CDBException& e) {
    if (message) *message = e.m_strError.empty() ? c.GetLastErrorDescription() : e.m_strError;
    c.RollbackTrans();
    return 0;
  }
  if (!c.CommitTrans()) {
    if (message) *message = c.GetLastErrorDescription();
    return 0;
  }
  return 1;
}
