// Memos of kind 1: any number of attached files, each stored as its name and
// its deflated contents, located by a table of 2N _FILEPTR_S entries.
#include <algorithm>
#include <memory>
#include <vector>

#include "db/KvtMemoIo.h"
#include "doc/BlockFile.h"
#include "util/HxFile.h"
#include "util/HxFileOps.h"
#include "util/HxFileTemp.h"
#include "util/HxFormat.h"
#include "util/HxMemFile.h"
#include "util/HxOpenFile.h"
#include "util/HxPath.h"

namespace {

// Free names of the temporary folder are tried up to this many numbers.
constexpr int kMaxTempTries = 1000;

// Reads the 32-byte head and the table of a kind-1 block; false for a short
// head or table or a count of 0 or less.
bool ReadTable(HxFile& view, MemoFilesHead& head, std::vector<_FILEPTR_S>& table) {
  if (!DocReadExact(&view, &head, sizeof head) || head.head.magic != kMemoMagic || head.count <= 0) return false;
  const uint64_t bytes = 32ull * static_cast<uint64_t>(head.count);
  if (bytes > DocRemaining(&view)) return false;
  table.resize(2 * static_cast<size_t>(head.count));
  return DocReadExact(&view, table.data(), bytes);
}

bool Selected(const HxArray<int>* selection, int index) {
  if (!selection) return true;
  const int* first = selection->GetData();
  const int* last = first + selection->GetSize();
  return std::find(first, last, index) != last;
}

// "<temp><name>.ext", then "<temp><name>-1.ext" ... for a file name.
std::u16string TempCandidate(const std::u16string& folder, const std::u16string& fileName, int number) {
  if (number == 0) return folder + fileName;
  HxPathParts parts(fileName.c_str());
  return HxFormat(u"%s%s-%d%s", folder.c_str(), parts.Name(), number, parts.Extension());
}

// The target of one file extracted without a folder: a new file in the
// temporary folder under the first free name. Information only: the first
// name that does not exist, nothing created.
CFile* OpenTempTarget(const std::u16string& fileName, bool infoOnly, std::u16string& path) {
  const std::u16string folder = HxTempFolder();
  for (int n = 0; n <= kMaxTempTries; ++n) {
    path = TempCandidate(folder, fileName, n);
    if (infoOnly) {
      if (!HxPathExists(path.c_str())) return nullptr;
      continue;
    }
    if (CFile* file = MemoCreateNewFile(path)) return file;
  }
  path.clear();
  return nullptr;
}

}  // namespace

MediaMemo* MemoFromFiles(const CStringArray& paths, int) {
  const int64_t count = paths.GetSize();
  if (count <= 0 || count > INT32_MAX / 32) return nullptr;
  HxMemFile file(TRUE);
  try {
    MemoFilesHead head{};
    head.count = static_cast<int32_t>(count);
    std::vector<_FILEPTR_S> table(2 * static_cast<size_t>(count));
    file.Write(&head, sizeof head);
    DocWriteBytes(&file, table.data(), table.size() * sizeof(_FILEPTR_S), 0, {});
    for (int64_t i = 0; i < count; ++i) {
      // Only the file name is kept: the folders of the source stay private.
      WriteFilePtrSString(&file, &table[2 * i], MemoPlainFileName(paths[i]), 0, 0);
      std::unique_ptr<CFile> source;
      try {
        source.reset(HxOpenReadFile(paths[i].c_str()));
      } catch (const CFileException&) {
      }
      if (source) MemoDeflateFile(&file, source.get(), table[2 * i + 1]);
    }
    file.Seek(sizeof head, CFile::begin);
    DocWriteBytes(&file, table.data(), table.size() * sizeof(_FILEPTR_S), 0, {});
  } catch (const CMemoryException&) {
    return nullptr;
  } catch (const CFileException&) {
    return nullptr;
  }
  return MemoFromBuiltFile(file, kMemoFiles);
}

MediaMemo* MemoFromFile(const char16_t* path, int unused) {
  if (!path || !*path) return nullptr;
  CStringArray paths;
  paths.Add(path);
  return MemoFromFiles(paths, unused);
}

int MediaMemo::ListFiles(CStringArray& names, HxArray<_FILEPTR_S>& entries) const {
  names.RemoveAll();
  entries.RemoveAll();
  if (!IsValid()) return 0;
  HxFile view(m_pBlock, GetSize());
  MemoFilesHead head;
  std::vector<_FILEPTR_S> table;
  if (!ReadTable(view, head, table)) return 0;
  for (int i = 0; i < head.count; ++i) {
    const _FILEPTR_S& contents = table[2 * static_cast<size_t>(i) + 1];
    if (contents.count <= 0) continue;
    std::u16string name;
    ReadFilePtrSString(&view, &table[2 * static_cast<size_t>(i)], name, 0, 0);
    names.Add(name);
    entries.Add(contents);
  }
  return static_cast<int>(names.GetSize());
}

int MediaMemo::ExtractFiles(const char16_t* folder, CStringArray& paths, int mode,
                            const HxArray<int>* selection) const {
  if (!IsValid()) return 0;
  HxFile view(m_pBlock, GetSize());
  MemoFilesHead head;
  if (!DocReadExact(&view, &head, sizeof head) || head.count <= 0) return 0;
  const int kind = head.head.kind;
  if (kind == kMemoSound) {
    std::u16string path;
    SYSTEMTIME time{};
    int duration = 0;
    if (ExtractSound(path, &time, &duration, mode, folder) && !path.empty()) {
      paths.Add(path);
      return 1;
    }
    return mode == 1 && duration != 0 ? 1 : 0;
  }
  if (kind == kMemoCapture) {
    std::u16string path;
    SYSTEMTIME time{};
    BITMAPINFOHEADER frame{};
    if (ExtractCapture(path, &time, &frame, mode, folder) && !path.empty()) {
      paths.Add(path);
      return 1;
    }
    return mode == 1 && frame.biSize == 40 ? 1 : 0;
  }
  if (kind != kMemoFiles) return 0;

  std::vector<_FILEPTR_S> table;
  view.SeekToBegin();
  if (!ReadTable(view, head, table)) return 0;
  const bool infoOnly = (mode & 1) != 0;
  const bool toFolder = folder && *folder;
  for (int i = 0; i < head.count; ++i) {
    if (!Selected(selection, i)) continue;
    const _FILEPTR_S& contents = table[2 * static_cast<size_t>(i) + 1];
    std::u16string stored;
    ReadFilePtrSString(&view, &table[2 * static_cast<size_t>(i)], stored, 0, 0);
    if (contents.count <= 0) continue;
    const std::u16string fileName = MemoPlainFileName(stored);
    if (fileName.empty()) continue;
    // A recorded size its stored bytes cannot reach is refused before any file is made.
    if (!infoOnly && !MemoEntryInside(*this, contents)) continue;
    std::u16string path;
    CFile* target = nullptr;
    if (toFolder) {
      path = MemoJoinFolder(folder, fileName);
      if (!infoOnly) target = HxCreateFileNoFollow(path.c_str(), 0);
    } else {
      target = OpenTempTarget(fileName, infoOnly, path);
    }
    if (infoOnly) {
      if (!path.empty()) paths.Add(path);
      continue;
    }
    if (target && MemoWriteEntry(*this, contents, target, path)) paths.Add(path);
  }
  return static_cast<int>(paths.GetSize());
}
