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
#include "util/HxPageScope.h"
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
  // Why the bytes may not be what the file holds: it could not be read, or
  // it changed while it was read. Empty: read as it stood.
  std::string unread;
  bool lineEnded = true;  // the last line ends with a line end (or there is none)
  // Tells this version from every other version of every file; never 0.
  const uint64_t version = NextVersion();

  IniDoc() = default;
  // The lines of another version, to be changed and written as a new one.
  IniDoc(const IniDoc& o) : lines(o.lines), utf16(o.utf16), tooLarge(o.tooLarge), stamp(o.stamp) {}
  IniDoc& operator=(const IniDoc&) = delete;

private:
  static uint64_t NextVersion() {
    static std::atomic<uint64_t> versions{0};
    return versions.fetch_add(1, std::memory_order_relaxed) + 1;
  }
};

// A settings file is a few kilobytes; one past this is refused unread.
constexpr size_t kMaxIniBytes = size_t{4} << 20;

// One file as the process reads it: the version in use, and the stamp of
// the file when it was last judged (the version's own, or that of a version
// refused, which is not judged again until the file changes once more).
struct IniEntry {
  std::shared_ptr<IniDoc> doc;
  FileStamp judged;
  std::optional<FileStamp> noted;  // the last version whose refusal was noted
  std::shared_ptr<IniDoc> young;  // the last version refused while young, judged again unparsed
  // The last version taken from the disk: the sections a new version is to
  // keep are its own (those the process added by its writes are not).
  std::shared_ptr<IniDoc> read;
  // Sections this process has written keys into (the start counter's
  // [App]): a file without them is an administrator's own, not one cut short.
  std::vector<std::u16string> written;
  // Versions this process has written and put in: a reader that began
  // before one of them parsed what may be an older file, and change times
  // within one clock tick cannot tell which is newer.
  uint64_t writes = 0;
};

// The cache of parsed files: readers look a version up under the shared
// lock, a parsed or written version is put in under the exclusive one; no
// file is read or written while either is held. Writes are made one at a
// time under their own lock, so that none loses another's change.
std::shared_mutex g_cacheLock;
std::mutex g_writeLock;
std::map<std::string, IniEntry>& Cache() {
  static std::map<std::string, IniEntry> cache;
  return cache;
}

// Where the notes on settings files go; null: the library's log.
std::atomic<HxIniNoteSink> g_noteSink{nullptr};

void Note(const std::string& line) {
  if (HxIniNoteSink sink = g_noteSink.load()) sink(line);
  else HxLogPrintNarrow("%s", line.c_str());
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

// The file as it is on disk now, parsed. A file whose stamp after the read
// is not the one taken before it changed meanwhile (`unread` says so).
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
    if (!in.is_open() || in.bad()) doc->unread = "cannot be read";
    else if (!(Stamp(path) == stamp)) doc->unread = "changed while it was read";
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
  doc->lineEnded = text.empty() || text.back() == u'\n';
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

// ---- a settings file is a snapshot ---------------------------------------------------------
// The first version read of a file is taken as it is. A later version
// replaces it only when it is whole: readable, not changing while read, not
// empty and within the size limit. A version that lacks its final line end
// or a section with keys of the version last read (as a file cut short while
// it is written does) is taken only once nothing has changed the file for
// kWriterPause; until then the version in use serves. A version refused
// leaves the one in use serving, and says why once. An operator's reload
// (HxIniReload) takes at once a version that is whole, cut short or not.

// Longer than a writer pauses between two writes of one file (the project
// cache waits as long for a project file).
constexpr int64_t kWriterPauseNs = 1500000000;

// The file was changed within kWriterPause (its change time, which no
// writer can set back).
bool Young(const FileStamp& stamp) {
  timespec now{};
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
  const int64_t age = (static_cast<int64_t>(now.tv_sec) - stamp.ctime.tv_sec) * 1000000000 + (now.tv_nsec - stamp.ctime.tv_nsec);
  return age < kWriterPauseNs;
}

size_t KeyCount(const IniDoc& doc) {
  size_t n = 0;
  for (const IniLine& l : doc.lines) n += l.kind == IniLine::keyLine;
  return n;
}

size_t SectionCount(const IniDoc& doc) {
  size_t n = 0;
  for (const IniLine& l : doc.lines) n += l.kind == IniLine::sectionLine;
  return n;
}

// The first section with keys of `held` that `doc` does not have, other than
// the sections of `written`; empty: none.
std::u16string DroppedSection(const IniDoc& held, const IniDoc& doc, const std::vector<std::u16string>& written) {
  std::vector<std::u16string> have = written;
  for (const IniLine& l : doc.lines)
    if (l.kind == IniLine::sectionLine) have.push_back(l.section);
  const std::u16string* section = nullptr;
  for (const IniLine& l : held.lines) {
    if (l.kind == IniLine::sectionLine) section = &l.section;
    if (l.kind != IniLine::keyLine || !section) continue;
    bool found = false;
    for (const std::u16string& h : have) found = found || Same(h, *section);
    if (!found) return *section;
  }
  return {};
}

// Why `doc` may not replace the version in use (empty when it may), `held`
// the last version read from the disk (null: none); `whileYoung`: only while
// the file is still young.
std::string Refusal(const IniDoc* held, const IniDoc& doc, const std::vector<std::u16string>& written,
                    bool& whileYoung) {
  whileYoung = false;
  if (!doc.stamp.exists) return "is missing";
  if (!doc.unread.empty()) return doc.unread;
  if (doc.tooLarge) return "is larger than " + std::to_string(kMaxIniBytes) + " bytes";
  if (KeyCount(doc) == 0 && SectionCount(doc) == 0) return "is empty";
  whileYoung = true;
  if (!doc.lineEnded) return "does not end with a line end and was written just now (taken once quiet for 1.5 s)";
  const std::u16string dropped = held ? DroppedSection(*held, doc, written) : std::u16string();
  if (!dropped.empty())
    return "has no section [" + HxUtf8FromU16(dropped) +
           "] of the settings in use and was written just now (taken once quiet for 1.5 s)";
  return {};
}

void NoteTaken(const std::string& path, const IniDoc& doc, const char* why) {
  Note("Settings file " + HxLogEscape(path) + " read again (" + why + "): " + std::to_string(SectionCount(doc)) +
       " sections, " + std::to_string(KeyCount(doc)) + " keys");
}

void NoteRefused(const std::string& path, const std::string& reason) {
  Note("Settings file " + HxLogEscape(path) + " " + reason + ": the settings in use are kept");
}

bool OlderThan(const FileStamp& a, const FileStamp& b) {
  if (!a.exists || !b.exists) return false;
  return a.ctime.tv_sec != b.ctime.tv_sec ? a.ctime.tv_sec < b.ctime.tv_sec : a.ctime.tv_nsec < b.ctime.tv_nsec;
}

// What a read of the file takes: the version in use, and whether it is the
// one on disk now (false: the file on disk was refused).
struct Loaded {
  std::shared_ptr<IniDoc> doc;
  bool current = true;
  bool taken = false;  // a new version replaced the one in use
};

// Judges a freshly parsed version against the entry's, under the exclusive
// lock: `refusal` is the reason to note (outside the lock), `taken` whether
// it replaced the version in use.
Loaded Judge(IniEntry& entry, const std::shared_ptr<IniDoc>& doc, bool operatorAsked, std::string& refusal,
             bool& taken) {
  if (!entry.doc) {  // the first read: the file as it is
    entry.doc = doc;
    entry.read = doc;
    entry.judged = doc->stamp;
    return {doc, true};
  }
  // A reader that took the file's stamp before a write of this process and
  // parsed the version before it does not put that older version back.
  if (OlderThan(doc->stamp, entry.doc->stamp)) return {entry.doc, false};
  bool whileYoung = false;
  std::string reason = Refusal(entry.read.get(), *doc, entry.written, whileYoung);
  if (whileYoung && (operatorAsked || !Young(doc->stamp))) reason.clear();
  if (!reason.empty()) {
    // A version refused while young is judged again by the next read.
    if (whileYoung) entry.young = doc;
    else entry.judged = doc->stamp;
    if (operatorAsked || !entry.noted || !(*entry.noted == doc->stamp)) refusal = reason;
    entry.noted = doc->stamp;
    return {entry.doc, false};
  }
  entry.doc = doc;
  entry.read = doc;
  entry.judged = doc->stamp;
  entry.young.reset();
  taken = true;
  return {doc, true};
}

// The version in use while the file is as last judged; otherwise the file
// is parsed again (outside the locks: readers of other files, and of this
// one's version in use, go on meanwhile) and judged. A version parsed by two
// readers at once is judged once: the second finds it judged.
Loaded Load(const std::string& path, const std::optional<FileStamp>& known, bool operatorAsked = false) {
  uint64_t writesBefore = 0;
  {
    std::shared_lock<std::shared_mutex> lock(g_cacheLock);
    const auto it = Cache().find(path);
    if (it != Cache().end()) writesBefore = it->second.writes;
  }
  const FileStamp stamp = known ? *known : Stamp(path);
  std::shared_ptr<IniDoc> doc;
  if (!operatorAsked) {
    std::shared_lock<std::shared_mutex> lock(g_cacheLock);
    const auto it = Cache().find(path);
    if (it != Cache().end() && it->second.doc && it->second.judged == stamp)
      return {it->second.doc, it->second.doc->stamp == stamp};
    if (it != Cache().end() && it->second.young && it->second.young->stamp == stamp) doc = it->second.young;
  }
  if (!doc) doc = ParseFile(path, stamp);
  std::string refusal;
  bool taken = false;
  Loaded loaded;
  {
    std::unique_lock<std::shared_mutex> lock(g_cacheLock);
    IniEntry& entry = Cache()[path];
    if (!operatorAsked && entry.doc && entry.judged == stamp) return {entry.doc, entry.doc->stamp == stamp};
    // A write of this process came in while this version was parsed: the
    // written one stays, and the next read judges the file as it is then.
    if (!operatorAsked && entry.doc && entry.writes != writesBefore) return {entry.doc, true};
    loaded = Judge(entry, doc, operatorAsked, refusal, taken);
  }
  if (!refusal.empty()) NoteRefused(path, refusal);
  if (taken) NoteTaken(path, *doc, operatorAsked ? "on request" : "changed");
  loaded.taken = taken;
  return loaded;
}

// Caches a version just written, a key of `section` changed in it.
void Keep(const std::string& path, std::shared_ptr<IniDoc> doc, const std::u16string& section) {
  std::unique_lock<std::shared_mutex> lock(g_cacheLock);
  IniEntry& entry = Cache()[path];
  bool known = false;
  for (const std::u16string& w : entry.written) known = known || Same(w, section);
  if (!known) entry.written.push_back(section);
  entry.judged = doc->stamp;
  entry.doc = std::move(doc);
  ++entry.writes;
}

// The bytes a version is written as.
std::string Bytes(const IniDoc& doc) {
  std::u16string text;
  for (const IniLine& l : doc.lines) text += l.text + u"\r\n";
  if (!doc.utf16) return HxUtf8FromU16(text);
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

bool Save(const std::string& path, IniDoc& doc) {
  // A new settings file is readable by all (0644); an old one keeps its mode.
  bool ok = FsSaveFile(path, Bytes(doc), FsSaveOptions{true, 0644});
  doc.stamp = Stamp(path);
  return ok;
}

// A value changed for one of the same length (the start counter going from
// 610 to 611) in a file that holds what `old` is written as: the changed
// bytes are written where they stand (FsChangeInPlace), which gives the file
// the whole rewrite gives, byte for byte, without a new file, its sync, the
// rename and the folder's sync. False: the file is to be rewritten whole.
bool SaveInPlace(const std::string& path, const IniDoc& old, IniDoc& doc) {
  const std::string before = Bytes(old), after = Bytes(doc);
  if (!old.stamp.exists || before.size() != after.size() || before == after) return false;
  size_t first = 0, last = after.size() - 1;
  while (before[first] == after[first]) ++first;
  while (before[last] == after[last]) --last;
  struct stat st;
  if (!FsChangeInPlace(path, before, first, std::string_view(after).substr(first, last - first + 1), &st)) return false;
  doc.stamp = StampOf(st);
  return true;
}

std::u16string Unquote(const std::u16string& v) {
  if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front()) return v.substr(1, v.size() - 2);
  return v;
}

// The parsed file, and whether its refusal is to be logged (once per
// version of the file, by whichever caller notes it first). `known`: the
// file's stamp when the caller has just taken it.
Loaded LoadNoting(const std::string& path, bool& report, const std::optional<FileStamp>& known = std::nullopt) {
  Loaded loaded = Load(path, known);
  report = loaded.doc->tooLarge && !loaded.doc->reported.exchange(true);
  return loaded;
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

// The system path each name last led to where a file was (found in another
// case than written): a file removed from there is still that file, and its
// version in use stays, as for a file found as written.
std::map<std::string, std::string>& LastFound() {  // under g_lookupLock
  static std::map<std::string, std::string> found;
  return found;
}

// `path`, the lookup of `written`, or where a file was last found for it when
// nothing is at `path`.
std::string Remembered(const std::string& written, const std::string& path) {
  struct stat st;
  const bool there = !path.empty() && ::lstat(path.c_str(), &st) == 0;
  std::unique_lock<std::shared_mutex> lock(g_lookupLock);
  if (there) {
    if (path != written) {
      if (LastFound().size() >= kMaxLookUps) LastFound().clear();
      LastFound()[written] = path;
    }
    return path;
  }
  const auto it = LastFound().find(written);
  return it != LastFound().end() ? it->second : path;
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
    if (it != LookUps().end() && ReadFolderState(it->second.path, now) && now == it->second.folder) {
      const std::string kept = it->second.path;
      lock.unlock();
      return Remembered(written, kept);
    }
  }
  // The folder's state is taken between two lookups: a change before it shows
  // as two different answers (then nothing is kept), one after it as a
  // changed state on the next read.
  const std::string path = HxOsPath(file);
  FolderState before;
  if (path.empty() || !ReadFolderState(path, before) || HxOsPath(file) != path) return Remembered(written, path);
  timespec now{};
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0 || now.tv_sec - before.mtime.tv_sec <= kSettledSeconds)
    return Remembered(written, path);
  {
    std::unique_lock<std::shared_mutex> lock(g_lookupLock);
    if (LookUps().size() >= kMaxLookUps) LookUps().clear();
    LookUps()[written] = LookedUp{path, before};
  }
  return Remembered(written, path);
}

// ---- one look at the file per page -------------------------------------------------------
// A page reads its settings a few hundred times. On the page's thread the
// first read of a file looks at it (finds its path, takes its stamp), and the
// page's later reads take the version that read found: a file changed while
// a page runs is seen by the next page, and what the page's thread writes is
// seen at once. Reads outside a page (a caller that is no page host, the
// other threads of the process) look at the file every time.

struct PageLook {
  uint64_t page = 0;
  std::u16string file;  // as the caller names it
  std::string path;
  std::shared_ptr<IniDoc> doc;
};

constexpr size_t kMaxPageLooks = 8;  // a page reads one or two settings files
thread_local std::vector<PageLook> t_pageLooks;  // all of one page

PageLook* FindPageLook(const std::u16string& file, uint64_t page) {
  if (!t_pageLooks.empty() && t_pageLooks.front().page != page) t_pageLooks.clear();
  for (PageLook& look : t_pageLooks)
    if (look.file == file) return &look;
  return nullptr;
}

// The parsed file a read takes, and its system path; null when the name
// gives no path. `report`: as LoadNoting.
std::shared_ptr<const IniDoc> LoadForRead(const std::u16string& file, std::string& path, bool& report) {
  const HxPageScope* page = HxPageScope::Current();
  if (page) {
    if (const PageLook* look = FindPageLook(file, page->serial)) {
      path = look->path;
      return look->doc;
    }
  }
  std::optional<FileStamp> stamp;
  path = IniOsPath(file, &stamp);
  if (path.empty()) return nullptr;
  std::shared_ptr<IniDoc> doc = LoadNoting(path, report, stamp).doc;
  if (page && t_pageLooks.size() < kMaxPageLooks) t_pageLooks.push_back(PageLook{page->serial, file, path, doc});
  return doc;
}

// A version this thread has just written is the one its page reads on.
void KeepForPage(const std::string& path, const std::shared_ptr<IniDoc>& doc) {
  for (PageLook& look : t_pageLooks)
    if (look.path == path) look.doc = doc;
}

}  // namespace

std::optional<std::u16string> HxIniRead(const std::u16string& file, const std::u16string& section,
                                        const std::u16string& key) {
  std::string path;
  bool report = false;
  // Pictures drawn side by side read settings all the time: they share the
  // cached version, and wait only while a changed file is put in its place.
  const std::shared_ptr<const IniDoc> doc = LoadForRead(file, path, report);
  if (!doc) return std::nullopt;
  std::optional<std::u16string> found;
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
  std::string path;
  bool report = false;
  const std::shared_ptr<const IniDoc> doc = LoadForRead(file, path, report);
  if (!doc) return;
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

namespace {

// Writes the new version over `old` and caches it; a version that could not be written
// is not cached (the file, and so its readers, keep the old one). 1 on success.
int SaveAndKeep(const std::string& path, const IniDoc& old, const std::shared_ptr<IniDoc>& doc,
                const std::u16string& section) {
  if (!SaveInPlace(path, old, *doc) && !Save(path, *doc)) return 0;
  Keep(path, doc, section);
  KeepForPage(path, doc);
  return 1;
}

}  // namespace

void HxIniSetNoteSink(HxIniNoteSink sink) { g_noteSink.store(sink); }

int HxIniReload(const std::u16string& file) {
  const std::string path = IniOsPath(file);
  if (path.empty()) return 0;
  const std::lock_guard<std::mutex> lock(g_writeLock);  // not between a write's read and its save
  const Loaded loaded = Load(path, std::nullopt, true);
  for (PageLook& look : t_pageLooks)
    if (look.path == path) look.doc = loaded.doc;
  return loaded.current ? 1 : 0;
}

void HxIniForget(const std::u16string& file) {
  const std::string written = HxOsPathAsWritten(file);
  if (written.empty()) return;
  std::string found;
  {
    std::unique_lock<std::shared_mutex> lock(g_lookupLock);
    const auto it = LastFound().find(written);
    if (it != LastFound().end()) {
      found = it->second;
      LastFound().erase(it);
    }
  }
  const std::lock_guard<std::mutex> writes(g_writeLock);
  std::unique_lock<std::shared_mutex> lock(g_cacheLock);
  Cache().erase(written);
  if (!found.empty()) Cache().erase(found);
}

uint64_t HxIniVersion(const std::u16string& file) {
  std::string path;
  bool report = false;
  const std::shared_ptr<const IniDoc> doc = LoadForRead(file, path, report);
  ReportTooLarge(path, report);
  return doc ? doc->version : 0;
}

int HxIniWrite(const std::u16string& file, const std::u16string& section, const std::u16string& key,
               const std::u16string* value) {
  std::string path = IniOsPath(file);
  if (path.empty()) return 0;
  std::unique_lock<std::mutex> lock(g_writeLock);
  bool report = false;
  const Loaded held = LoadNoting(path, report);
  const std::shared_ptr<IniDoc>& loaded = held.doc;
  if (loaded->tooLarge) {  // rewriting it would lose what it holds
    lock.unlock();
    ReportTooLarge(path, report);
    return 0;
  }
  if (!held.current) {  // what is on disk was refused: neither it nor the version in use is written over it
    lock.unlock();
    Note("Settings file " + HxLogEscape(path) + " was not written (" + HxUtf8FromU16(Trim(section)) + " " +
         HxUtf8FromU16(Trim(key)) + "): the file on disk is not the version in use");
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
        return SaveAndKeep(path, *loaded, doc, want);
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
  return SaveAndKeep(path, *loaded, doc, want);
}
