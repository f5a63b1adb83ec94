// The database exception of the ODBC classes: a return code, the driver's
// error text and its state, native-code and origin text. Thrown by the
// connection and record-set classes and caught by their callers inside the
// outside-database link code; it never crosses into the rest of the engine.
#pragma once

#include <string>

// Return codes that are not ODBC's own.
enum : int {
  kOdbcErrFieldNotFound = 1026,  // a column index outside the result
  kOdbcErrLoginRefused = 3031,   // the server refused the user or the password
  kOdbcErrNotSupported = 1,      // a catalogue function the driver does not offer
};

class CDBException {
public:
  int m_nRetCode = 0;
  std::u16string m_strError;               // the driver's messages, one per line
  std::u16string m_strStateNativeOrigin;   // "State:..,Native:..,Origin:.." per record
  std::u16string m_strSqlState;            // the first record's SQLSTATE
  std::u16string m_strDiagnostics;         // "SQLSTATE: message" of every record, one per line
  int m_nNativeError = 0;                  // the first record's native code

  // The error message as the class library gives it (the error text).
  const std::u16string& GetErrorMessage() const { return m_strError; }
  // Every record's SQLSTATE with its message; the error text when no record came.
  const std::u16string& GetDiagnostics() const { return m_strDiagnostics.empty() ? m_strError : m_strDiagnostics; }
};

// Whether the exception reports a refused login: SQLSTATE class 28, or a
// driver's own words for a failed authentication.
bool OdbcIsLoginRefused(const std::u16string& sqlState, const std::u16string& text);
