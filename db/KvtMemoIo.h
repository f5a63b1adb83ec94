// What the memo kinds that carry files share: the 32-byte head, the sound and
// capture headers, deflating a file into a block, inflating a stored file out
// of it, and the target paths of extracted files.
#pragma once

#include <cstdint>
#include <string>

#include "db/KvtMemo.h"

class CFile;
class HxMemFile;

#pragma pack(push, 4)
struct MemoFilesHead {
  MemoHead head;
  int32_t count;  // N files for kind 1, 1 for kinds 6 and 7
  BYTE reserved[16];
};

struct MemoSoundHeader {
  int32_t size;      // 88
  int32_t duration;  // milliseconds
  SYSTEMTIME time;
  int32_t wav;  // 1 for a WAV recording, 0 for WMA
  BYTE reserved[60];
};

struct MemoCaptureHeader {
  int32_t size;  // 128
  int32_t zero;
  SYSTEMTIME time;
  BITMAPINFOHEADER frame;  // zero when none was given
  BYTE reserved[64];
};
#pragma pack(pop)
static_assert(sizeof(MemoFilesHead) == 32);
static_assert(sizeof(MemoSoundHeader) == 88);
static_assert(sizeof(MemoCaptureHeader) == 128);

// A new owning memo of `kind` made of a memory file whose first 12 bytes were
// kept for the head (the file is left empty); null when it is no memo.
MediaMemo* MemoFromBuiltFile(HxMemFile& file, int kind);
// Deflates the rest of `source` into `block` at its position and fills the
// entry {stored bytes, file bytes, offset}. 0 (entry zero, block unchanged)
// when the file is empty, too large for the entry or cannot be read.
int MemoDeflateFile(CFile* block, CFile* source, _FILEPTR_S& entry);
// The most a deflated stream can expand (zlib's bound: 1032 to 1).
constexpr uint64_t kMemoMaxInflateRatio = 1032;
// 1 when the entry names a stored file (lengths above 0) wholly inside the
// block, of a recorded size its stored bytes can inflate to.
bool MemoEntryInside(const MediaMemo& memo, const _FILEPTR_S& entry);
// Inflates the stored file of `entry` into `target`: the bytes written, or 0
// when the entry does not lie inside the block. Never writes more than the
// entry's file size plus one byte.
uint64_t MemoInflateEntry(const MediaMemo& memo, const _FILEPTR_S& entry, CFile* target);
// The name and extension of a stored name, as a plain file name: no folder,
// no drive, never "." or ".."; control characters (below 0x20, 0x7F) become
// "_"; empty when nothing usable is left.
std::u16string MemoPlainFileName(const std::u16string& stored);
// `name` inside `folder`, with a separator between them when the folder
// lacks one (a backslash for folders written with backslashes, else "/").
std::u16string MemoJoinFolder(const std::u16string& folder, const std::u16string& name);
// Creates `path` as a new file (never an existing one, never through a
// symbolic link) and opens it for writing; null when it cannot.
CFile* MemoCreateNewFile(const std::u16string& path);
// Writes `memo`'s stored file of `entry` to `target` (the file at `path`) and
// closes it: 1 when the bytes written equal the entry's file size; else the
// file at `path` is removed.
int MemoWriteEntry(const MediaMemo& memo, const _FILEPTR_S& entry, CFile* target, const std::u16string& path);
// Closes and deletes a file object without raising.
void MemoCloseFile(CFile* file);
