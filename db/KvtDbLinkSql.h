// SQL pieces of the outside-database links: identifiers in the driver's
// quote (never raw text between brackets), the names a link may carry, and
// the connection strings of the database kinds.
#pragma once

#include <string>

class CHxDatabase;

// Whether a name of plain words reads as a qualified name ("public.countries"):
// such a name is tried as its parts first and, when no table answers, as one
// identifier (a table whose own name holds a dot).
bool LinkNameIsQualified(const std::u16string& name);
// A table name of an ODBC link in the driver's quote: a qualified name, or
// one that begins with "[" or '"' and reads as a dotted list of plain and
// delimited identifiers ([dbo].[T], "countries"), is its identifiers each
// re-quoted; any other name (one that does not parse included) is one
// identifier.
std::u16string LinkQuoteName(CHxDatabase& db, const std::u16string& name);
// A table name of an ADO-style link: with `noQuote`, a qualified name or a
// name that begins with "[" or '"' it must read as a dotted list of plain or
// delimited identifiers (schema.table, [dbo].[T]), each re-quoted; otherwise
// the whole name is one identifier. False (nothing written) when it does not
// parse.
bool LinkQuoteAdoName(CHxDatabase& db, const std::u16string& name, bool noQuote, std::u16string* out);
// The connection string of a database kind (mdb, xls, sql, sqltrust, postg,
// ora, any case); empty for another kind.
std::u16string MakeOdbcConnectString(const std::u16string& kind, const std::u16string& server,
                                     const std::u16string& database);
