#include "server/AutoExPaths.h"

#include <filesystem>
#include <system_error>

#include "util/HxOsPath.h"

bool AutoExInsideProjectFolder(const std::u16string& file, const std::u16string& project) {
  namespace fs = std::filesystem;
  const std::string osFile = HxOsPath(file), osProject = HxOsPath(project);
  if (osFile.empty() || osProject.empty()) return false;
  std::error_code ec;
  const fs::path f = fs::weakly_canonical(osFile, ec);
  if (ec) return false;
  const fs::path folder = fs::weakly_canonical(fs::path(osProject).parent_path(), ec);
  if (ec) return false;
  auto fi = f.begin();
  for (auto di = folder.begin(); di != folder.end(); ++di, ++fi)
    if (fi == f.end() || *fi != *di) return false;
  return fi != f.end();
}
