// KvtDb: the ADO-style link of a table and its refresh.
#pragma once

#include <string>

#include "db/KvtDb.h"

// The rows of an open record set of the ADO-style layer, as LoadOdbcRecordset.
int LoadRecordset(KvtDb& dbTable, KvtAdoRecordset* set, DbErrorInfo* err, int newFields);
// Connect, open the table (mode 1) or the procedure's result (mode 3) and
// load it; AdoLoadQuery, mode 2, stays a member.
int AdoLoadTable(KvtDb& dbTable, const std::u16string& connect, const std::u16string& user,
                        const std::u16string& password, const std::u16string& table, DbErrorInfo* err);
int AdoLoadProcedure(KvtDb& dbTable, const std::u16string& connect, const std::u16string& user,
                            const std::u16string& password, const std::u16string& procedure, DbErrorInfo* err);
// The ADO-style link: the same through the ADO facade over ODBC.
int AdoRefresh(KvtDb& table, int force, DbErrorInfo* err);
// Connect, open the table, query or procedure and load it (mode 1, 2, 3).
int AdoLoadQuery(KvtDb& table, const std::u16string& connect, const std::u16string& user,
                        const std::u16string& password, const std::u16string& sql, DbErrorInfo* err);
// Writes the table back to its ADO-style link: a table link empties the
// outside table first; a query or procedure link adds the rows to the
// table its result comes from.
int AdoWriteBack(KvtDb& table, DbErrorInfo* err);
// New tables from outside sources (null on failure, the reason in `error`).
KvtDb* OpenAdoTableAsNew(const std::u16string& connect, const std::u16string& table, std::u16string* error);
KvtDb* OpenOutsideTable(const std::u16string& kind, const std::u16string& server,
                               const std::u16string& database, const std::u16string& source,
                               const std::u16string& user, const std::u16string& password, std::u16string* error);
