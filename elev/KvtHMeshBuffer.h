// KvtHMeshBuffer: a window of raw elevation cells copied out of a project's
// meshes (rows from the bottom), with the height factor that makes them
// metres and, optionally, a copy of the reference mesh's table with one
// record per cell. Cells no mesh supplied hold kHMeshNotSet.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "util/HxArray.h"
#include "util/HxRecords.h"

class CFile;
class HxProgress;
class KvtDb;
class KvtHMesh;
class KvtHMeshMgr;
struct _COORDINFO;

class KvtHMeshBuffer {
public:
  KvtHMeshBuffer();
  virtual ~KvtHMeshBuffer();
  KvtHMeshBuffer(const KvtHMeshBuffer&) = delete;
  KvtHMeshBuffer& operator=(const KvtHMeshBuffer&) = delete;

  // Sets the fields and allocates 4 x ((width + 2) x (height + 2) + 16)
  // cells, all kHMeshNotSet (the slack past width x height takes the aligned
  // copy's extra column and row); with a table, the buffer's own duplicate of
  // it with that many records. 0 when the cells cannot be had.
  int Init(int width, int height, const _FRECT& area, double heightFactor, KvtDb* table);

  // The number of elements the cell array holds for a width and height.
  static uint64_t CellCapacity(int width, int height);

  // ---- cells (KvtHMeshBuffer.cpp) ---------------------------------------------------------
  // The cell of column x and row y counted from the top; no range check.
  int32_t GetCell(int x, int y) const { return m_pCells[static_cast<size_t>(m_nHeight - 1 - y) * m_nWidth + x]; }
  void SetCell(int x, int y, int32_t value) { m_pCells[static_cast<size_t>(m_nHeight - 1 - y) * m_nWidth + x] = value; }
  // The centre of cell (i, j), rows from the bottom.
  _FPOINT CellCentre(int i, int j) const;

  // ---- binary form ----------------------------------------------------------------------
  // The 80-byte head, the width x height cells, then the table when it has
  // records; written from the start of a fresh stream. The height factor is
  // not part of it.
  void Write(CFile* file) const;
  // Reads the form; FALSE for a short or wrong head, or fewer cell bytes
  // than the head's width x height needs (the stream's length caps them).
  // The height factor stays.
  BOOL Read(CFile* file);
  // A copy through a memory file (its height factor that of a new buffer).
  std::unique_ptr<KvtHMeshBuffer> Dup() const;

  // ---- counts and ranges ----------------------------------------------------------------
  int64_t CountValid() const;
  // The valid cells as (centre, height); 0 and the vector untouched when none.
  int64_t ToPoints(std::vector<_FPOINT>& points) const;
  // Height range of the valid cells (within or on the polygon); the count.
  int64_t GetRange(double* low, double* high) const;
  int64_t GetRangeInPolygon(const HxArray<_FPOINT>& polygon, double* low, double* high) const;
  int64_t GetRangeInPolygon(const std::vector<_FPOINT>& polygon, double* low, double* high) const;
  // The lowest and highest cells as (centre, height), earlier cells winning ties.
  int64_t GetExtremes(_FPOINT* lowest, _FPOINT* highest) const;
  int64_t GetExtremesInPolygon(const HxArray<_FPOINT>& polygon, _FPOINT* lowest, _FPOINT* highest) const;
  int64_t GetExtremesInPolygon(const std::vector<_FPOINT>& polygon, _FPOINT* lowest, _FPOINT* highest) const;

  // ---- exports (KvtHMeshBufferExport.cpp) -----------------------------------------------
  // A GeoTIFF of the cells: flags 4 float, 2 32-bit integer, else 16-bit;
  // kind 1, 2, 3 metres, decimetres, centimetres, else the raw value.
  // 1 written, 0 failed or empty, -1 no image.
  int ExportTiff(const std::u16string& path, int kind, int flags, const _COORDINFO& frame) const;
  // "n,y,x,h" lines (flag 1: x before y; flags >> 8 & 0x1F a plane zone the
  // centres, taken as degrees, are turned into; 0x8000 the newer datum).
  // 1 written, 0 nothing written, -1 stopped by the progress object.
  int ExportText(const std::u16string& path, int coordDecimals, int heightDecimals, int flags,
                 const HxArray<_FPOINT>* polygon, HxProgress* progress) const;
  int ExportText(const std::u16string& path, int coordDecimals, int heightDecimals, int flags,
                 const std::vector<_FPOINT>* polygon, HxProgress* progress) const;
  // A new mesh of the cells in the project's frame, or null.
  std::unique_ptr<KvtHMesh> ToMesh(const KvtHMeshMgr& project) const;

  _FRECT m_Area;
  double m_fHeightFactor = 0.001;
  int m_nWidth = 0;
  int m_nHeight = 0;
  std::unique_ptr<int32_t[]> m_pCells;
  std::unique_ptr<KvtDb> m_pDb;
};
