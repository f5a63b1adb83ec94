// KvtDb: the bulk paths of a table linked to a "{SQL Server}" source. The
// rows move through ODBC: the refresh fetches them in order into the records
// by position, the update empties the outside table and inserts every record
// with parameter arrays, in one transaction. Nothing reaches a command line.
#include "db/KvtAdoLink.h"
#include "db/KvtDb.h"
#include "db/KvtDbLinkSql.h"
#include "platform/odbc/OdbcBatch.h"
#include "util/HxConf.h"

namespace {

constexpr int kBulkTextMax = 8192;  // characters of a value written out
constexpr int kBulkBatchRows = 1000;

bool IsSqlServerLink(const KvtDbAdoLink& link) {
  return !link.Connect.empty() && link.Connect.find(u"{SQL Server}") != std::u16string::npos;
}

bool OpenBulkConnection(KvtAdoConnection& c, const KvtDbAdoLink& link) {
  c.SetConnectionTimeout(HxConfGetInt(u"SystemEnvMgr", u"ADOTimeoout", 0));
  return c.Open(link.Connect, u"", u"");
}

}  // namespace

int KvtDb::BulkRefresh(std::u16string* message, const std::u16string& /*folder*/) {
  const KvtDbAdoLink link = m_AdoLink;
  if (!IsSqlServerLink(link)) return 0;
  KvtAdoConnection connection;
  if (!OpenBulkConnection(connection, link)) {
    if (message) *message += connection.GetLastErrorText();
    return 0;
  }
  KvtAdoRecordset set(&connection);
  if (!set.OpenTable(link.TableName, false)) {
    if (message) *message += set.GetLastErrorText() + u"\r\n";
    return 0;
  }
  const int columns = set.GetColumnCount();
  int record = 0;
  try {
    for (; !set.IsEOF(); set.MoveNext()) {
      ++record;
      if (m_nRecords < record) AddRecords(1, 0);
      const int n = std::min(columns, GetFieldCount());
      for (int j = 0; j < n; ++j) SetText(j, record, set.GetValueText(j).c_str(), 0);
    }
  } catch (const KvtComError& e) {
    if (message) *message += e.description + u"\r\n";
    return 0;
  }
  if (m_nRecords > record) DeleteRecords(record + 1, m_nRecords - record);
  return 1;
}

int KvtDb::BulkUpdate(std::u16string* message, const std::u16string& /*folder*/) {
  const KvtDbAdoLink link = m_AdoLink;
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
    const int fields = GetFieldCount();
    const int columns = insert.GetColumnCount();
    std::vector<std::u16string> values(static_cast<size_t>(columns));
    std::vector<bool> nulls(static_cast<size_t>(columns));
    std::vector<char16_t> buffer(kBulkTextMax + 1);
    for (int r = 1; r <= m_nRecords; ++r) {
      for (int c = 0; c < columns; ++c) {
        buffer[0] = 0;
        if (c < fields) GetText(c, r, buffer.data(), kBulkTextMax, 0);
        values[static_cast<size_t>(c)] = buffer.data();
        nulls[static_cast<size_t>(c)] = values[static_cast<size_t>(c)].empty();
      }
      insert.AddRow(values, nulls);
    }
    insert.Flush();
    if (!connection.CommitTrans()) throw CDBException{};
  } catch (const CDBException& e) {
    if (message) *message += (e.m_strError.empty() ? connection.GetLastErrorDescription() : e.m_strError) + u"\r\n";
    connection.RollbackTrans();
    return 0;
  }
  ClearMarks();
  return 1;
}
