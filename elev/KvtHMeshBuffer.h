// KvtHMeshBuffer: a window of raw elevation cells copied out of a project's
// meshes (rows from the bottom), with the height factor that makes them
// metres and, optionally, a copy of the reference mesh's table with one
// record per cell. Cells no mesh supplied hold kHMeshNotSet.
#pragma once

#include <cstdint>
#include <memory>

#include "util/HxRecords.h"

class KvtDb;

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

  _FRECT m_Area;
  double m_fHeightFactor = 0.001;
  int m_nWidth = 0;
  int m_nHeight = 0;
  std::unique_ptr<int32_t[]> m_pCells;
  std::unique_ptr<KvtDb> m_pDb;
};
