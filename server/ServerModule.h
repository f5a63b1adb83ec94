// The server module's start-up and shut-down: the settings file beside the
// module, the daily log, the log level, the area codes, the PDF driver and
// the started project cache. Hosts call Start once before the first object
// is made (StartOnce does that for the module's entry points) and Stop after
// the last one is gone.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/WinTypes.h"

// The module's version record: file version 7.0.1.2 prints as "7.012".
struct ServerVersion {
  WORD major, minor, build, revision;
};
constexpr ServerVersion kServerFileVersion{7, 0, 1, 2};

struct ServerStartOptions {
  // The module's file; empty: the shared object this code is linked into.
  std::u16string modulePath;
  // The start counter ("App" "Count") is raised and made durable on a thread
  // of its own while the start goes on; the host then calls
  // AwaitStartCount() before its first answer leaves.
  bool countAside = false;
};

class ServerModule {
public:
  static BOOL Start(const ServerStartOptions& options = {});
  static void Stop();
  // Start with the default options, once per process.
  static BOOL StartOnce();
  static bool IsStarted();
  // Returns once the start counter of the last Start is on disk (at once
  // when it was written in line). Any thread; Stop waits for it too.
  static void AwaitStartCount();
  // Gives back what the module keeps between pictures (the canvas and
  // picture blocks, the PNG writer's buffers) and the allocator's free
  // memory: for a host that has been idle a while. The next picture finds
  // cold memory and takes its blocks afresh.
  static void ReleaseKeptMemory();
  // Reads the settings file again (an operator's SIGHUP): taken when it is
  // readable and not empty, else the settings in use stay; both are logged.
  // The keys read at start (the log, the caches, the picture budget) keep
  // their values. 1 when the file's settings are those in use.
  static BOOL ReloadSettings();

  // Values set by Start; read-only afterwards.
  static const std::u16string& ModulePath();
  static const std::u16string& ModuleStem();  // drive, folder and name
  static const std::u16string& Banner();

  // The SysPrint flag of the automation objects (TRUE from start-up).
  static int GetSysPrintFlag();
  static void SetSysPrintFlag(int value);
};

// Whole quarter hours from 2006-01-01 00:00:00 to the file's last-write time,
// both local time; 0 when the file cannot be read.
uint32_t ServerBuildNumber(const std::string& osPath);
// "Ondrivelia TLX-ZR7 Version %d.%d%d%d (Build %u)".
std::u16string ServerBannerText(const ServerVersion& version, uint32_t build);
// The shared object (or program) holding this code.
std::u16string ServerOwnModulePath();
