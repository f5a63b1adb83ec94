// CODBCAccess: one ODBC connection of an outside-database link, with the
// installer registration of database files, transactions, record sets kept
// under friendly names and the catalogue of tables and columns. Every
// operation answers 1 or 0 and leaves an error kind, a native code and texts.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/odbc/HxDatabase.h"
#include "platform/odbc/OdbcCatalog.h"
#include "platform/odbc/RecordsetEx.h"

// The default data-source name and the driver name of a database file's type
// (by its extension, ignoring case).
std::u16string OdbcDefaultDsnName(const std::u16string& path);
std::u16string OdbcDriverName(const std::u16string& path);

class CODBCAccess {
public:
  CODBCAccess();
  virtual ~CODBCAccess();
  CODBCAccess(const CODBCAccess&) = delete;
  CODBCAccess& operator=(const CODBCAccess&) = delete;

  void SetTimeouts(int loginSeconds, int querySeconds);
  // Request 0 add, 1 configure, 2 remove; opens after adding when asked.
  int ConfigDataSource(int request, const std::u16string& name, const std::u16string& file, int openAfter,
                       const std::u16string& description, int readOnly, int exclusive);
  // The attribute text is "KEY=value" pairs separated by ";" (values braced
  // as in a connection string when they hold ";").
  int ConfigDriver(int request, const std::u16string& driver, const std::u16string& attributes);
  int CreateAccessDatabase(const std::u16string& file, int addSource, const std::u16string& name, int openAfter,
                           const std::u16string& description, int readOnly, int exclusive);
  int OpenDataSource(const std::u16string& name, const std::u16string& user, const std::u16string& password,
                     int exclusive, int readOnly);
  int OpenConnect(const std::u16string& connect);
  // Throws CDBException on a refused login (the caller fills its error record).
  int OpenReadOnly(const std::u16string& connect);
  void Close();

  int BeginTrans();
  int CommitTrans();
  int Rollback();
  int ExecuteSQL(const std::u16string& sql);

  int AddRecordset(const std::u16string& friendlyName, const std::u16string& sql, const std::u16string& table);
  int RemoveRecordset(const std::u16string& friendlyName);
  int RemoveAllRecordsets();
  CRecordsetEx* GetRecordset(const std::u16string& friendlyName);
  void GetFriendlyNames(std::vector<std::u16string>& names) const;
  int QueryOpenTables();
  CTables* GetTablesRecordset();
  int GetTableNames(std::vector<std::u16string>& names, int withOwner);
  int QueryOpenColumns(const std::u16string& table);
  CColumns* GetColumnsRecordset();

  // The last error: its return code (copied with both texts into `out` when
  // given), kind and message.
  int GetError(CDBException* out = nullptr) const;
  int GetErrorKind() const { return m_nErrorKind; }
  const std::u16string& GetErrorText() const { return m_strLastError; }
  int IsOpen() const { return m_bOpen; }
  CHxDatabase& GetDatabase() { return m_db; }

private:
  // Opens with the options; an error is kept and reported as a failure.
  int OpenWith(const std::u16string& connect, unsigned options);
  int NotOpened();
  void ReportSuccess();
  void Fail(int kind, const std::u16string& message);
  void KeepException(const CDBException& e);
  // A catalogue record set after the checks of the Get..Recordset operations.
  template <typename Set>
  Set* CheckedSet(const std::unique_ptr<Set>& set, const char16_t* missing, const char16_t* closed);
  // The rollback after a failed commit or statement: kind 2 and `rolledBack`,
  // or kind 4 and the connection closed.
  void RollbackAfterFailure(const char16_t* rolledBack);

  CHxDatabase m_db;
  std::map<std::u16string, std::unique_ptr<CRecordsetEx>> m_mapRecordsets;
  std::unique_ptr<CTables> m_pTables;
  std::unique_ptr<CColumns> m_pColumns;
  int m_nLoginTimeout = 60;
  int m_nQueryTimeout = 60;
  std::u16string m_strLastError;
  int m_nErrorKind = 0;
  short m_nNativeCode = 0;
  std::u16string m_strDbError;
  std::u16string m_strDbState;
  int m_bOpen = 0;
  int m_bCanTransact = 0;
  int m_bInTrans = 0;
};
