// KvtDb: the state that the ODBC and ADO-style links of a table share.
#pragma once

#include <string>

#include "db/KvtDb.h"

// 1 when the link is in table mode (its table name copied out when asked).
int GetAdoTableName(const KvtDb& dbTable, std::u16string* name = nullptr);
int GetDaoTableName(const KvtDb& dbTable, std::u16string* name = nullptr);
int GetLinkTableName(const KvtDb& dbTable, std::u16string* name = nullptr);
// Store a link with its active and kept flags (the table becomes modified).
void SetAdoLink(KvtDb& table, const KvtDbAdoLink& link, int active, int kept);
void SetDaoLink(KvtDb& table, const KvtDbDaoLink& link, int active, int kept);
// The link's import schema, rewound; null when empty unless asked anyway.
CMemFile* GetLinkSchema(KvtDb& table, int evenWhenEmpty);
// Switches the link on or off: the table-mode state follows and the table
// becomes modified (nothing happens when the flag is already so).
void SetLinkActive(KvtDb& table, int active);
