// The steps of the table's links that work on its records directly: the
// outside-database record sets of the DAO- and ADO-style links (loading,
// writing, table names, the ODBC insert, query and procedure exports) and the
// links between tables (the fields of other tables that link to this one,
// linked-record lookups). Only the link code of db/ calls them; the table
// names this struct a friend.
#pragma once

#include <string>
#include <vector>

#include "db/KvtDb.h"

struct KvtDbLinkSteps {
  // 1 when the link is in table mode (its table name copied out when asked).
  static int GetAdoTableName(const KvtDb& dbTable, std::u16string* name = nullptr);
  static int GetDaoTableName(const KvtDb& dbTable, std::u16string* name = nullptr);
  static int GetLinkTableName(const KvtDb& dbTable, std::u16string* name = nullptr);
  // The rows of an open ODBC record set into the table (newFields: the
  // fields made from the set's columns first); 1 or 0.
  static int LoadOdbcRecordset(KvtDb& dbTable, CRecordsetEx* set, int newFields, DbErrorInfo* err);
  // Stores a DAO-style link (path, connect text, mode, name, SQL) and loads the table through it.
  static int SetDaoLinkAndRefresh(KvtDb& dbTable, const std::u16string& path, const std::u16string& connect, int mode,
                                  const std::u16string& name, const std::u16string& sql, DbErrorInfo* err);
  // The rows of an open record set of the ADO-style layer, as LoadOdbcRecordset.
  static int LoadRecordset(KvtDb& dbTable, KvtAdoRecordset* set, DbErrorInfo* err, int newFields);
  // Connect, open the table (mode 1) or the procedure's result (mode 3) and
  // load it; AdoLoadQuery, mode 2, stays a member.
  static int AdoLoadTable(KvtDb& dbTable, const std::u16string& connect, const std::u16string& user,
                          const std::u16string& password, const std::u16string& table, DbErrorInfo* err);
  static int AdoLoadProcedure(KvtDb& dbTable, const std::u16string& connect, const std::u16string& user,
                              const std::u16string& password, const std::u16string& procedure, DbErrorInfo* err);
  // Inserts the records into a table of an open ODBC database.
  static int InsertIntoOdbcTable(KvtDb& dbTable, CHxDatabase* db, const std::u16string& table, int flags,
                                 const std::vector<int>* fields, DbErrorInfo* err);
  // Writes the records into an open record set of the ADO-style layer (rows
  // go into the table its columns come from).
  static int WriteRecordset(KvtDb& dbTable, KvtAdoRecordset* set, DbErrorInfo* err, int followLinks, int flags,
                            const std::vector<int>* fields);
  // Fields of other tables that link to this one.
  static void CollectLinkRefs(KvtDb& dbTable, KvtDbOwner* layer, std::vector<KvtDbLinkRef>& list);
  // CollectLinkRefs over the tables of every layer the services list; 1 when any was found.
  static int FindLinkRefs(KvtDb& dbTable, std::vector<KvtDbLinkRef>& list, int withCatalogues, HxProgress* progress);
  // The first record from `first` of the linked table whose key (and sub
  // keys) match the record's link field; `next` the record after the run of
  // equal keys. 0 when none.
  static int FindLinkRecords(KvtDb& dbTable, int field, int record, int first, int* next = nullptr);
  // The first valid record of `linked` in first..last whose linkedField key
  // equals the record's ownField key; `next` the record after the run.
  static int SearchLinkKey(KvtDb& dbTable, int ownField, int linkedField, int record, int first, int last, int* next,
                           KvtDb* linked);
  // The query (mode 2) or procedure (mode 3) export.
  static int AdoExportSource(KvtDb& dbTable, int mode, const std::u16string& connect, const std::u16string& user,
                             const std::u16string& password, const std::u16string& source, DbErrorInfo* err,
                             int followLinks, int flags);
};
