// The version-6 block of the style table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "render/style/RenderParams.h"
#include "render/style/StyleEntryImages.h"
#include "render/style/VSymbol.h"
#include "util/HxMemFile.h"

namespace {

// Reads the whole file as raw bytes, looking under the current directory when KVT_TEST_DATA is
// unset. A file that cannot be opened gives an empty vector.
std::vector<uint8_t> Fixture(const std::string& name) {
  const char* dir = std::getenv("KVT_TEST_DATA");
  std::ifstream in(std::string(dir ? dir : ".") + "/render/style/" + name, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Takes the bytes by value, so the memory file works on a private copy that lives until the read
// is over. Returns 0 on success, else the reader's error code, or -1 if it set none.
int Read(RenderParams& rp, std::vector<uint8_t> bytes, unsigned mask) {
  HxMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
  int error = -1;
  return rp.ReadBlock(&file, &error, nullptr, mask) ? 0 : error;
}

TEST(RenderParamsOldTest, VersionSixBlockReadsItsTablesLegendAndSymbols) {
  RenderParams rp;
  ASSERT_EQ(Read(rp, Fixture("renderparams-v6.kvp"), kRenderParamsAll), 0);
  EXPECT_EQ(rp.GetTitle(), u"旧表");
  EXPECT_EQ(rp.GetFormatVersion(), 600);
  ASSERT_EQ(rp.GetArcPenCount(), 2);
  const _ARCPEN* thick = RenderParams::FindArcPen(&rp, 55, 1);
  ASSERT_NE(thick, nullptr);
  EXPECT_EQ(StyleCaptionText(thick->Caption), u"太線");
  EXPECT_EQ(thick->OverlayOrder, 0);  // bytes 248 on are not read
  // 56 + 164 + 188 = 408 bytes, and the symbol check below must return that same size.
  EXPECT_EQ(thick->VSymbolSize, 56 + (116 + 2 * 24) + (116 + 3 * 24));
  EXPECT_EQ(VSymbolCheck(thick->VSymbol.Data(), thick->VSymbol.Size()), static_cast<uint32_t>(thick->VSymbolSize));
  // The stored ids named the pens in stored order; they still do after the sort.
  EXPECT_EQ(static_cast<_ARCPEN*>(rp.EntryFromPaletteId(0))->Range0, 50);
  EXPECT_EQ(static_cast<_ARCPEN*>(rp.EntryFromPaletteId(1))->Range0, 1);
  EXPECT_EQ(rp.GetPaletteWindowBlock().Dan, 3);
  // A symbol with a one-point part is dropped.
  const _PNTPAT* pat = RenderParams::FindPntPat(&rp, 7, 1);
  // The pattern entry itself has to survive; only its image goes, leaving a size of 0.
  ASSERT_NE(pat, nullptr);
  EXPECT_FALSE(pat->Image);
  EXPECT_EQ(pat->ImageSize, 0);
}

TEST(RenderParamsOldTest, PenMaskLoadsPensAndTitleOnly) {
  RenderParams rp;
  // Seeds one id so that the zero count below shows the read clears the list even under the pen
  // mask, while the window block keeps its earlier value.
  rp.SetPaletteIds({kPaletteIdPen | 0});
  PaletteWindow w = rp.GetPaletteWindowBlock();
  ASSERT_EQ(Read(rp, Fixture("renderparams-v6.kvp"), kRenderParamsPens), 0);
  EXPECT_EQ(rp.GetArcPenCount(), 2);
  EXPECT_EQ(rp.GetPntPatCount(), 0);
  EXPECT_EQ(rp.GetPaletteIdCount(), 0);
  EXPECT_EQ(rp.GetPaletteWindowBlock().Dan, w.Dan);
  EXPECT_EQ(rp.GetTitle(), u"旧表");
}

TEST(RenderParamsOldTest, DamagedVersionSixBlocksReadWithoutHarm) {
  const std::vector<uint8_t> fixture = Fixture("renderparams-v6.kvp");
  uint32_t seed = 6;
  for (int round = 0; round < 800; ++round) {
    std::vector<uint8_t> bytes = fixture;
    for (int c = 0; c < 4; ++c) {
      // Unsigned wraparound keeps the sequence the same on each run. From 6 the first seed is
      // 2326136519, which writes 138 at 9086470 modulo the size.
      seed = seed * 1103515245u + 12345u;
      bytes[(seed >> 8) % bytes.size()] = static_cast<uint8_t>(seed >> 24);
    }
    RenderParams rp;
    // The result is ignored because a damaged block may be refused or accepted.
    Read(rp, bytes, kRenderParamsAll);
    for (int i = 0; i < rp.GetArcPenCount(); ++i) {
      const _ARCPEN* pen = RenderParams::FindArcPen(&rp, i, 0);
      if (pen->VSymbol) {
        // A pen may lose its symbol to the damage, but one it keeps must still pass the check.
        EXPECT_NE(VSymbolCheck(pen->VSymbol.Data(), pen->VSymbol.Size()), 0u);
      }
    }
  }
}

}  // namespace
