// SQL pieces of the outside-database links: identifiers in the driver's
// quote (never raw text between brackets), the names a link may carry, and
// the connection strings of the database kinds.
#pragma once

#include <string>

class CHxDatabase;

// A table name as one identifier in the driver's quote.
std::u16string LinkQuoteName(CHxDatabase& db, const std::u16string& name);
// A table name of an ADO-style link: with `noQuote` or a name that begins
// with "[" or '"' it must read as a dotted list of plain or delimited
// identifiers (schema.table, [dbo].[T]), each re-quoted; otherwise the whole
// name is one identifier. False (nothing written) when it does not parse.
bool LinkQuoteAdoName(CHxDatabase& db, const std::u16string& name, bool noQuote, std::u16string* out);
// The connection string of a database kind (mdb, xls, sql, sqltrust, postg,
// ora, any case); empty for another kind.
std::u16string MakeOdbcConnectString(const std::u16string& kind, const std::u16string& server,
                                     const std::u16string& database);
