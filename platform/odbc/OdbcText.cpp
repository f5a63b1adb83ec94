// Diagnostics and quoting of the ODBC layer.
#include "platform/odbc/OdbcText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <vector>

#include "platform/win/WinAsciiCase.h"

namespace {

std::u16string FromW(const SQLWCHAR* s, size_t n) {
  std::u16string out(n, u'\0');
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<char16_t>(s[i]);
  return out;
}

std::u16string Decimal(long value) {
  const std::string s = std::to_string(value);
  return std::u16string(s.begin(), s.end());
}

bool EqualNoCase(std::u16string_view a, std::u16string_view b) { return WinAsciiEqualsNoCase(a, b); }

// The origin of a driver message: its leading bracketed parts ("[unixODBC][Driver]").
std::u16string Origin(const std::u16string& text) {
  // Advances past one bracketed part at a time and stops at other text or at an unclosed bracket.
  // "[A][B]failed" gives "[A][B]", "[A][B" gives "[A]", and a text without a leading bracket gives
  // "".
  size_t end = 0;
  while (end < text.size() && text[end] == u'[') {
    const size_t close = text.find(u']', end);
    if (close == std::u16string::npos) break;
    end = close + 1;
  }
  return text.substr(0, end);
}

// One "key=value" pair of a connection string, with where it lies.
struct ConnectPair {
  std::u16string key;    // trimmed
  std::u16string value;  // braces removed, "}}" undone
  size_t begin = 0, end = 0;  // the pair's text, without its ";"
};

std::u16string Trim(std::u16string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] == u' ') ++b;
  while (e > b && s[e - 1] == u' ') --e;
  return std::u16string(s.substr(b, e - b));
}

// Splits the text from left to right and records where each pair lies, so that callers can cut or
// mask the original text without rebuilding it. "DSN=a;PWD={x;y}" gives DSN at 0 to 5 with "a" and
// PWD at 6 to 15 with "x;y".
std::vector<ConnectPair> ParsePairs(std::u16string_view s) {
  std::vector<ConnectPair> pairs;
  size_t i = 0;
  while (i < s.size()) {
    ConnectPair p;
    p.begin = i;
    const size_t eq = s.find(u'=', i);
    const size_t semi = s.find(u';', i);
    // A ";" ahead of the next "=" means that the "=" belongs to a later pair: in "a;b=1" the part
    // "a" stands alone. An empty part between two ";" becomes a pair with an empty key.
    if (eq == std::u16string_view::npos || (semi != std::u16string_view::npos && semi < eq)) {
      // a part without "=": keep it as a key alone
      p.end = semi == std::u16string_view::npos ? s.size() : semi;
      p.key = Trim(s.substr(i, p.end - i));
      pairs.push_back(p);
      i = p.end + 1;
      continue;
    }
    p.key = Trim(s.substr(i, eq - i));
    size_t j = eq + 1;
    while (j < s.size() && s[j] == u' ') ++j;
    // Inside braces ";" and "=" are plain text, so the value is read unit by unit up to its
    // closing brace. Without one it runs to the end of the string.
    if (j < s.size() && s[j] == u'{') {
      ++j;
      while (j < s.size()) {
        if (s[j] == u'}') {
          // A doubled brace stands for one and does not close the value: "{a}}b}" reads as "a}b".
          if (j + 1 < s.size() && s[j + 1] == u'}') {
            p.value += u'}';
            j += 2;
            continue;
          }
          ++j;
          break;
        }
        p.value += s[j++];
      }
      // The search starts behind the closing brace, because the ";" found earlier may lie inside
      // the value. Text between the brace and the next ";" counts as part of the pair but not of
      // its value.
      const size_t next = s.find(u';', j);
      p.end = next == std::u16string_view::npos ? s.size() : next;
    } else {
      p.end = semi == std::u16string_view::npos ? s.size() : semi;
      p.value = Trim(s.substr(eq + 1, p.end - eq - 1));
    }
    pairs.push_back(p);
    i = p.end + 1;
  }
  return pairs;
}

bool IsPasswordKey(const std::u16string& key) { return EqualNoCase(key, u"PWD") || EqualNoCase(key, u"Password"); }

}  // namespace

bool OdbcEqualsNoCase(std::u16string_view a, std::u16string_view b) { return EqualNoCase(a, b); }

// SQLSTATE class 28 is the standard's invalid authorisation. The message is searched as well, for
// drivers that report a refused login under another state.
bool OdbcIsLoginRefused(const std::u16string& sqlState, const std::u16string& text) {
  if (sqlState.size() >= 2 && sqlState[0] == u'2' && sqlState[1] == u'8') return true;
  static const char16_t* const kWords[] = {u"password authentication failed", u"authentication failed for user",
                                           u"Login failed", u"no password supplied", u"Access denied for user"};
  for (const char16_t* w : kWords) {
    const std::u16string_view word(w);
    // Adding on the left keeps the unsigned test right for a text shorter than the word; a
    // subtraction would wrap around.
    for (size_t i = 0; i + word.size() <= text.size(); ++i)
      if (EqualNoCase(std::u16string_view(text).substr(i, word.size()), word)) return true;
  }
  return false;
}

// Collects the records in order: the first gives the state and native error, and the texts of all
// those read are joined with line feeds. Call it before the handle is freed or used again, since
// the next ODBC call on it replaces its diagnostics. A null handle gives an exception with the
// code alone.
CDBException OdbcMakeException(SQLSMALLINT handleType, SQLHANDLE handle, int retCode) {
  CDBException e;
  e.m_nRetCode = retCode;
  if (!handle) return e;
  // Records count from 1, and the bound stops after 31 even if the driver would go on.
  for (SQLSMALLINT record = 1; record < 32; ++record) {
    SQLWCHAR state[8] = {};
    SQLINTEGER native = 0;
    std::vector<SQLWCHAR> message(1024);
    SQLSMALLINT length = 0;
    SQLRETURN rc = SQLGetDiagRecW(handleType, handle, record, state, &native, message.data(),
                                  static_cast<SQLSMALLINT>(message.size()), &length);
    // The length leaves out the closing NUL, so 1024 or more means that the message was cut.
    // Reading a record does not use it up, so the same one is read again into a buffer of length +
    // 1.
    if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(message.size())) {
      message.resize(static_cast<size_t>(length) + 1);
      rc = SQLGetDiagRecW(handleType, handle, record, state, &native, message.data(),
                          static_cast<SQLSMALLINT>(message.size()), &length);
    }
    if (!OdbcOk(rc)) break;
    const std::u16string stateText = FromW(state, 5);
    std::u16string text = FromW(message.data(), std::min<size_t>(static_cast<size_t>(length), message.size()));
    while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r')) text.pop_back();
    if (record == 1) {
      e.m_strSqlState = stateText;
      e.m_nNativeError = native;
    }
    if (!e.m_strError.empty()) e.m_strError += u"\n";
    e.m_strError += text;
    if (!e.m_strDiagnostics.empty()) e.m_strDiagnostics += u"\n";
    e.m_strDiagnostics += stateText + u": " + text;
    // One line per record, such as "State:08001,Native:-1,Origin:[unixODBC]".
    e.m_strStateNativeOrigin += u"State:" + stateText + u",Native:" + Decimal(native) + u",Origin:" + Origin(text) + u"\n";
  }
  return e;
}

void OdbcThrow(SQLSMALLINT handleType, SQLHANDLE handle, SQLRETURN rc) {
  CDBException e = OdbcMakeException(handleType, handle, rc);
  // A refused login gets its own code in place of the return code, so callers can tell it from
  // other failures. Exceptions taken straight from OdbcMakeException keep the return code.
  if (OdbcIsLoginRefused(e.m_strSqlState, e.m_strError)) e.m_nRetCode = kOdbcErrLoginRefused;
  throw e;
}

void OdbcThrowText(int code, const std::u16string& text) {
  CDBException e;
  e.m_nRetCode = code;
  e.m_strError = text;
  throw e;
}

std::u16string OdbcQuoteValue(std::u16string_view value) {
  // Spaces at either end need braces because ParsePairs trims a bare value.
  const bool plain = value.find_first_of(u";{}") == std::u16string_view::npos &&
                     (value.empty() || (value.front() != u' ' && value.back() != u' '));
  if (plain) return std::u16string(value);
  std::u16string out = u"{";
  for (char16_t c : value) {
    out += c;
    // Doubling the closing brace is what ParsePairs undoes: "a;b}" becomes "{a;b}}}" and reads
    // back as "a;b}".
    if (c == u'}') out += u'}';
  }
  out += u'}';
  return out;
}

std::u16string OdbcPair(std::u16string_view key, std::u16string_view value) {
  return std::u16string(key) + u"=" + OdbcQuoteValue(value);
}

// Copies the text through the "=" of a password pair and goes on at the pair's end, so the key's
// spelling, the ";" and the other pairs stay as they were. "DSN=a;PWD=x;UID=b" becomes
// "DSN=a;PWD=****;UID=b".
std::u16string OdbcMaskPassword(std::u16string_view connect) {
  std::u16string out;
  size_t at = 0;
  for (const ConnectPair& p : ParsePairs(connect)) {
    if (!IsPasswordKey(p.key)) continue;
    const size_t eq = connect.find(u'=', p.begin);
    out += connect.substr(at, eq + 1 - at);
    out += u"****";
    at = p.end;
  }
  out += connect.substr(std::min(at, connect.size()));
  return out;
}

// The connection string without the pairs whose key passes the test.
template <typename Test>
std::u16string DropPairs(std::u16string_view connect, Test test) {
  // A dropped pair takes the ";" behind it along: "DSN=a;PWD=x;UID=b" without PWD is
  // "DSN=a;UID=b". When the last pair goes, the ";" before it stays, as in "DSN=a;".
  std::u16string out;
  size_t at = 0;
  for (const ConnectPair& p : ParsePairs(connect)) {
    if (!test(p.key)) continue;
    out += connect.substr(at, p.begin - at);
    // The last pair may have no ";" behind it, so the position is held to the end of the text.
    at = std::min(p.end + 1, connect.size());
  }
  out += connect.substr(std::min(at, connect.size()));
  return out;
}

std::u16string OdbcDropPassword(std::u16string_view connect) { return DropPairs(connect, IsPasswordKey); }

std::u16string OdbcDropKey(std::u16string_view connect, std::u16string_view key) {
  return DropPairs(connect, [key](const std::u16string& k) { return EqualNoCase(k, key); });
}

// The first pair with the key wins. The result is "" for a missing key and for an empty value
// alike; OdbcConnectHasKey tells the two apart.
std::u16string OdbcConnectValue(std::u16string_view connect, std::u16string_view key) {
  for (const ConnectPair& p : ParsePairs(connect))
    if (EqualNoCase(p.key, key)) return p.value;
  return {};
}

bool OdbcConnectHasKey(std::u16string_view connect, std::u16string_view key) {
  for (const ConnectPair& p : ParsePairs(connect))
    if (EqualNoCase(p.key, key)) return true;
  return false;
}

std::u16string OdbcTemporalText(const std::u16string& text, int sqlType) {
  // Both the ODBC 3 and the older ODBC 2 type codes are accepted, since drivers may report either.
  const bool date = sqlType == SQL_TYPE_DATE || sqlType == SQL_DATE;
  const bool time = sqlType == SQL_TYPE_TIME || sqlType == SQL_TIME;
  const bool stamp = sqlType == SQL_TYPE_TIMESTAMP || sqlType == SQL_TIMESTAMP;
  if (!date && !time && !stamp) return text;
  std::vector<long> groups;
  // -1 means that no digit group is open, so two separators in a row do not add an empty group.
  // "2024/1/2  3:04:05" gives 2024, 1, 2, 3, 4, 5 and, for a time stamp, "2024-01-02 03:04:05".
  long value = -1;
  for (char16_t c : text) {
    if (c >= u'0' && c <= u'9') {
      value = (value < 0 ? 0 : value) * 10 + (c - u'0');
      // Keeps the number from overflowing. A group such as 123456, perhaps a fraction of a second,
      // leaves the whole text unchanged.
      if (value > 99999) return text;
    } else {
      if (value >= 0) groups.push_back(value);
      value = -1;
      if (c != u'/' && c != u'-' && c != u':' && c != u' ' && c != u'.' && c != u'T') return text;
    }
  }
  if (value >= 0) groups.push_back(value);
  char buffer[64];
  if (time) {
    // Seconds may be missing: "3:04" becomes "03:04:00".
    if (groups.size() < 2 || groups.size() > 3) return text;
    std::snprintf(buffer, sizeof buffer, "%02ld:%02ld:%02ld", groups[0], groups[1], groups.size() > 2 ? groups[2] : 0L);
  } else {
    // A time stamp without a time gets zeros. A seventh group, the fraction, is accepted but not
    // written, and a date column takes only the first three.
    if (groups.size() < 3 || groups.size() > 7) return text;
    while (groups.size() < 6) groups.push_back(0);
    if (date) std::snprintf(buffer, sizeof buffer, "%04ld-%02ld-%02ld", groups[0], groups[1], groups[2]);
    else
      std::snprintf(buffer, sizeof buffer, "%04ld-%02ld-%02ld %02ld:%02ld:%02ld", groups[0], groups[1], groups[2],
                    groups[3], groups[4], groups[5]);
  }
  return std::u16string(buffer, buffer + std::strlen(buffer));
}
