// KvtDb: the bulk paths of a table linked to a "{SQL Server}" source. The
// rows move through ODBC: the refresh fetches them in blocks, in order, into
// the records by position; the update empties the outside table and inserts
// every record with prepared multi-row INSERTs, in one transaction. Nothing
// reaches a command line.
#include "db/KvtAdoLink.h"
#include "db/KvtDb.h"
#include "db/KvtDbLinkSql.h"
#include "db/KvtDbRecordStore.h"
#include "db/KvtDbStoredSettings.h"
#include "db/edit/KvtDbRecords.h"
#include "db/edit/KvtDbSetText.h"
#include "db/link/KvtDbBulkLink.h"
#include "platform/odbc/OdbcBatch.h"
#include "platform/odbc/OdbcBlockReader.h"
#include "util/HxConf.h"
#include "util/HxWideText.h"

namespace {

constexpr int kBulkTextMax = 8192;  // characters of a value written out
constexpr int kBulkBatchRows = 1000;
constexpr int kBulkBlockRows = 256;

bool IsSqlServerLink(const KvtDbAdoLink& link) {
  return !link.Connect.empty() && link.Connect.find(u"{SQL Server}") != std::u16string::npos;
}

bool OpenBulkConnection(KvtAdoConnection& c, const KvtDbAdoLink& link) {
  c.SetConnectionTimeout(HxConfGetInt(u"SystemEnvMgr", u"ADOTimeoout", 0));
  return c.Open(link.Connect, u"", u"");
}

}  // namespace

int BulkRefresh(KvtDb& dbTable, std::u16string* message, const std::u16string& /*folder*/) {
  const KvtDbAdoLink link = DbStoredSettings(dbTable).adoLink;
  if (!IsSqlServerLink(link)) return 0;
  KvtAdoConnection connection;
  if (!OpenBulkConnection(connection, link)) {
    if (message) *message += connection.GetLastErrorText();
    return 0;
  }
  std::u16string table;
  if (!LinkQuoteAdoName(connection.Database(), link.TableName, false, &table)) {
    if (message) *message += u"The table name is not a table name: " + link.TableName + u"\r\n";
    return 0;
  }
  // Row k of the outside table fills record k; value j goes to field j.
  OdbcBlockReader reader(&connection.Database(), kBulkBlockRows);
  int record = 0;
  try {
    reader.Open(u"SELECT * FROM " + table);
    const int columns = std::min(reader.GetColumnCount(), dbTable.GetFieldCount());
    std::vector<int> types;
    for (const CODBCFieldInfo& info : reader.GetFieldInfos()) types.push_back(KvtAdoTypeOfSql(info.m_nSQLType));
    std::u16string text;
    std::vector<uint8_t> bytes;
    for (int rows; (rows = reader.FetchBlock()) > 0;) {
      if (RecordStore(dbTable).records < record + rows)
        AddRecords(dbTable, record + rows - RecordStore(dbTable).records, 0);
      for (int r = 0; r < rows; ++r) {
        ++record;
        for (int j = 0; j < columns; ++j) {
          if (reader.IsBinary(j)) {
            reader.GetBytes(r, j, bytes);
            text = KvtAdoBytesText(bytes);
          } else if (reader.GetText(r, j, text)) {
            KvtAdoRenderText(types[static_cast<size_t>(j)], text);
          }
          SetText(dbTable, j, record, text.c_str(), 0);
        }
      }
    }
  } catch (const CDBException& e) {
    if (message) *message += e.m_strError + u"\r\n";
    return 0;
  }
  if (RecordStore(dbTable).records > record)
    DeleteRecords(dbTable, record + 1, RecordStore(dbTable).records - record);
  return 1;
}

int BulkUpdate(KvtDb& dbTable, std::u16string* message, const std::u16string& /*folder*/) {
  const KvtDbAdoLink link = DbStoredSettings(dbTable).adoLink;
  if (!IsSqlServerLink(link)) return 0;
  KvtAdoConnection connection;
  if (!OpenBulkConnection(connection, link)) {
    if (message) *message += connection.GetLastErrorText() + connection.GetLastErrorDescription();
    return 0;
  }
  CHxDatabase& db = connection.Database();
  std::u16string table;
  if (!LinkQuoteAdoName(db, link.TableName, false, &table)) return 0;
  if (!connection.BeginTrans()) {
    if (message) *message += u"The transaction cannot begin.\r\n";
    return 0;
  }
  try {
    try {
      db.ExecuteSQL(u"TRUNCATE TABLE " + table);
    } catch (const CDBException&) {
      // Drivers without TRUNCATE (SQLite) empty the table row by row; a
      // failed statement may have ended the transaction on some servers.
      db.Rollback();
      db.BeginTrans();
      db.ExecuteSQL(u"DELETE FROM " + table);
    }
    OdbcBatchInsert insert(&db, table, kBulkBatchRows);
    insert.Prepare();
    const int fields = dbTable.GetFieldCount();
    const int columns = insert.GetColumnCount();
    std::vector<char16_t> buffer(kBulkTextMax + 1);
    for (int r = 1; r <= RecordStore(dbTable).records; ++r) {
      for (int c = 0; c < columns; ++c) {
        buffer[0] = 0;
        if (c < fields) dbTable.GetText(c, r, buffer.data(), kBulkTextMax, 0);
        const size_t length = HxWcsLen(buffer.data());
        insert.AddValue(buffer.data(), length, length == 0);
      }
      insert.EndRow();
    }
    insert.Flush();
    if (!connection.CommitTrans()) throw CDBException{};
  } catch (const CDBException& e) {
    if (message) *message += (e.m_strError.empty() ? connection.GetLastErrorDescription() : e.m_strError) + u"\r\n";
    connection.RollbackTrans();
    return 0;
  }
  dbTable.ClearMarks();
  return 1;
}
