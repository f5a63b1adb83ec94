// The ADO-style link layer over ODBC: a connection opened from an ADO
// connection string (an ODBC one, with "Provider=MSDASQL" dropped) and a
// record set opened as a table, a query or a stored procedure, whose columns
// carry ADO data types and whose values read as ADO renders them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/DbErrorInfo.h"
#include "platform/odbc/HxDatabase.h"

// ADO data types (DataTypeEnum) that the links map.
enum : int {
  adSmallInt = 2, adInteger = 3, adSingle = 4, adDouble = 5, adCurrency = 6, adDate = 7, adBoolean = 11,
  adDecimal = 14, adTinyInt = 16, adUnsignedTinyInt = 17, adUnsignedSmallInt = 18, adUnsignedInt = 19,
  adBigInt = 20, adUnsignedBigInt = 21, adGUID = 72, adBinary = 128, adChar = 129, adWChar = 130,
  adNumeric = 131, adDBDate = 133, adDBTime = 134, adDBTimeStamp = 135, adVarChar = 200, adLongVarChar = 201,
  adVarWChar = 202, adLongVarWChar = 203, adVarBinary = 204, adLongVarBinary = 205,
};

// The ADO type of an ODBC SQL type.
int KvtAdoTypeOfSql(int sqlType);
// A value read as text, rendered as ADO renders a column of the type:
// booleans "T"/"F", dates "%Y/%m/%d %H:%M:%S", others as read.
void KvtAdoRenderText(int adoType, std::u16string& text);
// Bytes as a text field takes them: "0x" and upper-case hexadecimal digits ("" for none).
std::u16string KvtAdoBytesText(const std::vector<uint8_t>& bytes);

class KvtAdoConnection {
public:
  // ConnectionTimeout in seconds when above 0.
  void SetConnectionTimeout(int seconds) { m_nTimeout = seconds; }
  // Opens; false with the last error set. Another OLE DB provider than
  // MSDASQL fails as a connection failure.
  bool Open(const std::u16string& connect, const std::u16string& user, const std::u16string& password);
  void Close() { m_db.Close(); }
  bool IsOpen() const { return m_db.IsOpen() != 0; }
  CHxDatabase& Database() { return m_db; }

  // Runs a statement; the rows it changed, -1 on failure (last error set).
  long Execute(const std::u16string& sql);
  bool BeginTrans();
  bool CommitTrans();
  bool RollbackTrans();

  HRESULT GetLastErrorCode() const { return m_nLastCode; }
  const std::u16string& GetLastErrorDescription() const { return m_strLastDescription; }
  // The connection string (passwords masked), the code, its meaning, source and description.
  std::u16string GetLastErrorText() const;
  // The connection string as errors show it (passwords masked).
  const std::u16string& GetSource() const { return m_strSource; }
  void SetError(HRESULT code, const std::u16string& description);

private:
  CHxDatabase m_db;
  int m_nTimeout = 0;
  HRESULT m_nLastCode = 0;
  std::u16string m_strLastDescription;
  std::u16string m_strSource;
};

class KvtAdoRecordset {
public:
  explicit KvtAdoRecordset(KvtAdoConnection* connection);
  ~KvtAdoRecordset();
  KvtAdoRecordset(const KvtAdoRecordset&) = delete;
  KvtAdoRecordset& operator=(const KvtAdoRecordset&) = delete;

  // The table by its name (see LinkQuoteAdoName), a query as written, or
  // "{call <name>}"; false with the last error set.
  bool OpenTable(const std::u16string& name, bool noQuote);
  bool OpenQuery(const std::u16string& sql);
  bool OpenProcedure(const std::u16string& name);
  void Close();

  int GetColumnCount() const;
  std::u16string GetColumnName(int i) const;
  int GetColumnType(int i) const;
  int GetDefinedSize(int i) const;
  // The current value's size (characters, or bytes of binary data); 0 at the end.
  int GetActualSize(int i) const;
  // The current value as ADO renders it: null empty, booleans "T"/"F", dates
  // "%Y/%m/%d %H:%M:%S", numbers as the driver writes them.
  std::u16string GetValueText(int i) const;
  const std::vector<uint8_t>& GetValueBytes(int i) const;
  bool IsNull(int i) const;
  bool IsEOF() const;
  // Throw KvtComError on a driver error.
  void MoveFirst();
  void MoveNext();

  HRESULT GetLastErrorCode() const { return m_nLastCode; }
  const std::u16string& GetLastErrorText() const { return m_strLastError; }
  const std::u16string& GetQueryText() const { return m_strQuery; }
  // Where new rows of the record set go: the quoted table and, per column,
  // its quoted column there (the base column the driver names, else the
  // column's own name). False, with the last error set, when the columns do
  // not come from one table that the driver names.
  bool GetInsertTarget(std::u16string* table, std::vector<std::u16string>* columns);
  KvtAdoConnection* GetConnection() const { return m_pConnection; }

private:
  class Set;
  bool Run(const std::u16string& sql);
  KvtAdoConnection* m_pConnection;
  std::unique_ptr<Set> m_pSet;
  std::u16string m_strQuery;
  std::u16string m_strTable;  // the quoted table of a table open
  HRESULT m_nLastCode = 0;
  std::u16string m_strLastError;
};
