// CHxDatabase: one ODBC connection over unixODBC (the environment, the
// connection handle, transactions, direct execution and what the driver tells
// about itself). Driver errors are thrown as CDBException. The headers of
// this layer keep the ODBC headers out (their Windows type names differ from
// ours); handles are untyped here.
#pragma once

#include <string>

#include "platform/odbc/OdbcException.h"

class CHxDatabase {
public:
  // Options of OpenEx.
  enum : unsigned { openExclusive = 1, openReadOnly = 2, noOdbcDialog = 8 };

  CHxDatabase();
  virtual ~CHxDatabase();
  CHxDatabase(const CHxDatabase&) = delete;
  CHxDatabase& operator=(const CHxDatabase&) = delete;

  // Opens with a full connect text (a leading "ODBC;" in any case skipped).
  // FALSE when the driver answers "no data"; a driver error is thrown (a
  // refused login with kOdbcErrLoginRefused).
  int OpenEx(const std::u16string& connect, unsigned options);
  // Opens read-only and not updatable. A refused login is thrown; any other
  // failure answers FALSE with its diagnostics kept (GetLastException).
  int OpenReadOnly(const std::u16string& connect);
  void Close();
  int IsOpen() const { return m_hdbc != nullptr && m_bConnected; }

  void SetLoginTimeout(int seconds) { m_nLoginTimeout = seconds; }
  void SetQueryTimeout(int seconds) { m_nQueryTimeout = seconds; }
  int GetQueryTimeout() const { return m_nQueryTimeout; }
  // The connect text given to the last open, and the driver's completed form.
  const std::u16string& GetConnect() const { return m_strConnect; }
  const std::u16string& GetCompletedConnect() const { return m_strCompleted; }
  int CanUpdate() const { return m_bUpdatable; }
  int CanTransact();
  int BeginTrans();
  int CommitTrans();
  int Rollback();
  // Runs one statement directly; throws on a driver error.
  void ExecuteSQL(const std::u16string& sql);
  // Runs one statement and answers the rows it changed; throws on a driver error.
  long ExecuteCount(const std::u16string& sql);

  // What the driver tells: its identifier quote (empty when none) and DBMS name.
  std::u16string GetIdentifierQuote();
  std::u16string GetDbmsName();
  // Whether the driver offers an ODBC function (SQLGetFunctions); throws on error.
  int HasFunction(unsigned short function);
  // An identifier in the driver's quote, the quote doubled inside.
  std::u16string QuoteIdentifier(const std::u16string& name);

  void* GetHdbc() const { return m_hdbc; }
  // A new statement handle on the connection (null when it cannot be made).
  void* AllocStatement();
  // The diagnostics of the last failed open of OpenReadOnly.
  const CDBException& GetLastException() const { return m_lastError; }

private:
  bool AllocConnection(bool readOnly);
  // SQLDriverConnect without prompt; -1 no data, 0 failed (diagnostics in m_lastError), 1 done.
  int ConnectNoPrompt(const std::u16string& connect);
  void FreeConnection();

  void* m_henv = nullptr;
  void* m_hdbc = nullptr;
  bool m_bConnected = false;
  int m_bUpdatable = 1;
  int m_nLoginTimeout = 15;
  int m_nQueryTimeout = 15;
  std::u16string m_strConnect;
  std::u16string m_strCompleted;
  std::u16string m_strQuote;
  bool m_bQuoteKnown = false;
  CDBException m_lastError;
};
