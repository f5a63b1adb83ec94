// Images written by tests/fixtures/make_tin_fixtures.py from the stored layouts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "TinTestKit.h"
#include "elev/KvtTin.h"
#include "util/HxFile.h"
#include "util/HxMemFile.h"

namespace {

// Looks below the directory named by the environment variable, or below the current one when it is
// unset. Binary mode keeps bytes from being translated, and a file that cannot be opened gives an
// empty string.
std::string FixtureBytes(const std::string& name) {
  const char* base = std::getenv("KVT_TEST_DATA");
  const std::string path = std::string(base ? base : ".") + "/elev/" + name;
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The code starts at -1, so a test that expects 0 also proves that the reader set it. The caller
// must say which reader fits the bytes, since the legacy form has its own.
int FixtureRead(KvtTin& tin, const std::string& bytes, bool legacy = false) {
  HxMemFile file(TRUE);
  file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
  file.SeekToBegin();
  int error = -1;
  if (legacy) tin.ReadLegacy(&file, &error, nullptr);
  else tin.ReadBinary(&file, &error, nullptr);
  return error;
}

// A failed ASSERT leaves this function, so the counts come first to keep the element accesses
// below within the tables. Two tests share these checks, so centres, bounds and normals must come
// out alike from full and short records.
void ExpectSquare(const KvtTin& tin) {
  ASSERT_EQ(tin.m_nPoint, 4);
  ASSERT_EQ(tin.m_nTri, 2);
  EXPECT_EQ(tin.GetDisp(), 3);
  EXPECT_EQ(tin.GetTitle(), u"Hills");
  EXPECT_EQ(tin.GetPathNameRaw(), u"C:\\tin\\hills.ptn");
  EXPECT_EQ(tin.m_pPoint[3].z, 3);
  const _TINTRI& t = tin.m_pTri[1];
  EXPECT_EQ(t.corner[0], 1);
  EXPECT_EQ(t.corner[1], 3);
  EXPECT_EQ(t.corner[2], 2);
  EXPECT_EQ(t.nb[0], 2);
  EXPECT_EQ(t.centre.x, 67);
  EXPECT_EQ(t.centre.y, 33);
  EXPECT_EQ(tin.m_pTri[2].centre.z, 3);
  EXPECT_EQ(tin.m_pTri[2].zmax, 4);
  EXPECT_EQ(t.x2, 100);
  EXPECT_GT(t.normal.z, 0.99);
  EXPECT_EQ(TinTestInvariants(tin), "");
}

}  // namespace

TEST(KvtTinFixture, CurrentFormReads) {
  KvtTin tin;
  EXPECT_EQ(FixtureRead(tin, FixtureBytes("current.ptn")), 0);
  ExpectSquare(tin);
  EXPECT_EQ(tin.GetRectKei(), 9);
}

TEST(KvtTinFixture, ShortTriangleRecordsAreExpanded) {
  KvtTin tin;
  EXPECT_EQ(FixtureRead(tin, FixtureBytes("short.ptn")), 0);
  ExpectSquare(tin);
}

TEST(KvtTinFixture, V6AndLegacyStoredUnitsRoundWithoutAHalf) {
  for (bool legacy : {false, true}) {
    KvtTin tin;
    EXPECT_EQ(FixtureRead(tin, FixtureBytes(legacy ? "legacy.ptn" : "v6.ptn"), legacy), 0) << legacy;
    ASSERT_EQ(tin.m_nPoint, 3);
    ASSERT_EQ(tin.m_nTri, 1);
    EXPECT_EQ(tin.GetFormatVersion(), legacy ? 500 : 600);
    EXPECT_EQ(tin.GetDisp(), legacy ? 4 : 2);
    _FPOINT expected;
    tin.LPointToFPoint(_LPOINT(_FPOINT(10, -10, 5)), expected);
    EXPECT_EQ(tin.m_pPoint[1].x, expected.x) << legacy;
    EXPECT_EQ(tin.m_pPoint[1].y, expected.y) << legacy;
    _FPOINT eleven;
    // This supports the comparison above: if stored 10 and 11 were converted to the same x, a
    // match with 10 would prove little.
    tin.LPointToFPoint(_LPOINT(_FPOINT(11, -10, 5)), eleven);
    EXPECT_NE(eleven.x, expected.x);
    const double factor = tin.Info().Factor, offset = tin.Info().Offset;
    // The stored height passes through the factor and offset of the image: in the legacy case 7
    // becomes 7 * 0.5 + 100 = 103.5.
    EXPECT_EQ(tin.m_pTri[1].zmax, 7 * factor + offset);
    if (legacy) {
      EXPECT_EQ(tin.GetTitle(), u"古い地図");
      EXPECT_EQ(factor, 0.5);
      EXPECT_EQ(offset, 100.0);
    }
  }
}

TEST(KvtTinFixture, EveryCutOfTheImagesIsRefusedCleanly) {
  for (const char* name : {"current.ptn", "short.ptn", "v6.ptn", "legacy.ptn"}) {
    const std::string bytes = FixtureBytes(name);
    ASSERT_FALSE(bytes.empty()) << name;
    // The cuts start at 0, an empty file, and stay below the full size, so the whole image is not
    // among them.
    for (size_t cut = 0; cut < bytes.size(); cut += 97) {
      KvtTin tin;
      const int error = FixtureRead(tin, bytes.substr(0, cut), std::string(name) == "legacy.ptn");
      EXPECT_NE(error, 0) << name << " cut at " << cut;
    }
  }
}

// A mutation test: single bytes of each image changed at random never crash
// the readers, and whatever they accept keeps its corners on its points.
TEST(KvtTinFixture, MutatedImagesReadSafely) {
  unsigned seed = 12345;
  for (const char* name : {"current.ptn", "short.ptn", "v6.ptn", "legacy.ptn"}) {
    const std::string good = FixtureBytes(name);
    for (int round = 0; round < 300; ++round) {
      std::string bytes = good;
      for (int k = 0; k < 3; ++k) {
        // The fixed seed and wrapping unsigned arithmetic repeat the same changes on each run. The
        // position skips the low eight bits, which repeat quickly in such a generator, and the new
        // value is the top eight. The first draw, 3554416254, puts byte 211 at 13884438 modulo the
        // size.
        seed = seed * 1103515245u + 12345u;
        bytes[(seed >> 8) % bytes.size()] = static_cast<char>(seed >> 24);
      }
      KvtTin tin;
      // The code is ignored because a changed image may be either refused or accepted; only the
      // resulting table is checked.
      FixtureRead(tin, bytes, std::string(name) == "legacy.ptn");
      for (int i = 1; i <= tin.m_nTri; ++i)
        for (int c : tin.m_pTri[i].corner)
          if (tin.m_pTri[i].key > 0) {
            ASSERT_TRUE(c >= 1 && c <= tin.m_nPoint) << name;
          }
    }
  }
}
