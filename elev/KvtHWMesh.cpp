// Reading block files: the header and its checks, the level tables, blocks
// (inflated, or raw when stored at full size), rectangles of a level, the
// level a view needs, buffers, heights and the block cache.
#include "elev/KvtHWMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "doc/BlockFile.h"
#include "elev/HMeshInflate.h"
#include "elev/HMeshNumeric.h"
#include "elev/KvtHMeshBuffer.h"
#include "util/EngineServices.h"
#include "util/HxFile.h"
#include "util/HxFormat.h"
#include "util/HxPath.h"
#include "util/HxProgress.h"

KVT_IMPLEMENT_DYNCREATE(KvtHWMesh, KvtBase)

namespace {

// Upper limit for the entry count of one level table, tested before the table is allocated.
constexpr int32_t kMaxLevelEntries = 100000000;

// A missing service is reported here, but the hooks are returned as they are; callers test the
// pointers before they use them.
KvtHWMeshNetHooks NetHooks() {
  const EngineServices& services = EngineGetServices();
  if (!services.RangeNetLinked || !services.RangeOpen) EngineServiceMissing("RangeOpen");
  KvtHWMeshNetHooks hooks;
  hooks.linked = services.RangeNetLinked;
  hooks.open = services.RangeOpen;
  return hooks;
}

}  // namespace


// ---- _HWMesh ---------------------------------------------------------------------

_HWMesh::_HWMesh(int coordType, int datum, int kei, int utmZone, double heightFactor, double upp) {
  m_nCoordType = coordType;
  m_nJgd = datum;
  m_nKei = kei;
  m_nUtmZone = utmZone;
  m_fHeightFactor = heightFactor;
  m_fUPP = upp;
}

// Takes over the cells, which must hold width times height values, because UpdateMinMax runs over
// them at once. Null cells leave the mesh unchanged.
int _HWMesh::SetCells(const _FRECT& extent, int width, int height, std::unique_ptr<int32_t[]> cells) {
  if (!cells) return 0;
  m_Extent = extent;
  m_nWidth = width;
  m_nHeight = height;
  m_pCells = std::move(cells);
  UpdateMinMax();
  return 1;
}

// ---- range names -------------------------------------------------------------------

// ---- opening ---------------------------------------------------------------------

KvtHWMesh::KvtHWMesh() = default;

KvtHWMesh::~KvtHWMesh() {
  ClearBlockCache();
  Close();
}

// A mesh read over the net keeps no file open, so it gives 0 here.
int KvtHWMesh::IsOpenLocal() const { return m_pFile && HasGrid(); }

// The exception is swallowed because the destructor calls this too, and one leaving a destructor
// would end the program. The grid size and level tables are not cleared.
int KvtHWMesh::Close() {
  if (m_pFile) {
    try {
      m_pFile->Close();
    } catch (const CFileException&) {
    }
    m_pFile.reset();
  }
  m_bBuilding = false;
  return 1;
}

// Nothing is stored until each check has passed, so a refused header leaves the mesh as it was.
// With full at 0 the minimum, maximum, height factor and units per pixel are not taken from the
// header.
int KvtHWMesh::ReadHeader(const _HWMESH_HEADER& h, int full) {
  if (h.HeaderSize != kHWMeshHeaderSize || h.Magic != kHWMeshMagic) return 0;
  // Untrusted sizes: every later division and allocation depends on them.
  if (h.Width <= 0 || h.Height <= 0) return 0;
  // The block sides are divisors in the checks below and in the cell lookups, and their product
  // sizes each block buffer, hence both limits.
  if (h.BlockWidth < 1 || h.BlockWidth > kHWMeshMaxBlockSide || h.BlockHeight < 1 ||
      h.BlockHeight > kHWMeshMaxBlockSide)
    return 0;
  if (h.LevelCount < 0 || h.LevelCount > kHWMeshMaxLevels) return 0;
  // The block counts must be the sides divided by the block side, rounded up: 1000 cells in blocks
  // of 256 need 999 / 256 + 1 = 4. Writing it this way avoids a sum that could overflow.
  if (h.BlocksAcross != (h.Width - 1) / h.BlockWidth + 1 || h.BlocksDown != (h.Height - 1) / h.BlockHeight + 1)
    return 0;
  m_nWidth = h.Width;
  m_nHeight = h.Height;
  m_nBlocksAcross = h.BlocksAcross;
  m_nBlocksDown = h.BlocksDown;
  m_nBlockWidth = h.BlockWidth;
  m_nBlockHeight = h.BlockHeight;
  m_nLevelCount = h.LevelCount;
  if (full) {
    m_nMin = h.Min;
    m_nMax = h.Max;
    m_fHeightFactor = h.HeightFactor;
    m_fUPP = h.UPP;
  }
  SetData(h.Coord);
  return 1;
}

// A linked mesh goes to OpenNet; otherwise the file stays open in m_pFile, and blocks are read
// from it when needed. A mesh already open with a grid gives 0.
int KvtHWMesh::OpenRemote(const std::u16string& path) {
  if (IsOpenLocal() || path.empty()) return 0;
  if (m_pFile) return 1;
  const KvtHWMeshNetHooks net = NetHooks();
  if (net.linked && net.linked(this)) return OpenNet(path);
  auto file = std::make_unique<HxFile>();
  if (!file->Open(path.c_str(), CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary)) return 0;
  try {
    // ReadBytes checks each block's range against this length.
    m_nFileLength = file->GetLength();
    _HWMESH_HEADER h;
    if (!DocReadExact(file.get(), &h, sizeof h) || !ReadHeader(h, 1)) {
      file->Close();
      return 0;
    }
    // The file is kept only after its header has passed. The title and the level tables are
    // optional from here on, and failing to read them does not fail the opening.
    m_pFile = std::move(file);
    std::u16string title;
    if (!FilePtrIsEmpty(h.Directory[0]) && ReadFilePtrSString(m_pFile.get(), &h.Directory[0], title, 0, 0))
      SetTitle(title);
    const _FILEPTR_S& tables = h.Directory[1];
    if (tables.offset > 0 && tables.length > 0 && tables.count > 0)
      ReadLevelTables(m_pFile.get(), tables.offset, tables.count);  // unreadable tables: no blocks
    m_pFile->SeekToBegin();
  } catch (const CFileException&) {
    // The header may already have set the sizes, so they are zeroed together with dropping the
    // file.
    m_pFile.reset();
    m_nWidth = m_nHeight = 0;
    return 0;
  }
  SetPathName(path);
  return 1;
}

// Makes two range requests: one for the header, then one for the level tables that its second
// directory entry points to. No file is kept; ReadBytes later asks for each block by its own
// range.
int KvtHWMesh::OpenNet(const std::u16string& path) {
  const KvtHWMeshNetHooks net = NetHooks();
  if (path.empty() || !net.linked || !net.linked(this) || !net.open) return 0;
  std::unique_ptr<CFile> answer(net.open(this, HxRangeName(path, 0, kHWMeshHeaderSize), 0));
  _HWMESH_HEADER h;
  if (!answer || !DocReadExact(answer.get(), &h, sizeof h) || !ReadHeader(h, 0)) return 0;
  const _FILEPTR_S entry = h.Directory[1];
  // Unlike in a local file, missing tables end the opening here.
  if (entry.offset <= 0 || entry.length <= 0 || entry.count <= 0) return 0;
  answer.reset(net.open(
      this, HxRangeName(path, static_cast<uint64_t>(entry.offset), static_cast<uint32_t>(entry.length)), 0));
  if (!answer) return 0;
  // From here on ReadBytes uses range requests under the stored path name, not m_pFile.
  m_bNet = true;
  SetPathName(path);
  // The tables arrive as a file of their own: read from its start.
  return ReadLevelTables(answer.get(), 0, entry.count);
}

// Each level is a 32-bit entry count followed by that many entries, and level 0 comes first. If a
// level fails, the ones before it stay in m_Levels, and OpenRemote goes on with them.
int KvtHWMesh::ReadLevelTables(CFile* file, int64_t offset, int count) {
  m_Levels.clear();
  if (!file || !DocSeekBlock(file, 0, offset, 0)) return 0;
  const int levels = std::min(count, kHWMeshMaxLevels + 1);
  for (int k = 0; k < levels; ++k) {
    int32_t n = 0;
    // Counts of zero or less and counts over the cap are refused before the size is computed and
    // the table allocated.
    if (!DocReadExact(file, &n, 4) || n <= 0 || n > kMaxLevelEntries) return 0;
    // The file must hold the entries it announces.
    if (static_cast<uint64_t>(n) * sizeof(_FILEPTR_S) > DocRemaining(file)) return 0;
    std::vector<_FILEPTR_S> table(static_cast<size_t>(n));
    if (!DocReadExact(file, table.data(), static_cast<uint64_t>(n) * sizeof(_FILEPTR_S))) return 0;
    m_Levels.push_back(std::move(table));
  }
  return 1;
}

// ---- blocks ---------------------------------------------------------------------

int KvtHWMesh::ReadBytes(uint64_t offset, void* buffer, uint32_t length) {
  try {
    if (m_pFile && !m_bNet) {
      // Written as a subtraction because offset + length could wrap. In a file of 1000 bytes, 20
      // bytes at offset 990 are refused, since only 10 are left.
      if (offset > m_nFileLength || length > m_nFileLength - offset) return 0;
      m_pFile->Seek(static_cast<int64_t>(offset), CFile::begin);
      return DocReadExact(m_pFile.get(), buffer, length) ? 1 : 0;
    }
    if (!m_bNet) return 0;
    const KvtHWMeshNetHooks net = NetHooks();
    if (!net.open || !net.linked || !net.linked(this)) return 0;
    const std::u16string path = GetPathName();
    if (path.empty()) return 0;
    std::unique_ptr<CFile> answer(net.open(this, HxRangeName(path, offset, length), 0));
    // The answer must be exactly the range asked for.
    if (!answer || answer->GetLength() != length) return 0;
    answer->SeekToBegin();
    return DocReadExact(answer.get(), buffer, length) ? 1 : 0;
  } catch (const CFileException&) {
    return 0;
  }
}

// The cells must already have the size of a block and be filled with absent, as ReadBlock does;
// they are written in place.
int KvtHWMesh::LoadBlock(const _FILEPTR_S& entry, std::vector<int32_t>& cells) {
  const uint64_t rawBytes = static_cast<uint64_t>(BlockCells()) * 4;
  if (entry.offset < 0 || entry.length <= 0) return 0;
  // A zlib stream inflates at most about 1032 times its length; longer stored
  // bytes than raw cells need are not a block of this file.
  const uint32_t stored = static_cast<uint32_t>(entry.length);
  // For blocks of 256 x 256 cells, rawBytes is 262144 and the limit is 262144 + 32768 + 1024 =
  // 295936 bytes.
  if (stored > rawBytes + rawBytes / 8 + 1024) return 0;
  std::vector<BYTE> bytes(stored);
  if (!ReadBytes(static_cast<uint64_t>(entry.offset), bytes.data(), stored)) return 0;
  // The stored length is the one sign of a raw block; any other length is inflated.
  if (stored == rawBytes) {
    // Stored raw: a block the builder could not compress.
    std::memcpy(cells.data(), bytes.data(), rawBytes);
    return 1;
  }
  // Cells the stream does not reach stay absent.
  return HMeshInflate(bytes.data(), stored, cells.data(), rawBytes) > 0 ? 1 : 0;
}

// The cells come back with the size of a block in any case, and wholly absent when the result is
// 0. ReadRect relies on this and does not look at the result.
int KvtHWMesh::ReadBlock(int index, int level, std::vector<int32_t>& cells) {
  cells.assign(static_cast<size_t>(BlockCells()), kHMeshAbsent);
  if (level < 0 || level >= static_cast<int>(m_Levels.size()) || index < 0 ||
      index >= static_cast<int>(m_Levels[level].size()))
    return 0;
  const _FILEPTR_S& entry = m_Levels[level][static_cast<size_t>(index)];
  // An entry without a length is an empty block; it is neither read nor cached.
  if (entry.length <= 0) return 0;
  const int key = CacheKey(index, level);
  if (CacheLookup(key, cells)) return 1;
  if (!LoadBlock(entry, cells)) {
    // A failed load may have written part of the cells, so they are set back to absent.
    std::fill(cells.begin(), cells.end(), kHMeshAbsent);
    return 0;
  }
  // Only loaded blocks are stored, so a block that failed is tried again next time.
  CacheStore(key, cells);
  return 1;
}

// The cells are copied out, so a later eviction does not touch the caller's block. The new stamp
// marks the entry as recently used.
int KvtHWMesh::CacheLookup(int key, std::vector<int32_t>& cells) {
  auto it = m_Cache.find(key);
  if (it == m_Cache.end()) return 0;
  cells = it->second->cells;
  it->second->stamp = m_nAccessStamp;
  return 1;
}

// The budget is counted in cells, not blocks, and 0 turns the cache off.
void KvtHWMesh::CacheStore(int key, const std::vector<int32_t>& cells) {
  if (m_nCacheBudget == 0) return;
  if (auto it = m_Cache.find(key); it != m_Cache.end()) {
    it->second->cells = cells;
    it->second->stamp = m_nAccessStamp;
    return;
  }
  // The new block is counted before the eviction but enters the map after it, so room is made for
  // it and it cannot be evicted itself.
  m_nCachedCells += static_cast<int>(cells.size());
  if (m_nCachedCells > m_nCacheBudget) {
    std::vector<HWBlockCacheEntry*> byAge;
    for (auto& [k, e] : m_Cache) byAge.push_back(e.get());
    std::sort(byAge.begin(), byAge.end(), [](auto* a, auto* b) { return a->stamp < b->stamp; });
    for (HWBlockCacheEntry* e : byAge) {
      // Eviction goes below four fifths of the budget, so that the next stores need not sort
      // again. With a budget of 1000000 cells, the oldest blocks go until fewer than 800000 are
      // counted.
      if (m_nCachedCells < m_nCacheBudget * 4 / 5) break;
      // The count is lowered first, because the erase destroys the entry that e points to.
      m_nCachedCells -= static_cast<int>(e->cells.size());
      m_Cache.erase(e->key);
    }
  }
  auto entry = std::make_unique<HWBlockCacheEntry>();
  entry->key = key;
  entry->stamp = m_nAccessStamp;
  entry->cells = cells;
  m_Cache[key] = std::move(entry);
}

int KvtHWMesh::IsCached(int index, int level) const { return m_Cache.count(CacheKey(index, level)) ? 1 : 0; }

// The count has to go back to 0 with the map, or later stores would evict too early.
void KvtHWMesh::ClearBlockCache() {
  m_Cache.clear();
  m_nCachedCells = 0;
}

// The rectangle is in cells of the given level, and its start may be negative. Cells outside the
// level's blocks are not written, so the caller fills the buffer beforehand; unreadable blocks
// come out absent. The buffer's rows are across cells long, and the result is 1 even if blocks
// could not be read.
int KvtHWMesh::ReadRect(int32_t* cells, int across, int down, int x0, int y0, int level) {
  if (!HasGrid() || !cells) return 0;
  if (across <= 0 || down <= 0) return 1;
  // Blocks used in one call share a stamp, and the eviction in CacheStore takes the lowest stamps
  // first.
  ++m_nAccessStamp;
  const int ba = LevelBlocksAcross(level), bd = LevelBlocksDown(level);
  const int bw = m_nBlockWidth, bh = m_nBlockHeight;
  std::vector<int32_t> block;
  // The ends are 64-bit because the start plus the size can pass the int range.
  const int64_t xEnd = static_cast<int64_t>(x0) + across, yEnd = static_cast<int64_t>(y0) + down;
  if (xEnd <= 0 || yEnd <= 0) return 1;
  // With blocks of 256 cells, x0 = 200 and across = 100, the columns run from block 0 to 299 / 256
  // = 1. Block 0 gives cells 200 to 255 and block 1 gives 256 to 299.
  for (int br = std::max(y0, 0) / bh; br <= (yEnd - 1) / bh && br < bd; ++br) {
    for (int bc = std::max(x0, 0) / bw; bc <= (xEnd - 1) / bw && bc < ba; ++bc) {
      ReadBlock(bc + br * ba, level, block);
      // The overlap of the block and the rectangle.
      const int cx0 = std::max(x0, bc * bw), cx1 = static_cast<int>(std::min<int64_t>(xEnd, (bc + 1) * bw));
      const int cy0 = std::max(y0, br * bh), cy1 = static_cast<int>(std::min<int64_t>(yEnd, (br + 1) * bh));
      for (int y = cy0; y < cy1; ++y)
        std::copy(block.begin() + (y - br * bh) * bw + (cx0 - bc * bw),
                  block.begin() + (y - br * bh) * bw + (cx1 - bc * bw),
                  cells + static_cast<size_t>(y - y0) * across + (cx0 - x0));
    }
  }
  return 1;
}

// ---- views, buffers, heights ------------------------------------------------------

_HWMesh* KvtHWMesh::GetBlocks(const _FRECT& rect, int* pixelsAcross, int* pixelsDown, int flags) {
  // Picks the level that suits the pixel size, reads the cells around the rectangle and returns
  // them as a new mesh, which the caller owns. Null means no overlap, too many cells or no memory.
  if (!HasGrid()) return nullptr;
  _FRECT ext;
  GetBounds(ext);
  if (rect.x2 < ext.x1 || rect.x1 > ext.x2 || rect.y2 < ext.y1 || rect.y1 > ext.y2) return nullptr;
  const double cw = (ext.x2 - ext.x1) / m_nWidth, ch = (ext.y2 - ext.y1) / m_nHeight;
  // Written as a negation so that a NaN cell size is refused as well.
  if (!(cw > 0) || !(ch > 0)) return nullptr;
  // Converting a double outside the int range is undefined, so a far-off rectangle is limited
  // first.
  auto clampInt = [](double v) { return static_cast<int>(std::clamp(v, -2.0e9, 2.0e9)); };
  // The range is widened by a cell on each side, so the cells next to the view come along.
  const int x0 = clampInt(std::floor((rect.x1 - ext.x1) / cw) - 1),
            y0 = clampInt(std::floor((rect.y1 - ext.y1) / ch) - 1);
  const int x1 = clampInt(std::ceil((rect.x2 - ext.x1) / cw) + 1),
            y1 = clampInt(std::ceil((rect.y2 - ext.y1) / ch) + 1);
  int64_t nx = static_cast<int64_t>(x1) - x0 + 1, ny = static_cast<int64_t>(y1) - y0 + 1;
  int level = 0, step = 1;
  const int pa = pixelsAcross ? *pixelsAcross : 0, pd = pixelsDown ? *pixelsDown : 0;
  if (pa > 0 && pd > 0) {
    // The level rises while half the cells still cover the pixels. For 1000 cells and 200 pixels a
    // side, the count goes to 500 and then 250 and stops there, as 125 is too few: level 2 with
    // step 4, if the file has that many levels.
    while (level < m_nLevelCount - 1) {
      if (pa > nx / 2 || pd > ny / 2) break;
      nx /= 2;
      ny /= 2;
      step *= 2;
      ++level;
    }
  }
  // The size of the level in its own cells, rounded up: 1000 cells at step 4 give 999 / 4 + 1 =
  // 250.
  const int wk = (m_nWidth - 1) / step + 1, hk = (m_nHeight - 1) / step + 1;
  const int cx0 = std::max(x0 / step, 0), cy0 = std::max(y0 / step, 0);
  const int cx1 = std::min((x1 - 1) / step + 1, wk - 1), cy1 = std::min((y1 - 1) / step + 1, hk - 1);
  const int across = cx1 - cx0 + 1, down = cy1 - cy0 + 1;
  if (across <= 0 || down <= 0) return nullptr;
  // With flag 0x100 the two counts are also outputs and receive the size of the returned grid.
  if ((flags & 0x100) && pixelsAcross && pixelsDown) {
    *pixelsAcross = across;
    *pixelsDown = down;
  }
  const uint64_t n = static_cast<uint64_t>(across) * (static_cast<uint64_t>(down) + 1);
  if (n > kHMeshMaxCells) return nullptr;
  std::unique_ptr<int32_t[]> cells(new (std::nothrow) int32_t[n]);
  if (!cells) return nullptr;
  // ReadRect leaves cells it has no block for untouched, so they must be absent beforehand.
  std::fill(cells.get(), cells.get() + n, kHMeshAbsent);
  ReadRect(cells.get(), across, down, cx0, cy0, level);
  const _COORDINFO& c = Info();
  auto* mesh =
      new (std::nothrow) _HWMesh(c.CoordType, GetDatum(), GetRectKei(), GetUtmZone(), m_fHeightFactor, m_fUPP * step);
  if (!mesh) return nullptr;
  // The extent runs to the far edge of the last cell, hence the + 1. With step 4, a cell width of
  // 10 and columns 2 to 4, it covers 80 to 200 from the mesh's edge.
  const _FRECT extent(cx0 * step * cw + ext.x1, cy0 * step * ch + ext.y1, (cx1 + 1.0) * step * cw + ext.x1,
                      (cy1 + 1.0) * step * ch + ext.y1);
  mesh->SetCells(extent, across, down, std::move(cells));
  return mesh;
}

// Copies level 0 cells into the buffer, with the rectangle's first cell at dx, dy. A 0 means that
// progress asked to stop; arguments that leave nothing to copy give 1.
int KvtHWMesh::FillBuffer(const _LRECT& r, KvtHMeshBuffer* buffer, int dx, int dy, HxProgress* progress) {
  if (!buffer || !buffer->m_pCells || r.x2 < r.x1 || dx < 0 || dy < 0) return 1;
  // Both ends of the rectangle belong to it: 10 to 19 is 10 cells. What would pass the buffer's
  // right edge is cut off.
  const int across = std::min(r.x2 - r.x1 + 1, buffer->m_nWidth - dx);
  const uint64_t capacity = KvtHMeshBuffer::CellCapacity(buffer->m_nWidth, buffer->m_nHeight);
  for (int j = r.y1; j <= r.y2; ++j) {
    const int i = j - r.y1;
    // Progress is stepped on every 32nd row: 1, 33, 65 and so on.
    if (progress && (i & 31) == 1 && progress->Step(i, r.y2 - r.y1 + 1)) return 0;
    const uint64_t at = static_cast<uint64_t>(i + dy) * buffer->m_nWidth + dx;
    // Later rows lie still further on in the buffer, so the first one that does not fit ends the
    // loop.
    if (across <= 0 || i + dy >= buffer->m_nHeight || at + across > capacity) break;
    // Rows are read singly because the buffer's rows may be longer than the rectangle's. The block
    // cache spares loading the same blocks again for each row.
    ReadRect(buffer->m_pCells.get() + at, across, 1, r.x1, j, 0);
  }
  return 1;
}

// The height is written only on success; a cell outside the grid, an unreadable block and a marker
// all give 0.
int KvtHWMesh::GetCell(int col, int row, double* height) {
  if (col < 0 || row < 0 || col >= m_nWidth || row >= m_nHeight) return 0;
  std::vector<int32_t> block;
  if (!ReadBlock(col / m_nBlockWidth + (row / m_nBlockHeight) * m_nBlocksAcross, 0, block)) return 0;
  // With blocks of 256 x 256, column 300 and row 10 lie in block 1 at index 44 + 10 * 256 = 2604.
  const int32_t v = block[static_cast<size_t>(col % m_nBlockWidth + (row % m_nBlockHeight) * m_nBlockWidth)];
  if (HMeshIsMarker(v)) return 0;
  *height = v * m_fHeightFactor;
  return 1;
}

// Gives the same answers as GetCell but keeps the last block in m_Memo, so neighbouring cells need
// neither a cache lookup nor a copy of the block.
int KvtHWMesh::GetCellCached(int col, int row, double* height) {
  if (col < 0 || row < 0 || col >= m_nWidth || row >= m_nHeight) return 0;
  const int bc = col / m_nBlockWidth, br = row / m_nBlockHeight;
  if (bc != m_nMemoCol || br != m_nMemoRow) {
    if (!ReadBlock(bc + br * m_nBlocksAcross, 0, m_Memo)) {
      // The failed read has overwritten m_Memo with absent cells, so the remembered block position
      // must go too; otherwise that block would seem to be empty.
      m_nMemoCol = m_nMemoRow = -1;
      return 0;
    }
    m_nMemoCol = bc;
    m_nMemoRow = br;
  }
  const int32_t v = m_Memo[static_cast<size_t>(col % m_nBlockWidth + (row % m_nBlockHeight) * m_nBlockWidth)];
  if (HMeshIsMarker(v)) return 0;
  *height = v * m_fHeightFactor;
  return 1;
}

// The cell that holds the point must have a height, even when interpolating; otherwise the result
// is 0.
int KvtHWMesh::GetHeightAt(const _FPOINT& point, double* height, int interpolate) {
  if (!HasGrid()) return 0;
  _FRECT ext;
  GetBounds(ext);
  const double fx = (point.x - ext.x1) / (ext.x2 - ext.x1), fy = (point.y - ext.y1) / (ext.y2 - ext.y1);
  // The far edges are excluded because they would lead to a cell past the last one. The negated
  // form also refuses the NaN that an empty extent can give.
  if (!(fx >= 0 && fx < 1 && fy >= 0 && fy < 1)) return 0;
  const int r = GetCell(static_cast<int>(fx * m_nWidth), static_cast<int>(fy * m_nHeight), height);
  if (!interpolate || !r) return r;
  // Cell centres lie at half positions, hence the 0.5. A point at 10.75 cells gives 10.25, a
  // quarter of the way from the centre of cell 10 to that of cell 11.
  const double ex = fx * m_nWidth - 0.5, ey = fy * m_nHeight - 0.5;
  const int xa = static_cast<int>(std::floor(ex)), ya = static_cast<int>(std::floor(ey));
  const int xb = static_cast<int>(std::ceil(ex)), yb = static_cast<int>(std::ceil(ey));
  // The corners go round the square: xa,ya then xa,yb then xb,yb then xb,ya. The weights below
  // depend on this order.
  const int cols[4] = {xa, xa, xb, xb}, rows[4] = {ya, yb, yb, ya};
  double v[4] = {0, 0, 0, 0};
  bool ok[4];
  // Near the mesh's edge a corner can be column -1 or m_nWidth; GetCell refuses it and it counts
  // as missing.
  for (int k = 0; k < 4; ++k) ok[k] = GetCell(cols[k], rows[k], &v[k]) != 0;
  if (FillCorners4(v, ok)) {
    // A point exactly on a centre line has equal floor and ceiling; the weight is then 0, which
    // avoids dividing zero by zero.
    const double tx = xb == xa ? 0 : (ex - xa) / (xb - xa), ty = yb == ya ? 0 : (ey - ya) / (yb - ya);
    *height = (v[0] * (1 - tx) + v[3] * tx) * (1 - ty) + (v[1] * (1 - tx) + v[2] * tx) * ty;
    return 1;
  }
  // Without a full set of corners, the first one that has a height is used as it is.
  for (int k = 0; k < 4; ++k)
    if (ok[k]) {
      *height = v[k];
      return 1;
    }
  return 0;
}
