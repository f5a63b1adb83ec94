// Memos of kinds 6 and 7: one sound recording or one video-capture picture
// with the time it was made, stored deflated after a header of its own.
#include <cstring>
#include <memory>

#include "db/KvtMemoIo.h"
#include "doc/BlockFile.h"
#include "util/HxFile.h"
#include "util/HxFileTemp.h"
#include "util/HxFormat.h"
#include "util/HxMemFile.h"
#include "util/HxOpenFile.h"
#include "util/HxPath.h"
#include "util/HxWideText.h"

namespace {

// Builds a one-file memo: head, the kind's header, one _FILEPTR_S and the
// deflated file. Null when the path does not open.
template <class Header>
MediaMemo* BuildMediaMemo(const char16_t* path, int kind, const Header& header) {
  if (!path || !*path) return nullptr;
  std::unique_ptr<CFile> source;
  try {
    source.reset(HxOpenReadFile(path));
  } catch (const CFileException&) {
  }
  if (!source) return nullptr;
  HxMemFile file(TRUE);
  try {
    MemoFilesHead head{};
    head.count = 1;
    _FILEPTR_S entry{};
    file.Write(&head, sizeof head);
    file.Write(&header, sizeof header);
    file.Write(&entry, sizeof entry);
    MemoDeflateFile(&file, source.get(), entry);
    file.Seek(static_cast<int64_t>(sizeof head + sizeof header), CFile::begin);
    file.Write(&entry, sizeof entry);
  } catch (const CMemoryException&) {
    return nullptr;
  } catch (const CFileException&) {
    return nullptr;
  }
  return MemoFromBuiltFile(file, kind);
}

// Reads the head and the kind's header of a one-file memo; false for a
// damaged block, another kind or a header of another size.
template <class Header>
bool ReadMediaHeader(int kind, HxFile& view, Header& header) {
  MemoFilesHead head;
  if (!DocReadExact(&view, &head, sizeof head)) return false;
  if (head.head.magic != kMemoMagic || head.count <= 0 || head.head.kind != kind) return false;
  return DocReadExact(&view, &header, sizeof header) && header.size == static_cast<int32_t>(sizeof header);
}

// Writes the stored file after the header to `path` (overwritten) in the
// folder, or to a new temporary file named from `prefix`.
int WriteMediaFile(const MediaMemo& memo, HxFile& view, const char16_t* folder, const std::u16string& name,
                   const char16_t* prefix, const char16_t* extension, std::u16string& path) {
  _FILEPTR_S entry{};
  if (!DocReadExact(&view, &entry, sizeof entry) || !MemoEntryInside(memo, entry)) return 0;
  std::u16string target;
  if (folder && *folder) {
    target = MemoJoinFolder(folder, name + extension);
  } else {
    target = HxMakeTempFile(prefix, extension);
    if (target.empty()) return 0;
  }
  CFile* file = HxCreateFileNoFollow(target.c_str(), 0);
  if (!file || !MemoWriteEntry(memo, entry, file, target)) return 0;
  path = target;
  return 1;
}

}  // namespace

MediaMemo* MemoFromSound(const char16_t* path, const SYSTEMTIME& time, int durationMs, int) {
  if (!path || !*path) return nullptr;
  MemoSoundHeader header{};
  header.size = sizeof header;
  header.duration = durationMs;
  header.time = time;
  header.wav = HxEqualsNoCase(HxPathParts(path).Extension(), u".wav") ? 1 : 0;
  return BuildMediaMemo(path, kMemoSound, header);
}

MediaMemo* MemoFromCapture(const char16_t* path, const SYSTEMTIME& time, const BITMAPINFOHEADER* frame, int) {
  MemoCaptureHeader header{};
  header.size = sizeof header;
  header.time = time;
  if (frame) header.frame = *frame;
  return BuildMediaMemo(path, kMemoCapture, header);
}

int MediaMemo::ExtractSound(std::u16string& path, SYSTEMTIME* time, int* duration, int mode,
                            const char16_t* folder) const {
  if (!IsValid()) return 0;
  HxFile view(m_pBlock, GetSize());
  MemoSoundHeader header;
  if (!ReadMediaHeader(kMemoSound, view, header)) return 0;
  if (duration) *duration = header.duration;
  if (time) *time = header.time;
  if (mode & 1) return 1;
  const SYSTEMTIME& t = header.time;
  const std::u16string name = HxFormat(u"kvt%04d%02d%02d-%02d%02d%02d-%03d", t.wYear, t.wMonth, t.wDay, t.wHour,
                                       t.wMinute, t.wSecond, header.duration);
  return WriteMediaFile(*this, view, folder, name, u"kvt_snd", header.wav == 1 ? u".wav" : u".wma", path);
}

int MediaMemo::ExtractCapture(std::u16string& path, SYSTEMTIME* time, BITMAPINFOHEADER* frame, int mode,
                              const char16_t* folder) const {
  if (!IsValid()) return 0;
  HxFile view(m_pBlock, GetSize());
  MemoCaptureHeader header;
  if (!ReadMediaHeader(kMemoCapture, view, header)) return 0;
  if (time) *time = header.time;
  if (frame) *frame = header.frame;
  if (mode & 1) return 1;
  const SYSTEMTIME& t = header.time;
  const std::u16string name =
      HxFormat(u"kvt%04d%02d%02d-%02d%02d%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
  return WriteMediaFile(*this, view, folder, name, u"kvt_vcap", u".jpg", path);
}
