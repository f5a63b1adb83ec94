// A large layer read from a file: its vertices are shown through a private
// view of the file and everything else is read as before, record for record
// and list for list; a vertex written in place stays in the process; the
// file cut short under the loaded layer reads as zeros where it was lost,
// with a log line and no crash; the file opened for writing by this process
// (a save in place) first leaves the layer with its own copy.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "layer/LayerBuilder.h"
#include "layer/LayerElementTables.h"
#include "layer/io/FileBlocks.h"
#include "platform/win/WinFileView.h"
#include "util/HxFileBase.h"
#include "util/HxWideText.h"

namespace {

std::string TempPath(const std::string& name) {
  const char* tmp = std::getenv("KVT_TEST_TMP");
  const std::filesystem::path dir = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / "layer-file-view";
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

std::vector<char> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// The fewest vertex bytes shown through a view, for one test.
class ViewRoad {
public:
  explicit ViewRoad(int64_t minBytes) : m_before(KvtLayerGetViewMinBytes()) { KvtLayerSetViewMinBytes(minBytes); }
  ~ViewRoad() { KvtLayerSetViewMinBytes(m_before); }

private:
  int64_t m_before;
};

// Rows of long arcs (about 2 MB of vertices), closed rings with polygons,
// points and unions: every kind of list the bulk holds.
void FillLayer(KvtLayer& layer) {
  LayerBuilder b(layer);
  for (int i = 0; i < 400; ++i) {
    std::vector<_FPOINT> line;
    for (int v = 0; v < 220; ++v) line.emplace_back(i * 3.0 + v * 0.01, v * 0.25 - i * 0.5, (i * v) % 11);
    b.Arc(line);
  }
  for (int i = 0; i < 40; ++i) b.Pol({b.Arc(SquareRing(2000.0 + i * 20, 0, 10))});
  for (int i = 0; i < 50; ++i) b.Pnt(i * 0.5, -i * 0.25);
  b.Union(KIND_ARC, {1, 2, 3});
  b.Union(KIND_POL, {1, 2});
}

std::string SaveLayer(KvtLayer& layer, const std::string& name) {
  const std::string path = TempPath(name);
  int error = 0;
  EXPECT_TRUE(layer.SaveFile(HxU16FromUtf8(path), nullptr, 0, &error)) << error;
  return path;
}

// Saves the layer with the title (of 0 to 3 characters) that puts its
// vertices on a boundary of a double in the file, where a view can show them.
std::string SaveViewable(KvtLayer& layer, const std::string& name) {
  const ViewRoad always(0);
  for (const char16_t* title : {u"", u"a", u"ab", u"abc"}) {
    layer.SetTitle(title);
    const std::string path = SaveLayer(layer, name);
    KvtLayer probe;
    if (probe.LoadFile(HxU16FromUtf8(path)) && ElementTables(probe).bulk.View()) return path;
  }
  ADD_FAILURE() << "no title puts the vertices on a boundary";
  return {};
}

// The records of a table with their list pointers left out, and the lists.
template <class R>
void ExpectSameRecords(const LayerTable<R>& a, const LayerTable<R>& b, size_t stored, const char* kind) {
  ASSERT_EQ(a.count, b.count) << kind;
  if (a.count == 0) return;
  for (int i = 0; i <= a.count; ++i) EXPECT_EQ(std::memcmp(a.rec + i, b.rec + i, stored), 0) << kind << " " << i;
}

template <class T>
void ExpectSameList(const T* a, const T* b, int n, const char* kind, int id) {
  ASSERT_EQ(a == nullptr, b == nullptr) << kind << " " << id;
  if (a && n > 0) EXPECT_EQ(std::memcmp(a, b, sizeof(T) * static_cast<size_t>(n)), 0) << kind << " " << id;
}

void ExpectSameElements(KvtLayer& x, KvtLayer& y) {
  auto a = ElementTables(x), b = ElementTables(y);
  ExpectSameRecords(a.nodes, b.nodes, offsetof(_NODE, A), "node");
  ExpectSameRecords(a.arcs, b.arcs, offsetof(_ARC, AP), "arc");
  ExpectSameRecords(a.pols, b.pols, offsetof(_POL, PBA), "polygon");
  ExpectSameRecords(a.pnts, b.pnts, sizeof(_PNT), "point");
  for (int i = 1; i <= a.nodes.count; ++i)
    ExpectSameList(a.nodes.rec[i].A, b.nodes.rec[i].A, a.nodes.rec[i].nA, "node", i);
  for (int i = 1; i <= a.arcs.count; ++i)
    ExpectSameList(a.arcs.rec[i].AP, b.arcs.rec[i].AP, a.arcs.rec[i].nAP, "arc", i);
  for (int i = 0; i <= a.pols.count; ++i) {
    ExpectSameList(a.pols.rec[i].PBA, b.pols.rec[i].PBA, a.pols.rec[i].nPBA, "polygon", i);
    ExpectSameList(a.pols.rec[i].PCH, b.pols.rec[i].PCH, a.pols.rec[i].nPCH, "polygon", i);
  }
  for (int u = 0; u < 4; ++u) {
    ExpectSameRecords(a.unions[u], b.unions[u], offsetof(_UNION, Member), "union");
    for (int i = 1; i <= a.unions[u].count; ++i)
      ExpectSameList(a.unions[u].rec[i].Member, b.unions[u].rec[i].Member, a.unions[u].rec[i].nMember, "union", i);
  }
}

TEST(LayerFileView, TheVerticesLieInAViewAndEverythingElseIsReadAsBefore) {
  KvtLayer source;
  FillLayer(source);
  const std::string path = SaveViewable(source, "large.nav");
  KvtLayer copied, viewed;
  {
    ViewRoad never(-1);
    ASSERT_TRUE(copied.LoadFile(HxU16FromUtf8(path)));
  }
  {
    ViewRoad always(0);
    ASSERT_TRUE(viewed.LoadFile(HxU16FromUtf8(path)));
  }
  EXPECT_EQ(ElementTables(copied).bulk.View(), nullptr);
  const WinFileView* view = ElementTables(viewed).bulk.View();
  ASSERT_NE(view, nullptr);
  ExpectSameElements(copied, viewed);
  ExpectSameElements(source, viewed);
  // Only vertices come from the file's pages: no reference list does.
  auto t = ElementTables(viewed);
  for (int i = 1; i <= t.arcs.count; ++i) EXPECT_TRUE(view->Contains(t.arcs.rec[i].AP)) << i;
  for (int i = 1; i <= t.nodes.count; ++i) EXPECT_FALSE(view->Contains(t.nodes.rec[i].A)) << i;
  for (int i = 0; i <= t.pols.count; ++i) {
    EXPECT_FALSE(view->Contains(t.pols.rec[i].PBA)) << i;
    EXPECT_FALSE(view->Contains(t.pols.rec[i].PCH)) << i;
  }
  EXPECT_FALSE(view->Contains(t.unions[1].rec[1].Member));
  // A layer too small for a view, and the default's 1 MiB, read the vertices.
  {
    ViewRoad large(int64_t{1} << 40);
    KvtLayer small;
    ASSERT_TRUE(small.LoadFile(HxU16FromUtf8(path)));
    EXPECT_EQ(ElementTables(small).bulk.View(), nullptr);
  }
}

// A layer saved where a view can show its vertices and loaded through one.
class LoadedThroughAView : public testing::Test {
protected:
  void Load(const std::string& name) {
    FillLayer(source);
    path = SaveViewable(source, name);
    ASSERT_TRUE(layer.LoadFile(HxU16FromUtf8(path)));
    ASSERT_NE(ElementTables(layer).bulk.View(), nullptr);
  }
  ViewRoad always{0};
  KvtLayer source;
  std::string path;
  KvtLayer layer;
};

TEST_F(LoadedThroughAView, AVertexWrittenInPlaceOrGrownStaysInTheLayer) {
  Load("edit.nav");
  const std::vector<char> before = FileBytes(path);
  _ARC* arc = ElementTables(layer).arcs.rec + 7;
  arc->AP[3].x = 12345.5;
  // A list that grows leaves the view for a block of its own.
  auto* grown = static_cast<_FPOINT*>(layer.ReallocMem(arc->AP, arc->nAP * 24, (arc->nAP + 1) * 24));
  ASSERT_NE(grown, nullptr);
  EXPECT_FALSE(ElementTables(layer).bulk.View()->Contains(grown));
  EXPECT_EQ(grown[3].x, 12345.5);
  layer.FreeMem(arc->AP);  // inside the view: left alone
  arc->AP = grown;
  arc->nAP += 1;
  EXPECT_EQ(FileBytes(path), before);
}

TEST_F(LoadedThroughAView, AFileCutShortUnderTheLayerReadsAsZerosAndIsLogged) {
  WinFileViewsTakeDamaged();
  Load("cut.nav");
  const WinFileView* view = ElementTables(layer).bulk.View();
  const size_t cut = std::filesystem::file_size(path) / 2;
  const std::string command = "truncate -s " + std::to_string(cut) + " '" + path + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command << ": coreutils' truncate is needed";

  testing::internal::CaptureStderr();
  auto t = ElementTables(layer);
  int whole = 0, zeroed = 0;
  for (int i = 1; i <= t.arcs.count; ++i) {
    const _ARC& a = t.arcs.rec[i];
    const _ARC* s = source.GetArc(i);
    ASSERT_EQ(a.nAP, s->nAP) << i;  // counts were copied at load
    bool same = true, zeros = true;
    for (int v = 0; v < a.nAP; ++v) {
      same = same && a.AP[v].x == s->AP[v].x && a.AP[v].y == s->AP[v].y;
      zeros = zeros && a.AP[v].x == 0 && a.AP[v].y == 0 && a.AP[v].z == 0;
    }
    whole += same;
    zeroed += zeros;
  }
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_GT(whole, 0);
  EXPECT_GT(zeroed, 0);
  EXPECT_TRUE(view->Damaged());
  EXPECT_NE(log.find("its lost part reads as zeros: " + path), std::string::npos) << log;
  EXPECT_EQ(WinFileViewsTakeDamaged(), std::vector<std::string>{path});
  // The references were never in the file's pages: they are whole.
  for (int i = 0; i <= t.pols.count; ++i)
    for (int k = 0; k < t.pols.rec[i].nPBA; ++k)
      EXPECT_EQ(t.pols.rec[i].PBA[k], source.GetPol(i, 1)->PBA[k]) << i;
  // The cut file itself fails to load, cleanly.
  KvtLayer again;
  int error = 0;
  EXPECT_FALSE(again.LoadFile(HxU16FromUtf8(path), &error));
  EXPECT_NE(error, 0);
}

TEST_F(LoadedThroughAView, TheFileOpenedForWritingLeavesTheLayerItsOwnCopy) {
  Load("rewrite.nav");
  {
    // The file made anew in place, as a save without a temporary name does.
    CFile out;
    CFileException why;
    ASSERT_TRUE(out.Open(HxU16FromUtf8(path).c_str(), CFile::modeCreate | CFile::modeWrite, &why))
        << why.m_cause << " " << why.m_lOsError;
    const char junk[] = "not a layer any more";
    out.Write(junk, sizeof junk);
    out.Close();
  }
  ExpectSameElements(source, layer);
  EXPECT_FALSE(ElementTables(layer).bulk.View()->Damaged());
  // And the layer saves itself over its own file and loads back the same.
  const std::string again = SaveLayer(layer, "rewrite.nav");
  KvtLayer back;
  ASSERT_TRUE(back.LoadFile(HxU16FromUtf8(again)));
  ExpectSameElements(source, back);
}

}  // namespace
