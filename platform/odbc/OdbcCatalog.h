// CTables and CColumns: record sets over the ODBC catalogue functions, their
// columns copied into named fields on every row.
#pragma once

#include <string>

#include "platform/odbc/RecordsetEx.h"

class CTables : public CRecordsetEx {
public:
  explicit CTables(CHxDatabase* database) : CRecordsetEx(database) {}
  using CRecordsetEx::Open;
  // Null filters mean all. Throws CDBException on driver errors and when the
  // driver has no SQLTables ("<::SQLTables> not supported."); FALSE only when
  // no statement can be allocated.
  int Open(const char16_t* qualifier, const char16_t* owner, const char16_t* table, const char16_t* type,
           int openType = useDefault);

  std::u16string m_strQualifier, m_strOwner, m_strName, m_strType, m_strRemarks;

protected:
  void OnRow() override;
};

class CColumns : public CRecordsetEx {
public:
  explicit CColumns(CHxDatabase* database) : CRecordsetEx(database) {}
  using CRecordsetEx::Open;
  int Open(const char16_t* qualifier, const char16_t* owner, const char16_t* table, const char16_t* column,
           int openType = useDefault);

  std::u16string m_strQualifier, m_strOwner, m_strTableName, m_strColumnName, m_strTypeName, m_strRemarks;
  long m_nDataType = 0, m_lPrecision = 0, m_lLength = 0, m_nScale = 0, m_nRadix = 0, m_fNullable = 0;

protected:
  void OnRow() override;
};
