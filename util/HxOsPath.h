// The one step that turns a stored (Windows) path into a path of this system:
// backslashes become slashes, a drive letter or UNC share is replaced by the
// folder mapped to it (section "DriveMap" of the settings, or HxOsSetDriveMap),
// and a name not found as written is looked up case-insensitively, one
// component at a time. As on Windows, ".." never climbs above the root of its
// drive or share, so a mapped path never leaves its folder; a drive or share
// without a mapping, a device path (\\.\) and a rooted path without a drive
// (\x: the document layer gives it its document's drive first) are refused.
// Paths that already are POSIX paths (a leading "/") and relative paths pass
// with only their separators changed.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Maps a drive ("C" or "C:") or a share ("\\server\share") to a folder of this
// system. An empty folder removes the mapping.
void HxOsSetDriveMap(std::u16string_view driveOrShare, std::u16string_view folder);
void HxOsClearDriveMap();
// Reads every key=folder entry of the settings section "DriveMap"; start-up
// calls it once after the settings target is set.
int HxOsLoadDriveMap();
// 1 when a drive letter path's drive has a mapping to an existing folder; 1 for
// every path without a drive letter.
int HxOsDriveMapped(std::u16string_view path);
// The mapped folder (as it was mapped, without a trailing "/") that holds a
// system path, the longest when several do; empty when none does.
std::u16string HxOsMappedFolderOf(std::u16string_view systemPath);

// The system path for a stored path, as written (no case folding). Empty when
// the path is refused (see above) or would reach PATH_MAX bytes.
std::string HxOsPathAsWritten(std::u16string_view path);
// The system path of an existing entry, found case-insensitively when it does
// not exist as written; for a missing entry the folder part is resolved and the
// last name kept as written (so the result can be created). Linear in the
// length of the path.
std::string HxOsPath(std::u16string_view path);

// A scope in which HxOsPath answers from what this thread already knows: a
// path it was told (Know) or, with `remember`, one it looked up inside the
// scope. A caller that has mapped a path hands the answer down this way to
// the code that opens it, so that the path is looked up once. Scopes nest;
// each lives on one thread and ends before anything it saw can change.
class HxOsPathScope {
public:
  explicit HxOsPathScope(bool remember);
  ~HxOsPathScope();
  HxOsPathScope(const HxOsPathScope&) = delete;
  HxOsPathScope& operator=(const HxOsPathScope&) = delete;

  void Know(std::u16string_view path, std::string systemPath);
  // The answer this scope or an outer one holds for the path, or null.
  const std::string* Find(std::u16string_view path) const;

private:
  friend std::string HxOsPath(std::u16string_view path);
  bool m_remember;
  HxOsPathScope* m_outer;
  std::vector<std::pair<std::u16string, std::string>> m_answers;
};

// For tests: called with every path HxOsPath really looks up (drive map and
// folder walk); null removes it.
void HxOsSetLookupHook(void (*hook)(std::u16string_view path));
