// DbErrorInfo: the error record through which the outside-database links
// (ODBC and ADO-style, their refresh and export) report a failure to the
// caller that created it for one request.
#pragma once

#include <string>

#include "platform/win/WinTypes.h"

class CDBException;
class KvtAdoConnection;
class KvtAdoRecordset;

// A COM-style error of the ADO-style link layer: an HRESULT and its texts.
struct KvtComError {
  HRESULT code = 0;
  std::u16string description, source, helpFile, message;
  DWORD helpContext = 0;
};

class DbErrorInfo {
public:
  int m_nCode = 0;
  std::u16string m_strDescription;
  std::u16string m_strSource;
  std::u16string m_strMessage;
  std::u16string m_strHelpFile;
  int m_nHelpContext = 0;
  // 0 nothing yet, 2 a database exception, 3 a COM error or the ADO-style
  // connection, 4 an ADO-style record set.
  int m_nKind = 0;

  void SetDbException(const CDBException* e);
  void SetComError(const KvtComError& e);
  // Kind 3 from the ADO-style connection (its source the connection string,
  // passwords masked) and kind 4 from a record set (source "AdoRecordset").
  void SetFromAdoConnection(const KvtAdoConnection& connection);
  void SetFromAdoRecordset(const KvtAdoRecordset& recordset);
  BOOL IsError() const { return m_nCode != 0; }
  // "<description or message>\r\nCode:<unsigned>[<HEX>] (<source>)\r\n", or
  // empty when both texts are.
  std::u16string GetText() const;
};

// The sentence of the last outside-database link of this thread that could
// not refresh while its table was read (the table's title and the reason),
// taken once by whoever reports the load; empty when none failed since.
void DbNoteStaleLink(std::u16string sentence);
std::u16string DbTakeStaleLink();
