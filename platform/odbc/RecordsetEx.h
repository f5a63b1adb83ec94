// CRecordsetEx: a record set that runs any SQL text, learns its result
// columns from the driver and reads any column of the current row as text.
// The catalogue record sets derive from it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/odbc/OdbcException.h"

class CHxDatabase;

// Bytes as upper-case hexadecimal digits.
std::u16string OdbcHexText(const std::vector<uint8_t>& bytes);

// SQL data types (ODBC's values) that callers compare column types with.
enum : int {
  kSqlChar = 1, kSqlNumeric = 2, kSqlDecimal = 3, kSqlInteger = 4, kSqlSmallInt = 5, kSqlFloat = 6, kSqlReal = 7,
  kSqlDouble = 8, kSqlDateTime = 9, kSqlTime = 10, kSqlTimestamp = 11, kSqlVarChar = 12, kSqlTypeDate = 91,
  kSqlTypeTime = 92, kSqlTypeTimestamp = 93, kSqlLongVarChar = -1, kSqlBinary = -2, kSqlVarBinary = -3,
  kSqlLongVarBinary = -4, kSqlBigInt = -5, kSqlTinyInt = -6, kSqlBit = -7, kSqlWChar = -8, kSqlWVarChar = -9,
  kSqlWLongVarChar = -10, kSqlGuid = -11,
};

// One result column as the driver describes it.
struct CODBCFieldInfo {
  std::u16string m_strName;
  int m_nSQLType = 0;
  uint64_t m_nPrecision = 0;
  int m_nScale = 0;
  int m_nNullability = 0;
};

// The result columns of a statement handle as the driver describes them;
// throws CDBException.
std::vector<CODBCFieldInfo> OdbcDescribeResult(void* stmt);

class CRecordsetEx {
public:
  enum : int { dynaset = 0, snapshot = 1, dynamic = 2, forwardOnly = 3, useDefault = -1 };
  enum : unsigned { none = 0, readOnly = 4, executeDirect = 0x2000 };

  explicit CRecordsetEx(CHxDatabase* database);
  virtual ~CRecordsetEx();
  CRecordsetEx(const CRecordsetEx&) = delete;
  CRecordsetEx& operator=(const CRecordsetEx&) = delete;

  // Runs the text unchanged and stands on the first row; FALSE (closed) on any
  // failure, whose exception GetLastException keeps.
  virtual int Open(int openType, const std::u16string& sql, unsigned options);
  int OpenSQL(const std::u16string& sql, int openType) { return Open(openType, sql, executeDirect); }
  void Close();
  int IsOpen() const { return m_hstmt != nullptr; }
  int IsEOF() const { return m_bEOF; }
  int IsBOF() const { return m_bBOF; }
  // Throws CDBException on a driver error.
  void MoveNext();
  void MoveFirst();
  int GetOpenType() const { return m_nOpenType; }
  const std::u16string& GetSQL() const { return m_strSQL; }

  // -1 before the first description, 0 for a statement without a result.
  int GetODBCFieldCount() const { return m_nResultCols; }
  void GetODBCFieldInfo(int index, CODBCFieldInfo& info) const;
  const std::vector<CODBCFieldInfo>& GetFieldInfos() const { return m_fieldInfo; }
  // Where a result column comes from, as far as the driver tells: its base
  // table's schema and name and its base column name (empty when unknown).
  void GetBaseNames(int index, std::u16string* schema, std::u16string* table, std::u16string* column) const;

  // One column of the current row as text (see the .cpp for the rules);
  // throws CDBException (kOdbcErrFieldNotFound for a bad index).
  void GetFieldText(int index, std::u16string& text, int maxLength);
  // The whole value as text, with no length rule; "" for null.
  void GetFieldValue(int index, std::u16string& text, bool* isNull = nullptr);
  // The column's bytes (binary data); false for null.
  bool GetFieldBytes(int index, std::vector<uint8_t>& bytes);
  // The rows the statement changed (INSERT, UPDATE, DELETE).
  long GetRowsAffected() const { return m_nRowsAffected; }
  const CDBException& GetLastException() const { return m_lastError; }

protected:
  // Runs the statement of the record set on a fresh statement handle; throws.
  using Executor = std::function<void(void* stmt)>;
  void Run(const Executor& execute, bool fetchFirst);
  // Describes the result columns again from scratch; throws.
  void DescribeColumns();
  // Called after each fetched row (bound fields of the catalogue sets).
  virtual void OnRow() {}
  void* Statement() const { return m_hstmt; }
  // Closes the set and allocates a fresh statement handle.
  bool AllocHandle();
  // Opens a catalogue function (0 SQLTables, 1 SQLColumns) with four filters
  // (null: all); see CTables::Open.
  int OpenCatalogue(int function, const char16_t* const filters[4]);
  CHxDatabase* m_pDatabase;

private:
  void Fetch();

  void* m_hstmt = nullptr;
  int m_nOpenType = dynaset;
  unsigned m_nOptions = 0;
  std::u16string m_strSQL;
  int m_nResultCols = -1;
  std::vector<CODBCFieldInfo> m_fieldInfo;
  int m_bEOF = 1;
  int m_bBOF = 1;
  long m_nRowsAffected = 0;
  Executor m_execute;
  bool m_bAtFirst = false;
  CDBException m_lastError;
};
