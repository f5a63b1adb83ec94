// The undo store: steps, limits, replay, record kinds and spill files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

#include "db/KvtDb.h"
#include "image/KvtImage.h"
#include "layer/KvtLayer.h"
#include "layer/KvtLayerServices.h"
#include "layer/LayerBkImageKvt.h"
#include "layer/topology/Topology.h"
#include "print/KvtPicture.h"
#include "layer/LayerBuilder.h"
#include "layer/SplineFitMap.h"
#include "project/KvtMgr.h"
#include "project/KvtUndo.h"
#include "util/HxConf.h"
#include "util/HxNotify.h"
#include "util/HxOsPath.h"
#include "util/HxWideText.h"
#include "project/undo/ProjectUndo.h"

namespace {

// Gives each test a project with one layer, one arc of three vertices and a polygon bounded by
// that arc, and keeps their numbers. Tests that need other store limits call Limits first;
// TearDown then puts the settings back.
class Undo : public ::testing::Test {
protected:
  void SetUp() override {
    layer = new KvtLayer;
    layer->SetTitle(u"Roads");
    project.AddLayer(layer);
    LayerBuilder b(*layer);
    arc = b.Arc({_FPOINT(0, 0, 0), _FPOINT(1, 1, 0), _FPOINT(2, 0, 0)});
    pol = b.Pol({arc});
    id = layer->GetId();
  }
  // The store's limits from a settings file of this test.
  void Limits(int megabytes, int steps) {
    const char* tmp = std::getenv("KVT_TEST_TMP");
    const std::filesystem::path dir = std::filesystem::path(tmp ? tmp : "/tmp") / "undo";
    std::filesystem::create_directories(dir);
    const std::u16string ini = HxU16FromUtf8((dir / "limits.ini").string());
    // Remembered before the switch, so that TearDown can point the settings back to where they
    // were.
    saved = HxConfGetTarget();
    HxConfSetTarget(ini.c_str());
    HxConfWriteInt(u"SystemEnvMgr", u"UndoVecSize", megabytes);
    HxConfWriteInt(u"SystemEnvMgr", u"UndoVecNum", steps);
    // Must follow the writes: the tests rely on this reset to make the store take up the new
    // limits.
    KvtPrjResetUndo(project);
  }
  void TearDown() override {
    // `saved` stays empty in tests that never called Limits, and those have nothing to put back.
    // Otherwise the settings target is switched first, so that the reset works with the former
    // settings again.
    if (!saved.empty()) {
      HxConfSetTarget(saved.c_str());
      KvtPrjResetUndo(project);
    }
  }
  UndoBuffer& store() { return *project.GetUndoBuffer(); }

  KvtMgr project;
  KvtLayer* layer = nullptr;
  int arc = 0, pol = 0, id = 0;
  std::u16string saved;
};

bool Exists(const std::u16string& name) { return std::filesystem::exists(HxOsPath(name)); }

}  // namespace

TEST_F(Undo, StepOfThreeRecordsReplaysLastFirst) {
  // An undo with nothing recorded must not disturb the recording that follows.
  project.Undo(nullptr, nullptr);
  ASSERT_EQ(project.BeginUndoStep(u"move", nullptr), 1);
  // Measured after the step has begun, so the later comparison shows that the replay gives back
  // exactly the bytes of the three records.
  const int32_t start = store().GetUsed();
  ASSERT_EQ(project.UndoSaveNode(id, 1), 1);
  ASSERT_EQ(project.UndoSaveArc(id, arc), 1);
  ASSERT_EQ(project.UndoSavePolygon(id, pol), 1);
  std::vector<_UNDOREC> headers;
  EXPECT_EQ(project.UndoNoRedo(&headers, nullptr), 3);
  ASSERT_EQ(headers.size(), 3u);
  EXPECT_EQ(headers[0].kind, kUndoPolygon);
  EXPECT_EQ(headers[1].kind, kUndoArc);
  EXPECT_EQ(headers[2].kind, kUndoNode);
  EXPECT_EQ(store().GetUsed(), start);
  EXPECT_TRUE(store().GetSteps().empty());
}

TEST_F(Undo, StepLimitDropsTheOldest) {
  // 51 steps against a limit of 50: s0 is dropped and s1 becomes the first.
  for (int i = 0; i < 51; ++i) {
    const std::u16string name = u"s" + HxU16FromUtf8(std::to_string(i));
    ASSERT_EQ(project.BeginUndoStep(name.c_str(), nullptr), 1);
    // Each step needs a record of its own. With empty steps the start offset checked below would
    // be 0 anyway and would not show that the bytes of s0 were cut off and the rest moved down.
    project.UndoSaveNode(id, 1);
  }
  ASSERT_EQ(project.GetUndoSteps().size(), 50u);
  EXPECT_EQ(project.GetUndoSteps().front().name, u"s1");
  EXPECT_EQ(project.GetUndoSteps().front().start, 0);
  std::u16string last;
  EXPECT_EQ(project.GetUndoName(last), 1);
  EXPECT_EQ(last, u"s50");
}

TEST_F(Undo, OneStepOverTheByteLimitEmptiesTheStore) {
  Limits(1, 50);
  std::vector<_FPOINT> points(50000, _FPOINT(3, 4, 0));
  LayerBuilder b(*layer);
  const int big = b.Arc(points);
  ASSERT_EQ(project.BeginUndoStep(u"big", nullptr), 1);
  // A step may grow past the byte limit while it is being recorded; the capture still answers 1.
  // The limit is applied when the next step begins, and as the oversized step is the only one,
  // nothing remains.
  ASSERT_EQ(project.UndoSaveArc(id, big), 1);
  EXPECT_GT(store().GetUsed(), store().GetByteLimit());
  ASSERT_EQ(project.BeginUndoStep(u"next", nullptr), 1);
  EXPECT_EQ(store().GetUsed(), 0);
  ASSERT_EQ(project.GetUndoSteps().size(), 1u);
  EXPECT_EQ(project.GetUndoSteps()[0].name, u"next");
}

TEST_F(Undo, FirstCaptureAllocatesItsSizeAndSixtyFourKilobytes) {
  // The last field is the whole size of the record, header included: 24 bytes of header and the 76
  // bytes of payload appended below make 100.
  const _UNDOREC header{kUndoNode, id, 0, 1, 0, 100};
  ASSERT_EQ(store().Reserve(header), 1);
  const uint8_t payload[76] = {};
  store().Append(payload, sizeof payload);
  // 65636 is the 100 bytes asked for plus 65536 of headroom.
  EXPECT_EQ(store().GetAllocated(), 65636);
  EXPECT_EQ(store().GetUsed(), 100);
}

TEST_F(Undo, SteplessCapturesStayWithinTheByteLimit) {
  Limits(1, 50);
  // No step is begun, so the limit has to hold at each single capture. At 24 bytes for the header
  // alone, 100000 records come to more than 2.4 million bytes, well over the limit of 1048576, so
  // older bytes must be given up on the way.
  for (int i = 0; i < 100000; ++i) {
    ASSERT_EQ(project.UndoSavePolygon(id, pol), 1);
    ASSERT_LE(store().GetUsed(), store().GetByteLimit());
  }
  EXPECT_GT(store().GetUsed(), 0);
}

TEST_F(Undo, LimitsAreClampedToWhatFitsThirtyTwoBits) {
  // 2048 MB would be 2147483648 bytes, one more than a signed 32-bit integer holds, so the store
  // settles on 2047 MB. A step count of 0 is raised to 1, which leaves room for the current step.
  Limits(2048, 0);
  EXPECT_EQ(store().GetByteLimit(), 2047 * 1048576);
  EXPECT_EQ(store().GetStepLimit(), 1);
}

TEST_F(Undo, EnableKeepsOrEmptiesBothStores) {
  project.BeginUndoStep(u"a", nullptr);
  // A whole-layer capture is used because it writes a spill file, so the test can also follow what
  // happens to files on disk.
  project.UndoSaveLayer(id);
  ASSERT_EQ(store().GetSpillFiles().size(), 1u);
  const std::u16string spill = store().GetSpillFiles()[0];
  EXPECT_TRUE(Exists(spill));
  // EnableUndo returns the former state. Switching on what is already on keeps the steps; going
  // off and on again empties them and removes the spill file.
  EXPECT_EQ(project.EnableUndo(1), 1);
  EXPECT_EQ(project.GetUndoSteps().size(), 1u);
  EXPECT_EQ(project.EnableUndo(0), 1);
  EXPECT_EQ(project.BeginUndoStep(u"b", nullptr), 0);
  EXPECT_EQ(project.UndoSaveNode(id, 1), 0);
  EXPECT_EQ(project.EnableUndo(1), 0);
  EXPECT_TRUE(project.GetUndoSteps().empty());
  EXPECT_EQ(store().GetUsed(), 0);
  EXPECT_FALSE(Exists(spill));
}

TEST_F(Undo, UndoThenRedoRestoresTheState) {
  HxRotRect view(5, 6, 7, 8);
  ASSERT_EQ(project.BeginUndoStep(u"drag", &view), 1);
  // The redo step must carry the time of the original step, not the time of the undo, so the value
  // is kept for comparison.
  const double time = project.GetUndoSteps().back().time;
  // The capture comes before the change. The vertex is then written directly, past any hook, so
  // this call alone makes the change undoable; made afterwards, it would record the new value.
  ASSERT_EQ(project.UndoSaveArc(id, arc), 1);
  layer->GetArc(arc)->AP[1] = _FPOINT(9, 9, 0);
  UndoInfo step;
  EXPECT_EQ(project.Undo(nullptr, &step), 1);
  EXPECT_EQ(layer->GetArc(arc)->AP[1].x, 1.0);
  std::u16string name;
  ASSERT_EQ(project.GetRedoName(name), 1);
  EXPECT_EQ(name, u"drag");
  EXPECT_EQ(project.GetRedoSteps().back().view.cx, 5.0);
  EXPECT_EQ(project.GetRedoSteps().back().time, time);
  EXPECT_EQ(project.Redo(nullptr, nullptr), 1);
  EXPECT_EQ(layer->GetArc(arc)->AP[1].x, 9.0);
  // Redo hands the step back to the undo list, so the same change can be undone again.
  EXPECT_EQ(project.GetUndoSteps().size(), 1u);
  EXPECT_TRUE(layer->IsModified());
}

TEST_F(Undo, DisabledStoresAndEmptyListsLeaveTheOtherSideAlone) {
  ASSERT_EQ(project.BeginUndoStep(u"drag", nullptr), 1);
  ASSERT_EQ(project.UndoSaveArc(id, arc), 1);
  ASSERT_EQ(project.Undo(nullptr, nullptr), 1);
  ASSERT_EQ(project.GetRedoSteps().size(), 1u);

  // A step begun while undo is off is refused and keeps the redo list.
  project.GetUndoBuffer()->SetEnabled(0);
  EXPECT_EQ(project.BeginUndoStep(u"refused", nullptr), 0);
  EXPECT_EQ(project.GetRedoSteps().size(), 1u);
  project.GetUndoBuffer()->SetEnabled(1);

  // No undo step left: no name, and the caller's text stays as it was.
  std::u16string name = u"kept";
  // The result 0 says that there is no name; a caller must check it, because the text it passed in
  // is not cleared.
  EXPECT_EQ(project.GetUndoName(name), 0);
  EXPECT_EQ(name, u"kept");

  // Undo while the redo store is off (as after a failed growth) restores the
  // step and leaves no redo step behind.
  KvtPrjResetUndo(project);
  ASSERT_EQ(project.BeginUndoStep(u"move", nullptr), 1);
  ASSERT_EQ(project.UndoSaveArc(id, arc), 1);
  layer->GetArc(arc)->AP[1] = _FPOINT(9, 9, 0);
  // Undo normally records the current state into the redo store before it restores. With that
  // store off the restore still has to take place, and the step still leaves the undo list.
  project.GetRedoBuffer()->SetEnabled(0);
  EXPECT_EQ(project.Undo(nullptr, nullptr), 1);
  EXPECT_EQ(layer->GetArc(arc)->AP[1].x, 1.0);
  EXPECT_TRUE(project.GetRedoSteps().empty());
  EXPECT_TRUE(project.GetUndoSteps().empty());
}

TEST_F(Undo, AddedArcComesBackWithVerticesAndFit) {
  LayerBuilder b(*layer);
  const int added = b.Arc({_FPOINT(10, 0, 0), _FPOINT(11, 1, 0), _FPOINT(12, 0, 0), _FPOINT(13, 1, 0)});
  auto fit = std::make_unique<SplineFit>();
  fit->points = {_FPOINT(10, 0, 0), _FPOINT(13, 1, 0)};
  fit->arc = added;
  // The fit lives in a separate map under the arc's number, not in the arc. Undo therefore has to
  // remove it from there and redo has to put it back under the same number.
  layer->GetSplineFits()->Set(added, std::move(fit));
  ASSERT_EQ(project.BeginUndoStep(u"add", nullptr), 1);
  // The record names the added arc. The vertices and the fit that redo restores have to be saved
  // when the undo takes the arc away.
  ASSERT_EQ(project.UndoAddedArc(id, added), 1);
  ASSERT_EQ(project.Undo(nullptr, nullptr), 1);
  EXPECT_EQ(layer->GetArc(added), nullptr);
  EXPECT_EQ(layer->GetSplineFits()->Lookup(added), nullptr);
  ASSERT_EQ(project.Redo(nullptr, nullptr), 1);
  const _ARC* back = layer->GetArc(added);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->nAP, 4);
  EXPECT_EQ(back->AP[3].x, 13.0);
  const SplineFit* restored = layer->GetSplineFits()->Lookup(added);
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(restored->points.size(), 2u);
  // The fit also carries the arc number inside itself, and this must agree with the key it is
  // stored under.
  EXPECT_EQ(restored->arc, added);
}

TEST_F(Undo, PolygonReturnsToItsParentOnce) {
  LayerBuilder b(*layer);
  const int child = b.Pol({arc}, pol);
  ASSERT_EQ(layer->GetPol(pol)->nPCH, 1);
  ASSERT_EQ(project.BeginUndoStep(u"p", nullptr), 1);
  ASSERT_EQ(project.UndoSavePolygon(id, child), 1);
  // The same polygon is recorded twice on purpose. Each replay links it to its parent again, and
  // the second one must notice that it is already in the child list.
  ASSERT_EQ(project.UndoSavePolygon(id, child), 1);
  layer->GetPol(pol)->nPCH = 0;  // taken out of its parent
  ASSERT_EQ(project.UndoNoRedo(nullptr, nullptr), 2);
  ASSERT_EQ(layer->GetPol(pol)->nPCH, 1);
  EXPECT_EQ(layer->GetPol(pol)->PCH[0], child);
}

// What a node or polygon record carries: a deleted node only its record,
// without its arc list; the root polygon its child list although it is not
// live, a polygon its boundary only while it is live.
TEST_F(Undo, ListsRecordedWithNodesAndPolygons) {
  LayerBuilder b(*layer);
  const int child = b.Pol({arc}, pol);
  // The second argument 1 also returns elements that are not live. The test needs this because it
  // sets the status to 0 further down and still has to reach the record.
  _NODE* node = layer->GetNode(1, 1);
  ASSERT_NE(node, nullptr);
  ASSERT_GT(node->nA, 0);
  _POL* root = layer->GetPol(0, 1);
  ASSERT_GT(root->nPCH, 0);
  // Confirms the premise of the root case: the root is not live, yet its child list must be
  // recorded.
  ASSERT_NE(root->Status, 1);
  const int head = static_cast<int>(sizeof(_UNDOREC));
  struct Case {
    const char* what;
    std::function<int()> save;
    int payload;  // bytes after the record
  };
  // Each list entry takes 4 bytes. The length is taken now, while the node is live.
  const int nodeList = 4 * node->nA;
  const Case cases[] = {
      {"live node", [&] { return project.UndoSaveNode(id, 1); }, static_cast<int>(sizeof(_NODE)) + nodeList},
      {"deleted node",
       [&] {
         // The node counts as deleted during the capture alone and is live again right after it,
         // so the other cases are not affected.
         node->Status = 0;
         const int r = project.UndoSaveNode(id, 1);
         node->Status = 1;
         return r;
       },
       static_cast<int>(sizeof(_NODE))},
      {"root polygon", [&] { return project.UndoSavePolygon(id, 0); },
       static_cast<int>(sizeof(_POL)) + 4 * root->nPCH},
      {"live polygon", [&] { return project.UndoSavePolygon(id, child); },
       static_cast<int>(sizeof(_POL)) + 4 * layer->GetPol(child)->nPBA},
      {"deleted polygon",
       [&] {
         layer->GetPol(child, 1)->Status = 0;
         const int r = project.UndoSavePolygon(id, child);
         layer->GetPol(child, 1)->Status = 1;
         return r;
       },
       static_cast<int>(sizeof(_POL))},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(project.BeginUndoStep(u"lists", nullptr), 1);
    // Read after BeginUndoStep, since starting a step may drop older bytes; the difference is then
    // the size of the single record.
    const int before = store().GetUsed();
    ASSERT_EQ(c.save(), 1) << c.what;
    EXPECT_EQ(store().GetUsed() - before, head + c.payload) << c.what;
  }
  // The deleted node comes back without a list.
  ASSERT_EQ(project.BeginUndoStep(u"node", nullptr), 1);
  // The record is taken in the deleted state and the node revived afterwards, so the undo has to
  // make it deleted again. Its arc list must come back null, since none was recorded.
  node->Status = 0;
  ASSERT_EQ(project.UndoSaveNode(id, 1), 1);
  node->Status = 1;
  ASSERT_EQ(project.UndoNoRedo(nullptr, nullptr), 1);
  const _NODE* back = layer->GetNode(1, 1);
  EXPECT_EQ(back->Status, 0);
  EXPECT_EQ(back->A, nullptr);
}

TEST_F(Undo, RowRecordNamingAnotherRowLeavesTheTable) {
  KvtDb* table = layer->GetDb(KIND_ARC);
  table->AddFieldNamed(3, u"Width", 0, 0);
  // Ensures that row `arc` is the last one, so that arc + 1 used below is a new row.
  ASSERT_EQ(table->GetRecordCount(), arc);
  table->SetInt(0, arc, 5);
  ASSERT_EQ(project.BeginUndoStep(u"row", nullptr), 1);
  ASSERT_EQ(project.UndoSaveRecord(id, KIND_ARC, arc, nullptr), 1);
  table->SetInt(0, arc, 6);
  EXPECT_EQ(project.UndoNoRedo(nullptr, nullptr), 1);
  EXPECT_EQ(table->GetInt(0, arc), 5);

  // The same block filed under another row.
  void* block = table->PackRecord(arc, nullptr);
  ASSERT_NE(block, nullptr);
  int32_t total;
  // The packed block holds its total size in the second 32-bit word. memcpy reads it without
  // asking for any alignment of the block.
  std::memcpy(&total, static_cast<uint8_t*>(block) + 4, 4);
  table->SetRecordCount(arc + 1);
  ASSERT_EQ(project.BeginUndoStep(u"row", nullptr), 1);
  // The record is put together by hand: its header names row arc + 1, but the block inside was
  // packed from row `arc`. The size is the 24-byte header plus the block.
  ASSERT_EQ(store().Reserve(_UNDOREC{kUndoRecord, id, KIND_ARC, arc + 1, 0, 24 + total}), 1);
  store().Append(block, total);
  // The packed block belongs to the caller, who frees it with std::free once the store has
  // appended its bytes.
  std::free(block);
  table->SetInt(0, arc + 1, 8);
  // A mismatched record still counts as replayed, so the result is 1. That it changed nothing
  // shows in the value 8 and in the skipped counter.
  EXPECT_EQ(project.UndoNoRedo(nullptr, nullptr), 1);
  EXPECT_EQ(table->GetInt(0, arc + 1), 8);
  EXPECT_EQ(store().GetSkippedCount(), 1);
}

TEST_F(Undo, RestorePastTheTableIsSkipped) {
  LayerBuilder b(*layer);
  const int node = b.Node(50, 50);
  ASSERT_EQ(project.BeginUndoStep(u"n", nullptr), 1);
  ASSERT_EQ(project.UndoSaveNode(id, node), 1);
  // Point 99 does not exist in the layer, so this record cannot be applied either. Together with
  // the node record it gives the two skipped ones.
  ASSERT_EQ(project.UndoAddedPoint(id, 99), 1);
  // Shortens the table by one, so the recorded node number now lies just past its end.
  layer->SetTableCount(KIND_NODE, node - 1);
  EXPECT_EQ(project.UndoNoRedo(nullptr, nullptr), 2);
  EXPECT_EQ(store().GetSkippedCount(), 2);
  EXPECT_EQ(project.UndoSaveNode(id, node), 0);  // the capture looks too
}

TEST_F(Undo, WholeLayerSpillsAreExclusiveAndPrivate) {
  ASSERT_EQ(project.UndoSaveLayer(id), 1);
  // The same layer is saved twice in a row; each record needs its own file, or the second would
  // overwrite the state kept by the first.
  ASSERT_EQ(project.UndoSaveLayer(id), 1);
  const std::vector<std::u16string> files = store().GetSpillFiles();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_NE(files[0], files[1]);
  const std::u16string folder = UndoBuffer::SpillFolder();
  char digits[16];
  // The layer number is padded to five digits, so layer 7 gives "Kvt00007-".
  std::snprintf(digits, sizeof digits, "Kvt%05d-", id);
  for (const std::u16string& f : files) {
    EXPECT_EQ(f.rfind(folder, 0), 0u);
    EXPECT_NE(HxUtf8FromU16(f).find(digits), std::string::npos);
    EXPECT_EQ(f.substr(f.size() - 4), u".nav");
    EXPECT_TRUE(Exists(f));
  }
  struct stat st{};
  ASSERT_EQ(::stat(HxOsPath(folder).c_str(), &st), 0);
  // The folder is open to its owner alone, as spill files hold the contents of the user's layers.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  KvtPrjResetUndo(project);
  for (const std::u16string& f : files) EXPECT_FALSE(Exists(f));
}

TEST_F(Undo, WholeLayerUndoPutsTheSpilledLayerBack) {
  ASSERT_EQ(project.BeginUndoStep(u"layer", nullptr), 1);
  ASSERT_EQ(project.UndoSaveLayer(id), 1);
  const std::u16string spill = store().GetSpillFiles()[0];
  layer->GetArc(arc)->AP[1] = _FPOINT(7, 7, 0);
  ASSERT_EQ(project.Undo(nullptr, nullptr), 1);
  // The layer is looked up again by its ID: undo reads it back from the spill, so the pointer held
  // by the fixture may no longer name the layer in the project.
  KvtLayer* back = project.GetLayerById(id);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetTitle(), u"Roads");
  EXPECT_EQ(back->GetArc(arc)->AP[1].x, 1.0);
  // The undo uses up its spill file, while the changed layer goes into a new one that belongs to
  // the redo store.
  EXPECT_FALSE(Exists(spill));
  EXPECT_EQ(project.GetRedoBuffer()->GetSpillFiles().size(), 1u);
}

TEST_F(Undo, KindsWithoutDocumentsRecordNothing) {
  // RECT is left, top, right, bottom, so this one ends at 9 before it starts at 10.
  const RECT rect{10, 10, 9, 20};
  EXPECT_EQ(project.UndoSaveBkImage(id, &rect), 0);  // the layer has no background image
  EXPECT_EQ(project.UndoSaveEShapeElm(1, 1), 0);
  EXPECT_EQ(store().GetUsed(), 0);
  // A picture the project does not hold is recorded as added.
  EXPECT_EQ(project.UndoSavePicture(3), 1);
  // 24 bytes are the bare header: an addition needs no payload, as undoing it means removing the
  // picture.
  EXPECT_EQ(store().GetUsed(), 24);
}

namespace {

// A 20 x 10 24-bit background image of grey 100 for the layer.
KvtImage* GiveBkImage(KvtLayer& layer) {
  // The layer takes over the object, and the returned document pointer lives inside it. It is good
  // until something replaces the layer's image, so tests fetch it again after an undo.
  std::unique_ptr<LayerBkImageObject> object = KvtLayerNewImageBk();
  KvtImage* image = LayerBkImageDocument(object.get());
  EXPECT_TRUE(KvtImage::Create(image, 20, 10, 24, 0, nullptr, 0));
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) image->SetPixel(x, y, 0x646464);
  layer.SetBkImage(object.release(), u"", 0);
  return image;
}

int PixelOf(KvtLayer& layer, int x, int y) {
  // Starting from -1 makes a read that writes nothing come out as 0xFFFFFF, a colour that none of
  // these tests paints.
  int value = -1;
  LayerBkImageDocument(layer.LoadBkImage(0))->GetPixel(x, y, &value);
  return value & 0xFFFFFF;
}

}  // namespace

// A whole background image and a rectangle of it: undo puts the recorded
// pixels back (the rectangle only inside itself), redo the changed ones.
TEST_F(Undo, BackgroundImageRecordsRoundTrip) {
  KvtImage* image = GiveBkImage(*layer);
  ASSERT_EQ(project.BeginUndoStep(u"whole", nullptr), 1);
  ASSERT_EQ(project.UndoSaveBkImage(id, nullptr), 1);
  image->SetPixel(3, 3, 0x0000FF);
  ASSERT_EQ(project.Undo(nullptr, nullptr), 1);
  EXPECT_EQ(PixelOf(*layer, 3, 3), 0x646464);
  ASSERT_EQ(project.Redo(nullptr, nullptr), 1);
  EXPECT_EQ(PixelOf(*layer, 3, 3), 0x0000FF);

  // Fetched anew, since the undo and redo above may have replaced the image that `image` points
  // to.
  KvtImage* now = LayerBkImageDocument(layer->LoadBkImage(0));
  ASSERT_EQ(project.BeginUndoStep(u"part", nullptr), 1);
  // Covers pixel (4, 4) but not (9, 9). Pixel (3, 3) lies inside as well and had its changed
  // colour when the rectangle was recorded, so it must come back as 0x0000FF and not as grey.
  const RECT part{2, 2, 5, 5};
  ASSERT_EQ(project.UndoSaveBkImage(id, &part), 1);
  now->SetPixel(4, 4, 0x00FF00);
  now->SetPixel(9, 9, 0x00FF00);
  ASSERT_EQ(project.Undo(nullptr, nullptr), 1);
  EXPECT_EQ(PixelOf(*layer, 4, 4), 0x646464);
  EXPECT_EQ(PixelOf(*layer, 9, 9), 0x00FF00);  // outside the rectangle
  EXPECT_EQ(PixelOf(*layer, 3, 3), 0x0000FF);
}

// Recording the whole layer keeps an unsaved change of its background image
// in the spill: the image's own file is not written, the image still counts
// as changed, and undo brings the changed pixels back with the layer.
TEST_F(Undo, WholeLayerRecordLeavesTheBackgroundImageFileAlone) {
  const char* tmp = std::getenv("KVT_TEST_TMP");
  const std::filesystem::path dir = std::filesystem::path(tmp ? tmp : "/tmp") / "undo-bk";
  std::filesystem::create_directories(dir);
  const std::u16string png = HxU16FromUtf8((dir / "ground.png").string());
  KvtImage* image = GiveBkImage(*layer);
  ASSERT_TRUE(image->Save(png));
  LayerBkImage record = layer->GetBkImageInfo();
  record.ImagePath = png;
  // Ties the image to a file outside the layer. This is the case in which saving the layer could
  // write that file too.
  record.bEmbedded = 0;
  layer->SetBkImageInfo(record);
  // Reads the file as raw bytes, so that any rewriting that alters the file is noticed, not just a
  // changed pixel.
  auto fileBytes = [&] {
    std::ifstream in(HxOsPath(png), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const std::string before = fileBytes();
  ASSERT_FALSE(before.empty());
  image->SetPixel(3, 3, 0x0000FF);
  // SetPixel is followed by an explicit mark, so the image surely counts as having unsaved changes
  // when the layer is recorded.
  image->SetModified(TRUE);

  ASSERT_EQ(project.BeginUndoStep(u"layer", nullptr), 1);
  ASSERT_EQ(project.UndoSaveLayer(id), 1);
  EXPECT_EQ(fileBytes(), before);
  EXPECT_TRUE(image->IsModified());
  EXPECT_EQ(layer->GetBkImageInfo().bEmbedded, 0);
  EXPECT_EQ(layer->GetBkImageInfo().ImagePath, png);

  // A second change after the record tells three states apart: grey is what the file holds,
  // 0x0000FF is what was recorded, and 0x00FF00 is what the undo has to discard.
  image->SetPixel(3, 3, 0x00FF00);
  ASSERT_EQ(project.Undo(nullptr, nullptr), 1);
  KvtLayer* back = project.GetLayerById(id);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(PixelOf(*back, 3, 3), 0x0000FF);
  EXPECT_EQ(fileBytes(), before);
}

// A picture changed and a picture added: undo gives the picture back under
// its ID and removes the added one; redo reverses both.
TEST_F(Undo, PictureRecordsRoundTrip) {
  auto* picture = new KvtPicture;
  auto content = std::make_unique<KvtImage>();
  ASSERT_TRUE(KvtImage::Create(content.get(), 4, 4, 24, 0, nullptr, 0));
  picture->SetImage(std::move(content), kPicReleaseOld);
  picture->SetTitle(u"Legend");
  project.AddPicture(picture);
  // The ID is kept because undo may put a new picture object into the project; from the undo on,
  // the test finds the picture by ID instead of by `picture`.
  const int pictureId = picture->GetId();
  ASSERT_EQ(project.BeginUndoStep(u"rename", nullptr), 1);
  ASSERT_EQ(project.UndoSavePicture(pictureId), 1);
  picture->SetTitle(u"Changed");
  ASSERT_EQ(project.Undo(nullptr, nullptr), 1);
  ASSERT_NE(project.GetPicture(pictureId, 0), nullptr);
  EXPECT_EQ(project.GetPicture(pictureId, 0)->GetTitle(), u"Legend");
  ASSERT_NE(project.GetPicture(pictureId, 0)->GetImage(), nullptr);
  // The width of 4 shows that the image came back along with the title, and the count below that
  // the old picture was replaced and not doubled.
  EXPECT_EQ(KvtImage::GetDib(project.GetPicture(pictureId, 0)->GetImage())->biWidth, 4);
  EXPECT_EQ(project.GetPictureCount(), 1);
  ASSERT_EQ(project.Redo(nullptr, nullptr), 1);
  EXPECT_EQ(project.GetPicture(pictureId, 0)->GetTitle(), u"Changed");

  auto* added = new KvtPicture;
  added->SetTitle(u"New");
  project.AddPicture(added);
  const int addedId = added->GetId();
  ASSERT_EQ(project.BeginUndoStep(u"add", nullptr), 1);
  // As with arcs, an addition is recorded after it is made, when the project has given the picture
  // its ID.
  ASSERT_EQ(project.UndoAddedPicture(addedId), 1);
  ASSERT_EQ(project.Undo(nullptr, nullptr), 1);
  EXPECT_EQ(project.GetPicture(addedId, 0), nullptr);
  EXPECT_EQ(project.GetPictureCount(), 1);
  ASSERT_EQ(project.Redo(nullptr, nullptr), 1);
  ASSERT_NE(project.GetPicture(addedId, 0), nullptr);
  EXPECT_EQ(project.GetPicture(addedId, 0)->GetTitle(), u"New");
}

TEST_F(Undo, LayerHooksRecordAndNodeRebuildEmptiesTheHistory) {
  ASSERT_EQ(LogPolChange(*layer, pol), 1);
  EXPECT_GT(store().GetUsed(), 0);
  // Flag 0x10 keeps the history and flag 0 empties it, though undo itself stays enabled. Code that
  // wants to keep the user's steps has to choose the flag with care.
  layer->BuildNodeHash(0x10, nullptr);
  EXPECT_GT(store().GetUsed(), 0);
  layer->BuildNodeHash(0, nullptr);
  EXPECT_EQ(store().GetUsed(), 0);
  EXPECT_EQ(project.IsUndoEnabled(), 1);
}

namespace {

struct Notice {
  UINT_PTR kind, layer, project, code, elementKind, element;
};
// Kept at file level because the callback is a plain function with no place for a context pointer.
// The test clears the list before each part.
std::vector<Notice> g_notices;
INT_PTR RecordNotice(UINT_PTR kind, UINT_PTR layer, UINT_PTR project, UINT_PTR code, UINT_PTR d1, UINT_PTR d2) {
  g_notices.push_back({kind, layer, project, code, d1, d2});
  return 0;
}

}  // namespace

TEST_F(Undo, SharedLayersAnnounceChangingAndAddedElements) {
  // The callback and the level apply beyond this test, so the former values are kept and put back
  // at the end.
  const NotifyCallback before = NotifySetCallback(&RecordNotice);
  const int level = NotifySetLevel(40);
  // Going through unsigned avoids sign extension where UINT_PTR is 64 bits wide: -1 becomes
  // 0xFFFFFFFF and not sixteen F digits.
  const auto unsigned_ = [](int v) { return static_cast<UINT_PTR>(static_cast<unsigned>(v)); };
  const UINT_PTR layerId = unsigned_(id), projectId = unsigned_(project.GetId());

  g_notices.clear();
  ASSERT_EQ(project.UndoSaveArc(id, arc), 1);  // not shared: records, says nothing
  EXPECT_TRUE(g_notices.empty());

  // The user value 1 is what makes the layer count as shared here; the same capture was silent
  // before it.
  layer->SetUserValue(1);
  ASSERT_EQ(project.UndoSaveArc(id, arc), 1);
  ASSERT_EQ(project.UndoSavePolygon(id, pol), 1);
  ASSERT_EQ(project.UndoAddedArc(id, arc), 1);
  ASSERT_EQ(g_notices.size(), 3u);
  // Code 35 announces an element about to change and 33 an added one. The element kind is 1 for
  // the arc and 3 for the polygon, and the notices come in the order of the captures.
  const Notice want[] = {{2, layerId, projectId, 35, 1, unsigned_(arc)},
                         {2, layerId, projectId, 35, 3, unsigned_(pol)},
                         {2, layerId, projectId, 33, 1, unsigned_(arc)}};
  for (size_t i = 0; i < 3; ++i) {
    const Notice& got = g_notices[i];
    EXPECT_EQ(std::make_tuple(got.kind, got.layer, got.project, got.code, got.elementKind, got.element),
              std::make_tuple(want[i].kind, want[i].layer, want[i].project, want[i].code, want[i].elementKind,
                              want[i].element))
        << i;
  }

  // Level 34 lets "added" (33) through but not "changing" (35).
  g_notices.clear();
  // A notice passes while its code is not above the level: 33 is below 34, 35 is not. The level
  // filters notices only, and the captures are made either way.
  NotifySetLevel(34);
  project.UndoSaveArc(id, arc);
  project.UndoAddedArc(id, arc);
  ASSERT_EQ(g_notices.size(), 1u);
  EXPECT_EQ(g_notices[0].code, 33u);

  NotifySetLevel(level);
  NotifySetCallback(before);
}
