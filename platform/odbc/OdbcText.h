// Text helpers inside the ODBC layer: UTF-16 to SQLWCHAR and diagnostics
// into a database exception (this header brings in the ODBC headers).
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/odbc/OdbcConnect.h"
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


// A date, time or time stamp text in the form drivers take for such a column
// ("YYYY-MM-DD", "hh:mm:ss", "YYYY-MM-DD hh:mm:ss"), from the digit groups of
// the table's own forms ("2024/1/2  3:04:05"); other texts and types unchanged.
std::u16string OdbcTemporalText(const std::u16string& text, int sqlType);

// Reads a column of the current row as UTF-16 text (its length first, then
// the whole value at once: the driver manager's conversion for drivers
// without wide functions loses the middle of a value read in parts); false
// for null. Stops, answering `tooLong`, once the value passes `limit` units
// when limit > 0. Throws CDBException.
bool OdbcGetWide(SQLHSTMT stmt, SQLUSMALLINT column, std::u16string& out, size_t limit, bool* tooLong);
// Reads a column of the current row as bytes; false for null. Throws CDBException.
bool OdbcGetBytes(SQLHSTMT stmt, SQLUSMALLINT column, std::vector<uint8_t>& bytes);
