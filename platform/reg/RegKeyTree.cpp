/*
 * Keeps a small registry as a flat list of key, name and value entries, mirrored in a text file
 * with one tab-separated line per entry. Keys have no record of their own, so a key exists only
 * while it has a value. Readers reload the list when the file's stamp has moved. Writers take the
 * in-process mutex, then the file lock, then reread, edit and save the whole list; that order
 * keeps changes made elsewhere from being overwritten.
 */
#include "platform/reg/RegKeyTree.h"

#include "platform/fs/FsSafeSave.h"
#include "platform/win/WinAsciiCase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// A surrogate without its partner is encoded as three bytes like other units, and Wide turns those
// bytes back into the same unit, so odd names survive a save and reload.
std::string Utf8(const std::u16string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The ++i
    // consumes the second half.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF)
      c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    if (c < 0x80) out += static_cast<char>(c);
    else if (c < 0x800) { out += static_cast<char>(0xC0 | (c >> 6)); out += static_cast<char>(0x80 | (c & 0x3F)); }
    else if (c < 0x10000) { out += static_cast<char>(0xE0 | (c >> 12)); out += static_cast<char>(0x80 | ((c >> 6) & 0x3F)); out += static_cast<char>(0x80 | (c & 0x3F)); }
    else { out += static_cast<char>(0xF0 | (c >> 18)); out += static_cast<char>(0x80 | ((c >> 12) & 0x3F)); out += static_cast<char>(0x80 | ((c >> 6) & 0x3F)); out += static_cast<char>(0x80 | (c & 0x3F)); }
  }
  return out;
}

std::u16string Wide(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    // A stray or cut-off sequence costs one byte and yields U+FFFD. The added (extra == 0) lets a
    // plain last byte through: E3 81 at the end needs two more bytes, has one, and becomes two
    // U+FFFD.
    if (extra < 0 || i + extra >= s.size() + (extra == 0)) { out += u'\xFFFD'; ++i; continue; }
    char32_t c = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += extra + 1;
    if (c >= 0x10000) { c -= 0x10000; out += static_cast<char16_t>(0xD800 + (c >> 10)); out += static_cast<char16_t>(0xDC00 + (c & 0x3FF)); }
    else out += static_cast<char16_t>(c);
  }
  return out;
}

// Tabs and line ends separate fields and entries in the file, so they must not appear raw in a
// field. Working on bytes is enough, because UTF-8 never uses ASCII bytes inside a longer
// sequence.
std::string Escape(const std::u16string& s) {
  std::string out;
  for (char c : Utf8(s)) {
    if (c == '\\') out += "\\\\";
    else if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

std::u16string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept as it is.
    if (s[i] == '\\' && i + 1 < s.size()) {
      char n = s[++i];
      out += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    } else {
      out += s[i];
    }
  }
  return Wide(out);
}

bool SameText(const std::u16string& a, const std::u16string& b) { return WinAsciiEqualsNoCase(a, b); }

std::u16string TrimKey(std::u16string k) {
  while (!k.empty() && k.back() == u'\\') k.pop_back();
  while (!k.empty() && k.front() == u'\\') k.erase(0, 1);
  return k;
}

// Fingerprint of the file: modification time in nanoseconds, with the size mixed in so that two
// writes within one clock tick still differ if the length changed. A file that cannot be examined
// gives -1.
long long Stamp(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec + st.st_size * 7;
}

// Creates the folder chain of the file (mode 0700: the registry is the user's own).
void MakeFolders(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return;
  // Starting at 1 skips the root: "/a/b/f" makes "/a", then "/a/b". Results are ignored because
  // mkdir also fails for folders that already exist.
  for (size_t p = 1; p <= slash; ++p)
    if (path[p] == '/' || p == slash) ::mkdir(path.substr(0, p == slash ? slash : p).c_str(), 0700);
}

// Held by a change from its read of the file to the rename of its new
// content, so that a change another process (or another tree on the file)
// made meanwhile is read first and kept.
FsChangeLock LockForChange(const std::string& path) {
  // The lock file lies beside the registry file, so its folder has to exist first.
  MakeFolders(path);
  return FsChangeLock(path);
}

}  // namespace

RegKeyTree& RegKeyTree::User() {
  // The environment is read once, on the first call; a relative XDG_CONFIG_HOME is passed over.
  static RegKeyTree tree([] {
    const char* x = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (x && *x == '/') base = x;
    else {
      const char* h = std::getenv("HOME");
      base = std::string(h && *h ? h : "/tmp") + "/.config";
    }
    return base + "/ondrivelia/registry.txt";
  }());
  return tree;
}

RegKeyTree::RegKeyTree(std::string filePath) : m_path(std::move(filePath)) {}

void RegKeyTree::Load(bool fresh) {
  // Taken before reading, so a write that lands during the read leaves an older stamp here and the
  // next Load reads again.
  long long stamp = Stamp(m_path);
  // m_loaded is needed because a missing file's stamp equals the initial m_stamp.
  if (!fresh && m_loaded && stamp == m_stamp) return;
  m_entries.clear();
  std::ifstream in(m_path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t t1 = line.find('\t');
    size_t t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
    // Lines with fewer than two tabs are skipped, and so vanish from the file at the next Save.
    if (t2 == std::string::npos) continue;
    m_entries.push_back({Unescape(line.substr(0, t1)), Unescape(line.substr(t1 + 1, t2 - t1 - 1)), Unescape(line.substr(t2 + 1))});
  }
  m_loaded = true;
  m_stamp = stamp;
}

bool RegKeyTree::Save() {
  MakeFolders(m_path);
  std::string text;
  for (const Entry& e : m_entries) text += Escape(e.key) + "\t" + Escape(e.name) + "\t" + Escape(e.value) + "\n";
  // Always private to the user, whatever mode an old file had.
  bool ok = FsSaveFile(m_path, text, FsSaveOptions{false, 0600});
  // Spares the next read from reloading what this tree has just written.
  m_stamp = Stamp(m_path);
  return ok;
}

// Expects a key already passed through TrimKey and m_lock held; the index holds only until
// m_entries changes.
int RegKeyTree::Find(const std::u16string& keyPath, const std::u16string& name) const {
  for (size_t i = 0; i < m_entries.size(); ++i)
    if (SameText(m_entries[i].key, keyPath) && SameText(m_entries[i].name, name)) return static_cast<int>(i);
  return -1;
}

std::optional<std::u16string> RegKeyTree::GetValue(const std::u16string& keyPath, const std::u16string& name) {
  std::lock_guard<std::mutex> lock(m_lock);
  Load();
  int i = Find(TrimKey(keyPath), name);
  if (i < 0) return std::nullopt;
  return m_entries[static_cast<size_t>(i)].value;
}

bool RegKeyTree::SetValue(const std::u16string& keyPath, const std::u16string& name, const std::u16string& value) {
  std::lock_guard<std::mutex> lock(m_lock);
  const FsChangeLock change = LockForChange(m_path);
  // Forced, since an equal stamp does not prove equal content and Save will replace the whole
  // file.
  Load(true);
  std::u16string key = TrimKey(keyPath);
  int i = Find(key, name);
  // An existing entry keeps its place and the spelling of its key and name; only the value
  // changes.
  if (i >= 0) m_entries[static_cast<size_t>(i)].value = value;
  else m_entries.push_back({key, name, value});
  return Save();
}

bool RegKeyTree::DeleteValue(const std::u16string& keyPath, const std::u16string& name) {
  std::lock_guard<std::mutex> lock(m_lock);
  const FsChangeLock change = LockForChange(m_path);
  Load(true);
  int i = Find(TrimKey(keyPath), name);
  // Deleting a value that is not there counts as success and leaves the file untouched.
  if (i < 0) return true;
  m_entries.erase(m_entries.begin() + i);
  return Save();
}

bool RegKeyTree::DeleteKey(const std::u16string& keyPath) {
  std::lock_guard<std::mutex> lock(m_lock);
  const FsChangeLock change = LockForChange(m_path);
  Load(true);
  std::u16string key = TrimKey(keyPath);
  std::vector<Entry> kept;
  for (const Entry& e : m_entries) {
    // The backslash test stops a shared prefix from matching: deleting "Soft\App" takes
    // "soft\app\X" but not "Soft\Apple", whose character at index 8 is "l".
    bool below = SameText(e.key, key) || (e.key.size() > key.size() && e.key[key.size()] == u'\\' &&
                                          SameText(e.key.substr(0, key.size()), key));
    if (!below) kept.push_back(e);
  }
  m_entries.swap(kept);
  return Save();
}

std::vector<std::pair<std::u16string, std::u16string>> RegKeyTree::Values(const std::u16string& keyPath) {
  std::lock_guard<std::mutex> lock(m_lock);
  Load();
  std::vector<std::pair<std::u16string, std::u16string>> out;
  std::u16string key = TrimKey(keyPath);
  for (const Entry& e : m_entries)
    if (SameText(e.key, key)) out.emplace_back(e.name, e.value);
  return out;
}
