// The ODBC installer: registering per-user data sources. The attribute list
// is built pair by pair (never by splitting a ";" text) and the calls are
// serialised by one process lock, since the data sources are one file shared
// by every thread and program of the user.
#pragma once

#include <string>
#include <utility>
#include <vector>

using OdbcAttributes = std::vector<std::pair<std::u16string, std::u16string>>;

// Requests: 1 add a user data source, 2 configure it, 3 remove it.
enum : int { kOdbcAddDsn = 1, kOdbcConfigDsn = 2, kOdbcRemoveDsn = 3 };

// Registers a data source of a driver with attributes (one of them "DSN").
// 0 when the driver is not registered, a key or value holds a NUL, a key
// holds "=" or ";", or the installer refuses. A "CREATE_DB" attribute goes to
// the driver's own set-up library, which decides.
int OdbcConfigDataSource(int request, const std::u16string& driver, const OdbcAttributes& attributes);
// Whether a driver name is registered in the driver list.
bool OdbcDriverRegistered(const std::u16string& driver);
// A value of a data source of the user's list ("" when missing).
std::u16string OdbcDataSourceValue(const std::u16string& dsn, const std::u16string& key);
