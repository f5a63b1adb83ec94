#include "util/HxZipExtract.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "platform/win/WinFileView.h"
#include "util/HxConf.h"
#include "util/HxEncoding.h"
#include "util/HxFileBase.h"
#include "util/HxFileTemp.h"
#include "util/HxFormat.h"
#include "util/HxOsPath.h"
#include "util/HxPath.h"
#include "util/HxRoad.h"
#include "util/HxWideText.h"

namespace {

constexpr size_t kChunk = 64 * 1024;

unzFile Zip(void* h) { return static_cast<unzFile>(h); }

bool IsSep(char16_t c) { return c == u'/' || c == u'\\'; }

// Removes a folder tree this extractor made: files are ours alone (the
// folder is 0700), links are removed as links.
void RemoveTree(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    if (DIR* d = ::opendir(path.c_str())) {
      while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        RemoveTree(path + "/" + name);
      }
      ::closedir(d);
    }
    ::rmdir(path.c_str());
  } else {
    ::unlink(path.c_str());
  }
}

// Makes every folder along `relative` below `root` (0700); false when a
// part exists and is not a folder of its own (a link included).
bool MakeFolders(const std::string& root, const std::string& relative) {
  std::string at = root;
  size_t start = 0;
  while (start < relative.size()) {
    const size_t slash = relative.find('/', start);
    if (slash == std::string::npos) break;
    at += '/';
    at.append(relative, start, slash - start);
    start = slash + 1;
    if (::mkdir(at.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  }
  return true;
}

bool EndsWithNoCase(const std::u16string& s, std::u16string_view tail) {
  return s.size() >= tail.size() && HxEqualsNoCase(std::u16string_view(s).substr(s.size() - tail.size()), tail);
}

// The extension from the last dot of the last name, upper-cased ASCII.
std::u16string UpperExtension(const std::u16string& path) {
  size_t nameStart = 0;
  for (size_t i = 0; i < path.size(); ++i)
    if (IsSep(path[i])) nameStart = i + 1;
  const size_t dot = path.rfind(u'.');
  if (dot == std::u16string::npos || dot < nameStart) return {};
  std::u16string ext = path.substr(dot);
  for (char16_t& c : ext) c = HxToUpperAscii(c);
  return ext;
}

}  // namespace

HxZipExtract::HxZipExtract() = default;

HxZipExtract::~HxZipExtract() {
  Close();
  if (!m_bDeleteFiles) return;
  // Last first: files before the folders that hold them.
  for (auto it = m_arrRecorded.rbegin(); it != m_arrRecorded.rend(); ++it) {
    std::string os = HxOsPathAsWritten(*it);
    while (os.size() > 1 && os.back() == '/') os.pop_back();
    struct stat st {};
    if (::lstat(os.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) ::rmdir(os.c_str());
    else ::unlink(os.c_str());
  }
  if (!m_folder.empty()) RemoveTree(HxOsPathAsWritten(m_folder.substr(0, m_folder.size() - 1)));
}

uint64_t HxZipExtract::MemberCap(uint64_t archiveBytes) {
  int64_t mb = HxConfGetInt64(u"LayerZip", u"MaxMemberMB", kDefaultMaxMemberMB);
  if (mb <= 0 || mb > (int64_t{1} << 40)) mb = kDefaultMaxMemberMB;
  const uint64_t setting = static_cast<uint64_t>(mb) << 20;
  const uint64_t byRatio =
      archiveBytes > UINT64_MAX / kMemberRatio ? UINT64_MAX : std::max(archiveBytes * kMemberRatio, kMinMemberCap);
  return std::min(setting, byRatio);
}

const std::u16string& HxZipExtract::Folder() {
  if (m_folder.empty()) {
    std::string pattern = HxOsPathAsWritten(HxTempFolder()) + "kvtzip-XXXXXX";
    if (::mkdtemp(pattern.data())) m_folder = HxU16FromUtf8(pattern) + u"/";
  }
  return m_folder;
}

std::u16string HxZipExtract::ReduceName(const std::u16string& name) {
  std::u16string s = name;
  if (s.size() >= 2 && s[1] == u':') s.erase(0, 2);
  // Every part up to and including the last ".." segment goes.
  size_t keepFrom = 0, start = 0;
  while (start <= s.size()) {
    size_t end = start;
    while (end < s.size() && !IsSep(s[end])) ++end;
    if (s.compare(start, end - start, u"..") == 0) keepFrom = end + 1;
    start = end + 1;
  }
  s = keepFrom < s.size() ? s.substr(keepFrom) : std::u16string();
  size_t lead = 0;
  while (lead < s.size() && IsSep(s[lead])) ++lead;
  s.erase(0, lead);
  // "." segments and doubled separators say nothing.
  std::u16string out;
  start = 0;
  while (start < s.size()) {
    size_t end = start;
    while (end < s.size() && !IsSep(s[end])) ++end;
    const std::u16string part = s.substr(start, end - start);
    if (!part.empty() && part != u".") {
      out += part;
      if (end < s.size()) out += u'/';
    }
    start = end + 1;
  }
  return out;
}

int HxZipExtract::Open(const std::u16string& path, const char* password) {
  Close();
  // Opened once (a road name beneath its folder, never through a link planted
  // there); minizip reads the open file by its descriptor's name.
  const std::string os = HxOsPath(path);
  const int fd = os.empty() ? -1 : HxRoadOpenName(os, O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return 0;
  const int opened = OpenHandle(fd, password);
  ::close(fd);
  return opened;
}

int HxZipExtract::OpenHandle(int fd, const char* password) {
  Close();
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return OpenOs(HxFormatA("/proc/self/fd/%d", fd), static_cast<uint64_t>(st.st_size), password);
}

int HxZipExtract::OpenOs(const std::string& os, uint64_t archiveBytes, const char* password) {
  unzFile zip = unzOpen64(os.c_str());
  if (!zip) return 0;
  m_hZip = zip;
  m_hasPassword = password != nullptr;
  m_password = password ? password : "";
  m_cap = MemberCap(archiveBytes);
  m_inflated = 0;
  unz_global_info64 info{};
  if (unzGetGlobalInfo64(zip, &info) != UNZ_OK || info.number_entry == 0 || info.number_entry > kMaxEntries ||
      unzGoToFirstFile(zip) != UNZ_OK) {
    Close();
    return 0;
  }
  do {
    if (m_entries.size() >= static_cast<size_t>(kMaxEntries)) break;
    char raw[1024] = {};
    unz_file_info64 fi{};
    if (unzGetCurrentFileInfo64(zip, &fi, raw, sizeof raw - 1, nullptr, 0, nullptr, 0) != UNZ_OK) {
      Close();
      return 0;
    }
    Entry e;
    e.raw = raw;
    e.reduced = ReduceName(HxUtf8DecodeString(e.raw));
    e.folder = !e.raw.empty() && (e.raw.back() == '/' || e.raw.back() == '\\');
    // Made on a system that stores modes: the top half of the external
    // attributes holds it.
    const unsigned system = static_cast<unsigned>(fi.version >> 8);
    const unsigned mode = static_cast<unsigned>(fi.external_fa >> 16);
    e.link = (system == 3 || system == 19) && (mode & S_IFMT) == S_IFLNK;
    m_entries.push_back(std::move(e));
  } while (unzGoToNextFile(zip) == UNZ_OK);
  return static_cast<int>(m_entries.size());
}

void HxZipExtract::Close() {
  if (m_hZip) unzClose(Zip(m_hZip));
  m_hZip = nullptr;
  m_entries.clear();
}

int HxZipExtract::ListEntries(std::vector<std::u16string>& names) {
  if (!m_hZip) return 0;
  for (const Entry& e : m_entries) names.push_back(e.reduced);
  return static_cast<int>(m_entries.size());
}

const HxZipExtract::Entry* HxZipExtract::Find(const std::u16string& name, size_t& index) const {
  const std::u16string want = ReduceName(name);
  for (size_t i = 0; i < m_entries.size(); ++i)
    if (HxEqualsNoCase(m_entries[i].reduced, want) || HxEqualsNoCase(HxUtf8DecodeString(m_entries[i].raw), name)) {
      index = i;
      return &m_entries[i];
    }
  return nullptr;
}

std::u16string HxZipExtract::StoredName(const std::u16string& name) const {
  size_t index = 0;
  const Entry* e = Find(name, index);
  return e ? HxUtf8DecodeString(e->raw) : std::u16string();
}

bool HxZipExtract::GoTo(size_t index) {
  unzFile zip = Zip(m_hZip);
  if (unzGoToFirstFile(zip) != UNZ_OK) return false;
  for (size_t i = 0; i < index; ++i)
    if (unzGoToNextFile(zip) != UNZ_OK) return false;
  return true;
}

// Inflates the entry into the file, counting every byte against the
// archive's cap; a file left incomplete is removed.
bool HxZipExtract::InflateTo(size_t index, const std::string& target, bool exclusive) {
  if (!m_hZip || index >= m_entries.size() || m_entries[index].link || !GoTo(index)) return false;
  unzFile zip = Zip(m_hZip);
  const int opened = m_hasPassword ? unzOpenCurrentFilePassword(zip, m_password.c_str()) : unzOpenCurrentFile(zip);
  if (opened != UNZ_OK) return false;
  const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (exclusive ? O_EXCL : 0);
  // A road name beneath its folder; the extractor's own folder as it is.
  const int fd = HxRoadOpenName(target, flags, 0600);
  bool ok = fd >= 0;
  // An earlier member extracted under this name may still be shown through
  // views: they are copied out before the file is cut.
  if (ok && !exclusive) {
    WinFileViewsDetach(fd);
    ok = ::ftruncate(fd, 0) == 0;
  }
  std::vector<char> buffer(kChunk);
  while (ok) {
    const int n = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
    if (n == 0) break;
    if (n < 0) {
      ok = false;
      break;
    }
    m_inflated += static_cast<uint64_t>(n);
    if (m_inflated > m_cap) {
      ok = false;
      break;
    }
    ok = ::write(fd, buffer.data(), static_cast<size_t>(n)) == n;
  }
  // A checksum that does not match fails here.
  if (unzCloseCurrentFile(zip) != UNZ_OK) ok = false;
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  if (!ok && fd >= 0) ::unlink(target.c_str());
  return ok;
}

int HxZipExtract::ExtractEntry(const std::u16string& name, std::u16string& outPath) {
  size_t index = 0;
  return m_hZip && Find(name, index) ? ExtractAt(index, outPath) : 0;
}

int HxZipExtract::ExtractAt(size_t index, std::u16string& outPath) {
  const Entry* e = m_hZip && index < m_entries.size() ? &m_entries[index] : nullptr;
  if (!e || e->link || e->reduced.empty() || Folder().empty()) return 0;
  const std::string root = HxOsPathAsWritten(m_folder.substr(0, m_folder.size() - 1));
  std::u16string relative = e->reduced;
  while (!relative.empty() && relative.back() == u'/') relative.pop_back();
  if (!MakeFolders(root, HxUtf8EncodeString(relative))) return 0;
  std::u16string path = m_folder + relative;
  if (e->folder) {
    const std::string os = HxOsPathAsWritten(path);
    if (::mkdir(os.c_str(), 0700) != 0 && errno != EEXIST) return 0;
    m_arrRecorded.push_back(path + u"/");
    outPath = path;
    return 1;
  }
  // A free name: roads.nav, roads-1.nav, roads-2.nav...
  HxPathParts parts(path.c_str());
  const std::u16string drive = parts.Drive(), folder = parts.Folder(), stem = parts.Name(), ext = parts.Extension();
  for (int n = 1; n < 10000; ++n) {
    struct stat st {};
    if (::lstat(HxOsPathAsWritten(path).c_str(), &st) != 0) break;
    path = HxFormat(u"%s%s%s-%d%s", drive.c_str(), folder.c_str(), stem.c_str(), n, ext.c_str());
  }
  if (!InflateTo(index, HxOsPathAsWritten(path), true)) return 0;
  m_arrRecorded.push_back(path);
  outPath = path;
  return 1;
}

int HxZipExtract::ExtractEntryTo(const std::u16string& name, const std::u16string& target) {
  size_t index = 0;
  const Entry* e = m_hZip ? Find(name, index) : nullptr;
  if (!e || e->folder || e->link) return 0;
  const std::string os = HxOsPath(target);
  return !os.empty() && InflateTo(index, os, false) ? 1 : 0;
}

int HxZipExtract::ExtractAllEntries(std::vector<std::u16string>& out, int depth) {
  if (!m_hZip) return 0;
  depth = std::min(depth, kMaxNesting);
  const std::vector<Entry> entries = m_entries;
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    std::u16string path;
    if (e.reduced.empty()) continue;
    // By position: an archive may hold one name twice.
    if (!ExtractAt(i, path)) return 0;
    out.push_back(path);
    if (depth > 0 && !e.folder && EndsWithNoCase(path, u".zip")) {
      // The nested archive's files live in this extractor's folder and go
      // with it: the listed paths stay usable.
      HxZipExtract nested;
      if (nested.Open(path) > 0) {
        nested.m_folder = m_folder + HxFormat(u"%s.d/", HxPathParts(path.c_str()).Name());
        const std::string os = HxOsPathAsWritten(nested.m_folder.substr(0, nested.m_folder.size() - 1));
        if (::mkdir(os.c_str(), 0700) == 0) {
          std::vector<std::u16string> inner;
          nested.ExtractAllEntries(inner, depth - 1);
          out.insert(out.end(), inner.begin(), inner.end());
          m_arrRecorded.insert(m_arrRecorded.end(), nested.m_arrRecorded.begin(), nested.m_arrRecorded.end());
          m_arrRecorded.push_back(nested.m_folder);
        }
        nested.m_bDeleteFiles = 0;
        nested.m_folder.clear();
      }
    }
  }
  return 1;
}

bool HxIsPackedPath(const std::u16string& path) {
  const std::u16string ext = UpperExtension(path);
  return (ext.size() > 3 && ext.compare(ext.size() - 2, 2, u"ZZ") == 0) || ext == u".ATAV";
}

std::unique_ptr<CFile> OpenZZFile(HxZipExtract& extractor, const std::u16string& path, const char* password) {
  if (extractor.Open(path, password) <= 0) return nullptr;
  std::vector<std::u16string> names;
  if (extractor.ListEntries(names) != 1 || names.size() != 1) {
    extractor.Close();
    return nullptr;
  }
  std::u16string extracted;
  if (!extractor.ExtractEntry(names[0], extracted)) {
    extractor.Close();
    return nullptr;
  }
  auto file = std::make_unique<CFile>();
  if (!file->Open(extracted.c_str(), CFile::modeRead | CFile::shareDenyNone | CFile::osNoFollow)) return nullptr;
  return file;
}

namespace {

// The source's bytes as the one member `entry` of a new archive written into
// the open file `out` (minizip writes it through the descriptor's name).
bool WriteSingleInto(int out, const std::u16string& source, const std::string& entry) {
  // The source opened as the file layer opens a road name (beneath its folder).
  const int fd = HxRoadOpenName(HxOsPath(source), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  FILE* in = fd < 0 ? nullptr : ::fdopen(fd, "rb");
  if (!in) {
    if (fd >= 0) ::close(fd);
    return false;
  }
  zipFile zip = zipOpen64(HxRoadFdPath(out).c_str(), APPEND_STATUS_CREATE);
  bool ok = zip != nullptr;
  zip_fileinfo fi{};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  fi.tmz_date.tm_sec = static_cast<unsigned>(local.tm_sec);
  fi.tmz_date.tm_min = static_cast<unsigned>(local.tm_min);
  fi.tmz_date.tm_hour = static_cast<unsigned>(local.tm_hour);
  fi.tmz_date.tm_mday = static_cast<unsigned>(local.tm_mday);
  fi.tmz_date.tm_mon = static_cast<unsigned>(local.tm_mon);
  fi.tmz_date.tm_year = static_cast<unsigned>(local.tm_year + 1900);
  // Bit 11: the name is UTF-8.
  ok = ok && zipOpenNewFileInZip4_64(zip, entry.c_str(), &fi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                     Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr,
                                     0, 0, 1 << 11, 1) == ZIP_OK;
  std::vector<char> buffer(kChunk);
  while (ok) {
    const size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
    if (n == 0) break;
    ok = zipWriteInFileInZip(zip, buffer.data(), static_cast<unsigned>(n)) == ZIP_OK;
  }
  ok = ok && !std::ferror(in);
  if (zip) {
    if (zipCloseFileInZip(zip) != ZIP_OK) ok = false;
    if (zipClose(zip, nullptr) != ZIP_OK) ok = false;
  }
  std::fclose(in);
  return ok;
}

}  // namespace

bool HxZipWriteSingle(const std::u16string& target, const std::u16string& source, const std::string& entry) {
  // The target opened as the file layer opens a road name: beneath its
  // folder, its last name never through a link.
  const std::string os = HxOsPath(target);
  const int out = os.empty() ? -1 : HxRoadOpenName(os, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
  if (out < 0) return false;
  const bool ok = WriteSingleInto(out, source, entry);
  return ::close(out) == 0 && ok;
}

int PackZZFile(const std::u16string& source, const std::u16string& archive) {
  HxPathParts src(source.c_str());
  std::u16string entry = src.GetFileName();
  const std::u16string ext = UpperExtension(archive);
  if (ext.size() > 3 && ext.compare(ext.size() - 2, 2, u"ZZ") == 0) {
    entry = std::u16string(HxPathParts(archive.c_str()).Name()) + ext.substr(0, ext.size() - 2);
    for (char16_t& c : entry) c = HxToLowerAscii(c);
  }
  // Written beneath the archive's folder (held without following a link)
  // into a new temporary file and renamed over it there: an archive already
  // there stays whole until the new one is complete.
  const std::string target = HxOsPath(archive);
  const std::string member = HxUtf8EncodeString(entry);
  if (target.empty() || !HxRoadWriteName(target, [&](int fd) { return WriteSingleInto(fd, source, member); }))
    return 0;
  ::unlink(HxOsPath(source).c_str());
  return 1;
}
