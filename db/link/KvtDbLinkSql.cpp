// SQL pieces of the outside-database links.
#include "db/KvtDbLinkSql.h"

#include <algorithm>
#include <vector>

#include "platform/odbc/HxDatabase.h"
#include "platform/odbc/OdbcConnect.h"
#include "util/HxWideText.h"

namespace {

// Builds the text that outside-database links send to ODBC: quoted table names and connect
// strings. ParseDottedList splits a name into bare identifiers with its delimiters undone, and
// QuoteParts joins them again in the quote of the open driver. LinkQuoteName falls back to quoting
// the whole name when it does not split, while LinkQuoteAdoName can report a failure instead.
// MakeOdbcConnectString stands apart and needs no open database.
bool IsPlainStart(char16_t c) { return HxIsAsciiAlpha(c) || c == u'_' || c >= 0x80; }
bool IsPlainPart(char16_t c) { return IsPlainStart(c) || HxIsDigit(c) || c == u'$' || c == u'#' || c == u'@'; }

// Splits "a.[b]]c].\"d\"\"e\"" into its identifiers; false when it is not such a list.
bool ParseDottedList(const std::u16string& s, std::vector<std::u16string>& parts) {
  size_t i = 0;
  while (i < s.size()) {
    std::u16string part;
    if (s[i] == u'[' || s[i] == u'"') {
      const char16_t close = s[i] == u'[' ? u']' : u'"';
      ++i;
      bool closed = false;
      while (i < s.size()) {
        if (s[i] == close) {
          // A doubled closing mark is one literal character of the name, so [b]]c] yields b]c; a
          // single one ends the identifier.
          if (i + 1 < s.size() && s[i + 1] == close) {
            part += close;
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        part += s[i++];
      }
      if (!closed || part.empty()) return false;
    } else {
      if (!IsPlainStart(s[i])) return false;
      while (i < s.size() && IsPlainPart(s[i])) part += s[i++];
    }
    parts.push_back(part);
    if (i == s.size()) return true;
    // After an identifier comes either the end or a dot with something behind it, so "a b" and
    // "a." are both refused. On a refusal, parts may already hold the identifiers read so far.
    if (s[i] != u'.') return false;
    ++i;
    if (i == s.size()) return false;
  }
  return !parts.empty();
}

}  // namespace

namespace {

bool IsDelimitedStart(const std::u16string& name) { return !name.empty() && (name[0] == u'[' || name[0] == u'"'); }

// The identifiers of a dotted list, each in the driver's quote.
std::u16string QuoteParts(CHxDatabase& db, const std::vector<std::u16string>& parts) {
  std::u16string text;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) text += u'.';
    text += db.QuoteIdentifier(parts[i]);
  }
  return text;
}

}  // namespace

bool LinkNameIsQualified(const std::u16string& name) {
  std::vector<std::u16string> parts;
  // A dot alone does not make a name qualified, since the whole text must parse: "dbo.Orders"
  // does, but "my file.txt" stops at the space and is later quoted as one identifier.
  return !IsDelimitedStart(name) && name.find(u'.') != std::u16string::npos && ParseDottedList(name, parts) &&
         parts.size() > 1;
}

std::u16string LinkQuoteName(CHxDatabase& db, const std::u16string& name) {
  std::vector<std::u16string> parts;
  if ((IsDelimitedStart(name) || LinkNameIsQualified(name)) && ParseDottedList(name, parts))
    return QuoteParts(db, parts);
  return db.QuoteIdentifier(name);
}

bool LinkQuoteAdoName(CHxDatabase& db, const std::u16string& name, bool noQuote, std::u16string* out) {
  // With noQuote the name must parse as a list even without a dot: "my table" then returns false
  // and leaves *out untouched, while without noQuote it is quoted whole.
  const bool dotted = noQuote || IsDelimitedStart(name) || LinkNameIsQualified(name);
  if (!dotted) {
    *out = db.QuoteIdentifier(name);
    return true;
  }
  std::vector<std::u16string> parts;
  if (!ParseDottedList(name, parts)) return false;
  *out = QuoteParts(db, parts);
  return true;
}

std::u16string MakeOdbcConnectString(const std::u16string& kind, const std::u16string& server,
                                     const std::u16string& database) {
  struct Kind {
    const char16_t* name;
    const char16_t* driver;
  };
  static const Kind kinds[] = {
      {u"mdb", u"Microsoft Access Driver (*.mdb, *.accdb)"},
      {u"xls", u"Microsoft Excel Driver (*.xls, *.xlsx, *.xlsm, *.xlsb)"},
      {u"sql", u"SQL Server"},
      {u"sqltrust", u"SQL Server"},
      {u"postg", u"PostgreSQL"},
      {u"ora", u"Microsoft ODBC for Oracle"},
  };
  for (const Kind& k : kinds) {
    // The kind is matched without regard to case; an unknown kind falls out of the loop and gives
    // an empty string.
    if (!HxEqualsNoCase(kind, k.name)) continue;
    std::u16string s = u"Driver={" + std::u16string(k.driver) + u"}";
    const std::u16string which = k.name;
    if (which == u"mdb" || which == u"xls") return s + u";" + OdbcPair(u"Dbq", database);
    if (which == u"sql" || which == u"sqltrust")
      return s + u";Trusted_Connection=" + (which == u"sql" ? u"no" : u"yes") + u";" + OdbcPair(u"Server", server) +
             u";" + OdbcPair(u"Database", database);
    if (which == u"postg") {
      // "host:port" names the port; without one the driver takes its own (or PGPORT).
      std::u16string host = server, port;
      const size_t colon = server.rfind(u':');
      // The port is split off only at a single colon with text before it and one to five digits
      // after it. "db1:5433" gives host db1 and port 5433, while "::1" and "db1:" stay whole in
      // Server.
      if (colon != std::u16string::npos && colon > 0 && server.find(u':') == colon && colon + 1 < server.size() &&
          server.size() - colon - 1 <= 5 &&
          std::all_of(server.begin() + static_cast<std::ptrdiff_t>(colon) + 1, server.end(),
                      [](char16_t c) { return c >= u'0' && c <= u'9'; })) {
        host = server.substr(0, colon);
        port = server.substr(colon + 1);
      }
      return s + u";" + OdbcPair(u"Server", host) + (port.empty() ? u"" : u";" + OdbcPair(u"Port", port)) + u";" +
             OdbcPair(u"Database", database);
    }
    // What is left here is "ora", whose Server value joins both names: "srv" and "sales" become
    // "srv.sales".
    return s + u";" + OdbcPair(u"Server", server + u"." + database);
  }
  return {};
}
