// KvtDb: the bulk paths of a table linked to a "{SQL Server}" source. The
// rows move through ODBC: the refresh fetches them in blocks, in order, into
// the records by position; the update empties the outside table and inserts
// every record with prepared multi-row INSERTs, in one transaction. Nothing
// reaches a command line.
#pragma once

#include <string>

#include "db/KvtDb.h"

// The bulk paths of a linked "{SQL Server}" table (rows moved through ODBC);
// a failure's text is appended to the message.
int BulkRefresh(KvtDb& dbTable, std::u16string* message, const std::u16string& folder = u"");
int BulkUpdate(KvtDb& dbTable, std::u16string* message, const std::u16string& folder = u"");
