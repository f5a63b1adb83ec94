/*
 * Turns file reads into plain success or failure for the block readers, so a damaged file ends in
 * a false return instead of an exception. Sizes are checked with FieldRemaining before bytes are
 * fetched with FieldReadExact, and the two text helpers then cut terminated strings out of the
 * fetched block.
 */
#include "db/KvtDbFieldIo.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "util/HxEncoding.h"
#include "util/HxFileBase.h"

uint64_t FieldRemaining(CFile* file) {
  try {
    const uint64_t length = file->GetLength();
    const uint64_t position = file->GetPosition();
    // The comparison comes first because the unsigned difference would wrap to a huge count past
    // the end.
    return position < length ? length - position : 0;
  } catch (const CFileException&) {
    return 0;
  }
}

bool FieldReadExact(CFile* file, void* data, size_t bytes) {
  auto* out = static_cast<uint8_t*>(data);
  size_t got = 0;
  try {
    while (got < bytes) {
      // Read takes an unsigned count, so a larger request goes in pieces of at most 1 GiB.
      const unsigned chunk = static_cast<unsigned>(std::min<size_t>(bytes - got, 1u << 30));
      const unsigned n = file->Read(out + got, chunk);
      if (n == 0) break;
      got += n;
    }
  } catch (const CFileException&) {
  }
  if (got == bytes) return true;
  // Wipes a partial read too.
  std::memset(out, 0, bytes);
  return false;
}

bool FieldSeek(CFile* file, uint64_t position) {
  try {
    file->Seek(static_cast<int64_t>(position), CFile::begin);
    return true;
  } catch (const CFileException&) {
    return false;
  }
}

void FieldTakeText(char16_t* dst, int n, const uint8_t* block, int offset, int units) {
  std::fill(dst, dst + n, u'\0');
  for (int i = 0; i < units && i < n - 1; ++i) {
    char16_t c;
    // Copied bytewise because the offset need not be aligned.
    std::memcpy(&c, block + offset + 2 * i, 2);
    if (!c) break;
    dst[i] = c;
  }
}

void FieldTakeNarrowText(char16_t* dst, int n, const uint8_t* block, int offset, int bytes) {
  std::fill(dst, dst + n, u'\0');
  const char* src = reinterpret_cast<const char*>(block + offset);
  const int len = static_cast<int>(std::find(src, src + bytes, '\0') - src);
  const std::u16string wide = HxToWString(std::string_view(src, static_cast<size_t>(len)), HxNarrowCodePageInUse());
  std::copy_n(wide.begin(), std::min<size_t>(wide.size(), static_cast<size_t>(n - 1)), dst);
}
