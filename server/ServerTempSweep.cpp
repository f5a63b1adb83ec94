// The sweeps of what the server leaves behind (see ServerTempSweep.h); the
// temporary folders' saved pictures are swept with the pictures' own rules
// (CKvtSvAutoPicture.cpp).
#include "server/ServerTempSweep.h"

#include <filesystem>
#include <system_error>

#include "server/MgrCacheServ.h"
#include "util/HxConf.h"
#include "util/HxFileTemp.h"

int ServerRemoveOlderThan(const std::string& folder, const std::function<bool(const std::string&)>& ours,
                          std::chrono::seconds age) {
  int removed = 0;
  std::error_code ec;
  const auto now = std::filesystem::file_time_type::clock::now();
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!ours(it->path().filename().string())) continue;
    std::error_code timeError;
    if (!it->is_regular_file(timeError) || timeError) continue;
    const auto written = it->last_write_time(timeError);
    if (timeError || now - written < age) continue;
    if (std::filesystem::remove(it->path(), timeError) && !timeError) ++removed;
  }
  return removed;
}

void ServerSweepFolders(const MgrCacheServ& cache) {
  ServerSweepTempFolders();
  const MgrCacheServ::SweepList list = cache.SweepFolders();
  for (const std::string& folder : list.folders)
    ServerRemoveOlderThan(folder, [](const std::string& name) { return HxIsSaveTempName(name); },
                          std::chrono::minutes(1));
  const int sessionAge = HxConfGetInt(u"SvApp", u"SessionFileMaxAgeMinutes", 0);
  if (sessionAge <= 0) return;
  // A set's file alone, named as the cache opened it, in its own folder.
  for (const std::string& file : list.idleSetFiles) {
    const size_t slash = file.rfind('/');
    if (slash == std::string::npos) continue;
    const std::string name = file.substr(slash + 1);
    if (!name.ends_with(".qshp")) continue;
    ServerRemoveOlderThan(file.substr(0, slash), [&](const std::string& n) { return n == name; },
                          std::chrono::minutes(sessionAge));
  }
}
