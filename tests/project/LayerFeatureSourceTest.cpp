// The feature source of a vector layer: what it answers from an index of its
// own is what the layer's own search finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <random>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/mesh/MeshGrid.h"
#include "project/LayerFeatureSource.h"
#include "project/PolygonTreeOrder.h"
#include "tests/layer/LayerBuilder.h"
#include "layer/edit/BatchEdits.h"
#include "layer/edit/EditSteps.h"
#include "layer/topology/Topology.h"
#include "project/KvtMgr.h"
#include "project/undo/ProjectUndo.h"
#include "util/HxTestDir.h"

// The union a layer's element belongs to, asked through the source (which
// keeps an index of the members), is the one the layer's own search finds,
// pilot included: generated unions of points and polygons that share members,
// list members twice or outside the layer, with pilots, some deleted.
TEST(LayerFeatureSource, UnionsOfElementsAreTheLayersOwn) {
  std::mt19937 rng(97);
  for (int round = 0; round < 6; ++round) {
    KvtLayer layer;
    LayerBuilder b(layer);
    for (int i = 0; i < 40; ++i) b.Pnt(i, round);
    for (int u = 0; u < 12; ++u) {
      const int kind = u % 3 == 0 ? KIND_POL : KIND_PNT;
      HxArray<int> members;
      for (int m = 1 + static_cast<int>(rng() % 6); m > 0; --m) {
        const unsigned pick = rng() % 50;
        members.Add(pick < 44 ? static_cast<int>(pick) : pick < 47 ? 1000 + static_cast<int>(pick) : 7);
      }
      const int id = LayerEditSteps::AddUnionFromArray(layer, kind, members);
      ASSERT_GT(id, 0);
      layer.GetUnion(kind, id)->Pilot = static_cast<int>(rng() % (members.GetSize() + 1));
      if (rng() % 5 == 0) LayerEditSteps::DeleteUnion(layer, kind, id);
    }
    KvtLayer other;
    LayerBuilder(other).Pnt(0, 0);
    LayerFeatureSource source(&other);
    int ignored = 0;
    source.UnionOf(KIND_PNT, 3, &ignored);  // an index of another layer, dropped with it
    source.SetLayer(&layer);
    auto expectTheLayers = [&] {
      for (int kind = 0; kind <= 5; ++kind)
        for (int element = -2; element <= 1050; element += element < 50 ? 1 : 997) {
          int ours = -7, layers = -7;
          EXPECT_EQ(source.UnionOf(kind, element, &ours), layer.FindUnionOf(kind, element, &layers))
              << "kind " << kind << ", element " << element;
          EXPECT_EQ(ours, layers) << "kind " << kind << ", element " << element;
        }
    };
    expectTheLayers();
    // Unions changed between two paints: the next paint starts from no layer.
    LayerEditSteps::DeleteUnion(layer, KIND_PNT, 2);
    LayerEditSteps::DeleteUnion(layer, KIND_POL, 1);
    source.SetLayer(nullptr);
    source.SetLayer(&layer);
    expectTheLayers();
  }
}

namespace {

// What the features of the kind in the box are by a walk over every record:
// live, not hidden, the box (for nodes and points the position) meeting it.
std::vector<int> FeaturesByWalk(const KvtLayer& layer, int kind, const _FRECT& box) {
  std::vector<int> ids;
  auto meets = [&box](double x1, double y1, double x2, double y2) {
    return std::min(x1, x2) <= std::max(box.x1, box.x2) && std::max(x1, x2) >= std::min(box.x1, box.x2) &&
           std::min(y1, y2) <= std::max(box.y1, box.y2) && std::max(y1, y2) >= std::min(box.y1, box.y2);
  };
  for (int id = 1; id <= layer.GetStoredCount(kind); ++id) {
    if (kind == KIND_ARC) {
      const _ARC* a = layer.GetArc(id);
      if (a && !(a->Flag & 2) && meets(a->Box.x1, a->Box.y1, a->Box.x2, a->Box.y2)) ids.push_back(id);
    } else if (kind == KIND_POL) {
      const _POL* p = layer.GetPol(id);
      if (p && !(p->Flag & 2) && meets(p->Box.x1, p->Box.y1, p->Box.x2, p->Box.y2)) ids.push_back(id);
    } else if (kind == KIND_NODE) {
      const _NODE* n = layer.GetNode(id);
      if (n && !(n->Flag & 2) && meets(n->P.x, n->P.y, n->P.x, n->P.y)) ids.push_back(id);
    } else {
      const _PNT* p = layer.GetPnt(id);
      if (p && !(p->Flag & 2) && meets(p->GetP().x, p->GetP().y, p->GetP().x, p->GetP().y)) ids.push_back(id);
    }
  }
  return ids;
}

std::vector<int> FeaturesOf(const LayerFeatureSource& source, int kind, const _FRECT& box) {
  std::vector<int> ids;
  FeatureCursor cursor = source.Features(kind, box, kFeatureGeometry);
  while (const FeatureView* f = cursor.Next()) ids.push_back(f->id);
  return ids;
}

// The polygons of the box in paint order by the tree walk itself, level by
// level until a level holds none, as (ID, level): live, not hidden, the box
// meeting it; a hidden or out-of-box polygon passed over, its children not.
using PaintOrder = std::vector<std::pair<int, int>>;
PaintOrder PaintOrderByWalk(const KvtLayer& layer, const _FRECT& box) {
  struct Records {
    const KvtLayer& layer;
    const _POL* Polygon(int id, int raw) const { return layer.GetPol(id, raw); }
  } records{layer};
  const std::vector<int> meeting = FeaturesByWalk(layer, KIND_POL, box);
  PaintOrder order;
  const int count = layer.GetTableCount(KIND_POL);
  for (int level = 1; level <= count; ++level) {
    bool any = false;
    PaintWalkPolygonLevel(
        records, count, level,
        [&](int row) {
          any = true;
          if (std::binary_search(meeting.begin(), meeting.end(), row)) order.emplace_back(row, level);
        },
        [] { return false; });
    if (!any) break;
  }
  return order;
}

PaintOrder PaintOrderOf(const LayerFeatureSource& source, const _FRECT& box) {
  PaintOrder order;
  FeatureCursor cursor = source.Features(KIND_POL, box, kFeatureIds | kFeaturePaintOrder);
  while (const FeatureView* f = cursor.Next()) order.emplace_back(f->id, f->level);
  return order;
}

int LiveId(std::mt19937& rng, const KvtLayer& layer, int kind) {
  const int n = layer.GetStoredCount(kind);
  for (int tries = 0; tries < 50 && n > 0; ++tries) {
    const int id = 1 + static_cast<int>(rng() % static_cast<unsigned>(n));
    const bool live = kind == KIND_ARC    ? layer.GetArc(id) != nullptr
                      : kind == KIND_NODE ? layer.GetNode(id) != nullptr
                      : kind == KIND_POL  ? layer.GetPol(id) != nullptr
                                          : layer.GetPnt(id) != nullptr;
    if (live) return id;
  }
  return 0;
}

}  // namespace

// The features a view asks for come from the layer's spatial index, which
// must follow every edit: after each of a run of random edits through the
// layer's own operations (node, vertex, segment and arc moves, additions and
// deletions, splits, polygon builds, packs, undo and redo, hidden flags),
// the features of each kind in random boxes are those of a walk over every
// record, in the same (ID) order, and the polygons in paint order those of
// the polygon tree's walk (trees damaged now and then: a polygon listed
// under two parents, its own descendant, or twice).
TEST(LayerFeatureSource, FeaturesInABoxFollowEveryEdit) {
  KvtMgr project;
  auto* layer = new KvtLayer;  // the project owns it
  project.AddLayer(layer);
  std::mt19937 rng(2027);
  std::uniform_real_distribution<double> at(0, 1000), step(-60, 60);
  auto somewhere = [&] { return _FPOINT(at(rng), at(rng), 0); };
  // A lattice of square cells (shared borders, polygons from them) and loose arcs and points.
  for (int i = 0; i <= 10; ++i)
    for (int j = 0; j < 10; ++j) {
      const _FPOINT h[] = {_FPOINT(j * 100.0, i * 100.0, 0), _FPOINT(j * 100.0 + 100, i * 100.0, 0)};
      const _FPOINT v[] = {_FPOINT(i * 100.0, j * 100.0, 0), _FPOINT(i * 100.0, j * 100.0 + 100, 0)};
      layer->AddArc(h, 2, 0);
      layer->AddArc(v, 2, 0);
    }
  // Rings inside rings inside some cells: a polygon tree three levels deep.
  for (int c = 0; c < 12; ++c) {
    const double x = (c % 10) * 100.0, y = (c * 3 % 10) * 100.0;
    for (const double inset : {15.0, 30.0}) {
      const _FPOINT ring[] = {_FPOINT(x + inset, y + inset, 0), _FPOINT(x + 100 - inset, y + inset, 0),
                              _FPOINT(x + 100 - inset, y + 100 - inset, 0), _FPOINT(x + inset, y + 100 - inset, 0),
                              _FPOINT(x + inset, y + inset, 0)};
      layer->AddArc(ring, 5, 0);
    }
  }
  for (int i = 0; i < 80; ++i) {
    const _FPOINT a = somewhere();
    const _FPOINT v[] = {a, _FPOINT(a.x + step(rng), a.y + step(rng), 0), _FPOINT(a.x + step(rng), a.y + step(rng), 0)};
    layer->AddArc(v, 3, 0);
  }
  for (int i = 0; i < 120; ++i) {
    const _FPOINT p = somewhere();
    layer->NewPnt(1, &p, 0);
  }
  layer->BuildNodeHash(0x10, nullptr);
  ASSERT_EQ(BuildPolygons(*layer, 0, 1, 1, nullptr, 0, nullptr), 1);
  ASSERT_GE(layer->GetTableCount(KIND_POL), 64);
  KvtPrjResetUndo(project);
  LayerFeatureSource source(layer);
  HxTestDir dir;
  ASSERT_EQ(layer->Save(dir.WPath("start.nav")), 1);

  const std::pair<const char*, std::function<int()>> edits[] = {
      {"MoveNode", [&] { return LayerEditSteps::MoveNode(*layer, LiveId(rng, *layer, KIND_NODE), somewhere(), 0); }},
      {"MoveArcVertex", [&] {
         const int arc = LiveId(rng, *layer, KIND_ARC);
         const _ARC* a = layer->GetArc(arc);
         return a ? MoveArcVertex(*layer, arc, static_cast<int>(rng() % static_cast<unsigned>(a->nAP)), somewhere()) : 0;
       }},
      {"MoveArcSegment", [&] { return MoveArcSegment(*layer, LiveId(rng, *layer, KIND_ARC), 0, step(rng) * 5, step(rng) * 5); }},
      {"MoveArc", [&] { return layer->MoveArc(LiveId(rng, *layer, KIND_ARC), step(rng) * 5, step(rng) * 5); }},
      {"AddArc", [&] {
         const _FPOINT v[] = {somewhere(), somewhere()};
         return layer->AddArc(v, 2, 0);
       }},
      {"DeleteArc", [&] { return layer->DeleteArc(LiveId(rng, *layer, KIND_ARC)); }},
      {"SplitArc", [&] {
         const int arc = LiveId(rng, *layer, KIND_ARC);
         const _ARC* a = layer->GetArc(arc);
         return a && a->nAP > 2 ? layer->SplitArc(arc, 1, nullptr, nullptr, 5) : 0;
       }},
      {"MovePnt", [&] { return LayerEditSteps::MovePnt(*layer, LiveId(rng, *layer, KIND_PNT), somewhere()); }},
      {"NewPnt", [&] {
         const _FPOINT p = somewhere();
         return layer->NewPnt(1, &p, 0);
       }},
      {"DeletePnt", [&] { return layer->DeletePnt(LiveId(rng, *layer, KIND_PNT)); }},
      {"DeletePol", [&] { return layer->DeletePol(LiveId(rng, *layer, KIND_POL)); }},
      {"DamageTree", [&] {
         // A polygon's child list made to name another polygon (a repair
         // tool's write: the layer is marked changed).
         const int id = LiveId(rng, *layer, KIND_POL), other = LiveId(rng, *layer, KIND_POL);
         _POL* p = rng() % 3 == 0 ? layer->GetPol(0, 1) : id ? layer->GetPol(id) : nullptr;
         if (!p || !other || p->nPCH <= 0 || !p->PCH) return 0;
         p->PCH[rng() % static_cast<unsigned>(p->nPCH)] = rng() % 2 ? other : id;
         layer->SetModified(TRUE);
         return 1;
       }},
      {"BuildPolygons", [&] { return BuildPolygons(*layer, 0, 1, 1, nullptr, 0, nullptr); }},
      {"Pack", [&] { return layer->Pack(); }},
      {"Hide", [&] {
         // A flag the view reads, written as the selection tools write it.
         const int kind = std::array{KIND_ARC, KIND_NODE, KIND_POL, KIND_PNT}[rng() % 4];
         const int id = LiveId(rng, *layer, kind);
         if (!id) return 0;
         uint32_t& flag = kind == KIND_ARC    ? layer->GetArc(id)->Flag
                          : kind == KIND_NODE ? layer->GetNode(id)->Flag
                          : kind == KIND_POL  ? layer->GetPol(id)->Flag
                                              : layer->GetPnt(id)->Flag;
         flag ^= 2;
         return 1;
       }},
      {"Reload", [&] {
         // The layer as saved at the start, read into the same tables.
         const int read = layer->LoadFile(dir.WPath("start.nav"));
         KvtPrjResetUndo(project);
         return read;
       }},
      {"Undo", [&] { return project.Undo(nullptr, nullptr); }},
      {"Redo", [&] {
         // The last step undone and done again.
         return project.Undo(nullptr, nullptr) > 0 ? project.Redo(nullptr, nullptr) : 0;
       }},
  };
  const int kinds[] = {KIND_ARC, KIND_NODE, KIND_POL, KIND_PNT};
  for (int round = 0; round < 400; ++round) {
    const auto& [name, edit] = edits[rng() % std::size(edits)];
    // An undo or redo replays the last step: it begins none of its own.
    if (std::string_view(name) != "Undo" && std::string_view(name) != "Redo") project.BeginUndoStep(u"edit", nullptr);
    edit();
    for (int q = 0; q < 12; ++q) {
      const _FPOINT a = somewhere();
      const double w = q % 4 == 0 ? 1 : std::fabs(step(rng)) * 4;
      // Now and then a box over everything or a single point.
      _FRECT box(a.x, a.y, a.x + w, a.y + w * (q % 3 + 1) / 2);
      if (q == 5) box = _FRECT(-1e9, -1e9, 1e9, 1e9);
      if (q == 7) box = _FRECT(a.x, a.y, a.x, a.y);
      for (const int kind : kinds)
        ASSERT_EQ(FeaturesOf(source, kind, box), FeaturesByWalk(*layer, kind, box))
            << "after " << name << " (round " << round << "), kind " << kind << ", box " << box.x1 << " " << box.y1
            << " " << box.x2 << " " << box.y2;
      ASSERT_EQ(PaintOrderOf(source, box), PaintOrderByWalk(*layer, box))
          << "after " << name << " (round " << round << "), box " << box.x1 << " " << box.y1 << " " << box.x2 << " "
          << box.y2;
    }
  }
}

// Paints ask from several threads under the project's shared lock while an
// editor changes the layer under the exclusive one: the first questions
// make the index side by side, and every answer is the layer's as it stands.
TEST(LayerFeatureSource, PaintsOnSeveralThreadsSeeEachEditOfAnEditorBetweenThem) {
  KvtLayer layer;
  LayerBuilder b(layer);
  std::mt19937 seed(5);
  std::uniform_real_distribution<double> at(0, 100);
  for (int i = 0; i < 300; ++i) {
    const double x = at(seed), y = at(seed);
    b.Arc({_FPOINT(x, y, 0), _FPOINT(x + 3, y + 1, 0)});
    b.Pnt(at(seed), at(seed));
  }
  std::shared_mutex use;
  std::atomic<bool> editing{true};
  std::atomic<int> wrong{0};
  auto paint = [&](unsigned s) {
    std::mt19937 rng(s);
    std::uniform_real_distribution<double> where(0, 100);
    LayerFeatureSource source(&layer);
    for (int round = 0; round < 400 && (editing || round < 50); ++round) {
      const double x = where(rng), y = where(rng);
      const _FRECT box(x, y, x + 10, y + 10);
      const std::shared_lock<std::shared_mutex> reading(use);
      for (const int kind : {KIND_ARC, KIND_NODE, KIND_PNT})
        if (FeaturesOf(source, kind, box) != FeaturesByWalk(layer, kind, box)) ++wrong;
    }
  };
  std::vector<std::thread> painters;
  for (unsigned t = 0; t < 4; ++t) painters.emplace_back(paint, 40 + t);
  std::mt19937 rng(9);
  for (int edit = 0; edit < 60; ++edit) {
    const std::unique_lock<std::shared_mutex> writing(use);
    const _FPOINT p(at(rng), at(rng), 0);
    if (edit % 3 == 0) LayerEditSteps::MoveNode(layer, LiveId(rng, layer, KIND_NODE), p, 0);
    if (edit % 3 == 1) LayerEditSteps::MovePnt(layer, LiveId(rng, layer, KIND_PNT), p);
    if (edit % 3 == 2) b.Arc({p, _FPOINT(p.x + 1, p.y + 4, 0)});
  }
  editing = false;
  for (std::thread& t : painters) t.join();
  EXPECT_EQ(wrong, 0);
}

// A layer's mesh cells are features of KIND_MESH: each live cell's ID, its
// box on the grid over the layer's bounds and that box as a closed ring,
// whether its table selects it, and its row read through the source. A box
// gives the cells it meets (edges included), in ID order; deleted cells and
// cells whose table lacks a row give none and an empty row.
TEST(LayerFeatureSource, MeshCellsAreFeaturesWithTheirBoxRingAndRow) {
  KvtLayer layer;
  layer.SetRotRect(HxRotRect(_FRECT(0, 0, 100, 50)));
  _FRECT bounds;
  ASSERT_TRUE(layer.GetBounds(bounds));
  ASSERT_EQ(bounds.x2, 100);
  layer.SetMeshGrid(4, 2);  // cells of 25 by 25
  // IDs 1 to 8: (column, row) out of grid order; ID 3 deleted.
  const _MESHCELL cells[] = {{2, 1}, {0, 0}, {1, 0}, {3, 0}, {0, 1}, {1, 1}, {3, 1}, {2, 0}};
  for (const _MESHCELL& c : cells) ASSERT_GT(LayerMeshSteps::AddCell(layer, &c), 0);
  LayerMeshSteps::DeleteCell(layer, 3);
  KvtDb* table = layer.GetDb(KIND_MESH);
  ASSERT_NE(table, nullptr);
  table->AddFieldNamed(0, u"name", 0, 16);
  for (int id = 1; id <= 8; ++id) table->SetText(0, id, (u"cell " + std::u16string(1, char16_t(u'0' + id))).c_str());
  table->AddSelected(6, 1);
  const LayerFeatureSource source(&layer);
  EXPECT_EQ(source.Count(KIND_MESH, FeatureCount::kAny), 1);
  EXPECT_EQ(source.Count(KIND_MESH, FeatureCount::kStored), 8);
  EXPECT_EQ(source.Count(KIND_MESH, FeatureCount::kLive), 7);

  struct Case {
    const char* what;
    _FRECT box;
    std::vector<int> ids;
  };
  const Case cases[] = {
      {"everywhere", FeatureBoxEverywhere(), {1, 2, 4, 5, 6, 7, 8}},
      {"inside one cell", _FRECT(55, 30, 60, 35), {1}},
      {"the corner of four cells", _FRECT(50, 25, 50, 25), {1, 6, 8}},  // the fourth, (1, 0), is deleted
      {"the bottom row's strip", _FRECT(-10, 5, 110, 10), {2, 4, 8}},
      {"outside the grid", _FRECT(101, 0, 200, 50), {}},
  };
  for (const Case& c : cases) {
    std::vector<int> ids;
    FeatureCursor cursor = source.Features(KIND_MESH, c.box, kFeatureGeometry | kFeatureLabelText);
    while (const FeatureView* f = cursor.Next()) {
      ids.push_back(f->id);
      const _MESHCELL& cell = cells[f->id - 1];
      const _FRECT want(cell.column * 25.0, cell.row * 25.0, cell.column * 25.0 + 25, cell.row * 25.0 + 25);
      EXPECT_EQ(f->kind, KIND_MESH);
      EXPECT_EQ(f->row, f->id);
      EXPECT_TRUE(f->box.x1 == want.x1 && f->box.y1 == want.y1 && f->box.x2 == want.x2 && f->box.y2 == want.y2)
          << c.what << " " << f->id;
      ASSERT_EQ(f->pointCount, 5) << c.what;
      const double xs[] = {want.x1, want.x2, want.x2, want.x1, want.x1};
      const double ys[] = {want.y1, want.y1, want.y2, want.y2, want.y1};
      for (int k = 0; k < 5; ++k) EXPECT_TRUE(f->points[k].x == xs[k] && f->points[k].y == ys[k]) << f->id << " " << k;
      EXPECT_EQ(f->flags & kMeshCellSelected, f->id == 6 ? kMeshCellSelected : 0u) << f->id;
      EXPECT_EQ(f->labelRow.Text(0), u"cell " + std::u16string(1, char16_t(u'0' + f->id)));
      EXPECT_EQ(f->labelRow.FieldNamed(u"name"), 0);
    }
    EXPECT_EQ(ids, c.ids) << c.what;
  }
  // Without the fields asked for: no ring and no row.
  FeatureCursor bare = source.Features(KIND_MESH, FeatureBoxEverywhere(), kFeatureIds);
  const FeatureView* first = bare.Next();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->pointCount, 0);
  EXPECT_EQ(first->labelRow.reader, nullptr);
  // A layer without a grid has no cells to give.
  layer.SetMeshGrid(0, 0);
  EXPECT_EQ(LayerFeatureSource(&layer).Features(KIND_MESH, FeatureBoxEverywhere(), kFeatureIds).Next(), nullptr);
}
