#include "util/HxIniFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <sstream>
#include <vector>

#include "platform/fs/FsSafeSave.h"
#include "util/HxLog.h"
#include "util/HxWideText.h"
#include "util/HxOsPath.h"

namespace {

struct IniLine {
  std::u16string text;      // the line as stored
  std::u16string section;   // set on section lines
  std::u16string key;       // set on key lines
  std::u16string value;
  enum { other, sectionLine, keyLine } kind = other;
};

// What tells one version of a file from another: its identity, size and
// times, each compared in full. A missing file has none (`exists` false).
struct FileStamp {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{}, ctime{};
  bool operator==(const FileStamp& o) const {
    return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

// A parsed version of one file. Once cached it is never changed (a write
// caches a new one), so readers use it outside every lock; only the note
// that its refusal was logged is set afterwards, once.
struct IniDoc {
  std::vector<IniLine> lines;
  bool utf16 = false;
  bool tooLarge = false;  // refused whole: read as empty, never rewritten
  std::atomic<bool> reported{false};  // the refusal was logged
  FileStamp stamp;

  IniDoc() = default;
  // The lines of another version, to be changed and written as a new one.
  IniDoc(const IniDoc& o) : lines(o.lines), utf16(o.utf16), tooLarge(o.tooLarge), stamp(o.stamp) {}
  IniDoc& operator=(const IniDoc&) = delete;
};

// A settings file is a few kilobytes; one past this is refused unread.
constexpr size_t kMaxIniBytes = size_t{4} << 20;

// The cache of parsed files: readers look a version up under the shared
// lock, a parsed or written version is put in under the exclusive one; no
// file is read or written while either is held. Writes are made one at a
// time under their own lock, so that none loses another's change.
std::shared_mutex g_cacheLock;
std::mutex g_writeLock;
std::map<std::string, std::shared_ptr<IniDoc>>& Cache() {
  static std::map<std::string, std::shared_ptr<IniDoc>> cache;
  return cache;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string Trim(const std::u16string& s) {
  size_t a = 0, b = s.size();
  while (a < b && IsBlank(s[a])) ++a;
  while (b > a && IsBlank(s[b - 1])) --b;
  return s.substr(a, b - a);
}

bool Same(const std::u16string& a, const std::u16string& b) { return HxEqualsNoCase(a, b); }

FileStamp StampOf(const struct stat& st) {
  FileStamp f;
  f.exists = true;
  f.dev = st.st_dev;
  f.ino = st.st_ino;
  f.size = st.st_size;
  f.mtime = st.st_mtim;
  f.ctime = st.st_ctim;
  return f;
}

FileStamp Stamp(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? StampOf(st) : FileStamp{};
}

bool ValidUtf8(const std::string& s) {
  std::u16string w = HxU16FromUtf8(s);
  return w.find(u'\xFFFD') == std::u16string::npos || s.find("\xEF\xBF\xBD") != std::string::npos;
}

IniLine Parse(const std::u16string& raw) {
  IniLine l;
  l.text = raw;
  std::u16string t = Trim(raw);
  if (!t.empty() && t[0] == u'[') {
    size_t close = t.find(u']');
    l.kind = IniLine::sectionLine;
    l.section = Trim(t.substr(1, close == std::u16string::npos ? std::u16string::npos : close - 1));
    return l;
  }
  size_t eq = t.find(u'=');
  if (eq != std::u16string::npos && !t.empty() && t[0] != u';') {
    l.kind = IniLine::keyLine;
    l.key = Trim(t.substr(0, eq));
    l.value = Trim(t.substr(eq + 1));
  }
  return l;
}

// The file as it is on disk now, parsed.
std::shared_ptr<IniDoc> ParseFile(const std::string& path, const FileStamp& stamp) {
  auto doc = std::make_shared<IniDoc>();
  doc->stamp = stamp;
  std::u16string text;
  if (stamp.exists) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes;
    char piece[65536];
    while (bytes.size() <= kMaxIniBytes && in.read(piece, sizeof piece).gcount() > 0)
      bytes.append(piece, static_cast<size_t>(in.gcount()));
    if (bytes.size() > kMaxIniBytes) {
      doc->tooLarge = true;
      bytes.clear();
    }
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
      doc->utf16 = true;
      for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    } else {
      if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
      if (ValidUtf8(bytes)) {
        text = HxU16FromUtf8(bytes);
      } else {
        for (unsigned char c : bytes) text += static_cast<char16_t>(c);
      }
    }
  }
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(u'\n', pos);
    if (end == std::u16string::npos) end = text.size();
    std::u16string raw = text.substr(pos, end - pos);
    if (!raw.empty() && raw.back() == u'\r') raw.pop_back();
    doc->lines.push_back(Parse(raw));
    pos = end + 1;
  }
  return doc;
}

// The cached version of the file while the file is unchanged; otherwise the
// file is parsed again (outside the locks: readers of other files, and of
// this one's cached version, go on meanwhile) and its new version cached.
// A version parsed by two readers at once is parsed twice, and either is
// kept: both hold what the file held at their stamp.
std::shared_ptr<IniDoc> Load(const std::string& path, const std::optional<FileStamp>& known) {
  const FileStamp stamp = known ? *known : Stamp(path);
  {
    std::shared_lock<std::shared_mutex> lock(g_cacheLock);
    const auto it = Cache().find(path);
    if (it != Cache().end() && it->second->stamp == stamp) return it->second;
  }
  auto doc = ParseFile(path, stamp);
  std::unique_lock<std::shared_mutex> lock(g_cacheLock);
  std::shared_ptr<IniDoc>& cached = Cache()[path];
  if (cached && cached->stamp == stamp) return cached;
  cached = doc;
  return doc;
}

// Caches a version just written.
void Keep(const std::string& path, std::shared_ptr<IniDoc> doc) {
  std::unique_lock<std::shared_mutex> lock(g_cacheLock);
  Cache()[path] = std::move(doc);
}

bool Save(const std::string& path, IniDoc& doc) {
  std::u16string text;
  for (const IniLine& l : doc.lines) text += l.text + u"\r\n";
  std::string bytes;
  if (doc.utf16) {
    bytes = "\xFF\xFE";
    for (char16_t c : text) {
      bytes += static_cast<char>(c & 0xFF);
      bytes += static_cast<char>(c >> 8);
    }
  } else {
    bytes = HxUtf8FromU16(text);
  }
  // A new settings file is readable by all (0644); an old one keeps its mode.
  bool ok = FsSaveFile(path, bytes, FsSaveOptions{true, 0644});
  doc.stamp = Stamp(path);
  return ok;
}

std::u16string Unquote(const std::u16string& v) {
  if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front()) return v.substr(1, v.size() - 2);
  return v;
}

// The parsed file, and whether its refusal is to be logged (once per
// version of the file, by whichever caller notes it first). `known`: the
// file's stamp when the caller has just taken it.
std::shared_ptr<IniDoc> LoadNoting(const std::string& path, bool& report,
                                   const std::optional<FileStamp>& known = std::nullopt) {
  auto doc = Load(path, known);
  report = doc->tooLarge && !doc->reported.exchange(true);
  return doc;
}

void ReportTooLarge(const std::string& path, bool report) {
  if (report)
    HxLogPrintNarrow("Settings file %s is larger than %zu bytes: ignored", HxLogEscape(path).c_str(), kMaxIniBytes);
}

// ---- the system path of a settings file ----------------------------------------------------
// Settings are read on every document load. A file that exists as written
// costs one lstat to find; a missing one (no settings file beside the module
// is common) would have its folders listed by the case-insensitive lookup on
// every read. Its lookup is kept while the folder that holds the result has
// not changed (no entry added, removed or renamed since): a rename of a folder
// above it shows as that folder missing, and the lookup runs again. A folder
// changed in the last seconds is not trusted to show the next change (file
// times may be coarser than the changes), so its lookups are not kept yet.

// A folder's identity and the last change of its entries.
struct FolderState {
  dev_t dev = 0;
  ino_t ino = 0;
  timespec mtime{}, ctime{};
  off_t size = 0;
  bool operator==(const FolderState& o) const {
    return dev == o.dev && ino == o.ino && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
           ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec && size == o.size;
  }
};

// The state of the folder that holds `path`; false when it cannot be had.
bool ReadFolderState(const std::string& path, FolderState& out) {
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0) return false;
  out.dev = st.st_dev;
  out.ino = st.st_ino;
  out.mtime = st.st_mtim;
  out.ctime = st.st_ctim;
  out.size = st.st_size;
  return true;
}

struct LookedUp {
  std::string path;
  FolderState folder;
};

constexpr size_t kMaxLookUps = 64;  // a process reads a few settings files
constexpr time_t kSettledSeconds = 2;  // coarser than any file time of a folder
std::shared_mutex g_lookupLock;
std::map<std::string, LookedUp>& LookUps() {  // by the path as written
  static std::map<std::string, LookedUp> lookUps;
  return lookUps;
}

// HxOsPath of a settings file, with the lookup of a missing one kept. A file
// found as written (not through a link) gives its stamp from the one lstat
// that found it.
std::string IniOsPath(const std::u16string& file, std::optional<FileStamp>* stamp = nullptr) {
  const std::string written = HxOsPathAsWritten(file);
  struct stat st;
  if (written.empty()) return written;
  if (::lstat(written.c_str(), &st) == 0) {
    if (stamp && !S_ISLNK(st.st_mode)) *stamp = StampOf(st);
    return written;
  }
  {
    std::shared_lock<std::shared_mutex> lock(g_lookupLock);
    const auto it = LookUps().find(written);
    FolderState now;
    if (it != LookUps().end() && ReadFolderState(it->second.path, now) && now == it->second.folder)
      return it->second.path;
  }
  // The folder's state is taken between two lookups: a change before it shows
  // as two different answers (then nothing is kept), one after it as a
  // changed state on the next read.
  const std::string path = HxOsPath(file);
  FolderState before;
  if (path.empty() || !ReadFolderState(path, before) || HxOsPath(file) != path) return path;
  timespec now{};
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0 || now.tv_sec - before.mtime.tv_sec <= kSettledSeconds) return path;
  std::unique_lock<std::shared_mutex> lock(g_lookupLock);
  if (LookUps().size() >= kMaxLookUps) LookUps().clear();
  LookUps()[written] = LookedUp{path, before};
  return path;
}

}  // namespace

std::optional<std::u16string> HxIniRead(const std::u16string& file, const std::u16string& section,
                                        const std::u16string& key) {
  std::optional<FileStamp> stamp;
  std::string path = IniOsPath(file, &stamp);
  if (path.empty()) return std::nullopt;
  bool report = false;
  std::optional<std::u16string> found;
  // Pictures drawn side by side read settings all the time: they share the
  // cached version, and wait only while a changed file is put in its place.
  const std::shared_ptr<const IniDoc> doc = LoadNoting(path, report, stamp);
  const std::u16string want = Trim(section), wantKey = Trim(key);
  bool in = false;
  for (const IniLine& l : doc->lines) {
    if (l.kind == IniLine::sectionLine) {
      in = Same(l.section, want);
    } else if (in && l.kind == IniLine::keyLine && Same(l.key, wantKey)) {
      found = Unquote(l.value);
      break;
    }
  }
  ReportTooLarge(path, report);
  return found;
}

namespace {

// Calls `each(line)` for every key line of the section (of each of its
// headers, in the order of the file).
template <class Each>
void ForEachKeyLine(const std::u16string& file, const std::u16string& section, Each each) {
  std::optional<FileStamp> stamp;
  std::string path = IniOsPath(file, &stamp);
  if (path.empty()) return;
  bool report = false;
  const std::shared_ptr<const IniDoc> doc = LoadNoting(path, report, stamp);
  const std::u16string want = Trim(section);
  bool in = false;
  for (const IniLine& l : doc->lines) {
    if (l.kind == IniLine::sectionLine) in = Same(l.section, want);
    else if (in && l.kind == IniLine::keyLine) each(l);
  }
  ReportTooLarge(path, report);
}

}  // namespace

std::vector<std::pair<std::u16string, std::u16string>> HxIniReadValues(const std::u16string& file,
                                                                       const std::u16string& section) {
  std::vector<std::pair<std::u16string, std::u16string>> out;
  ForEachKeyLine(file, section, [&out](const IniLine& l) { out.emplace_back(l.key, Unquote(l.value)); });
  return out;
}

std::u16string HxIniReadSection(const std::u16string& file, const std::u16string& section) {
  std::u16string out;
  ForEachKeyLine(file, section, [&out](const IniLine& l) { out += l.key + u"=" + l.value + u"\r\n"; });
  return out;
}

int HxIniWrite(const std::u16string& file, const std::u16string& section, const std::u16string& key,
               const std::u16string* value) {
  std::string path = IniOsPath(file);
  if (path.empty()) return 0;
  std::unique_lock<std::mutex> lock(g_writeLock);
  bool report = false;
  const auto loaded = LoadNoting(path, report);
  if (loaded->tooLarge) {  // rewriting it would lose what it holds
    lock.unlock();
    ReportTooLarge(path, report);
    return 0;
  }
  auto doc = std::make_shared<IniDoc>(*loaded);
  std::u16string want = Trim(section), wantKey = Trim(key);
  std::u16string line = wantKey + u"=" + (value ? *value : u"");
  int sectionAt = -1, insertAt = -1;
  bool in = false;
  for (size_t i = 0; i < doc->lines.size(); ++i) {
    IniLine& l = doc->lines[i];
    if (l.kind == IniLine::sectionLine) {
      in = Same(l.section, want);
      if (in && sectionAt < 0) sectionAt = static_cast<int>(i);
    } else if (in) {
      if (l.kind == IniLine::keyLine && Same(l.key, wantKey)) {
        if (value) doc->lines[i] = Parse(line);
        else doc->lines.erase(doc->lines.begin() + static_cast<long>(i));
        bool ok = Save(path, *doc);
        Keep(path, doc);
        return ok ? 1 : 0;
      }
      if (l.kind == IniLine::keyLine) insertAt = static_cast<int>(i) + 1;
    }
  }
  if (!value) return 1;
  if (sectionAt < 0) {
    doc->lines.push_back(Parse(u"[" + want + u"]"));
    doc->lines.push_back(Parse(line));
  } else {
    if (insertAt < 0) insertAt = sectionAt + 1;
    doc->lines.insert(doc->lines.begin() + insertAt, Parse(line));
  }
  bool ok = Save(path, *doc);
  Keep(path, doc);
  return ok ? 1 : 0;
}
