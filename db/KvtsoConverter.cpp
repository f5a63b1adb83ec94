// KvtsoConverter: parameter and message files, the spawn with a time-out.
#include "db/KvtsoConverter.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "db/link/KvtDbLinkSteps.h"
#include "platform/win/WinUtf8.h"
#include "util/HxCodePage.h"
#include "util/HxConf.h"
#include "util/HxFileTemp.h"
#include "util/HxFormat.h"
#include "util/HxOsPath.h"

extern char** environ;

namespace {

constexpr uint32_t kParamCodePage = 932;

// The folder of the module that holds this code (the server library or the program).
std::string ModuleFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ModuleFolder), &info) && info.dli_fname) {
    std::string path = info.dli_fname;
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved)) path = resolved;
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos) return path.substr(0, slash + 1);
  }
  return "./";
}

std::string Cp932(const std::u16string& text) {
  if (text.empty()) return {};
  std::string out(text.size() * 2 + 1, '\0');
  const int n = HxWideToMultiByte(kParamCodePage, text.data(), text.size(), out.data(), out.size());
  out.resize(static_cast<size_t>(std::max(n, 0)));
  return out;
}

std::u16string FromCp932(const std::string& bytes) {
  if (bytes.empty()) return {};
  std::u16string out(bytes.size() + 1, u'\0');
  const int n = HxMultiByteToWide(kParamCodePage, bytes.data(), bytes.size(), out.data(), out.size());
  out.resize(static_cast<size_t>(std::max(n, 0)));
  return out;
}

std::string OsPath(const std::u16string& path) { return WinUtf8FromU16(path); }

void RemoveFile(const std::u16string& path) {
  if (!path.empty()) ::unlink(OsPath(path).c_str());
}

std::string ReadBytes(const std::u16string& path) {
  std::ifstream in(OsPath(path), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

KvtsoConverter::KvtsoConverter() {
  const std::u16string fallback = WinU16FromUtf8(ModuleFolder() + "kvtso");
  m_strPath = HxConfGetString(u"Kvtso", u"Path", fallback.c_str());
  m_nTimeoutSec = HxConfGetInt(u"Kvtso", u"TimeoutSec", 300);
  const std::string os = HxOsPath(m_strPath);
  m_bExists = !os.empty() && ::access(os.c_str(), X_OK) == 0;
}

std::u16string KvtsoConverter::WriteParams(const std::vector<std::u16string>& lines) {
  std::string bytes;
  for (const std::u16string& line : lines) {
    if (line.find_first_of(std::u16string(u"\r\n\0", 3)) != std::u16string::npos) return {};
    bytes += Cp932(line);
    bytes += "\r\n";
  }
  const std::u16string path = HxMakeTempFile(u"KVT", u".prm");  // created 0600
  if (path.empty()) return {};
  std::ofstream out(OsPath(path), std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) {
    RemoveFile(path);
    return {};
  }
  return path;
}

int KvtsoConverter::Run(const char* option, const std::u16string& paramFile, int* exitCode, std::u16string* messages) {
  if (exitCode) *exitCode = 0;
  const std::u16string messageFile = HxMakeTempFile(u"KVTMsg", u".txt");
  if (messageFile.empty()) return 0;
  const std::string program = HxOsPath(m_strPath);
  const std::vector<std::string> args = {program, option, "-prmfn", OsPath(paramFile), "-msgfn", OsPath(messageFile)};
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string temp = OsPath(HxTempFolder());
  posix_spawn_file_actions_addchdir_np(&actions, temp.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    RemoveFile(messageFile);
    return 0;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::max(m_nTimeoutSec, 0));
  int status = 0;
  bool done = false;
  while (!done) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno != EINTR)) {
      done = true;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      if (exitCode) *exitCode = -1;
      if (messages) *messages += u"The converter did not finish in time and was stopped.\r\n";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (done && exitCode) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const std::u16string text = WinU16FromUtf8(ReadBytes(messageFile));
  if (!text.empty() && messages) *messages += text + u"\r\n";
  RemoveFile(messageFile);
  return 1;
}

int KvtsoConverter::Import(const KvtDbAdoLink& link, KvtDb* table, std::u16string* messages) {
  if (!m_bExists || !table) return 0;
  const std::u16string tableFile = HxMakeTempFile(u"KVTNdv", u".ndv");
  if (tableFile.empty()) return 0;
  const std::u16string params =
      WriteParams({link.Connect, link.User, link.Password, link.Mode == kDbLinkTable ? link.TableName : u"",
                   link.Mode == kDbLinkQuery ? link.SQL : u"", tableFile});
  int result = 0;
  if (!params.empty()) {
    int code = 0;
    if (Run("-AdoImport", params, &code, messages)) {
      int error = 0;
      result = table->LoadFile(tableFile, &error) ? 1 : 0;
      KvtDbLinkSteps::SetAdoLink(*table, link, 1, 1);
      table->SetPathName(u"");
    }
  }
  RemoveFile(tableFile);
  RemoveFile(params);
  return result;
}

int KvtsoConverter::Export(KvtDb* table, const std::u16string& connect, const std::u16string& user,
                           const std::u16string& password, const std::u16string& outsideTable, int followLinks,
                           int flags, const std::vector<int>* fields, std::u16string* messages) {
  if (!m_bExists || !table) return 0;
  const std::u16string tableFile = HxMakeTempFile(u"KVTNdv", u".ndv");
  if (tableFile.empty()) return 0;
  // The table file goes without the link.
  const BOOL modified = table->IsModified();
  const int active = table->IsLinkActive(), kept = table->IsLinkKept();
  const std::u16string pathName = table->GetPathName();
  const KvtDbAdoLink link = table->GetAdoLink();
  KvtDbLinkSteps::SetAdoLink(*table, KvtDbAdoLink{}, 0, 0);
  int error = 0;
  table->Save(tableFile, &error);
  KvtDbLinkSteps::SetAdoLink(*table, link, active, kept);
  table->SetPathName(pathName);
  table->SetModified(modified);
  std::u16string chosen;
  if (fields)
    for (size_t i = 0; i < fields->size(); ++i) chosen += (i ? u"," : u"") + HxFormat(u"%d", (*fields)[i]);
  const std::u16string params = WriteParams({connect, user, password, outsideTable, HxFormat(u"%d", followLinks),
                                             HxFormat(u"%d", flags), chosen, tableFile});
  int ran = 0;
  if (!params.empty()) {
    int code = 0;
    ran = Run("-AdoExport", params, &code, messages);
  }
  RemoveFile(tableFile);
  RemoveFile(params);
  return ran;
}

int KvtsoConverter::ListTables(const KvtDbAdoLink& link, std::vector<std::u16string>& tables,
                               std::u16string* messages) {
  if (!m_bExists) return 0;
  const std::u16string listFile = HxMakeTempFile(u"KVTAdoTbl", u".txt");
  if (listFile.empty()) return 0;
  const std::u16string params = WriteParams({link.Connect, link.User, link.Password, listFile});
  int ran = 0;
  if (!params.empty()) {
    int code = 0;
    ran = Run("-AdoTable", params, &code, messages);
    if (ran) {
      std::istringstream in(ReadBytes(listFile));
      std::string line;
      while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > 1024) line.resize(1024);
        if (!line.empty()) tables.push_back(FromCp932(line));
      }
    }
  }
  RemoveFile(listFile);
  RemoveFile(params);
  return ran;
}
