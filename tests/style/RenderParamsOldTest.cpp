// The version-6 block of the style table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "style/RenderParams.h"
#include "style/StyleEntryImages.h"
#include "style/VSymbol.h"
#include "util/HxMemFile.h"

namespace {

std::vector<uint8_t> Fixture(const std::string& name) {
  const char* dir = std::getenv("KVT_TEST_DATA");
  std::ifstream in(std::string(dir ? dir : ".") + "/style/" + name, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The mask has no default here, so each test states which parts it loads. As the result, 0 means
// success, and -1 means a failure that set no code.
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
  // The stored symbol is converted while reading. The new size is a 56-byte header and, for each
  // part, 116 bytes plus 24 per point: with 2 and 3 points that is 56 + 164 + 188 = 408.
  EXPECT_EQ(thick->VSymbolSize, 56 + (116 + 2 * 24) + (116 + 3 * 24));
  EXPECT_EQ(VSymbolCheck(thick->VSymbol.Data(), thick->VSymbol.Size()), static_cast<uint32_t>(thick->VSymbolSize));
  // The stored ids named the pens in stored order; they still do after the sort.
  EXPECT_EQ(static_cast<_ARCPEN*>(rp.EntryFromPaletteId(0))->Range0, 50);
  // Stored order was key 50 and then key 1, so after the sort id position 1 has to lead to the pen
  // that is now first.
  EXPECT_EQ(static_cast<_ARCPEN*>(rp.EntryFromPaletteId(1))->Range0, 1);
  EXPECT_EQ(rp.GetPaletteWindowBlock().Dan, 3);
  // A symbol with a one-point part is dropped.
  const _PNTPAT* pat = RenderParams::FindPntPat(&rp, 7, 1);
  // The entry stays in the table; only its image and the size are cleared.
  ASSERT_NE(pat, nullptr);
  EXPECT_FALSE(pat->Image);
  EXPECT_EQ(pat->ImageSize, 0);
}

TEST(RenderParamsOldTest, PenMaskLoadsPensAndTitleOnly) {
  RenderParams rp;
  // An id is set beforehand to show that a read of the pens alone clears the list. An id kept from
  // before could name a different pen in the new table.
  rp.SetPaletteIds({kPaletteIdPen | 0});
  PaletteWindow w = rp.GetPaletteWindowBlock();
  ASSERT_EQ(Read(rp, Fixture("renderparams-v6.kvp"), kRenderParamsPens), 0);
  EXPECT_EQ(rp.GetArcPenCount(), 2);
  EXPECT_EQ(rp.GetPntPatCount(), 0);
  EXPECT_EQ(rp.GetPaletteIdCount(), 0);
  // The fixture's own legend has Dan 3, so an unchanged value shows that the mask held the legend
  // back. The title is loaded all the same.
  EXPECT_EQ(rp.GetPaletteWindowBlock().Dan, w.Dan);
  EXPECT_EQ(rp.GetTitle(), u"旧表");
}

TEST(RenderParamsOldTest, DamagedOldBlocksReadWithoutHarm) {
  for (const char* name : {"renderparams-v6.kvp", "renderparams-532.kvp", "renderparams-1296.kvp"}) {
    const std::vector<uint8_t> fixture = Fixture(name);
    // The seed restarts for each file, so the damage done to one fixture does not depend on those
    // before it.
    uint32_t seed = 6;
    for (int round = 0; round < 800; ++round) {
      std::vector<uint8_t> bytes = fixture;
      for (int c = 0; c < 4; ++c) {
        // The unsigned arithmetic wraps by definition, which keeps the sequence the same on every
        // platform. The position comes from bit 8 upwards and the value from the top byte, because
        // the lowest bits of such a generator repeat after short periods.
        seed = seed * 1103515245u + 12345u;
        bytes[(seed >> 8) % bytes.size()] = static_cast<uint8_t>(seed >> 24);
      }
      RenderParams rp;
      // The result is ignored on purpose: a damaged block may be refused. What counts is that the
      // read ends and that the pens it leaves behind are sound.
      Read(rp, bytes, kRenderParamsAll);
      for (int i = 0; i < rp.GetArcPenCount(); ++i) {
        const _ARCPEN* pen = RenderParams::FindArcPen(&rp, i, 0);
        if (pen->VSymbol) {
          // VSymbolCheck gives 0 for a symbol that is not sound, so a pen must hold either no
          // symbol or one that passes.
          EXPECT_NE(VSymbolCheck(pen->VSymbol.Data(), pen->VSymbol.Size()), 0u);
        }
      }
    }
  }
}

}  // namespace

namespace {

TEST(RenderParamsLegacyTest, Layout532ReadsItsRecordsIdsAndLegend) {
  RenderParams rp;
  ASSERT_EQ(Read(rp, Fixture("renderparams-532.kvp"), kRenderParamsAll), 0);
  EXPECT_EQ(rp.GetFormatVersion(), 400);
  EXPECT_EQ(rp.GetTitle(), u"古い表");
  ASSERT_EQ(rp.GetArcPenCount(), 1);
  // The caption has to come back as exactly 63 characters, with nothing from the neighbouring
  // fields attached to it.
  EXPECT_EQ(StyleCaptionText(RenderParams::FindArcPen(&rp, 0, 0)->Caption), std::u16string(63, u'a'));
  EXPECT_EQ(RenderParams::FindArcPen(&rp, 0, 0)->Width, 0.5f);
  // Version 4: the brush's bitmap gives its ImageSize, and Factor becomes 1.
  const _POLBRUSH* brush = RenderParams::FindPolBrush(&rp, 3, 1);
  ASSERT_NE(brush, nullptr);
  // The size has to be worked out from the bitmap in this version, so it is compared with the
  // known length of the DIB.
  EXPECT_EQ(brush->ImageSize, 56);
  EXPECT_EQ(brush->Factor, 1.0f);
  EXPECT_EQ(StyleCaptionText(brush->Caption), u"水田");
  // The pattern with neither ExPat nor an image is dropped; the stored ids
  // (four) no longer match and are rebuilt.
  ASSERT_EQ(rp.GetPntPatCount(), 1);
  const _PNTPAT* pat = RenderParams::FindPntPat(&rp, 7, 1);
  EXPECT_EQ(PntPatImageKind(pat), kStyleImageDib);
  EXPECT_EQ(pat->Factor, 1.0f);
  EXPECT_EQ(pat->Spot[1], 5.0);
  EXPECT_EQ(rp.PaletteIds(), (std::vector<int32_t>{kPaletteIdPen | 0, kPaletteIdBrush | 0, kPaletteIdPntPat | 0}));
  // The 256-byte legend block through its 520-byte form.
  const PaletteWindow& w = rp.GetPaletteWindowBlock();
  EXPECT_EQ(w.Dan, 2);
  EXPECT_EQ(w.FillOrder, 2);
  EXPECT_EQ(w.PolFrameWidth, 0.3);
  EXPECT_EQ(w.Font.lfHeight, -12);
  EXPECT_EQ(std::u16string(w.Font.lfFaceName), u"MS UI Gothic");
}

TEST(RenderParamsLegacyTest, OldIdKindsMoveFromTheTopFourBits) {
  std::vector<uint8_t> bytes = Fixture("renderparams-532.kvp");
  int32_t idsAt;
  // The word at byte 280 is the offset of the id list, which starts with its count. The words
  // written below are that count, 3, and then one id each for a pattern, a brush and a pen.
  std::memcpy(&idsAt, bytes.data() + 280, 4);
  // Three ids for the three entries read, kinds in the top four bits.
  const int32_t ids[] = {3, 0x40000000, 0x20000000, 0x10000000};
  std::memcpy(bytes.data() + idsAt, ids, sizeof ids);
  const int32_t widths = 0;
  // The count of column widths follows directly after the ids. Setting it to 0 keeps leftover
  // bytes of the longer original list from being read as widths.
  std::memcpy(bytes.data() + idsAt + sizeof ids, &widths, 4);
  RenderParams rp;
  ASSERT_EQ(Read(rp, bytes, kRenderParamsAll), 0);
  // The order is the reverse of table order, so the ids were converted one by one and kept, not
  // rebuilt.
  EXPECT_EQ(rp.PaletteIds(), (std::vector<int32_t>{kPaletteIdPntPat | 0, kPaletteIdBrush | 0, kPaletteIdPen | 0}));

  // Kind 3 with index 5 becomes 0x3000005, which names no table: rebuilt.
  const int32_t odd[] = {3, 0x10000000, 0x20000000, 0x30000005};
  // Only the count and the ids are replaced; the zero width count from above is still in place
  // behind them.
  std::memcpy(bytes.data() + idsAt, odd, sizeof odd);
  RenderParams again;
  ASSERT_EQ(Read(again, bytes, kRenderParamsAll), 0);
  // One bad id discards the whole list, including the two good ones, and the result is in table
  // order.
  EXPECT_EQ(again.PaletteIds(), (std::vector<int32_t>{kPaletteIdPen | 0, kPaletteIdBrush | 0, kPaletteIdPntPat | 0}));
}

}  // namespace

namespace {

TEST(RenderParamsLegacyTest, Layout1296ReadsPensArrowsLegendAndExtra) {
  RenderParams rp;
  ASSERT_EQ(Read(rp, Fixture("renderparams-1296.kvp"), kRenderParamsAll), 0);
  EXPECT_EQ(rp.GetFormatVersion(), 500);
  EXPECT_EQ(rp.GetTitle(), u"旧式");
  ASSERT_EQ(rp.GetArcPenCount(), 1);
  EXPECT_EQ(RenderParams::FindArcPen(&rp, 5, 1)->Width, 0.3f);
  ASSERT_EQ(rp.GetArcArrowCount(), 1);
  EXPECT_EQ(RenderParams::FindArcArrow(&rp, 9, 1)->Alpha, 77);
  // One pen and one arrow match the two stored ids, so the list is kept as it stands.
  EXPECT_EQ(rp.PaletteIds(), (std::vector<int32_t>{kPaletteIdPen | 0, kPaletteIdArrow | 0}));
  EXPECT_EQ(rp.GetPaletteWindowBlock().PolFrameWidth, 0.4);
  EXPECT_EQ(rp.GetPaletteWindowBlock().Dan, 2);
}

}  // namespace

namespace {

TEST(RenderParamsLegacyTest, OldVectorSymbolConvertsToTheCurrentForm) {
  RenderParams rp;
  ASSERT_EQ(Read(rp, Fixture("renderparams-532-symbol.kvp"), kRenderParamsAll), 0);
  ASSERT_EQ(rp.GetPntPatCount(), 1);
  const _PNTPAT* pat = RenderParams::FindPntPat(&rp, 4, 1);
  ASSERT_EQ(PntPatImageKind(pat), kStyleImageSymbol);
  // Header, a part with 2 points and a part with 3 points: 56 + 164 + 188 = 408 bytes in the
  // current form.
  const uint32_t expected = 56 + (116 + 2 * 24) + (116 + 3 * 24);
  // ImageSize must be the size after conversion; with the size of the old form, users of the image
  // would stop at the wrong byte.
  EXPECT_EQ(static_cast<uint32_t>(pat->ImageSize), expected);
  EXPECT_EQ(VSymbolCheck(pat->Image.Data(), pat->Image.Size()), expected);
  const _VSYMBOL head = VSymbolGetHeader(pat->Image.Data());
  EXPECT_EQ(head.SegCount, 2);
  EXPECT_EQ(head.Rect.x2, 4.0);
  const _VPATSEGMENT first = VSymbolGetSegment(VSymbolFirstSegment(pat->Image.Data()));
  // Kind carries further bits beside the kind itself, so it is masked before comparing.
  EXPECT_EQ(first.Kind & kVPatKindMask, static_cast<uint32_t>(kVPatLine));
  EXPECT_EQ(first.Count, 2);
}

}  // namespace
