// Operations that take a shared layer only as their source (the clipboard
// copy, the tile cut, AutoCross on a copy) beside paints of the same
// project: the layer's bytes stay what they were, and under the
// ThreadSanitizer build nothing races.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ElementMap.h"
#include "PaintFixture.h"
#include "draw/StyleDrawFixtures.h"
#include "layer/edit/Clipboard.h"
#include "layer/flags/ElementFlags.h"
#include "layer/io/FileBlocks.h"
#include "layer/io/FileIo.h"
#include "layer/ops/Planarise.h"
#include "layer/ops/WholeLayerOps.h"
#include "util/HxConf.h"
#include "util/HxMemFile.h"
#include "util/HxWideText.h"

namespace {

// The layer's whole binary image (its write times pinned, its tables' too).
std::vector<BYTE> LayerBytes(const KvtLayer& layer) {
  // The pin call names no layer, so it is set just before the write and put back to 0 right after.
  // Images taken before and after an operation carry the same time, and a clock tick between them
  // cannot count as a change.
  KvtLayerPinWriteTime(1700000000);
  CMemFile file;
  EXPECT_TRUE(KvtLayerFileIo::WriteImage(layer, &file, nullptr, nullptr, 255u));
  KvtLayerPinWriteTime(0);
  // The pointer leads into the memory file's own buffer, so the bytes are copied out before the
  // file goes out of scope.
  const BYTE* data = file.GetBufferPtr();
  return std::vector<BYTE>(data, data + file.GetLength());
}

// Where two images first differ, for the failure message.
std::string FirstDifference(const std::vector<BYTE>& a, const std::vector<BYTE>& b) {
  // Stops at the first unequal byte or at the end of the shorter image. For {1, 2, 3} against {1,
  // 2} the result is "offset 2 of 3/2: 3 -> -", the dash standing for the image that has ended.
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  if (i == a.size() && i == b.size()) return "none";
  return "offset " + std::to_string(i) + " of " + std::to_string(a.size()) + "/" + std::to_string(b.size()) + ": " +
         (i < a.size() ? std::to_string(a[i]) : "-") + " -> " + (i < b.size() ? std::to_string(b[i]) : "-");
}

// The vertices of every arc, in order.
std::vector<double> ArcVertices(KvtLayer& layer) {
  std::vector<double> out;
  // Ids run from 1 to the table count inclusive; an id that gives no arc is skipped and adds
  // nothing to the list.
  for (int id = 1; id <= layer.GetTableCount(KIND_ARC); ++id)
    if (const _ARC* a = layer.GetArc(id, 0))
      for (int k = 0; k < a->nAP; ++k) {
        out.push_back(a->AP[k].x);
        out.push_back(a->AP[k].y);
      }
  return out;
}

// The operation gets a non-const layer, so the compiler does not enforce that the source stays
// unchanged; the byte comparison does.
struct SourceOp {
  const char* name;
  std::function<void(KvtLayer&)> run;
};

// Both tests run this one list, so an operation added here is checked for unchanged bytes and also
// run beside the paints.
const std::vector<SourceOp>& SourceOps() {
  static const std::vector<SourceOp> ops = {
      {"CopyToClipboard", [](KvtLayer& l) { int n = 0; CopyToClipboard(l, &n, 1, 1, 1); }},
      {"CopyToClipboard arcs only", [](KvtLayer& l) { int n = 0; CopyToClipboard(l, &n, 1, 0, 0); }},
      {"CutIntoTiles", [](KvtLayer& l) {
         std::vector<std::unique_ptr<KvtLayer>> tiles;
         // The tiles belong to the local vector and are freed when the lambda returns; only the
         // source layer outlives the call.
         CutIntoTiles(l, 2, 2, 0, 1, tiles);
       }},
      {"CutIntoTiles rebuilt", [](KvtLayer& l) {
         std::vector<std::unique_ptr<KvtLayer>> tiles;
         CutIntoTiles(l, 3, 2, 1, 0, tiles);
       }},
      {"AutoCross on a copy", [](KvtLayer& l) {
         // The result may be the source layer itself. It is deleted only when it is another
         // object, since the project still uses the source.
         KvtLayer* planar = AutoCross(&l, 0, kCrossOnCopy, nullptr, nullptr);
         if (planar != &l) delete planar;
       }},
  };
  return ops;
}

class SharedLayerOps : public ::testing::Test {
 protected:
  void SetUp() override {
    HxConfSetTarget(u"@None");
    // The process id in the name keeps test processes running at the same time from overwriting
    // each other's project file. The file is removed as soon as it is loaded.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("kvt-shared-ops-" + std::to_string(::getpid()) + ".kvt")).string();
    SaveElementMapProject(path);
    ASSERT_TRUE(project.LoadFile(HxU16FromUtf8(path)));
    std::filesystem::remove(path);
    ASSERT_EQ(project.GetLayerCount(), 3);
    // Every other element selected, so the copies have a selection to widen.
    for (int i = 0; i < 3; ++i) {
      KvtLayer* layer = project.GetLayerAt(i);
      ASSERT_NE(layer, nullptr);
      for (int kind : {KIND_ARC, KIND_POL, KIND_PNT})
        for (int id = 1; id <= layer->GetTableCount(kind); id += 2) ChangeFlags(*layer, kind, id, 0, ELEM_SELECTED);
    }
  }

  // Each call has its own picture and painter, so painting threads share the project but no
  // drawing target. The scale denominator moves against the width to keep the same map view in the
  // picture: 100000 at 128 pixels, 80000 at 160.
  void PaintOnce(int w) {
    PaintPicture picture(w, w * 3 / 4);
    KvtPaint painter;
    const HxRotRect view(50, 48, 120, 90);
    const _FRECT device(0, 0, w, w * 3 / 4);
    if (painter.Attach(picture.Canvas(), &project, &view, &device, &device, 0.0, 96, 25000.0 * 512 / w))
      painter.Paint(1);
  }

  KvtMgr project{1};
};

}  // namespace

TEST_F(SharedLayerOps, EachLeavesItsSourceLayerByteForByte) {
  for (const SourceOp& op : SourceOps())
    for (int i = 0; i < project.GetLayerCount(); ++i) {
      KvtLayer& layer = *project.GetLayerAt(i);
      SCOPED_TRACE(std::string(op.name) + " on " + HxUtf8FromU16(layer.GetTitle()));
      const std::string titleBefore = HxUtf8FromU16(layer.GetTitle());
      // Taken anew for each operation and layer, so a change is reported under the operation that
      // made it and does not fail the ones after it.
      const std::vector<BYTE> before = LayerBytes(layer);
      const std::vector<double> vertices = ArcVertices(layer);
      op.run(layer);
      EXPECT_EQ(ArcVertices(layer), vertices);
      EXPECT_EQ(layer.GetTitle(), HxU16FromUtf8(titleBefore));
      const std::vector<BYTE> after = LayerBytes(layer);
      EXPECT_TRUE(after == before) << FirstDifference(before, after);
    }
}

TEST_F(SharedLayerOps, EachInALoopBesidePaintsOfTheProject) {
  // Declared before the threads, so it is destroyed only after they have been joined.
  GdipSwitches gdiOnly(0, 0);
  std::atomic<bool> done{false};
  std::atomic<int> paints{0};
  std::vector<std::thread> painters;
  // The painters use widths 96, 128 and 160. The index is captured by value because the loop
  // changes it while the threads run; the rest is captured by reference and must outlive the joins
  // below.
  for (int t = 0; t < 3; ++t)
    painters.emplace_back([&, t] {
      while (!done) {
        PaintOnce(96 + 32 * t);
        ++paints;
      }
    });
  // Three rounds of five operations on three layers make 45 runs on this thread while the painters
  // loop.
  for (int round = 0; round < 3; ++round)
    for (const SourceOp& op : SourceOps())
      for (int i = 0; i < project.GetLayerCount(); ++i) op.run(*project.GetLayerAt(i));
  // The flag must be set before joining, as the painters loop until they see it.
  done = true;
  for (std::thread& painter : painters) painter.join();
  EXPECT_GT(paints.load(), 0);
}
