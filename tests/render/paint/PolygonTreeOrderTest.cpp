// The polygon tree walked once: its rows by level, against the level walks.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <utility>
#include <vector>

#include "layer/LayerRecords.h"
#include "render/paint/KvtPaintElements.h"

namespace {

// Polygon records by row (row 0 the root) with their child lists.
class TreeSource {
public:
  explicit TreeSource(size_t rows) : pols_(rows + 1), children_(rows + 1) {}
  const _POL* Polygon(int id, int) const {
    if (id < 0 || static_cast<size_t>(id) >= pols_.size() || missing_.count(id)) return nullptr;
    return &pols_[static_cast<size_t>(id)];
  }
  void SetChildren(int row, std::vector<int32_t> children) {
    children_[static_cast<size_t>(row)] = std::move(children);
    _POL& p = pols_[static_cast<size_t>(row)];
    p.PCH = children_[static_cast<size_t>(row)].data();
    p.nPCH = static_cast<int32_t>(children_[static_cast<size_t>(row)].size());
  }
  _POL& Row(int row) { return pols_[static_cast<size_t>(row)]; }
  void Miss(int row) { missing_[row] = true; }

private:
  std::vector<_POL> pols_;
  std::vector<std::vector<int32_t>> children_;
  std::map<int, bool> missing_;
};

}  // namespace

// Random forests with dead rows, missing records, children out of range and
// now and then a row listed twice (under two parents, or a cycle): a whole
// walk gives each level's rows in the order of that level's walk, and every
// level the walks reach; a row listed twice is told and nothing else.
TEST(PolygonTreeOrder, RowsByLevelComeInTheOrderOfTheLevelWalks) {
  std::mt19937 rng(104);
  int whole = 0, twice = 0;
  for (int c = 0; c < 2000; ++c) {
    const int count = 1 + static_cast<int>(rng() % 60);
    TreeSource source(static_cast<size_t>(count));
    for (int row = 0; row <= count; ++row) source.Row(row).Status = rng() % 10 == 0 ? 0 : 1;
    // Each row below the root hangs under an earlier one (a forest), some
    // lists get a row out of range, a few a row already listed.
    std::vector<std::vector<int32_t>> lists(static_cast<size_t>(count) + 1);
    for (int row = 1; row <= count; ++row) lists[rng() % static_cast<size_t>(row)].push_back(row);
    for (auto& l : lists)
      if (rng() % 8 == 0) l.push_back(rng() % 2 ? 0 : count + 1 + static_cast<int32_t>(rng() % 5));
    if (c % 5 == 0) lists[rng() % lists.size()].push_back(1 + static_cast<int32_t>(rng() % static_cast<unsigned>(count)));
    for (int row = 0; row <= count; ++row) source.SetChildren(row, lists[static_cast<size_t>(row)]);
    if (c % 7 == 0) source.Miss(1 + static_cast<int>(rng() % static_cast<unsigned>(count)));

    std::vector<std::pair<int, int>> rows;
    const PaintTreeWalk walk = PaintPolygonTreeOrder(source, count, rows, [] { return false; });
    if (walk == PaintTreeWalk::kListedTwice) {
      ++twice;
      continue;
    }
    ASSERT_EQ(walk, PaintTreeWalk::kWhole) << "case " << c;
    ++whole;
    for (int level = 1; level <= count + 1; ++level) {
      std::vector<int> expected, got;
      PaintWalkPolygonLevel(source, count, level, [&](int row) { expected.push_back(row); }, [] { return false; });
      for (const auto& [row, depth] : rows)
        if (depth == level) got.push_back(row);
      ASSERT_EQ(got, expected) << "case " << c << " level " << level;
    }
  }
  EXPECT_GT(whole, 1000);
  EXPECT_GT(twice, 100);
}

// The walk ends where it is cancelled: before going below the first polygon
// asked about, nothing is given.
TEST(PolygonTreeOrder, ACancelledWalkEndsAtOnce) {
  TreeSource source(3);
  for (int row = 0; row <= 3; ++row) source.Row(row).Status = 1;
  source.SetChildren(0, {1, 2});
  source.SetChildren(2, {3});
  std::vector<std::pair<int, int>> rows;
  int asked = 0;
  EXPECT_EQ(PaintPolygonTreeOrder(source, 3, rows, [&] { return ++asked == 1; }), PaintTreeWalk::kCancelled);
  EXPECT_TRUE(rows.empty());
  EXPECT_EQ(PaintPolygonTreeOrder(source, 3, rows, [] { return false; }), PaintTreeWalk::kWhole);
  const std::vector<std::pair<int, int>> all{{2, 1}, {3, 2}, {1, 1}};
  EXPECT_EQ(rows, all);
}
