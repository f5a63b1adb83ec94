#include "doc/BlockFile.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <vector>

#include "doc/DocKeys.h"
#include "doc/KvtBlockData.h"
#include "util/HxFileBase.h"
#include "util/HxMemFile.h"
#include "util/HxScrambler.h"

static_assert(std::endian::native == std::endian::little, "blocks are stored little-endian and read in place");
static_assert(sizeof(char16_t) == 2, "strings are stored as UTF-16 code units");

namespace {

// Largest piece handed to one CFile::Read or CFile::Write call.
constexpr uint64_t kIoPiece = 1u << 30;
// Piece of a scrambled copy: a large block is never copied whole.
constexpr size_t kScramblePiece = 1u << 16;

// One entry in either form: the helpers work on this and convert at the edge.
struct Block {
  int32_t count = 0;
  int64_t length = 0;
  int64_t offset = 0;
};

Block FromEntry(const _FILEPTR& e) { return {e.count, e.length, e.offset}; }
Block FromEntry(const _FILEPTR_S& e) { return {e.count, e.length, e.offset}; }

void ToEntry(const Block& b, _FILEPTR* e) {
  *e = _FILEPTR{};
  e->count = b.count;
  e->length = b.length;
  e->offset = b.offset;
}

void ToEntry(const Block& b, _FILEPTR_S* e) {
  *e = _FILEPTR_S{};
  e->count = b.count;
  e->length = static_cast<int32_t>(b.length);
  e->offset = b.offset;
}

// The largest block each entry form can describe.
constexpr int64_t kMaxLength = INT64_MAX;
constexpr int64_t kMaxShortLength = INT32_MAX;

// Element size × count, or -1 when either is not positive.
int64_t BlockBytes(int elementSize, int count) {
  if (elementSize <= 0 || count <= 0) return -1;
  return static_cast<int64_t>(elementSize) * count;
}

void Unscramble(void* data, uint64_t bytes, const std::string& key) {
  HxScramble(data, static_cast<int64_t>(bytes), key.data(), static_cast<int>(key.size()), 0);
}

Block WriteBlockAt(CFile* file, const void* data, int elementSize, int count, uint64_t base, int flags,
                 const std::string& key, int64_t maxLength) {
  int64_t bytes = BlockBytes(elementSize, count);
  if (!file || !data || bytes < 0 || bytes > maxLength) return {};
  uint64_t at = file->GetPosition();
  DocWriteBytes(file, data, static_cast<uint64_t>(bytes), flags, key);
  return {count, bytes, static_cast<int64_t>(at - base)};
}

int ReadBlockAt(CFile* file, const Block& e, void* data, int elementSize, int count, uint64_t base, int flags,
              const std::string& key) {
  int64_t bytes = BlockBytes(elementSize, count);
  if (!file || !data || bytes < 0 || e.count != count || e.length != bytes) return 0;
  if (!DocSeekBlock(file, base, e.offset, static_cast<uint64_t>(bytes))) {
    std::memset(data, 0, static_cast<size_t>(bytes));
    return 0;
  }
  if (!DocReadExact(file, data, static_cast<uint64_t>(bytes))) return 0;
  if (flags & kBlockScrambled) Unscramble(data, static_cast<uint64_t>(bytes), key);
  return 1;
}

Block WriteString(CFile* file, const std::u16string& text, uint64_t base, int flags, const std::string& key) {
  if (!file || text.empty()) return {};
  uint64_t at = file->GetPosition();
  int32_t n = WriteFileString(file, text, flags, key);
  return {n, 4 + 2 * static_cast<int64_t>(n), static_cast<int64_t>(at - base)};
}

int ReadString(CFile* file, const Block& e, std::u16string& text, uint64_t base, int flags, const std::string& key) {
  text.clear();
  if (!file || e.count <= 0 || e.length <= 0) return 0;
  // The string's own prefix says how many characters follow.
  if (!DocSeekBlock(file, base, e.offset, 4)) return 0;
  return ReadFileString(file, text, flags, key) > 0 ? 1 : 0;
}

Block WriteObject(CFile* file, KvtBlockData* record, uint64_t base, int flags, const std::string& key,
                  int64_t maxLength) {
  if (!file || !record) return {};
  uint64_t at = file->GetPosition();
  uint64_t bytes = 0;
  if (!(flags & kBlockScrambled)) {
    record->Write(file);
    uint64_t end = file->GetPosition();
    bytes = end > at ? end - at : 0;
  } else {
    HxMemFile image(TRUE);
    try {
      record->Write(&image);
    } catch (const CMemoryException&) {
      return {};  // nothing was written to the file
    }
    bytes = image.GetLength();
    DocWriteBytes(file, image.GetBufferPtr(), bytes, flags, key);
  }
  if (bytes > static_cast<uint64_t>(maxLength)) return {};
  return {1, static_cast<int64_t>(bytes), static_cast<int64_t>(at - base)};
}

int ReadObject(CFile* file, const Block& e, KvtBlockData* record, uint64_t base, int flags, const std::string& key) {
  if (!file || !record || e.count <= 0 || e.length <= 0 || e.length > INT_MAX) return 0;
  uint64_t bytes = static_cast<uint64_t>(e.length);
  if (!DocSeekBlock(file, base, e.offset, bytes)) return 0;
  int length = static_cast<int>(e.length);
  if (!(flags & kBlockScrambled)) return record->Read(file, length);
  std::vector<BYTE> image(bytes);
  if (!DocReadExact(file, image.data(), bytes)) return 0;
  Unscramble(image.data(), bytes, key);
  HxMemFile view(image.data(), static_cast<unsigned>(bytes), 0, FALSE);
  return record->Read(&view, length);
}

}  // namespace

uint64_t DocRemaining(CFile* file) {
  if (!file) return 0;
  try {
    uint64_t length = file->GetLength();
    uint64_t at = file->GetPosition();
    return length > at ? length - at : 0;
  } catch (const CFileException&) {
    return 0;
  }
}

bool DocReadExact(CFile* file, void* data, uint64_t bytes) {
  if (bytes == 0) return true;
  if (!data) return false;
  uint64_t done = 0;
  if (file) {
    try {
      auto* out = static_cast<BYTE*>(data);
      while (done < bytes) {
        unsigned piece = static_cast<unsigned>(std::min(bytes - done, kIoPiece));
        unsigned got = file->Read(out + done, piece);
        if (got == 0) break;
        done += got;
      }
    } catch (const CFileException&) {
      done = 0;
    }
  }
  if (done == bytes) return true;
  std::memset(data, 0, static_cast<size_t>(bytes));
  return false;
}

bool DocSeekBlock(CFile* file, uint64_t base, int64_t offset, uint64_t length) {
  if (!file || offset < 0) return false;
  try {
    uint64_t size = file->GetLength();
    if (base > size || static_cast<uint64_t>(offset) > size - base) return false;
    uint64_t at = base + static_cast<uint64_t>(offset);
    if (length > size - at) return false;
    file->Seek(static_cast<int64_t>(at), CFile::begin);
    return true;
  } catch (const CFileException&) {
    return false;
  }
}

void DocWriteBytes(CFile* file, const void* data, uint64_t bytes, int flags, const std::string& key) {
  if (!file || !data || bytes == 0) return;
  const auto* in = static_cast<const BYTE*>(data);
  if (!(flags & kBlockScrambled)) {
    for (uint64_t done = 0; done < bytes;) {
      unsigned piece = static_cast<unsigned>(std::min(bytes - done, kIoPiece));
      file->Write(in + done, piece);
      done += piece;
    }
    return;
  }
  // The key stream runs on from piece to piece, as over one whole copy.
  HxScrambler scrambler(key.data(), static_cast<int>(key.size()), 0, 0);
  std::vector<BYTE> copy(static_cast<size_t>(std::min<uint64_t>(bytes, kScramblePiece)));
  for (uint64_t done = 0; done < bytes;) {
    size_t piece = static_cast<size_t>(std::min<uint64_t>(bytes - done, copy.size()));
    std::memcpy(copy.data(), in + done, piece);
    scrambler.Run(copy.data(), static_cast<int64_t>(piece));
    file->Write(copy.data(), static_cast<unsigned>(piece));
    done += piece;
  }
}

void ConvertFilePtrS(const _FILEPTR_S* in, _FILEPTR* out) {
  if (!out) return;
  *out = _FILEPTR{};
  if (in) ToEntry(FromEntry(*in), out);
}

// --- blocks ---

void WriteFilePtrBlock(CFile* file, _FILEPTR* entry, const void* data, int elementSize, int count, uint64_t base,
                       int flags, const std::string& key) {
  if (!entry) return;
  *entry = _FILEPTR{};
  ToEntry(WriteBlockAt(file, data, elementSize, count, base, flags, key, kMaxLength), entry);
}

void WriteFilePtrSBlock(CFile* file, _FILEPTR_S* entry, const void* data, int elementSize, int count,
                        uint64_t base, int flags, const std::string& key) {
  if (!entry) return;
  *entry = _FILEPTR_S{};
  ToEntry(WriteBlockAt(file, data, elementSize, count, base, flags, key, kMaxShortLength), entry);
}

int ReadFilePtrBlock(CFile* file, const _FILEPTR* entry, void* data, int elementSize, int count, uint64_t base,
                     int flags, const std::string& key) {
  return entry ? ReadBlockAt(file, FromEntry(*entry), data, elementSize, count, base, flags, key) : 0;
}

int ReadFilePtrSBlock(CFile* file, const _FILEPTR_S* entry, void* data, int elementSize, int count,
                      uint64_t base, int flags, const std::string& key) {
  return entry ? ReadBlockAt(file, FromEntry(*entry), data, elementSize, count, base, flags, key) : 0;
}

// --- strings ---

int32_t WriteFileString(CFile* file, const std::u16string& text, int flags, const std::string& key) {
  if (!file) return 0;
  // A longer text could not be read back: store what a reader accepts.
  int32_t n = static_cast<int32_t>(std::min<size_t>(text.size(), kMaxFileStringChars));
  file->Write(&n, sizeof n);
  DocWriteBytes(file, text.data(), 2 * static_cast<uint64_t>(n), flags, key);
  return n;
}

int32_t ReadFileString(CFile* file, std::u16string& text, int flags, const std::string& key) {
  text.clear();
  int32_t n = 0;
  if (!file || !DocReadExact(file, &n, sizeof n)) return 0;
  if (n <= 0 || n > kMaxFileStringChars) return 0;
  uint64_t bytes = 2 * static_cast<uint64_t>(n);
  if (bytes > DocRemaining(file)) return 0;
  text.resize(static_cast<size_t>(n));
  if (!DocReadExact(file, text.data(), bytes)) {
    text.clear();
    return 0;
  }
  if (flags & kBlockScrambled) Unscramble(text.data(), bytes, key);
  return n;
}

void WriteFilePtrString(CFile* file, _FILEPTR* entry, const std::u16string& text, uint64_t base, int flags,
                        const std::string& key) {
  if (!entry) return;
  *entry = _FILEPTR{};
  ToEntry(WriteString(file, text, base, flags, key), entry);
}

void WriteFilePtrSString(CFile* file, _FILEPTR_S* entry, const std::u16string& text, uint64_t base, int flags,
                         const std::string& key) {
  if (!entry) return;
  *entry = _FILEPTR_S{};
  ToEntry(WriteString(file, text, base, flags, key), entry);
}

int ReadFilePtrString(CFile* file, const _FILEPTR* entry, std::u16string& text, uint64_t base, int flags,
                      const std::string& key) {
  if (!entry) {
    text.clear();
    return 0;
  }
  return ReadString(file, FromEntry(*entry), text, base, flags, key);
}

int ReadFilePtrSString(CFile* file, const _FILEPTR_S* entry, std::u16string& text, uint64_t base, int flags,
                       const std::string& key) {
  if (!entry) {
    text.clear();
    return 0;
  }
  return ReadString(file, FromEntry(*entry), text, base, flags, key);
}

// --- embedded records ---

void WriteFilePtrObject(CFile* file, _FILEPTR* entry, KvtBlockData* record, uint64_t base, int flags,
                        const std::string& key) {
  if (!entry) return;
  *entry = _FILEPTR{};
  ToEntry(WriteObject(file, record, base, flags, key, kMaxLength), entry);
}

void WriteFilePtrSObject(CFile* file, _FILEPTR_S* entry, KvtBlockData* record, uint64_t base, int flags,
                         const std::string& key) {
  if (!entry) return;
  *entry = _FILEPTR_S{};
  ToEntry(WriteObject(file, record, base, flags, key, kMaxShortLength), entry);
}

int ReadFilePtrObject(CFile* file, const _FILEPTR* entry, KvtBlockData* record, uint64_t base, int flags,
                      const std::string& key) {
  return entry ? ReadObject(file, FromEntry(*entry), record, base, flags, key) : 0;
}

int ReadFilePtrSObject(CFile* file, const _FILEPTR_S* entry, KvtBlockData* record, uint64_t base, int flags,
                       const std::string& key) {
  return entry ? ReadObject(file, FromEntry(*entry), record, base, flags, key) : 0;
}

// --- the version-1792 key ---

void WriteFilePtrBlock(CFile* file, _FILEPTR* entry, const void* data, int elementSize, int count, uint64_t base,
                       int flags) {
  WriteFilePtrBlock(file, entry, data, elementSize, count, base, flags, DocKeyBlock1792());
}

void WriteFilePtrSBlock(CFile* file, _FILEPTR_S* entry, const void* data, int elementSize, int count,
                        uint64_t base, int flags) {
  WriteFilePtrSBlock(file, entry, data, elementSize, count, base, flags, DocKeyBlock1792());
}

int ReadFilePtrBlock(CFile* file, const _FILEPTR* entry, void* data, int elementSize, int count, uint64_t base,
                     int flags) {
  return ReadFilePtrBlock(file, entry, data, elementSize, count, base, flags, DocKeyBlock1792());
}

int ReadFilePtrSBlock(CFile* file, const _FILEPTR_S* entry, void* data, int elementSize, int count,
                      uint64_t base, int flags) {
  return ReadFilePtrSBlock(file, entry, data, elementSize, count, base, flags, DocKeyBlock1792());
}

int32_t WriteFileString(CFile* file, const std::u16string& text, int flags) {
  return WriteFileString(file, text, flags, DocKeyBlock1792());
}

int32_t ReadFileString(CFile* file, std::u16string& text, int flags) {
  return ReadFileString(file, text, flags, DocKeyBlock1792());
}

void WriteFilePtrString(CFile* file, _FILEPTR* entry, const std::u16string& text, uint64_t base, int flags) {
  WriteFilePtrString(file, entry, text, base, flags, DocKeyBlock1792());
}

void WriteFilePtrSString(CFile* file, _FILEPTR_S* entry, const std::u16string& text, uint64_t base, int flags) {
  WriteFilePtrSString(file, entry, text, base, flags, DocKeyBlock1792());
}

int ReadFilePtrString(CFile* file, const _FILEPTR* entry, std::u16string& text, uint64_t base, int flags) {
  return ReadFilePtrString(file, entry, text, base, flags, DocKeyBlock1792());
}

int ReadFilePtrSString(CFile* file, const _FILEPTR_S* entry, std::u16string& text, uint64_t base, int flags) {
  return ReadFilePtrSString(file, entry, text, base, flags, DocKeyBlock1792());
}

void WriteFilePtrObject(CFile* file, _FILEPTR* entry, KvtBlockData* record, uint64_t base, int flags) {
  WriteFilePtrObject(file, entry, record, base, flags, DocKeyBlock1792());
}

void WriteFilePtrSObject(CFile* file, _FILEPTR_S* entry, KvtBlockData* record, uint64_t base, int flags) {
  WriteFilePtrSObject(file, entry, record, base, flags, DocKeyBlock1792());
}

int ReadFilePtrObject(CFile* file, const _FILEPTR* entry, KvtBlockData* record, uint64_t base, int flags) {
  return ReadFilePtrObject(file, entry, record, base, flags, DocKeyBlock1792());
}

int ReadFilePtrSObject(CFile* file, const _FILEPTR_S* entry, KvtBlockData* record, uint64_t base, int flags) {
  return ReadFilePtrSObject(file, entry, record, base, flags, DocKeyBlock1792());
}
