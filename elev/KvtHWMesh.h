// KvtHWMesh: an elevation grid too large to load whole, kept in a block file:
// a pyramid of levels (each halving the one below), every level cut into
// blocks of cells stored zlib-compressed and found through a table per level.
// The mesh reads the cells a view or a buffer needs, block by block; the
// builder (BuildHWMeshFile) writes such files from meshes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "coord/CoordInfo.h"
#include "doc/FilePtr.h"
#include "doc/KvtBase.h"
#include "elev/KvtHMesh.h"

class HxFile;
class KvtHMeshMgr;
class HxProgress;
class KvtHMeshBuffer;

constexpr int32_t kHWMeshHeaderSize = 2312;
constexpr int32_t kHWMeshMagic = 0x0219A350;
constexpr int kHWMeshMaxBlockSide = 4096;
constexpr int kHWMeshMaxLevels = 31;

#pragma pack(push, 4)
struct _HWMESH_HEADER {
  int32_t HeaderSize;  // 2312
  int32_t Magic;       // 0x0219A350
  int32_t Reserved0[2];
  int32_t Width;
  int32_t Height;
  int32_t LevelCount;
  int32_t Reserved1;
  int32_t BlocksAcross;
  int32_t BlocksDown;
  int32_t BlockWidth;
  int32_t BlockHeight;
  int32_t Min;
  int32_t Max;
  int32_t Reserved2[2];
  double UPP;
  double HeightFactor;
  _COORDINFO Coord;
  uint8_t Reserved3[1024];
  _FILEPTR_S Directory[32];  // 0 the title, 1 the level tables
  int32_t Reserved4;
};
#pragma pack(pop)
static_assert(sizeof(_HWMESH_HEADER) == 2312, "the block file header is stored as 2312 bytes");
static_assert(offsetof(_HWMESH_HEADER, Coord) == 80);
static_assert(offsetof(_HWMESH_HEADER, Directory) == 1796);

// A grid cut out of a block file for one view; the caller deletes it.
class _HWMesh : public KvtHMesh {
public:
  _HWMesh(int coordType, int datum, int kei, int utmZone, double heightFactor, double upp);
  // Takes the cells (width x height, owned from now on) and the extent; Min
  // and Max from the cells. 0 without cells.
  int SetCells(const _FRECT& extent, int width, int height, std::unique_ptr<int32_t[]> cells);
};

class KvtHWMesh : public KvtBase, public CoordInfo {
  KVT_DECLARE_DYNCREATE(KvtHWMesh)

public:
  KvtHWMesh();
  ~KvtHWMesh() override;

  using CoordInfo::ReadXml;
  using KvtBase::ReadXml;

  // ---- opening ---------------------------------------------------------------
  // A local block file (held open, others may not write it) or, for a
  // project on a network data source, one read in byte ranges. 1 or 0.
  int OpenRemote(const std::u16string& path);
  int Close();
  int HasGrid() const { return m_nWidth != 0 && m_nHeight != 0; }
  int IsOpenLocal() const;

  // ---- reading -----------------------------------------------------------------
  // The cells over a map rectangle from the coarsest level that still has at
  // least as many cells as pixels (0 pixels: level 0). Flags bit 8 writes the
  // grid's columns and rows back.
  _HWMesh* GetBlocks(const _FRECT& rect, int* pixelsAcross, int* pixelsDown, int flags);
  // Level-0 cells (x0, y0)-(x1, y1) into the buffer at column dx, row dy. 0 when stopped.
  int FillBuffer(const _LRECT& cells, KvtHMeshBuffer* buffer, int dx, int dy, HxProgress* progress);
  int GetHeightAt(const _FPOINT& point, double* height, int interpolate);
  double GetMinHeight() const { return m_nMin * m_fHeightFactor; }
  double GetMaxHeight() const { return m_nMax * m_fHeightFactor; }
  int GetCell(int col, int row, double* height);
  int GetCellCached(int col, int row, double* height);
  // A rectangle of one level into cells (row stride = across).
  int ReadRect(int32_t* cells, int across, int down, int x0, int y0, int level);
  // One block into cells (BlockWidth x BlockHeight); 0 (all absent) when it cannot be read.
  int ReadBlock(int index, int level, std::vector<int32_t>& cells);
  int IsCached(int index, int level) const;
  void ClearBlockCache();
  void SetCacheBudget(int cells) { m_nCacheBudget = cells; }

  // ---- the grid -------------------------------------------------------------------
  int GetWidth() const { return m_nWidth; }
  int GetHeight() const { return m_nHeight; }
  int GetLevelCount() const { return m_nLevelCount; }
  int GetBlockWidth() const { return m_nBlockWidth; }
  int GetBlockHeight() const { return m_nBlockHeight; }
  double GetUPP() const { return m_fUPP; }
  double GetHeightFactor() const { return m_fHeightFactor; }
  int GetMin() const { return m_nMin; }
  int GetMax() const { return m_nMax; }
  const std::vector<std::vector<_FILEPTR_S>>& GetLevelTables() const { return m_Levels; }
  // Columns and rows of a level.
  int LevelWidth(int level) const { return (m_nWidth - 1) / (1 << level) + 1; }
  int LevelHeight(int level) const { return (m_nHeight - 1) / (1 << level) + 1; }
  int LevelBlocksAcross(int level) const { return (LevelWidth(level) - 1) / m_nBlockWidth + 1; }
  int LevelBlocksDown(int level) const { return (LevelHeight(level) - 1) / m_nBlockHeight + 1; }

  // ---- building (elev/KvtHWMeshBuild.cpp) ---------------------------------------
  int Create(const std::u16string& path, const _COORDINFO& frame, int width, int height, double upp,
             double heightFactor, HxProgress* progress);
  int WriteGrid(const int32_t* cells, int width, int height, int colOffset, int rowOffset);
  int WriteBlock(int index, int level, const int32_t* cells);
  int BuildLevels(HxProgress* progress);
  // Stores the file under its name; without it, Close leaves no file.
  int Commit();

protected:
  int ReadHeader(const _HWMESH_HEADER& h, int full);
  int ReadLevelTables(CFile* file, int64_t offset, int count);
  int ReadBytes(uint64_t offset, void* buffer, uint32_t length);
  int LoadBlock(const _FILEPTR_S& entry, std::vector<int32_t>& cells);
  int CacheKey(int index, int level) const { return index + m_nBlocksAcross * m_nBlocksDown * level; }
  int CacheLookup(int key, std::vector<int32_t>& cells);
  void CacheStore(int key, const std::vector<int32_t>& cells);
  int OpenNet(const std::u16string& path);
  int GatherBlocks(int c0, int r0, int c1, int r1, int level, int32_t* cells);
  void WriteHeader(_HWMESH_HEADER& h);
  void WriteDirectory(_HWMESH_HEADER& h);
  int BlockCells() const { return m_nBlockWidth * m_nBlockHeight; }

  int m_nWidth = 0;
  int m_nHeight = 0;
  int m_nBlocksAcross = 0;
  int m_nBlocksDown = 0;
  int m_nLevelCount = 15;
  double m_fUPP = 1.0;
  double m_fHeightFactor = 1.0;
  int m_nMin = 0;
  int m_nMax = 0;
  int m_nMemoCol = -1;
  int m_nMemoRow = -1;
  std::vector<int32_t> m_Memo;
  int m_nAccessStamp = 0;
  int m_nCachedCells = 0;
  int m_nCacheBudget = 0;
  struct HWBlockCacheEntry {
    int key = 0;
    int stamp = 0;
    std::vector<int32_t> cells;
  };
  std::map<int, std::unique_ptr<HWBlockCacheEntry>> m_Cache;
  int m_nBlockWidth = 128;
  int m_nBlockHeight = 128;
  std::vector<std::vector<_FILEPTR_S>> m_Levels;

  std::unique_ptr<HxFile> m_pFile;  // the local file, or the file being built
  uint64_t m_nFileLength = 0;
  bool m_bNet = false;
  bool m_bBuilding = false;  // m_pFile is a new file under a temporary name
};


// How a block mesh of a project on a network data source reads its byte
// ranges (named by HxRangeName, util/HxPath.h): provided by the project floor
// (EngineServices::RangeNetLinked and RangeOpen). `linked` answers
// whether the mesh's owning project (KvtBase::GetMgr) is net-linked; `open`
// gives a new file holding exactly the named range (null: none), for a web
// source through HWMeshOpenHttpRange.
struct KvtHWMeshNetHooks {
  int (*linked)(KvtBase* owner) = nullptr;
  CFile* (*open)(KvtBase* owner, const std::u16string& rangeName, int flags) = nullptr;
};

// Joins the meshes into one new block file over their joint extent (later
// meshes win where they overlap). 1 when the file was built.
int BuildHWMeshFile(const std::u16string& path, const std::vector<KvtHMesh*>& meshes, HxProgress* progress);
// The same from the meshes of an elevation project, in its list order; 0
// without a project.
int BuildHWMeshFile(const std::u16string& path, const KvtHMeshMgr* project, HxProgress* progress);
