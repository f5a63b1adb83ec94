// Building block files: level 0 pasted block by block from meshes (later
// meshes win), then compacted into index order, the reduced levels averaged
// two by two, and the header and tables written. The file is built under a
// temporary name beside the target and stands under its name only when done.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "doc/BlockFile.h"
#include "elev/KvtHMeshMgr.h"
#include "elev/KvtHWMesh.h"
#include "util/HxCompress.h"
#include "util/HxFile.h"
#include "util/HxOpenFile.h"
#include "util/HxProgress.h"
#include "util/HxXmlFile.h"

namespace {

// One source cell over one destination cell: absent leaves it, no data only
// fills absent or no data, a height always wins.
inline int32_t MergeCells(int32_t s, int32_t d) {
  // Absent is tested first because the second test, for markers in general, has to treat no data
  // and absent differently in the destination.
  if (s == kHMeshAbsent) return d;
  if (HMeshIsMarker(s)) return (d == kHMeshAbsent || d == kHMeshNoData) ? s : d;
  return s;
}

// Writes one int32 entry count per level, followed by that level's 16-byte entries. Tables of 4
// and 1 entries take 4 + 64 + 4 + 16 = 88 bytes, and the directory entry gets count 2 and length
// 88. An empty table still writes its zero count, so the position of a table in the sequence stays
// its level number.
void WriteLevelTables(CFile* file, _FILEPTR_S* entry, const std::vector<std::vector<_FILEPTR_S>>& levels) {
  const uint64_t start = file->GetPosition();
  entry->offset = static_cast<int64_t>(start);
  entry->count = static_cast<int32_t>(levels.size());
  for (const std::vector<_FILEPTR_S>& table : levels) {
    const int32_t n = static_cast<int32_t>(table.size());
    file->Write(&n, 4);
    if (n > 0) file->Write(table.data(), static_cast<unsigned>(table.size() * sizeof(_FILEPTR_S)));
  }
  entry->length = static_cast<int32_t>(file->GetPosition() - start);
}

// The zlib stream of the cells, or empty when compression fails.
std::vector<BYTE> CompressBlock(const int32_t* cells, int count) {
  // Twice the input plus 1024 bytes: a 128 x 128 block is 65536 bytes of cells and gets a buffer
  // of 132096.
  std::vector<BYTE> out((static_cast<size_t>(count) * 2 + 256) * 4);
  int result = 0;
  const uint64_t n =
      HxCompressToBuffer(cells, static_cast<uint64_t>(count) * 4, out.data(), out.size(), nullptr, &result);
  if (n == 0 || n > out.size()) return {};
  out.resize(n);
  return out;
}

}  // namespace

// Copies the members only. Directory and the reserved fields keep what h already held, so
// WriteDirectory has to follow before the header describes the file.
void KvtHWMesh::WriteHeader(_HWMESH_HEADER& h) {
  h.HeaderSize = kHWMeshHeaderSize;
  h.Magic = kHWMeshMagic;
  h.Width = m_nWidth;
  h.Height = m_nHeight;
  h.LevelCount = m_nLevelCount;
  h.BlocksAcross = m_nBlocksAcross;
  h.BlocksDown = m_nBlocksDown;
  h.BlockWidth = m_nBlockWidth;
  h.BlockHeight = m_nBlockHeight;
  h.Min = m_nMin;
  h.Max = m_nMax;
  h.UPP = m_fUPP;
  h.HeightFactor = m_fHeightFactor;
  h.Coord = Info();
}

// Title and level tables at the current position, then the header at 0.
void KvtHWMesh::WriteDirectory(_HWMESH_HEADER& h) {
  // h may come from the file with an earlier title in it; clearing the entry keeps an empty title
  // from pointing at old bytes.
  h.Directory[0] = _FILEPTR_S{};
  const std::u16string title = GetTitle();
  if (!title.empty()) WriteFilePtrSString(m_pFile.get(), &h.Directory[0], title, 0, 0);
  WriteLevelTables(m_pFile.get(), &h.Directory[1], m_Levels);
  // Taken before the seek back to 0, while the position still marks the end of the tables. The
  // header goes last because the offsets in its Directory are known only once title and tables are
  // written.
  m_nFileLength = std::max(m_nFileLength, m_pFile->GetPosition());
  m_pFile->SeekToBegin();
  m_pFile->Write(&h, sizeof h);
}

int KvtHWMesh::Create(const std::u16string& path, const _COORDINFO& frame, int width, int height, double upp,
                      double heightFactor, HxProgress*) {
  // One object builds one file at a time: a mesh that already holds a file is refused before any
  // member changes.
  if (width <= 0 || height <= 0 || m_pFile) return 0;
  m_nWidth = width;
  m_nHeight = height;
  m_fUPP = upp;
  m_fHeightFactor = heightFactor;
  // Rounds up to whole blocks: with blocks of 128, a width of 128 gives 1 block and 129 gives 2.
  m_nBlocksAcross = (width - 1) / m_nBlockWidth + 1;
  m_nBlocksDown = (height - 1) / m_nBlockHeight + 1;
  SetData(frame);
  std::unique_ptr<HxXmlSaveFile> file = HxXmlSaveFile::Create(path);
  if (!file) return 0;
  m_pFile = std::move(file);
  m_bBuilding = true;
  m_nFileLength = 0;
  SetPathName(path);
  // Levels while 64 x 2^k cells still fit the longer side of the grid.
  const int side = std::max(width, height);
  // A longer side of 1000 gives 4 levels, since 64, 128, 256 and 512 fit and 1024 does not. The
  // previous m_nLevelCount is the upper limit, and the 64-bit constant keeps the shift from
  // overflowing.
  int levels = 0;
  while (levels < m_nLevelCount && (64LL << levels) <= side) ++levels;
  m_nLevelCount = levels;
  // Only level 0 gets a table here, with one zeroed entry per block; offset 0 means the block has
  // not been written. BuildLevels appends the tables of the higher levels.
  m_Levels.assign(1, std::vector<_FILEPTR_S>(static_cast<size_t>(m_nBlocksAcross) * m_nBlocksDown));
  // WriteBlock rewrites blocks without updating the block cache, so building runs with a budget of
  // zero cells.
  m_nCacheBudget = 0;
  try {
    _HWMESH_HEADER h{};
    WriteHeader(h);
    // This first write reserves the header's 2312 bytes, so that WriteDirectory puts the tables
    // behind them and then overwrites the header with the filled Directory.
    m_pFile->Write(&h, sizeof h);
    WriteDirectory(h);
  } catch (const CFileException&) {
    Close();
    return 0;
  }
  return 1;
}

// Stores one full block of BlockCells() cells and updates its table entry. A result of 1 means
// stored compressed; 0 covers a block stored raw as well as one that was refused or failed to
// write.
int KvtHWMesh::WriteBlock(int index, int level, const int32_t* cells) {
  const int count = BlockCells();
  std::vector<BYTE> bytes = CompressBlock(cells, count);
  const bool compressed = !bytes.empty();
  if (!compressed) bytes.assign(reinterpret_cast<const BYTE*>(cells), reinterpret_cast<const BYTE*>(cells) + count * 4);
  if (level < 0 || level >= static_cast<int>(m_Levels.size()) || index < 0) return 0;
  std::vector<_FILEPTR_S>& table = m_Levels[level];
  if (static_cast<size_t>(index) >= table.size()) table.resize(static_cast<size_t>(index) + 1);
  _FILEPTR_S& entry = table[static_cast<size_t>(index)];
  try {
    // A block is rewritten in place when the new bytes fit the length now recorded, and otherwise
    // goes to the end of the file. After 900 bytes are replaced by 700 the entry records 700, so a
    // later 800 is appended. The gaps left behind disappear in the compaction of BuildLevels.
    if (entry.length >= static_cast<int32_t>(bytes.size()) && entry.offset > 0) {
      m_pFile->Seek(entry.offset, CFile::begin);
    } else {
      entry.offset = static_cast<int64_t>(m_pFile->Seek(0, CFile::end));
    }
    m_pFile->Write(bytes.data(), static_cast<unsigned>(bytes.size()));
    m_nFileLength = std::max(m_nFileLength, m_pFile->GetPosition());
  } catch (const CFileException&) {
    return 0;
  }
  entry.count = count * 4;
  entry.length = static_cast<int32_t>(bytes.size());
  return compressed ? 1 : 0;
}

// Pastes a grid whose first cell lands at (colOffset, rowOffset) of level 0. Parts outside the
// mesh are clipped, and a grid lying wholly outside counts as done.
int KvtHWMesh::WriteGrid(const int32_t* cells, int width, int height, int colOffset, int rowOffset) {
  if (!IsOpenLocal() || !m_bBuilding || !cells || width <= 0 || height <= 0) return 0;
  const int bw = m_nBlockWidth, bh = m_nBlockHeight;
  const int64_t x0 = std::max(colOffset, 0), y0 = std::max(rowOffset, 0);
  // The sum is formed in 64 bits, so a large offset plus width cannot overflow before it is
  // clipped.
  const int64_t x1 = std::min<int64_t>(static_cast<int64_t>(colOffset) + width, m_nWidth);
  const int64_t y1 = std::min<int64_t>(static_cast<int64_t>(rowOffset) + height, m_nHeight);
  if (x1 <= x0 || y1 <= y0) return 1;
  std::vector<int32_t> block;
  // Visits just the blocks the clipped area touches: columns 100 to 299 with blocks of 128 touch
  // block columns 0 to 2.
  for (int64_t br = y0 / bh; br <= (y1 - 1) / bh && br < m_nBlocksDown; ++br) {
    for (int64_t bc = x0 / bw; bc <= (x1 - 1) / bw && bc < m_nBlocksAcross; ++bc) {
      const int index = static_cast<int>(bc + br * m_nBlocksAcross);
      // The block is read back first so that cells pasted by earlier grids survive where this one
      // has nothing to add.
      ReadBlock(index, 0, block);  // a block not yet written reads as absent cells
      for (int64_t y = std::max(y0, br * bh); y < std::min(y1, (br + 1) * bh); ++y) {
        // Source rows count from the grid's own offset, destination rows from the block's top.
        // With colOffset 100, mesh column 128 is source column 28 and column 0 of block column 1.
        const int32_t* src = cells + (y - rowOffset) * width;
        int32_t* dst = block.data() + (y - br * bh) * bw;
        for (int64_t x = std::max(x0, bc * bw); x < std::min(x1, (bc + 1) * bw); ++x)
          dst[x - bc * bw] = MergeCells(src[x - colOffset], dst[x - bc * bw]);
      }
      WriteBlock(index, 0, block.data());
    }
  }
  return 1;
}

// Copies blocks c0 to c1 - 1 and r0 to r1 - 1 of a level into one contiguous array. The caller
// must size it for the full range and fill it beforehand, since positions beyond the level's last
// block are left untouched.
int KvtHWMesh::GatherBlocks(int c0, int r0, int c1, int r1, int level, int32_t* cells) {
  const int stride = (c1 - c0) * m_nBlockWidth;
  const int ba = LevelBlocksAcross(level), bd = LevelBlocksDown(level);
  std::vector<int32_t> block;
  for (int r = r0; r < r1; ++r) {
    for (int c = c0; c < c1; ++c) {
      if (c >= ba || r >= bd) continue;
      ReadBlock(c + r * ba, level, block);
      for (int y = 0; y < m_nBlockHeight; ++y)
        std::copy(block.begin() + y * m_nBlockWidth, block.begin() + (y + 1) * m_nBlockWidth,
                  cells + static_cast<size_t>((r - r0) * m_nBlockHeight + y) * stride + (c - c0) * m_nBlockWidth);
    }
  }
  return 1;
}

// Needs the level 0 blocks in place and runs once per build, as it appends a table for each
// reduced level. The order matters: compaction fixes the offsets, the height range goes into the
// header, and each level is read back to make the next.
int KvtHWMesh::BuildLevels(HxProgress* progress) {
  if (!IsOpenLocal() || !m_bBuilding) return 0;
  m_nCacheBudget = 0;
  ClearBlockCache();
  const int n0 = m_nBlocksAcross * m_nBlocksDown;
  const unsigned mask0 = progress ? HxProgress::GetStepMask(static_cast<unsigned>(n0)) : 0;
  try {
    _HWMESH_HEADER h{};
    m_pFile->SeekToBegin();
    // The stored header is read back so that the fields WriteHeader does not set are carried into
    // the final one.
    if (!DocReadExact(m_pFile.get(), &h, sizeof h)) return 0;

    // Compaction: level 0 in index order right after the header.
    std::vector<_FILEPTR_S>& level0 = m_Levels[0];
    // Blocks are collected in a temporary file because moving them within the same file could
    // overwrite one not yet copied. Without a temporary file compaction is skipped and new levels
    // are appended after the existing data.
    std::unique_ptr<HxFile> temp(HxCreateTempHxFile(1));
    uint64_t end = m_pFile->GetLength();
    if (temp && temp->IsOpen()) {
      std::vector<_FILEPTR_S> moved(level0.size());
      std::vector<BYTE> bytes;
      for (int i = 0; i < n0; ++i) {
        if (progress && (static_cast<unsigned>(i) & mask0) == 1 && progress->SetValue(0.1 * i / n0)) return 0;
        const _FILEPTR_S& old = level0[static_cast<size_t>(i)];
        // Blocks never written keep a zero entry in the new table.
        if (old.offset == 0 || old.length <= 0) continue;
        moved[static_cast<size_t>(i)] = old;
        moved[static_cast<size_t>(i)].offset = static_cast<int64_t>(temp->GetPosition());
        bytes.resize(static_cast<size_t>(old.length));
        m_pFile->Seek(old.offset, CFile::begin);
        if (!DocReadExact(m_pFile.get(), bytes.data(), bytes.size())) return 0;
        temp->Write(bytes.data(), static_cast<unsigned>(bytes.size()));
      }
      // Offsets in the temporary file start at 0 and the copy lands behind the header, so the
      // first block ends up at 2312; the loop below adds that shift to each stored entry.
      m_pFile->Seek(kHWMeshHeaderSize, CFile::begin);
      temp->SeekToBegin();
      temp->CopyTo(m_pFile.get());
      end = m_pFile->GetPosition();
      for (_FILEPTR_S& e : moved)
        if (e.length > 0) e.offset += kHWMeshHeaderSize;
      level0 = moved;
      temp->Close();
    }
    // Cuts off what lay behind the compacted blocks.
    m_pFile->SetLength(end);
    m_nFileLength = end;

    // Min and Max over the heights of level 0.
    bool first = true;
    std::vector<int32_t> block;
    for (int i = 0; i < n0; ++i) {
      if (!ReadBlock(i, 0, block)) continue;
      for (int32_t v : block) {
        if (HMeshIsMarker(v)) continue;
        // The first height sets both ends; starting from 0 would stretch a range of 300 to 800
        // down to 0.
        if (first)
          m_nMin = m_nMax = v, first = false;
        else
          m_nMin = std::min(m_nMin, v), m_nMax = std::max(m_nMax, v);
      }
    }

    // Reduced levels, each from two by two blocks of the level below.
    double base = 0.1, span = 0.35;
    const int bw = m_nBlockWidth, bh = m_nBlockHeight;
    std::vector<int32_t> gathered(static_cast<size_t>(4) * bw * bh), out(static_cast<size_t>(bw) * bh);
    for (int k = 1; k < m_nLevelCount; ++k) {
      const int ba = LevelBlocksAcross(k), bd = LevelBlocksDown(k), nk = ba * bd;
      const unsigned mask = progress ? HxProgress::GetStepMask(static_cast<unsigned>(nk)) : 0;
      std::vector<_FILEPTR_S> table(static_cast<size_t>(nk));
      for (int l = 0; l < bd; ++l) {
        for (int m = 0; m < ba; ++m) {
          const int i = l * ba + m;
          if (progress && (static_cast<unsigned>(i) & mask) == 1 && progress->SetValue(base + span * i / nk)) return 0;
          // Clears the previous block's cells, which would otherwise remain wherever GatherBlocks
          // finds no block. With 3 blocks across below, the second block here gathers columns 2
          // and 3, and 3 does not exist.
          std::fill(gathered.begin(), gathered.end(), kHMeshAbsent);
          GatherBlocks(2 * m, 2 * l, 2 * m + 2, 2 * l + 2, k - 1, gathered.data());
          bool any = false;
          for (int y = 0; y < bh; ++y) {
            for (int x = 0; x < bw; ++x) {
              // Rows of the gathered square are 2 * bw cells long. For bw 128, output cell (1, 1)
              // starts at 514 and averages cells 514, 515, 770 and 771.
              const size_t at = static_cast<size_t>(2 * y) * 2 * bw + 2 * x;
              const int32_t in[4] = {gathered[at], gathered[at + 1], gathered[at + 2 * bw], gathered[at + 2 * bw + 1]};
              // Four 32-bit heights can exceed 32 bits when added.
              int64_t sum = 0;
              int count = 0;
              bool noData = false;
              for (int32_t v : in) {
                if (!HMeshIsMarker(v))
                  sum += v, ++count;
                else if (v == kHMeshNoData)
                  noData = true;
              }
              int32_t& o = out[static_cast<size_t>(y) * bw + x];
              // Markers do not enter the average: 100, 103, no data and absent give 203 / 2 = 101,
              // the division dropping the fraction. Without any height, no data wins over absent.
              o = count ? static_cast<int32_t>(sum / count) : noData ? kHMeshNoData : kHMeshAbsent;
              any = any || o != kHMeshAbsent;
            }
          }
          // A block with nothing but absent cells takes no space and keeps its zero entry.
          if (!any) continue;
          std::vector<BYTE> bytes = CompressBlock(out.data(), bw * bh);
          if (bytes.empty())
            bytes.assign(reinterpret_cast<BYTE*>(out.data()), reinterpret_cast<BYTE*>(out.data()) + bw * bh * 4);
          // The seek is needed for each block, because gathering reads from this same file and
          // moves its position.
          m_pFile->Seek(static_cast<int64_t>(end), CFile::begin);
          m_pFile->Write(bytes.data(), static_cast<unsigned>(bytes.size()));
          _FILEPTR_S& e = table[static_cast<size_t>(i)];
          e.offset = static_cast<int64_t>(end);
          e.count = bw * bh;
          e.length = static_cast<int32_t>(bytes.size());
          end += bytes.size();
          m_nFileLength = end;
        }
      }
      // Must happen before the next pass, which reads this level through m_Levels. Growing the
      // vector can also invalidate the level0 reference taken above, so that must not be used from
      // here on.
      m_Levels.push_back(std::move(table));
      // Each level gets half the progress range of the one before: 0.1 to 0.45, then to 0.625,
      // never reaching 0.8.
      base += span;
      span *= 0.5;
    }

    m_pFile->SetLength(end);
    m_pFile->Seek(static_cast<int64_t>(end), CFile::begin);
    WriteHeader(h);
    WriteDirectory(h);
  } catch (const CFileException&) {
    return 0;
  }
  return 1;
}

int KvtHWMesh::Commit() {
  if (!m_pFile || !m_bBuilding) return 0;
  // The cast holds because m_bBuilding is set only in Create, right after it stores an
  // HxXmlSaveFile. The file is released whether or not the commit succeeds, so a second call
  // returns 0.
  auto* file = static_cast<HxXmlSaveFile*>(m_pFile.get());
  const int ok = file->Commit();
  m_pFile.reset();
  m_bBuilding = false;
  return ok;
}

int BuildHWMeshFile(const std::u16string& path, const std::vector<KvtHMesh*>& meshes, HxProgress* progress) {
  const KvtHMesh* first = nullptr;
  _FRECT joint;
  double cw = 0, ch = 0, upp = 0, factor = 0;
  for (const KvtHMesh* m : meshes) {
    if (!m || !m->HasCells()) continue;
    const _FRECT& e = m->Extent();
    const double w = (e.x2 - e.x1) / m->GetWidth(), hgt = (e.y2 - e.y1) / m->GetHeight();
    if (!first) {
      first = m;
      joint = e;
      cw = w, ch = hgt, upp = m->GetUPP(), factor = m->GetHeightFactor();
      continue;
    }
    joint =
        _FRECT(std::min(joint.x1, e.x1), std::min(joint.y1, e.y1), std::max(joint.x2, e.x2), std::max(joint.y2, e.y2));
    // The joint grid takes the finest cell size, UPP and height factor found among the meshes.
    cw = std::min(cw, w), ch = std::min(ch, hgt), upp = std::min(upp, m->GetUPP());
    factor = std::min(factor, m->GetHeightFactor());
  }
  if (!first || !(cw > 0) || !(ch > 0)) return 0;
  // Adding 0.5 makes the later cast to int round to the nearest count: 99.6 cells become 100.
  const double across = (joint.x2 - joint.x1) / cw + 0.5, down = (joint.y2 - joint.y1) / ch + 0.5;
  // Written as a negated condition so that NaN is refused too; the upper limit keeps the casts to
  // int in range.
  if (!(across >= 1 && down >= 1 && across < 2e9 && down < 2e9)) return 0;
  CoordInfo frame;
  _COORDINFO block = frame.Info();
  // The frame follows the first mesh with cells: type 1 is kept along with its kei and zone,
  // anything else becomes 2.
  block.CoordType = static_cast<uint8_t>(first->GetCoordType() == 1 ? 1 : 2);
  if (block.CoordType == 1) {
    block.RectKei = static_cast<uint32_t>(first->GetKei());
    block.UtmZone = static_cast<uint32_t>(first->GetUtmZone());
  }
  block.JGD = static_cast<uint8_t>(first->GetDatum());
  frame.SetData(block);
  frame.SetRotRect(HxRotRect(joint));
  auto mesh = std::make_unique<KvtHWMesh>();
  if (!mesh->Create(path, frame.Info(), static_cast<int>(across), static_cast<int>(down), upp, factor, progress))
    return 0;
  // List order decides overlaps, as each WriteGrid merges over what the earlier ones left.
  for (size_t j = 0; j < meshes.size(); ++j) {
    if (progress && progress->Step(static_cast<int>(j), static_cast<int>(meshes.size()))) break;
    KvtHMesh* m = meshes[j];
    if (!m || !m->HasCells()) continue;
    const int col = static_cast<int>((m->Extent().x1 - joint.x1) / cw),
              row = static_cast<int>((m->Extent().y1 - joint.y1) / ch);
    mesh->WriteGrid(m->GetData(), m->GetWidth(), m->GetHeight(), col, row);
  }
  if (progress && progress->IsCancelled()) return 0;  // the target is left as it was
  if (progress) progress->SetStart(0);
  if (!mesh->BuildLevels(progress)) return 0;
  return mesh->Commit();
}

int BuildHWMeshFile(const std::u16string& path, const KvtHMeshMgr* project, HxProgress* progress) {
  if (!project) return 0;
  std::vector<KvtHMesh*> meshes;
  // Null or empty meshes need no check here; the overload taking the list skips them.
  for (int i = 0; i < project->GetMeshCount(); ++i) meshes.push_back(project->GetMesh(i));
  return BuildHWMeshFile(path, meshes, progress);
}
