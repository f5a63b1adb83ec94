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
  // The ADO-style link: the same through the ADO facade over ODBC.
  static int AdoRefresh(KvtDb& table, int force, DbErrorInfo* err);
  // Connect, open the table, query or procedure and load it (mode 1, 2, 3).
  static int AdoLoadQuery(KvtDb& table, const std::u16string& connect, const std::u16string& user,
                          const std::u16string& password, const std::u16string& sql, DbErrorInfo* err);
  // Writes the table back to its ADO-style link: a table link empties the
  // outside table first; a query or procedure link adds the rows to the
  // table its result comes from.
  static int AdoWriteBack(KvtDb& table, DbErrorInfo* err);
  // New tables from outside sources (null on failure, the reason in `error`).
  static KvtDb* OpenAdoTableAsNew(const std::u16string& connect, const std::u16string& table, std::u16string* error);
  static KvtDb* OpenOutsideTable(const std::u16string& kind, const std::u16string& server,
                                 const std::u16string& database, const std::u16string& source,
                                 const std::u16string& user, const std::u16string& password, std::u16string* error);
  // The bulk paths of a linked "{SQL Server}" table (rows moved through ODBC);
  // a failure's text is appended to the message.
  static int BulkRefresh(KvtDb& dbTable, std::u16string* message, const std::u16string& folder = u"");
  static int BulkUpdate(KvtDb& dbTable, std::u16string* message, const std::u16string& folder = u"");
  static int DaoRefresh(KvtDb& dbTable, int force, DbErrorInfo* err);
  // Store a link with its active and kept flags (the table becomes modified).
  static void SetAdoLink(KvtDb& table, const KvtDbAdoLink& link, int active, int kept);
  static void SetDaoLink(KvtDb& table, const KvtDbDaoLink& link, int active, int kept);
  // The link's import schema, rewound; null when empty unless asked anyway.
  static CMemFile* GetLinkSchema(KvtDb& table, int evenWhenEmpty);
  // Switches the link on or off: the table-mode state follows and the table
  // becomes modified (nothing happens when the flag is already so).
  static void SetLinkActive(KvtDb& table, int active);
  // Writing the table into outside tables (db/link/KvtDbOdbcExport.cpp). Flags:
  // 0x1 selected records, 0x2 no hidden fields, 0x8 display texts, 0x10
  // follow links, 0x1000 empty the outside table instead of re-creating it.
  // The column list of a CREATE TABLE; the DBMS name picks its type names.
  static std::u16string BuildColumnDefs(KvtDb& table, int followLinks, int flags, const std::vector<int>* fields,
                                        const std::u16string& dbms = u"");
  static int ExportToOdbc(KvtDb& dbTable, const std::u16string& file, const std::u16string& connect,
                          const std::u16string& table, int followLinks, int flags, const std::vector<int>* fields,
                          DbErrorInfo* err);
  static int ExportToAdoTable(KvtDb& dbTable, const std::u16string& connect, const std::u16string& user,
                              const std::u16string& password, const std::u16string& table, DbErrorInfo* err,
                              int followLinks, int flags, const std::vector<int>* fields);
  // Connect, open the query or the procedure's result and write into it.
  static int AdoExportQuery(KvtDb& table, const std::u16string& connect, const std::u16string& user,
                            const std::u16string& password, const std::u16string& sql, DbErrorInfo* err,
                            int followLinks, int flags);
  static int AdoExportProcedure(KvtDb& table, const std::u16string& connect, const std::u16string& user,
                                const std::u16string& password, const std::u16string& procedure, DbErrorInfo* err,
                                int followLinks, int flags);
  static int WriteBackToLink(KvtDb& dbTable, std::u16string* message);
  // Updates the rows whose key (the first field) matches, inserts the others.
  static int UpsertOutsideRows(KvtDb& dbTable, const std::u16string& kind, const std::u16string& server,
                               const std::u16string& database, const std::u16string& table,
                               const std::vector<int>& fields, const std::vector<int>& records,
                               std::u16string* message);
  static int FindLinkedRecord(KvtDb& table, int field, int record, int* next = nullptr);
  static void ClearLinkIndex(KvtDb& table, int field);
  static int BuildLinkIndex(KvtDb& table, int field, HxProgress* progress);
  static void RefreshField(KvtDb& table, int index);
  static int LinkToTable(KvtDb& table, KvtDb* linked, int index);
  static void Refresh(KvtDb& table, unsigned options);
};
