/*
 * Checks where the painter takes a layer's look from: the layer itself, the matching entry of a
 * display mode, a template layer, or switches held in the painter. Display mode entries are
 * matched to layers by title, and what an entry leaves open falls back to the layer or its table.
 * Overrides must stay out of the project, so some tests also check that the layer keeps its values
 * and is not marked modified.
 */
#include <gtest/gtest.h>

#include "PaintFixture.h"
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "util/HxConf.h"

namespace {
// Gives each test its own project of three layers. The second has the arc font colour 0x111111 and
// the display mode's entry for it has 0x222222, so the colour returned names its source. SetUp
// does not hand the mode to the painter; a test does that itself, through the painter or through
// its session.
class PaintLayerDisp : public ::testing::Test {
protected:
  void SetUp() override {
    HxConfSetTarget(u"@None");
    AttachUnitView(painter, picture, data.project);
    LayerDisp own;
    own.FontColor = 0x111111;
    data.layers[1]->SetLayerDisp(KIND_ARC, 0, own);
    // Setting the look above may mark the layer modified. Clearing the mark lets a later
    // IsModified check speak for the painter's calls alone.
    data.layers[1]->ClearModified();
    PaintLayerDispEntry entry;
    entry.Title = u"B";
    entry.Disp[1][0].FontColor = 0x222222;
    mode.Layers.push_back(entry);
  }
  PaintPicture picture;
  PaintProject data{3};
  RecordingPainter painter;
  PaintDispMode mode;
};
}  // namespace

TEST_F(PaintLayerDisp, OverridesApplyOnlyToAGivenDisplayMode) {
  painter.Session().SetDispMode(&mode);  // as Attach leaves it: the project's own mode
  EXPECT_EQ(painter.GetLayerDisp(data.layers[1], KIND_ARC, 0)->FontColor, 0x111111);
  painter.SetDispMode(&mode);
  EXPECT_EQ(painter.GetLayerDisp(data.layers[1], KIND_ARC, 0)->FontColor, 0x222222);
  // An unknown kind gives null, so callers must check before they read the result.
  EXPECT_EQ(painter.GetLayerDisp(data.layers[1], 99, 0), nullptr);
}

TEST_F(PaintLayerDisp, WideAreaFontColourGoesIntoAPainterCopy) {
  painter.m_clrWvecFont = 0xFF0000;
  painter.Session().SetDrawCode(801);
  // No display mode is set in this test, so the painter starts from the layer's own look and puts
  // the wide-area colour over it. The pointer returned differs from the layer's, which shows that
  // the colour went into another record.
  const LayerDisp* got = painter.GetLayerDisp(data.layers[1], KIND_ARC, 0);
  EXPECT_EQ(got->FontColor, 0xFF0000);
  EXPECT_NE(got, data.layers[1]->GetLayerDisp(KIND_ARC, 0));
  EXPECT_EQ(data.layers[1]->GetLayerDisp(KIND_ARC, 0)->FontColor, 0x111111);
  EXPECT_FALSE(data.layers[1]->IsModified());
  painter.m_clrWvecFont = 0x80000000;  // none
  EXPECT_EQ(painter.GetLayerDisp(data.layers[1], KIND_ARC, 0)->FontColor, 0x111111);
}

TEST_F(PaintLayerDisp, SlotLayersTakeTheTemplateLayer) {
  LayerDisp slotLook;
  slotLook.FontColor = 0x333333;
  data.layers[2]->SetTitle(u"_WVEC_");
  data.layers[2]->SetLayerDisp(KIND_ARC, 0, slotLook);
  // Never added to the project, so the test has to delete it at the end.
  KvtLayer* slotLayer = NewPlaneLayer(u"S1");
  painter.Session().SetDispMode(&mode);
  painter.Session().SetWvecMode(1);
  painter.Session().SetDrawCode(821);
  painter.Session().WvecSlotTitle() = u"Roads";
  // The mode has no entry titled "Roads" yet, so the look comes from the project layer titled
  // "_WVEC_".
  EXPECT_EQ(painter.GetLayerDisp(slotLayer, KIND_ARC, 0)->FontColor, 0x333333);
  PaintLayerDispEntry roads;
  roads.Title = u"Roads";
  roads.Disp[1][0].FontColor = 0x444444;
  // The painter follows the mode it was given, so an entry added afterwards counts at the next
  // call. It is found by the slot's title, not by the layer's title "S1", and goes before the
  // template layer.
  mode.Layers.push_back(roads);
  EXPECT_EQ(painter.GetLayerDisp(slotLayer, KIND_ARC, 0)->FontColor, 0x444444);
  // With this mode off, the slot layer's own look is used, although the draw code and the slot
  // title are still set.
  painter.Session().SetWvecMode(0);
  EXPECT_EQ(painter.GetLayerDisp(slotLayer, KIND_ARC, 0)->FontColor, slotLayer->GetLayerDisp(KIND_ARC, 0)->FontColor);
  delete slotLayer;
}

TEST_F(PaintLayerDisp, RenderTitlesThatNameNothingGiveNone) {
  // A title that matches no style table gives null and does not fall back to the layer's own
  // table; an empty title does fall back.
  mode.Layers[0].ArcRender = u"No such styles";
  painter.SetDispMode(&mode);
  EXPECT_EQ(painter.GetLayerRenderParams(data.layers[1], KIND_ARC), nullptr);
  EXPECT_EQ(painter.GetLayerRenderParams(data.layers[1], KIND_MESH), nullptr);
  EXPECT_NE(painter.GetLayerRenderParams(data.layers[0], KIND_ARC), nullptr);  // no entry: the layer's own
}

// A display mode captured from a layer that names no style table names none
// either: the layer is drawn with the same table as without the display mode.
TEST_F(PaintLayerDisp, EmptyRenderTitlesDrawAsTheLayerDoesWithoutTheDisplayMode) {
  RenderParams* own = painter.GetLayerRenderParams(data.layers[1], KIND_POL);
  ASSERT_NE(own, nullptr);
  mode.Layers[0].ArcRender.clear();
  mode.Layers[0].PolRender.clear();
  painter.SetDispMode(&mode);
  // Makes sure the entry is found. Without it the checks below would also pass for a layer that
  // simply has no entry.
  ASSERT_NE(painter.FindLayerDispMode(data.layers[1]), nullptr);
  EXPECT_EQ(painter.GetLayerRenderParams(data.layers[1], KIND_POL), own);
  EXPECT_EQ(painter.GetLayerRenderParams(data.layers[1], KIND_ARC), own);
}

// "Roads\Main" is found by its whole path or by "Main", but not by "\Main", so the separator is
// not part of the last name. An empty title finds nothing.
TEST_F(PaintLayerDisp, DisplayModeFinderTakesTheLastPathPart) {
  PaintDispMode m;
  PaintLayerDispEntry e;
  e.Title = u"Roads\\Main";
  m.Layers.push_back(e);
  EXPECT_NE(m.FindLayerDispMode(u"Main"), nullptr);
  EXPECT_EQ(m.FindLayerDispMode(u"\\Main"), nullptr);
  EXPECT_NE(m.FindLayerDispMode(u"Roads\\Main"), nullptr);
  EXPECT_EQ(m.FindLayerDispMode(u""), nullptr);
}

TEST_F(PaintLayerDisp, FieldListsOfTheWrongLengthAreIgnoredForRenderFlags) {
  KvtDb* table = data.layers[1]->GetDb(KIND_ARC);
  while (table->GetFieldCount() < 6) table->AddField(kFtInteger, 0, 16);
  for (int i = 0; i < 6; ++i) table->GetField(i)->DispKeyF = 1;
  table->GetField(0)->RenderMainKey = 1;
  table->GetField(5)->Type = kFtTextSize;
  // Five entries for six fields. The render flags drop such a list and use the table's, so the
  // RenderKey set on entry 1 has no effect. The field roles still read it, and the sixth field,
  // having no entry, counts as switched off.
  mode.Layers[0].Fields[1].resize(5);
  for (PaintLayerDispField& f : mode.Layers[0].Fields[1]) f.DispKeyF = 1;
  mode.Layers[0].Fields[1][1].RenderKey = 1;
  painter.SetDispMode(&mode);
  std::vector<BYTE> flags;
  EXPECT_EQ(painter.GetFieldRenderFlags(data.layers[1], KIND_ARC, flags), 6);
  EXPECT_EQ(flags[0], 1);  // the table's own
  EXPECT_EQ(flags[1], 0);
  _FIELDROLES roles;
  painter.GetFieldRoles(data.layers[1], KIND_ARC, roles, nullptr, 0, 0);
  EXPECT_EQ(roles.iTextSize, -1);  // the sixth field gets key 0 from the five entries
  // With the display mode no longer counted as set, the table's own DispKeyF applies and the text
  // size field at index 5 is found again.
  painter.Session().SetDispModeSet(0);
  painter.GetFieldRoles(data.layers[1], KIND_ARC, roles, nullptr, 0, 0);
  EXPECT_EQ(roles.iTextSize, 5);
}

TEST_F(PaintLayerDisp, ImageDisplayFromTheEntryOrTheCurrentLayer) {
  mode.Layers[0].ImageDisp = 3;
  mode.Layers[0].ImageDispLevel = 2;
  painter.SetDispMode(&mode);
  BYTE disp = 9, level = 9;
  painter.GetLayerImageDisp(data.layers[1], &disp, &level);
  EXPECT_EQ(disp, 3);
  EXPECT_EQ(level, 2);
  // This layer has no entry, so the display value comes from the current layer, the first one, and
  // not from the layer asked about.
  painter.GetLayerImageDisp(data.layers[2], &disp, &level);
  EXPECT_EQ(disp, data.layers[0]->GetBkImageInfo().Disp);  // the current layer's record
}

TEST_F(PaintLayerDisp, SlotTextSwitchesStayInThePainter) {
  // The switches are held for this one layer: it answers 1 to both while its stored value stays 0,
  // and another layer still answers with its own setting.
  painter.SetSlotTextOverride(data.layers[1], 1, 1);
  EXPECT_EQ(painter.LayerNoTextAlign(data.layers[1]), 1);
  EXPECT_EQ(painter.LayerTextInScreen(data.layers[1]), 1);
  EXPECT_EQ(data.layers[1]->GetNoTextAlign(), 0);
  EXPECT_FALSE(data.layers[1]->IsModified());
  EXPECT_EQ(painter.LayerTextInScreen(data.layers[2]), data.layers[2]->GetTextInScreen());
}
