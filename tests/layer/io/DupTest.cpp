// Layer duplication through the binary image: empty and full copies, the
// copy's title and path, and the source left as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numbers>
#include <thread>
#include <utility>
#include <vector>

#include "layer/LayerBuilder.h"
#include "db/KvtDb.h"
#include "db/io/KvtDbFileParts.h"
#include "db/search/DbSearchCore.h"
#include "doc/KvtKeyList.h"
#include "doc/KvtIdRegistry.h"
#include "layer/io/FileBlocks.h"
#include "layer/io/FileIo.h"
#include "layer/flags/ElementFlags.h"
#include "layer/io/LayerFiles.h"
#include "layer/edit/EditSteps.h"
#include "layer/ops/CountryLayerKit.h"
#include "layer/ops/OpsTestKit.h"
#include "layer/ops/Planarise.h"
#include "layer/ops/WholeLayerOps.h"
#include "layer/search/HitList.h"
#include "layer/search/Search.h"
#include "util/HxFile.h"
#include "util/HxMemFile.h"
#include "util/HxOpenFile.h"

namespace {

void Fill(KvtLayer& layer, int arcs) {
  LayerBuilder b(layer);
  for (int i = 0; i < arcs; ++i) b.Arc({_FPOINT(i, 0, 0), _FPOINT(i, 1, 0), _FPOINT(i + 0.5, 2, 0)});
  b.Pol({1});
  b.Pnt(3, 4);
}

// The layer's saved image (a save: its modified flags are cleared), the
// write times pinned.
std::vector<BYTE> SavedImage(KvtLayer& layer) {
  KvtLayerPinWriteTime(1);
  KvtDbPinWriteTime(1);
  HxMemFile file;
  const int written = KvtLayerFileIo::WriteLayerData(layer, &file, nullptr, nullptr, 255);
  KvtLayerPinWriteTime(0);
  KvtDbPinWriteTime(std::nullopt);
  if (!written) return {};
  return std::vector<BYTE>(file.GetBufferPtr(), file.GetBufferPtr() + file.GetLength());
}

// What a copy or a clip holds, to compare the answers of threads.
struct Shape {
  int arcs = 0, pols = 0, pnts = 0, fields = 0, records = 0;
  double vertexSum = 0;
  bool operator==(const Shape&) const = default;
};

Shape ShapeOf(const KvtLayer* layer) {
  Shape s;
  if (!layer) return s;
  s.arcs = layer->GetElementCount(KIND_ARC, 0);
  s.pols = layer->GetElementCount(KIND_POL, 0);
  s.pnts = layer->GetElementCount(KIND_PNT, 0);
  if (const KvtDb* table = layer->GetDb(KIND_POL)) {
    s.fields = table->GetFieldCount();
    s.records = table->GetRecordCount();
  }
  for (int i = 1; i <= layer->GetTableCount(KIND_ARC); ++i)
    if (const _ARC* a = layer->GetArc(i, 0))
      for (int k = 0; k < a->nAP; ++k) s.vertexSum += a->AP[k].x + 2 * a->AP[k].y;
  return s;
}

}  // namespace

// Every copy only reads its source: the source's saved image, its modified
// flags and its change serial are what they were before (the countries at
// 1:110m with their rows, a memo and a key).
TEST(LayerDup, CopiesLeaveTheSourceByteForByteAsItWas) {
  std::unique_ptr<KvtLayer> source = ReadCountryLayer("world/countries-110m.json");
  ASSERT_NE(source, nullptr);
  source->SetKey(u"Memo", u"borders of 2020");
  source->SetKey(u"Editor", u"atlas");
  const std::vector<BYTE> before = SavedImage(*source);
  ASSERT_FALSE(before.empty());
  KvtDb* rows = source->GetDb(KIND_POL);
  ASSERT_NE(rows, nullptr);
  ASSERT_GT(rows->GetRecordCount(), 100);
  source->SetModified(TRUE);
  rows->SetModified(TRUE);
  const int64_t serial = source->GetChangeSerial64();
  const int arcs = source->GetTableCount(KIND_ARC);
  for (const int flags : {int{KvtLayer::kDupEmpty}, int{KvtLayer::kDupWhole}, KvtLayer::kDupWhole | KvtLayer::kDupNoBkImage,
                    3 | KvtLayer::kDupKeepTitle}) {
    SCOPED_TRACE(flags);
    std::unique_ptr<KvtLayer> copy(source->Dup(flags));
    ASSERT_NE(copy, nullptr);
    const bool empty = (flags & KvtLayer::kDupModeMask) == KvtLayer::kDupEmpty;
    EXPECT_EQ(copy->GetTableCount(KIND_ARC), empty ? 0 : arcs);
    ASSERT_NE(copy->GetDb(KIND_POL), nullptr);
    EXPECT_EQ(copy->GetDb(KIND_POL)->GetFieldCount(), rows->GetFieldCount());
    EXPECT_EQ(copy->GetDb(KIND_POL)->GetRecordCount(), empty ? 0 : rows->GetRecordCount());
    EXPECT_EQ(copy->GetKeyString(u"Editor"), u"atlas");
    EXPECT_EQ(source->IsModified(), TRUE);
    EXPECT_EQ(rows->IsModified(), TRUE);
    EXPECT_EQ(source->GetChangeSerial64(), serial);
  }
  EXPECT_EQ(SavedImage(*source), before);
}

// A copy keeping part of the countries at 1:110m: the kept arcs and
// polygons are the whole copy's, at the same IDs; the others are deleted,
// each node names only its kept arcs (one left with none is deleted), the
// rows are all there, and the source is left byte for byte as it was.
TEST(LayerDup, ACopyKeepingPartHasTheWholeCopysKeptElementsAtTheirIds) {
  std::unique_ptr<KvtLayer> source = ReadCountryLayer("world/countries-110m.json");
  ASSERT_NE(source, nullptr);
  const std::vector<BYTE> before = SavedImage(*source);
  std::unique_ptr<KvtLayer> whole(Dup(std::as_const(*source), KvtLayer::kDupWhole));
  ASSERT_NE(whole, nullptr);
  const int arcs = source->GetTableCount(KIND_ARC), pols = source->GetTableCount(KIND_POL);
  LayerCopyKeep keep;
  keep.arcs.assign(static_cast<size_t>(arcs) + 1, 0);
  keep.pols.assign(static_cast<size_t>(pols) + 1, 0);
  for (int i = 1; i <= arcs; ++i) keep.arcs[static_cast<size_t>(i)] = source->GetArc(i, 0) && source->GetArc(i, 0)->Box.x1 > 0;
  for (int i = 1; i <= pols; ++i) keep.pols[static_cast<size_t>(i)] = i % 3 == 0;
  std::unique_ptr<KvtLayer> part(DupKeeping(*source, keep));
  ASSERT_NE(part, nullptr);
  ASSERT_EQ(part->GetTableCount(KIND_ARC), arcs);
  int keptArcs = 0;
  for (int i = 1; i <= arcs; ++i) {
    const _ARC* a = part->GetArc(i, 0);
    const _ARC* w = whole->GetArc(i, 0);
    ASSERT_NE(w, nullptr);
    if (!keep.arcs[static_cast<size_t>(i)]) {
      EXPECT_EQ(a, nullptr) << i;
      continue;
    }
    ++keptArcs;
    ASSERT_NE(a, nullptr) << i;
    EXPECT_EQ(a->N1, w->N1);
    EXPECT_EQ(a->N2, w->N2);
    ASSERT_EQ(a->nAP, w->nAP);
    for (int k = 0; k < a->nAP; ++k) EXPECT_TRUE(a->AP[k].x == w->AP[k].x && a->AP[k].y == w->AP[k].y) << i;
  }
  EXPECT_GT(keptArcs, 0);
  EXPECT_LT(keptArcs, arcs);
  for (int i = 1; i <= whole->GetTableCount(KIND_NODE); ++i) {
    const _NODE* w = whole->GetNode(i, 0);
    if (!w) {
      EXPECT_EQ(part->GetNode(i, 0), nullptr) << i;
      continue;
    }
    std::vector<int> kept;
    for (int k = 0; k < w->nA; ++k)
      if (keep.arcs[static_cast<size_t>(std::abs(w->A[k]))]) kept.push_back(w->A[k]);
    const _NODE* n = part->GetNode(i, 0);
    if (kept.empty() && w->nA > 0) {
      EXPECT_EQ(n, nullptr) << i;
      continue;
    }
    ASSERT_NE(n, nullptr) << i;
    EXPECT_EQ(std::vector<int>(n->A, n->A + n->nA), kept) << i;
  }
  for (int i = 1; i <= pols; ++i) {
    const _POL* p = part->GetPol(i, 0);
    const _POL* w = whole->GetPol(i, 0);
    if (!keep.pols[static_cast<size_t>(i)] || !w) {
      EXPECT_EQ(p, nullptr) << i;
      continue;
    }
    ASSERT_NE(p, nullptr) << i;
    EXPECT_EQ(std::vector<int>(p->PBA, p->PBA + p->nPBA), std::vector<int>(w->PBA, w->PBA + w->nPBA)) << i;
  }
  EXPECT_EQ(part->GetDb(KIND_POL)->GetRecordCount(), whole->GetDb(KIND_POL)->GetRecordCount());
  EXPECT_EQ(part->GetDb(KIND_POL)->GetTextString(1, pols), whole->GetDb(KIND_POL)->GetTextString(1, pols));
  EXPECT_EQ(SavedImage(*source), before);
}

// A copy through memory is the copy through a temporary file: their saved
// images are byte for byte the same (the second given the first's ID), for
// the whole and the empty copy of the countries at 1:110m.
TEST(LayerDup, ACopyThroughMemoryIsTheCopyThroughAFile) {
  std::unique_ptr<KvtLayer> source = ReadCountryLayer("world/countries-110m.json");
  ASSERT_NE(source, nullptr);
  for (const int flags : {int{KvtLayer::kDupWhole}, int{KvtLayer::kDupEmpty}}) {
    SCOPED_TRACE(flags);
    std::vector<BYTE> viaMemory;
    int id = 0;
    {
      HxMemFile memory;
      std::unique_ptr<KvtLayer> copy(KvtLayerFileIo::DupThroughFile(*source, flags, &memory));
      ASSERT_NE(copy, nullptr);
      id = copy->GetId();
      viaMemory = SavedImage(*copy);
    }
    std::unique_ptr<HxFile> temp(HxCreateTempHxFile(2));
    ASSERT_NE(temp, nullptr);
    std::unique_ptr<KvtLayer> copy(KvtLayerFileIo::DupThroughFile(*source, flags, temp.get()));
    temp->Close();
    ASSERT_NE(copy, nullptr);
    copy->SetId(id);
    EXPECT_EQ(SavedImage(*copy), viaMemory);
    EXPECT_GT(viaMemory.size(), flags == KvtLayer::kDupWhole ? 100000u : 1000u);
  }
}

// An empty copy's tables, copied beside its image, are those the image
// with its tables would have carried: the saved images, the rows 0 and
// special rows and the marks of the two copies are the same, for the
// countries at 1:110m with a polygon table of settings, keys, pairs and
// values in its rows 0 and -1 (copied in memory) and an arc table of
// search conditions (copied through its image).
TEST(LayerDup, AnEmptyCopysTablesAreThoseItsImageWouldCarry) {
  std::unique_ptr<KvtLayer> source = ReadCountryLayer("world/countries-110m.json");
  ASSERT_NE(source, nullptr);
  KvtDb* pols = source->GetDb(KIND_POL);
  ASSERT_NE(pols, nullptr);
  ASSERT_GT(pols->GetFieldCount(), 0);
  pols->SetText(0, 0, u"no name");
  pols->SetText(0, -1, u"special");
  pols->KeyList().SetKey(u"@TextEdge", u"1");
  pols->SetPairValue(1, 2, 3);
  pols->SetDispMode(2);
  pols->SetOptionValue(120);
  KvtDb* arcs = source->GetDb(KIND_ARC);
  ASSERT_NE(arcs, nullptr);
  ASSERT_NE(arcs->GetSearchOptions(), nullptr);
  arcs->AddFieldNamed(0, u"road", 0, 16);
  arcs->GetSearchOptions()->Title = u"roads";
  source->SetKey(u"Editor", u"atlas");

  std::unique_ptr<KvtLayer> copy(Dup(std::as_const(*source), KvtLayer::kDupEmpty));
  ASSERT_NE(copy, nullptr);
  // The image an empty copy was read from when it held the tables.
  auto viaImage = std::make_unique<KvtLayer>();
  {
    HxMemFile file;
    ASSERT_TRUE(KvtLayerFileIo::WriteImage(
        *source, &file, nullptr, nullptr,
        kLayerFileForCopy | kLayerFileNoRecords | kLayerFileTables | kLayerFileSections));
    file.SeekToBegin();
    ASSERT_TRUE(ReadBinary(*viaImage, &file, nullptr, nullptr));
  }
  viaImage->SetTitle(viaImage->GetTitle() + u" (Dup)");
  viaImage->SetMultiUserFlag(0);
  viaImage->SetUntitled(source->IsUntitled());
  viaImage->RefreshTables(0xFFFF);
  viaImage->SetId(copy->GetId());

  EXPECT_EQ(copy->IsModified(), viaImage->IsModified());
  for (const int kind : {KIND_NODE, KIND_ARC, KIND_POL, KIND_PNT, KIND_NRMPNT}) {
    SCOPED_TRACE(kind);
    KvtDb* a = copy->GetDb(kind);
    KvtDb* b = viaImage->GetDb(kind);
    ASSERT_EQ(a != nullptr, b != nullptr);
    if (!a) continue;
    EXPECT_EQ(a->GetTitle(), b->GetTitle());
    EXPECT_EQ(a->IsModified(), b->IsModified());
    EXPECT_EQ(a->GetRecordCount(), b->GetRecordCount());
    EXPECT_EQ(a->GetStatusBytes(), b->GetStatusBytes());
    ASSERT_EQ(a->GetFieldCount(), b->GetFieldCount());
    for (int i = 0; i < a->GetFieldCount(); ++i)
      for (int row = -16; row <= 0; ++row) EXPECT_EQ(a->GetTextString(i, row), b->GetTextString(i, row));
  }
  EXPECT_EQ(copy->GetDb(KIND_POL)->GetTextString(0, -1), u"special");
  EXPECT_EQ(copy->GetDb(KIND_ARC)->GetSearchOptions()->Title, u"roads");
  EXPECT_EQ(SavedImage(*copy), SavedImage(*viaImage));
}

// Several threads copy and clip one shared layer at once: each gets what
// one thread alone gets (the ThreadSanitizer run shows no race).
TEST(LayerDup, ThreadsCopyAndClipOneLayerSideBySide) {
  std::unique_ptr<KvtLayer> world = ReadCountryLayer("world/countries-110m.json");
  ASSERT_NE(world, nullptr);
  const _FRECT box(-20, 0, 60, 60);
  // The first clip makes the findings the others share.
  const std::unique_ptr<KvtLayer> clipped = ClipLayerToRect(*world, box, 0, nullptr);
  ASSERT_NE(clipped, nullptr);
  const Shape wantClip = ShapeOf(clipped.get());
  const Shape wantEmpty = ShapeOf(std::unique_ptr<KvtLayer>(world->Dup(KvtLayer::kDupEmpty)).get());
  const Shape wantWhole = ShapeOf(std::unique_ptr<KvtLayer>(world->Dup(KvtLayer::kDupWhole)).get());
  ASSERT_GT(wantClip.pols, 20);
  ASSERT_EQ(wantEmpty.fields, wantWhole.fields);
  constexpr int kThreads = 4;
  std::vector<int> same(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      const KvtLayer& shared = *world;
      bool ok = true;
      for (int round = 0; round < 2; ++round) {
        ok = ok && ShapeOf(std::unique_ptr<KvtLayer>(Dup(shared, KvtLayer::kDupEmpty)).get()) == wantEmpty;
        ok = ok && ShapeOf(std::unique_ptr<KvtLayer>(Dup(shared, KvtLayer::kDupWhole)).get()) == wantWhole;
        ok = ok && ShapeOf(ClipLayerToRect(shared, box, 0, nullptr).get()) == wantClip;
      }
      same[static_cast<size_t>(t)] = ok;
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(same, std::vector<int>(kThreads, 1));
}

// A cut by a polygon works on its own copy: several threads cutting one
// shared layer whose polygons carry error flags each get what one cut of the
// unflagged layer gives, and the layer keeps its flags (its saved image is
// what it was). The countries may take the kept repaired copy; the two
// squares are valid, so the cut reads the layer itself.
TEST(LayerDup, ThreadsCutOneFlaggedLayerAndLeaveItAsItWas) {
  std::vector<std::unique_ptr<KvtLayer>> layers;
  std::vector<std::vector<_FPOINT>> rings;
  layers.push_back(ReadCountryLayer("world/countries-110m.json"));
  ASSERT_NE(layers.back(), nullptr);
  std::vector<_FPOINT> europe;
  for (int k = 0; k <= 12; ++k) {
    const double t = 2 * std::numbers::pi * (k % 12) / 12;
    europe.emplace_back(10 + 9 * std::cos(t), 47 + 6 * std::sin(t));
  }
  rings.push_back(europe);
  layers.push_back(std::make_unique<KvtLayer>());
  layers.back()->SetCoordInfo(OpsPlaneFrame(-10, -10, 30, 30, 1e-9));
  ASSERT_EQ(OpsTwoSquares(*layers.back(), 10), 1);
  layers.back()->UpdateAllBounds();
  rings.push_back({{3, -5}, {18, -5}, {18, 5}, {3, 5}, {3, -5}});
  for (size_t c = 0; c < layers.size(); ++c) {
    SCOPED_TRACE(c);
    KvtLayer& source = *layers[c];
    const std::vector<_FPOINT>& ring = rings[c];
    const Shape want = ShapeOf(CutByPolygon(source, ring, 0, 0).get());
    ASSERT_GT(want.pols, 1);
    for (int i = 1; i <= source.GetTableCount(KIND_POL); ++i)
      if (source.GetPol(i, 0)) ChangeFlags(source, KIND_POL, i, 0, ELEM_ERROR);
    const std::vector<BYTE> before = SavedImage(source);
    ASSERT_FALSE(before.empty());
    constexpr int kThreads = 3;
    std::vector<int> same(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        bool ok = true;
        for (int round = 0; round < 2; ++round) ok = ok && ShapeOf(CutByPolygon(source, ring, 0, 0).get()) == want;
        same[static_cast<size_t>(t)] = ok;
      });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(same, std::vector<int>(kThreads, 1));
    EXPECT_EQ(SavedImage(source), before);
    int live = 0, flagged = 0;
    for (int i = 1; i <= source.GetTableCount(KIND_POL); ++i)
      if (const _POL* p = source.GetPol(i, 0)) live += 1, flagged += (p->Flag & ELEM_ERROR) != 0;
    EXPECT_EQ(flagged, live);
  }
}

namespace {

// What a whole-layer operation answers, to compare the answers of threads.
struct Answer {
  Shape shape;
  int nodes = 0, unions = 0;
  std::u16string names;
  bool operator==(const Answer&) const = default;
};

Answer AnswerOf(const KvtLayer* layer) {
  Answer a;
  a.shape = ShapeOf(layer);
  if (!layer) return a;
  a.nodes = layer->GetElementCount(KIND_NODE, 0);
  a.unions = layer->CountUnions(KIND_POL);
  for (int i = 1; i <= layer->GetTableCount(KIND_POL); ++i)
    if (layer->GetPol(i, 0)) a.names += CountryField(*layer, u"name", i) + u"|";
  return a;
}

Answer AnswerOf(const HxArray<_FPOINT>& points) {
  Answer a;
  a.shape.pnts = points.GetSize();
  for (int i = 0; i < points.GetSize(); ++i) a.shape.vertexSum += points[i].x + 2 * points[i].y + 3 * points[i].z;
  return a;
}

}  // namespace

// The compact copy, the extraction by an area and the crossing search only
// read their layer: threads running them on one shared layer (with a
// selection, attention marks and a union of polygons) while other threads
// search it each get what one thread alone gets, and the layer's saved
// image is what it was.
TEST(LayerDup, ThreadsCopyExtractAndCrossOneLayerWhileOthersSearchIt) {
  std::unique_ptr<KvtLayer> world = ReadCountryLayer("world/countries-110m.json");
  ASSERT_NE(world, nullptr);
  std::unique_ptr<KvtLayer> grid = ReadGeoJsonText(GridCellsAsGeoJson(30, "cell"), u"grid");
  ASSERT_NE(grid, nullptr);
  LayerBuilder(*world).Pnt(10, 47);
  world->UpdateAllBounds();
  for (int i = 1; i <= world->GetTableCount(KIND_POL); i += 3) ChangeFlags(*world, KIND_POL, i, 0, ELEM_SELECTED);
  for (int i = 2; i <= world->GetTableCount(KIND_ARC); i += 7) ChangeFlags(*world, KIND_ARC, i, 0, ELEM_SELECTED);
  for (int i = 3; i <= world->GetTableCount(KIND_ARC); i += 11) ChangeFlags(*world, KIND_ARC, i, 0, ELEM_ERROR);
  // Node records, deleted ones among them, selected too: their flags stay as they are.
  ASSERT_LT(world->GetElementCount(KIND_NODE, 0), world->GetTableCount(KIND_NODE));
  for (int i = 1; i <= world->GetTableCount(KIND_NODE); i += 5)
    if (_NODE* n = world->GetNode(i, 1)) n->Flag |= ELEM_SELECTED;
  // The countries of several parts are unions; the cells have none.
  ASSERT_GT(world->CountUnions(KIND_POL), 0);
  ASSERT_EQ(grid->CountUnions(KIND_POL), 0);
  for (int i = 2; i <= grid->GetTableCount(KIND_POL); i += 5) ChangeFlags(*grid, KIND_POL, i, 0, ELEM_SELECTED);
  std::vector<_FPOINT> europe;
  for (int k = 0; k <= 12; ++k) {
    const double t = 2 * std::numbers::pi * (k % 12) / 12;
    europe.emplace_back(10 + 19 * std::cos(t), 47 + 12 * std::sin(t));
  }
  const KvtLayer& shared = *world;
  KvtLayer& layer = *world;  // the operations take the layer as their callers hold it
  const std::vector<std::function<Answer()>> ops = {
      [&] { return AnswerOf(std::unique_ptr<KvtLayer>(LayerEditSteps::CopyCompact(shared)).get()); },
      [&] { return AnswerOf(ExtractByArea(layer, europe, 1, 0, 0).get()); },
      [&] { return AnswerOf(ExtractByArea(layer, europe, 2, 0, 0).get()); },
      [&] { return AnswerOf(ExtractByArea(layer, europe, 5, 0.3, 0).get()); },
      [&] { return AnswerOf(ExtractByArea(layer, europe, 4, 0, 2).get()); },
      [&] { return AnswerOf(ExtractByArea(layer, europe, 40, 0, 0).get()); },
      [&] { return AnswerOf(std::unique_ptr<KvtLayer>(LayerEditSteps::CopyCompact(*grid)).get()); },
      [&] { return AnswerOf(ExtractByArea(*grid, europe, 1, 0, 0).get()); },
      [&] { return AnswerOf(ExtractByArea(*grid, europe, 4, 0, 2).get()); },
      [&] {
        HxArray<_FPOINT> points;
        CollectCrossingsWith(layer, *grid, points, 0, 0, 0, nullptr);
        return AnswerOf(points);
      },
      [&] {
        HxArray<_FPOINT> points;
        CollectCrossings(layer, points, 0, 0, nullptr, nullptr);
        return AnswerOf(points);
      },
  };
  const auto search = [&] {
    std::vector<int> r;
    for (int k = 0; k < 24; ++k) {
      const _FPOINT p(-170 + 15.0 * k, -60 + 5.0 * k);
      for (int kind : {KIND_ARC, KIND_POL, KIND_PNT}) {
        HitList hits;
        hits.Tolerance.Set(2, 2);
        SearchAtPoint(shared, p, kind, hits, 0x10000000, 0, nullptr);
        for (int i = 0; i < hits.GetCount(); ++i) r.push_back(hits[i].ID);
        HxArray<_FPOINT> area;
        for (const _FPOINT& q : {p, _FPOINT(p.x + 20, p.y), _FPOINT(p.x + 10, p.y + 15)}) area.Add(q);
        std::vector<_ITEMID> out;
        SearchByPolygon(shared, area, HxArray<int>(), kind, out, k & 1, 0);
        for (const _ITEMID& it : out) r.push_back(it.ID);
        r.push_back(-1);
      }
    }
    return r;
  };
  std::vector<Answer> want;
  for (const auto& op : ops) want.push_back(op());
  ASSERT_GT(want[0].shape.pols, 20);
  ASSERT_EQ(want[0].unions, 0);
  ASSERT_GT(want[1].unions, 0);
  ASSERT_GT(want[4].shape.pols, 20);
  ASSERT_GT(want[6].shape.pols, 10);
  ASSERT_EQ(want[8].shape.pols, 2);
  ASSERT_GT(want[9].shape.pnts, 20);
  const std::vector<int> found = search();
  const std::vector<BYTE> before = SavedImage(layer), gridBefore = SavedImage(*grid);
  ASSERT_FALSE(before.empty());
  constexpr int kWorkers = 3, kReaders = 2;
  std::vector<int> same(kWorkers + kReaders, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kWorkers; ++t)
    threads.emplace_back([&, t] {
      bool ok = true;
      for (size_t k = 0; k < ops.size(); ++k) {
        const size_t i = (k + static_cast<size_t>(t) * 3) % ops.size();
        ok = ok && ops[i]() == want[i];
      }
      same[static_cast<size_t>(t)] = ok;
    });
  for (int t = 0; t < kReaders; ++t)
    threads.emplace_back([&, t] {
      bool ok = true;
      for (int round = 0; round < 3; ++round) ok = ok && search() == found;
      same[static_cast<size_t>(kWorkers + t)] = ok;
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(same, std::vector<int>(kWorkers + kReaders, 1));
  EXPECT_EQ(SavedImage(layer), before);
  EXPECT_EQ(SavedImage(*grid), gridBefore);
}

// A layer of lines only, with rows left in its polygon table: the cut holds
// no polygon rows, and the layer keeps its own.
TEST(LayerDup, CutOfALayerWithoutPolygonsLeavesItsPolygonRows) {
  KvtLayer source;
  source.SetCoordInfo(OpsPlaneFrame(-10, -10, 30, 30, 1e-9));
  LayerBuilder b(source);
  for (int i = 0; i < 6; ++i) b.Arc({_FPOINT(i, 0, 0), _FPOINT(i, 1, 0), _FPOINT(i + 0.5, 2, 0)});
  source.UpdateAllBounds();
  KvtDb* rows = source.GetDb(KIND_POL);
  ASSERT_NE(rows, nullptr);
  rows->SetRecordCount(3);
  ASSERT_EQ(source.AnyPolygon(), 0);
  const std::vector<BYTE> before = SavedImage(source);
  const std::unique_ptr<KvtLayer> cut = CutByPolygon(source, {{-1, -1}, {3.2, -1}, {3.2, 5}, {-1, 5}}, 0, 0);
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(cut->CountArcs(), 4);
  ASSERT_NE(cut->GetDb(KIND_POL), nullptr);
  EXPECT_EQ(cut->GetDb(KIND_POL)->GetRecordCount(), 0);
  EXPECT_EQ(source.GetDb(KIND_POL)->GetRecordCount(), 3);
  EXPECT_EQ(SavedImage(source), before);
}

TEST(LayerDup, EmptyCopyKeepsTheStructureAndLeavesTheSourceWhole) {
  KvtLayer source;
  Fill(source, 500);
  source.GetDb(KIND_ARC)->AddFieldNamed(1, u"Name", 0, 20);
  source.SetTitle(u"Rivers");
  source.SetRenderName(KIND_ARC, u"Blue");
  source.ClearModified();
  std::unique_ptr<KvtLayer> copy(source.Dup(0));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetTitle(), u"Rivers (Dup)");
  EXPECT_EQ(copy->CountArcs(), 0);
  EXPECT_EQ(copy->CountPoints(), 0);
  EXPECT_EQ(*copy->GetRenderName(KIND_ARC), u"Blue");
  ASSERT_EQ(copy->GetDb(KIND_ARC)->GetFieldCount(), 1);
  EXPECT_EQ(std::u16string(copy->GetDb(KIND_ARC)->GetFieldName(0)), u"Name");
  EXPECT_EQ(copy->GetDb(KIND_ARC)->GetRecordCount(), 0);
  EXPECT_EQ(source.CountArcs(), 500);
  EXPECT_EQ(source.CountPoints(), 1);
  EXPECT_EQ(source.GetDb(KIND_ARC)->GetRecordCount(), 500);
  EXPECT_EQ(source.IsModified(), 0);
  EXPECT_NE(copy->GetId(), source.GetId());
}

TEST(LayerDup, FullCopyHasTheElementsAndKeepsTheModifiedFlag) {
  for (BOOL modified : {FALSE, TRUE}) {
    KvtLayer source;
    Fill(source, 3);
    source.ClearModified();
    source.SetModified(modified);
    std::unique_ptr<KvtLayer> copy(source.Dup(1 | 0x8000));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->CountArcs(), 3);
    EXPECT_EQ(copy->GetArc(2)->AP[2].x, 1.5);
    EXPECT_EQ(copy->GetTitle(), source.GetTitle());
    EXPECT_EQ(source.IsModified(), modified);
  }
}

// A copy of a shared layer is not shared: saved under its own path (the
// source's with a tilde), it must not merge into a shared file as the
// source does, nor refuse packing as a bound shared layer.
TEST(LayerDup, CopiesOfASharedLayerAreNotShared) {
  for (int mode : {0, 1}) {
    KvtLayer source;
    Fill(source, 3);
    source.SetPathName(u"/data/maps/shared.nav");
    source.SetMultiUserFlag(1);
    std::unique_ptr<KvtLayer> copy(source.Dup(mode));
    ASSERT_NE(copy, nullptr) << mode;
    EXPECT_EQ(copy->GetMultiUserFlag(), 0) << mode;
    EXPECT_FALSE(copy->IsMultiUserBound()) << mode;
    EXPECT_EQ(source.GetMultiUserFlag(), 1) << mode;
  }
}

TEST(LayerDup, CopyPathTakesATildeAndAnotherWhenTheProjectHasIt) {
  static char project;  // stands for a project: only its registry ID is used
  const int mgrId = KvtMgrRegistry().Register(reinterpret_cast<KvtMgr*>(&project));
  KvtLayer source;
  source.SetMgrId(mgrId);
  source.SetPathName(u"/data/maps/roads.nav");
  std::unique_ptr<KvtLayer> first(source.Dup(1));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetPathName(), u"/data/maps/roads~.nav");
  first->SetMgrId(mgrId);
  std::unique_ptr<KvtLayer> second(source.Dup(1));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetPathName(), u"/data/maps/roads~~.nav");
}

TEST(LayerDup, ModeTwoIsTheCompactCopyOfTheSelection) {
  KvtLayer source;
  Fill(source, 3);
  HxArray<int> picked;
  picked.Add(2);
  ASSERT_GT(source.SetFlagsByList(KIND_ARC, 1, picked, 0), 0);
  std::unique_ptr<KvtLayer> copy(source.Dup(2));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetElementCount(KIND_ARC, 0), 1);
  EXPECT_EQ(copy->GetElementCount(KIND_PNT, 0), 0);
}

// Two squares side by side sharing an arc, each a polygon; the left one
// selected with every arc: the copy rebuilds both faces and excludes the
// right one, whose label point lies in a source polygon not selected.
TEST(LayerDup, CompactCopyRebuildsItsPolygonsAndExcludesTheUnselected) {
  KvtLayer source;
  LayerBuilder b(source);
  const int top = b.Arc({{0, 10}, {10, 10}});
  const int mid = b.Arc({{10, 10}, {10, 0}});
  const int bottom = b.Arc({{10, 0}, {0, 0}});
  const int left = b.Arc({{0, 0}, {0, 10}});
  const int right = b.Arc({{10, 10}, {20, 10}, {20, 0}, {10, 0}});
  b.Pol({left, top, mid, bottom});
  b.Pol({right, -mid});
  HxArray<int> arcs, pols;
  for (int a : {top, mid, bottom, left, right}) arcs.Add(a);
  pols.Add(1);
  ASSERT_GT(source.SetFlagsByList(KIND_ARC, 1, arcs, 0), 0);
  ASSERT_GT(source.SetFlagsByList(KIND_POL, 1, pols, 0), 0);

  std::unique_ptr<KvtLayer> plain(source.Dup(2));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->GetElementCount(KIND_POL, 0), 1);

  std::unique_ptr<KvtLayer> copy(source.Dup(2 | 0x100));
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->GetTableCount(KIND_POL), 2);
  int excluded = 0, kept = 0;
  for (int i = 1; i <= copy->GetTableCount(KIND_POL); ++i) {
    const _POL* p = copy->GetPol(i, 0);
    if (!p) continue;
    ASSERT_GT(p->CP.z, 0);
    if (p->Flag & 8) {
      ++excluded;
      EXPECT_GT(p->CP.x, 10);  // the right square
    } else {
      ++kept;
      EXPECT_LT(p->CP.x, 10);
    }
  }
  EXPECT_EQ(excluded, 1);
  EXPECT_EQ(kept, 1);
}
