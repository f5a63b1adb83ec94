// Media memos: the self-describing byte blocks that BLOB and DbInDb fields
// keep in their blob pools. A block starts with {0x017E2FA7, kind, length}
// and its kind says what follows: attached files (1), a picture (2), an
// embedded attribute table (4), an image document (5), a sound recording (6)
// or a video-capture picture (7). MediaMemo holds one block, owned or
// borrowed; the free functions build blocks of each kind and read them back.
//
// Every length and offset inside a block is checked against the block's own
// size before it is used, so a damaged blob gives 0 or null, never a read
// beyond it.
#pragma once

#include <cstdint>
#include <string>

#include "doc/FilePtr.h"
#include "platform/win/WinTypes.h"
#include "util/HxArray.h"

class KvtBase;
class KvtDb;
class KvtImage;

constexpr uint32_t kMemoMagic = 0x017E2FA7;
constexpr int kMemoHeadBytes = 12;

enum : int {
  kMemoFiles = 1,
  kMemoDib = 2,
  kMemoTable = 4,
  kMemoImage = 5,
  kMemoSound = 6,
  kMemoCapture = 7,
};

#pragma pack(push, 4)
struct MemoHead {
  uint32_t magic;
  int32_t kind;
  uint32_t length;  // bytes after these 12
};
#pragma pack(pop)
static_assert(sizeof(MemoHead) == kMemoHeadBytes);

class MediaMemo {
public:
  // An empty memo: no block, owning.
  MediaMemo() = default;
  // A memo over `block` of `blockBytes` bytes. An owned block was allocated
  // with malloc and is freed by the memo. A head whose length runs past
  // blockBytes makes the memo invalid.
  MediaMemo(BYTE* block, int own, uint64_t blockBytes);
  ~MediaMemo();
  MediaMemo(const MediaMemo&) = delete;
  MediaMemo& operator=(const MediaMemo&) = delete;

  void Clear();
  // Takes the block without freeing one held before (callers clear first).
  void Attach(BYTE* block, int own, uint64_t blockBytes);

  int IsValid() const;
  int GetKind() const;
  uint64_t GetSize() const;  // length + 12, 0 for an invalid memo
  BYTE* GetBlock() const { return m_pBlock; }
  // The payload (block + 12) and its length; null and 0 for an invalid memo.
  const BYTE* GetData(uint64_t* length = nullptr) const;

  // Replaces the memo by a new owned block {magic, kind, length, bytes}; kind
  // 0, no bytes or length 0 leave it empty. 1, or 0 when memory runs out.
  int Set(int kind, const void* bytes, uint64_t length);
  // An owning copy of the block; null for an invalid memo or without memory.
  MediaMemo* Clone() const;

  // ---- kind 2: pictures ----
  // Mode bit 0: a malloc'd copy of the 40-byte header; otherwise the whole
  // packed DIB (header, palette, bits) in a malloc'd block. Null when the
  // payload is not a picture this reader can size safely.
  BYTE* GetDib(int mode) const;
  int GetDibHeader(BITMAPINFOHEADER* header) const;

  // ---- kind 5: image documents (through the image reader, KvtMemoDocs.h) ----
  // Flags bit 0: header and description only; bit 1: the same with an empty
  // picture; neither: the whole image.
  KvtImage* GetImage(int flags) const;
  int GetImageInfo(KvtImage** image) const;

  // ---- kinds 1, 6 and 7: files ----
  int ListFiles(CStringArray& names, HxArray<_FILEPTR_S>& entries) const;
  // Mode bit 0: information only, nothing is written. The selection lists
  // the numbers of the files wanted (kind 1).
  int ExtractFiles(const char16_t* folder, CStringArray& paths, int mode, const HxArray<int>* selection) const;
  int ExtractSound(std::u16string& path, SYSTEMTIME* time, int* duration, int mode, const char16_t* folder) const;
  int ExtractCapture(std::u16string& path, SYSTEMTIME* time, BITMAPINFOHEADER* frame, int mode,
                     const char16_t* folder) const;

  // Takes an HxMemFile's buffer whose first 12 bytes are reserved for the
  // head: writes {magic, kind, size - 12} into it and owns it.
  void AdoptBuilt(BYTE* buffer, uint64_t size, int kind);

private:
  BYTE* m_pBlock = nullptr;
  int m_bOwn = 1;
  uint64_t m_nBlockBytes = 0;
};

// ---- builders (each answers a new owning memo, or null) ----
MediaMemo* MemoFromDib(const BYTE* dib, int unused = 0);
MediaMemo* MemoFromObject(KvtBase* document, int unused = 0);
MediaMemo* MemoFromImage(KvtImage* image, int unused = 0);
MediaMemo* MemoFromFiles(const CStringArray& paths, int unused = 0);
MediaMemo* MemoFromFile(const char16_t* path, int unused = 0);
MediaMemo* MemoFromSound(const char16_t* path, const SYSTEMTIME& time, int durationMs, int unused = 0);
MediaMemo* MemoFromCapture(const char16_t* path, const SYSTEMTIME& time, const BITMAPINFOHEADER* frame,
                           int unused = 0);

// ---- readers that check the kind first (null memo or other kind: 0 / null) ----
int MemoListFiles(const MediaMemo* memo, CStringArray& names, HxArray<_FILEPTR_S>& entries);
int MemoExtractFiles(const MediaMemo* memo, const char16_t* folder, CStringArray& paths, int mode,
                     const HxArray<int>* selection);
BYTE* MemoGetDib(const MediaMemo* memo, int mode);
int MemoGetDibHeader(const MediaMemo* memo, BITMAPINFOHEADER* header);
KvtImage* MemoGetImage(const MediaMemo* memo, int flags);
int MemoGetImageInfo(const MediaMemo* memo, KvtImage** image);
int MemoGetSound(const MediaMemo* memo, std::u16string& path, SYSTEMTIME* time, int* duration, int mode,
                 const char16_t* folder);
int MemoGetCapture(const MediaMemo* memo, std::u16string& path, SYSTEMTIME* time, BITMAPINFOHEADER* frame,
                   int mode, const char16_t* folder);

// ---- embedded tables (any kind with a payload; through the table reader) ----
KvtDb* MemoReadDbBinary(const MediaMemo* memo, int unused = 0);
KvtDb* MemoReadDb(const MediaMemo* memo, int unused = 0);
int MemoGetDbInfo(const MediaMemo* memo, std::u16string& title, int* fieldCount, int* recordCount);
