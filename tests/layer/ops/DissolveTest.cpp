// Polygon merge and dissolve by attributes, with GEOS judging the per-key
// unions of random polygon grids.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerEditChecks.h"
#include "layer/measure/Areas.h"
#include "layer/ops/Dissolve.h"
#include "layer/ops/OpsTestKit.h"
#include "layer/topology/Rings.h"
#include "util/HxConf.h"
#include "util/HxWideText.h"

#include "layer/LayerGeosKit.h"
#include "layer/topology/Topology.h"

namespace dissolve_test {

// A grid of nx x ny cells of side s from (x0, 0), every edge an arc of
// its own, polygons built; cell[i] is the polygon of cell i (row-major from
// the bottom left). In brick form the odd rows are moved by half a cell, so
// that no two cells meet at a corner alone; the vertices are moved by up
// to `jitter`.
struct Grid {
  KvtLayer L;
  // Polygon ids as found by point after the build; they also serve as row numbers in the polygon
  // table, which is how Set reaches the cells of a record.
  std::vector<int> cell;
  // The closed corner rings in the order of `cell`, kept as they were drawn so that GEOS can judge
  // a result from input that has not passed through the polygon build.
  std::vector<std::vector<_FPOINT>> rings;
  // Field indexes in the polygon table. The tests use them on dissolved layers too, which works as
  // long as the result keeps the source's fields; with DISSOLVE_SUMS_ONLY it does not.
  int key = -1, name = -1, count = -1, size = -1;

  // Runs in a fixed order: the arcs, then the polygons built from them, then the fields, then the
  // lookup of the polygon of each cell. The same seed and sizes repeat the same grid, so a failing
  // seed can be run again alone.
  Grid(int nx, int ny, double s, double x0 = 0, double jitter = 0, unsigned seed = 1, bool brick = false) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> d(-jitter, jitter);
    // Vertices by (half cells along x, row line).
    std::map<std::pair<int, int>, _FPOINT> vertex;
    // The jitter is drawn when a vertex is first asked for and kept in the map, so the cells
    // around a vertex get the same point to the last bit. Drawing it anew on each call would open
    // cracks and overlaps between neighbours.
    auto at = [&](int hx, int j) {
      auto [it, made] = vertex.emplace(std::make_pair(hx, j), _FPOINT());
      if (made) it->second = _FPOINT(x0 + hx * s / 2 + d(rng), j * s + d(rng));
      return it->second;
    };
    // Counted in half cells: with s = 100 the first cell of an odd brick row starts at hx = 1,
    // which is x0 + 50.
    auto offset = [&](int j) { return brick && (j & 1) ? 1 : 0; };
    // Tells whether a neighbouring row has a corner in the middle of a cell's side. With nx = 7,
    // brick row 1 has corners at hx = 1, 3, ... 15, so the cell at a = 0 in row 0 gets a middle
    // vertex at hx = 1. Without brick, a + 1 is odd, rel is odd too, and the cells keep four
    // corners.
    auto corner = [&](int hx, [[maybe_unused]] int j, int row) {  // a corner of a cell of `row` lies at (hx, j)
      if (row < 0 || row >= ny) return false;
      const int rel = hx - offset(row);
      return rel >= 0 && rel <= 2 * nx && rel % 2 == 0;
    };
    std::set<std::pair<std::pair<int, int>, std::pair<int, int>>> edges;
    LayerBuilder b(L);
    // Ordering the two ends makes a side equal whichever cell walks it, so the set lets it through
    // once and both neighbours lie on one shared arc instead of two copies.
    auto edge = [&](std::pair<int, int> p, std::pair<int, int> q) {
      if (q < p) std::swap(p, q);
      if (edges.insert({p, q}).second) b.Arc({at(p.first, p.second), at(q.first, q.second)});
    };
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        // The left side of the cell in half cells; the ring below runs counterclockwise from its
        // bottom left corner and returns there.
        const int a = 2 * i + offset(j);
        std::vector<std::pair<int, int>> ring = {{a, j}};
        // The neighbour's corner has to be a vertex here as well: with jitter it leaves the
        // straight line between this cell's own corners, and without it the two cells would not
        // share their sides.
        if (corner(a + 1, j, j - 1)) ring.push_back({a + 1, j});
        ring.push_back({a + 2, j});
        ring.push_back({a + 2, j + 1});
        if (corner(a + 1, j + 1, j + 1)) ring.push_back({a + 1, j + 1});
        ring.push_back({a, j + 1});
        ring.push_back({a, j});
        std::vector<_FPOINT> pts;
        for (size_t k = 0; k < ring.size(); ++k) {
          pts.push_back(at(ring[k].first, ring[k].second));
          // The last point repeats the first, so a ring of n points gives n - 1 sides.
          if (k + 1 < ring.size()) edge(ring[k], ring[k + 1]);
        }
        rings.push_back(pts);
      }
    _POLBUILDSTAT st{};
    BuildPolygons(L, 0, 1, 1, &st, 1, nullptr);
    KvtDb* db = L.GetDb(KIND_POL);
    key = AddEditField(db, kFtString, u"key");
    name = AddEditField(db, kFtString, u"name");
    count = AddEditField(db, kFtInteger, u"count");
    size = AddEditField(db, kFtReal, u"size");
    // The polygon of a cell is looked up at the mean of its corners rather than assumed to have
    // the cell's number. The closing point is left out of the mean, or the first corner would
    // weigh double: for a square from 0 to 10 the mean is (5, 5).
    for (const auto& r : rings) {
      _FPOINT c;
      for (size_t k = 0; k + 1 < r.size(); ++k)
        c = _FPOINT(c.x + r[k].x / double(r.size() - 1), c.y + r[k].y / double(r.size() - 1));
      cell.push_back(L.FindPolAtPoint(c, 0, 0));
    }
  }
  // `c` is the index of a cell, not a polygon id. The whole record is written, so a second call
  // for the same cell resets the fields whose arguments are left at their defaults.
  void Set(int c, const char16_t* k, const char16_t* n = u"", int cnt = 0, double sz = 0) {
    KvtDb* db = L.GetDb(KIND_POL);
    const int p = cell[static_cast<size_t>(c)];
    db->SetText(key, p, k);
    db->SetText(name, p, n);
    db->SetInt(count, p, cnt);
    db->SetDouble(size, p, sz);
  }
  // The fields to be joined or summed. The key is not among them, as the tests pass it separately
  // as the field to group by.
  std::vector<int> Sums() const { return {name, count, size}; }
};

std::u16string Text(const KvtLayer& L, int field, int row) { return OpsCellText(L, KIND_POL, field, row); }

// One polygon of a result as the tests compare it: its id leads back to the record, and area and
// holes describe the shape without the order of its vertices.
struct Piece {
  int id;
  double area;  // excluded children taken off
  int holes;
};

// The live polygons that are not excluded, by their key text.
std::multimap<std::u16string, Piece> Pieces(const KvtLayer& L, int keyField) {
  // A multimap, because equal keys that do not touch give several pieces. With a negative keyField
  // the pieces are gathered under the empty text, for results that have no key field.
  std::multimap<std::u16string, Piece> out;
  for (int i = 1; i <= L.GetTableCount(KIND_POL); ++i) {
    const _POL* p = L.GetPol(i);
    if (!p || p->Status != 1 || (p->Flag & ELEM_EXCLUDED)) continue;
    int holes = 0;
    // Absolute values, so that the direction in which a ring runs does not decide whether a hole
    // is added or taken off. A 3 x 3 block with one unit cell excluded gives 9 - 1 = 8.
    double area = std::fabs(GetPolPlaneArea(L, i, 0, 0));
    // Of the nested polygons, just the live excluded ones count as holes. A live polygon that is
    // not excluded takes nothing off here and is listed as a piece of its own.
    for (int c = 0; c < p->nPCH; ++c)
      if (const _POL* q = L.GetPol(p->PCH[c]); q && q->Status == 1 && (q->Flag & ELEM_EXCLUDED)) {
        ++holes;
        area -= std::fabs(GetPolPlaneArea(L, p->PCH[c], 0, 0));
      }
    out.emplace(keyField >= 0 ? Text(L, keyField, i) : u"", Piece{i, area, holes});
  }
  return out;
}

}  // namespace dissolve_test

using dissolve_test::Grid;
using dissolve_test::Piece;
using dissolve_test::Pieces;
using dissolve_test::Text;

// The three aggregate types side by side: texts are joined with a space, integers give 3 + 4 = 7
// and reals 1.5 + 2.25 = 3.75, which doubles hold exactly.
TEST(DissolveLayerByFields, NeighboursBecomeOneWithSumsAndJoinedTexts) {
  Grid g(2, 1, 10);
  g.Set(0, u"k", u"a", 3, 1.5);
  g.Set(1, u"k", u"b", 4, 2.25);
  std::unique_ptr<KvtLayer> r(DissolveLayerByFields(g.L, {g.key}, g.Sums(), 0, nullptr));
  ASSERT_NE(r, nullptr);
  const auto pieces = Pieces(*r, g.key);
  ASSERT_EQ(pieces.size(), 1u);
  const auto& [k, p] = *pieces.begin();
  EXPECT_EQ(k, u"k");
  EXPECT_NEAR(p.area, 200, 1e-9);
  EXPECT_EQ(Text(*r, g.name, p.id), u"a b");
  EXPECT_EQ(r->GetDb(KIND_POL)->GetInt(g.count, p.id), 7);
  EXPECT_DOUBLE_EQ(r->GetDb(KIND_POL)->GetDouble(g.size, p.id), 3.75);
  EXPECT_EQ(g.L.CountPolygons(), 2);  // the source stays
}

TEST(DissolveLayerByFields, LinkFieldsAmongTheAggregatesAreLeftEmpty) {
  // A field that stores the key of a link is emptied in the merged polygon
  // like every aggregate field but gets no joined text or sum; the plain
  // aggregate fields beside it still do.
  struct Case {
    const char* name;
    int type;
    const char16_t* first;
    const char16_t* second;
    const char16_t* merged;
  };
  // An emptied integer cell reads as "0", not as an empty text, hence the different expected
  // values.
  const Case cases[] = {
      {"text key", kFtString, u"a", u"b", u""},
      {"integer key", kFtInteger, u"3", u"4", u"0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Grid g(2, 1, 10);
    g.Set(0, u"k", u"a", 3, 1.5);
    g.Set(1, u"k", u"b", 4, 2.25);
    KvtDb* db = g.L.GetDb(KIND_POL);
    KvtDbField* f = new KvtDbField(c.type);
    KvtCopyFixedText(f->Name, 256, u"linked");
    // The link names a database that this test does not create; what matters here is that the
    // field counts as a link, which is asserted after it is inserted.
    f->Link.Status = 1;
    f->Link.Mode = 0;
    KvtCopyFixedText(f->Link.DbName, 256, u"elsewhere");
    KvtCopyFixedText(f->Link.KeyField, 256, u"Key");
    KvtCopyFixedText(f->Link.MapField, 256, u"Value");
    db->InsertField(f);
    // The new field is expected at the end of the table, so its index is the last one.
    const int link = db->GetFieldCount() - 1;
    ASSERT_NE(db->GetFieldLinkModeInactive(link), 0);
    db->SetText(link, g.cell[0], c.first);
    db->SetText(link, g.cell[1], c.second);
    // Shows that the keys were stored before the dissolve; otherwise an empty cell in the result
    // could just mean that nothing had been written.
    ASSERT_EQ(Text(g.L, link, g.cell[0]), c.first);
    std::vector<int> sums = g.Sums();
    sums.push_back(link);
    std::unique_ptr<KvtLayer> r(DissolveLayerByFields(g.L, {g.key}, sums, 0, nullptr));
    ASSERT_NE(r, nullptr);
    const auto pieces = Pieces(*r, g.key);
    ASSERT_EQ(pieces.size(), 1u);
    const Piece& p = pieces.begin()->second;
    EXPECT_NEAR(p.area, 200, 1e-9);
    EXPECT_EQ(Text(*r, link, p.id), c.merged);
    EXPECT_EQ(Text(*r, g.name, p.id), u"a b");
    EXPECT_EQ(r->GetDb(KIND_POL)->GetInt(g.count, p.id), 7);
  }
}

// Cells 0 and 2 share a key but have cell 1 between them. They stay two polygons with or without
// DISSOLVE_UNIONS; the option adds one union that ties them together.
TEST(DissolveLayerByFields, DisjointEqualStayTwoAndUnitWithOption8) {
  Grid g(3, 1, 10);
  g.Set(0, u"k", u"west", 1);
  g.Set(1, u"m", u"mid", 1);
  g.Set(2, u"k", u"east", 1);
  for (int options : {0, static_cast<int>(DISSOLVE_UNIONS)}) {
    SCOPED_TRACE(options);
    std::unique_ptr<KvtLayer> r(DissolveLayerByFields(g.L, {g.key}, {}, options, nullptr));
    ASSERT_NE(r, nullptr);
    const auto pieces = Pieces(*r, g.key);
    EXPECT_EQ(pieces.count(u"k"), 2u);
    EXPECT_EQ(pieces.count(u"m"), 1u);
    for (auto [it, end] = pieces.equal_range(u"k"); it != end; ++it) {
      EXPECT_NEAR(it->second.area, 100, 1e-9);
      // The name is not an aggregate here, so the whole group takes it from its first polygon:
      // even the piece made from the eastern cell reads "west".
      EXPECT_EQ(Text(*r, g.name, it->second.id), u"west");  // the first polygon's values
    }
    EXPECT_EQ(r->CountUnions(KIND_POL), options ? 1 : 0);
  }
}

TEST(DissolveLayerByFields, EnclosedGapBecomesAnExcludedHole) {
  // A 3 x 3 block whose centre is no polygon, one whose centre is another
  // key, and one whose centre is an excluded polygon (a hole) of the ring's
  // own key, which takes no part in the groups: each gives the merged ring
  // a hole.
  for (int centre : {0, 1, 2}) {
    SCOPED_TRACE(centre);
    const bool centrePolygon = centre == 1;
    Grid g(3, 3, 1);
    // Cell 4 is the centre (row 1, column 1). Its polygon must still exist here, so the deletion
    // and the exclusion come after the records are written.
    for (int c = 0; c < 9; ++c) g.Set(c, c == 4 && centrePolygon ? u"inner" : u"ring");
    if (centre == 0) g.L.DeletePol(g.cell[4]);
    if (centre == 2) g.L.GetPol(g.cell[4])->Flag |= ELEM_EXCLUDED;
    std::unique_ptr<KvtLayer> r(DissolveLayerByFields(g.L, {g.key}, {}, 0, nullptr));
    ASSERT_NE(r, nullptr);
    const auto pieces = Pieces(*r, g.key);
    ASSERT_EQ(pieces.count(u"ring"), 1u);
    const auto& ring = pieces.find(u"ring")->second;
    EXPECT_NEAR(ring.area, 8, 1e-9);
    // With the centre of another key, the hole and the "inner" piece are two polygons in the
    // result: a hole is counted for an excluded polygon, a piece for one that is not.
    EXPECT_EQ(ring.holes, 1);
    EXPECT_EQ(pieces.count(u"inner"), centrePolygon ? 1u : 0u);
  }
}

TEST(DissolveLayerByFields, AnUnmergedNeighbourKeepsItsBoundary) {
  Grid g(3, 1, 10);
  g.Set(0, u"a", u"", 1);
  g.Set(1, u"a", u"", 2);
  g.Set(2, u"b", u"single", 5);
  std::unique_ptr<KvtLayer> r(DissolveLayerByFields(g.L, {g.key}, {g.count}, 0, nullptr));
  ASSERT_NE(r, nullptr);
  const auto pieces = Pieces(*r, g.key);
  ASSERT_EQ(pieces.size(), 2u);
  const auto& a = pieces.find(u"a")->second;
  const auto& b = pieces.find(u"b")->second;
  EXPECT_NEAR(a.area, 200, 1e-9);
  EXPECT_NEAR(b.area, 100, 1e-9);
  // The merged pair has 1 + 2 = 3, while the single polygon keeps its own 5, and its name although
  // that field is not summed.
  EXPECT_EQ(r->GetDb(KIND_POL)->GetInt(g.count, a.id), 3);
  EXPECT_EQ(Text(*r, g.name, b.id), u"single");
  EXPECT_EQ(r->GetDb(KIND_POL)->GetInt(g.count, b.id), 5);
}

// The three cells have the same key and touch, so the selection alone decides: cells 0 and 1 merge
// to a count of 2, and cell 2 is carried over with its count of 1.
TEST(DissolveLayerByFields, SelectedOnlyCarriesTheRestOver) {
  Grid g(3, 1, 10);
  for (int c = 0; c < 3; ++c) g.Set(c, u"k", u"", 1);
  for (int c : {0, 1}) g.L.GetPol(g.cell[static_cast<size_t>(c)])->Flag |= ELEM_SELECTED;
  std::unique_ptr<KvtLayer> r(DissolveLayerByFields(g.L, {g.key}, {g.count}, DISSOLVE_SELECTED_ONLY, nullptr));
  ASSERT_NE(r, nullptr);
  const auto pieces = Pieces(*r, g.key);
  ASSERT_EQ(pieces.size(), 2u);
  std::multiset<int> counts;
  double area = 0;
  for (const auto& [k, p] : pieces) {
    counts.insert(r->GetDb(KIND_POL)->GetInt(g.count, p.id));
    area += p.area;
  }
  EXPECT_EQ(counts, (std::multiset<int>{1, 2}));
  // The whole 300 shows that the unselected cell was neither lost nor doubled.
  EXPECT_NEAR(area, 300, 1e-9);
}

// In this mode null is the normal return and the outcome is in the source's flags. Cells 0 and 2
// need not touch to form a group, and cell 1, selected before, loses its selection because its key
// occurs once.
TEST(DissolveLayerByFields, SelectionModeOnlySelects) {
  Grid g(3, 1, 10);
  g.Set(0, u"a");
  g.Set(1, u"b");
  g.Set(2, u"a");
  g.L.GetPol(g.cell[1])->Flag |= ELEM_SELECTED;
  EXPECT_EQ(DissolveLayerByFields(g.L, {g.key}, {}, DISSOLVE_SELECT, nullptr), nullptr);
  EXPECT_EQ(g.L.CountPolygons(), 3);
  for (int c = 0; c < 3; ++c)
    EXPECT_EQ(g.L.GetPol(g.cell[static_cast<size_t>(c)])->Flag & ELEM_SELECTED, c == 1 ? 0u : 1u) << c;
  // No group of two: nothing changes.
  Grid h(2, 1, 10);
  h.Set(0, u"a");
  h.Set(1, u"b");
  h.L.GetPol(h.cell[1])->Flag |= ELEM_SELECTED;
  EXPECT_EQ(DissolveLayerByFields(h.L, {h.key}, {}, DISSOLVE_SELECT, nullptr), nullptr);
  EXPECT_EQ(h.L.GetPol(h.cell[0])->Flag & ELEM_SELECTED, 0u);
  EXPECT_EQ(h.L.GetPol(h.cell[1])->Flag & ELEM_SELECTED, 1u);
  // Nothing to merge at all: null.
  EXPECT_EQ(DissolveLayerByFields(h.L, {h.key}, {}, 0, nullptr), nullptr);
}

TEST(DissolveLayerByFields, Option4KeepsOnlyTheAggregateFields) {
  Grid g(2, 1, 10);
  g.Set(0, u"k", u"a", 1);
  g.Set(1, u"k", u"b", 2);
  std::unique_ptr<KvtLayer> r(DissolveLayerByFields(g.L, {g.key}, {g.count}, DISSOLVE_SUMS_ONLY, nullptr));
  ASSERT_NE(r, nullptr);
  KvtDb* db = r->GetDb(KIND_POL);
  // The one field left has index 0 whatever its index in the source was, so g.key and g.count do
  // not apply to this result; hence the literal 0 and the -1 for Pieces below.
  ASSERT_EQ(db->GetFieldCount(), 1);
  EXPECT_EQ(std::u16string(db->GetFieldName(0)), u"count");
  const auto pieces = Pieces(*r, -1);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(db->GetInt(0, pieces.begin()->second.id), 3);
}

TEST(DissolveLayerByFields, BordersWithinTheMergeToleranceCountAsShared) {
  // Two squares 10 m across with a gap: none (shared arc), 1 cm (within the
  // 2.5 cm tolerance) and 1 m.
  struct Case {
    double gap;
    size_t pieces;
  };
  for (const Case& c : {Case{0, 1}, Case{0.01, 1}, Case{1.0, 2}}) {
    SCOPED_TRACE(c.gap);
    KvtLayer L;
    LayerBuilder b(L);
    if (c.gap == 0) {
      // Two open arcs around the outside and one for the common side, so that both squares are
      // built on the same arc. The other cases draw two closed rings that share no arc.
      b.Arc({{10, 0}, {0, 0}, {0, 10}, {10, 10}});
      b.Arc({{10, 10}, {20, 10}, {20, 0}, {10, 0}});
      b.Arc({{10, 0}, {10, 10}});
    } else {
      b.Arc(SquareRing(0, 0, 10));
      b.Arc(SquareRing(10 + c.gap, 0, 10));
    }
    _POLBUILDSTAT st{};
    BuildPolygons(L, 0, 1, 1, &st, 1, nullptr);
    ASSERT_EQ(L.CountPolygons(), 2);
    const int key = AddEditField(L.GetDb(KIND_POL), kFtString, u"key");
    for (int i = 1; i <= 2; ++i) L.GetDb(KIND_POL)->SetText(key, i, u"k");
    std::unique_ptr<KvtLayer> r(DissolveLayerByFields(L, {key}, {}, 0, nullptr));
    // Holds for the 1 m gap too: two polygons with equal keys form a group and give a result, even
    // though they stay apart in it.
    ASSERT_NE(r, nullptr);
    const auto pieces = Pieces(*r, key);
    EXPECT_EQ(pieces.size(), c.pieces);
    double area = 0;
    for (const auto& [k, p] : pieces) area += p.area;
    // Merging across the 1 cm gap may take in the strip between the squares, 0.01 x 10 = 0.1, so
    // that case has a wider bound; in the others the area has to stay 200.
    EXPECT_NEAR(area, 200, c.gap == 0.01 ? 0.2 : 1e-9);
  }
}

// With a merge tolerance of 0, a border whose copy lies a few units in the
// last place away (the rounding of the doubles at the coordinates) still
// counts as shared, at every magnitude of the coordinates.
TEST(DissolveLayerByFields, ABorderOffByRoundingCountsAsSharedWithAToleranceOf0) {
  const char* tmp = std::getenv("KVT_TEST_TMP");
  const std::filesystem::path dir = std::filesystem::path(tmp ? tmp : "/tmp") / "dissolve-tolerance";
  std::filesystem::create_directories(dir);
  const std::u16string saved = HxConfGetTarget();
  // The target has to change before the value is written, or the tolerance of 0 would go into the
  // configuration in use until then.
  HxConfSetTarget(HxU16FromUtf8((dir / "merge.ini").string()).c_str());
  HxConfWriteDouble(u"KvtLayerImpl", u"PolMergeTh", 0);
  for (double offset : {0.0, 1e5, 1e7, 1e12}) {
    SCOPED_TRACE(offset);
    // The step from x to the next double above it, times four. It grows with x: about 7e-15 at x =
    // 10, but about 0.0005 at 1e12 + 10, so no fixed small distance would serve for all the
    // offsets.
    const double x = offset + 10, gap = 4 * (std::nextafter(x, 2 * x + 1) - x);
    KvtLayer L;
    LayerBuilder b(L);
    // Each square is a closed arc of its own, so the common border exists twice and can be
    // recognised by its coordinates alone.
    b.Arc({{x, 0}, {offset, 0}, {offset, 10}, {x, 10}, {x, 0}});
    b.Arc({{x + gap, 10}, {x + 10, 10}, {x + 10, 0}, {x + gap, 0}, {x + gap, 10}});
    _POLBUILDSTAT st{};
    BuildPolygons(L, 0, 1, 1, &st, 1, nullptr);
    ASSERT_EQ(L.CountPolygons(), 2);
    const int key = AddEditField(L.GetDb(KIND_POL), kFtString, u"key");
    for (int i = 1; i <= 2; ++i) L.GetDb(KIND_POL)->SetText(key, i, u"k");
    std::unique_ptr<KvtLayer> r(DissolveLayerByFields(L, {key}, {}, 0, nullptr));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Pieces(*r, key).size(), 1u);
  }
  HxConfSetTarget(saved.c_str());
}

// The count field is 1 in each cell, so the sum in a piece is the number of cells merged into it.
TEST(DissolveGeos, RandomGridsDissolveAsThePerKeyUnion) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    const int nx = 7, ny = 6;
    // Vertices on a row line lie 50 apart, so moves of up to 15 leave at least 20 between them in
    // x and the cells do not fold over. The brick form keeps equal cells from touching at a lone
    // corner, which would make the number of pieces ambiguous.
    Grid g(nx, ny, 100, 0, 15, seed, true);
    // A generator apart from the one in the grid, so the choice of keys does not depend on how
    // many vertices were jittered.
    std::mt19937 rng(seed * 7919u);
    std::uniform_int_distribution<int> pick(0, 2);
    const char16_t* keys[] = {u"a", u"b", u"c"};
    std::vector<int> keyOf;
    for (int c = 0; c < nx * ny; ++c) {
      keyOf.push_back(pick(rng));
      g.Set(c, keys[keyOf.back()], u"", 1);
    }
    std::unique_ptr<KvtLayer> r(DissolveLayerByFields(g.L, {g.key}, {g.count}, 0, nullptr));
    ASSERT_NE(r, nullptr);
    LayerGeosKit geos;
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(k);
      std::vector<GEOSGeometry*> cells;
      int members = 0;
      for (int c = 0; c < nx * ny; ++c)
        if (keyOf[static_cast<size_t>(c)] == k) {
          cells.push_back(geos.Polygon(g.rings[static_cast<size_t>(c)]));
          ++members;
        }
      // For a key that no cell drew, the expected area would be 0 and the strict comparison of the
      // difference below would fail as 0 < 0.
      if (cells.empty()) continue;
      // The collection takes over the cell polygons, so destroying `all` frees them too; the same
      // holds for `mine` and the pieces in `ours`.
      GEOSGeometry* all = GEOSGeom_createCollection_r(geos.h, GEOS_MULTIPOLYGON, cells.data(),
                                                      static_cast<unsigned>(cells.size()));
      GEOSGeometry* u = GEOSUnaryUnion_r(geos.h, all);
      // Ours: every piece of the key with its holes, each valid.
      std::vector<GEOSGeometry*> ours;
      int count = 0;
      const auto pieces = Pieces(*r, g.key);
      for (auto [it, end] = pieces.equal_range(keys[k]); it != end; ++it) {
        const int id = it->second.id;
        HxArray<_FPOINT> shellPts;
        ASSERT_TRUE(GetPolPoints(*r, id, shellPts, 0, 0));
        std::list<std::vector<_FPOINT>> holeRings;
        GetHoleRingList(*r, id, holeRings, 0);
        std::vector<GEOSGeometry*> holes;
        for (const auto& h : holeRings) {
          auto hr = h;
          // GEOS accepts a linear ring only when it is closed, so the first point is repeated
          // where the ring does not already end on it; the shell gets the same treatment.
          if (hr.front().x != hr.back().x || hr.front().y != hr.back().y) hr.push_back(hr.front());
          holes.push_back(GEOSGeom_createLinearRing_r(geos.h, geos.Seq(hr)));
        }
        std::vector<_FPOINT> shell(shellPts.GetData(), shellPts.GetData() + shellPts.GetSize());
        if (shell.front().x != shell.back().x || shell.front().y != shell.back().y) shell.push_back(shell.front());
        GEOSGeometry* poly = GEOSGeom_createPolygon_r(geos.h, GEOSGeom_createLinearRing_r(geos.h, geos.Seq(shell)),
                                                      holes.data(), static_cast<unsigned>(holes.size()));
        // Does not end the test, so the areas are still compared and one run shows both the reason
        // and the size of the damage.
        if (GEOSisValid_r(geos.h, poly) != 1) { char* why = GEOSisValidReason_r(geos.h, poly); ADD_FAILURE() << id << " " << why << " holes " << holes.size() << " shell " << shell.size(); GEOSFree_r(geos.h, why); }
        count += r->GetDb(KIND_POL)->GetInt(g.count, id);
        ours.push_back(poly);
      }
      EXPECT_EQ(count, members);  // every cell counted once
      GEOSGeometry* mine = GEOSGeom_createCollection_r(geos.h, GEOS_MULTIPOLYGON, ours.data(),
                                                       static_cast<unsigned>(ours.size()));
      double want = 0, got = 0, diff = 0;
      GEOSArea_r(geos.h, u, &want);
      GEOSArea_r(geos.h, mine, &got);
      // Equal areas alone could hide a part lost in one place and gained in another; the symmetric
      // difference adds up both.
      GEOSGeometry* sym = GEOSSymDifference_r(geos.h, u, mine);
      GEOSArea_r(geos.h, sym, &diff);
      EXPECT_NEAR(got, want, 1e-9 * want);
      EXPECT_LT(diff, 1e-9 * want);
      // GEOS gives 1 for a single polygon and the number of parts for a multipolygon, so this
      // catches pieces that cover the right ground but were left unmerged.
      EXPECT_EQ(static_cast<int>(ours.size()), GEOSGetNumGeometries_r(geos.h, u));
      GEOSGeom_destroy_r(geos.h, sym);
      GEOSGeom_destroy_r(geos.h, mine);
      GEOSGeom_destroy_r(geos.h, u);
      GEOSGeom_destroy_r(geos.h, all);
    }
  }
}

TEST(DissolveLayerByFields, PiecesMeetingAtACornerStayTwoSimplePolygons) {
  // A 2 x 2 block: a, b over b, a; equal cells meet at one corner only.
  Grid g(2, 2, 1);
  const char16_t* keys[] = {u"a", u"b", u"b", u"a"};
  for (int c = 0; c < 4; ++c) g.Set(c, keys[c], u"", 1);
  std::unique_ptr<KvtLayer> r(DissolveLayerByFields(g.L, {g.key}, {g.count}, 0, nullptr));
  ASSERT_NE(r, nullptr);
  const auto pieces = Pieces(*r, g.key);
  ASSERT_EQ(pieces.count(u"a"), 2u);
  for (auto [it, end] = pieces.equal_range(u"a"); it != end; ++it) {
    EXPECT_NEAR(it->second.area, 1, 1e-9);
    EXPECT_EQ(it->second.holes, 0);
    HxArray<_FPOINT> ring;
    ASSERT_TRUE(GetPolPoints(*r, it->second.id, ring, 0, 0));
    std::set<std::pair<double, double>> distinct;
    // The closing point is skipped, so a square of 5 points must have 4 distinct ones. Were both
    // cells traced as one ring, its 9 points would hold just 7 distinct ones instead of 8, as the
    // shared corner (1, 1) comes twice.
    for (int k = 0; k + 1 < ring.GetSize(); ++k) distinct.insert({ring[k].x, ring[k].y});
    EXPECT_EQ(distinct.size(), static_cast<size_t>(ring.GetSize() - 1)) << "a ring through one point twice";
  }
}
