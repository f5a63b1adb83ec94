/*
 * Packs files into memo blocks and gets them out again. Going in, a file is deflated at the
 * block's position and an entry records where it lies; the finished buffer then passes to a memo.
 * Coming out, the entry is checked against the block and inflated, and the target file is kept
 * only when its byte count matches the entry.
 */
#include "db/KvtMemoIo.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <memory>

#include "util/HxCompress.h"
#include "util/HxFile.h"
#include "util/HxMemFile.h"
#include "util/HxOpenFile.h"
#include "util/HxOsPath.h"

MediaMemo* MemoFromBuiltFile(HxMemFile& file, int kind) {
  // Taken before Detach, which leaves the file empty.
  const uint64_t size = file.GetLength();
  auto memo = std::make_unique<MediaMemo>();
  memo->AdoptBuilt(file.Detach(), size, kind);
  return memo->IsValid() ? memo.release() : nullptr;
}

int MemoDeflateFile(CFile* block, CFile* source, _FILEPTR_S& entry) {
  entry = _FILEPTR_S{};
  if (!block || !source) return 0;
  const uint64_t at = block->GetPosition();
  uint64_t size = 0;
  try {
    size = source->GetLength();
  } catch (const CFileException&) {
    return 0;
  }
  if (size == 0 || size > INT32_MAX) return 0;
  uint64_t stored = HxCompressFile(block, source);
  // The position must have moved by exactly the stored count; otherwise the block is cut back to
  // `at`, so the next file starts there.
  if (stored == 0 || stored > INT32_MAX || block->GetPosition() != at + stored) {
    block->SetLength(at);
    block->Seek(static_cast<int64_t>(at), CFile::begin);
    return 0;
  }
  // A 1000-byte file deflated to 300 bytes at offset 96 gives {300, 1000, 96}.
  entry = {static_cast<int32_t>(stored), static_cast<int32_t>(size), static_cast<int64_t>(at)};
  return 1;
}

bool MemoEntryInside(const MediaMemo& memo, const _FILEPTR_S& entry) {
  const uint64_t size = memo.GetSize();
  if (entry.length <= 0 || entry.count <= 0 || entry.offset < 0) return false;
  // Deflate cannot expand beyond 1032 to 1; a larger recorded size is a lie
  // that would only make a large partial file.
  if (static_cast<uint64_t>(entry.count) > kMemoMaxInflateRatio * static_cast<uint64_t>(entry.length) + 4096)
    return false;
  const auto offset = static_cast<uint64_t>(entry.offset);
  // Subtracting avoids a sum that could wrap: with size 1000 and offset 900, a length of 200 fails
  // against the 100 left.
  return offset <= size && static_cast<uint64_t>(entry.length) <= size - offset;
}

uint64_t MemoInflateEntry(const MediaMemo& memo, const _FILEPTR_S& entry, CFile* target) {
  if (!target || !MemoEntryInside(memo, entry)) return 0;
  HxFile view(memo.GetBlock() + entry.offset, static_cast<uint64_t>(entry.length));
  int result = 0;
  // The limit is one byte above the recorded size, so a stream that runs long gives a count
  // MemoWriteEntry sees as a mismatch.
  return HxDecompressFile(target, &view, nullptr, &result, static_cast<uint64_t>(entry.count) + 1);
}

int MemoWriteEntry(const MediaMemo& memo, const _FILEPTR_S& entry, CFile* target, const std::u16string& path) {
  if (!target) return 0;
  uint64_t written = 0;
  {
    // Takes ownership: the file object is gone before the unlink below.
    const std::unique_ptr<CFile> owned(target);
    try {
      written = MemoInflateEntry(memo, entry, target);
      target->Close();  // a failed final write-out counts as a failure
    } catch (const CFileException&) {
      written = 0;
    }
  }
  if (written == static_cast<uint64_t>(entry.count) && written > 0) return 1;
  // The file was made (or emptied) for this entry: nothing half-written stays.
  if (!path.empty()) ::unlink(HxOsPath(path).c_str());
  return 0;
}

void MemoCloseFile(CFile* file) {
  const std::unique_ptr<CFile> owned(file);
  if (!owned) return;
  try {
    owned->Close();
  } catch (const CFileException&) {
  }
}

std::u16string MemoPlainFileName(const std::u16string& stored) {
  std::u16string name = stored.substr(0, stored.find(u'\0'));
  // Control characters (a line break, an escape) have no place in a file name.
  for (char16_t& c : name)
    if (c < 0x20 || c == 0x7F) c = u'_';
  size_t cut = name.find_last_of(u"\\/");
  if (cut != std::u16string::npos) name.erase(0, cut + 1);
  // "C:name.txt" names a file in the current folder of drive C.
  if (name.size() >= 2 && name[1] == u':') name.erase(0, 2);
  // Tested last, because cutting a folder or drive can expose it: "C:.." has become ".." by now.
  if (name == u"." || name == u"..") return {};
  return name;
}

std::u16string MemoJoinFolder(const std::u16string& folder, const std::u16string& name) {
  std::u16string path = folder;
  // An empty folder gets no separator, which would turn the name into a root path.
  if (!path.empty() && path.back() != u'\\' && path.back() != u'/')
    path += path.find(u'\\') != std::u16string::npos ? u'\\' : u'/';
  return path + name;
}

CFile* MemoCreateNewFile(const std::u16string& path) { return HxCreateFileNoFollow(path.c_str(), 1); }
