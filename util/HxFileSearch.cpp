#include "util/HxFileSearch.h"

#include <atomic>
#include <mutex>
#include <set>

#include "util/HxFileOps.h"
#include "util/HxOsPath.h"
#include "util/HxPath.h"
#include "util/HxPathOs.h"

namespace {

std::atomic<int> g_mode{-1};
std::mutex g_foldersLock;
CStringArray g_folders;

// At most this many candidates are made in one search: the folder-run
// recombination grows with the fourth power of the folder depth.
constexpr size_t kMaxCandidates = 16384;

// Candidates tested in one search, so that none is tested twice. A candidate
// of this system's own file system is tried only inside `fence` (the mapped
// folder of the referring document) when there is one; stored paths are kept
// inside their drive by the operating-system layer.
class Candidates {
public:
  Candidates(std::u16string& out, std::u16string fence) : m_out(out), m_fence(std::move(fence)) {}
  // True (out set) when the candidate exists.
  bool Try(const std::u16string& path) {
    if (Exhausted()) return false;
    ++m_made;
    if (!m_tested.insert(path).second || !Allowed(path)) return false;
    if (!HxPathExists(path.c_str())) return false;
    m_out = path;
    return true;
  }

  bool Exhausted() const { return m_made >= kMaxCandidates; }
  // Never a relative candidate: the current folder is no document's folder.
  bool Allowed(const std::u16string& path) const {
    if (HxPathRootLength(path) == 0) return false;
    return m_fence.empty() || path[0] != u'/' || Inside(HxFullPathName(path));
  }

private:
  bool Inside(const std::u16string& full) const {
    return m_fence == u"/" ||
           (full.size() > m_fence.size() && full.compare(0, m_fence.size(), m_fence) == 0 && full[m_fence.size()] == u'/');
  }

  std::u16string& m_out;
  std::u16string m_fence;
  std::set<std::u16string> m_tested;
  size_t m_made = 0;
};

std::u16string Join(const CStringArray& segments, int64_t from, int64_t to) {
  std::u16string s;
  for (int64_t i = from; i < to; ++i) s += segments[i];
  return s;
}

// Folder segments; the runs below stop before the last one, the trailing
// lone backslash.
CStringArray Segments(const char16_t* folder) {
  CStringArray all;
  HxFolderSegments(folder, all);
  return all;
}

bool Recombine(const std::u16string& bd, const std::u16string& bf, const std::u16string& nd,
               const std::u16string& nf, const std::u16string& file, Candidates& c) {
  CStringArray s = Segments(bf.c_str()), t = Segments(nf.c_str());
  bool baseUsable = !bd.empty() && HxDriveReady(bd.c_str());
  bool nameUsable = !nd.empty() && HxDriveReady(nd.c_str());
  if (!baseUsable && !nameUsable) return false;
  for (int64_t i = 0; i < s.GetSize(); ++i) {
    for (int64_t j = 0; j <= i; ++j) {
      std::u16string a = Join(s, j, i);
      for (int64_t k = 0; k < t.GetSize(); ++k) {
        for (int64_t m = 0; m <= k; ++m) {
          if (c.Exhausted()) return false;
          std::u16string b = Join(t, m, k);
          if (baseUsable) {
            bool plain = a.empty() || b.empty() || b[0] == u'\\';
            if (c.Try(plain ? bd + a + b + u"\\" + file : bd + a + u"\\" + b + u"\\" + file)) return true;
            if (c.Try(bd + b + a + u"\\" + file)) return true;
          }
          if (nameUsable) {
            if (c.Try(nd + a + b + u"\\" + file)) return true;
            if (c.Try(nd + b + a + u"\\" + file)) return true;
          }
        }
      }
    }
  }
  return false;
}

}  // namespace

void HxSetSearchMode(int flags) { g_mode = flags; }
int HxGetSearchMode() { return g_mode; }
int HxSearchModeIsExact() { return g_mode == 256 ? 1 : 0; }

void HxAddSearchFolder(const char16_t* path) {
  std::lock_guard<std::mutex> lock(g_foldersLock);
  g_folders.Add(path ? path : u"");
}

void HxSetSearchFolders(const CStringArray& folders) {
  std::lock_guard<std::mutex> lock(g_foldersLock);
  g_folders = folders;
}

int HxGetSearchFolders(CStringArray& out) {
  std::lock_guard<std::mutex> lock(g_foldersLock);
  out = g_folders;
  return static_cast<int>(out.GetSize());
}

int HxSearchFileIn(const char16_t* name, const char16_t* base, std::u16string& out) {
  out = name ? name : u"";
  if (!name || !*name) return 0;
  if (HxUrlScheme(name) >= 2) return 1;
  // A relative or drive-less name belongs to the referring document's folder
  // or drive, never to the current folder.
  const std::u16string asWritten = base && *base ? HxCombinePath(name, base) : std::u16string(name);
  if (HxPathExists(asWritten.c_str())) {
    out = HxLongPath(asWritten.c_str());
    return 1;
  }
  // Not found: the name as its document would open it.
  out = asWritten;
  int mode = g_mode;
  if (!base || !*base || mode == 0) return 0;
  HxPathParts b(HxLongPath(base).c_str());
  std::u16string bd = b.Drive(), bf = b.Folder();
  std::u16string nd(HX_PATH_PART, u'\0'), nfNoDrive(HX_PATH_PART, u'\0'), nfWithDrive(HX_PATH_PART, u'\0'),
      n(HX_PATH_PART, u'\0'), e(HX_PATH_PART, u'\0');
  // Without a drive buffer the share of a UNC name stays in the folder.
  HxSplitPath(name, nullptr, nfNoDrive.data(), n.data(), e.data());
  HxSplitPath(name, nd.data(), nfWithDrive.data(), nullptr, nullptr);
  auto cut = [](std::u16string& s) { s.resize(std::char_traits<char16_t>::length(s.c_str())); };
  cut(nd), cut(nfNoDrive), cut(nfWithDrive), cut(n), cut(e);
  std::u16string file = n + e;
  std::u16string nfRel = !nfNoDrive.empty() && nfNoDrive[0] == u'\\' ? nfNoDrive.substr(1) : nfNoDrive;
  Candidates c(out, HxOsMappedFolderOf(HxLongPath(base)));
  if (mode == 256) {
    const std::u16string only = bd + bf + nfRel + file;
    if (!c.Allowed(only)) return 0;
    out = only;
    return HxPathExists(out.c_str());
  }
  if ((mode & 1) && c.Try(bd + bf + nfRel + file)) return 1;
  if ((mode & 2) && c.Try(bd + nfNoDrive + file)) return 1;
  if ((mode & 4) && c.Try(bd + bf + file)) return 1;
  if ((mode & 8) && Recombine(bd, bf, nd, nfWithDrive, file, c)) return 1;
  return 0;
}

std::u16string HxSearchFile(const char16_t* name, const char16_t* base) {
  std::u16string out, first;
  if (HxSearchFileIn(name, base, first)) return first;
  CStringArray folders;
  HxGetSearchFolders(folders);
  for (int64_t i = 0; i < folders.GetSize(); ++i)
    if (HxSearchFileIn(name, folders[i].c_str(), out)) return out;
  return first;
}

int HxReadShortcut(const char16_t*, std::u16string& target, std::u16string& arguments) {
  target.clear();
  arguments.clear();
  return 0;
}

int HxResolveShortcut(const char16_t* path, std::u16string& target, std::u16string& arguments) {
  target.clear();
  arguments.clear();
  if (!path || !HxPathExists(path)) return 0;
  return HxReadShortcut(path, target, arguments);
}
