/*
 * Builds block files from in-memory meshes and reads them back through KvtHWMesh. A file holds a
 * header, blocks of 128 x 128 cells and one table of block entries for each level; each further
 * level halves the resolution. The tests follow a cell from source mesh to stored block and out
 * again by rectangle, point, view or buffer, and then edit the stored bytes to see how opening and
 * reading cope. Row 0 is the southern row throughout. Files live in a scratch directory, and the
 * source meshes are only borrowed by the build.
 */
#include "elev/KvtHWMesh.h"

#include <gtest/gtest.h>

#include "util/HxPath.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "HMeshTestKit.h"
#include "elev/KvtHMeshBuffer.h"
#include "elev/KvtHMeshMgr.h"
#include "util/HxProgress.h"

namespace {

// A plane mesh of w x h cells of size 1 at (x, y) with cells value(col, row).
template <typename F>
std::unique_ptr<KvtHMesh> BlockTestMesh(int w, int h, double x, double y, F value) {
  // Create gets no values and so leaves the cells absent; the loop then writes them directly, past
  // the mesh's own bookkeeping. Min and Max are therefore correct only after the UpdateMinMax
  // below.
  auto m = std::make_unique<KvtHMesh>();
  m->Create(1, _FRECT(x, y, x + w, y + h), 0.01, 1.0, nullptr, w, h, nullptr);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) m->GetData()[static_cast<size_t>(r) * w + c] = value(c, r);
  m->UpdateMinMax();
  return m;
}

// 7 and 1000 share no factor, so no value repeats within 1000 columns and a cell read from the
// wrong place shows up. The values form a sloping plane, which makes means and interpolated
// heights easy to predict. The first cells of row 0 are negative, from -500.
int32_t BlockTestValue(int c, int r) { return c * 7 + r * 1000 - 500; }

// Builds the file from the meshes and opens it.
std::unique_ptr<KvtHWMesh> BlockTestBuild(const HMeshScratch& dir, const std::vector<KvtHMesh*>& meshes,
                                          const std::string& name = "b.bin") {
  // Null stands for a failed build as well as a failed open, so callers assert on the pointer
  // before using it. When meshes overlap, their order in the vector matters.
  if (BuildHWMeshFile(dir.WidePath(name), meshes, nullptr) != 1) return nullptr;
  auto file = std::make_unique<KvtHWMesh>();
  if (file->OpenRemote(dir.WidePath(name)) != 1) return nullptr;
  return file;
}

// Level-0 cells of the whole file, row 0 the southern row.
std::vector<int32_t> BlockTestLevel(KvtHWMesh& f, int level) {
  // The array is sized from the given level's own width and height. 12345 is neither marker, so a
  // cell that ReadRect does not write stands out.
  std::vector<int32_t> cells(static_cast<size_t>(f.LevelWidth(level)) * f.LevelHeight(level), 12345);
  f.ReadRect(cells.data(), f.LevelWidth(level), f.LevelHeight(level), 0, 0, level);
  return cells;
}

_HWMESH_HEADER BlockTestHeader(const std::string& bytes) {
  _HWMESH_HEADER h;
  // Copying the bytes avoids reading a struct through a misaligned char pointer. The string must
  // hold at least a whole header.
  std::memcpy(&h, bytes.data(), sizeof h);
  return h;
}

}  // namespace

TEST(KvtHWMesh, RangeNamesAndTheirParts) {
  // Offset and length are written in hexadecimal before the extension: 2312 is 908.
  EXPECT_EQ(HxRangeName(u"D:\\dem\\area.bin", 0, 2312), u"D:\\dem\\area$0$908.bin");
  EXPECT_EQ(HxRangeName(u"\\\\srv\\dem\\a.bin", 4096, 65536), u"\\\\srv\\dem\\a$1000$10000.bin");
  std::u16string path;
  uint64_t offset = 0;
  uint32_t length = 0;
  ASSERT_EQ(HxParseRangeName(u"\\\\srv\\dem\\a$1000$10000.bin", &path, &offset, &length), 1);
  EXPECT_EQ(path, u"\\\\srv\\dem\\a.bin");
  EXPECT_EQ(offset, 4096u);
  EXPECT_EQ(length, 65536u);
  // In turn: no range at all, an empty length, an offset that is not hexadecimal, and a length of
  // 2^32, one more than 32 bits can hold.
  for (const char16_t* bad : {u"D:\\dem\\area.bin", u"D:\\a$1$.bin", u"D:\\a$x$2.bin", u"D:\\a$1$100000000.bin"})
    EXPECT_EQ(HxParseRangeName(bad, &path, &offset, &length), 0) << std::string(bad, bad + 3);
}

TEST(KvtHWMesh, BuildsLevelZeroReadsItBackAndComputesTheLevels) {
  HMeshScratch dir;
  auto a = BlockTestMesh(300, 200, 1000, 2000, BlockTestValue);
  auto f = BlockTestBuild(dir, {a.get()});
  ASSERT_TRUE(f);
  EXPECT_EQ(f->GetWidth(), 300);
  EXPECT_EQ(f->GetHeight(), 200);
  EXPECT_EQ(f->GetLevelCount(), 3) << "64, 128 and 256 fit 300 cells";
  EXPECT_EQ(f->GetHeightFactor(), 0.01);
  EXPECT_EQ(f->GetMin(), -500);
  // The plane rises to the north and east, so its extremes sit in opposite corners: -500 in the
  // south-west and 2093 + 199000 - 500 = 200593 in the north-east.
  EXPECT_EQ(f->GetMax(), 299 * 7 + 199 * 1000 - 500);
  const std::vector<int32_t> level0 = BlockTestLevel(*f, 0);
  EXPECT_TRUE(std::equal(level0.begin(), level0.end(), a->GetData()));
  // Level 1: each cell the mean of four, truncated toward zero.
  const std::vector<int32_t> level1 = BlockTestLevel(*f, 1);
  ASSERT_EQ(level1.size(), 150u * 100u);
  // Samples the first and last row and column and some between. For cell (0, 0) the four sources
  // are -500, -493, 500 and 507, whose sum 14 gives 14 / 4 = 3.
  for (int r : {0, 37, 99})
    for (int c : {0, 5, 149}) {
      const int64_t sum = BlockTestValue(2 * c, 2 * r) + BlockTestValue(2 * c + 1, 2 * r) +
                          BlockTestValue(2 * c, 2 * r + 1) + BlockTestValue(2 * c + 1, 2 * r + 1);
      EXPECT_EQ(level1[static_cast<size_t>(r) * 150 + c], sum / 4) << c << "," << r;
    }
  // Level-0 blocks lie in index order right after the header.
  int64_t at = kHWMeshHeaderSize;
  // Each entry must begin where the one before it ended, so neither gaps nor overlaps pass.
  for (const _FILEPTR_S& e : f->GetLevelTables()[0]) {
    ASSERT_GT(int32_t{e.length}, 0);
    EXPECT_EQ(int64_t{e.offset}, at);
    at += e.length;
  }
  double h = 0;
  // Unlike the cell number that KvtHMesh returns, a hit here is plain 1.
  EXPECT_EQ(f->GetHeightAt(_FPOINT(1000.5, 2000.5), &h, 0), 1);
  EXPECT_DOUBLE_EQ(h, -5.0);
  EXPECT_EQ(f->GetHeightAt(_FPOINT(1300.0, 2100.0), &h, 0), 0) << "the east edge has no height";
  EXPECT_EQ(f->GetHeightAt(_FPOINT(1010.0, 2010.0), &h, 1), 1);
  // Centres lie at half units, so a point 10 units from the origin is at 9.5 in cell coordinates,
  // in the middle of cells 9 and 10 both ways.
  EXPECT_NEAR(h, (9.5 * 7 + 9.5 * 1000 - 500) * 0.01, 1e-9) << "between four cells";
}

// Heights at points: corners of the interpolation outside the grid or
// without a value take a neighbouring corner's; a point whose own cell has
// no value has no height, with or without interpolation.
TEST(KvtHWMesh, HeightsAtPointsNearEdgesAndMarkers) {
  HMeshScratch dir;
  // The two markers sit side by side in row 5, so one row covers lookups in them and next to them.
  auto a = BlockTestMesh(300, 200, 1000, 2000, [](int c, int r) {
    if (c == 5 && r == 5) return kHMeshAbsent;
    if (c == 6 && r == 5) return kHMeshNoData;
    return BlockTestValue(c, r);
  });
  auto f = BlockTestBuild(dir, {a.get()});
  ASSERT_TRUE(f);
  // The same conversion as the file's height factor of 0.01, so expected heights are given by
  // cell.
  auto metres = [](int c, int r) { return BlockTestValue(c, r) * 0.01; };
  // The y values ending in .5 are row centres, which leaves the interpolation to x alone. At x
  // 1007.2 the point is 6.7 in cell coordinates, between no-data column 6 and column 7; the fill
  // makes both equal to column 7, so no blend remains.
  const struct {
    const char* name;
    double x, y;
    int interpolate;
    int result;
    double height;
  } cases[] = {
      {"west edge: the corners outside take the cell's value", 1000.2, 2001.5, 1, 1, metres(0, 1)},
      {"south-west corner: three corners outside", 1000.2, 2000.2, 1, 1, metres(0, 0)},
      {"beside a no-data cell: its corners take the neighbour's", 1007.2, 2005.5, 1, 1, metres(7, 5)},
      {"own cell absent, interpolated", 1005.5, 2005.5, 1, 0, 0},
      {"own cell absent", 1005.5, 2005.5, 0, 0, 0},
      {"own cell no data, interpolated", 1006.5, 2005.5, 1, 0, 0},
      {"north edge", 1100.0, 2200.0, 1, 0, 0},
      {"west of the grid", 999.9, 2100.0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    // Starts from zero for each case, and is compared only when a height was found.
    double h = 0;
    EXPECT_EQ(f->GetHeightAt(_FPOINT(c.x, c.y), &h, c.interpolate), c.result) << c.name;
    if (c.result) EXPECT_NEAR(h, c.height, 1e-9) << c.name;
  }
  // The cached cell read answers as the plain one, across blocks and back.
  const int cells[][2] = {{0, 0}, {127, 0}, {128, 0}, {129, 1}, {0, 128}, {299, 199},
                          {5, 5}, {6, 5}, {3, 3}, {300, 0}, {-1, 0}};
  // The list steps over the block border at column 128 and row 128, returns to the first block at
  // (3, 3), and ends outside the grid, so a cached block used for the wrong cell would give a
  // different answer.
  for (const auto& cell : cells) {
    double plain = -1, cached = -1;
    const int r = f->GetCell(cell[0], cell[1], &plain);
    EXPECT_EQ(f->GetCellCached(cell[0], cell[1], &cached), r) << cell[0] << "," << cell[1];
    if (r) EXPECT_EQ(cached, plain) << cell[0] << "," << cell[1];
    // A cell outside the grid and a marker cell both answer 0.
    EXPECT_EQ(r, cell[0] >= 0 && cell[0] < 300 && cell[1] < 200 && !(cell[1] == 5 && (cell[0] == 5 || cell[0] == 6)))
        << cell[0] << "," << cell[1];
  }
}

TEST(KvtHWMesh, LaterMeshesWinAndNoDataOnlyFillsGaps) {
  HMeshScratch dir;
  auto under = BlockTestMesh(4, 1, 0, 0, [](int c, int) { return c == 2 ? kHMeshAbsent : c == 3 ? kHMeshNoData : 10; });
  auto over = BlockTestMesh(4, 1, 0, 0, [](int c, int) {
    return c == 0 ? 99 : c == 1 ? kHMeshNoData : c == 2 ? kHMeshNoData : kHMeshAbsent;
  });
  auto f = BlockTestBuild(dir, {under.get(), over.get()});
  ASSERT_TRUE(f);
  // Cell by cell: 99 replaces 10; no data does not hide the 10; no data fills the absent cell;
  // absent leaves the earlier no data alone.
  EXPECT_EQ(BlockTestLevel(*f, 0), (std::vector<int32_t>{99, 10, kHMeshNoData, kHMeshNoData}));
  EXPECT_EQ(f->GetLevelCount(), 0);
  EXPECT_EQ(f->GetMin(), 10) << "Min and Max come from level 0 even without a pyramid";
  EXPECT_EQ(f->GetMax(), 99);
  // The same meshes from an elevation project, in its list order.
  KvtHMeshMgr project;
  // release() leaves under and over null, so this has to follow the first build, which still read
  // them through get().
  ASSERT_EQ(project.AddMesh(under.release()), 1);
  ASSERT_EQ(project.AddMesh(over.release()), 1);
  ASSERT_EQ(BuildHWMeshFile(dir.WidePath("project.bin"), &project, nullptr), 1);
  KvtHWMesh g;
  ASSERT_EQ(g.OpenRemote(dir.WidePath("project.bin")), 1);
  EXPECT_EQ(BlockTestLevel(g, 0), (std::vector<int32_t>{99, 10, kHMeshNoData, kHMeshNoData}));
  // The cast selects the overload that takes a project; a null project is refused.
  EXPECT_EQ(BuildHWMeshFile(dir.WidePath("none.bin"), static_cast<const KvtHMeshMgr*>(nullptr), nullptr), 0);
}

TEST(KvtHWMesh, ReducedCellsAverageHeightsAndKeepMarkers) {
  HMeshScratch dir;
  // Indexed by row from the south, then column: columns 0 and 1 of both rows reduce to level-1
  // cell 0, columns 2 and 3 to cell 1.
  const int32_t quad[2][4] = {{10, 11, kHMeshAbsent, kHMeshAbsent},
                              {kHMeshNoData, kHMeshAbsent, kHMeshNoData, kHMeshAbsent}};
  // The width of 130 is there to get a reduced level; a mesh of only these four columns would have
  // none.
  auto m = BlockTestMesh(130, 2, 0, 0, [&](int c, int r) { return c < 4 ? quad[r][c] : kHMeshAbsent; });
  auto f = BlockTestBuild(dir, {m.get()});
  ASSERT_TRUE(f);
  ASSERT_EQ(f->GetLevelCount(), 2);
  const std::vector<int32_t> level1 = BlockTestLevel(*f, 1);
  // Only the two heights enter the mean: 21 / 2 truncates to 10. A divisor of 4 would give 5.
  EXPECT_EQ(level1[0], 10) << "{10, 11, no data, absent}";
  EXPECT_EQ(level1[1], kHMeshNoData) << "{no data, absent x 3}";
  EXPECT_EQ(level1[2], kHMeshAbsent);
  // The count includes level 0, so two levels mean the full grid and one reduction.
  ASSERT_EQ(f->GetLevelTables().size(), 2u);
}

TEST(KvtHWMesh, LevelCountFollowsTheLongerSide) {
  HMeshScratch dir;
  auto wide = BlockTestMesh(1000, 2, 0, 0, BlockTestValue), tall = BlockTestMesh(2, 1000, 0, 0, BlockTestValue);
  auto f = BlockTestBuild(dir, {wide.get()}, "wide.bin");
  ASSERT_TRUE(f);
  // 64, 128, 256 and 512 fit into 1000, and the side of 2 does not hold the count down.
  EXPECT_EQ(f->GetLevelCount(), 4);
  auto g = BlockTestBuild(dir, {tall.get()}, "tall.bin");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->GetLevelCount(), 4);
}

// A grid under 64 cells across has no reduced level; level-0 blocks follow
// the header in index order, and a block whose cells are all absent (on any
// reduced level) has an all-zero entry and no bytes in the file.
TEST(KvtHWMesh, BlockLayoutAfterTheBuild) {
  HMeshScratch dir;
  auto small = BlockTestMesh(63, 63, 0, 0, BlockTestValue);
  auto f = BlockTestBuild(dir, {small.get()}, "small.bin");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->GetLevelCount(), 0);
  // Columns 256 ... 299 absent: level-1 block 1 (the pasted level-0 blocks are all written).
  auto m = BlockTestMesh(300, 200, 0, 0, [](int c, int r) { return c >= 256 ? kHMeshAbsent : BlockTestValue(c, r); });
  // Absent columns from 256 on halve to level-1 columns from 128 on, which is exactly the second
  // block of that level.
  ASSERT_EQ(BuildHWMeshFile(dir.WidePath("part.bin"), {m.get()}, nullptr), 1);
  const std::string bytes = HMeshReadBytes(dir.Path("part.bin"));
  const _HWMESH_HEADER h = BlockTestHeader(bytes);
  // 300 x 200 cells need 3 blocks across and 2 down.
  ASSERT_EQ(h.BlocksAcross * h.BlocksDown, 6);
  // Reads the tables by hand from the raw bytes, independently of the reader class: for each level
  // a 32-bit entry count, then that many entries of 16 bytes.
  size_t at = static_cast<size_t>(h.Directory[1].offset);
  std::vector<std::vector<_FILEPTR_S>> tables;
  for (int level = 0; level < h.Directory[1].count; ++level) {
    int32_t n = 0;
    std::memcpy(&n, bytes.data() + at, 4);
    at += 4;
    std::vector<_FILEPTR_S> table(static_cast<size_t>(n));
    std::memcpy(table.data(), bytes.data() + at, table.size() * 16);
    at += table.size() * 16;
    tables.push_back(table);
  }
  ASSERT_GE(tables.size(), 2u);
  ASSERT_EQ(tables[0].size(), 6u);
  ASSERT_EQ(tables[1].size(), 2u);
  auto zero = [](const _FILEPTR_S& e) { return e.length == 0 && e.count == 0 && e.offset == 0; };
  int64_t next = kHWMeshHeaderSize;
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(tables[0][i].offset, next) << "level-0 block " << i;
    // An entry of length 0 or a gap would break this chain at the following block.
    next = tables[0][i].offset + tables[0][i].length;
  }
  EXPECT_FALSE(zero(tables[1][0]));
  EXPECT_TRUE(zero(tables[1][1])) << "a reduced block of absent cells";
}

TEST(KvtHWMesh, ViewsChooseTheirLevelAndBuffersGetRows) {
  HMeshScratch dir;
  auto m = BlockTestMesh(600, 300, 0, 0, BlockTestValue);
  auto f = BlockTestBuild(dir, {m.get()});
  ASSERT_TRUE(f);
  ASSERT_EQ(f->GetLevelCount(), 4);
  int pa = 0, pd = 0;
  // The caller owns the returned mesh. The two counts go in as the wanted pixels and come back as
  // the cells delivered.
  std::unique_ptr<_HWMesh> whole(f->GetBlocks(_FRECT(0, 0, 600, 300), &pa, &pd, 0x100));
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->GetWidth(), 600) << "no pixel count: level 0";
  EXPECT_EQ(pa, 600);
  EXPECT_EQ(whole->Cell(5, 7), BlockTestValue(5, 7));
  EXPECT_EQ(whole->GetHeightFactor(), 0.01);
  pa = pd = 1;
  std::unique_ptr<_HWMesh> coarse(f->GetBlocks(_FRECT(0, 0, 600, 300), &pa, &pd, 0));
  ASSERT_TRUE(coarse);
  // 599 / 8 + 1 = 75: a width that 8 does not divide rounds up, so the eastern rest keeps a cell.
  EXPECT_EQ(coarse->GetWidth(), (600 - 1) / 8 + 1) << "1 x 1 pixels: the last level";
  EXPECT_EQ(coarse->GetUPP(), 8.0);
  pa = 150, pd = 75;
  std::unique_ptr<_HWMesh> mid(f->GetBlocks(_FRECT(0, 0, 600, 300), &pa, &pd, 0));
  ASSERT_TRUE(mid);
  // The view needs at least one cell for each of its 150 pixels; the last level, with 75 cells,
  // would be too coarse.
  EXPECT_GE(mid->GetWidth(), 150);
  EXPECT_LE(mid->GetWidth(), 4 * 150);
  std::unique_ptr<_HWMesh> touching(f->GetBlocks(_FRECT(600, 0, 700, 10), &pa, &pd, 0));
  EXPECT_TRUE(touching) << "touching along an edge overlaps";
  EXPECT_EQ(f->GetBlocks(_FRECT(601, 0, 700, 10), &pa, &pd, 0), nullptr);

  KvtHMeshBuffer buffer;
  ASSERT_EQ(buffer.Init(5, 3, _FRECT(), 0.01, nullptr), 1);
  // Both corners are inclusive, so this is 5 x 3 cells, and columns 126 to 130 come from two
  // neighbouring blocks.
  EXPECT_EQ(f->FillBuffer(_LRECT(126, 40, 130, 42), &buffer, 0, 0, nullptr), 1);
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(buffer.m_pCells[static_cast<size_t>(j) * 5 + i], BlockTestValue(126 + i, 40 + j));
  // A rectangle larger than the room left in the buffer fills only that room.
  KvtHMeshBuffer small;
  ASSERT_EQ(small.Init(5, 3, _FRECT(), 0.01, nullptr), 1);
  // The rectangle spans 15 x 11 cells, but starting at column 2, row 1 of a 5 x 3 buffer leaves
  // room for 3 x 2. The clipped fill still counts as a success.
  EXPECT_EQ(f->FillBuffer(_LRECT(126, 40, 140, 50), &small, 2, 1, nullptr), 1);
  EXPECT_EQ(small.m_pCells[4], kHMeshNotSet);
  EXPECT_EQ(small.m_pCells[5 + 2], BlockTestValue(126, 40));
  // The last cell of the buffer is 2 columns and 1 row on from the start, hence source cell (128,
  // 41).
  EXPECT_EQ(small.m_pCells[2 * 5 + 4], BlockTestValue(128, 41));
  // Columns left of the start must stay untouched in the filled rows too.
  EXPECT_EQ(small.m_pCells[2 * 5 + 1], kHMeshNotSet);
  class Stop : public HxProgress {
  public:
    // A nonzero return asks the fill to stop.
    int Step(int, int) override { return 1; }
  } stop;
  KvtHMeshBuffer tall;
  tall.Init(2, 40, _FRECT(), 0.01, nullptr);
  // A stopped fill returns 0 but keeps the rows it has already written.
  EXPECT_EQ(f->FillBuffer(_LRECT(0, 0, 1, 39), &tall, 0, 0, &stop), 0);
  EXPECT_EQ(tall.m_pCells[0], BlockTestValue(0, 0));
  EXPECT_EQ(tall.m_pCells[2], kHMeshNotSet) << "stopped after the first row";
}

TEST(KvtHWMesh, HostileFilesOpenToNothingOrToAbsentBlocks) {
  HMeshScratch dir;
  auto m = BlockTestMesh(200, 140, 0, 0, BlockTestValue);
  ASSERT_EQ(BuildHWMeshFile(dir.WidePath("good.bin"), {m.get()}, nullptr), 1);
  const std::string good = HMeshReadBytes(dir.Path("good.bin"));
  const _HWMESH_HEADER h0 = BlockTestHeader(good);
  // Works on a fresh copy of the header and of the file each time, so changes do not add up from
  // case to case.
  auto patched = [&](auto change) {
    _HWMESH_HEADER h = h0;
    change(h);
    std::string bytes = good;
    std::memcpy(bytes.data(), &h, sizeof h);
    return bytes;
  };
  struct Case {
    const char* name;
    std::string bytes;
  };
  // One header field is altered per case, so a refusal can be traced to that field. The last case
  // keeps the header's values but cuts the file short.
  const Case refused[] = {
      {"magic", patched([](_HWMESH_HEADER& h) { h.Magic = 1; })},
      {"size", patched([](_HWMESH_HEADER& h) { h.HeaderSize = 2311; })},
      {"blockwidth0", patched([](_HWMESH_HEADER& h) { h.BlockWidth = 0; })},
      {"levels99", patched([](_HWMESH_HEADER& h) { h.LevelCount = 99; })},
      {"across", patched([](_HWMESH_HEADER& h) { h.BlocksAcross = 7; })},
      {"width0", patched([](_HWMESH_HEADER& h) { h.Width = 0; })},
      {"short", good.substr(0, 2000)},
  };
  for (const Case& c : refused) {
    KvtHWMesh f;
    EXPECT_EQ(f.OpenRemote(dir.Write(std::string(c.name) + ".bin", c.bytes)), 0) << c.name;
  }
  // A level table announcing 10^8 entries: the file opens with no blocks.
  std::string huge = good;
  const int32_t n = 100000000;
  // Overwrites the entry count at the head of the level-0 table. At 16 bytes an entry it would ask
  // for 1.6 GB, far more than the file holds.
  std::memcpy(huge.data() + h0.Directory[1].offset, &n, 4);
  KvtHWMesh noTables;
  ASSERT_EQ(noTables.OpenRemote(dir.Write("huge.bin", huge)), 1);
  EXPECT_TRUE(noTables.GetLevelTables().empty());
  // Without tables a read still fills the rectangle, with absent cells.
  EXPECT_EQ(BlockTestLevel(noTables, 0)[0], kHMeshAbsent);
}

TEST(KvtHWMesh, BlockEntriesPastTheEndBombsAndRawBlocks) {
  HMeshScratch dir;
  auto m = BlockTestMesh(200, 140, 0, 0, BlockTestValue);
  ASSERT_EQ(BuildHWMeshFile(dir.WidePath("good.bin"), {m.get()}, nullptr), 1);
  std::string bytes = HMeshReadBytes(dir.Path("good.bin"));
  const _HWMESH_HEADER h = BlockTestHeader(bytes);
  // The 4 bytes skipped are the entry count of the level-0 table, so entry i starts 16 * i bytes
  // further on.
  const size_t table = static_cast<size_t>(h.Directory[1].offset) + 4;
  auto entryAt = [&](int i) {
    _FILEPTR_S e;
    std::memcpy(&e, bytes.data() + table + 16 * i, 16);
    return e;
  };
  auto setEntry = [&](int i, const _FILEPTR_S& e) { std::memcpy(bytes.data() + table + 16 * i, &e, 16); };
  // Block 0 past the end of the file, block 1 an inflate bomb, the last block raw cells.
  _FILEPTR_S e0 = entryAt(0);
  e0.offset = static_cast<int64_t>(bytes.size()) + 100;
  setEntry(0, e0);
  // 64 MiB of zeros is 1024 times the 65536 bytes of a block. compressBound gives a buffer large
  // enough for compress to succeed.
  std::vector<BYTE> zeros(64 << 20), packed(compressBound(zeros.size()));
  // Holds the buffer's capacity on the way in and the compressed size on the way out.
  uLongf packedSize = packed.size();
  compress(packed.data(), &packedSize, zeros.data(), zeros.size());
  _FILEPTR_S e1 = entryAt(1);
  // Has to be taken before the append below, since the old end of the file is where the packed
  // bytes will start.
  e1.offset = static_cast<int64_t>(bytes.size());
  e1.length = static_cast<int32_t>(packedSize);
  setEntry(1, e1);
  bytes.append(reinterpret_cast<const char*>(packed.data()), packedSize);
  std::vector<int32_t> raw(128 * 128);
  // The grid is 200 cells wide, so its last block has only 200 - 128 = 72 columns in use; the rest
  // of each stored row stays 0.
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 72; ++x) raw[static_cast<size_t>(y) * 128 + x] = x + y;
  KvtHWMesh f;
  // Raw cells replace block 0's stored bytes at the end.
  _FILEPTR_S rawEntry = entryAt(0);
  rawEntry.offset = static_cast<int64_t>(bytes.size());
  // The length equals a full uncompressed block, and the cells are stored without packing.
  rawEntry.length = 128 * 128 * 4;
  bytes.append(reinterpret_cast<const char*>(raw.data()), raw.size() * 4);
  // 200 x 140 cells take 2 x 2 blocks, so this is index 3, the north-eastern one.
  const int lastBlock = h.BlocksAcross * h.BlocksDown - 1;
  setEntry(lastBlock, rawEntry);
  ASSERT_EQ(f.OpenRemote(dir.Write("hostile.bin", bytes)), 1);
  std::vector<int32_t> cells;
  EXPECT_EQ(f.ReadBlock(0, 0, cells), 0) << "an entry past the end reads as absent";
  EXPECT_EQ(cells[0], kHMeshAbsent);
  EXPECT_EQ(f.ReadBlock(1, 0, cells), 1) << "a bomb inflates only as far as one block";
  // The last cell is the one to look at: it is 0 only if the whole block was filled.
  EXPECT_EQ(cells[128 * 128 - 1], 0);
  EXPECT_EQ(f.ReadBlock(lastBlock, 0, cells), 1) << "raw cells read back";
  // Column 7 of row 5 was stored as 7 + 5.
  EXPECT_EQ(cells[5 * 128 + 7], 12);
}

// The block cache holds decompressed blocks only within its budget of
// cells; a budget of 0 (the default) keeps none.
TEST(KvtHWMesh, TheBlockCacheKeepsBlocksOnlyWithABudget) {
  HMeshScratch dir;
  auto a = BlockTestMesh(300, 200, 1000, 2000, BlockTestValue);
  auto f = BlockTestBuild(dir, {a.get()});
  ASSERT_TRUE(f);
  // The budget is given in blocks here and turned into cells in the loop; cached is the expected
  // answer for block 1 after reading it.
  const struct {
    const char* name;
    int budgetBlocks;
    int cached;
  } cases[] = {{"no budget", 0, 0}, {"room for four blocks", 4, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both cases use the same file object, so blocks kept by an earlier case must go first.
    f->ClearBlockCache();
    f->SetCacheBudget(c.budgetBlocks * f->GetBlockWidth() * f->GetBlockHeight());
    std::vector<int32_t> first, again;
    ASSERT_EQ(f->ReadBlock(1, 0, first), 1);
    EXPECT_EQ(f->IsCached(1, 0), c.cached);
    // Reading block 1 must not bring in its neighbour.
    EXPECT_EQ(f->IsCached(0, 0), 0);
    ASSERT_EQ(f->ReadBlock(1, 0, again), 1);
    // The second read may come from the cache or from the file, and the cells must not differ.
    EXPECT_EQ(again, first);
    // The block's first cell is column 128 of the southern row: 128 * 7 - 500 = 396. This rules
    // out two equal reads of the wrong block.
    EXPECT_EQ(again[0], BlockTestValue(f->GetBlockWidth(), 0));
  }
}
