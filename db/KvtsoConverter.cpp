// KvtsoConverter: parameter and message files, the spawn with a time-out.
#include "db/KvtsoConverter.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "db/link/KvtDbLinkState.h"
#include "platform/win/WinUtf8.h"
#include "util/HxCodePage.h"
#include "util/HxConf.h"
#include "util/HxFormat.h"
#include "util/HxOsPath.h"
#include "util/HxRoadProgram.h"
#include "util/HxRoad.h"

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


std::string ReadBytes(const std::string& path) {
  std::string bytes;
  HxRoadReadName(path, bytes);  // a road name beneath its folder; empty when it cannot be read
  return bytes;
}

}  // namespace

KvtsoConverter::KvtsoConverter() {
  const std::u16string fallback = WinU16FromUtf8(ModuleFolder() + "kvtso");
  m_strPath = HxConfGetString(u"Kvtso", u"Path", fallback.c_str());
  m_nTimeoutSec = HxConfGetInt(u"Kvtso", u"TimeoutSec", 300);
  m_bExists = !HxRoadFindProgram(HxOsPath(m_strPath)).empty();
}

std::string KvtsoConverter::WriteParams(HxRoadCall& call, const std::vector<std::u16string>& lines) {
  std::string bytes;
  for (const std::u16string& line : lines) {
    if (line.find_first_of(std::u16string(u"\r\n\0", 3)) != std::u16string::npos) return {};
    bytes += Cp932(line);
    bytes += "\r\n";
  }
  // In the call's private folder (0700): the lines may hold a password.
  return call.WriteIn("params.prm", bytes);
}

int KvtsoConverter::RunIn(HxRoadCall& call, const char* option, const std::string& paramFile, int* exitCode,
                          std::u16string* messages) {
  if (exitCode) *exitCode = 0;
  const std::string messageFile = call.PathOf("messages.txt");
  const std::string program = HxRoadFindProgram(HxOsPath(m_strPath));
  if (messageFile.empty() || program.empty() || paramFile.empty()) return 0;
  HxRoadRunOptions options;
  options.timeoutMilliseconds = std::max(m_nTimeoutSec, 0) * 1000 + 1;
  // The converter reaches the outside database: it keeps the environment
  // (ODBC settings), with its temporary folder inside the call's.
  options.inheritEnvironment = true;
  if (!call.Start({program, option, "-prmfn", paramFile, "-msgfn", messageFile}, options)) return 0;
  const int code = call.Wait();
  if (exitCode) *exitCode = code;
  if (call.Stopped() && messages) *messages += u"The converter did not finish in time and was stopped.\r\n";
  const std::u16string text = WinU16FromUtf8(ReadBytes(messageFile));
  if (!text.empty() && messages) *messages += text + u"\r\n";
  return 1;
}

int KvtsoConverter::Run(const char* option, const std::u16string& paramFile, int* exitCode, std::u16string* messages) {
  if (exitCode) *exitCode = 0;
  // The converter gets a private copy of the parameter file, never the name itself.
  HxRoadCall call;
  const std::string copy = call.CopyIn(HxOsPath(paramFile), "params.prm");
  if (copy.empty()) return 0;
  return RunIn(call, option, copy, exitCode, messages);
}

int KvtsoConverter::Import(const KvtDbAdoLink& link, KvtDb* table, std::u16string* messages) {
  if (!m_bExists || !table) return 0;
  HxRoadCall call;
  const std::string tableFile = call.PathOf("table.ndv");
  if (tableFile.empty()) return 0;
  const std::string params =
      WriteParams(call, {link.Connect, link.User, link.Password, link.Mode == kDbLinkTable ? link.TableName : u"",
                         link.Mode == kDbLinkQuery ? link.SQL : u"", WinU16FromUtf8(tableFile)});
  int result = 0;
  if (!params.empty()) {
    int code = 0;
    if (RunIn(call, "-AdoImport", params, &code, messages)) {
      int error = 0;
      result = table->LoadFile(WinU16FromUtf8(tableFile), &error) ? 1 : 0;
      SetAdoLink(*table, link, 1, 1);
      table->SetPathName(u"");
    }
  }
  return result;
}

int KvtsoConverter::Export(KvtDb* table, const std::u16string& connect, const std::u16string& user,
                           const std::u16string& password, const std::u16string& outsideTable, int followLinks,
                           int flags, const std::vector<int>* fields, std::u16string* messages) {
  if (!m_bExists || !table) return 0;
  HxRoadCall call;
  const std::string tableFile = call.PathOf("table.ndv");
  if (tableFile.empty()) return 0;
  // The table file goes without the link.
  const BOOL modified = table->IsModified();
  const int active = table->IsLinkActive(), kept = table->IsLinkKept();
  const std::u16string pathName = table->GetPathName();
  const KvtDbAdoLink link = table->GetAdoLink();
  SetAdoLink(*table, KvtDbAdoLink{}, 0, 0);
  int error = 0;
  table->Save(WinU16FromUtf8(tableFile), &error);
  SetAdoLink(*table, link, active, kept);
  table->SetPathName(pathName);
  table->SetModified(modified);
  std::u16string chosen;
  if (fields)
    for (size_t i = 0; i < fields->size(); ++i) chosen += (i ? u"," : u"") + HxFormat(u"%d", (*fields)[i]);
  const std::string params = WriteParams(call, {connect, user, password, outsideTable, HxFormat(u"%d", followLinks),
                                                HxFormat(u"%d", flags), chosen, WinU16FromUtf8(tableFile)});
  int ran = 0;
  if (!params.empty()) {
    int code = 0;
    ran = RunIn(call, "-AdoExport", params, &code, messages);
  }
  return ran;
}

int KvtsoConverter::ListTables(const KvtDbAdoLink& link, std::vector<std::u16string>& tables,
                               std::u16string* messages) {
  if (!m_bExists) return 0;
  HxRoadCall call;
  const std::string listFile = call.PathOf("tables.txt");
  if (listFile.empty()) return 0;
  const std::string params = WriteParams(call, {link.Connect, link.User, link.Password, WinU16FromUtf8(listFile)});
  int ran = 0;
  if (!params.empty()) {
    int code = 0;
    ran = RunIn(call, "-AdoTable", params, &code, messages);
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
  return ran;
}
