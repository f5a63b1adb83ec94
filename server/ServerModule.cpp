// Start-up and shut-down of the server module.
#include "server/ServerModule.h"
#include "server/ServerTempSweep.h"

#include <dlfcn.h>
#include <unistd.h>
#include <sys/stat.h>

#include <atomic>
#include <ctime>
#include <future>
#include <mutex>

#include "coord/GyCodeTable.h"
#include "draw/GdipSmoothedPieces.h"
#include "draw/HxGdiContext.h"
#include "image/JpegCodec.h"
#include "image/PictureBudget.h"
#include "image/PngCodec.h"
#include "layer/KvtLayer.h"
#include "platform/text/TextFontMap.h"
#include "platform/win/WinBlockPool.h"
#include "server/CKvtSvAuto.h"
#include "server/CKvtSvAutoEx.h"
#include "server/CKvtSvAutoRv.h"
#include "server/MgrCacheServ.h"
#include "server/ServerCacheSource.h"
#include "server/ServerLog.h"
#include "server/ServerPdfDriver.h"
#include "server/ServerShared.h"
#include "server/ServerStartupHooks.h"
#include "util/HxConf.h"
#include "util/HxFormat.h"
#include "util/HxIniFile.h"
#include "util/HxLog.h"
#include "util/HxOsPath.h"
#include "util/HxPath.h"
#include "util/HxSysInfo.h"
#include "util/HxTiming.h"
#include "util/HxWideText.h"

namespace {

struct ModuleState {
  std::u16string path, stem, banner;
  bool started = false;
  // The start counter's write when it runs aside; valid until Stop.
  std::shared_future<void> countWritten;
};

void RaiseStartCount() { HxConfWriteInt(u"App", u"Count", HxConfGetInt(u"App", u"Count", 0) + 1); }

ModuleState& State() {
  static ModuleState state;
  return state;
}


// OLE date of 2006-01-01 00:00:00, the origin of build numbers.
constexpr double kBuildEpoch = 38718.0;
// Seconds from 1899-12-30 to 1970-01-01.
constexpr double kUnixEpochSeconds = 25569.0 * 86400.0;

bool IsRelative(const HxPathParts& parts) {
  const char16_t first = parts.Folder()[0];
  return !parts.Drive()[0] && first != u'\\' && first != u'/';
}

// The font map the settings name ("SvApp" "FontMap", relative to the module's
// folder like the log prefix). Without one, or when it cannot be read (the
// log says why), the default map draws.
void LoadFontMap(const HxPathParts& moduleParts) {
  TextSetFontLog([](const std::string& line) { WriteLogText(HxU16FromUtf8(line)); });
  std::u16string name = HxConfGetString(u"SvApp", u"FontMap", u"");
  TextSetFontMap(nullptr);
  if (name.empty()) return;
  const HxPathParts parts(name.c_str());
  if (IsRelative(parts)) name = HxFormat(u"%s%s%s", moduleParts.Drive(), moduleParts.Folder(), name.c_str());
  auto map = std::make_shared<TextFontMap>();
  std::string error;
  if (!TextFontMap::Load(HxOsPath(name), *map, error)) {
    WriteLog(u"%s; the default font map is used", HxU16FromUtf8(error).c_str());
    return;
  }
  WriteLog(u"font map \"%s\": %d faces", name.c_str(), static_cast<int>(map->Entries().size()));
  TextSetFontMap(std::move(map));
}

// The library's own log, into which the engine's components print what
// failed (downloads, temporary copies, ciphers, pictures left out): "SvApp"
// "LibLogFile" (relative to the module's folder), by default the module's
// name with ".log" beside it. "LibLogLevel" 0 holds every line back.
void OpenLibraryLog(const HxPathParts& moduleParts) {
  std::u16string name = HxConfGetString(u"SvApp", u"LibLogFile", u"");
  if (!name.empty() && IsRelative(HxPathParts(name.c_str())))
    name = HxFormat(u"%s%s%s", moduleParts.Drive(), moduleParts.Folder(), name.c_str());
  HxLogSetLevel(HxConfGetInt(u"SvApp", u"LibLogLevel", 1), 1);
  if (name.empty()) name = HxModulePath(nullptr, u".log", 0);
  if (!HxLogOpen(name.c_str(), 1)) WriteLog(u"the library log %s could not be opened", name.c_str());
}

}  // namespace

uint32_t ServerBuildNumber(const std::string& osPath) {
  struct stat st {};
  if (osPath.empty() || ::stat(osPath.c_str(), &st) != 0) return 0;
  std::tm local{};
  localtime_r(&st.st_mtim.tv_sec, &local);
  // The local wall time as seconds, read as if it were UTC.
  const double wall = static_cast<double>(timegm(&local)) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
  const int64_t quarters = HxQuarterHoursBetween(HxOleDateFromSeconds(wall + kUnixEpochSeconds), kBuildEpoch);
  return quarters > 0 ? static_cast<uint32_t>(quarters) : 0;
}

std::u16string ServerBannerText(const ServerVersion& v, uint32_t build) {
  return HxFormat(u"Ondrivelia TLX-ZR7 Version %d.%d%d%d (Build %u)", v.major, v.minor, v.build, v.revision, build);
}

std::u16string ServerOwnModulePath() {
  Dl_info info{};
  if (!::dladdr(reinterpret_cast<const void*>(&ServerOwnModulePath), &info) || !info.dli_fname) return {};
  return HxU16FromUtf8(info.dli_fname);
}

BOOL ServerModule::Start(const ServerStartOptions& options) {
  ModuleState& state = State();
  // Sockets need no start-up here; the automation classes register their
  // factories with the dispatch layer when their library is linked in.
  HxConfSetProfile(u"Ondrivelia", u"Kvt7App");
  KvtLayer::SetDefaultPackOnLoad(0);
  HxInitSysInfo();

  state.path = options.modulePath.empty() ? ServerOwnModulePath() : options.modulePath;
  const HxPathParts parts(state.path.c_str());
  state.stem = HxFormat(u"%s%s%s", parts.Drive(), parts.Folder(), parts.Name());
  HxSetModulePath(state.path.c_str());
  HxConfSetTarget(HxFormat(u"%s.ini", state.stem.c_str()).c_str());
  // What the settings reader says of the file (a version taken, one
  // refused) goes to the daily log.
  HxIniSetNoteSink([](const std::string& line) { WriteLogText(HxU16FromUtf8(line)); });
  ServerInstallStartupHooks();

  // The count is made durable before the first answer (mostly its digits
  // changed in place and synced, at times the whole file rewritten): aside,
  // the reads below find the cached settings meanwhile and other writes wait
  // for it in turn.
  if (options.countAside)
    state.countWritten = std::async(std::launch::async, RaiseStartCount).share();
  else
    RaiseStartCount();
  state.banner = ServerBannerText(kServerFileVersion, ServerBuildNumber(HxOsPath(state.path)));

  std::u16string prefix = HxConfGetString(u"SvApp", u"LogFile", u"");
  const HxPathParts logParts(prefix.c_str());
  if (prefix.empty() || IsRelative(logParts))
    prefix = HxFormat(u"%s%s%s", parts.Drive(), parts.Folder(), prefix.c_str());
  std::string logNote;
  prefix = ServerLogUsablePrefix(prefix, &logNote);
  // Said where an operator looks first, before any line could go missing.
  if (!logNote.empty()) {
    const std::string line = "KvtSv1: " + logNote + "\n";
    const ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
  }
  ServerLogSetPrefix(prefix);
  ServerLogSetLevel(HxConfGetInt(u"SvApp", u"DebugLevel", 1));
  SetSysPrintFlag(TRUE);
  WriteLog(u">>>>>>>>>> %s x64 (DEBUGLEVEL:%d) Start <<<<<<<<<<<<<", state.banner.c_str(), ServerLogLevel());
  OpenLibraryLog(parts);
  LoadFontMap(parts);

  // The area codes are read at the calculator's first question.
  SetGyCodeTableFile(HxModulePath(u"GyCode", u".txt", 0).c_str());
  ServerPdfDriver::Load();
  PictureBudgetReadSettings();
  // What earlier processes left in the temporary folders, and what is past its age.
  ServerSweepTempFolders();
  MgrCacheServ::InitServ();
  const MgrCacheLimits limits = MgrCacheLimitsFromSettings();
  MgrCacheServ::Static().SetLimits(limits);
  if (MgrCacheServ* started = MgrCacheServ::Started()) started->SetLimits(limits);
  // Projects and quick-shape sets past their idle times go with no request
  // coming; the same timer sweeps the temporary folders and the project
  // folders the cache has opened, about once a minute.
  MgrCacheServ::Static().StartIdleTimer();
  if (MgrCacheServ* started = MgrCacheServ::Started()) {
    started->SetSweep(&ServerSweepFolders, 60);
    started->StartIdleTimer();
  }
  // The automation objects: their log lines go to the daily log, their
  // projects come from the cache, and pages find them by ProgID.
  ServerSetLogHook([](const std::u16string& line) { WriteLogText(line); });
  ServerSetDebugLevel(ServerLogLevel());
  static ServerCacheSource cacheSource;
  ServerSetProjectSource(&cacheSource);
  CKvtSvAuto::Register();
  CKvtSvAutoEx::Register();
  CKvtSvAutoRv::Register();
  state.started = true;
  return TRUE;
}

BOOL ServerModule::ReloadSettings() { return HxConfReload(); }

void ServerModule::AwaitStartCount() {
  const std::shared_future<void>& written = State().countWritten;
  if (written.valid()) written.wait();
}

void ServerModule::Stop() {
  AwaitStartCount();
  State().countWritten = {};
  MgrCacheServ::Static().StopIdleTimer();
  MgrCacheServ::RestServ();
  ServerPdfDriver::Unload();
  WriteLog(u">>>>>>>>>> Ondrivelia TLX-ZR7 Released <<<<<<<<<<<<<");
  HxLogClose();
  HxGdiContext::Destroy();
  TextSetFontLog(nullptr);
  TextSetFontMap(nullptr);
  State().started = false;
}

void ServerModule::ReleaseKeptMemory() {
  WinReleasePooledBlocks();
  ReleasePngKeptBuffers();
  ReleaseJpegKeptStores();
  ReleaseSmoothedPieces();
  WinReturnFreeMemory();
}

BOOL ServerModule::StartOnce() {
  static std::once_flag once;
  static BOOL result = FALSE;
  std::call_once(once, [] { result = Start(); });
  return result;
}

bool ServerModule::IsStarted() { return State().started; }
const std::u16string& ServerModule::ModulePath() { return State().path; }
const std::u16string& ServerModule::ModuleStem() { return State().stem; }
const std::u16string& ServerModule::Banner() { return State().banner; }
int ServerModule::GetSysPrintFlag() { return ServerSysPrintFlag(); }
void ServerModule::SetSysPrintFlag(int value) { ServerSetSysPrintFlag(value); }
