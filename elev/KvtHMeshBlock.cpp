// The binary mesh block: a 212-byte header, then the title, the cells (raw or
// one zlib stream) and the attribute table, placed by _FILEPTR entries.
#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "db/KvtDb.h"
#include "doc/BlockFile.h"
#include "elev/HMeshInflate.h"
#include "elev/KvtHMesh.h"
#include "elev/KvtHMeshBlockHeader.h"
#include "util/HxCompress.h"
#include "util/HxTempCopy.h"

// Writes the block at the file's current position, and stores offsets relative to that position,
// so a block can sit anywhere in a larger file. Returns 0 on an empty mesh or a CFileException;
// after an exception, a partly written block may remain in the file.
int KvtHMesh::WriteBinary(CFile* file, int noCompression) {
  if (!file || m_nWidth <= 0 || m_nHeight <= 0 || !m_pCells) return 0;
  try {
    const uint64_t base = file->GetPosition();
    KvtHMeshBlockHeader h{};
    h.HeaderSize = kHMeshBlockHeaderSize;
    h.Width = m_nWidth;
    h.Height = m_nHeight;
    h.CoordType = m_nCoordType;
    h.Min = m_nMin;
    h.Max = m_nMax;
    h.Extent = m_Extent;
    h.HeightFactor = m_fHeightFactor;
    h.UPP = m_fUPP;
    h.KEI = static_cast<uint8_t>(m_nKei);
    h.UtmZone = static_cast<uint8_t>(m_nUtmZone);
    h.JGD = static_cast<uint8_t>(m_nJgd);
    h.PROJECTION = static_cast<uint8_t>(m_nProjection);
    // This first write only reserves the header's space; the offsets and lengths are not known
    // until the parts behind it are written.
    file->Write(&h, sizeof h);

    if (!m_strTitle.empty()) WriteFilePtrString(file, &h.TitlePtr, m_strTitle, base, 0);

    // The leading 4ull keeps the product in 64 bits: 40000 by 30000 cells take 4,800,000,000
    // bytes, more than 32 bits hold.
    const uint64_t bytes = 4ull * m_nWidth * m_nHeight;
    h.CellPtr.offset = static_cast<int64_t>(file->GetPosition() - base);
    h.CellPtr.count = m_nWidth * m_nHeight;
    uint64_t stream = 0;
    if (!noCompression) {
      const uint64_t start = file->GetPosition();
      stream = HxCompressToFile(m_pCells.get(), bytes, file);
      // Zero means no usable stream, so whatever was written is cut off and the raw cells start at
      // the offset already in CellPtr.
      if (stream == 0) {
        file->Seek(static_cast<int64_t>(start), CFile::begin);
        file->SetLength(start);
      }
    }
    if (stream == 0) {
      static_assert(std::endian::native == std::endian::little, "cells are stored little-endian");
      const BYTE* p = reinterpret_cast<const BYTE*>(m_pCells.get());
      for (uint64_t done = 0; done < bytes;) {
        // Write gets a 32-bit count, hence pieces of at most 1 GiB; 4,800,000,000 bytes go out in
        // five.
        const unsigned n = static_cast<unsigned>(std::min<uint64_t>(bytes - done, 1u << 30));
        file->Write(p + done, n);
        done += n;
      }
    }
    // Zero here marks raw cells, and ReadBinary picks its branch by it.
    h.CompressedLength = static_cast<int64_t>(stream);
    h.CellPtr.length = static_cast<int64_t>(file->GetPosition() - base) - h.CellPtr.offset;

    if (m_pDb) {
      h.TablePtr.offset = static_cast<int64_t>(file->GetPosition() - base);
      h.TablePtr.count = 1;
      int error = 0;
      m_pDb->WriteBinary(file, &error, nullptr);
      h.TablePtr.length = static_cast<int64_t>(file->GetPosition() - base) - h.TablePtr.offset;
    }
    // The finished header replaces the reserved one, then the position returns to the block's end
    // so that a caller can append.
    const uint64_t end = file->GetPosition();
    file->Seek(static_cast<int64_t>(base), CFile::begin);
    file->Write(&h, sizeof h);
    file->Seek(static_cast<int64_t>(end), CFile::begin);
    return 1;
  } catch (const CFileException&) {
    return 0;
  }
}

// Fields are overwritten as soon as the header is accepted, so after a return of 0 the mesh may
// hold a mix of new and old values. With withCells 0, it stops after the title.
int KvtHMesh::ReadBinary(CFile* file, int withCells) {
  if (!file) return 0;
  try {
    const uint64_t base = file->GetPosition();
    KvtHMeshBlockHeader h{};
    if (!DocReadExact(file, &h, sizeof h) || h.HeaderSize != kHMeshBlockHeaderSize) return 0;
    SetGridSize(h.Width, h.Height);
    m_nCoordType = h.CoordType;
    m_Extent = h.Extent;
    m_fHeightFactor = h.HeightFactor;
    m_fUPP = h.UPP;
    m_nMin = h.Min;
    m_nMax = h.Max;
    m_nKei = h.KEI;
    m_nUtmZone = h.UtmZone;
    m_nJgd = h.JGD;
    m_nProjection = h.PROJECTION;
    if (m_nKei == 0 && m_nUtmZone == 0) m_nKei = 9;
    if (m_nWidth <= 0 || m_nHeight <= 0) return 0;
    std::u16string title;
    if (h.TitlePtr.count > 0 && h.TitlePtr.length > 0 && !ReadFilePtrString(file, &h.TitlePtr, title, base, 0))
      return 0;
    m_strTitle = title;
    if (!withCells) return 1;

    const uint64_t bytes = 4ull * static_cast<uint64_t>(m_nWidth) * static_cast<uint64_t>(m_nHeight);
    if (h.CellPtr.offset < 0 || !DocSeekBlock(file, base, h.CellPtr.offset, 0)) return 0;
    const uint64_t remaining = DocRemaining(file);
    if (h.CompressedLength != 0) {
      // A negative length turns huge in the cast and is clipped to the remaining bytes; the sign
      // test below then rejects it.
      const uint64_t stream = std::min<uint64_t>(static_cast<uint64_t>(h.CompressedLength), remaining);
      if (h.CompressedLength < 0 || !HMeshStreamCanInflate(stream, bytes)) return 0;
      if (!AllocCells(m_nWidth, m_nHeight, false)) return 0;
      // Cells the stream does not reach are absent.
      const uint64_t produced = HMeshInflateFromFile(file, stream, m_pCells.get(), bytes) / 4;
      // The division drops a partly inflated cell: 250 bytes of a 100-cell grid give 62, so cells
      // 62 to 99 are filled.
      std::fill(m_pCells.get() + produced, m_pCells.get() + bytes / 4, kHMeshAbsent);
    } else {
      // Raw cells must be present in full, unlike a short stream, which is padded.
      if (bytes > remaining || !AllocCells(m_nWidth, m_nHeight, false)) return 0;
      if (!DocReadExact(file, m_pCells.get(), bytes)) {
        DropCells();
        return 0;
      }
    }

    if (h.TablePtr.count > 0 && h.TablePtr.offset > 0 && DocSeekBlock(file, base, h.TablePtr.offset, 0)) {
      m_pDb = std::make_unique<KvtDb>();
      int error = 0;
      bool ok = false;
      // The inner try keeps a bad table from failing the load: the mesh stays, without its table.
      try {
        ok = m_pDb->ReadBinary(file, &error, nullptr);
      } catch (const CFileException&) {
        ok = false;
      }
      if (!ok) m_pDb.reset();
    }
    return 1;
  } catch (const CFileException&) {
    return 0;
  }
}

// The file must be positioned at its start, because reading begins at offset zero. The copy holds
// only what the block carries, including ReadBinary's substitution of 9 when m_nKei and m_nUtmZone
// are both zero.
KvtHMesh* KvtHMesh::DupThroughFile(CFile* file) {
  if (!file || !WriteBinary(file, 1)) return nullptr;
  try {
    file->SeekToBegin();
  } catch (const CFileException&) {
    return nullptr;
  }
  auto copy = std::make_unique<KvtHMesh>();
  if (!copy->ReadBinary(file, 1)) return nullptr;
  return copy.release();
}

KvtHMesh* KvtHMesh::Dup() {
  KvtHMesh* copy = nullptr;
  // The callback hands its result out through the captured pointer, which stays null if
  // duplication fails.
  HxCopyThroughTempFile(u"KvtHMesh::Dup", m_strTitle, [&](CFile* file) {
    copy = DupThroughFile(file);
    return copy ? TRUE : FALSE;
  });
  return copy;  // the caller owns the copy
}
