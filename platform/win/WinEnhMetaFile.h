// Enhanced metafiles (EMF) as this system keeps them: the bytes of a
// metafile whose header record has been checked, behind a handle. Metafiles
// are stored, copied and measured here and played by platform/emf; a Windows
// metafile (WMF) cannot be converted.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win/WinTypes.h"

#pragma pack(push, 4)
// The first record of every enhanced metafile (EMR_HEADER, without the
// optional fields after szlMillimeters).
struct ENHMETAHEADER {
  DWORD iType;           // EMR_HEADER (1)
  DWORD nSize;           // bytes of this record
  RECT rclBounds;        // device units, inclusive
  RECT rclFrame;         // 0.01 mm
  DWORD dSignature;      // ENHMETA_SIGNATURE
  DWORD nVersion;
  DWORD nBytes;          // bytes of the whole metafile
  DWORD nRecords;
  WORD nHandles;
  WORD sReserved;
  DWORD nDescription;
  DWORD offDescription;
  DWORD nPalEntries;
  SIZE szlDevice;
  SIZE szlMillimeters;
};
#pragma pack(pop)
static_assert(sizeof(ENHMETAHEADER) == 88);
static_assert(offsetof(ENHMETAHEADER, nVersion) == 44 && offsetof(ENHMETAHEADER, szlMillimeters) == 80);

constexpr DWORD EMR_HEADER = 1;
constexpr DWORD EMR_EOF = 14;
constexpr DWORD ENHMETA_SIGNATURE = 0x464D4520;  // " EMF"
constexpr UINT CF_ENHMETAFILE = 14;

class WinEnhMetaFile;
using HENHMETAFILE = WinEnhMetaFile*;

// A new metafile of the first nBytes of the data (the header's byte count);
// null when the data do not begin with a valid header or are shorter than it says.
HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* data);
// Copies up to `size` bytes (all of them when the buffer is null answers the
// size needed); 0 for a null handle.
UINT GetEnhMetaFileBits(HENHMETAFILE metafile, UINT size, BYTE* buffer);
// The header, cut to `size` bytes; the header's size for a null buffer; 0
// for a null handle.
UINT GetEnhMetaFileHeader(HENHMETAFILE metafile, UINT size, ENHMETAHEADER* header);
BOOL DeleteEnhMetaFile(HENHMETAFILE metafile);
// A copy in memory (files are written by the document layer).
HENHMETAFILE CopyEnhMetaFileInMemory(HENHMETAFILE metafile);
// Converting a Windows metafile into an enhanced one needs the metafile
// player: not available here, always null.
HENHMETAFILE SetWinMetaFileBits(UINT size, const BYTE* data, void* referenceDc, const void* picture);
