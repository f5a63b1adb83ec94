// libFuzzer harness of what stored paths and memo files reach on disk (first
// byte: entry point): 0 a stored path (UTF-8) mapped to a system path, 1 the
// same combined with a document on drive C first, 2 a memo block extracted
// into a folder, 3 lines "name<TAB>contents" made into a memo of attached
// files and extracted into a folder that holds links to a file outside it.
// Drive C and the share \\srv\maps are mapped to folders of the harness's
// temporary folder; a result outside them, or a write through a link, aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "tests/db/MemoHandMade.h"
#include "db/KvtMemo.h"
#include "util/HxOsPath.h"
#include "util/HxPath.h"
#include "util/HxWideText.h"

namespace {

namespace fs = std::filesystem;

struct Folders {
  fs::path c, share, out, outside;
};

const Folders& Mapped() {
  static const Folders folders = [] {
    Folders f{kvtfuzz::TempDir() / "c", kvtfuzz::TempDir() / "share", kvtfuzz::TempDir() / "out",
              kvtfuzz::TempDir() / "outside"};
    for (const fs::path* p : {&f.c, &f.share, &f.out, &f.outside}) fs::create_directories(*p);
    HxOsSetDriveMap(u"C:", f.c.u16string());
    HxOsSetDriveMap(u"\\\\srv\\maps", f.share.u16string());
    return f;
  }();
  return folders;
}

bool Below(const std::string& path, const fs::path& folder) {
  const std::string f = folder.string();
  return path == f || (path.size() > f.size() && path.compare(0, f.size(), f) == 0 && path[f.size()] == '/');
}

// A stored path in Windows form (not a system path of this machine, not relative) maps
// into a mapped folder or nowhere.
void CheckMapped(const std::u16string& stored) {
  const std::string os = HxOsPathAsWritten(stored);
  const std::string found = HxOsPath(stored);
  const bool windowsForm = !stored.empty() && (stored[0] == u'\\' || (stored.size() >= 2 && stored[1] == u':'));
  if (!windowsForm) return;
  for (const std::string& p : {os, found})
    if (!p.empty() && !Below(p, Mapped().c) && !Below(p, Mapped().share)) std::abort();
}

void ExtractAndClean(const MediaMemo& memo) {
  CStringArray paths;
  memo.ExtractFiles(Mapped().out.u16string().c_str(), paths, 0, nullptr);
  std::error_code ignored;
  for (const auto& e : fs::directory_iterator(Mapped().out, ignored)) fs::remove_all(e.path(), ignored);
}

// Lines "name<TAB>contents" as a memo of attached files.
std::unique_ptr<MediaMemo> FilesMemo(const std::string& text) {
  std::vector<std::pair<std::u16string, std::string>> files;
  size_t pos = 0;
  while (pos < text.size() && files.size() < 8) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    const size_t tab = line.find('\t');
    files.emplace_back(HxU16FromUtf8(line.substr(0, tab)), tab == std::string::npos ? "x" : line.substr(tab + 1));
  }
  return HandMadeFilesMemo(files);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kvtfuzz::Input in = kvtfuzz::Split(data, size, 4);
  if (in.mode < 0 || in.size > (1u << 16)) return 0;
  const Folders& folders = Mapped();
  const std::string text(reinterpret_cast<const char*>(in.data), in.size);
  switch (in.mode) {
    case 0: CheckMapped(HxU16FromUtf8(text)); break;
    case 1: {
      const std::u16string stored = HxU16FromUtf8(text);
      if (!stored.empty() && stored[0] == u'/') break;  // a system path of this machine
      CheckMapped(HxCombinePath(stored.c_str(), u"C:\\prj\\doc.navex"));
      break;
    }
    case 2: {
      std::vector<BYTE> block(in.data, in.data + in.size);
      MediaMemo memo(block.data(), 0, block.size());
      ExtractAndClean(memo);
      break;
    }
    case 3: {
      std::ofstream(folders.outside / "victim", std::ios::trunc) << "keep";
      std::unique_ptr<MediaMemo> memo = FilesMemo(text);
      for (const char* link : {"a.txt", "A.TXT", "Notes.txt"}) {
        std::error_code ignored;
        fs::create_symlink(folders.outside / "victim", folders.out / link, ignored);
      }
      if (memo) ExtractAndClean(*memo);
      std::ifstream victim(folders.outside / "victim");
      std::string kept((std::istreambuf_iterator<char>(victim)), std::istreambuf_iterator<char>());
      if (kept != "keep") std::abort();
      break;
    }
    default: break;
  }
  return 0;
}
