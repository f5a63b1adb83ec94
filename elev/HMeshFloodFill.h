// _HMeshFloodFill: the seed fill over an elevation grid. A cell blocks when
// its height is above the water level, when it is a marker not let through,
// under a barrier line or farther from the seed point than the radius. Gives
// the area water at a level reaches as a one-bit mask, and class images of
// heights or depths (limited to that area).
#pragma once

#include <cstdint>
#include <vector>

#include "elev/HxFloodFill.h"
#include "platform/gdi/GdiTypes.h"
#include "util/HxRecords.h"

class CoordInfo;
class KvtHMesh;
class KvtHMeshMgr;
class KvtImage;
class KvtLayer;

// The value of a cell outside the grid or outside every mesh.
constexpr int32_t kHMeshOutside = static_cast<int32_t>(0xF0000000u);

class _HMeshFloodFill : public HxFloodFill {
public:
  _HMeshFloodFill();
  ~_HMeshFloodFill() override;

  // Border: blocked, under a barrier, or beyond the radius (value = level).
  int IsBorder(int x, int y, int value) override;
  // The stored value of grid cell (column, row from the south); kHMeshOutside outside.
  int GetPixel(int x, int y) override;

  // The grid is the mesh's; 0 for a mesh without cells.
  int SetMesh(KvtHMesh* mesh);
  // The grid spans the frame's extent at the finest mesh's cell size; cells
  // come from the meshes, ordered coarsest first (the later wins). The
  // caller keeps the meshes. 0 without a mesh or for an unusable grid.
  int SetMeshes(const std::vector<KvtHMesh*>& meshes, const CoordInfo& frame);
  // The grid of all meshes of the project over its frame's extent; the
  // project orders its meshes coarsest first. 0 for a project without meshes.
  int SetProject(KvtHMeshMgr* project);
  // Bit 0 lets no-data cells through, bit 1 absent cells.
  void SetPassFlags(int flags) {
    m_bPassNoData = (flags & 1) != 0;
    m_bPassAbsent = (flags & 2) != 0;
  }
  void SetRadius(int on, double metres) {
    m_bDistance = on != 0;
    m_fRadius = metres;
  }
  // Draws the live, selected arcs of the layer as barrier lines; the number drawn.
  int AddBarriers(const KvtLayer* layer);
  // The area reached from the seed at the level: a new one-bit image (black
  // the area, bottom row grid row 0), or null.
  KvtImage* MakeRegionMask(const _FPOINT* seed, int level);
  // A new 8-bit image of the classes of the whole grid (colours red in the
  // low byte; with a reference level, classes of depth below it), or null.
  KvtImage* MakeClassImage(const int* thresholds, int count, const int* colours, const int* referenceLevel);
  // The class image with every cell outside the area reached set to class 0.
  KvtImage* MakeFloodImage(const int* thresholds, int count, const int* colours, const _FPOINT* seed, int level,
                           int depthMode);

  int GetColumns() const { return m_nColumns; }
  int GetRows() const { return m_nRows; }
  double MetresPerDegreeX() const { return m_fMetresPerDegX; }
  double MetresPerDegreeY() const { return m_fMetresPerDegY; }

private:
  void SetGrid(const _FRECT& extent, int columns, int rows, int jgd, int coordType);
  bool IsBlocked(int32_t v, int level) const;
  bool IsBarrier(int col, int row) const;
  int ClassOf(int32_t v, const int* thresholds, int count, const int* referenceLevel) const;
  void DropBarriers();

  _FRECT m_Extent;
  int m_nColumns = 0;
  int m_nRows = 0;
  int m_nJgd = 0;
  int m_nCoordType = 0;
  bool m_bPassNoData = false;
  bool m_bPassAbsent = false;
  bool m_bDistance = false;
  double m_fRadius = 0;
  _FPOINT m_Seed;
  double m_fMetresPerDegX = 0;
  double m_fMetresPerDegY = 0;
  HBITMAP m_hBarrier = nullptr;
  HDC m_hBarrierDc = nullptr;
  HGDIOBJ m_hOldBitmap = nullptr;
  bool m_bBarrierActive = false;
  const int32_t* m_pCells = nullptr;
  std::vector<KvtHMesh*> m_Meshes;
  double m_fExtentWidth = 0, m_fExtentHeight = 0;
};
