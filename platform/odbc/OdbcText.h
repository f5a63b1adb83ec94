// Text helpers of the ODBC layer: UTF-16 to SQLWCHAR, diagnostics into a
// database exception, and the quoting of connection-string values and
// identifiers.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <string_view>

#include "platform/odbc/OdbcException.h"

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC's SQLWCHAR is UTF-16");

inline SQLWCHAR* OdbcW(std::u16string& s) { return reinterpret_cast<SQLWCHAR*>(s.data()); }
inline SQLWCHAR* OdbcW(const std::u16string& s) { return reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(s.c_str())); }

// Whether the return code is SQL_SUCCESS or SQL_SUCCESS_WITH_INFO.
inline bool OdbcOk(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// The diagnostic records of a handle as an exception with the given code.
CDBException OdbcMakeException(SQLSMALLINT handleType, SQLHANDLE handle, int retCode);
// Throws the diagnostics of a handle as a CDBException (code: the return code).
[[noreturn]] void OdbcThrow(SQLSMALLINT handleType, SQLHANDLE handle, SQLRETURN rc);
// Throws a CDBException with a code and a text of our own.
[[noreturn]] void OdbcThrowText(int code, const std::u16string& text);

// ASCII case-insensitive equality (keys, keywords).
bool OdbcEqualsNoCase(std::u16string_view a, std::u16string_view b);

// A connection-string value as written after "KEY=": braced when it holds
// ";", "{" or "}" (or begins or ends with a blank), a "}" inside doubled.
std::u16string OdbcQuoteValue(std::u16string_view value);
// "KEY=value" with the value quoted.
std::u16string OdbcPair(std::u16string_view key, std::u16string_view value);

// The connection string with the values of PWD and Password replaced by
// asterisks (for texts that are shown or kept).
std::u16string OdbcMaskPassword(std::u16string_view connect);
// The connection string without its PWD and Password pairs.
std::u16string OdbcDropPassword(std::u16string_view connect);
// The value of a key of a connection string (case-insensitive key, braces
// removed); empty when the key does not occur.
std::u16string OdbcConnectValue(std::u16string_view connect, std::u16string_view key);
// Whether a connection string names a key (case-insensitive).
bool OdbcConnectHasKey(std::u16string_view connect, std::u16string_view key);
