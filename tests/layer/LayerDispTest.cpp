/*
 * Checks how a layer's display records and background image settings are stored, shared and used.
 * The block tests write a record to a CMemFile, look at single bytes and read it back. The record
 * tests check that layers share display records until one writes, also with several threads asking
 * at once. The BkImageLoading tests replace the layer services with fakes, so that LoadBkImage can
 * be judged by the path it resolves and by how often it loads, without decoding a real image.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "doc/KvtIdRegistry.h"
#include "layer/KvtLayer.h"
#include "layer/KvtLayerServices.h"
#include "layer/LayerDispRecords.h"
#include "util/HxConf.h"
#include "util/HxMemFile.h"
#include "util/HxTestDir.h"
#include "util/HxWideText.h"
#include "util/EngineServices.h"
#include "layer/io/FileIo.h"

namespace {

// Leaves the file position at the end, so a caller has to seek back to the start before it reads a
// record from the same file.
std::vector<BYTE> Bytes(CMemFile& f) {
  std::vector<BYTE> out(static_cast<size_t>(f.GetLength()));
  f.SeekToBegin();
  f.Read(out.data(), static_cast<unsigned>(out.size()));
  return out;
}

// Copies the four bytes because an offset into the block need not be aligned for an int. The
// caller keeps at + 4 within the buffer.
int32_t IntAt(const std::vector<BYTE>& b, size_t at) {
  int32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

}  // namespace

TEST(LayerDispBlock, WritesTheFixedLayoutAndReadsItBack) {
  // Each field set here gets a value that differs from a fresh record's zeros, so a field written
  // at another offset shows up in the byte checks below.
  LayerDisp d;
  d.LDShape[2] = 7;
  d.LDAttrib[6] = 1;
  d.NoMark = 1;
  d.LDExtra[3] = 9;
  d.FontColor = 0x123456;
  d.Font.lfHeight = -17;
  CMemFile f;
  d.Write(&f);
  const std::vector<BYTE> b = Bytes(f);
  ASSERT_EQ(b.size(), 184u);
  // The block starts with its own size.
  EXPECT_EQ(IntAt(b, 0), 184);
  EXPECT_EQ(b[18], 7);
  EXPECT_EQ(b[30], 1);
  EXPECT_EQ(b[35], 1);
  EXPECT_EQ(b[39], 9);
  EXPECT_EQ(IntAt(b, 40), 0x123456);
  EXPECT_EQ(IntAt(b, 44), -17);
  // The font starts at byte 44 with lfHeight and takes the 92 bytes of a LOGFONTW, which ends it
  // at 136; the 48 bytes from there to 184 are zero.
  for (size_t i = 136; i < 184; ++i) EXPECT_EQ(b[i], 0);
  f.SeekToBegin();
  LayerDisp back;
  ASSERT_EQ(back.Read(&f), 1);
  EXPECT_TRUE(back.Equals(d));
}

TEST(LayerDispBlock, ShortOrMissizedBlocksAreRefused) {
  LayerDisp d;
  CMemFile f;
  d.Write(&f);
  std::vector<BYTE> b = Bytes(f);
  LayerDisp target;
  target.FontColor = 5;
  CMemFile shortFile;
  shortFile.Write(b.data(), 100);
  shortFile.SeekToBegin();
  EXPECT_EQ(target.Read(&shortFile), 0);
  // Changes the low byte of the leading size, so the block claims 180 bytes while all 184 are
  // there. This tests the size check apart from the short read above.
  b[0] = 180;
  CMemFile wrong;
  wrong.Write(b.data(), static_cast<unsigned>(b.size()));
  wrong.SeekToBegin();
  EXPECT_EQ(target.Read(&wrong), 0);
  // A refused block leaves the record as it was.
  EXPECT_EQ(target.FontColor, 5);
}

// Layers made under the same settings share one set of records until one of
// them writes: the writer's record changes, the others' do not, and a layer
// keeps the records of the settings it was made under when they change.
TEST(LayerDispRecords, AWriteChangesOnlyTheWritersRecords) {
  HxTestDir dir;
  dir.Write("big.ini", "[SystemEnvMgr]\nLayerFontSize=20\n");
  HxConfSetTarget(u"@None");
  KvtLayer a, b;
  // Copied by value, so the later comparisons are made against the state at this moment and not
  // against a shared record. std::as_const selects the const GetLayerDisp, the one for reading.
  const LayerDisp before = *std::as_const(b).GetLayerDisp(KIND_ARC, 0);
  struct Case {
    const char* name;
    int kind, bk;
  } cases[] = {{"arcs", KIND_ARC, 0}, {"background points", KIND_PNT, 1}, {"mesh cells", KIND_MESH, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LayerDisp other = *std::as_const(b).GetLayerDisp(c.kind, c.bk);
    // On the non-const layer this call gives write access, and that is where a's records must part
    // from the shared ones.
    a.GetLayerDisp(c.kind, c.bk)->FontColor = 0x123456;
    EXPECT_EQ(std::as_const(a).GetLayerDisp(c.kind, c.bk)->FontColor, 0x123456);
    EXPECT_TRUE(std::as_const(b).GetLayerDisp(c.kind, c.bk)->Equals(other));
  }
  HxConfSetTarget(dir.WPath("big.ini").c_str());
  KvtLayer big;
  // The target is put back before anything is compared: big keeps the settings it was made under,
  // and after, made below, must get the first ones again.
  HxConfSetTarget(u"@None");
  // Points become pixels at 96 per inch in integer arithmetic: 20 * 96 / 72 is 1920 / 72, which
  // gives 26.
  EXPECT_EQ(std::as_const(big).GetLayerDisp(KIND_ARC, 0)->Font.lfHeight, 20 * 96 / 72);
  EXPECT_TRUE(std::as_const(b).GetLayerDisp(KIND_ARC, 0)->Equals(before));
  KvtLayer after;
  EXPECT_TRUE(std::as_const(after).GetLayerDisp(KIND_ARC, 0)->Equals(before));
}

// A record stored equal to the one held makes no copy; a different one does,
// and a copy of the layer's records carries it.
TEST(LayerDispRecords, OnlyADifferentRecordMakesTheLayersOwn) {
  LayerDispRecords records;
  LayerDisp same = records[3];
  EXPECT_FALSE(records.Set(3, same));
  EXPECT_FALSE(records.IsOwn());
  same.NoMark = 1;
  EXPECT_TRUE(records.Set(3, same));
  EXPECT_TRUE(records.IsOwn());
  LayerDispRecords copy;
  copy.CopyFrom(records);
  EXPECT_EQ(copy[3].NoMark, 1);
  EXPECT_EQ(copy[2].NoMark, 0);
  // The copy may still share storage with its source at this point, so a write to it must not show
  // in records.
  copy.Edit(2).NoMark = 2;
  EXPECT_EQ(records[2].NoMark, 0);
}

// Readers of a shared project that ask for a record to write into at the same
// time all get the one copy the first of them made.
TEST(LayerDispRecords, ReadersOnManyThreadsGetOneCopy) {
  LayerDispRecords records;
  std::vector<LayerDisp*> got(8);
  std::vector<std::thread> threads;
  // Each thread writes only its own slot of a vector that already has its full size, so the slots
  // need no lock. The index is captured by value because the loop goes on changing it.
  for (size_t t = 0; t < got.size(); ++t) threads.emplace_back([&records, &got, t] { got[t] = &records.Edit(4); });
  for (std::thread& t : threads) t.join();
  for (LayerDisp* p : got) EXPECT_EQ(p, got[0]);
  EXPECT_EQ(&records[4], got[0]);
}

TEST(LayerBkImageBlock, AlphaKeepsItsLowByteAndTheMaskBlockFollowsThePath) {
  LayerBkImage r;
  r.ImagePath = u"bg\\map.png";
  r.Alpha = 300;
  r.bAlpha = 1;
  r.Color = 0x010203;
  r.nTPMode = 4;
  r.BitMaskBlock.BitMask = 3;
  r.BitMaskBlock.Second = 4;
  r.BitMaskBlock.Data[31] = 0xEE;
  CMemFile f;
  r.Write(&f);
  const std::vector<BYTE> b = Bytes(f);
  // The path takes four bytes and two for each UTF-16 unit. Its 10 units make 24 bytes, so the
  // mask block starts at 104 and the whole record has 284 bytes.
  const size_t pathBytes = 4 + 2 * r.ImagePath.size();
  ASSERT_EQ(b.size(), 80 + pathBytes + 180);
  EXPECT_EQ(IntAt(b, 0), 80);
  // Only the low byte of Alpha is stored: 300 - 256 = 44.
  EXPECT_EQ(b[22], 44);
  EXPECT_EQ(IntAt(b, 64), 180);
  EXPECT_EQ(IntAt(b, 68), 1);
  // The header holds the mask block's offset, which moves with the length of the path.
  EXPECT_EQ(IntAt(b, 72), static_cast<int32_t>(80 + pathBytes));
  EXPECT_EQ(IntAt(b, 80 + pathBytes), 180);
  f.SeekToBegin();
  LayerBkImage back;
  ASSERT_EQ(back.Read(&f), 1);
  EXPECT_EQ(back.ImagePath, r.ImagePath);
  EXPECT_EQ(back.Alpha, 44);
  EXPECT_EQ(back.nTPMode, 4);
  EXPECT_EQ(back.BitMaskBlock.Second, 4);
  EXPECT_EQ(back.BitMaskBlock.Data[31], 0xEE);
  // Read has to stop right after the mask block, so that whatever follows the record in a file can
  // be read next.
  EXPECT_EQ(f.GetPosition(), b.size());
}

TEST(LayerBkImageBlock, ResetKeepsTheMaskBlock) {
  LayerBkImage r;
  EXPECT_EQ(r.Preview, 1);
  EXPECT_EQ(r.Color, 0x808080);
  EXPECT_EQ(r.ColorTP, 0xFFFFFF);
  EXPECT_EQ(r.bReduce, 1);
  r.BitMaskBlock.BitMask = 1;
  r.Disp = 1;
  r.Reset();
  EXPECT_EQ(r.Disp, 0);
  EXPECT_EQ(r.BitMaskBlock.BitMask, 1);
}

namespace {

struct FakeImage : LayerBkImageObject {
  // Shared by all fake images, so a test that counts loads sets it to zero first.
  static inline std::atomic<int> loads{0};
  std::u16string loaded;
  int LoadFile(const std::u16string& path) override {
    ++loads;
    // As long as reading a file takes: long enough for another paint to look meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    loaded = path;
    // A path that contains "missing" plays a file that cannot be loaded.
    return path.find(u"missing") == std::u16string::npos;
  }
  int HasPixels() const override { return !loaded.empty(); }
  void SetFrame(const _COORDINFO&) override {}
  void ClearModified() override {}
};

struct FakeServices : KvtLayerServices {
  std::unique_ptr<LayerBkImageObject> NewBkImage() override { return std::make_unique<FakeImage>(); }
  std::u16string projectPath;
  std::u16string GetProjectPath(KvtMgr*) override { return projectPath; }
};

class BkImageLoading : public ::testing::Test {
protected:
  void SetUp() override { scope.Set(&EngineServices::Layer, &services); }
  // Declared before scope: members are destroyed in reverse order, so the fake services outlive
  // the scope that has them installed.
  FakeServices services;
  EngineServicesScope scope;
  HxTestDir dir;
};

}  // namespace

TEST_F(BkImageLoading, RelativePathsResolveInTheLayersFolder) {
  std::filesystem::create_directories(dir.Path("maps/img"));
  dir.Write("maps/img/bg.png", "x");
  KvtLayer layer;
  layer.SetPathName(dir.WPath("maps/layer.nav"));
  LayerBkImage info;
  info.ImagePath = u"img\\bg.png";
  layer.SetBkImageInfo(info);
  LayerBkImageObject* image = layer.LoadBkImage(0);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(layer.GetBkImagePath(), dir.WPath("maps/img/bg.png"));
}

// A layer that was never saved has no folder of its own: its relative
// background path is taken in its project's folder.
TEST_F(BkImageLoading, ANeverSavedLayerResolvesInItsProjectsFolder) {
  std::filesystem::create_directories(dir.Path("maps/img"));
  dir.Write("maps/img/bg.png", "x");
  static char project;  // stands for a project: only its registry entry is used
  const int mgrId = KvtMgrRegistry().Register(reinterpret_cast<KvtMgr*>(&project));
  services.projectPath = dir.WPath("maps/project.kvt");
  KvtLayer layer;
  layer.SetMgrId(mgrId);
  // With a path of its own the layer would resolve the image in its own folder, and the project's
  // folder would not be tested.
  ASSERT_TRUE(layer.GetPathName().empty());
  LayerBkImage info;
  info.ImagePath = u"img\\bg.png";
  layer.SetBkImageInfo(info);
  EXPECT_NE(layer.LoadBkImage(0), nullptr);
  EXPECT_EQ(layer.GetBkImagePath(), dir.WPath("maps/img/bg.png"));
  // There is no KvtMgr object behind the registered pointer, so the layer lets go of the ID before
  // it is destroyed.
  layer.SetMgrId(0);
}

// Paints side by side each ask for the layer's image at their first look:
// the image is loaded once and every paint gets the one object.
TEST_F(BkImageLoading, PaintsSideBySideLoadTheImageOnce) {
  std::filesystem::create_directories(dir.Path("maps"));
  dir.Write("maps/bg.png", "x");
  KvtLayer layer;
  layer.SetPathName(dir.WPath("maps/layer.nav"));
  LayerBkImage info;
  info.ImagePath = u"bg.png";
  layer.SetBkImageInfo(info);
  FakeImage::loads = 0;
  constexpr int kThreads = 8;
  std::atomic<int> ready{0};
  std::vector<LayerBkImageObject*> got(kThreads, nullptr);
  std::vector<std::thread> paints;
  for (int t = 0; t < kThreads; ++t)
    paints.emplace_back([&, t] {
      // The threads wait until all eight have started, so that their first calls to LoadBkImage
      // overlap as closely as possible.
      ++ready;
      while (ready < kThreads) std::this_thread::yield();
      got[static_cast<size_t>(t)] = layer.LoadBkImage(0);
    });
  for (std::thread& paint : paints) paint.join();
  EXPECT_EQ(FakeImage::loads, 1);
  for (LayerBkImageObject* image : got) {
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image, got[0]);
  }
}

TEST_F(BkImageLoading, PathsLeavingTheFolderAreNotFollowed) {
  std::filesystem::create_directories(dir.Path("maps"));
  dir.Write("secret.png", "x");
  KvtLayer layer;
  layer.SetPathName(dir.WPath("maps/layer.nav"));
  LayerBkImage info;
  // The file exists one level above the layer's folder, so the null result comes from the rule on
  // paths and not from a failed search.
  info.ImagePath = u"..\\secret.png";
  layer.SetBkImageInfo(info);
  EXPECT_EQ(layer.LoadBkImage(0), nullptr);
  info.ImagePath = HxU16FromUtf8(dir.Path("secret.png"));
  layer.SetBkImageInfo(info);
  EXPECT_EQ(layer.LoadBkImage(0), nullptr);
  // The same name inside the folder is taken instead.
  dir.Write("maps/secret.png", "y");
  // The absolute path is still set, but now its file name is found in the layer's folder. The info
  // is not set again, so an earlier failed load must not keep a later call from trying.
  ASSERT_NE(layer.LoadBkImage(0), nullptr);
  EXPECT_EQ(layer.GetBkImagePath(), dir.WPath("maps/secret.png"));
}

TEST_F(BkImageLoading, FlagTwoTakesThePathAsItStands) {
  KvtLayer layer;
  layer.SetPathName(dir.WPath("layer.nav"));
  LayerBkImage info;
  info.ImagePath = u"img\\bg.png";
  layer.SetBkImageInfo(info);
  // The cast holds because FakeServices makes only FakeImage objects. No such file was written:
  // with flag 2 the path goes to LoadFile unresolved, backslash included.
  auto* image = static_cast<FakeImage*>(layer.LoadBkImage(2));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->loaded, u"img\\bg.png");
  EXPECT_EQ(layer.GetBkImagePath(), u"img\\bg.png");
}

TEST_F(BkImageLoading, BlankPathsAreTrimmedAway) {
  KvtLayer layer;
  LayerBkImage info;
  info.ImagePath = u"   ";
  layer.SetBkImageInfo(info);
  // Three spaces count as no image at all, not as a path that fails to load.
  EXPECT_EQ(KvtLayerFileIo::HasBkImage(layer), 0);
  EXPECT_TRUE(layer.GetBkImagePath().empty());
  EXPECT_EQ(layer.LoadBkImage(0), nullptr);
}
