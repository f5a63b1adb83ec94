// What the server leaves in the administrator's temporary folders and in the
// folders of the projects it serves, and sweeps at start and then from the
// project cache's idle timer (at most once a minute), never on a request's
// road:
// - picture temporary files and the saves' temporary files (names only the
//   server makes: ".kvtsv-pic-...", ".kvtsave-...", util/HxFileTemp.h)
//   no save has written for a minute (a process killed between writing and
//   renaming leaves them);
// - when the settings give them an age ("SvApp" "SavedPictureMaxAgeMinutes",
//   "SessionFileMaxAgeMinutes"; 0, the default: kept, read at each sweep),
//   saved pictures and quick-shape session files (".qshp") of the temporary
//   folders older than that, and the quick-shape files of the project
//   folders that this process opened as sets and holds no longer.
// Nothing else is removed, whatever its name or age.
#pragma once

#include <chrono>
#include <functional>
#include <string>

class MgrCacheServ;

// The one remover of what the server leaves: removes the regular files of
// `folder` (a system path) whose names `ours` accepts and that were last
// written at least `age` ago; answers how many it removed.
int ServerRemoveOlderThan(const std::string& folder, const std::function<bool(const std::string&)>& ours,
                          std::chrono::seconds age);

// Sweeps every folder of "SvApp" "TempFolders".
void ServerSweepTempFolders();
// Sweeps the temporary folders and the project folders the cache has opened
// (the cache's idle timer calls it).
void ServerSweepFolders(const MgrCacheServ& cache);
