/*
 * Holds one memo block and guards access to its head and payload. The getters go through IsValid,
 * so a null, short or damaged block reads as kind 0, size 0 and no data. Set, Clone and AdoptBuilt
 * produce owned malloc blocks, while Attach can also borrow one. The free functions at the end
 * accept a null memo and pass the call to the matching member.
 */
#include "db/KvtMemo.h"

#include <cstdlib>
#include <cstring>

namespace {

// Copied out because a borrowed block may be unaligned. The caller must have made sure that the 12
// bytes exist.
MemoHead ReadHead(const BYTE* block) {
  MemoHead head;
  std::memcpy(&head, block, sizeof head);
  return head;
}

}  // namespace

MediaMemo::MediaMemo(BYTE* block, int own, uint64_t blockBytes)
    : m_pBlock(block), m_bOwn(own), m_nBlockBytes(block ? blockBytes : 0) {}

MediaMemo::~MediaMemo() { Clear(); }

// A borrowed block is only forgotten, not freed. Ownership returns to 1, the state of a new memo.
void MediaMemo::Clear() {
  if (m_bOwn && m_pBlock) std::free(m_pBlock);
  m_pBlock = nullptr;
  m_bOwn = 1;
  m_nBlockBytes = 0;
}

void MediaMemo::Attach(BYTE* block, int own, uint64_t blockBytes) {
  m_pBlock = block;
  m_bOwn = own;
  m_nBlockBytes = block ? blockBytes : 0;
}

int MediaMemo::IsValid() const {
  if (!m_pBlock || m_nBlockBytes < kMemoHeadBytes) return 0;
  MemoHead head = ReadHead(m_pBlock);
  // The size test above keeps the subtraction from wrapping. A block may be longer than its head
  // says; the extra bytes are ignored.
  return head.magic == kMemoMagic && head.length <= m_nBlockBytes - kMemoHeadBytes ? 1 : 0;
}

int MediaMemo::GetKind() const { return IsValid() ? ReadHead(m_pBlock).kind : 0; }

uint64_t MediaMemo::GetSize() const { return IsValid() ? ReadHead(m_pBlock).length + uint64_t{kMemoHeadBytes} : 0; }

const BYTE* MediaMemo::GetData(uint64_t* length) const {
  if (length) *length = 0;
  if (!IsValid()) return nullptr;
  if (length) *length = ReadHead(m_pBlock).length;
  return m_pBlock + kMemoHeadBytes;
}

int MediaMemo::Set(int kind, const void* bytes, uint64_t length) {
  // The old block is freed before the copy, so bytes must not point into a block this memo owns.
  Clear();
  if (kind == 0 || !bytes || length == 0) return 1;
  if (length > UINT32_MAX - kMemoHeadBytes) return 0;
  auto* block = static_cast<BYTE*>(std::malloc(length + kMemoHeadBytes));
  if (!block) return 0;
  MemoHead head{kMemoMagic, kind, static_cast<uint32_t>(length)};
  std::memcpy(block, &head, sizeof head);
  std::memcpy(block + kMemoHeadBytes, bytes, length);
  Attach(block, 1, length + kMemoHeadBytes);
  return 1;
}

MediaMemo* MediaMemo::Clone() const {
  // The size comes from the head, so bytes behind the payload are not copied, and an invalid memo
  // gives 0.
  uint64_t size = GetSize();
  if (size == 0) return nullptr;
  auto* block = static_cast<BYTE*>(std::malloc(size));
  if (!block) return nullptr;
  std::memcpy(block, m_pBlock, size);
  return new MediaMemo(block, 1, size);
}

void MediaMemo::AdoptBuilt(BYTE* buffer, uint64_t size, int kind) {
  Clear();
  if (!buffer) return;
  // The buffer belongs to this call even when its size is refused, so it is freed here and the
  // memo stays empty.
  if (size < kMemoHeadBytes || size - kMemoHeadBytes > UINT32_MAX) {
    std::free(buffer);
    return;
  }
  MemoHead head{kMemoMagic, kind, static_cast<uint32_t>(size - kMemoHeadBytes)};
  std::memcpy(buffer, &head, sizeof head);
  Attach(buffer, 1, size);
}

// ---- readers that check the kind first ----

int MemoListFiles(const MediaMemo* memo, CStringArray& names, HxArray<_FILEPTR_S>& entries) {
  if (!memo || memo->GetKind() != kMemoFiles) return 0;
  return memo->ListFiles(names, entries);
}

int MemoExtractFiles(const MediaMemo* memo, const char16_t* folder, CStringArray& paths, int mode,
                     const HxArray<int>* selection) {
  return memo ? memo->ExtractFiles(folder, paths, mode, selection) : 0;
}

BYTE* MemoGetDib(const MediaMemo* memo, int mode) {
  // An invalid memo has kind 0 and fails this comparison too.
  return memo && memo->GetKind() == kMemoDib ? memo->GetDib(mode) : nullptr;
}

int MemoGetDibHeader(const MediaMemo* memo, BITMAPINFOHEADER* header) {
  return memo && memo->GetKind() == kMemoDib ? memo->GetDibHeader(header) : 0;
}

KvtImage* MemoGetImage(const MediaMemo* memo, int flags) {
  return memo && memo->GetKind() == kMemoImage ? memo->GetImage(flags) : nullptr;
}

int MemoGetImageInfo(const MediaMemo* memo, KvtImage** image) {
  return memo && memo->GetKind() == kMemoImage ? memo->GetImageInfo(image) : 0;
}

int MemoGetSound(const MediaMemo* memo, std::u16string& path, SYSTEMTIME* time, int* duration, int mode,
                 const char16_t* folder) {
  // For a null memo or another kind the output arguments keep the values the caller gave them.
  return memo && memo->GetKind() == kMemoSound ? memo->ExtractSound(path, time, duration, mode, folder) : 0;
}

int MemoGetCapture(const MediaMemo* memo, std::u16string& path, SYSTEMTIME* time, BITMAPINFOHEADER* frame,
                   int mode, const char16_t* folder) {
  return memo && memo->GetKind() == kMemoCapture ? memo->ExtractCapture(path, time, frame, mode, folder) : 0;
}
