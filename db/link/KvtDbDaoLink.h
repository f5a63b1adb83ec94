// KvtDb: the ODBC ("DAO") link of a table and its refresh.
#pragma once

#include <string>

#include "db/KvtDb.h"

// The rows of an open ODBC record set into the table (newFields: the
// fields made from the set's columns first); 1 or 0.
int LoadOdbcRecordset(KvtDb& dbTable, CRecordsetEx* set, int newFields, DbErrorInfo* err);
// Stores a DAO-style link (path, connect text, mode, name, SQL) and loads the table through it.
int SetDaoLinkAndRefresh(KvtDb& dbTable, const std::u16string& path, const std::u16string& connect, int mode,
                                const std::u16string& name, const std::u16string& sql, DbErrorInfo* err);
int DaoRefresh(KvtDb& dbTable, int force, DbErrorInfo* err);
