// What a project file loads into, as one digest per file: for every layer,
// its element records as they lie in memory (list pointers left out, the
// bytes past the stored part of each record included) with the lists they
// point to and the cells of its attribute tables, then the cells of the
// project's own tables. The digests were
// taken from the reader before its reads were gathered into fewer, larger
// ones: any change of what is loaded, from sound, damaged or cut files, shows
// here. A damaged file keeps its result and its error code as well, and
// each file loads into the same with its vertices shown through views.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "project/KvtPrjTestKit.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerElementTables.h"
#include "layer/io/FileBlocks.h"
#include "shape/json/GeoJsonReader.h"
#include "tools/topojson/TopoJsonLayer.h"
#include "util/HxWideText.h"

using namespace prjtest;

namespace {

struct Fnv {
  uint64_t h = 1469598103934665603ull;
  void Add(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  }
  template <class T>
  void Value(const T& v) {
    Add(&v, sizeof v);
  }
};

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The records 0..count of a table, each with its list pointers cleared and
// the lists they held added after it; `lists` clears and adds them.
template <class R, class Lists>
void AddTable(Fnv& f, const LayerTable<R>& t, Lists lists) {
  f.Value(t.count);
  if (!t.rec) return;
  for (int i = 0; i <= t.count && i < t.capacity; ++i) {
    R r = t.rec[i];
    lists(f, r);
    f.Value(r);
  }
}

template <class T>
void AddList(Fnv& f, T*& list, int32_t n) {
  f.Value(list != nullptr);
  if (list && n > 0) f.Add(list, sizeof(T) * static_cast<size_t>(n));
  list = nullptr;
}

void AddLayer(Fnv& f, KvtLayer& layer) {
  auto tables = ElementTables(layer);
  AddTable(f, tables.nodes, [](Fnv& g, _NODE& r) { AddList(g, r.A, r.nA); });
  AddTable(f, tables.arcs, [](Fnv& g, _ARC& r) { AddList(g, r.AP, r.nAP); });
  AddTable(f, tables.pols, [](Fnv& g, _POL& r) {
    AddList(g, r.PBA, r.nPBA);
    AddList(g, r.PCH, r.nPCH);
  });
  AddTable(f, tables.pnts, [](Fnv&, _PNT&) {});
  AddTable(f, tables.nrmPnts, [](Fnv&, _NRMPNT&) {});
  for (int i = 0; i < 4; ++i)
    AddTable(f, tables.unions[i], [](Fnv& g, _UNION& r) { AddList(g, r.Member, r.nMember); });
  f.Value(tables.mesh.count);
  if (tables.mesh.rec && tables.mesh.count > 0)
    f.Add(tables.mesh.rec + 1, sizeof(_MESHCELL) * static_cast<size_t>(tables.mesh.count));
}

struct Loaded {
  BOOL ok = FALSE;
  int error = 0;
  uint64_t digest = 0;
  int views = 0;  // layers whose vertices lie in a view of the file
};

// Every layer's vertices read into memory, or every layer's shown through a
// view of the file: the same project either way.
enum class Road { kRead, kView };

class RoadScope {
public:
  explicit RoadScope(Road road) : m_before(KvtLayerGetViewMinBytes()) {
    KvtLayerSetViewMinBytes(road == Road::kView ? 0 : -1);
  }
  ~RoadScope() { KvtLayerSetViewMinBytes(m_before); }

private:
  int64_t m_before;
};

// A table's shape and the text of every cell.
void AddTable(Fnv& f, KvtDb* table) {
  f.Value(table != nullptr);
  if (!table) return;
  f.Value(table->GetFieldCount());
  f.Value(table->GetRecordCount());
  for (int record = 0; record <= table->GetRecordCount(); ++record)
    for (int field = 0; field < table->GetFieldCount(); ++field) {
      const std::u16string text = table->GetTextString(field, record);
      f.Value(text.size());
      f.Add(text.data(), text.size() * sizeof(char16_t));
    }
}

Loaded Load(const std::string& path) {
  Loaded out;
  KvtMgr project(nullptr, 1);
  out.ok = project.LoadFile(U16(path), &out.error, nullptr);
  if (!out.ok) return out;
  Fnv f;
  std::vector<KvtLayer*> layers;
  project.GetLayerFolder()->CollectAll(layers);
  f.Value(layers.size());
  for (KvtLayer* layer : layers) {
    out.views += ElementTables(*layer).bulk.View() != nullptr;
    AddLayer(f, *layer);
    for (int kind : {KIND_ARC, KIND_POL, KIND_PNT, KIND_NODE, KIND_NRMPNT}) AddTable(f, layer->GetDb(kind));
  }
  std::vector<KvtDb*> tables;
  project.GetDbFolder()->CollectAll(tables);
  f.Value(tables.size());
  for (KvtDb* table : tables) AddTable(f, table);
  out.digest = f.h;
  return out;
}

std::string Root() {
  const char* data = std::getenv("KVT_TEST_DATA");
  return std::string(data && *data ? data : ".");
}

class KvtPrjLoadDigest : public PinnedTest {};

}  // namespace

TEST_F(KvtPrjLoadDigest, SoundProjectsLoadAsBefore) {
  struct Case {
    const char* path;  // under the test data
    uint64_t digest;
  };
  const Case cases[] = {
      {"/../../samples/world/world.kvt", 0x88a1085d2614d9b4},
      {"/../../samples/world/japan.kvt", 0xb2a345b2ffbd3ce6},
      {"/project/world-110m-plain/world.kvt", 0xee973584bb1022ae},
      {"/project/minimal.kvt", 0x765055610c7e8838},
      {"/project/modes.kvt", 0x765055610c7e8838},
  };
  for (const Road road : {Road::kRead, Road::kView}) {
    RoadScope scope(road);
    int views = 0;
    for (const Case& c : cases) {
      const Loaded l = Load(Root() + c.path);
      EXPECT_TRUE(l.ok) << c.path << " " << l.error;
      EXPECT_EQ(l.digest, c.digest) << c.path << std::hex << " 0x" << l.digest;
      views += l.views;
    }
    EXPECT_EQ(views > 0, road == Road::kView);
  }
}

// The world sample cut short and damaged in its blocks: each either fails
// with the same error or loads into the same project as before.
TEST_F(KvtPrjLoadDigest, DamagedProjectsFailOrLoadAsBefore) {
  const std::string whole = Bytes(Root() + "/../../samples/world/world.kvt");
  ASSERT_GT(whole.size(), 100000u);
  struct Case {
    const char* name;
    size_t cut;      // the length kept (0: the whole file)
    size_t at;       // a byte to damage (0: none)
    BOOL ok;
    int error;
    uint64_t digest;
  };
  const size_t n = whole.size();
  const Case cases[] = {
      {"cut in the header", 40, 0, FALSE, 102, 0},
      {"cut after a tenth", n / 10, 0, FALSE, 102, 0},
      {"cut at the half", n / 2, 0, FALSE, 102, 0},
      {"cut before the last kilobyte", n - 1024, 0, FALSE, 102, 0},
      {"last byte cut", n - 1, 0, FALSE, 102, 0},
      {"byte at a fifth", 0, n / 5, TRUE, 0, 0x2be4ac9422a1cf3a},
      {"byte at the half", 0, n / 2 + 9, FALSE, 1010, 0},
      {"byte near the end", 0, n - 300, TRUE, 0, 0x88a1085d2614d9b4},
      {"byte in the first block", 0, 200, FALSE, 1001, 0},
  };
  const std::string dir = TempDir("load-digest");
  for (const Case& c : cases) {
    std::string bytes = c.cut ? whole.substr(0, c.cut) : whole;
    if (c.at) bytes[c.at] = static_cast<char>(bytes[c.at] ^ 0x5A);
    const std::string path = dir + "/world.kvt";
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // The project keeps its file's time: a fixed one, as a sample's.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(Root() + "/../../samples/world/world.kvt"));
    for (const Road road : {Road::kRead, Road::kView}) {
      RoadScope scope(road);
      const Loaded l = Load(path);
      EXPECT_EQ(l.ok, c.ok) << c.name;
      EXPECT_EQ(l.error, c.error) << c.name;
      EXPECT_EQ(l.digest, c.digest) << c.name << std::hex << " 0x" << l.digest;
    }
  }
}

namespace {

std::unique_ptr<KvtLayer> TopoJsonLayer(const std::string& name) {
  auto layer = std::make_unique<KvtLayer>();
  std::string error;
  TopoJsonStats stats;
  EXPECT_TRUE(TopoJsonToLayer(Bytes(Root() + "/" + name), "countries", *layer, &stats, &error)) << name << error;
  return layer;
}

std::unique_ptr<KvtLayer> GeoJsonLayer(const std::string& name) {
  GeoJsonReader reader;
  EXPECT_TRUE(reader.ImportText(Bytes(Root() + "/" + name), HxU16FromUtf8(name), nullptr)) << name;
  return reader.TakeLayer();
}

// Small layers of a few squares with their points, unions and dead
// elements, each unlike the others.
std::unique_ptr<KvtLayer> SmallLayer(int i) {
  auto layer = std::make_unique<KvtLayer>();
  layer->SetTitle(HxU16FromUtf8("small " + std::to_string(i)));
  LayerBuilder b(*layer);
  const int squares = 1 + i % 5;
  for (int k = 0; k < squares; ++k) {
    const double x = i * 3.0 + k * 0.5, y = (i % 17) * 2.0 - k;
    const int arc = b.Arc(SquareRing(x, y, 0.25 + 0.125 * k));
    b.Pol({arc});
    b.Pnt(x + 0.1, y + 0.1);
  }
  if (i % 3 == 0) b.Union(KIND_PNT, {1, squares});
  if (i % 4 == 1 && squares > 1) b.Delete(KIND_PNT, 1);
  return layer;
}

// Every element made now carries the time it was made: a fixed one instead,
// so that the file written is the same on every run.
template <class R>
void PinTimes(LayerTable<R>& t) {
  for (int i = 0; t.rec && i <= t.count && i < t.capacity; ++i) t.rec[i].TM = static_cast<int32_t>(kFixtureTime);
}

KvtLayer* Pinned(std::unique_ptr<KvtLayer> layer) {
  auto tables = ElementTables(*layer);
  PinTimes(tables.nodes);
  PinTimes(tables.arcs);
  PinTimes(tables.pols);
  PinTimes(tables.pnts);
  PinTimes(tables.nrmPnts);
  for (auto& u : tables.unions) PinTimes(u);
  return layer.release();
}

// A layer whose lists take megabytes: long arcs in rows, their nodes and
// polygons between neighbours.
std::unique_ptr<KvtLayer> LargeLayer() {
  auto layer = std::make_unique<KvtLayer>();
  LayerBuilder b(*layer);
  constexpr int kRows = 40, kArcs = 50, kVertices = 150;
  for (int r = 0; r < kRows; ++r)
    for (int a = 0; a < kArcs; ++a) {
      std::vector<_FPOINT> line;
      for (int v = 0; v < kVertices; ++v) line.emplace_back(a + v / double(kVertices), r + 0.001 * ((v * 7919) % 500), v % 3);
      line.back() = _FPOINT(a + 1, r, 0);
      line.front() = _FPOINT(a, r, 0);
      b.Arc(line);
    }
  for (int i = 0; i < 20000; ++i) b.Pnt(i * 0.001, -i * 0.002);
  return layer;
}

}  // namespace

// Projects of real borders and of many small layers, saved by the writer
// and loaded back: what each loads into is what it loaded into before.
TEST_F(KvtPrjLoadDigest, WorldAtlasAndManyLayerProjectsLoadAsBefore) {
  const std::string dir = TempDir("load-digest-made");
  struct Case {
    const char* name;
    std::function<void(KvtMgr&)> fill;
    uint64_t digest;
  };
  const Case cases[] = {
      {"world-50m.kvt", [](KvtMgr& p) { p.AddLayer(Pinned(TopoJsonLayer("world/countries-50m.json"))); },
       0x659f14cada4af150},
      {"countries-10m.kvt",
       [](KvtMgr& p) {
         p.AddLayer(Pinned(GeoJsonLayer("world/balkans-10m.json")));
         p.AddLayer(Pinned(GeoJsonLayer("world/japan-10m.json")));
         p.AddLayer(Pinned(GeoJsonLayer("world/afghanistan-10m-7-decimals.json")));
       },
       0x91306b0cc519c57c},
      {"world-110m-and-50m.kvt",
       [](KvtMgr& p) {
         p.AddLayer(Pinned(TopoJsonLayer("world/countries-110m.json")));
         p.AddLayer(Pinned(TopoJsonLayer("world/countries-50m.json")));
       },
       0x29f6e6946ddaef},
      {"large-layer.kvt", [](KvtMgr& p) { p.AddLayer(Pinned(LargeLayer())); }, 0x1211fc0476f3c39},
      {"many-layers.kvt",
       [](KvtMgr& p) {
         for (int i = 0; i < 300; ++i) p.AddLayer(Pinned(SmallLayer(i)));
       },
       0x2ba7a68165366a24},
  };
  for (const Case& c : cases) {
    const std::string path = dir + "/" + c.name;
    {
      KvtMgr project(nullptr, 1);
      c.fill(project);
      Save(project, path);
    }
    for (const Road road : {Road::kRead, Road::kView}) {
      RoadScope scope(road);
      const Loaded l = Load(path);
      EXPECT_TRUE(l.ok) << c.name << " " << l.error;
      EXPECT_EQ(l.digest, c.digest) << c.name << std::hex << " 0x" << l.digest;
      if (road == Road::kRead) EXPECT_EQ(l.views, 0) << c.name;
    }
  }
}
