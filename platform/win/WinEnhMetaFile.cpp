/*
 * Keeps the bytes of a checked metafile behind an opaque handle. SetEnhMetaFileBits does the
 * validating and allocating, also for CopyEnhMetaFileInMemory, so the readers test a handle only
 * for null. Each handle returned belongs to the caller until DeleteEnhMetaFile.
 */
#include "platform/win/WinEnhMetaFile.h"

#include <cstring>
#include <new>
#include <vector>

class WinEnhMetaFile {
public:
  std::vector<BYTE> bits;
  ENHMETAHEADER header{};
};

HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* data) {
  if (!data || size < sizeof(ENHMETAHEADER)) return nullptr;
  ENHMETAHEADER h;
  // Copied out rather than cast, since data may have no alignment fit for the struct.
  std::memcpy(&h, data, sizeof h);
  if (h.iType != EMR_HEADER || h.dSignature != ENHMETA_SIGNATURE) return nullptr;
  // Keeps 88 <= nSize <= nBytes <= size, so the assign below stays inside data. With size 200 and
  // nBytes 120, 120 bytes are kept and the other 80 ignored.
  if (h.nSize < sizeof h || h.nSize > h.nBytes || h.nBytes > size || h.nBytes % 4 != 0) return nullptr;
  auto* metafile = new (std::nothrow) WinEnhMetaFile;
  if (!metafile) return nullptr;
  try {
    metafile->bits.assign(data, data + h.nBytes);
  } catch (const std::bad_alloc&) {
    delete metafile;
    return nullptr;
  }
  metafile->header = h;
  return metafile;
}

UINT GetEnhMetaFileBits(HENHMETAFILE metafile, UINT size, BYTE* buffer) {
  if (!metafile) return 0;
  const auto total = static_cast<UINT>(metafile->bits.size());
  if (!buffer) return total;
  // A short buffer gets the leading bytes, not a failure.
  const UINT n = size < total ? size : total;
  std::memcpy(buffer, metafile->bits.data(), n);
  return n;
}

UINT GetEnhMetaFileHeader(HENHMETAFILE metafile, UINT size, ENHMETAHEADER* header) {
  if (!metafile) return 0;
  if (!header) return sizeof(ENHMETAHEADER);
  const UINT n = size < sizeof(ENHMETAHEADER) ? size : static_cast<UINT>(sizeof(ENHMETAHEADER));
  std::memcpy(header, &metafile->header, n);
  return n;
}

BOOL DeleteEnhMetaFile(HENHMETAFILE metafile) {
  if (!metafile) return FALSE;
  delete metafile;
  return TRUE;
}

HENHMETAFILE CopyEnhMetaFileInMemory(HENHMETAFILE metafile) {
  if (!metafile) return nullptr;
  return SetEnhMetaFileBits(static_cast<UINT>(metafile->bits.size()), metafile->bits.data());
}

HENHMETAFILE SetWinMetaFileBits(UINT, const BYTE*, void*, const void*) { return nullptr; }
