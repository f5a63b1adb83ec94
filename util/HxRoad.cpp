#include "util/HxRoad.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "util/HxConf.h"
#include "util/HxFileSearch.h"
#include "util/HxOsPath.h"
#include "util/HxPath.h"
#include "util/HxPathOs.h"
#include "util/HxWideText.h"

namespace fs = std::filesystem;

namespace {

void Refuse(int* refusal, int reason) {
  if (refusal) *refusal = reason;
}

std::string Trimmed(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// The canonical folder of a stored file's folder; empty when there is none.
// The anchor is the system's own (the file a project was read from), so a
// relative one is taken as it was opened.
std::string FolderOfFile(std::u16string_view file) {
  if (file.empty()) return {};
  const std::string os = HxOsPath(file);
  if (os.empty()) return {};
  return HxRoadCanonical(fs::absolute(fs::path(os)).parent_path().string());
}

std::string FolderCanonical(std::u16string_view folder) {
  if (folder.empty()) return {};
  const std::string os = HxOsPath(folder);
  if (os.empty() || os.front() != '/') return {};
  return HxRoadCanonical(os);
}

void AddFolder(std::vector<std::string>& out, std::string folder) {
  if (folder.empty()) return;
  folder = Trimmed(folder);
  for (const std::string& f : out)
    if (f == folder) return;
  out.push_back(std::move(folder));
}

// The administrator's data folders: search folders and "SvApp" "DataFolders"
// (the drive map's folders are found from the path itself).
void AddDataFolders(std::vector<std::string>& out) {
  CStringArray search;
  HxGetSearchFolders(search);
  for (int64_t i = 0; i < search.GetSize(); ++i) AddFolder(out, FolderCanonical(search[i]));
  const std::u16string list = HxConfGetString(u"SvApp", u"DataFolders", u"");
  size_t at = 0;
  while (at < list.size()) {
    size_t end = list.find(u';', at);
    if (end == std::u16string::npos) end = list.size();
    if (end > at) AddFolder(out, FolderCanonical(std::u16string_view(list).substr(at, end - at)));
    at = end + 1;
  }
}

bool ReadsData(HxRoadPurpose purpose) {
  return purpose == HxRoadPurpose::kReadMember || purpose == HxRoadPurpose::kReadPicture;
}

}  // namespace

std::string HxRoadCanonical(const std::string& systemPath) {
  if (systemPath.empty()) return {};
  std::error_code ec;
  const fs::path absolute = fs::absolute(fs::path(systemPath), ec);
  if (ec) return {};
  const fs::path canonical = fs::weakly_canonical(absolute, ec);
  if (ec) return {};
  return Trimmed(canonical.lexically_normal().string());
}

bool HxRoadInside(const std::string& systemPath, const std::string& systemFolder) {
  const std::string path = HxRoadCanonical(systemPath), folder = HxRoadCanonical(systemFolder);
  if (path.empty() || folder.empty()) return false;
  if (folder == "/") return path.size() > 1;
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

bool HxRoadInsideTree(std::u16string_view file, std::u16string_view anchor) {
  const std::string os = HxOsPath(file), folder = FolderOfFile(anchor);
  return !os.empty() && !folder.empty() && HxRoadInside(os, folder);
}

namespace {

// The folders of the place the purpose allows, cheapest first; the data
// folders (settings) only when `data` is set.
std::vector<std::string> Folders(HxRoadPurpose purpose, const HxRoadPlace& place, bool data) {
  std::vector<std::string> folders;
  if (purpose != HxRoadPurpose::kModuleFile) AddFolder(folders, FolderOfFile(place.anchor));
  if (purpose == HxRoadPurpose::kReadPicture || purpose == HxRoadPurpose::kWritePicture ||
      purpose == HxRoadPurpose::kWritePrint)
    AddFolder(folders, FolderCanonical(place.tempFolder));
  if (purpose == HxRoadPurpose::kReadPicture || purpose == HxRoadPurpose::kModuleFile)
    AddFolder(folders, FolderOfFile(HxModulePath(u"KvtSv1", u".so", 0)));
  if (data && ReadsData(purpose)) AddDataFolders(folders);
  return folders;
}

bool InsideAny(const std::string& canonical, const std::vector<std::string>& folders) {
  for (const std::string& folder : folders)
    if (HxRoadInside(canonical, folder)) return true;
  return false;
}

}  // namespace

std::vector<std::string> HxRoadFolders(HxRoadPurpose purpose, const HxRoadPlace& place) {
  return Folders(purpose, place, true);
}

bool HxRoadAllows(const std::string& systemPath, HxRoadPurpose purpose, const HxRoadPlace& place) {
  const std::string path = HxRoadCanonical(systemPath);
  if (path.empty()) return false;
  if (InsideAny(path, Folders(purpose, place, false))) return true;
  if (!ReadsData(purpose)) return false;
  // A folder a drive or share is mapped to is a data folder: its names stay inside it.
  for (const std::string& p : {systemPath, path}) {
    const std::u16string mapped = HxOsMappedFolderOf(HxU16FromUtf8(p));
    if (!mapped.empty() && HxRoadInside(path, HxUtf8FromU16(mapped))) return true;
  }
  std::vector<std::string> data;
  AddDataFolders(data);
  return InsideAny(path, data);
}

std::string HxRoadResolve(std::u16string_view name, HxRoadPurpose purpose, const HxRoadPlace& place, int* refusal) {
  Refuse(refusal, kHxRoadOk);
  if (name.empty()) {
    Refuse(refusal, kHxRoadEmpty);
    return {};
  }
  const std::u16string text(name);
  if (HxUrlScheme(text.c_str()) != 1 || text.find(u"://") != std::u16string::npos) {
    Refuse(refusal, kHxRoadScheme);
    return {};
  }
  std::u16string full = text;
  if (HxPathRootLength(text) == 0) {
    // Relative: only against the anchor's folder, never the current folder.
    const std::string folder = FolderOfFile(place.anchor);
    if (folder.empty()) {
      Refuse(refusal, kHxRoadUnanchored);
      return {};
    }
    full = HxCombinePath(text.c_str(), HxU16FromUtf8(folder + "/").c_str());
  }
  const std::string os = HxOsPath(full);
  if (os.empty() || os.front() != '/') {
    Refuse(refusal, os.empty() ? kHxRoadUnmapped : kHxRoadUnanchored);
    return {};
  }
  const std::string canonical = HxRoadCanonical(os);
  if (canonical.empty() || !HxRoadAllows(os, purpose, place)) {
    Refuse(refusal, kHxRoadOutside);
    return {};
  }
  return canonical;
}

std::u16string HxRoadCallerName(std::u16string_view name) {
  if (name.empty() || HxPathRootLength(name) != 0 || HxUrlScheme(std::u16string(name).c_str()) != 1) return std::u16string(name);
  return HxFullPathName(name);
}

uint64_t HxRoadReadCap() {
  const int64_t mb = HxConfGetInt64(u"Road", u"MaxReadMB", 4096);
  return static_cast<uint64_t>(mb > 0 ? mb : 4096) << 20;
}

int HxRoadOpenRead(const std::string& systemPath, uint64_t maxBytes, int* refusal) {
  Refuse(refusal, kHxRoadOk);
  if (systemPath.empty()) {
    Refuse(refusal, kHxRoadEmpty);
    return -1;
  }
  // O_NONBLOCK: opening a FIFO never waits for a writer; it is refused below.
  const int fd = ::open(systemPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    Refuse(refusal, kHxRoadNotRegular);
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    Refuse(refusal, kHxRoadNotRegular);
    return -1;
  }
  if (static_cast<uint64_t>(st.st_size) > (maxBytes ? maxBytes : HxRoadReadCap())) {
    ::close(fd);
    Refuse(refusal, kHxRoadTooLarge);
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}
