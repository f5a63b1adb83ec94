// The ODBC test set-up.
#include "tests/platform/odbc/OdbcTestEnv.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "platform/odbc/HxDatabase.h"
#include "platform/win/WinUtf8.h"
#include "support/ChildProcess.h"

namespace fs = std::filesystem;

namespace odbctest {
namespace {

// The Driver= values of the system's driver list, by driver name.
std::map<std::string, std::string> SystemDrivers() {
  // Stays empty when the system has no such file, and Library then falls back to its default
  // names.
  std::map<std::string, std::string> out;
  std::ifstream in("/etc/odbcinst.ini");
  std::string line, section;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // "[SQLite3]" gives the section "SQLite3". A Driver line belongs to the section read last, and
    // a later one in the same section replaces it.
    if (line.size() > 2 && line.front() == '[' && line.back() == ']') section = line.substr(1, line.size() - 2);
    else if (line.rfind("Driver=", 0) == 0 || line.rfind("Driver =", 0) == 0)
      out[section] = line.substr(line.find('=') + 1);
  }
  // "Driver = /x.so" is cut after the "=", which leaves " /x.so"; the leading spaces must go
  // before the value can serve as a path.
  for (auto& entry : out)
    while (!entry.second.empty() && entry.second.front() == ' ') entry.second.erase(0, 1);
  return out;
}

// An entry with an empty Driver value counts as absent. The fallback is a bare file name, which
// leaves the search to the dynamic loader.
std::string Library(const std::map<std::string, std::string>& drivers, const char* name, const char* fallback) {
  auto it = drivers.find(name);
  return it != drivers.end() && !it->second.empty() ? it->second : fallback;
}

void WriteDriver(std::ostream& out, const std::string& name, const std::string& library) {
  out << "[" << name << "]\nDescription=" << name << "\nDriver=" << library << "\nUsageCount=1\n\n";
}

// The private driver list.
void WriteDriverList(const std::string& folder) {
  const auto drivers = SystemDrivers();
  const std::string sqlite = Library(drivers, "SQLite3", "libsqlite3odbc.so");
  const std::string pg = Library(drivers, "PostgreSQL Unicode", "psqlodbcw.so");
  std::ofstream ini(folder + "/odbcinst.ini");
  ini << "[ODBC]\nTrace=No\n\n";
  WriteDriver(ini, "SQLite3", sqlite);
  WriteDriver(ini, "PostgreSQL", pg);
  WriteDriver(ini, "PostgreSQL Unicode", pg);
  WriteDriver(ini, "SQL Server", pg);
  WriteDriver(ini, "Microsoft Excel Driver (*.xls, *.xlsx, *.xlsm, *.xlsb)", sqlite);
  WriteDriver(ini, "Microsoft Access Driver (*.mdb)", sqlite);
  WriteDriver(ini, "Microsoft dBASE Driver (*.dbf)", sqlite);
}

std::string MakeConfig() {
  // A writable array, because mkdtemp puts the folder's real name in place of the X's.
  char pattern[] = "/tmp/kvt-odbc-XXXXXX";
  const char* dir = mkdtemp(pattern);
  if (!dir) std::abort();
  const std::string folder = dir;
  WriteDriverList(folder);
  std::ofstream(folder + "/odbc.ini") << "";
  // These must be set before the first ODBC connection of the process. ODBCINSTINI holds a bare
  // file name, which unixODBC looks up in the ODBCSYSINI folder.
  setenv("ODBCSYSINI", folder.c_str(), 1);
  setenv("ODBCINI", (folder + "/odbc.ini").c_str(), 1);
  setenv("ODBCINSTINI", "odbcinst.ini", 1);
  return folder;
}

// ---- running the server's programs -----------------------------------------------

// The system user the server runs as when the tests run as root.
struct RunUser {
  uid_t uid = 0;
  gid_t gid = 0;
  std::string name, home;
};

// Runs a program (as `user` when given); its exit status, -1 when it could
// not run. Output goes to `log`.
int RunProgram(const std::vector<std::string>& argv, const RunUser* user, const std::string& log) {
  // argv[0] must be a path, since execv doesn't search PATH. The child leaves through _exit on
  // every failure, so it never runs the parent's exit handlers or static destructors, among them
  // the one that stops the server.
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // Opened before the change of user, so the log needs no write permission for that user.
    // O_APPEND lets several runs collect in one log.
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
      close(fd);
    }
    const int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, 0);
    if (user) {
      // setuid comes last: once root is given up, the groups can no longer be changed. A failure
      // ends the child with 126, so the program never runs as root by mistake.
      if (initgroups(user->name.c_str(), user->gid) != 0 || setgid(user->gid) != 0 || setuid(user->uid) != 0)
        _exit(126);
      setenv("HOME", user->home.c_str(), 1);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A program ended by a signal also gives -1, and a failed exec shows as 127, so callers need
  // only compare with 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Returns what the program prints on standard output, without its trailing line ends. A program
// that isn't on PATH prints nothing and so gives an empty string; the exit status is not looked
// at.
std::string ReadPipe(const std::vector<std::string>& argv) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  // The parent must close its own write end, or read would never see the end of the output.
  close(fds[1]);
  std::string out;
  char buffer[256];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

std::string FindBinDir() {
  std::vector<std::string> candidates;
  const std::string fromConfig = ReadPipe({"pg_config", "--bindir"});
  if (!fromConfig.empty()) candidates.push_back(fromConfig);
  std::error_code ec;
  if (fs::is_directory("/usr/lib/postgresql", ec))
    for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", ec)) candidates.push_back(e.path().string() + "/bin");
  // The folder pg_config names comes first, but it can exist without the server programs, so each
  // candidate must hold both initdb and pg_ctl.
  for (const std::string& c : candidates)
    if (access((c + "/initdb").c_str(), X_OK) == 0 && access((c + "/pg_ctl").c_str(), X_OK) == 0) return c;
  return {};
}

// Keeps the last 2000 bytes, where the error usually stands: of a 2500-byte log the first 500 are
// dropped. A file that can't be opened gives an empty string.
std::string Tail(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string s = ss.str();
  return s.size() > 2000 ? s.substr(s.size() - 2000) : s;
}

// Owns the server and its folder. Start fills info and sets available only after the server runs
// and the database and role exist; Pause and Launch stop and restart it on the same data and port;
// Stop ends it and deletes the folder.
struct PgInstance {
  PgServer info;
  std::string bin, folder, data;
  RunUser runUser;
  // Null means the programs run as the current user. Otherwise it points at runUser in this same
  // object, so a copy would point into the original.
  const RunUser* user = nullptr;

  void Start() {
    bin = FindBinDir();
    if (bin.empty()) {
      info.reason = "PostgreSQL server binaries (initdb, pg_ctl) not found: the PostgreSQL cases are skipped";
      return;
    }
    info.port = -1;  // from here on a failure fails the tests
    char pattern[] = "/tmp/kvt-pg-XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir) {
      info.reason = "no temporary folder for the PostgreSQL server";
      return;
    }
    folder = dir;
    data = folder + "/data";
    // initdb and the server refuse to run as root, so root hands the folder over and runs them as
    // postgres.
    if (geteuid() == 0) {
      const passwd* pw = getpwnam("postgres");
      if (!pw) {
        info.reason = "running as root and there is no postgres user to run the server";
        return;
      }
      // Copied at once, because getpwnam returns storage that a later call may overwrite.
      runUser = {pw->pw_uid, pw->pw_gid, pw->pw_name, pw->pw_dir};
      user = &runUser;
      if (chown(folder.c_str(), user->uid, user->gid) != 0) {
        info.reason = "cannot hand the server folder to the postgres user";
        return;
      }
    }
    chmod(folder.c_str(), 0700);
    const std::string pwfile = folder + "/pw";
    // The temporary stream closes at the end of the statement, so the password is on disk before
    // initdb reads it.
    std::ofstream(pwfile) << info.password << "\n";
    if (user && chown(pwfile.c_str(), user->uid, user->gid) != 0) {
      info.reason = "cannot hand the password file to the postgres user";
      return;
    }
    const std::string log = folder + "/setup.log";
    // The comma operator drops the result of close, and only that of chown is tested.
    if (user && (close(open(log.c_str(), O_WRONLY | O_CREAT, 0644)), chown(log.c_str(), user->uid, user->gid)) != 0) {
      info.reason = "cannot prepare the server log";
      return;
    }
    if (RunProgram({bin + "/initdb", "-D", data, "-U", info.user, "--pwfile=" + pwfile, "-A", "scram-sha-256", "-E",
                    "UTF8", "--no-locale", "--no-sync", "--no-instructions"},
                   user, log) != 0) {
      info.reason = "initdb failed: " + Tail(log);
      return;
    }
    {
      // The role that logs in without a password (trust on loopback) comes
      // first: the first matching line of the file decides.
      const std::string hba = data + "/pg_hba.conf";
      // The old rules are read in full and the file closed before it is opened again with trunc,
      // which empties it. Rewriting it in place keeps its owner, so the server can still read it.
      std::ifstream in(hba);
      std::stringstream rest;
      rest << in.rdbuf();
      in.close();
      std::ofstream(hba, std::ios::trunc) << "host all " << info.trustedUser << " 127.0.0.1/32 trust\n" << rest.str();
    }
    // Another process can take a free port before the server binds it, so each attempt asks for a
    // new one.
    for (int attempt = 0; attempt < 5; ++attempt) {
      info.port = testproc::FreePort();
      if (Launch()) {
        // Built by hand, because PgConnect would call Instance() again while its static is still
        // being initialised. It logs in to the postgres database, as kvtdb doesn't exist yet, and
        // its Uid must match info.user, the role initdb created.
        const std::u16string connect = u"Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=" +
                                       WinU16FromUtf8(std::to_string(info.port)) + u";Database=postgres;Uid=kvt;Pwd=" +
                                       WinU16FromUtf8(info.password);
        CHxDatabase db;
        try {
          if (db.OpenEx(connect, CHxDatabase::noOdbcDialog)) {
            db.ExecuteSQL(u"CREATE DATABASE kvtdb");
            db.ExecuteSQL(u"CREATE ROLE " + WinU16FromUtf8(info.trustedUser) + u" LOGIN");
            db.ExecuteSQL(u"GRANT ALL ON DATABASE kvtdb TO " + WinU16FromUtf8(info.trustedUser));
            // Connection strings that name no port (the database kinds) reach this server.
            setenv("PGPORT", std::to_string(info.port).c_str(), 1);
            info.available = true;
            return;
          }
          info.reason = "the test database cannot be created";
        } catch (const CDBException& e) {
          info.reason = "the test database cannot be created: " + WinUtf8FromU16(e.m_strError);
        }
        Stop();
        return;
      }
    }
    // Replaces the last port tried, since KVT_NEED_POSTGRES tells a failed start from absent
    // binaries by a negative port.
    info.port = -1;
    info.reason = "the PostgreSQL server did not start: " + Tail(log) + Tail(folder + "/server.log");
  }

  // With -w, pg_ctl returns 0 only once the server is ready, waiting up to 60 seconds. -k puts the
  // Unix socket in the private folder instead of a system one. The durability settings are off for
  // speed, as the data is thrown away at the end.
  bool Launch() {
    const std::string options = "-c listen_addresses=127.0.0.1 -p " + std::to_string(info.port) + " -k " + folder +
                                " -c fsync=off -c full_page_writes=off -c synchronous_commit=off";
    return RunProgram({bin + "/pg_ctl", "-D", data, "-l", folder + "/server.log", "-w", "-t", "60", "-o", options, "start"},
                      user, folder + "/setup.log") == 0;
  }

  // A fast stop ends the open sessions but shuts down cleanly, so Launch finds the data whole.
  bool Pause() {
    return RunProgram({bin + "/pg_ctl", "-D", data, "-m", "fast", "-w", "stop"}, user, folder + "/setup.log") == 0;
  }

  // Can be called twice, or after a Start that failed early: without a pid file no stop is tried,
  // and removing a missing folder does nothing. The immediate mode skips the clean shutdown,
  // because the data is deleted next.
  void Stop() {
    if (!data.empty() && fs::exists(data + "/postmaster.pid"))
      RunProgram({bin + "/pg_ctl", "-D", data, "-m", "immediate", "-w", "stop"}, user, "/dev/null");
    if (!folder.empty()) {
      std::error_code ec;
      fs::remove_all(folder, ec);
    }
  }

  ~PgInstance() { Stop(); }
};

}  // namespace

const std::string& ConfigFolder() {
  // The static runs MakeConfig once, on first use, even when several threads ask together.
  static const std::string folder = MakeConfig();
  return folder;
}

std::string UserIniPath() { return ConfigFolder() + "/odbc.ini"; }

std::string NewFolder(const char* name) {
  // One counter serves all names: NewFolder("a") and then NewFolder("b") give a1 and b2, so asking
  // for the same name again still gives a new folder.
  static std::atomic<int> counter{0};
  const std::string path = ConfigFolder() + "/" + name + std::to_string(++counter);
  fs::create_directories(path);
  return path;
}

std::u16string SqliteConnect(const std::string& file) {
  // Called for its effect: the driver list must be in place before the string is used, even when
  // the file lies elsewhere.
  ConfigFolder();
  return u"Driver=SQLite3;Database=" + WinU16FromUtf8(file);
}

static PgInstance& Instance() {
  // Start opens an ODBC connection, so the private driver list has to be set up first.
  ConfigFolder();
  static PgInstance instance;
  // Initialising this static runs Start exactly once, whether it succeeds or not; later calls find
  // the same info.
  static const bool started = (instance.Start(), true);
  (void)started;
  return instance;
}

const PgServer& Postgres() { return Instance().info; }

// available stays true while the server is stopped, which is what lets PgStart bring it back.
bool PgStop() { return Postgres().available && Instance().Pause(); }
bool PgStart() { return Postgres().available && Instance().Launch(); }

std::u16string PgConnect(const char16_t* driver, const std::string* password) {
  const PgServer& pg = Postgres();
  // A null password means the server's own; a pointer to an empty string sends an empty one.
  return u"Driver={" + std::u16string(driver) + u"};Server=127.0.0.1;Port=" + WinU16FromUtf8(std::to_string(pg.port)) +
         u";Database=" + WinU16FromUtf8(pg.database) + u";Uid=" + WinU16FromUtf8(pg.user) + u";Pwd=" +
         WinU16FromUtf8(password ? *password : pg.password);
}

// Each call opens a connection of its own and closes it on return, so no session state carries
// over to the next.
std::string PgExec(const std::u16string& sql) {
  CHxDatabase db;
  try {
    if (!db.OpenEx(PgConnect(), CHxDatabase::noOdbcDialog)) return "no connection";
    db.ExecuteSQL(sql);
  } catch (const CDBException& e) {
    return WinUtf8FromU16(e.m_strError);
  }
  return {};
}

}  // namespace odbctest
