// The installer calls over unixODBC's odbcinst library.
#include "platform/odbc/OdbcInstaller.h"

#include <odbcinst.h>

#include <mutex>

#include "platform/odbc/OdbcText.h"

namespace {
// Looks up drivers and data sources in the ODBC configuration and adds, changes or removes data
// sources. The public functions take one process-wide lock, because the installer's configuration
// mode is shared by the whole process; ConfigMode switches that mode for a scope and puts it back.
// OdbcConfigDataSource first validates its input and the driver, then either passes the request to
// the driver's set-up library or writes the user's ODBC.INI entries itself.
std::mutex& InstallerLock() {
  static std::mutex lock;
  return lock;
}

// Restores the installer's configuration mode when it goes.
class ConfigMode {
public:
  // The old mode is read before the new one is set. Create it with InstallerLock held, and after
  // the lock guard, so that the mode is restored before the lock is released.
  explicit ConfigMode(UWORD mode) {
    SQLGetConfigMode(&m_old);
    SQLSetConfigMode(mode);
  }
  ~ConfigMode() { SQLSetConfigMode(m_old); }

private:
  UWORD m_old = ODBC_BOTH_DSN;
};

bool ValidKey(const std::u16string& key) {
  // The explicit count of 5 keeps the NUL in the set; without it the string would end before that
  // character.
  return !key.empty() && key.find_first_of(std::u16string(u"=;[]\0", 5)) == std::u16string::npos;
}

bool ValidValue(const std::u16string& value) {
  // A NUL would end the pair early in the driver's list, and a line break would start a new line
  // in the ini file. Characters such as ";" and "=" are allowed in values.
  return value.find(u'\0') == std::u16string::npos && value.find_first_of(u"\r\n") == std::u16string::npos;
}

std::u16string ReadProfile(const std::u16string& section, const std::u16string& key, const char16_t* file) {
  std::vector<SQLWCHAR> buffer(4096, 0);
  // Copies, because OdbcW is given modifiable strings. The default is empty, so an absent entry
  // and an empty one both come back as empty text.
  std::u16string s = section, k = key, def, f = file;
  const int n = SQLGetPrivateProfileStringW(reinterpret_cast<LPCWSTR>(OdbcW(s)), reinterpret_cast<LPCWSTR>(OdbcW(k)),
                                            reinterpret_cast<LPCWSTR>(OdbcW(def)), reinterpret_cast<LPWSTR>(buffer.data()),
                                            static_cast<int>(buffer.size()), reinterpret_cast<LPCWSTR>(OdbcW(f)));
  std::u16string out;
  for (int i = 0; i < n && buffer[static_cast<size_t>(i)]; ++i) out += static_cast<char16_t>(buffer[static_cast<size_t>(i)]);
  return out;
}

// The driver's own set-up library (the only route for CREATE_DB).
int ConfigThroughDriver(int request, const std::u16string& driver, const OdbcAttributes& attributes) {
  // Pairs end in a NUL and the list in one more: DSN=a and X=b become "DSN=a", NUL, "X=b", NUL,
  // NUL.
  std::u16string list;
  for (const auto& [key, value] : attributes) {
    list += key + u"=" + value;
    list += u'\0';
  }
  list += u'\0';
  std::u16string d = driver;
  return SQLConfigDataSourceW(nullptr, static_cast<WORD>(request), reinterpret_cast<LPCWSTR>(OdbcW(d)),
                              reinterpret_cast<LPCWSTR>(OdbcW(list))) ? 1 : 0;
}
}  // namespace

bool OdbcDriverRegistered(const std::u16string& driver) {
  if (driver.empty()) return false;
  std::lock_guard<std::mutex> guard(InstallerLock());
  ConfigMode mode(ODBC_BOTH_DSN);
  // A driver counts as registered when its section has a non-empty Driver entry.
  return !ReadProfile(driver, u"Driver", u"ODBCINST.INI").empty();
}

std::u16string OdbcDataSourceValue(const std::u16string& dsn, const std::u16string& key) {
  std::lock_guard<std::mutex> guard(InstallerLock());
  ConfigMode mode(ODBC_USER_DSN);
  return ReadProfile(dsn, key, u"ODBC.INI");
}

int OdbcConfigDataSource(int request, const std::u16string& driver, const OdbcAttributes& attributes) {
  if (request < kOdbcAddDsn || request > kOdbcRemoveDsn || driver.empty()) return 0;
  std::u16string dsn;
  bool createDb = false;
  // All pairs are checked before anything is written, so one bad pair rejects the request with no
  // change made. If DSN occurs twice, the last one counts.
  for (const auto& [key, value] : attributes) {
    if (!ValidKey(key) || !ValidValue(value)) return 0;
    if (OdbcEqualsNoCase(key, u"DSN")) dsn = value;
    if (OdbcEqualsNoCase(key, u"CREATE_DB")) createDb = true;
  }
  // Must come before the guard below: OdbcDriverRegistered takes the same non-recursive mutex, and
  // calling it with the lock held would deadlock.
  if (!OdbcDriverRegistered(driver)) return 0;
  std::lock_guard<std::mutex> guard(InstallerLock());
  // Comes before the test for an empty DSN, since this request may come without one.
  if (createDb) return ConfigThroughDriver(request, driver, attributes);
  if (dsn.empty()) return 0;
  ConfigMode mode(ODBC_USER_DSN);
  // Points into dsn, which must stay unchanged until the last write.
  LPCWSTR name = reinterpret_cast<LPCWSTR>(OdbcW(dsn));
  if (request == kOdbcRemoveDsn) return SQLRemoveDSNFromIniW(name) ? 1 : 0;
  std::u16string d = driver;
  // A change request skips this step and goes straight to writing its keys.
  if (request == kOdbcAddDsn && !SQLWriteDSNToIniW(name, reinterpret_cast<LPCWSTR>(OdbcW(d)))) return 0;
  std::u16string ini = u"ODBC.INI";
  for (const auto& [key, value] : attributes) {
    // The DSN is the section name, not a key within it.
    if (OdbcEqualsNoCase(key, u"DSN")) continue;
    std::u16string k = key, v = value;
    if (!SQLWritePrivateProfileStringW(name, reinterpret_cast<LPCWSTR>(OdbcW(k)), reinterpret_cast<LPCWSTR>(OdbcW(v)),
                                       reinterpret_cast<LPCWSTR>(OdbcW(ini))))
      return 0;
  }
  return 1;
}
