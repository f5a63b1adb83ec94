// Parameterised statements: the columns of a table as the driver describes
// them, and a prepared statement run once per row with its values bound as
// UTF-16 text typed as the columns they meet.
#pragma once

#include <string>
#include <vector>

#include "platform/odbc/OdbcException.h"

class CHxDatabase;

struct OdbcColumnType {
  std::u16string name;
  int sqlType = 0;
  unsigned long size = 0;
  int scale = 0;
};

// The result columns of "SELECT <columns or *> FROM <table> WHERE 1 = 0";
// throws CDBException.
std::vector<OdbcColumnType> OdbcDescribeTable(CHxDatabase& db, const std::u16string& quotedTable,
                                              const std::u16string& columns = u"*");

class OdbcStatement {
public:
  explicit OdbcStatement(CHxDatabase* db);
  ~OdbcStatement();
  OdbcStatement(const OdbcStatement&) = delete;
  OdbcStatement& operator=(const OdbcStatement&) = delete;

  // One "?" per entry of `params`, in order; throws CDBException.
  void Prepare(const std::u16string& sql, const std::vector<OdbcColumnType>& params);
  // Runs with the values (a true entry of isNull binds NULL); the rows it
  // changed. Throws CDBException.
  long Execute(const std::vector<std::u16string>& values, const std::vector<bool>& isNull);

private:
  CHxDatabase* m_pDb;
  void* m_hstmt = nullptr;
  std::vector<OdbcColumnType> m_params;
};
