// KvtDb: writing a table into a table of an outside database, through the
// ODBC access object or the ADO-style facade, re-creating the outside table
// from the field definitions or emptying it first; updating or inserting
// chosen records by a key. Names are delimited identifiers and values bound
// parameters.
#pragma once

#include <string>
#include <vector>

#include "db/KvtDb.h"

// Inserts the records into a table of an open ODBC database.
int InsertIntoOdbcTable(KvtDb& dbTable, CHxDatabase* db, const std::u16string& table, int flags,
                               const std::vector<int>* fields, DbErrorInfo* err);
// Writes the records into an open record set of the ADO-style layer (rows
// go into the table its columns come from).
int WriteRecordset(KvtDb& dbTable, KvtAdoRecordset* set, DbErrorInfo* err, int followLinks, int flags,
                          const std::vector<int>* fields);
// The query (mode 2) or procedure (mode 3) export.
int AdoExportSource(KvtDb& dbTable, int mode, const std::u16string& connect, const std::u16string& user,
                           const std::u16string& password, const std::u16string& source, DbErrorInfo* err,
                           int followLinks, int flags);
// Writing the table into outside tables (db/link/KvtDbOdbcExport.cpp). Flags:
// 0x1 selected records, 0x2 no hidden fields, 0x8 display texts, 0x10
// follow links, 0x1000 empty the outside table instead of re-creating it.
// The column list of a CREATE TABLE; the DBMS name picks its type names.
std::u16string BuildColumnDefs(KvtDb& table, int followLinks, int flags, const std::vector<int>* fields,
                                      const std::u16string& dbms = u"");
int ExportToOdbc(KvtDb& dbTable, const std::u16string& file, const std::u16string& connect,
                        const std::u16string& table, int followLinks, int flags, const std::vector<int>* fields,
                        DbErrorInfo* err);
int ExportToAdoTable(KvtDb& dbTable, const std::u16string& connect, const std::u16string& user,
                            const std::u16string& password, const std::u16string& table, DbErrorInfo* err,
                            int followLinks, int flags, const std::vector<int>* fields);
// Connect, open the query or the procedure's result and write into it.
int AdoExportQuery(KvtDb& table, const std::u16string& connect, const std::u16string& user,
                          const std::u16string& password, const std::u16string& sql, DbErrorInfo* err,
                          int followLinks, int flags);
int AdoExportProcedure(KvtDb& table, const std::u16string& connect, const std::u16string& user,
                              const std::u16string& password, const std::u16string& procedure, DbErrorInfo* err,
                              int followLinks, int flags);
int WriteBackToLink(KvtDb& dbTable, std::u16string* message);
// Updates the rows whose key (the first field) matches, inserts the others.
int UpsertOutsideRows(KvtDb& dbTable, const std::u16string& kind, const std::u16string& server,
                             const std::u16string& database, const std::u16string& table,
                             const std::vector<int>& fields, const std::vector<int>& records,
                             std::u16string* message);
