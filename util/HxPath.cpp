/*
 * Splits, joins and normalises Windows-style paths that may also be paths of this system, and
 * packs byte ranges into file names. SplitView does the cutting for both HxSplitPath, which fills
 * the buffers of HxPathParts, and HxCombinePath; the joined text then goes through HxLongPath or
 * HxBelowFolder, which leave the removal of ".." to HxFullPathName. Scans step over surrogate
 * pairs as units, and parts that are cut to HX_PATH_PART never end in half a pair. The one shared
 * state is g_modulePath, which has no lock: HxSetModulePath must have finished before other
 * threads call HxModulePath.
 */
#include "util/HxPath.h"

#include "util/HxFileTemp.h"
#include "util/HxFormat.h"
#include "util/HxOsPath.h"
#include "util/HxPathOs.h"
#include "util/HxTokenizer.h"
#include "util/HxWideText.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

std::u16string g_modulePath;  // set at start-up, read afterwards

bool IsSep(char16_t c) { return c == u'\\' || c == u'/'; }

size_t CharLen(std::u16string_view s, size_t i) {
  // A high surrogate counts as two units only when a low one follows; a lone half counts as one,
  // so loops stepping by this length always advance and never run past the end.
  bool pair = s[i] >= 0xD800 && s[i] <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF;
  return pair ? 2 : 1;
}

// Next backslash at or after i (stepping over surrogate pairs), or the end.
size_t NextBackslash(std::u16string_view s, size_t i) {
  while (i < s.size() && s[i] != u'\\') i += CharLen(s, i);
  return i;
}

std::u16string_view View(const char16_t* p) { return HxView(p); }

// Views into the text given to SplitView, which must outlive them. The four parts placed one after
// another give that text back unchanged.
struct Split {
  std::u16string_view drive, folder, name, ext;
};

// The path's parts; withShare extends a UNC drive over the share name.
Split SplitView(std::u16string_view p, bool withShare) {
  Split out;
  size_t restAt = 0;
  if (!p.empty() && p.size() >= 2 && p[1] == u':') {
    out.drive = p.substr(0, 2);
    restAt = 2;
  } else if (p.size() > 2 && p[0] == u'\\' && p[1] == u'\\') {
    // Only a backslash ends the server name. For "\\srv\pub\a.txt" the drive is "\\srv\pub" and
    // the folder "\" with withShare; without it the drive is "\\srv" and the folder "\pub\".
    size_t serverEnd = NextBackslash(p, 2);
    restAt = serverEnd;
    if (withShare && serverEnd < p.size()) restAt = NextBackslash(p, serverEnd + 1);
    out.drive = p.substr(0, restAt);
  }
  std::u16string_view rest = p.substr(restAt);
  size_t lastSep = std::u16string_view::npos, lastDot = std::u16string_view::npos;
  for (size_t i = 0; i < rest.size(); i += CharLen(rest, i)) {
    if (IsSep(rest[i])) lastSep = i;
    else if (rest[i] == u'.') lastDot = i;
  }
  size_t nameAt = lastSep == std::u16string_view::npos ? 0 : lastSep + 1;
  out.folder = rest.substr(0, nameAt);
  std::u16string_view remainder = rest.substr(nameAt);
  // A dot before the last separator belongs to a folder: "a.b\c" has no extension. The dot stays
  // with the extension, so "x.tar.gz" gives "x.tar" and ".gz", and ".cfg" gives an empty name.
  if (lastDot != std::u16string_view::npos && lastDot >= nameAt) {
    out.name = remainder.substr(0, lastDot - nameAt);
    out.ext = remainder.substr(lastDot - nameAt);
  } else {
    out.name = remainder;
  }
  return out;
}

// Copies at most HX_PATH_PART - 1 units, never leaving half a surrogate pair.
void Put(char16_t* dst, std::u16string_view part) {
  if (!dst) return;
  size_t n = std::min<size_t>(part.size(), HX_PATH_PART - 1);
  if (n < part.size() && n > 0 && part[n - 1] >= 0xD800 && part[n - 1] <= 0xDBFF) --n;
  std::copy_n(part.data(), n, dst);
  dst[n] = 0;
}

// Cuts at the same place as Put, so a part has the same length whether it goes through a string or
// a buffer.
std::u16string Cut(std::u16string_view part) {
  size_t n = std::min<size_t>(part.size(), HX_PATH_PART - 1);
  if (n < part.size() && n > 0 && part[n - 1] >= 0xD800 && part[n - 1] <= 0xDBFF) --n;
  return std::u16string(part.substr(0, n));
}

// Paths compare as the Windows file system compares names: simple case mapping, unit by unit.
bool PathEqual(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && HxCompareNoCaseSimple(a, b) == 0;
}

// Components after the root, and the root itself with "/" and "\" unified.
struct Rooted {
  // Empty for a path without a root; HxRelativePath then gives up on a relative form.
  std::u16string root;
  // Views into the path given to Components, valid only as long as that text.
  std::vector<std::u16string_view> parts;
};

Rooted Components(std::u16string_view p) {
  Rooted r;
  size_t rootLen = HxPathRootLength(p);
  r.root.assign(p.substr(0, rootLen));
  for (auto& c : r.root)
    if (c == u'/') c = u'\\';
  while (r.root.size() > 1 && r.root.back() == u'\\' && !(r.root.size() == 3 && r.root[1] == u':')) r.root.pop_back();
  // Brings "C:" and "C:\" to the same root "C:\", while a share's root loses its trailing
  // backslash, so that roots can be compared as plain text.
  if (r.root.size() == 2 && r.root[1] == u':') r.root += u'\\';
  size_t i = rootLen;
  while (i < p.size()) {
    size_t end = i;
    while (end < p.size() && !IsSep(p[end])) end += CharLen(p, end);
    // Doubled separators and "." leave no component, but ".." is kept, as nothing is resolved
    // here.
    if (end > i && p.substr(i, end - i) != u".") r.parts.push_back(p.substr(i, end - i));
    i = end + 1;
  }
  return r;
}

}  // namespace

void HxSplitPath(const char16_t* path, char16_t* drive, char16_t* folder, char16_t* name, char16_t* extension) {
  // Without a drive buffer the share name goes to the folder instead, so that a caller who asks
  // for no drive still receives it.
  Split s = SplitView(View(path), drive != nullptr);
  Put(drive, s.drive);
  Put(folder, s.folder);
  Put(name, s.name);
  Put(extension, s.ext);
}

// One zeroed block holds the four parts, each in its own stretch of HX_PATH_PART units, in the
// order drive, folder, name, extension.
HxPathParts::HxPathParts(const char16_t* path) : m_buffer(new char16_t[4 * HX_PATH_PART]()) { Split(path); }

HxPathParts::~HxPathParts() = default;

int HxPathParts::Split(const char16_t* path) {
  char16_t* b = m_buffer.get();
  HxSplitPath(path, b, b + HX_PATH_PART, b + 2 * HX_PATH_PART, b + 3 * HX_PATH_PART);
  return path ? 1 : 0;
}

// Keeps the folder's trailing separator, which lets WithName and WithExtension append a name
// directly.
std::u16string HxPathParts::GetFolder() const { return std::u16string(Drive()) + Folder(); }

std::u16string HxPathParts::GetFileName() const { return std::u16string(Name()) + Extension(); }

std::u16string HxPathParts::WithName(const char16_t* name) const {
  return GetFolder() + std::u16string(View(name)) + Extension();
}

std::u16string HxPathParts::WithExtension(const char16_t* ext) const {
  return GetFolder() + Name() + std::u16string(View(ext));
}

std::u16string HxLongPath(const char16_t* path) {
  std::u16string_view p = View(path);
  if (p.empty()) return {};
  // "\\?\" turns Windows' own normalising off; here it is normalised all the
  // same, so that ".." stays below the root of its drive or share.
  if (p.size() > 4 && IsSep(p[0]) && IsSep(p[1]) && p[2] == u'?' && IsSep(p[3])) {
    std::u16string_view rest = p.substr(4);
    // The prefix is taken off before normalising and put back in the matching form:
    // "\\?\UNC\srv\pub\x" is normalised as "\\srv\pub\x" and gets "\\?\UNC\" again. A result that
    // is neither a share nor a drive path falls through, and the input is returned as it came.
    const bool unc = rest.size() > 4 && HxStartsWithNoCase(rest, u"UNC") && IsSep(rest[3]);
    std::u16string full = HxFullPathName(unc ? u"\\\\" + std::u16string(rest.substr(4)) : std::u16string(rest));
    if (unc && full.size() > 2 && full[0] == u'\\' && full[1] == u'\\') return u"\\\\?\\UNC\\" + full.substr(2);
    if (!unc && full.size() >= 2 && full[1] == u':') return u"\\\\?\\" + full;
    return std::u16string(p);
  }
  if (HxStartsWithNoCase(p, u"\\\\UNC")) return std::u16string(p);
  std::u16string full = HxFullPathName(p);
  // A result that would not fit a part buffer with its terminator is dropped in favour of the path
  // as given.
  if (full.empty() || full.size() >= HX_PATH_PART) return std::u16string(p);
  return full;
}

// Resolves `path` against the folder of the document `base`. The tests run from the most complete
// path to the least: one with drive and folder is returned untouched, and one that needs the base
// takes its drive, its mapped folder or its whole folder. The order matters, since later branches
// rely on the earlier forms being gone.
std::u16string HxCombinePath(const char16_t* path, const char16_t* base) {
  std::u16string_view p = View(path), b = View(base);
  if (p.empty()) return {};
  if (b.empty() || PathEqual(p, b)) return std::u16string(p);
  Split sp = SplitView(p, true);
  if (!sp.drive.empty() && !sp.folder.empty()) return std::u16string(p);
  // "C:x" names x on drive C, whatever the document's drive.
  if (sp.drive.size() == 2 && sp.drive[1] == u':') return HxLongPath(std::u16string(p).c_str());
  // A Linux absolute path, as this system's own writers store them.
  if (p[0] == u'/' && (p.size() == 1 || p[1] != u'/')) return std::u16string(p);
  const bool rooted = p[0] == u'\\';  // rooted without a drive: the document's drive
  Split sb = SplitView(b, true);
  if (sb.drive.empty() && !b.empty() && b[0] == u'/') {
    // A document of this system's own file system: inside a mapped folder, the
    // folder stands for its drive; elsewhere a rooted path has no drive.
    const std::u16string folder = HxOsMappedFolderOf(b);
    if (!folder.empty()) {
      // Leaves the document's folder relative to the mapped one. With "/data/c" mapped, base
      // "/data/c/docs/a.doc" and path "..\img\x.png", this is "/docs/", and the result is
      // "/data/c/img/x.png". The min covers a base that is the mapped folder itself: its folder
      // part "/data/" is shorter than "/data/c", and substr would throw.
      std::u16string_view docFolder = sb.folder.substr(std::min(folder.size(), sb.folder.size()));
      return HxBelowFolder(folder, rooted ? std::u16string(p) : std::u16string(docFolder) + std::u16string(p));
    }
    if (rooted) return std::u16string(p);
  }
  if (rooted && !sb.drive.empty()) return HxLongPath((std::u16string(sb.drive) + std::u16string(p)).c_str());
  if (sb.folder.empty()) return std::u16string(p);
  std::u16string joined = Cut(sb.drive) + Cut(sb.folder) + std::u16string(p);
  return HxLongPath(joined.c_str());
}

// Puts `rest` under `folder` so that it cannot climb out: "..\..\x" below "/data/c" becomes
// "/data/c/x". The folder itself is not normalised.
std::u16string HxBelowFolder(std::u16string_view folder, std::u16string_view rest) {
  while (!rest.empty() && IsSep(rest.front())) rest.remove_prefix(1);
  // Rooted at a lone separator, ".." stops at the folder.
  std::u16string tail = HxFullPathName(u"\\" + std::u16string(rest));
  for (auto& c : tail)
    if (c == u'\\') c = u'/';
  std::u16string out(folder);
  while (out.size() > 1 && out.back() == u'/') out.pop_back();
  // The tail brings its own leading slash, so a folder "/" must become empty or the result would
  // start with "//".
  if (out == u"/") out.clear();
  return out + tail;
}

// From the file "C:\a\b\doc.txt" to "C:\a\c\pic.png" the common part is "a", one ".." leaves "b",
// and the result is "..\c\pic.png". Without a common root `to` is returned unchanged.
std::u16string HxRelativePath(const char16_t* from, int fromIsFolder, const char16_t* to, int toIsFolder) {
  std::u16string_view f = View(from), t = View(to);
  if (f.empty() || t.empty()) return std::u16string(t);
  Rooted rf = Components(f), rt = Components(t);
  if (rf.root.empty() || !PathEqual(rf.root, rt.root)) return std::u16string(t);
  // A file's own name is no folder to climb out of. A trailing separator shows that the last
  // component is a folder already, whatever the flag says.
  if (!fromIsFolder && !rf.parts.empty() && !IsSep(f.back())) rf.parts.pop_back();
  size_t common = 0;
  // The match stops at a ".." in `from`, because equal text after it would not prove that both
  // paths are in the same folder.
  while (common < rf.parts.size() && common < rt.parts.size() && rf.parts[common] != u".." &&
         PathEqual(rf.parts[common], rt.parts[common]))
    ++common;
  char16_t sep = t.find(u'\\') != std::u16string_view::npos || rt.root.find(u':') != std::u16string::npos ? u'\\' : u'/';
  std::u16string out;
  for (size_t i = common; i < rf.parts.size(); ++i) {
    out += u"..";
    out += sep;
  }
  for (size_t i = common; i < rt.parts.size(); ++i) {
    out += rt.parts[i];
    if (i + 1 < rt.parts.size()) out += sep;
  }
  if (toIsFolder && IsSep(t.back()) && !out.empty() && !IsSep(out.back())) out += sep;
  // Both paths name the same folder; an empty result would read as no path.
  if (out.empty()) out = u".";
  return out;
}

// Returns 0 for empty text, 2 for http and https, 3 for ftp, 4 for file and 1 for everything else.
// A bare "http:" with nothing after it counts as 1.
int HxUrlScheme(const char16_t* path) {
  std::u16string_view p = View(path);
  if (p.empty()) return 0;
  auto is = [p](std::u16string_view prefix) { return p.size() > prefix.size() && HxStartsWithNoCase(p, prefix); };
  if (is(u"http:") || is(u"https:")) return 2;
  if (is(u"ftp:")) return 3;
  if (is(u"file:")) return 4;
  return 1;
}

void HxSetModulePath(const char16_t* path) { g_modulePath = Cut(View(path)); }

// Builds a path beside the module, or beside the host executable when asked to or when no module
// path was set. A null name keeps the module's own; its extension is never carried over, so
// `extension` must bring its dot.
std::u16string HxModulePath(const char16_t* name, const char16_t* extension, int useHost) {
  std::u16string file = (useHost || g_modulePath.empty()) ? HxHostExecutable() : g_modulePath;
  HxPathParts parts(file.c_str());
  std::u16string out = parts.GetFolder();
  out += name ? std::u16string_view(name) : std::u16string_view(parts.Name());
  out += View(extension);
  return out;
}

int HxIsTempName(const char16_t* path) {
  std::u16string_view p = View(path);
  if (p.empty()) return 0;
  HxPathParts parts(path);
  if (PathEqual(View(parts.Extension()), u".tmp")) return 1;
  // Compares the whole folder, so a file in a subfolder of the temporary folder does not match.
  // GetFolder ends in a separator, and the temporary folder's text must too.
  return PathEqual(parts.GetFolder(), HxTempFolder()) ? 1 : 0;
}

// Returns 1 only when something was added. Empty text stays empty, since a lone backslash would
// turn "no folder" into a root.
int HxAppendBackslash(std::u16string& text) {
  if (text.empty() || text.back() == u'\\') return 0;
  text += u'\\';
  return 1;
}

// The buffer needs room for one unit more than its text and terminator; no size is passed that
// could be checked.
char16_t* HxAppendBackslashBuffer(char16_t* buffer) {
  if (!buffer || !*buffer) return buffer;
  size_t n = std::char_traits<char16_t>::length(buffer);
  if (buffer[n - 1] != u'\\') {
    buffer[n] = u'\\';
    buffer[n + 1] = 0;
  }
  return buffer;
}

// Adds to what `folders` already holds and returns the array's total count, not the number added.
// Empty pieces are skipped.
int HxSplitFolders(const char16_t* path, CStringArray& folders) {
  if (path && *path) {
    std::u16string copy(path);
    char16_t* cursor = nullptr;
    for (char16_t* t = HxTokenize(copy.data(), u"\\", &cursor); t; t = HxTokenize(nullptr, u"\\", &cursor))
      if (*t) folders.Add(t);
  }
  return static_cast<int>(folders.GetSize());
}

// Each segment after the first keeps its leading backslash, so joining them gives the text back:
// "C:\a\b" becomes "C:", "\a", "\b". Unlike HxSplitFolders it empties the array first.
void HxFolderSegments(const char16_t* folder, CStringArray& segments) {
  segments.RemoveAll();
  std::u16string_view f = View(folder);
  if (f.empty()) return;
  size_t start = 0;
  // Starts after the first character, so that a leading backslash opens the first segment and does
  // not end an empty one.
  for (size_t i = CharLen(f, 0); i < f.size(); i += CharLen(f, i)) {
    if (f[i] != u'\\') continue;
    segments.Add(std::u16string(f.substr(start, i - start)));
    start = i;
  }
  segments.Add(std::u16string(f.substr(start)));
}

// The result points either at `path` or into `buffer`, so both must stay alive and unchanged while
// it is used.
const char16_t* HxExpandEnv(const char16_t* path, std::u16string& buffer) {
  if (!path || !*path) return path;
  if (!HxExpandEnvText(path, buffer)) return path;
  return buffer.c_str();
}

// Returns the units needed with the terminator, or 0 on failure. When that exceeds `size`, `out`
// holds the unexpanded text, cut to fit: if five units expand to 12 and size is 8, the result is
// 13 and `out` keeps the five. `path` must not be `out`, which is emptied before `path` is read.
int HxExpandEnvBuffer(const char16_t* path, char16_t* out, int size) {
  if (!out || size < 1) return 0;
  out[0] = 0;
  std::u16string_view p = View(path);
  if (p.empty()) return 0;
  size_t n = std::min<size_t>(p.size(), static_cast<size_t>(size) - 1);
  std::copy_n(p.data(), n, out);
  out[n] = 0;
  std::u16string expanded;
  if (!HxExpandEnvText(p, expanded)) return 0;
  int needed = static_cast<int>(expanded.size()) + 1;
  if (needed <= size) {
    std::copy(expanded.begin(), expanded.end(), out);
    out[expanded.size()] = 0;
  }
  return needed;
}

// Only a space brings quotes, a tab does not; quotes already present are not looked for.
std::u16string HxQuoteIfSpaced(const char16_t* text) {
  std::u16string_view t = View(text);
  if (t.find(u' ') == std::u16string_view::npos) return std::u16string(t);
  return u"\"" + std::u16string(t) + u"\"";
}

std::u16string HxStripQuotes(const char16_t* text) {
  std::u16string_view t = View(text);
  // The length test keeps a single quote character from being taken as both ends of a pair.
  if (t.size() >= 2 && t.front() == u'"' && t.back() == u'"') return std::u16string(t.substr(1, t.size() - 2));
  return std::u16string(t);
}

// ---- byte-range names ----

namespace {

// Where the name part of a path or address begins, and where its extension
// (the last dot of the name) begins.
void HxRangeSplitName(const std::u16string& path, size_t* name, size_t* ext) {
  const size_t sep = path.find_last_of(u"\\/");
  *name = sep == std::u16string::npos ? (path.size() > 1 && path[1] == u':' ? 2 : 0) : sep + 1;
  const size_t dot = path.rfind(u'.');
  *ext = dot == std::u16string::npos || dot < *name ? path.size() : dot;
}

}  // namespace

// Puts the range before the extension, so the file type stays visible: "clip.avi" with offset
// 0x1F400 and length 0x200 becomes "clip$1F400$200.avi".
std::u16string HxRangeName(const std::u16string& path, uint64_t offset, uint32_t length) {
  size_t name = 0, ext = 0;
  HxRangeSplitName(path, &name, &ext);
  return path.substr(0, ext) + HxFormat(u"$%I64X$%X", offset, length) + path.substr(ext);
}

// Reverses HxRangeName and returns 0 for a name that is not in its form, leaving the outputs
// untouched.
int HxParseRangeName(const std::u16string& rangeName, std::u16string* path, uint64_t* offset, uint32_t* length) {
  size_t name = 0, ext = 0;
  HxRangeSplitName(rangeName, &name, &ext);
  const std::u16string_view base(rangeName.data() + name, ext - name);
  const size_t second = base.rfind(u'$');
  // A "$" at position 0 has no room for another before it, and second - 1 would wrap round to a
  // search of the whole name.
  if (second == std::u16string_view::npos || second == 0) return 0;
  // Taking the last two "$" leaves earlier ones to the file's name: "a$b$10$20.avi" gives
  // "a$b.avi", offset 0x10 and length 0x20.
  const size_t first = base.rfind(u'$', second - 1);
  if (first == std::u16string_view::npos) return 0;
  auto hex = [](std::u16string_view text, uint64_t limit, uint64_t* out) {
    if (text.empty() || text.size() > 16) return false;
    // Sixteen hex digits fill 64 bits exactly, so the sum below cannot overflow.
    uint64_t v = 0;
    for (char16_t c : text) {
      // Only upper-case digits pass, as HxRangeName writes them.
      const int d = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
      if (d < 0) return false;
      v = v * 16 + static_cast<uint64_t>(d);
    }
    if (v > limit) return false;
    *out = v;
    return true;
  };
  uint64_t off = 0, len = 0;
  // The offset limit is the largest signed 64-bit value; the length must fit its 32-bit output, or
  // the cast below would drop bits.
  if (!hex(base.substr(first + 1, second - first - 1), UINT64_MAX >> 1, &off) ||
      !hex(base.substr(second + 1), UINT32_MAX, &len))
    return 0;
  *path = rangeName.substr(0, name + first) + rangeName.substr(ext);
  *offset = off;
  *length = static_cast<uint32_t>(len);
  return 1;
}
