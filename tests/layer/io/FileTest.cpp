// The binary layer image: the fixture written by
// tests/fixtures/make_nav_fixtures.py, round trips with the differences the
// reader makes, head-only reads, malformed images, and the list-by-list read.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "layer/io/LayerFiles.h"
#include "util/HxProgressLog.h"
#include "layer/LayerBuilder.h"
#include "db/KvtDb.h"
#include "image/KvtImage.h"
#include "layer/KvtLayerServices.h"
#include "layer/io/FileBlocks.h"
#include "layer/SplineFitMap.h"
#include "util/HxMemFile.h"
#include "support/EngineServiceAbsent.h"
#include "util/EngineServices.h"
#include "layer/io/FileIo.h"

namespace {

// Write time pinned while an image is made, so that the bytes do not depend on the clock and can
// be compared with a fixture.
constexpr int64_t kFixtureTime = 1700000000;

// Reads a whole file below KVT_TEST_DATA, or below the working directory when that is unset or
// empty. A file that cannot be opened is recorded as a failure, but the test goes on with an empty
// vector, so the caller's own assertion on the read is what stops it.
std::vector<BYTE> Fixture(const std::string& name) {
  const char* root = std::getenv("KVT_TEST_DATA");
  const std::string path = std::string(root && *root ? root : ".") + "/layer/" + name;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Flags of -1 go through ReadBinary, other values through ReadLayerData with those flags. The
// bytes are passed by value and are gone on return, so a layer that kept a pointer into the file's
// buffer would be caught by the checks that follow.
int ReadImage(KvtLayer& layer, std::vector<BYTE> bytes, int* error, int flags = -1, HxProgress* progress = nullptr) {
  HxMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
  return flags == -1 ? layer.ReadBinary(&file, error, progress) : layer.ReadLayerData(&file, error, progress, flags);
}

// Writes the layer with the time pinned and copies the result out before the memory file goes. The
// pin is global state: it is set back to 0 here, and a failed write is only recorded, so that step
// is reached. The flag bits choose the parts to write, 255 asking for all eight.
std::vector<BYTE> WriteImage(KvtLayer& layer, unsigned flags = 255) {
  KvtLayerPinWriteTime(kFixtureTime);
  HxMemFile file;
  EXPECT_EQ(KvtLayerFileIo::WriteLayerData(layer, &file, nullptr, nullptr, flags), 1);
  KvtLayerPinWriteTime(0);
  const BYTE* p = file.GetBufferPtr();
  return std::vector<BYTE>(p, p + file.GetLength());
}

// Where the fixed blocks of an image are.
struct ImageMap {
  // Offset of the head block from the start of the image; offsets held in the blocks count from
  // the same start.
  size_t head = 0;
  _LAYERHEAD h{};
  _LAYERINFO info{};
};

// Follows the image's own chain: the int at byte 16 gives the length of the object header, the
// head block begins 8 bytes after that, and its info entry gives the offset of the info block. A
// header total of 100 puts the head at 108. Nothing is checked against the size, so call it on
// whole images, before any damage is done.
ImageMap Map(const std::vector<BYTE>& image) {
  ImageMap m;
  int32_t headerTotal = 0;
  std::memcpy(&headerTotal, image.data() + 16, 4);
  m.head = static_cast<size_t>(headerTotal) + 8;  // the header's blocks and its checksum
  std::memcpy(&m.h, image.data() + m.head, sizeof m.h);
  std::memcpy(&m.info, image.data() + m.h.fp[kLayerInfo].offset, sizeof m.info);
  return m;
}

// Overwrites bytes in place and never grows the image. The width is that of T, so callers name it
// where a literal would give the wrong one: Poke<int64_t> changes 8 bytes, Poke<int32_t> only 4.
// The copy by memcpy also works at unaligned offsets. The caller must keep the range inside the
// image.
template <class T>
void Poke(std::vector<BYTE>& image, size_t at, T value) {
  std::memcpy(image.data() + at, &value, sizeof value);
}

}  // namespace

TEST(LayerFileFixture, MinimalLayerReadsWithItsElementsAndLists) {
  KvtLayer layer;
  int error = -1;
  ASSERT_EQ(ReadImage(layer, Fixture("minimal.nav"), &error), 1) << error;
  EXPECT_EQ(layer.GetTitle(), u"Roads");
  EXPECT_EQ(layer.GetTableCount(KIND_NODE), 2);
  EXPECT_EQ(layer.GetTableCount(KIND_ARC), 1);
  EXPECT_EQ(layer.GetTableCount(KIND_POL), 1);
  EXPECT_EQ(layer.GetTableCount(KIND_PNT), 1);
  EXPECT_EQ(layer.GetTableCount(KIND_UNION_ARC), 1);
  const _ARC* arc = layer.GetArc(1);
  ASSERT_NE(arc, nullptr);
  ASSERT_EQ(arc->nAP, 3);
  EXPECT_EQ(arc->AP[1].x, 50.0);
  EXPECT_EQ(arc->AP[2].z, 3.0);
  // References to arcs carry a sign: node 2 names arc 1 as -1. Code that looks the arc up has to
  // drop the sign first.
  EXPECT_EQ(layer.GetNode(2)->A[0], -1);
  // The second argument of 1 also gives access to records that are not live. Polygon 0 is such a
  // record, and its list has to come back too.
  EXPECT_EQ(layer.GetPol(0, 1)->PCH[0], 1);
  EXPECT_EQ(layer.GetPol(1)->PBA[0], 1);
  EXPECT_EQ(layer.GetPnt(1)->GetP().z, 5.0);
  EXPECT_EQ(layer.GetUnion(KIND_ARC, 1)->Member[0], 1u);
  EXPECT_EQ(layer.IsModified(), 0);
}

TEST(LayerFileFixture, WhatIsReadIsWrittenBackByteForByte) {
  const std::vector<BYTE> fixture = Fixture("minimal.nav");
  KvtLayer layer;
  ASSERT_EQ(ReadImage(layer, fixture, nullptr), 1);
  // The fixture holds no attribute tables: the tables' block is left out.
  std::vector<BYTE> written = WriteImage(layer, 255 & ~kLayerFileTables);
  // The head block carries the writing layer's ID, which is not read back.
  Poke<int32_t>(written, Map(written).head + 4, 0);
  // The sizes are compared first, so that a missing or extra block shows as two numbers and not
  // just as unequal bytes.
  ASSERT_EQ(written.size(), fixture.size());
  EXPECT_TRUE(written == fixture);
}

// A program without the image library: background images stay their bytes.
using NoImageLibrary = EngineServiceAbsent<LayerBkImageFactory>;

TEST(LayerFileFixture, EmbeddedBackgroundImageIsKeptAndWrittenBackByteForByte) {
  // A named object, because the service has to be absent for the whole test; a temporary would end
  // with this statement.
  const NoImageLibrary absent(&EngineServices::BkImageFactory, "BkImageFactory");
  const std::vector<BYTE> fixture = Fixture("bkimage.nav");
  KvtLayer layer;
  int error = -1;
  ASSERT_EQ(ReadImage(layer, fixture, &error), 1) << error;
  EXPECT_EQ(layer.GetBkImageInfo().bEmbedded, 1);
  // The kept bytes are the picture's stored form: an outside reader of that
  // form sees the 2 x 2 picture.
  std::vector<BYTE> stored = layer.GetBkImageStored();
  ASSERT_FALSE(stored.empty());
  {
    HxMemFile file(stored.data(), static_cast<unsigned>(stored.size()), 0, FALSE);
    KvtImage image;
    ASSERT_TRUE(image.ReadBinary(&file, &error, nullptr)) << error;
    EXPECT_EQ(image.GetWidth(), 2);
    EXPECT_EQ(image.GetBitCount(), 24);
    // The reader stops exactly at the end, so the kept bytes hold the picture and nothing after
    // it.
    EXPECT_EQ(file.GetPosition(), stored.size());
  }
  std::vector<BYTE> written = WriteImage(layer, 255 & ~kLayerFileTables);
  Poke<int32_t>(written, Map(written).head + 4, 0);
  ASSERT_EQ(written.size(), fixture.size());
  EXPECT_TRUE(written == fixture);

  // A copy, and the image of the selected elements, carry it as well.
  std::unique_ptr<KvtLayer> copy(layer.Dup(1));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetBkImageStored(), stored);
  HxMemFile selected;
  // The selection is empty here, so the image is carried by the layer and not by any selected
  // element.
  ASSERT_EQ(KvtLayerFileIo::WriteSelected(layer, &selected), 1);
  KvtLayer fromSelected;
  ASSERT_EQ(ReadImage(fromSelected, std::vector<BYTE>(selected.GetBufferPtr(),
                                                       selected.GetBufferPtr() + selected.GetLength()),
                      &error),
            1);
  EXPECT_EQ(fromSelected.GetBkImageStored(), stored);
}

TEST(LayerFileFixture, DamagedEmbeddedImageIsDroppedAndTheLayerStillReads) {
  const NoImageLibrary absent(&EngineServices::BkImageFactory, "BkImageFactory");
  const std::vector<BYTE> fixture = Fixture("bkimage.nav");
  KvtLayer whole;
  ASSERT_EQ(ReadImage(whole, fixture, nullptr), 1);
  const std::vector<BYTE>& stored = whole.GetBkImageStored();
  ASSERT_FALSE(stored.empty());
  // Finds where the picture lies in the fixture by searching for its kept bytes. This works
  // because they are stored unchanged; the damage below is placed relative to this offset.
  const size_t at = static_cast<size_t>(std::search(fixture.begin(), fixture.end(), stored.begin(), stored.end()) -
                                        fixture.begin());
  int32_t headerTotal = 0;  // the stored image's own object header
  std::memcpy(&headerTotal, fixture.data() + at + 16, 4);
  // The offsets rest on the stored form of a 2 x 2 picture of 24 bits. A row has 6 bytes, padded
  // to 8, so the pixels are the last 16 bytes and their length is the 8-byte field just before
  // them. A length of 15 is therefore one byte too short, and 1ull << 40 goes far beyond the file.
  struct Case {
    const char* what;
    size_t offset;  // within the stored image
    int bytes;
    uint64_t value;
  } cases[] = {
      {"description size", static_cast<size_t>(headerTotal) + 8, 4, 795},
      {"pixel block longer than the file", stored.size() - 16 - 8, 8, 1ull << 40},
      {"pixel block shorter than the rows", stored.size() - 16 - 8, 8, 15},
  };
  for (const Case& c : cases) {
    std::vector<BYTE> image = fixture;
    // Copies the low bytes of the value, which come first in memory on a little-endian machine:
    // 795 is 0x31B and gives 1B 03 00 00.
    std::memcpy(image.data() + at + c.offset, &c.value, static_cast<size_t>(c.bytes));
    KvtLayer layer;
    ASSERT_EQ(ReadImage(layer, image, nullptr), 1) << c.what;
    EXPECT_TRUE(layer.GetBkImageStored().empty()) << c.what;
    // The flag stays at 1 although the bytes were dropped, so bEmbedded alone does not tell that
    // there is a picture to use.
    EXPECT_EQ(layer.GetBkImageInfo().bEmbedded, 1) << c.what;
    EXPECT_EQ(layer.GetTableCount(KIND_ARC), 1) << c.what;
  }
  // An image cut inside the embedded picture.
  KvtLayer cut;
  // The result is left open on purpose of the check below: whether or not the rest of the layer
  // reads, half a picture must not be kept.
  ReadImage(cut, std::vector<BYTE>(fixture.begin(), fixture.begin() + static_cast<ptrdiff_t>(at + 900)), nullptr);
  EXPECT_TRUE(cut.GetBkImageStored().empty());
}

namespace {

// Stands in for the server: it notes the host it was asked to load from, counts the commits and
// reports success for both. It adds no elements to the layer.
struct ServerCalls : KvtLayerServices {
  std::u16string host;
  int commits = 0;
  int LoadFromServer(KvtLayer& layer) override {
    host = layer.GetServerLink().host;
    return 1;
  }
  // The comma expression counts the call and then returns 1, not the count.
  int CommitToServer(KvtLayer&, int) override { return ++commits, 1; }
};

}  // namespace

TEST(LayerFileFixture, ServerBoundLayerKeepsItsBindingAndStoresItAlone) {
  const std::vector<BYTE> fixture = Fixture("server.nav");
  KvtLayer layer;
  int error = -1;
  ASSERT_EQ(ReadImage(layer, fixture, &error), 1) << error;
  EXPECT_EQ(layer.GetTitle(), u"Shared roads");
  ASSERT_EQ(layer.IsServerBound(), 1);
  EXPECT_EQ(layer.GetServerLink().host, u"maps.example");
  EXPECT_EQ(layer.GetServerLink().port, 1020);
  EXPECT_EQ(layer.GetServerLink().layer, u"roads");
  EXPECT_EQ(layer.GetTableCount(KIND_ARC), 0);

  // This write succeeds with no server service because the layer is unmodified; there is nothing
  // to commit yet. All parts are asked for, and the bytes must still equal the fixture, which
  // holds the binding alone.
  std::vector<BYTE> written = WriteImage(layer);
  Poke<int32_t>(written, Map(written).head + 4, 0);
  ASSERT_EQ(written.size(), fixture.size());
  EXPECT_TRUE(written == fixture);

  std::unique_ptr<KvtLayer> copy(layer.Dup(1));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetServerLink().layer, u"roads");

  // Changes of a server-bound layer go to its server; with none to take
  // them, the save says so.
  layer.SetModified(TRUE);
  HxMemFile file;
  EXPECT_EQ(KvtLayerFileIo::WriteLayerData(layer, &file, nullptr, nullptr, 255), 0);
  ServerCalls calls;
  // Declared after calls and so destroyed before it. The services hold a pointer to calls, which
  // must not outlive the object.
  EngineServicesScope scope;
  scope.Set(&EngineServices::Layer, &calls);
  HxMemFile again;
  EXPECT_EQ(KvtLayerFileIo::WriteLayerData(layer, &again, nullptr, nullptr, 255), 1);
  EXPECT_EQ(calls.commits, 1);
  // With a service in place, reading the image also loads from the server. The host noted by the
  // call shows that the binding was already set on the layer by then.
  KvtLayer reread;
  EXPECT_EQ(ReadImage(reread, fixture, nullptr), 1);
  EXPECT_EQ(calls.host, u"maps.example");
}

TEST(LayerFileFixture, HeadOnlyReadGivesCountsAndTheReadInfoKey) {
  KvtLayer layer;
  HxMemFile file;
  std::vector<BYTE> fixture = Fixture("minimal.nav");
  HxMemFile view(fixture.data(), static_cast<unsigned>(fixture.size()), 0, FALSE);
  ASSERT_EQ(layer.ReadInfo(&view, nullptr), 1);
  EXPECT_EQ(layer.GetKeyInt(u"@ReadInfo", 0), 1);
  EXPECT_EQ(layer.GetTableCount(KIND_ARC), 0);
  // The counts come from the stored head while the tables stay empty; compare the arc table's 0
  // just above.
  EXPECT_EQ(layer.GetStoredArcCount(), 1);
  EXPECT_EQ(layer.GetStoredNodeCount(), 2);
  EXPECT_EQ(layer.GetStoredPolCount(), 1);
  EXPECT_EQ(layer.GetTitle(), u"Roads");
  layer.SetLoadState(KvtLoadDeferred);
  // CountArcs uses the stored count only in the deferred state, so the state has to be set after
  // the head was read.
  EXPECT_EQ(layer.CountArcs(), 1);
  layer.SetLoadState(KvtLoadNormal);
}

// The key tells that a head-only read was tried, not that it worked. Callers have to look at the
// result of ReadInfo as well.
TEST(LayerFileFixture, ReadInfoSetsTheKeyEvenWhenTheReadFails) {
  KvtLayer layer;
  std::vector<BYTE> junk(64, 0x5A);
  HxMemFile view(junk.data(), static_cast<unsigned>(junk.size()), 0, FALSE);
  EXPECT_EQ(layer.ReadInfo(&view, nullptr), 0);
  EXPECT_EQ(layer.GetKeyInt(u"@ReadInfo", 0), 1);
}

TEST(LayerFileFixture, ListsReadOneByOneWhenTheBulkBlockIsRefused) {
  // With a limit of 0 the one block for all lists is refused, and the reader has to fetch each
  // list by itself. The limit is global, so it is put back right after the read and before any
  // assertion that could leave the test.
  KvtLayerSetBulkBlockLimit(0);
  KvtLayer layer;
  const int result = ReadImage(layer, Fixture("minimal.nav"), nullptr);
  KvtLayerSetBulkBlockLimit(INT64_MAX);
  ASSERT_EQ(result, 1);
  EXPECT_EQ(layer.GetBulkBlock(), nullptr);
  EXPECT_EQ(layer.GetArc(1)->AP[2].x, 100.0);
  EXPECT_EQ(layer.GetUnion(KIND_ARC, 1)->Member[0], 1u);
  EXPECT_EQ(layer.GetPol(0, 1)->PCH[0], 1);
}

// Damaged images: every count and length is checked before it is used.
TEST(LayerFileMalformed, DamagedCountsAndLengthsAreRefused) {
  // One way to damage a good image, with the error it must give. The damage function receives the
  // map of the image as it was, so it can find its target through offsets that are still valid.
  struct Case {
    const char* name;
    std::function<void(std::vector<BYTE>&, const ImageMap&)> damage;
    int error;
  };
  // Start of the info block. The cases count from here: the bulk size is at 720 and the table
  // entries begin at 728, 24 bytes each, with the count at 0, the length at 8 and the offset at
  // 16. The arc entry is the second, so its length is at 728 + 24 + 8. A length of 88 is one
  // record, while one arc needs two, as record 0 is stored too.
  const auto infoAt = [](const ImageMap& m) { return static_cast<size_t>(m.h.fp[kLayerInfo].offset); };
  const std::vector<Case> cases = {
      {"head size", [](std::vector<BYTE>& b, const ImageMap& m) { Poke<int32_t>(b, m.head, 3000); }, 1003},
      {"no info block",
       [](std::vector<BYTE>& b, const ImageMap& m) { Poke<int64_t>(b, m.head + 32 + 24 + 8, 0); }, 1003},
      {"info size", [&](std::vector<BYTE>& b, const ImageMap& m) { Poke<int32_t>(b, infoAt(m), 1000); }, 1003},
      {"bulk beyond the file",
       [&](std::vector<BYTE>& b, const ImageMap& m) { Poke<int64_t>(b, infoAt(m) + 720, int64_t{1} << 40); }, 1003},
      {"negative bulk",
       [&](std::vector<BYTE>& b, const ImageMap& m) { Poke<int64_t>(b, infoAt(m) + 720, -5); }, 1003},
      {"node count huge",
       [&](std::vector<BYTE>& b, const ImageMap& m) { Poke<int32_t>(b, infoAt(m) + 728, 2000000000); }, 1003},
      {"arc table length",
       [&](std::vector<BYTE>& b, const ImageMap& m) { Poke<int64_t>(b, infoAt(m) + 728 + 24 + 8, 88); }, 1003},
      {"arc vertex count huge",
       [](std::vector<BYTE>& b, const ImageMap& m) {
         // Record 0 takes the first 88 bytes, so this is the vertex count of arc 1. At 24 bytes a
         // vertex, 100000000 of them need 2.4 billion bytes, more than a signed 32-bit size can
         // hold.
         Poke<int32_t>(b, static_cast<size_t>(m.info.fp[kLayerArcs].offset) + 88 + 28, 100000000);
       },
       1003},
      {"node list past the bulk",
       [](std::vector<BYTE>& b, const ImageMap& m) {
         // The list count of node 1, after the 40 bytes of record 0. Fifty arc numbers would take
         // 200 bytes, and the table itself stays sound, so only a check of the list against the
         // bulk size can find this.
         Poke<int32_t>(b, static_cast<size_t>(m.info.fp[kLayerNodes].offset) + 40 + 12, 50);
       },
       1003},
      {"arc table past the end of the file (count and length agree)",
       [&](std::vector<BYTE>& b, const ImageMap& m) {
         // Only the offset of the arc entry changes. Count and length still fit each other, so the
         // reader has to compare the table's end with the length of the file.
         Poke<int64_t>(b, infoAt(m) + 728 + 24 + 16, static_cast<int64_t>(b.size()) + 64);
       },
       1003},
      {"point table starting inside its last record of the file",
       [&](std::vector<BYTE>& b, const ImageMap& m) {
         // The point entry is the fourth. Its two records of 36 bytes need 72, but only 40 are
         // left: record 0 still fits and record 1 has 4 bytes. Checking the start alone would let
         // this pass.
         Poke<int64_t>(b, infoAt(m) + 728 + 3 * 24 + 16, static_cast<int64_t>(b.size()) - 40);
       },
       1003},
      {"union members past the bulk",
       [](std::vector<BYTE>& b, const ImageMap& m) {
         // The member count of union 1, after the 32 bytes of record 0. The largest int overflows
         // 32 bits as soon as it is multiplied by the size of a member.
         Poke<int32_t>(b, static_cast<size_t>(m.info.fp[kLayerUnions + 1].offset) + 32 + 28, 0x7FFFFFFF);
       },
       1003},
  };
  for (const Case& c : cases) {
    // Each damage is tried with the bulk block and with the lists read one by one, since both ways
    // of reading must refuse it with the same error.
    for (int64_t limit : {INT64_MAX, int64_t{0}}) {
      std::vector<BYTE> image = Fixture("minimal.nav");
      // The map is made while the image is still whole, because the argument is evaluated before
      // the damage runs.
      c.damage(image, Map(image));
      KvtLayerSetBulkBlockLimit(limit);
      KvtLayer layer;
      int error = 0;
      EXPECT_EQ(ReadImage(layer, image, &error), 0) << c.name;
      EXPECT_EQ(error, c.error) << c.name;
      // Reached after a failed check as well, because the checks above are EXPECT and not ASSERT;
      // otherwise a limit of 0 would leak into later tests.
      KvtLayerSetBulkBlockLimit(INT64_MAX);
    }
  }
}

// Cuts at 0, 97, 194 and so on, so that they fall inside different blocks and fields. A cut image
// may still read, and the test accepts that; what it demands is that a failed read sets an error.
TEST(LayerFileMalformed, TruncatedImagesFailWithoutCrashing) {
  const std::vector<BYTE> fixture = Fixture("minimal.nav");
  for (size_t cut = 0; cut < fixture.size(); cut += 97) {
    std::vector<BYTE> image(fixture.begin(), fixture.begin() + static_cast<std::ptrdiff_t>(cut));
    KvtLayer layer;
    int error = 0;
    const int result = ReadImage(layer, image, &error);
    if (!result) {
      EXPECT_NE(error, 0) << cut;
    }
  }
}

TEST(LayerFileRoundTrip, ElementsComeBackWithTheReadersDifferences) {
  KvtLayer source;
  LayerBuilder b(source);
  const int ring = b.Arc(SquareRing(0, 0, 10));
  const int a2 = b.Arc({_FPOINT(20, 0, 0), _FPOINT(30, 5, 0), _FPOINT(40, 0, 0)});
  const int a3 = b.Arc({_FPOINT(50, 0, 0), _FPOINT(60, 0, 0)});
  const int pol = b.Pol({ring});
  const int bare = b.Pol({ring});
  // Setting the count alone is enough: the list stays allocated, but the reader takes a polygon
  // with no boundary arcs as deleted.
  source.GetPol(bare)->nPBA = 0;  // a live polygon without boundary arcs
  b.Pnt(1, 2);
  b.Union(KIND_ARC, {ring, a2});
  const int deadUnion = b.Union(KIND_ARC, {a2});
  // A dead union and a dead arc that keep their stored list counts.
  for (_UNION* u = source.GetUnion(KIND_ARC, deadUnion); u; u = nullptr) {
    u->Status = 0;
    // The list is freed through the layer that holds it. The pointer is cleared next, so that the
    // layer does not free it again or write from it.
    source.FreeMem(u->Member);
    u->Member = nullptr;
  }
  // The arc loses its vertices but keeps nAP at 3, so the writer meets a count with no list behind
  // it and must not follow the pointer.
  for (_ARC* a = source.GetArc(a2); a; a = nullptr) {
    a->Status = 0;
    source.FreeMem(a->AP);
    a->AP = nullptr;
  }
  // Here the count goes to 0 as well. The arc is still live, and being last it shows how the
  // stored table is shortened.
  for (_ARC* a = source.GetArc(a3); a; a = nullptr) {  // a trailing arc without vertices
    source.FreeMem(a->AP);
    a->AP = nullptr;
    a->nAP = 0;
  }
  source.ReserveArcs(1);
  source.SetTitle(u"Round");
  source.SetModified(TRUE);

  const std::vector<BYTE> image = WriteImage(source);
  // A successful write clears the modified flag of the source.
  EXPECT_EQ(source.IsModified(), 0);
  KvtLayer copy;
  int error = 0;
  ASSERT_EQ(ReadImage(copy, image, &error), 1) << error;
  EXPECT_EQ(copy.GetTitle(), u"Round");
  EXPECT_EQ(copy.GetTableCount(KIND_ARC), a2);  // the trailing arc falls beyond the count
  const _ARC* dead = copy.GetArc(a2, 1);
  EXPECT_EQ(dead->Status, 0);
  // A dead arc comes back with its old count of 3 and a null list, so code that walks dead arcs
  // must test AP and not nAP.
  EXPECT_EQ(dead->nAP, 3);
  EXPECT_EQ(dead->AP, nullptr);
  EXPECT_EQ(copy.GetArc(ring)->nAP, source.GetArc(ring)->nAP);
  EXPECT_EQ(copy.GetPol(0, 1)->Status, 0);
  EXPECT_NE(copy.GetPol(pol), nullptr);
  EXPECT_EQ(copy.GetPol(bare), nullptr);  // read as deleted
  // Dead unions differ from dead arcs here: their member count comes back as 0.
  EXPECT_EQ(copy.GetUnion(KIND_ARC, deadUnion, 1)->nMember, 0);
  EXPECT_EQ(copy.GetUnion(KIND_ARC, 1)->nMember, 2);
  // The copy has an ID of its own; the one in the image is not taken over.
  EXPECT_NE(copy.GetId(), source.GetId());
}

// Lists of megabytes and tables past a few ten thousand records: every list
// comes back inside the one bulk block, every record as it was.
TEST(LayerFileRoundTrip, LargeLayerComesBackWithItsListsInTheBulkBlock) {
  KvtLayer source;
  LayerBuilder b(source);
  constexpr int kArcs = 2000, kVertices = 120, kPoints = 70000;
  for (int i = 0; i < kArcs; ++i) {
    std::vector<_FPOINT> line;
    // The coordinates depend on both the arc and the vertex, so a list attached to the wrong arc,
    // or shifted within the block, shows up in the comparison.
    for (int v = 0; v < kVertices; ++v) line.emplace_back(i * 10.0 + v * 0.01, v * 0.5 - i, (i + v) % 7);
    b.Arc(line);
  }
  for (int i = 0; i < kPoints; ++i) b.Pnt(i * 0.25, -i * 0.125);
  const std::vector<BYTE> image = WriteImage(source);
  // 2000 arcs of 120 vertices at 24 bytes make 5760000 bytes. The first factor is a size_t, so the
  // product is not formed as an int.
  ASSERT_GT(image.size(), size_t{kArcs} * kVertices * sizeof(_FPOINT));

  KvtLayer copy;
  int error = 0;
  ASSERT_EQ(ReadImage(copy, image, &error), 1) << error;
  ASSERT_EQ(copy.GetTableCount(KIND_ARC), kArcs);
  ASSERT_EQ(copy.GetTableCount(KIND_NODE), source.GetTableCount(KIND_NODE));
  ASSERT_EQ(copy.GetTableCount(KIND_PNT), kPoints);
  const auto* bulk = static_cast<const BYTE*>(copy.GetBulkBlock());
  ASSERT_NE(bulk, nullptr);
  // The bulk block is a part of the image, so the image's size serves as an upper bound for its
  // length. A list allocated by itself would normally lie outside this range.
  const auto inBulk = [&](const void* p) {
    return static_cast<const BYTE*>(p) >= bulk && static_cast<const BYTE*>(p) < bulk + image.size();
  };
  for (int i = 1; i <= kArcs; ++i) {
    const _ARC* a = copy.GetArc(i);
    const _ARC* s = source.GetArc(i);
    ASSERT_NE(a, nullptr) << i;
    ASSERT_EQ(a->nAP, kVertices) << i;
    EXPECT_TRUE(inBulk(a->AP)) << i;
    EXPECT_EQ(std::memcmp(a->AP, s->AP, sizeof(_FPOINT) * kVertices), 0) << i;
    // Compares the fields in front of AP only, because the pointer itself has to differ between
    // the two layers.
    EXPECT_EQ(std::memcmp(a, s, offsetof(_ARC, AP)), 0) << i;
  }
  for (int i = 1; i <= copy.GetTableCount(KIND_NODE); ++i) {
    const _NODE* n = copy.GetNode(i);
    ASSERT_NE(n, nullptr) << i;
    EXPECT_TRUE(inBulk(n->A)) << i;
    EXPECT_EQ(std::memcmp(n->A, source.GetNode(i)->A, sizeof(int32_t) * n->nA), 0) << i;
  }
  for (int i = 1; i <= kPoints; ++i) {
    const _FPOINT p = copy.GetPnt(i)->GetP();
    // Elements count from 1 but the points were made from 0, hence the shift: point 1 has x 0 and
    // point 5 has x 1. The steps 0.25 and 0.125 are exact in binary, so plain equality holds.
    ASSERT_EQ(p.x, i * 0.25 - 0.25) << i;
    ASSERT_EQ(p.y, -(i - 1) * 0.125) << i;
  }
}

TEST(LayerFileRoundTrip, EmptyLayerWritesZeroEntriesAndReadsBackEmpty) {
  KvtLayer source;
  const std::vector<BYTE> image = WriteImage(source);
  const ImageMap m = Map(image);
  // For an empty layer the tables' entries are wholly empty and not even record 0 is stored.
  // WriteSelected differs in this.
  for (const _FILEPTR& e : m.info.fp) EXPECT_TRUE(FilePtrIsEmpty(e));
  EXPECT_EQ(m.info.nBulkSize, 0);
  // The bulk offset is set even when the bulk is empty: it points just past the info block, which
  // has 1176 bytes.
  EXPECT_EQ(m.info.nBulkOffset, m.h.fp[kLayerInfo].offset + 1176);
  KvtLayer copy;
  ASSERT_EQ(ReadImage(copy, image, nullptr), 1);
  EXPECT_EQ(copy.GetTableCount(KIND_ARC), 0);
}

TEST(LayerFileRoundTrip, WriteInfoStoresNoElements) {
  KvtLayer source;
  LayerBuilder b(source);
  b.Arc({_FPOINT(0, 0, 0), _FPOINT(1, 1, 0)});
  HxMemFile file;
  ASSERT_EQ(WriteInfo(source, &file, nullptr), 1);
  // Writing leaves the position behind the last byte, so the file has to be wound back before it
  // is read.
  file.SeekToBegin();
  KvtLayer copy;
  ASSERT_EQ(copy.ReadInfo(&file, nullptr), 1);
  // The stored count is 0 although the source has an arc: WriteInfo describes a layer without
  // elements, not the size of the source.
  EXPECT_EQ(copy.GetStoredArcCount(), 0);
}

TEST(LayerFileRoundTrip, OptionsNamesAndScaleRangeSurvive) {
  KvtLayer source;
  source.SetPolType(1);
  source.SetNoTextAlign(1);
  source.SetNoQDisp(1, 5);
  source.SetRenderName(KIND_ARC, u"Main roads");
  source.SetOrder(7);
  ScaleDispControl range;
  range.Ctrl = 1;
  range.MinDenomi = 25000.0f;
  source.SetScaleDispControl(range);
  const std::vector<BYTE> image = WriteImage(source);
  KvtLayer copy;
  ASSERT_EQ(ReadImage(copy, image, nullptr), 1);
  EXPECT_EQ(copy.GetPolType(), 1);
  EXPECT_EQ(copy.GetNoTextAlign(), 1);
  EXPECT_EQ(copy.GetNoQDisp(1), 1);
  EXPECT_EQ(copy.GetNoQDisp(0), 0);
  // The name comes back by pointer, so null is ruled out before it is read on the next line.
  ASSERT_NE(copy.GetRenderName(KIND_ARC), nullptr);
  EXPECT_EQ(*copy.GetRenderName(KIND_ARC), u"Main roads");
  EXPECT_EQ(copy.GetOrder(), 7);
  EXPECT_EQ(copy.GetScaleDispControl().MinDenomi, 25000.0f);
}

TEST(LayerFileRoundTrip, ImageInsideALargerFileReadsAtItsOffset) {
  KvtLayer source;
  LayerBuilder b(source);
  b.Arc({_FPOINT(0, 0, 0), _FPOINT(3, 4, 0)});
  HxMemFile file;
  // Twelve characters and the closing zero make 13 bytes, so the image starts at an odd offset.
  // Its blocks must be found from the image's own start and cannot be assumed to be aligned in the
  // file.
  const char prefix[13] = "project head";
  file.Write(prefix, sizeof prefix);
  ASSERT_EQ(source.WriteBinary(&file, nullptr, nullptr), 1);
  // ReadBinary starts at the current position, which has to be the first byte of the image.
  file.Seek(sizeof prefix, CFile::begin);
  KvtLayer copy;
  ASSERT_EQ(copy.ReadBinary(&file, nullptr, nullptr), 1);
  EXPECT_EQ(copy.GetArc(1)->AP[1].y, 4.0);
}

TEST(LayerFileRoundTrip, AttributeTablesTravelWithTheLayer) {
  KvtLayer source;
  LayerBuilder b(source);
  b.Arc({_FPOINT(0, 0, 0), _FPOINT(1, 1, 0)});
  b.Arc({_FPOINT(2, 0, 0), _FPOINT(3, 1, 0)});
  KvtDb* table = source.GetDb(KIND_ARC);
  ASSERT_GE(table->AddFieldNamed(1, u"Name", 0, 20), 0);
  ASSERT_GE(table->AddFieldNamed(3, u"Lanes", 0, 0), 0);
  source.SetDbTitleFixed(KIND_ARC, 1);
  // Only the arc is marked, not the table's record, so a selected record in the copy must come
  // from the arc.
  source.GetArc(2)->Flag |= ELEM_SELECTED;
  const std::vector<BYTE> image = WriteImage(source);
  KvtLayer copy;
  int error = 0;
  ASSERT_EQ(ReadImage(copy, image, &error), 1) << error;
  KvtDb* read = copy.GetDb(KIND_ARC);
  ASSERT_EQ(read->GetFieldCount(), 2);
  EXPECT_EQ(std::u16string(read->GetFieldName(0)), u"Name");
  EXPECT_EQ(std::u16string(read->GetFieldName(1)), u"Lanes");
  // No record was added by hand: the table has one for each of the two arcs.
  EXPECT_EQ(read->GetRecordCount(), 2);
  EXPECT_EQ(copy.IsDbTitleFixed(KIND_ARC), 1);
  EXPECT_EQ(read->IsSelected(2), 1);  // selections follow the elements' bit 0
  EXPECT_EQ(read->IsSelected(1), 0);
}

TEST(LayerFileRoundTrip, PackOnLoadDropsDeletedElements) {
  KvtLayer source;
  LayerBuilder b(source);
  b.Arc({_FPOINT(0, 0, 0), _FPOINT(1, 0, 0)});
  const int dead = b.Arc({_FPOINT(2, 0, 0), _FPOINT(3, 0, 0)});
  b.Arc({_FPOINT(4, 0, 0), _FPOINT(5, 0, 0)});
  b.Delete(KIND_ARC, dead);
  const std::vector<BYTE> image = WriteImage(source);
  KvtLayer packed;
  // Has to be set before the read, since the packing is part of loading.
  packed.SetPackOnLoad(1);
  ASSERT_EQ(ReadImage(packed, image, nullptr), 1);
  EXPECT_EQ(packed.GetTableCount(KIND_ARC), 2);
  // The deleted arc is dropped and the third moves up to number 2, which its end at x 5 shows.
  // Numbers kept from before the save are no longer valid after such a load.
  EXPECT_EQ(packed.GetArc(2)->AP[1].x, 5.0);
  // Packing changes the tables but does not mark the layer as modified.
  EXPECT_EQ(packed.IsModified(), 0);
}

TEST(LayerFileEntries, MemoHasItsOwnEntryAndComesBackAsTheMemoKey) {
  KvtLayer source;
  source.SetKey(u"Memo", u"Surveyed 2024\nby the county");
  const std::vector<BYTE> image = WriteImage(source);
  const ImageMap m = Map(image);
  // The count is in characters without a closing zero: 13 for the first line, 1 for the line break
  // and 13 for the second.
  EXPECT_EQ(m.h.fp[kLayerMemo].count, 27);
  EXPECT_TRUE(FilePtrIsEmpty(m.h.fp[kLayerKeyList]));  // not stored twice
  // The memo is left out of the stored key list, and the source must still have its key after the
  // write.
  EXPECT_EQ(source.GetKeyString(u"Memo"), u"Surveyed 2024\nby the county");
  KvtLayer copy;
  ASSERT_EQ(ReadImage(copy, image, nullptr), 1);
  EXPECT_EQ(copy.GetKeyString(u"Memo"), u"Surveyed 2024\nby the county");
}

TEST(LayerFileEntries, MultiUserStateAndTrackingBlockRoundTrip) {
  KvtLayer source;
  KvtLayer::TrackingStart start;
  start.counts[0] = 4;
  start.counts[1] = 7;
  start.counts[3] = 2;
  start.unionCounts[2] = 9;
  start.startTime = 1700000123;
  // Needs more than 32 bits, so a counter stored or read as an int would come back changed.
  start.counter = 0x123456789AB;
  source.SetMultiUserFlag(3);
  source.SetSharedFlag(1);
  source.SetTimeTracking(1);
  source.SetTrackingStart(start);
  std::vector<BYTE> image = WriteImage(source);
  const ImageMap m = Map(image);
  EXPECT_EQ(m.h.nMultiUser, 3);  // the int at byte 20
  EXPECT_EQ(m.h.bShared, 1);     // the byte at 24
  EXPECT_EQ(offsetof(_LAYERHEAD, nMultiUser), 20u);
  EXPECT_EQ(offsetof(_LAYERHEAD, bShared), 24u);
  EXPECT_EQ(m.h.fp[kLayerTransaction].count, 1);
  EXPECT_EQ(m.h.fp[kLayerTransaction].length, 352);
  KvtLayer copy;
  ASSERT_EQ(ReadImage(copy, image, nullptr), 1);
  EXPECT_EQ(copy.GetMultiUserFlag(), 3);
  EXPECT_EQ(copy.IsSharedFlag(), 1);
  EXPECT_EQ(copy.IsTimeTracking(), 1);
  const KvtLayer::TrackingStart& read = copy.GetTrackingStart();
  EXPECT_EQ(read.counts[1], 7);
  EXPECT_EQ(read.counts[3], 2);
  EXPECT_EQ(read.unionCounts[2], 9);
  EXPECT_EQ(read.startTime, 1700000123);
  EXPECT_EQ(read.counter, 0x123456789AB);

  // A transaction block with a wrong size field is skipped.
  Poke<int32_t>(image, static_cast<size_t>(m.h.fp[kLayerTransaction].offset), 351);
  KvtLayer skipped;
  ASSERT_EQ(ReadImage(skipped, image, nullptr), 1);
  EXPECT_EQ(skipped.IsTimeTracking(), 0);
  EXPECT_EQ(skipped.GetTrackingStart().startTime, 0);

  // Tracking stopped: the marks stay and go with the image.
  source.SetTimeTracking(0);
  KvtLayer stopped;
  ASSERT_EQ(ReadImage(stopped, WriteImage(source), nullptr), 1);
  EXPECT_EQ(stopped.IsTimeTracking(), 0);
  // The start marks alone are reason enough to write the block, even with tracking off.
  EXPECT_EQ(stopped.GetTrackStartTime(), 1700000123);

  // Neither tracking nor marks: no block is written.
  source.SetTrackingStart(KvtLayer::TrackingStart{});
  source.SetMultiUserFlag(0);
  source.SetSharedFlag(0);
  EXPECT_TRUE(FilePtrIsEmpty(Map(WriteImage(source)).h.fp[kLayerTransaction]));
}

namespace {

// Makes a fit for an existing arc and hands it to the layer's map, which owns it from then on. The
// stamp is the arc's less the age: with an arc at 1000, an age of 0 gives a current fit and 10
// gives 990, which the reader takes as stale. Types from 10 up are marked as reversed.
void AddFit(KvtLayer& layer, int arc, int type, std::vector<_FPOINT> points, int32_t age = 0) {
  auto fit = std::make_unique<SplineFit>();
  fit->type = type;
  fit->points = std::move(points);
  fit->TM = layer.GetArc(arc)->TM - age;
  fit->reversed = type >= 10;
  layer.GetSplineFits()->Set(arc, std::move(fit));
}

}  // namespace

TEST(LayerFileEntries, SplineFitsRoundTripAndStaleOnesAreDropped) {
  KvtLayer source;
  LayerBuilder b(source);
  const int a1 = b.Arc({_FPOINT(0, 0, 0), _FPOINT(10, 0, 0)});
  const int a2 = b.Arc({_FPOINT(0, 5, 0), _FPOINT(10, 5, 0)});
  for (int arc : {a1, a2}) source.GetArc(arc)->TM = 1000;  // stamps compare unsigned: keep them positive
  AddFit(source, a1, 10, {_FPOINT(5, 5, 0), _FPOINT(10, 5, 1.5)});
  AddFit(source, a2, 13, {_FPOINT(0, 0, 0), _FPOINT(1, 1, 0), _FPOINT(2, 0, 0)}, 10);  // older than its arc
  const std::vector<BYTE> image = WriteImage(source);
  const ImageMap m = Map(image);
  EXPECT_EQ(m.h.fp[kLayerSplines].count, 2);
  // A head of 96 bytes, then for each fit 32 bytes and 24 per point: 80 for the fit with two
  // points and 104 for the one with three, 280 in all.
  EXPECT_EQ(m.h.fp[kLayerSplines].length, 96 + (32 + 48) + (32 + 72));

  KvtLayer copy;
  ASSERT_EQ(ReadImage(copy, image, nullptr), 1);
  // Both fits are in the image, as the count above shows, so it is the reader that drops the stale
  // one.
  ASSERT_EQ(copy.CountSplineFits(), 1);
  const SplineFit* fit = copy.GetSplineFits()->Lookup(a1);
  ASSERT_NE(fit, nullptr);
  EXPECT_EQ(fit->type, 10);
  EXPECT_TRUE(fit->reversed);
  ASSERT_EQ(fit->points.size(), 2u);
  EXPECT_EQ(fit->points[1].z, 1.5);

  // Fits travel only with elements and the spline bit.
  KvtLayer without;
  // The spline bit is 8. The flags 7 lack it when reading, and 0xF7 is 255 without it when
  // writing.
  ASSERT_EQ(ReadImage(without, image, nullptr, 7), 1);
  EXPECT_EQ(without.CountSplineFits(), 0);
  EXPECT_TRUE(FilePtrIsEmpty(Map(WriteImage(source, 0xF7)).h.fp[kLayerSplines]));
}

TEST(LayerFileEntries, DamagedSplineBlockLeavesTheLayerReadable) {
  KvtLayer source;
  LayerBuilder b(source);
  const int a1 = b.Arc({_FPOINT(0, 0, 0), _FPOINT(10, 0, 0)});
  AddFit(source, a1, 10, {_FPOINT(5, 5, 0), _FPOINT(10, 5, 0)});
  const std::vector<BYTE> image = WriteImage(source);
  const size_t at = static_cast<size_t>(Map(image).h.fp[kLayerSplines].offset);
  // Offsets within the spline block: its head has the record count at 16 and the offset of the
  // first record at 20. The first record follows at 96, with its point count at 16. At 24 bytes a
  // point, 0x40000000 points overflow a 32-bit size, and -1 tests the sign.
  const std::vector<std::pair<size_t, int32_t>> pokes = {
      {at + 16, 0x7FFFFFFF},       // record count
      {at + 96 + 16, 0x40000000},  // point count of the record
      {at + 96 + 16, -1},
      {at + 20, 0x7FFFFFF0},  // first-record offset
      {at, 95},               // head size
  };
  for (const auto& [where, value] : pokes) {
    std::vector<BYTE> bad = image;
    Poke(bad, where, value);
    KvtLayer copy;
    ASSERT_EQ(ReadImage(copy, bad, nullptr), 1) << where;
    EXPECT_EQ(copy.GetTableCount(KIND_ARC), 1);
    // The fit may be lost or may survive, depending on the field that was hit, but damage must not
    // produce additional ones.
    EXPECT_LE(copy.CountSplineFits(), 1);
  }
}

namespace {

// Like WriteImage, but for the selected elements, and with no flags to choose parts. It too sets
// the time pin and puts it back.
std::vector<BYTE> WriteSelectedImage(KvtLayer& layer) {
  KvtLayerPinWriteTime(kFixtureTime);
  HxMemFile file;
  EXPECT_EQ(KvtLayerFileIo::WriteSelected(layer, &file), 1);
  KvtLayerPinWriteTime(0);
  const BYTE* p = file.GetBufferPtr();
  return std::vector<BYTE>(p, p + file.GetLength());
}

}  // namespace

TEST(LayerFileSelected, SelectedElementsAreStoredRenumberedWithTheirFitsAndRecords) {
  KvtLayer source;
  LayerBuilder b(source);
  b.Arc({_FPOINT(0, 0, 0), _FPOINT(1, 0, 0)});
  const int a2 = b.Arc({_FPOINT(2, 0, 0), _FPOINT(3, 0, 0)});
  const int a3 = b.Arc({_FPOINT(4, 0, 0), _FPOINT(5, 1, 0), _FPOINT(6, 0, 0)});
  const int dead = b.Arc({_FPOINT(7, 0, 0), _FPOINT(8, 0, 0)});
  b.Pnt(1, 1);
  const int p2 = b.Pnt(2, 2);
  KvtDb* table = source.GetDb(KIND_ARC);
  ASSERT_GE(table->AddFieldNamed(0, u"Name", 0, 20), 0);
  table->SetText(0, a3, u"third");
  ASSERT_EQ(table->GetTextString(0, a3), u"third");
  // The flags are set before the deletion below, so one arc is selected and dead at the same time
  // and must be left out.
  for (int id : {a2, a3, dead}) source.GetArc(id)->Flag |= ELEM_SELECTED;
  source.GetPnt(p2)->Flag |= ELEM_SELECTED;
  b.Delete(KIND_ARC, dead);  // selected but not live
  AddFit(source, a3, 13, {_FPOINT(4, 0, 0), _FPOINT(5, 1, 0), _FPOINT(6, 0, 0)});
  source.SetKey(u"Memo", u"clip");
  source.SetPathName(u"/maps/roads.nav");
  source.SetMultiUserFlag(2);
  source.SetSharedFlag(1);
  source.SetTimeTracking(1);

  const std::vector<BYTE> image = WriteSelectedImage(source);
  const ImageMap m = Map(image);
  EXPECT_EQ(m.info.fp[kLayerArcs].count, 2);
  // Two live selected arcs and record 0, which the length covers and the count does not.
  EXPECT_EQ(m.info.fp[kLayerArcs].length, 3 * 88);
  EXPECT_EQ(m.info.fp[kLayerPnts].count, 1);
  // No node was selected, so none is stored, although the selected arcs have nodes in the source.
  EXPECT_EQ(m.info.fp[kLayerNodes].count, 0);
  EXPECT_TRUE(FilePtrIsEmpty(m.info.fp[kLayerNrmPnts]));
  // Two vertices of the one arc and three of the other, at 24 bytes: 120. There are no node lists
  // to add to the bulk.
  EXPECT_EQ(m.info.nBulkSize, (2 + 3) * 24);
  EXPECT_EQ(m.h.fp[kLayerDbInfo].count, 468);  // stored so
  EXPECT_EQ(m.h.fp[kLayerDbInfo].length, 468);
  EXPECT_EQ(m.h.fp[kLayerRender].count, 1);
  // The path, the tracking block and the multi-user flag were all set on the source. They are left
  // out because the selection is stored as a layer of its own.
  EXPECT_TRUE(FilePtrIsEmpty(m.h.fp[kLayerPath]));
  EXPECT_TRUE(FilePtrIsEmpty(m.h.fp[kLayerTransaction]));
  EXPECT_EQ(m.h.nMultiUser, 0);
  _LAYERDBINFO db;
  std::memcpy(&db, image.data() + m.h.fp[kLayerDbInfo].offset, sizeof db);
  EXPECT_EQ(db.fp[1].count, 4);  // the source table's full record count
  EXPECT_TRUE(FilePtrIsEmpty(db.fp[2]));

  KvtLayer copy;
  int error = 0;
  ASSERT_EQ(ReadImage(copy, image, &error), 1) << error;
  ASSERT_EQ(copy.GetTableCount(KIND_ARC), 2);
  ASSERT_EQ(copy.GetArc(2)->nAP, 3);
  EXPECT_EQ(copy.GetArc(2)->AP[1].y, 1.0);
  EXPECT_EQ(copy.GetPnt(1)->P.x, 2.0);
  EXPECT_EQ(copy.GetKeyString(u"Memo"), u"clip");
  // The image names 4 records but the copy ends up with one for each arc it has. Record 2 holds
  // the text of source arc 3, so the records are renumbered together with the arcs.
  ASSERT_EQ(copy.GetDb(KIND_ARC)->GetRecordCount(), 2);
  EXPECT_EQ(copy.GetDb(KIND_ARC)->GetTextString(0, 2), u"third");
  ASSERT_NE(copy.GetSplineFits()->Lookup(2), nullptr);  // stored under its position
  EXPECT_EQ(copy.GetSplineFits()->Lookup(a3), nullptr);
  // The fit is stored under 2 without changing the source's own object, which goes on naming arc
  // 3.
  EXPECT_EQ(source.GetSplineFits()->Lookup(a3)->arc, a3);  // the source keeps its ID
}

TEST(LayerFileSelected, NoSelectionStoresRecordZeroOfEachTable) {
  KvtLayer source;
  LayerBuilder b(source);
  b.Arc({_FPOINT(0, 0, 0), _FPOINT(1, 0, 0)});
  const std::vector<BYTE> image = WriteSelectedImage(source);
  const ImageMap m = Map(image);
  // Record sizes of the node, arc, polygon and point tables. Each length is one record with a
  // count of 0, unlike the full write of an empty layer, whose entries are empty.
  const int sizes[4] = {40, 88, 80, 36};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(m.info.fp[i].count, 0);
    EXPECT_EQ(m.info.fp[i].length, sizes[i]);
  }
  EXPECT_EQ(m.info.nBulkSize, 0);
  EXPECT_TRUE(FilePtrIsEmpty(m.h.fp[kLayerSplines]));
  KvtLayer copy;
  ASSERT_EQ(ReadImage(copy, image, nullptr), 1);
  EXPECT_EQ(copy.GetTableCount(KIND_ARC), 0);
}

// The progress object is told where the job starts and the layer's title,
// then the running element count; asked to stop, writing and reading stop
// with error 9.
TEST(LayerFileProgress, TitleAndStepsBothWaysAndStopping) {
  KvtLayer layer;
  LayerBuilder b(layer);
  b.Arc({_FPOINT(0, 0, 0), _FPOINT(10, 0, 0)});
  b.Arc({_FPOINT(10, 0, 0), _FPOINT(10, 10, 0)});
  b.Pnt(5, 5);
  layer.SetTitle(u"Roads");
  HxProgressLog writing;
  HxMemFile file;
  int error = 0;
  ASSERT_EQ(KvtLayerFileIo::WriteLayerData(layer, &file, &error, &writing, 255), 1) << error;
  EXPECT_EQ(writing.starts, std::vector<int>{0});
  // The title, then each attribute table's writer shows the file's path
  // (none for a memory file).
  ASSERT_FALSE(writing.texts.empty());
  EXPECT_EQ(writing.texts.front(), u"Roads");
  for (size_t i = 1; i < writing.texts.size(); ++i) EXPECT_EQ(writing.texts[i], file.GetFilePath());
  ASSERT_FALSE(writing.steps.empty());
  // Nodes, arcs, polygons and points, each counted twice. With three nodes this is 2 * (3 + 2 + 0
  // + 1) = 12. The total must be the same in every step, or the shown share of the work would
  // jump.
  const int total = 2 * (layer.GetTableCount(KIND_NODE) + 2 + 0 + 1);
  for (const auto& step : writing.steps) EXPECT_EQ(step.second, total);

  const std::vector<BYTE> image(file.GetBufferPtr(), file.GetBufferPtr() + file.GetLength());
  HxProgressLog reading;
  KvtLayer back;
  ASSERT_EQ(ReadImage(back, image, &error, -1, &reading), 1) << error;
  EXPECT_EQ(reading.texts, std::vector<std::u16string>{u"Roads"});
  ASSERT_FALSE(reading.steps.empty());
  // The last step has to reach the total, so that the display ends complete.
  EXPECT_EQ(reading.steps.back().first, reading.steps.back().second);

  HxProgressLog stopWriting(1);
  HxMemFile stopped;
  EXPECT_EQ(KvtLayerFileIo::WriteLayerData(layer, &stopped, &error, &stopWriting, 255), 0);
  EXPECT_EQ(error, 9);
  HxProgressLog stopReading(1);
  KvtLayer cut;
  // The stopped write has left 9 in the variable; without the reset the check below could pass on
  // that old value.
  error = 0;
  EXPECT_EQ(ReadImage(cut, image, &error, -1, &stopReading), 0);
  EXPECT_EQ(error, 9);
}

// A boundary repeats an arc when one arc number, either way round, comes more
// than twice: checked against a plain count over short boundaries (sorted on
// the stack) and long ones, with the end values of the references.
TEST(LayerFileBoundaries, RepeatedArcsAgreeWithAPlainCount) {
  // The plain rule to compare with: count by arc number without its sign and answer true at the
  // third use. So 7, -7 is no repeat, but 7, -7, 7 is.
  const auto counted = [](const std::vector<int32_t>& arcs) {
    std::map<int, int> seen;
    for (int32_t a : arcs)
      if (++seen[ArcNumber(a)] > 2) return true;
    return false;
  };
  // Besides the empty and the shortest boundaries these hold the ends of the range: INT32_MIN has
  // no positive counterpart in 32 bits, while INT32_MAX does have a negative one.
  const std::vector<std::vector<int32_t>> cases = {
      {},          {7},         {7, -7},           {7, -7, 7},         {1, 2, 3},
      {5, -5, 2},  {3, 1, -3, 1, 3}, {INT32_MIN, 0, INT32_MIN}, {INT32_MAX, -INT32_MAX, INT32_MAX},
  };
  for (const auto& arcs : cases)
    EXPECT_EQ(LayerBoundaryRepeatsAnArc(arcs.data(), static_cast<int>(arcs.size())), counted(arcs))
        << arcs.size() << " arcs";
  // A fixed seed, so a failing round can be run again with the same build.
  std::mt19937 random(99);
  for (int round = 0; round < 400; ++round) {
    const int n = 3 + static_cast<int>(random() % 200);
    // Arc numbers are drawn from 1 to spread, which lies between 1 and twice the length. A small
    // spread makes a third use certain or likely, a large one makes it rare, so both answers come
    // up. Lengths run from 3 to 202.
    const int spread = 1 + static_cast<int>(random() % (2 * n));
    std::vector<int32_t> arcs(static_cast<size_t>(n));
    for (int32_t& a : arcs) a = (1 + static_cast<int32_t>(random() % spread)) * (random() % 2 ? 1 : -1);
    EXPECT_EQ(LayerBoundaryRepeatsAnArc(arcs.data(), n), counted(arcs)) << n << " arcs over " << spread;
  }
  // A null list counts as no repeat even when the count says 5; the pointer must be tested before
  // the first element is read.
  EXPECT_FALSE(LayerBoundaryRepeatsAnArc(nullptr, 5));
}
