/*
 * Tests whether a file lies in the folder tree around a project file, and places a relative file
 * name beside that project file, with no state shared between the two.
 */
#include "server/AutoExPaths.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "util/HxOsPath.h"
#include "util/HxPath.h"

bool AutoExInsideProjectFolder(const std::u16string& file, const std::u16string& project) {
  namespace fs = std::filesystem;
  const std::string osFile = HxOsPath(file), osProject = HxOsPath(project);
  if (osFile.empty() || osProject.empty()) return false;
  std::error_code ec;
  // Links and ".." are resolved before comparing, and the file itself need not exist yet.
  const fs::path f = fs::weakly_canonical(osFile, ec);
  if (ec) return false;
  const fs::path folder = fs::weakly_canonical(fs::path(osProject).parent_path(), ec);
  if (ec) return false;
  auto fi = f.begin();
  // Whole path components are compared, so /maps/ab does not count as inside /maps/a.
  for (auto di = folder.begin(); di != folder.end(); ++di, ++fi)
    if (fi == f.end() || *fi != *di) return false;
  // Something must remain after the folder's part, so the folder itself is not inside.
  return fi != f.end();
}

std::u16string AutoExBesideProject(const std::u16string& file, const std::u16string& project) {
  const HxPathParts parts(file.c_str());
  const char16_t first = parts.Folder()[0];
  // Empty names and names with a drive or a leading separator come back unchanged.
  if (file.empty() || parts.Drive()[0] || first == u'\\' || first == u'/') return file;
  // The name takes the separator of the project's path.
  const std::u16string folder = HxPathParts(project.c_str()).GetFolder();
  std::u16string name = file;
  if (folder.find(u'/') != std::u16string::npos) std::replace(name.begin(), name.end(), u'\\', u'/');
  return folder + name;
}
