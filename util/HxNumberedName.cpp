/*
 * Builds and takes apart names with a "$number" before the extension, lists the variants found in
 * a folder, and removes or swaps files. The next number comes from a fresh listing:
 * HxListNumberedFiles finds the variants, HxParseFileNumber reads each one, and the highest plus
 * one is the answer. HxReplaceScript uses that number for its backups and works in a fixed order
 * for each path: backup, removal, staged file. The delete and replace functions at the end only
 * choose its mode bits. No state is kept between calls.
 */
#include "util/HxNumberedName.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "util/HxOsPath.h"
#include "util/HxLog.h"
#include "util/HxPath.h"
#include "util/HxProcess.h"
#include "util/HxWideText.h"
#include "util/HxRoad.h"

namespace {

// The leading decimal integer of a text (blanks and a sign allowed), 0 without digits.
long long LeadingNumber(std::u16string_view s) { return HxStrToI64(s); }

// The parts are joined as they are, with nothing put between them, so the folder has to bring its
// closing separator and the extension its dot.
std::u16string Combine(const HxPathParts& p, const std::u16string& name, const std::u16string& ext) {
  return std::u16string(p.Drive()) + p.Folder() + name + ext;
}

// Compares instead of subtracting, because a difference of two unsigned values wraps and loses its
// sign.
int CompareU32(uint32_t a, uint32_t b) { return a < b ? -1 : a > b ? 1 : 0; }

// The command after the files are in place, on the road for outside programs (HxRunHidden's).
bool RunDetached(const std::u16string& commandLine) { return HxRunProcess(commandLine.c_str(), 0, 0) == 1; }

}  // namespace

// Returns the same string it fills. path must not point into result, which is cleared before path
// is read.
std::u16string& HxNumberedFileName(std::u16string& result, const char16_t* path, int number, int mode) {
  result.clear();
  if (!path || !*path) return result;
  if (number == 0) return result = path;
  HxPathParts p(path);
  auto variant = [&](unsigned n) {
    return Combine(p, std::u16string(p.Name()) + u"$" + HxU16FromAscii(std::to_string(n)), p.Extension());
  };
  // The cast makes a negative number print as a large unsigned one: -1 gives "$4294967295".
  result = variant(static_cast<unsigned>(number));
  if (mode != 1 || HxFileExists(result.c_str())) return result;
  int next = HxNextFileNumber(path);
  // next is one above the highest variant, so the loop covers all that can exist. With numbers 2
  // and 5 present and 3 asked for, next is 6, 4 is missed and the variant with 5 is returned.
  for (int n = number + 1; n < next; ++n) {
    std::u16string v = variant(static_cast<unsigned>(n));
    if (HxFileExists(v.c_str())) return result = v;
  }
  return result = path;
}

int HxParseFileNumber(const char16_t* path) {
  if (!path || !*path) return 0;
  HxPathParts p(path);
  std::u16string name = p.Name();
  // The last "$" counts, so a name "a$b$7" has the number 7. A name without one gives 0, the
  // number that stands for the plain path.
  size_t d = name.rfind(u'$');
  if (d == std::u16string::npos) return 0;
  return static_cast<int>(LeadingNumber(std::u16string_view(name).substr(d + 1)));
}

std::u16string& HxStripFileNumber(std::u16string& result, const char16_t* path) {
  result.clear();
  if (!path || !*path) return result;
  HxPathParts p(path);
  std::u16string name = p.Name();
  size_t d = name.rfind(u'$');
  // The tail is cut only when a positive number follows the "$" and something stands before it:
  // "roads$3" becomes "roads", while "roads$x" and "$5" stay whole.
  if (d != std::u16string::npos && d > 0 && LeadingNumber(std::u16string_view(name).substr(d + 1)) > 0)
    name.resize(d);
  return result = Combine(p, name, p.Extension());
}

// Orders by write time, then creation time, access time and name, with the high half of each time
// before the low. The result is 0 only when all of these agree, which gives std::sort a consistent
// order.
int HxCompareFindData(const HxFindData& a, const HxFindData& b) {
  int c = CompareU32(a.ftLastWriteTime.dwHighDateTime, b.ftLastWriteTime.dwHighDateTime);
  if (!c) c = CompareU32(a.ftLastWriteTime.dwLowDateTime, b.ftLastWriteTime.dwLowDateTime);
  if (!c) c = CompareU32(a.ftCreationTime.dwHighDateTime, b.ftCreationTime.dwHighDateTime);
  if (!c) c = CompareU32(a.ftCreationTime.dwLowDateTime, b.ftCreationTime.dwLowDateTime);
  if (!c) c = CompareU32(a.ftLastAccessTime.dwHighDateTime, b.ftLastAccessTime.dwHighDateTime);
  if (!c) c = CompareU32(a.ftLastAccessTime.dwLowDateTime, b.ftLastAccessTime.dwLowDateTime);
  if (!c) c = a.cFileName < b.cFileName ? -1 : a.cFileName > b.cFileName ? 1 : 0;
  return c;
}

int HxListNumberedFiles(const char16_t* path, std::vector<HxFindData>& out) {
  out.clear();
  if (!path || !*path) return 0;
  HxPathParts p(path);
  std::u16string base = p.Name();
  std::u16string pattern = Combine(p, base + u"$*", p.Extension());
  for (HxFindData& d : HxFindEntries(pattern)) {
    if (d.dwFileAttributes & HxAttrDirectory) continue;
    HxPathParts e(d.cFileName.c_str());
    std::u16string name = e.Name();
    // The "$" must stand right after the length of the base name: for "roads" that is index 5.
    if (name.size() <= base.size() || name[base.size()] != u'$') continue;
    // Leaves out names whose tail is no positive number, such as "roads$old".
    if (LeadingNumber(std::u16string_view(name).substr(base.size() + 1)) <= 0) continue;
    // The entry is moved out of the search result, which is not used again.
    out.push_back(std::move(d));
  }
  std::sort(out.begin(), out.end(), [](const HxFindData& a, const HxFindData& b) { return HxCompareFindData(a, b) < 0; });
  return static_cast<int>(out.size());
}

int HxNextFileNumber(const char16_t* path) {
  std::vector<HxFindData> list;
  HxListNumberedFiles(path, list);
  int highest = 0;
  // The whole list is searched because it is sorted by time and not by number. Gaps are not
  // filled: 1 and 4 give 5, and an empty list gives 1.
  for (const HxFindData& d : list) highest = std::max(highest, HxParseFileNumber(d.cFileName.c_str()));
  return highest + 1;
}

// Returns 1 only when ok was never cleared. A path that fails clears it, and the loop goes on with
// the next one.
int HxReplaceScript(const CStringArray& paths, int mode, const char16_t* commandLine) {
  int ok = 1;
  for (int64_t i = 0; i < paths.GetSize(); ++i) {
    const std::u16string& path = paths[i];
    std::string os = HxOsPath(path);
    if (os.empty()) {
      ok = 0;
      continue;
    }
    if (mode & 2) {
      std::u16string backup;
      // Mode 0 gives the name without looking whether it exists, as is right for a number just
      // found free.
      HxNumberedFileName(backup, path.c_str(), HxNextFileNumber(path.c_str()), 0);
      std::string target = HxOsPath(backup);
      if (target.empty() || HxRoadRenameName(os, target) != 0) HxLogPrint(u"no numbered backup of %s", path.c_str());
    }
    struct stat st;
    // lstat looks at a symbolic link itself and not at its target. A path that does not exist, as
    // after a rename to the backup name, is no failure.
    if (::lstat(os.c_str(), &st) == 0) {
      if (!(st.st_mode & S_IWUSR)) ::chmod(os.c_str(), st.st_mode | S_IWUSR);
      if (::unlink(os.c_str()) != 0) ok = 0;
    }
    if (mode & 1) {
      // The staged file for roads.dat is roads.dat-, in the same folder; it takes the name after
      // the old file was unlinked.
      std::string staged = HxOsPath(path + u"-");
      if (staged.empty() || HxRoadRenameName(staged, os) != 0) ok = 0;
    }
  }
  // The command runs once, after the last path, even when an earlier path failed; a failed start
  // clears ok as well.
  if (commandLine && *commandLine && !RunDetached(commandLine)) ok = 0;
  return ok;
}

int HxDeleteLockedFile(const char16_t* path) {
  CStringArray a;
  a.Add(path ? path : u"");
  return HxReplaceScript(a, 0, nullptr);
}

int HxReplaceLockedFile(const char16_t* path, const char16_t* commandLine, int backup) {
  // Without a command nothing is touched and 0 is returned.
  if (!commandLine || !*commandLine) return 0;
  CStringArray a;
  a.Add(path ? path : u"");
  // 3 sets both mode bits, backup and staged file; 1 only puts the staged file in place.
  return HxReplaceScript(a, backup ? 3 : 1, commandLine);
}

int HxDeleteLockedFiles(const CStringArray& paths) { return HxReplaceScript(paths, 0, nullptr); }

// Unlike the form for one path, this one accepts a missing command line and then just replaces the
// files.
int HxReplaceLockedFiles(const CStringArray& paths, const char16_t* commandLine, int backup) {
  return HxReplaceScript(paths, backup ? 3 : 1, commandLine);
}
