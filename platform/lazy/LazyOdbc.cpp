// unixODBC's driver manager and installer functions that platform/odbc
// calls, opened on first use.
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
#include <odbcinst.h>

#include "platform/lazy/LazyLibrary.h"

// SQL_ERROR is -1, which SQL_SUCCEEDED rejects and which differs from SQL_NO_DATA (100), so a
// fetch loop sees a failure and not the end of the rows. Output arguments stay unwritten: after a
// failed SQLAllocHandle the caller's handle holds what it held before. SQLGetDiagRecW fails in the
// same way, so the reason for a missing driver manager comes from LazyOdbc().Error() and not from
// a diagnostic record. The installer functions at the end use a second library that opens or fails
// on its own; their 0 means false, or no characters copied for SQLGetPrivateProfileStringW.
KVT_LAZY_FORWARD(LazyOdbc(), SQL_ERROR, SQLRETURN, SQLAllocHandle, (SQLSMALLINT a0, SQLHANDLE a1, SQLHANDLE* a2),
                 (a0, a1, a2))
KVT_LAZY_FORWARD(LazyOdbc(), SQL_ERROR, SQLRETURN, SQLBindCol,
                 (SQLHSTMT a0, SQLUSMALLINT a1, SQLSMALLINT a2, SQLPOINTER a3, SQLLEN a4, SQLLEN* a5),
                 (a0, a1, a2, a3, a4, a5))
KVT_LAZY_FORWARD(LazyOdbc(), SQL_ERROR, SQLRETURN, SQLBindParameter,
                 (SQLHSTMT a0, SQLUSMALLINT a1, SQLSMALLINT a2, SQLSMALLINT a3, SQLSMALLINT a4, SQLULEN a5,
                  SQLSMALLINT a6, SQLPOINTER a7, SQLLEN a8, SQLLEN* a9),
                 (a0, a1, a2, a3, a4, a5, a6, a7, a8, a9))
KVT_LAZY_FORWARD(LazyOdbc(), SQL_ERROR, SQLRETURN, SQLColAttributeW,
                 (SQLHSTMT a0, SQLUSMALLINT a1, SQLUSMALLINT a2, SQLPOINTER a3, SQLSMALLINT a4, SQLSMALLINT* a5,
                  SQLLEN* a6),
                 (a0, a1, a2, a3, a4, a5, a6))
KVT_LAZY_FORWARD(LazyOdbc(), SQL_ERROR, SQLRETURN, SQLColumnsW,
                 (SQLHSTMT a0, SQLWCHAR* a1, SQLSMALLINT a2, SQLWCHAR* a3, SQLSMALLINT a4, SQLWCHAR* a5, SQLSMALLINT a6,
                  SQLWCHAR* a7, SQLSMALLINT a8),
                 (a0, a1, a2, a3, a4, a5, a6, a7, a8))
KVT_LAZY_FORWARD(LazyOdbc(), SQL_ERROR, SQLRETURN, SQLDescribeColW,
                 (SQLHSTMT a0, SQLUSMALLINT a1, SQLWCHAR* a2, SQLSMALLINT a3, SQLSMALLINT* a4, SQLSMALLINT* a5,
                  SQLULEN* a6, SQLSMALLINT* a7, SQLSMALLINT* a8),
                 (a0, a1, a2, a3, a4, a5, a6, a7, a8))
KVT_LAZY_FORWARD(LazyOdbc(), SQL_ERROR, SQLRETURN, SQLDisconnect, (SQLHDBC a0), (a0))
KVT_LAZY_FORWARD(LazyOdbc(), SQL_ERROR, SQLRETURN, SQLDriverConnectW,
                 (SQLHDBC a0, SQLHWND a1, SQLWCHAR* a2, SQLSMALLINT a3, SQLWCHAR* a4, SQLSMALLINT a5, SQLSMALLINT* a6,
                  SQLUSMALLINT a7),
                 (a0, a1, a2, a3, a4, a5, a6, a7))
KVT_LAZY_FORWARD(LazyOdbc(), SQL_ERROR, SQLRETURN, SQLEndTran, (SQLSMALLINT a0, SQLHANDLE a1, SQLSMALLINT a2),
                 (a0, a1, a2))
KVT_LAZY_FORWARD(LazyOdbc(), SQL_ERROR, SQLRETURN, SQLExecDirectW, (SQLHSTMT a0, SQLWCHAR* a1, SQLINTEGER a2),
                 (a0, a1, a2))
KVT_LAZY_FORWARD(LazyOdbc(), SQL_ERROR, SQLRETURN, SQLExecute, (SQLHSTMT a0), (a0))
KVT_LAZY_FORWARD(LazyOdbc(), SQL_ERROR, SQLRETURN, SQLFetch, (SQLHSTMT a0), (a0))
KVT_LAZY_FORWARD(LazyOdbc(), SQL_ERROR, SQLRETURN, SQLFetchScroll, (SQLHSTMT a0, SQLSMALLINT a1, SQLLEN a2),
                 (a0, a1, a2))
KVT_LAZY_FORWARD(LazyOdbc(), SQL_ERROR, SQLRETURN, SQLFreeHandle, (SQLSMALLINT a0, SQLHANDLE a1), (a0, a1))
KVT_LAZY_FORWARD(LazyOdbc(), SQL_ERROR, SQLRETURN, SQLFreeStmt, (SQLHSTMT a0, SQLUSMALLINT a1), (a0, a1))
KVT_LAZY_FORWARD(LazyOdbc(), SQL_ERROR, SQLRETURN, SQLGetData,
                 (SQLHSTMT a0, SQLUSMALLINT a1, SQLSMALLINT a2, SQLPOINTER a3, SQLLEN a4, SQLLEN* a5),
                 (a0, a1, a2, a3, a4, a5))
KVT_LAZY_FORWARD(LazyOdbc(), SQL_ERROR, SQLRETURN, SQLGetDiagRecW,
                 (SQLSMALLINT a0, SQLHANDLE a1, SQLSMALLINT a2, SQLWCHAR* a3, SQLINTEGER* a4, SQLWCHAR* a5,
                  SQLSMALLINT a6, SQLSMALLINT* a7),
                 (a0, a1, a2, a3, a4, a5, a6, a7))
KVT_LAZY_FORWARD(LazyOdbc(), SQL_ERROR, SQLRETURN, SQLGetFunctions, (SQLHDBC a0, SQLUSMALLINT a1, SQLUSMALLINT* a2),
                 (a0, a1, a2))
KVT_LAZY_FORWARD(LazyOdbc(), SQL_ERROR, SQLRETURN, SQLGetInfoW,
                 (SQLHDBC a0, SQLUSMALLINT a1, SQLPOINTER a2, SQLSMALLINT a3, SQLSMALLINT* a4), (a0, a1, a2, a3, a4))
KVT_LAZY_FORWARD(LazyOdbc(), SQL_ERROR, SQLRETURN, SQLNumResultCols, (SQLHSTMT a0, SQLSMALLINT* a1), (a0, a1))
KVT_LAZY_FORWARD(LazyOdbc(), SQL_ERROR, SQLRETURN, SQLPrepareW, (SQLHSTMT a0, SQLWCHAR* a1, SQLINTEGER a2),
                 (a0, a1, a2))
KVT_LAZY_FORWARD(LazyOdbc(), SQL_ERROR, SQLRETURN, SQLRowCount, (SQLHSTMT a0, SQLLEN* a1), (a0, a1))
KVT_LAZY_FORWARD(LazyOdbc(), SQL_ERROR, SQLRETURN, SQLSetConnectAttr,
                 (SQLHDBC a0, SQLINTEGER a1, SQLPOINTER a2, SQLINTEGER a3), (a0, a1, a2, a3))
KVT_LAZY_FORWARD(LazyOdbc(), SQL_ERROR, SQLRETURN, SQLSetEnvAttr,
                 (SQLHENV a0, SQLINTEGER a1, SQLPOINTER a2, SQLINTEGER a3), (a0, a1, a2, a3))
KVT_LAZY_FORWARD(LazyOdbc(), SQL_ERROR, SQLRETURN, SQLSetPos,
                 (SQLHSTMT a0, SQLSETPOSIROW a1, SQLUSMALLINT a2, SQLUSMALLINT a3), (a0, a1, a2, a3))
KVT_LAZY_FORWARD(LazyOdbc(), SQL_ERROR, SQLRETURN, SQLSetStmtAttr,
                 (SQLHSTMT a0, SQLINTEGER a1, SQLPOINTER a2, SQLINTEGER a3), (a0, a1, a2, a3))
KVT_LAZY_FORWARD(LazyOdbc(), SQL_ERROR, SQLRETURN, SQLTablesW,
                 (SQLHSTMT a0, SQLWCHAR* a1, SQLSMALLINT a2, SQLWCHAR* a3, SQLSMALLINT a4, SQLWCHAR* a5, SQLSMALLINT a6,
                  SQLWCHAR* a7, SQLSMALLINT a8),
                 (a0, a1, a2, a3, a4, a5, a6, a7, a8))

KVT_LAZY_FORWARD(LazyOdbcInstaller(), 0, int, SQLConfigDataSourceW, (HWND a0, WORD a1, LPCWSTR a2, LPCWSTR a3),
                 (a0, a1, a2, a3))
KVT_LAZY_FORWARD(LazyOdbcInstaller(), 0, int, SQLGetConfigMode, (UWORD * a0), (a0))
KVT_LAZY_FORWARD(LazyOdbcInstaller(), 0, int, SQLGetPrivateProfileStringW,
                 (LPCWSTR a0, LPCWSTR a1, LPCWSTR a2, LPWSTR a3, int a4, LPCWSTR a5), (a0, a1, a2, a3, a4, a5))
KVT_LAZY_FORWARD(LazyOdbcInstaller(), 0, int, SQLRemoveDSNFromIniW, (LPCWSTR a0), (a0))
KVT_LAZY_FORWARD(LazyOdbcInstaller(), 0, int, SQLSetConfigMode, (UWORD a0), (a0))
KVT_LAZY_FORWARD(LazyOdbcInstaller(), 0, int, SQLWriteDSNToIniW, (LPCWSTR a0, LPCWSTR a1), (a0, a1))
KVT_LAZY_FORWARD(LazyOdbcInstaller(), 0, int, SQLWritePrivateProfileStringW,
                 (LPCWSTR a0, LPCWSTR a1, LPCWSTR a2, LPCWSTR a3), (a0, a1, a2, a3))
