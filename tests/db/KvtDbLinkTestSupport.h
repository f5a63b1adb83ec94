// Helpers of the outside-database link tests: statements run on a database
// by its connect string, and ADO-style link records.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "db/KvtDb.h"
#include "platform/odbc/HxDatabase.h"
#include "platform/win/WinUtf8.h"

namespace linktest {

// Runs statements on a database by connect string; a failing one fails the test.
inline void LinkExec(const std::u16string& connect, std::initializer_list<const char16_t*> statements) {
  CHxDatabase db;
  ASSERT_TRUE(db.OpenEx(connect, CHxDatabase::noOdbcDialog));
  for (const char16_t* s : statements) {
    try {
      db.ExecuteSQL(s);
    } catch (const CDBException& e) {
      ADD_FAILURE() << WinUtf8FromU16(s) << ": " << WinUtf8FromU16(e.m_strError);
    }
  }
}

// A link of a mode (1 table, 2 query, 3 procedure) to a source.
inline KvtDbAdoLink AdoLink(int mode, const std::u16string& connect, const std::u16string& source) {
  KvtDbAdoLink link;
  link.Mode = mode;
  link.Connect = connect;
  if (mode == 1) link.TableName = source;
  if (mode == 2) link.SQL = source;
  if (mode == 3) link.ProcName = source;
  return link;
}

// An ODBC link in table mode.
inline KvtDbDaoLink DaoTableLink(const std::u16string& connect, const std::u16string& table) {
  KvtDbDaoLink link;
  link.Mode = 1;
  link.Connect = connect;
  link.TableName = table;
  return link;
}

}  // namespace linktest
