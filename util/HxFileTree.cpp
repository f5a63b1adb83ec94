#include "util/HxFileTree.h"
#include "util/HxOsPath.h"

#include "util/HxRoad.h"

#include "util/HxFileOps.h"
#include "util/HxWideText.h"
#include "util/HxXmlFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

std::atomic<int> HxFileCancel{0};

namespace {

std::u16string WithBackslash(const char16_t* path) {
  std::u16string s = path ? path : u"";
  if (!s.empty() && s.back() != u'\\' && s.back() != u'/') s.push_back(u'\\');
  return s;
}

struct Entry {
  std::u16string name;
  bool folder;  // a folder, or a link to one
  bool link;    // a symbolic link: delete, move and attributes take the link itself
  uint64_t size;
};

std::vector<Entry> List(const std::u16string& folder) {
  std::vector<Entry> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(HxOsPath(folder), ec)) {
    std::u16string name = HxU16FromUtf8(e.path().filename().string());
    if (name == u"." || name == u"..") continue;
    std::error_code ec2;
    const bool link = e.is_symlink(ec2);
    bool folder = e.is_directory(ec2);
    uint64_t size = folder ? 0 : static_cast<uint64_t>(e.file_size(ec2));
    out.push_back({name, folder, link, ec2 ? 0 : size});
  }
  return out;
}

// Copies in pieces, asking the receiver after each; the target is replaced
// only when the copy is complete.
int CopyOne(const std::u16string& source, const std::u16string& target, HxTreeProgress* progress) {
  bool ok = HxRoadCopyName(HxOsPath(source), HxOsPath(target), [progress](uint64_t copied, uint64_t size) {
    if (HxFileCancel == 0 && progress) {
      if (progress->total < 1)
        HxFileCancel = progress->Progress(static_cast<DWORD>(copied), static_cast<int>(static_cast<uint32_t>(size)));
      else
        HxFileCancel = progress->Progress(HxProgressWeight(copied) + progress->done, progress->total);
    }
    return HxFileCancel == 0;
  });
  if (HxFileCancel) return 1;  // a cancel is not a failure
  return ok ? 1 : 0;
}

// The copy of one file with the one retry after its target folder is made.
int CopyWithRetry(const char16_t* source, const char16_t* target, const char16_t* targetFolder,
                  HxTreeProgress* progress) {
  if (progress) progress->CurrentFile(source);
  HxFileCancel = 0;
  if (CopyOne(source, target, progress)) return 1;
  if (!targetFolder) return 0;
  HxCreateFolderPath(targetFolder);
  HxFileCancel = 0;
  return CopyOne(source, target, progress);
}

// setupFilesToo: the shell's copy, which takes every file, set-up files too.
int CopyTree(const std::u16string& source, const std::u16string& target, HxTreeProgress* progress, HxTreeFilter filter,
             int depth, bool setupFilesToo = false) {
  for (const Entry& e : List(source)) {
    if (!e.folder) {
      std::u16string from = source + e.name;
      if (filter && !filter(from.c_str())) continue;
      const std::u16string to = target + e.name;
      const int copied = setupFilesToo ? CopyWithRetry(from.c_str(), to.c_str(), target.c_str(), progress)
                                       : HxCopyFileProgress(from.c_str(), to.c_str(), target.c_str(), progress);
      if (!copied) return 0;
      if (progress) {
        progress->done += HxProgressWeight(e.size);
        if (progress->Progress(progress->done, progress->total)) return 1;
      }
    } else if (depth > 0) {
      std::u16string sub = target + e.name + u"\\";
      HxCreateFolderPath(sub.c_str());
      if (!CopyTree(source + e.name + u"\\", sub, progress, filter, depth - 1, setupFilesToo)) return 0;
    }
  }
  return 1;
}

// A link is moved as the link, never by moving what it points at.
int MoveTree(const std::u16string& source, const std::u16string& target, HxTreeProgress* progress) {
  for (const Entry& e : List(source)) {
    if (!e.folder || e.link) {
      if (!HxMoveFileProgress((source + e.name).c_str(), (target + e.name).c_str(), target.c_str(), progress)) return 0;
      if (progress) {
        progress->done += HxProgressWeight(e.size);
        if (progress->Progress(progress->done, progress->total)) return 1;
      }
    } else if (!MoveTree(source + e.name + u"\\", target + e.name + u"\\", progress)) {
      return 0;
    }
  }
  return 1;
}

// followLinks: the copy's weighing enters linked folders as the copy does; the
// move's weighs a link as the one entry it moves.
int Weigh(const std::u16string& folder, int& sum, HxTreeFilter filter, int depth, bool followLinks) {
  for (const Entry& e : List(folder)) {
    if (!e.folder || (e.link && !followLinks)) {
      if (!filter || filter((folder + e.name).c_str())) sum += static_cast<int>(HxProgressWeight(e.size));
    } else if (depth > 0 && !Weigh(folder + e.name + u"\\", sum, filter, depth - 1, followLinks)) {
      return 0;
    }
  }
  return 1;
}

}  // namespace

DWORD HxProgressWeight(uint64_t size) { return (static_cast<DWORD>(size) >> 16) + 1; }

int HxIsSetupFile(const char16_t* path) {
  if (!path) return 0;
  std::u16string p(path);
  size_t cut = p.find_last_of(u"\\/");
  std::u16string name = cut == std::u16string::npos ? p : p.substr(cut + 1);
  for (const char16_t* s : {u"AutoRun.inf", u"Start.bat", u"Start.cmd", u"Install.exe", u"Install.ini"})
    if (HxEqualsNoCase(name, s)) return 1;
  return 0;
}

int HxTreeWeight(const char16_t* folder, int& sum, HxTreeFilter filter, int depth) {
  return Weigh(WithBackslash(folder), sum, filter, depth, true);
}

int HxCopyFileProgress(const char16_t* source, const char16_t* target, const char16_t* targetFolder, HxTreeProgress* progress) {
  if (!source || !target) return 0;
  if (HxIsSetupFile(source)) return 1;
  return CopyWithRetry(source, target, targetFolder, progress);
}

int HxMoveFileProgress(const char16_t* source, const char16_t* target, const char16_t* targetFolder, HxTreeProgress* progress) {
  if (!source || !target) return 0;
  if (progress) progress->CurrentFile(source);
  HxFileCancel = 0;
  if (HxMoveFile(source, target)) return 1;
  if (!targetFolder) return 0;
  HxCreateFolderPath(targetFolder);
  return HxMoveFile(source, target) ? 1 : 0;
}

int HxCopyFolder(const char16_t* source, const char16_t* target, HxTreeProgress* progress, HxTreeFilter filter, int depth) {
  if (!source || !*source || !target || !*target) return 0;
  std::u16string s = WithBackslash(source), t = WithBackslash(target);
  HxCreateFolderPath(t.c_str());
  if (progress) {
    int total = 0;
    HxTreeWeight(s.c_str(), total, filter, depth);
    progress->total = total;
    progress->done = 0;
  }
  return CopyTree(s, t, progress, filter, depth);
}

int HxMoveFolder(const char16_t* source, const char16_t* target, HxTreeProgress* progress) {
  if (!source || !*source || !target || !*target) return 0;
  std::u16string s = WithBackslash(source), t = WithBackslash(target);
  HxCreateFolderPath(t.c_str());
  if (progress) {
    int total = 0;
    Weigh(s, total, nullptr, 9999, false);
    progress->total = total;
    progress->done = 0;
  }
  return MoveTree(s, t, progress);
}

int HxDeleteTree(const char16_t* folder) {
  if (!folder || !*folder) return 0;
  std::u16string f = folder;
  int result = 1;
  for (const Entry& e : List(f)) {
    if (e.link) {
      // The link goes, never what it points at.
      if (::unlink(HxOsPath(f + e.name).c_str()) != 0) result = 0;
    } else if (!e.folder) {
      // A read-only file (no write permission) is left alone, as Windows does.
      std::string p = HxOsPath(f + e.name);
      struct stat st {};
      if (::stat(p.c_str(), &st) != 0 || !(st.st_mode & S_IWUSR) || ::unlink(p.c_str()) != 0) result = 0;
    } else if (!HxDeleteTree((f + e.name + u"\\").c_str())) {
      result = 0;
    }
  }
  f.pop_back();
  ::rmdir(HxOsPath(f).c_str());
  return result;
}

int HxDeleteFolder(const char16_t* folder) {
  if (!folder || !*folder) return 0;
  return HxDeleteTree(WithBackslash(folder).c_str());
}

int HxCreateOpenFolder(const char16_t* path) {
  if (!path || !*path) return 0;
  if (::mkdir(HxOsPath(path).c_str(), 0777) == 0) return 1;
  return errno == EEXIST ? 2 : 0;
}

int HxCreateFolderWithAcl(const char16_t* path, const void*, const void*) { return HxCreateOpenFolder(path); }

int HxCreateFolders(const char16_t* path, int open) {
  if (!path || !*path) return 0;
  std::u16string p = path;
  if (p.size() > 1040) return 0;
  if (p.back() == u'\\' || p.back() == u'/') p.pop_back();
  bool network = p.size() > 1 && p[0] == u'\\' && p[1] == u'\\';
  auto make = [&](const std::u16string& f) -> int {
    if (open) return HxCreateOpenFolder(f.c_str());
    if (::mkdir(HxOsPath(f).c_str(), 0777) == 0 || errno == EEXIST) return 1;
    return errno == ENOENT && !network ? -1 : 1;
  };
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i] != u'\\' && p[i] != u'/') continue;
    if (i + 1 < p.size() && (p[i + 1] == u'\\' || p[i + 1] == u'.')) {
      ++i;
      continue;
    }
    if (i == 0 || (i == 2 && p[1] == u':')) continue;  // the root itself
    if (make(p.substr(0, i)) < 0 && !open) return 0;
  }
  int last = make(p);
  if (open) return last == 1 || last == 2 ? 1 : 0;
  return last < 0 ? 0 : 1;
}

int HxCreateFolderPath(const char16_t* path) {
  if (!HxCreateFolders(path, 0)) return 0;
  std::u16string p = path;
  return HxIsDirectory(p.c_str()) ? 1 : 0;
}

void HxSetTreeAttributes(const char16_t* folder, DWORD clear, DWORD set, int recurse) {
  std::u16string f = WithBackslash(folder);
  for (const Entry& e : List(f)) {
    if (e.link) continue;  // a link has no mode of its own; what it points at is outside the tree
    std::string p = HxOsPath(f + e.name);
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) {
      mode_t mode = st.st_mode & 07777;
      if (clear & 0x01) mode |= S_IWUSR;
      if (set & 0x01) mode &= static_cast<mode_t>(~(S_IWUSR | S_IWGRP | S_IWOTH));
      ::chmod(p.c_str(), mode);
    }
    if (e.folder && recurse) HxSetTreeAttributes((f + e.name).c_str(), clear, set, recurse);
  }
}

int HxShellCopyFolder(const char16_t* source, const char16_t* target, const char16_t*, void*) {
  if (!source || !*source || !target || !*target) return 0;
  const std::u16string s = WithBackslash(source), t = WithBackslash(target);
  HxCreateFolderPath(t.c_str());
  return CopyTree(s, t, nullptr, nullptr, 9999, true);
}
