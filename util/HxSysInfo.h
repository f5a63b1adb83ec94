// The process-wide facts about the operating system and the machine, filled
// once at their first look (the start tick at start-up, HxInitSysInfo), and
// a few probes answered on demand: the
// interface language (HxIsJapanese), error texts (HxLastErrorText) and the
// screen scale (HxScaleToDpi).
//
// On Linux the system reports itself as a current Windows 10 workstation of
// the NT family, so that every caller takes its modern branch; memory,
// processors and machine names are the real ones (sysinfo, sysconf,
// /proc/cpuinfo, /sys/class/dmi/id).
#pragma once

#include "platform/win/WinTypes.h"

#include <string>

#pragma pack(push, 4)
struct OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
};
struct OSVERSIONINFOEXW : OSVERSIONINFOW {
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};
#pragma pack(pop)
static_assert(sizeof(OSVERSIONINFOW) == 276);
static_assert(sizeof(OSVERSIONINFOEXW) == 284);

struct MEMORYSTATUS {
  DWORD dwLength;
  DWORD dwMemoryLoad;
  size_t dwTotalPhys;
  size_t dwAvailPhys;
  size_t dwTotalPageFile;
  size_t dwAvailPageFile;
  size_t dwTotalVirtual;
  size_t dwAvailVirtual;
};
struct MEMORYSTATUSEX {
  DWORD dwLength;
  DWORD dwMemoryLoad;
  ULONGLONG ullTotalPhys;
  ULONGLONG ullAvailPhys;
  ULONGLONG ullTotalPageFile;
  ULONGLONG ullAvailPageFile;
  ULONGLONG ullTotalVirtual;
  ULONGLONG ullAvailVirtual;
  ULONGLONG ullAvailExtendedVirtual;
};
static_assert(sizeof(MEMORYSTATUSEX) == 64);

// The root block of a file's version resource (52 bytes).
struct VS_FIXEDFILEINFO {
  DWORD dwSignature, dwStrucVersion, dwFileVersionMS, dwFileVersionLS, dwProductVersionMS, dwProductVersionLS;
  DWORD dwFileFlagsMask, dwFileFlags, dwFileOS, dwFileType, dwFileSubtype, dwFileDateMS, dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
constexpr BYTE VER_NT_WORKSTATION = 1;
constexpr BYTE VER_NT_DOMAIN_CONTROLLER = 2;
constexpr BYTE VER_NT_SERVER = 3;
constexpr WORD VER_SUITE_PERSONAL = 0x0200;

struct HxSysInfo {
  DWORD startTick = 0;
  OSVERSIONINFOW versionInfo{sizeof(OSVERSIONINFOW), 0, 0, 0, 0, {}};
  DWORD versionWord = 0;  // major * 256 + minor
  int atLeast4 = 0;
  int win9x = 0;
  int win98 = 0;
  int winMe = 0;
  int nt = 0;
  int servicePack = 0;
  int win2000 = 0;
  int winXP = 0;
  int win52 = 0;
  int wow64 = 0;
  int vista = 0;
  int elevated = -1;
  int servicePackMajor = 0;
  int servicePackMinor = 0;
  int workstation = 0;
  int homeEdition = 0;
  int server = 0;
  int domainController = 0;
  int win7 = 0, win8 = 0, win81 = 0, win10 = 0;
  int server7 = 0, server8 = 0, server81 = 0, server10 = 0;  // the server products of the same steps
  int server2008 = 0;
  int generation = 8;
  int visualStyles = 0;
  MEMORYSTATUS memory{};
  MEMORYSTATUSEX memoryEx{};
  std::u16string ieVersion;
  int processorCount = 1;
  std::u16string processorIdentifier, processorVendor, processorName;
  int processorMHz = 0;
  int shellVersion[4] = {5, 0, 0, 0};
  int dotNet[5][2] = {};  // installed and service pack of 1.1, 2.0, 3.0, 3.5 and 4
  std::u16string dotNet4Version;
  std::u16string systemProduct, systemManufacturer;
};

// The record, filled at the first call (from any thread).
const HxSysInfo& HxGetSysInfo();

// Notes the start tick; called once during the single-threaded start-up.
void HxInitSysInfo();
// The version-dependent flags of the record from a version report (the
// algorithm HxInitSysInfo applies to what the system reports).
void HxApplyVersion(HxSysInfo& info, const OSVERSIONINFOEXW& version);

// 1 when the process runs as root, 0 otherwise.
int HxIsElevated();

// Refreshes the memory status; 1 when the extended form is valid.
int HxReadMemoryStatus();
int HxMemoryLoad();
ULONGLONG HxTotalPhys();
ULONGLONG HxAvailPhys();
ULONGLONG HxTotalPageFile();
ULONGLONG HxAvailPageFile();
ULONGLONG HxTotalVirtual();
ULONGLONG HxAvailVirtual();

// Linux files carry no version resource: 0.
int HxFileVersion(const char16_t* fileName, VS_FIXEDFILEINFO* info);
// There is no .NET Framework registry: 0 with the outputs zeroed.
int HxDotNetInstall(const char16_t* subKey, int* installed, int* servicePack, char* versionText);

// 1 when the interface language is Japanese. Decided once from the locale
// environment (the first set of LC_ALL, LC_MESSAGES and LANG starting with
// "ja") unless HxSetJapanese chose.
int HxIsJapanese();
int HxUseJapanese();
// 1 Japanese, -1 other, 0 decide again on the next call; returns the value.
int HxSetJapanese(int choice);

// The message text of a Win32 error code (0: the calling thread's last error)
// in the interface language, ended by "\r\n" as the system's texts are;
// empty for a code the table does not know.
std::u16string HxLastErrorText(int code);

// Multiplies each value by the screen's pixels per inch / 96. A server has no
// screen: the reference 96 is used, so the values stay as they are.
int HxScaleToDpi(int* values, int count);
int HxScaleOneToDpi(int value);
