// The ODBC set-up of the tests: a private driver list and data-source list in
// a temporary folder (ODBCSYSINI, ODBCINI), and a PostgreSQL server of the
// tests' own on loopback.
#pragma once

#include <string>

namespace odbctest {

// Makes the private odbcinst.ini and odbc.ini once per process and points
// unixODBC at them. The drivers registered: "SQLite3", "PostgreSQL",
// "PostgreSQL Unicode" (the Debian packages' libraries) and the aliases the
// link code's driver names need ("SQL Server", the Excel, Access and dBASE
// drivers).
const std::string& ConfigFolder();
// The private odbc.ini's path.
std::string UserIniPath();
// A new empty folder under the configuration folder.
std::string NewFolder(const char* name);

// The SQLite database file `name` in a fresh folder, and its connect string.
std::u16string SqliteConnect(const std::string& file);

// The loopback PostgreSQL server (started on first use, stopped at exit).
struct PgServer {
  bool available = false;   // false: the server binaries are absent
  std::string reason;       // why not, for the skip message
  int port = 0;
  std::string user = "kvt";
  std::string password = "kvt-test-pw";
  std::string database = "kvtdb";
  std::string trustedUser = "kvt_nopw";  // logs in on loopback without a password
};
const PgServer& Postgres();
// Stops the server (its data kept) and starts it again on its port; true
// when it did. A test that stops it starts it again before it ends.
bool PgStop();
bool PgStart();
// "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=..;Database=..;Uid=..;Pwd=.."
// (the driver name and password replaceable).
std::u16string PgConnect(const char16_t* driver = u"PostgreSQL Unicode", const std::string* password = nullptr);
// Runs SQL on the test database (an empty answer on success, the error text otherwise).
std::string PgExec(const std::u16string& sql);

}  // namespace odbctest

// Skips the test when the PostgreSQL server binaries are absent, fails it
// when they are there and the server did not start.
#define KVT_NEED_POSTGRES()                                                            \
  do {                                                                                 \
    const auto& pg_ = odbctest::Postgres();                                            \
    if (!pg_.available) {                                                              \
      if (pg_.port < 0) FAIL() << pg_.reason;                                          \
      GTEST_SKIP() << pg_.reason;                                                      \
    }                                                                                  \
  } while (0)
