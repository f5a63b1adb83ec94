// The pieces both painters share: render fields of a table, label widths in
// half-width units, label candidates of the drawing context.
#include <gtest/gtest.h>

#include "ElementScene.h"
#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "project/LayerFeatureSource.h"
#include "render/paint/TextDrawCtx.h"

TEST(TextDrawCtx, RenderFieldsByTypeAndSwitch) {
  ElementScene s;
  // Added before the integer key, so the integer must win by its type and not by its place in the
  // table.
  const int real = s.AddField(KIND_PNT, kFtReal, u"R", 1);       // a key only when no integer key is switched
  const int key = s.AddField(KIND_PNT, kFtInteger, u"K", 1);
  const int size = s.AddField(KIND_PNT, kFtNumeric, u"S", 2);
  const int rot = s.AddField(KIND_PNT, kFtRotation, u"A", 2);
  s.AddField(KIND_PNT, kFtColor, u"C0", 0);  // not switched
  const int colour = s.AddField(KIND_PNT, kFtColor, u"C", 2);
  const int text = s.AddField(KIND_PNT, kFtTextSize, u"T", 2);
  // One byte per field, in field order, so a field's index also finds its flags: bit 1 for the
  // main key, bit 2 for the sub key.
  std::vector<BYTE> flags;
  for (int i = 0; i < s.Table(KIND_PNT)->GetFieldCount(); ++i) {
    const KvtDbField* f = s.Table(KIND_PNT)->GetField(i);
    flags.push_back((f->RenderMainKey ? 1 : 0) | (f->RenderSubKey ? 2 : 0));
  }
  const LayerFeatureSource source(&s.layer);
  const FeatureLabelRow table = source.LabelRow(KIND_PNT, 0);
  int out[6];
  FindRenderFields(table, flags, out);
  EXPECT_EQ(out[kRenderKeyField], key);
  EXPECT_EQ(out[kRenderSizeField], size);
  EXPECT_EQ(out[kRenderRotationField], rot);
  // The table has no boolean field, and a kind without a match gives -1.
  EXPECT_EQ(out[kRenderBoolField], -1);
  EXPECT_EQ(out[kRenderColorField], colour);
  EXPECT_EQ(out[kRenderTextSizeField], text);
  // With the integer key's flags cleared, the same table falls back to the real field.
  flags[key] = 0;
  FindRenderFields(table, flags, out);
  EXPECT_EQ(out[kRenderKeyField], real);
  // The array still holds the results of the call before, so this also shows that all six entries
  // are overwritten with -1.
  FindRenderFields(FeatureLabelRow{}, flags, out);  // no table
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], -1);
}

TEST(TextDrawCtx, WidthUnitsCountFullWidthCharactersTwice) {
  EXPECT_EQ(TextWidthUnits(u""), 0);
  EXPECT_EQ(TextWidthUnits(u"Oak"), 3);
  // Two full-width characters count 2 each and the Latin letter 1, which makes 5.
  EXPECT_EQ(TextWidthUnits(u"\u5730\u56F3A"), 5);
  // A Japanese character is not wide for that alone: this form takes one unit.
  EXPECT_EQ(TextWidthUnits(u"\uFF71"), 1);  // half-width katakana
}

TEST(TextDrawCtx, CandidatesCarryTheElement) {
  // The flags have a bit set above the low 16, so the check below would fail if they were cut to
  // 16 bits on the way through the candidate. The id and flags are read back through the
  // accessors, the position directly.
  const PaintLabelCandidate c = TextDrawCtx::Init(42, _FPOINT(3, 4, 0), 0x20001, 1);
  EXPECT_EQ(c.preferred, 1);
  EXPECT_EQ(c.x, 3);
  EXPECT_EQ(c.y, 4);
  EXPECT_EQ(TextDrawCtx::CandidateId(c), 42);
  EXPECT_EQ(TextDrawCtx::CandidateFlags(c), 0x20001u);
}
