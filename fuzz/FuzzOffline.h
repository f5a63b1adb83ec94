// The services a harness that reads projects or layers runs with: the
// project's own, but with no road to the network. Every address a fuzzed file
// names is refused before a connection is made: the URL opener refuses it,
// and a settings file allows downloads, file-service sessions and direct
// exchanges to reach no host at all. So a fuzzed input costs nothing and
// sends nothing.
#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include "project/KvtProjectServices.h"
#include "util/EngineServices.h"
#include "util/HxConf.h"

namespace kvtfuzz {

// The addresses refused so far.
inline std::atomic<int>& RefusedUrls() {
  static std::atomic<int> count{0};
  return count;
}

inline CFile* RefuseUrl(const char16_t*) {
  ++RefusedUrls();
  return nullptr;
}

// Installs the services once; `folder` is a private folder of the process
// (the settings file is written there).
inline void InstallOfflineServices(const std::filesystem::path& folder) {
  const std::filesystem::path ini = folder / "offline.ini";
  std::ofstream(ini, std::ios::binary | std::ios::trunc) << "[Inet]\r\nAllowedHosts=.offline.invalid\r\n";
  HxConfSetTarget(ini.u16string().c_str());
  EngineServices services = EngineGetServices();
  KvtProjectProvideServices(services);
  services.UrlOpener = &RefuseUrl;
  EngineSetServices(services);
}

}  // namespace kvtfuzz
