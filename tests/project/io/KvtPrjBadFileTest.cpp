/*
 * Writes a small project to a byte image before each test, damages copies of that image and reads
 * each copy into a new project. The fixture keeps the image, its header and the header's position,
 * from which the helpers work out where to patch or cut. Damage to a single member or title can
 * still give a successful read with fewer layers, while a bad section or a short file fails the
 * whole read with a nonzero error. A stop asked for through the progress object ends a read in the
 * same way. The last test makes random changes from a fixed seed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

#include "doc/DocLoadReason.h"
#include "project/KvtPrjStore.h"
#include "project/KvtPrjTestKit.h"
#include "util/HxProgress.h"
#include "util/HxWideText.h"

using namespace prjtest;

namespace {

class PrjBadFile : public ::testing::Test {
protected:
  void SetUp() override {
    PinTimes(true);
    KvtMgr project(nullptr, 1);
    project.SetTitle(u"Bad");
    project.GetLayerFolder()->Add(NewLayer(u"A"));
    project.GetLayerFolder()->AddFolder(u"F")->Add(NewLayer(u"B"));
    KvtLayer* byPath = NewLayer(u"C");
    // C is stored by path, and no file exists there. That is why the cases below expect two
    // layers, not three, even where only the title is damaged.
    byPath->SetPathName(u"/nonexistent/c.nav");
    project.GetLayerFolder()->Add(byPath);
    project.GetDbFolder()->Add(NewDb(u"T"));
    m_image = Write(project);
    m_head = Header(m_image);
    m_headAt = HeaderAt(m_image);
  }
  void TearDown() override { PinTimes(false); }

  // The type of the value decides how many bytes are overwritten, so callers spell out int32_t or
  // int64_t to fit the stored member. The patch must lie inside the image. The fixture's own image
  // stays intact for the next case.
  template <class V>
  ImageBytes Patched(size_t at, V value) const {
    ImageBytes b = m_image;
    std::memcpy(b.data() + at, &value, sizeof value);
    return b;
  }
  // The entries start 32 bytes into the header and take 24 bytes each; entry 2 is at m_headAt + 32
  // + 48 = m_headAt + 80. The offset of a section lies 16 bytes into its entry, which is where the
  // cases below patch it.
  size_t EntryAt(int entry) const { return m_headAt + 32 + 24 * static_cast<size_t>(entry); }
  size_t SectionAt(int entry) const { return static_cast<size_t>(m_head.fp[entry].offset); }

  ImageBytes m_image;
  _MGRHEADER m_head{};
  size_t m_headAt = 0;
};

TEST_F(PrjBadFile, MalformedCountsLengthsAndOffsets) {
  struct Case {
    const char* name;
    ImageBytes bytes;
    int result;
    int layers;  // layers placed when it reads
  };
  const size_t tree = SectionAt(kPrjLayerTree);
  const size_t items = SectionAt(kPrjLayers);
  // Tree order A, C, B: the by-path layer C is the second member.
  _FILEPTR second;
  // The member pointers begin 64 bytes into the section, 24 bytes apart, so this one belongs to
  // the second member. In the same way items + 64 + 16 in the cases is the offset of the first
  // member, A; losing A leaves one layer.
  std::memcpy(&second, m_image.data() + items + 64 + 24, sizeof second);
  const Case cases[] = {
      {"tree nTitleLen 0x7FFFFFFF", Patched(tree + 12, int32_t{0x7FFFFFFF}), 1, 2},
      {"tree nFolders 0x7FFFFFFF", Patched(tree + 4, int32_t{0x7FFFFFFF}), 1, 2},
      {"layer count beyond its section", Patched(items + 8, int32_t{0x7FFFFFFF}), 0, 0},
      {"nPathLen past the file", Patched(static_cast<size_t>(second.offset) + 12, int32_t{0x7FFFFFFF}), 1, 2},
      {"negative layer section offset", Patched(EntryAt(kPrjLayers) + 16, int64_t{-100}), 0, 0},
      {"negative member offset", Patched(items + 64 + 16, int64_t{-64}), 1, 1},
      {"table section offset past the end", Patched(EntryAt(kPrjDbs) + 16, int64_t{1} << 40), 0, 0},
      {"header size not 1568", Patched(m_headAt, int32_t{1567}), 0, 0},
      {"title count 0x7FFFFFFF", Patched(EntryAt(kPrjTitle), int32_t{0x7FFFFFFF}), 1, 2},
  };
  for (const Case& c : cases) {
    // A new project for each case, so layers from an earlier read cannot count towards this one.
    KvtMgr back(nullptr, 1);
    int error = 0;
    EXPECT_EQ(Read(back, c.bytes, &error), c.result) << c.name << " error " << error;
    if (c.result) EXPECT_EQ(back.GetLayerCount(), c.layers) << c.name << " " << back.GetLayerCount();
    else EXPECT_NE(error, 0) << c.name;
  }
}

TEST_F(PrjBadFile, TruncatedFilesFailWithTheirCode) {
  // The cuts leave an empty file, 50 bytes, all but the last byte before the header, and a header
  // that ends after 100 of its 1568 bytes.
  for (size_t keep : {size_t{0}, size_t{50}, m_headAt - 1, m_headAt + 100}) {
    ImageBytes b(m_image.begin(), m_image.begin() + static_cast<std::ptrdiff_t>(keep));
    KvtMgr back(nullptr, 1);
    int error = 0;
    EXPECT_EQ(Read(back, b, &error), 0) << keep;
    EXPECT_NE(error, 0) << keep;
  }
  // Cut inside the sections: nothing is loaded, and the reason names the
  // byte where the file ends and the block it cuts.
  const size_t cut = SectionAt(kPrjDbs) + 10;
  ImageBytes half(m_image.begin(), m_image.begin() + static_cast<std::ptrdiff_t>(cut));
  KvtMgr back(nullptr, 1);
  int error = 0;
  // The reason outlives a single read, so it is cleared first and the text checked below must come
  // from this one.
  DocClearLoadReason();
  EXPECT_EQ(Read(back, half, &error), 0);
  EXPECT_EQ(error, kPrjErrShort);
  EXPECT_EQ(back.GetLayerCount(), 0);
  EXPECT_EQ(HxUtf8FromU16(DocLoadReason()),
            "file ends at byte " + std::to_string(cut) + " inside block " + std::to_string(kPrjDbs));
}

// A progress object that asks to stop at the second member.
struct StopAtSecond : HxProgress {
  // A nonzero answer asks the reader to stop. The first call, with done = 0, lets it go on; done =
  // 1 stops it.
  int Step(int done, int) override { return done >= 1; }
};

TEST_F(PrjBadFile, StopAskedThroughProgressEndsWithNine) {
  HxMemFile file(m_image.data(), static_cast<unsigned>(m_image.size()), 0, FALSE);
  KvtMgr back(nullptr, 1);
  StopAtSecond stop;
  int error = 0;
  EXPECT_EQ(back.ReadFile(&file, &error, &stop), 0);
  EXPECT_EQ(error, 9);
  // The stop comes after a member has been handled, yet no layer may remain in the project.
  EXPECT_EQ(back.GetLayerCount(), 0);
}

// Random byte changes and cuts of a small project and of the independently
// written fixture: every read ends with a result, under the sanitizers.
TEST_F(PrjBadFile, RandomMutationsEndCleanly) {
  std::vector<ImageBytes> seeds{m_image};
  const char* root = std::getenv("KVT_TEST_DATA");
  std::ifstream in(std::string(root && *root ? root : ".") + "/project/minimal.kvt", std::ios::binary);
  seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // The seed is fixed and the standard defines the generator's sequence, so a failing round can be
  // repeated.
  std::mt19937 random(12345);
  for (const ImageBytes& seed : seeds) {
    const size_t headAt = HeaderAt(seed);
    // The ranges below are counted from headAt, so a seed that gives 0 ends the test here.
    ASSERT_GT(headAt, 0u);
    for (int round = 0; round < 150; ++round) {
      ImageBytes b = seed;
      const int changes = 1 + static_cast<int>(random() % 8);
      for (int k = 0; k < changes; ++k) {
        // Mostly past the object file block, whose checksum refuses changes.
        const size_t at = headAt + random() % (b.size() - headAt);
        // About a quarter of the changes write 0xFF, which makes negative or very large counts and
        // offsets more frequent than plain random bytes would.
        b[at] = static_cast<uint8_t>(random() % 4 == 0 ? 0xFF : random());
      }
      // Every tenth round also cuts the file somewhere from the start of the header on, so cuts
      // and changed bytes are tried together.
      if (round % 10 == 0) b.resize(headAt + random() % (b.size() - headAt));
      KvtMgr back(nullptr, 1);
      int error = 0;
      const int ok = Read(back, b, &error);
      // A failure names its code, except a header whose mode this build does not read.
      int32_t mode = 0;
      // The size is checked because a cut may have removed these bytes. In that case mode stays 0
      // and a failed read has to name its error.
      if (b.size() >= headAt + 16) std::memcpy(&mode, b.data() + headAt + 12, 4);
      EXPECT_TRUE(ok == 1 || error != 0 || (mode != 0 && mode != 1)) << round;
    }
  }
}

}  // namespace
