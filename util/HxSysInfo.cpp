/*
 * Presents the Linux host as a Windows system through one process-wide record. HxGetSysInfo fills
 * it once, from a fixed version, /proc, /sys and sysconf, while HxInitSysInfo sets the start tick
 * separately. HxReadMemoryStatus can refresh the memory figures at any time, and the small memory
 * getters return the last figures read without refreshing them. HxApplyVersion turns a version
 * structure into flags and works on whichever record it is given.
 */
#include "util/HxSysInfo.h"

#include "platform/win/WinTime.h"
#include "util/HxWideText.h"

#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

namespace {

// The start tick is set at start-up, the rest at the first look; only the
// memory status changes later.
HxSysInfo g_info;
// Threads that arrive during the first fill wait for it to end. Nothing called from FillSysInfo
// may call HxGetSysInfo, as it would wait for itself.
std::once_flag g_filled;

// What this system reports as its version: a Windows 10 workstation, build
// 19045, of the NT family, without service pack.
OSVERSIONINFOEXW LinuxVersion() {
  // The zeroed start matters: empty service pack text and a zero suite mask make the flags derived
  // from them come out as absent.
  OSVERSIONINFOEXW v{};
  v.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXW);
  v.dwMajorVersion = 10;
  v.dwMinorVersion = 0;
  v.dwBuildNumber = 19045;
  v.dwPlatformId = VER_PLATFORM_WIN32_NT;
  v.wProductType = VER_NT_WORKSTATION;
  return v;
}

// The number after "Service Pack" in the CSD text, 0 without one.
int ServicePackOf(const WCHAR* csd) {
  std::u16string_view s(csd);
  std::u16string_view prefix = u"Service Pack";
  // substr shortens to what is there, so an empty or short text just compares unequal.
  if (s.substr(0, prefix.size()) != prefix) return 0;
  return HxStrToL(s.substr(prefix.size()));
}

// A file that can't be opened gives an empty string, which the caller takes as unknown.
std::string ReadFirstLine(const char* path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\n')) line.pop_back();
  return line;
}

// The "key : value" lines of /proc/cpuinfo for the first processor, read
// once (the kernel makes the text anew at every open).
std::map<std::string, std::string> FirstCpuInfo() {
  // emplace keeps the first value if a key comes twice.
  std::map<std::string, std::string> values;
  std::ifstream in("/proc/cpuinfo");
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) break;  // end of the first processor's block
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string k = line.substr(0, colon);
    while (!k.empty() && (k.back() == ' ' || k.back() == '\t')) k.pop_back();
    // Skips the colon and one space after it, if present: "model name\t: X" gives key "model name"
    // and value "X". With nothing after the colon the start equals the line's length, which substr
    // accepts and answers with an empty string.
    values.emplace(k, line.substr(colon + (colon + 1 < line.size() && line[colon + 1] == ' ' ? 2 : 1)));
  }
  return values;
}

// Keys missing from /proc/cpuinfo leave their fields untouched, and a failed processor count
// becomes 1.
void ReadProcessor(HxSysInfo& info) {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  info.processorCount = n > 0 ? static_cast<int>(n) : 1;
  const std::map<std::string, std::string> cpu = FirstCpuInfo();
  auto value = [&](const char* key) {
    auto found = cpu.find(key);
    return found == cpu.end() ? std::string() : found->second;
  };
  std::string vendor = value("vendor_id"), name = value("model name");
  std::string family = value("cpu family"), model = value("model"), stepping = value("stepping");
  if (!vendor.empty()) info.processorVendor = HxU16FromUtf8(vendor);
  if (!name.empty()) info.processorName = HxU16FromUtf8(name);
  if (!family.empty())
    info.processorIdentifier = HxU16FromUtf8("Intel64 Family " + family + " Model " + model + " Stepping " + stepping);
  std::string mhz = value("cpu MHz");
  // Adding 0.5 before the cut rounds to the nearest: 2399.998 becomes 2400.
  if (!mhz.empty()) info.processorMHz = static_cast<int>(HxStrToD(HxU16FromUtf8(mhz)) + 0.5);
}

void ReadMachine(HxSysInfo& info) {
  std::string product = ReadFirstLine("/sys/class/dmi/id/product_name");
  std::string maker = ReadFirstLine("/sys/class/dmi/id/sys_vendor");
  if (!product.empty()) info.systemProduct = HxU16FromUtf8(product);
  if (!maker.empty()) info.systemManufacturer = HxU16FromUtf8(maker);
}

// Bytes of address space the process may still use: the address-space limit
// when one is set, else the 128 TiB of a 64-bit user space.
void VirtualSpace(ULONGLONG& total, ULONGLONG& avail) {
  // 128 TiB less 128 KiB.
  total = 0x7FFFFFFE0000ull;
  struct rlimit lim {};
  if (getrlimit(RLIMIT_AS, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY) total = lim.rlim_cur;
  ULONGLONG used = 0;
  std::ifstream statm("/proc/self/statm");
  unsigned long long pages = 0;
  // The first number in statm is the process's total virtual size in pages. If it can't be read,
  // nothing counts as used.
  if (statm >> pages) used = pages * static_cast<ULONGLONG>(sysconf(_SC_PAGESIZE));
  // The values are unsigned, so a use above the limit would wrap to a huge number without this
  // test.
  avail = used < total ? total - used : 0;
}

// What the system reports of itself and its machine: read at the first look
// rather than at every start, which most processes (a page run once) never
// take (/proc/cpuinfo is written anew for every processor at each open).
void FillSysInfo() {
  // HxReadMemoryStatus writes to g_info directly rather than through this reference.
  HxSysInfo& info = g_info;
  HxApplyVersion(info, LinuxVersion());
  HxReadMemoryStatus();
  info.visualStyles = 0;  // no desktop, so no themes
  ReadProcessor(info);
  // The shell of the reported version.
  info.shellVersion[0] = 10;
  info.shellVersion[1] = 0;
  info.shellVersion[2] = 19041;
  info.shellVersion[3] = 0;
  ReadMachine(info);
}

}  // namespace

const HxSysInfo& HxGetSysInfo() {
  std::call_once(g_filled, FillSysInfo);
  return g_info;
}

// Expects a record whose flags start at zero, since many are only ever set here and not cleared.
// Most version flags mean "this or later", not an exact match.
void HxApplyVersion(HxSysInfo& info, const OSVERSIONINFOEXW& v) {
  // Copies only the part both structures share, so the size field must then be set to that of the
  // shorter one.
  std::memcpy(&info.versionInfo, static_cast<const OSVERSIONINFOW*>(&v), sizeof(OSVERSIONINFOW));
  info.versionInfo.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
  DWORD major = v.dwMajorVersion, minor = v.dwMinorVersion;
  // Major in the high byte: 6.1 gives 1537, 10.0 gives 2560.
  info.versionWord = major * 256 + minor;
  info.atLeast4 = major >= 4;
  info.win9x = v.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
  info.win98 = info.win9x && minor > 0;
  info.winMe = info.win9x && minor >= 90;
  info.nt = !info.win9x;
  if (info.nt) {
    info.servicePack = ServicePackOf(v.szCSDVersion);
    info.win2000 = major >= 5;
    if (info.win2000) {
      if (major == 5 && minor == 1) info.winXP = 1;
      // Version 5.2 counts as winXP too, with win52 telling it apart.
      if (major == 5 && minor == 2) info.winXP = info.win52 = 1;
      info.wow64 = 0;  // a 64-bit process
    }
    info.vista = major >= 6;
    if (info.vista) info.elevated = HxIsElevated();
    if (info.win2000 || info.servicePack >= 6) {
      info.servicePackMajor = v.wServicePackMajor;
      info.servicePackMinor = v.wServicePackMinor;
      info.workstation = 1;
      if (v.wSuiteMask & 0x8000) info.workstation = 0;
      info.homeEdition = (v.wSuiteMask & VER_SUITE_PERSONAL) != 0;
      info.server = v.wProductType == VER_NT_SERVER || v.wProductType == VER_NT_DOMAIN_CONTROLLER;
      info.domainController = v.wProductType == VER_NT_DOMAIN_CONTROLLER;
      // The product type has the last word over the suite mask, and must be settled before step
      // picks between workstation and server flags.
      if (info.server) info.workstation = 0;
    }
    // Each call overwrites the generation, so the calls must run from oldest to newest.
    // Workstation 6.3 sets win7, win8 and win81 and ends at generation 8.
    auto step = [&info](int& workstationFlag, int& serverFlag, int generation) {
      (info.server ? serverFlag : workstationFlag) = 1;
      info.generation = generation;
    };
    if (major >= 6) {
      if (minor >= 1) step(info.win7, info.server7, 7);
      if (minor >= 2) step(info.win8, info.server8, 8);
      if (minor >= 3) step(info.win81, info.server81, 8);
      if (minor >= 4) step(info.win10, info.server10, 10);
    }
    // Version 10.0 has minor 0 and so passes none of the minor tests above; it gets its flag here.
    if (major >= 7) step(info.win10, info.server10, 10);
    if (info.server && info.vista) info.server2008 = 1;
  }
  if (info.versionInfo.dwMajorVersion >= 10) info.win10 = 1;
  if (info.win10) {
    // Fills in the older flags that 10.0 skipped, so a test such as win7 still holds as "or
    // later".
    info.win81 = info.win8 = info.win7 = info.vista = 1;
    if (info.generation < 10) info.generation = 10;
  }
}

// Kept apart from the one-time fill, which does not touch the tick.
void HxInitSysInfo() { g_info.startTick = GetTickCount(); }

// Elevated means an effective user id of root.
int HxIsElevated() { return geteuid() == 0 ? 1 : 0; }

// On failure the zero length marks the extended figures invalid, and the getters fall back to the
// older structure, which keeps the last successful reading.
int HxReadMemoryStatus() {
  struct sysinfo si {};
  MEMORYSTATUSEX& ex = g_info.memoryEx;
  if (sysinfo(&si) != 0) {
    ex.dwLength = 0;
    return 0;
  }
  // The kernel counts memory in blocks of mem_unit bytes; 0 is taken as single bytes.
  ULONGLONG unit = si.mem_unit ? si.mem_unit : 1;
  ex.dwLength = sizeof(MEMORYSTATUSEX);
  ex.ullTotalPhys = si.totalram * unit;
  ex.ullAvailPhys = (si.freeram + si.bufferram) * unit;
  // The page file figures include physical memory as well as swap, as Windows counts them.
  ex.ullTotalPageFile = (si.totalram + si.totalswap) * unit;
  ex.ullAvailPageFile = (si.freeram + si.bufferram + si.freeswap) * unit;
  VirtualSpace(ex.ullTotalVirtual, ex.ullAvailVirtual);
  ex.ullAvailExtendedVirtual = 0;
  // With 16 GiB in all and 4 GiB available, 100 - 25 gives a load of 75. A zero total would divide
  // by zero.
  ex.dwMemoryLoad =
      ex.ullTotalPhys ? static_cast<DWORD>(100 - (ex.ullAvailPhys * 100 / ex.ullTotalPhys)) : 0;
  MEMORYSTATUS& m = g_info.memory;
  m.dwLength = sizeof(MEMORYSTATUS);
  m.dwMemoryLoad = ex.dwMemoryLoad;
  m.dwTotalPhys = ex.ullTotalPhys;
  m.dwAvailPhys = ex.ullAvailPhys;
  m.dwTotalPageFile = ex.ullTotalPageFile;
  m.dwAvailPageFile = ex.ullAvailPageFile;
  m.dwTotalVirtual = ex.ullTotalVirtual;
  m.dwAvailVirtual = ex.ullAvailVirtual;
  return 1;
}

namespace {

bool ExValid() { return g_info.memoryEx.dwLength == sizeof(MEMORYSTATUSEX); }

}  // namespace

int HxMemoryLoad() { return static_cast<int>(ExValid() ? g_info.memoryEx.dwMemoryLoad : g_info.memory.dwMemoryLoad); }
ULONGLONG HxTotalPhys() { return ExValid() ? g_info.memoryEx.ullTotalPhys : g_info.memory.dwTotalPhys; }
ULONGLONG HxAvailPhys() { return ExValid() ? g_info.memoryEx.ullAvailPhys : g_info.memory.dwAvailPhys; }
ULONGLONG HxTotalPageFile() { return ExValid() ? g_info.memoryEx.ullTotalPageFile : g_info.memory.dwTotalPageFile; }
ULONGLONG HxAvailPageFile() { return ExValid() ? g_info.memoryEx.ullAvailPageFile : g_info.memory.dwAvailPageFile; }
ULONGLONG HxTotalVirtual() { return ExValid() ? g_info.memoryEx.ullTotalVirtual : g_info.memory.dwTotalVirtual; }
ULONGLONG HxAvailVirtual() { return ExValid() ? g_info.memoryEx.ullAvailVirtual : g_info.memory.dwAvailVirtual; }

int HxFileVersion(const char16_t* /*fileName*/, VS_FIXEDFILEINFO* /*info*/) { return 0; }

// Reports nothing installed. Each output may be null; versionText needs room for only the
// terminator.
int HxDotNetInstall(const char16_t* /*subKey*/, int* installed, int* servicePack, char* versionText) {
  if (installed) *installed = 0;
  if (servicePack) *servicePack = 0;
  if (versionText) *versionText = 0;
  return 0;
}
