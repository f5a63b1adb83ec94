/*
 * Checks what the painter takes in before it draws: draw order, scale, resolution, system
 * settings, layer visibility, canvases, clipping and the rules of a colour filter table. Most
 * tests attach a RecordingPainter to a picture and a three-layer project, then read the outcome
 * back through its session, view or filter calls. System settings are copied when a painter is
 * attached, so a test changes the project first and attaches afterwards. The settings file target
 * outlives a single painter, which is why the fixture resets it around each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <numbers>
#include <thread>

#include "PaintFixture.h"
#include "db/KvtDb.h"
#include "db/KvtDbFieldDefs.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbServices.h"
#include "draw/HxGdiContext.h"
#include "draw/HxGdiGraphics.h"
#include "project/KvtDispMode.h"
#include "project/KvtSysEnv.h"
#include "util/HxConf.h"
#include "util/HxTestDir.h"

namespace {
// Fills in only the code of each entry; the other two fields, the first of which is Skip, stay 0.
std::vector<_KvtPaintDrawOrder> Codes(std::initializer_list<int> codes) {
  std::vector<_KvtPaintDrawOrder> out;
  for (int c : codes) out.push_back(_KvtPaintDrawOrder{0, 0, static_cast<uint16_t>(c)});
  return out;
}

class PaintSetup : public ::testing::Test {
protected:
  void SetUp() override { HxConfSetTarget(u"@None"); }
  // One test points the target at a file in its own temporary directory, so it is reset here
  // before another test can read it.
  void TearDown() override { HxConfSetTarget(u"@None"); }
  RecordingServices services;
  PaintPicture picture;
  PaintProject data{3};
};
}  // namespace

TEST(PaintDrawOrder, ShortOrdersAreCompletedAroundWhatTheyHold) {
  // The codes held keep their own order but share the slots the default order gives them. Codes 41
  // and 2 own slots 0 and 23 there, so {2, 41} puts 2 in slot 0 and 41 in slot 23, and the missing
  // codes fill the rest in default order.
  std::vector<_KvtPaintDrawOrder> order = Codes({2, 41});
  KvtPaint::CompleteDrawOrder(order);
  ASSERT_EQ(order.size(), 84u);
  const int head[] = {2, 31, 21, 511, 1511};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(order[i].ID, head[i]);
  EXPECT_EQ(order[23].ID, 41);

  // With no codes, or with one that already falls into its default slot (8102 is the last, slot
  // 83), the result equals the default order.
  std::vector<_KvtPaintDrawOrder> empty, single = Codes({8102});
  KvtPaint::CompleteDrawOrder(empty);
  KvtPaint::CompleteDrawOrder(single);
  for (int i = 0; i < 84; ++i) {
    EXPECT_EQ(empty[i].ID, KvtPaint::kDefaultDrawOrder[i]);
    EXPECT_EQ(single[i].ID, KvtPaint::kDefaultDrawOrder[i]);
  }
  // An order longer than the default 84 is left as it is: repeated codes are not merged and the
  // Skip marks survive.
  std::vector<_KvtPaintDrawOrder> full(90, _KvtPaintDrawOrder{1, 0, 7});
  KvtPaint::CompleteDrawOrder(full);
  EXPECT_EQ(full.size(), 90u);
  EXPECT_EQ(full[0].Skip, 1);
}

TEST_F(PaintSetup, ScaleIsRoundedForTheRangeTests) {
  // A large scale is rounded to a whole number and a small one to one decimal, as 2.46 to 2.5
  // shows; 9.99 gives 10 either way.
  const struct { double scale, rounded; } cases[] = {{12345.4, 12345}, {2.46, 2.5}, {0.5, 0.5}, {9.99, 10}};
  for (const auto& c : cases) {
    RecordingPainter p;
    AttachUnitView(p, picture, data.project, c.scale);
    // The rounded scale is widened by 1e-6 on both sides, so a limit equal to it still falls in
    // range. The tolerance of 1e-9 is finer than that margin, so the margin itself is tested.
    // GetScaleDenomi keeps the unrounded value.
    EXPECT_NEAR(p.View().ScaleLo(), c.rounded - 1e-6, 1e-9) << c.scale;
    EXPECT_NEAR(p.View().ScaleHi(), c.rounded + 1e-6, 1e-9) << c.scale;
    EXPECT_EQ(p.GetScaleDenomi(), c.scale);
  }
}

// The drawers read the project's system settings as the painter was
// attached with them: a change after that waits for the next attach.
TEST_F(PaintSetup, SystemSettingsAreTakenWhenThePainterIsAttached) {
  KvtSysEnv& env = *data.project.GetSysEnv();
  env.MinTextSize = 2.0, env.MaxTextSize = 30.0, env.MinTextFix = 1, env.MaxTextFix = 0;
  // Metric 12 is set to 0 to show that a stored zero is kept and not replaced by the default of
  // 2.5, which the untouched metric 0 still has.
  env.SymbolMetric[3] = 4.0, env.SymbolMetric[12] = 0.0;
  env.CreditText = u"(c) Survey", env.CreditFlags = 0x21, env.CreditPos = 3;
  env.CreditColor = 0x7F123456, env.CreditBkColor = 0x00ABCDEF;
  env.SymbolSizeLimit.MinSize = 1.5, env.SymbolSizeLimit.MaxSize = 8.0, env.SymbolSizeLimit.AboveMax = 1;
  RecordingPainter p;
  ASSERT_TRUE(AttachUnitView(p, picture, data.project));
  const PaintSysSettings& sys = p.Session().SysSettings();
  EXPECT_TRUE(sys.given);
  EXPECT_EQ(sys.minTextSize, 2.0);
  EXPECT_EQ(sys.maxTextSize, 30.0);
  EXPECT_EQ(sys.minTextFix, 1);
  EXPECT_EQ(sys.maxTextFix, 0);
  EXPECT_EQ(sys.symbolMetric[0], 2.5);
  EXPECT_EQ(sys.symbolMetric[3], 4.0);
  EXPECT_EQ(sys.symbolMetric[12], 0.0);
  EXPECT_EQ(sys.creditText, u"(c) Survey");
  EXPECT_EQ(sys.creditFlags, 0x21);
  EXPECT_EQ(sys.creditPos, 3);
  EXPECT_EQ(sys.creditColour, 0x123456u);  // the colour bits only
  EXPECT_EQ(sys.creditBack, 0xABCDEFu);
  EXPECT_TRUE(sys.symbolSizeLimit.set);
  EXPECT_EQ(sys.symbolSizeLimit.minMm, 1.5);
  EXPECT_EQ(sys.symbolSizeLimit.maxMm, 8.0);
  EXPECT_FALSE(sys.symbolSizeLimit.hideBelow);
  EXPECT_TRUE(sys.symbolSizeLimit.hideAbove);
  env.MinTextFix = 0;
  EXPECT_EQ(p.Session().SysSettings().minTextFix, 1);
  ASSERT_TRUE(AttachUnitView(p, picture, data.project));
  EXPECT_EQ(p.Session().SysSettings().minTextFix, 0);
  env.SymbolSizeLimit.Size = 95;  // a record of another size holds no limits
  ASSERT_TRUE(AttachUnitView(p, picture, data.project));
  EXPECT_FALSE(p.Session().SysSettings().symbolSizeLimit.set);
  // A session never attached reads the defaults.
  const PaintSession fresh;
  EXPECT_FALSE(fresh.SysSettings().given);
  EXPECT_EQ(fresh.SysSettings().symbolMetric[15], 2.5);
  EXPECT_TRUE(fresh.SysSettings().creditText.empty());
}

// The project's calculated fields see the view of the painter attached on
// their thread (the latest one while several live), and the project's own
// stored view again once the painters are gone; the project is not changed.
TEST_F(PaintSetup, CalculatedFieldsSeeTheAttachedView) {
  KvtDbServices& calc = KvtDbGetServices();
  // 777 differs from both attached scales, so reading it back proves that the project's stored
  // view was used.
  data.project.SetViewScale(777);
  {
    RecordingPainter outer;
    const _FRECT device(0, 0, 100, 100);
    const HxRotRect rect(50, 50, 100, 100);
    // The angle is handed over in radians and the calculated fields report degrees: pi / 6 becomes
    // 30.
    ASSERT_EQ(outer.Attach(picture.Canvas(), &data.project, &rect, &device, &device, std::numbers::pi / 6, 96, 2500), 1);
    EXPECT_EQ(calc.GetDispScaleDenomi(&data.project), 2500);
    EXPECT_NEAR(calc.GetViewRotation(&data.project), 30.0, 1e-9);
    {
      // The inner painter hides the outer one's view only while it lives; the end of this block
      // destroys it and brings 2500 back.
      RecordingPainter nested;
      ASSERT_EQ(nested.Attach(picture.Canvas(), &data.project, &rect, &device, &device, 0.0, 96, 50000), 1);
      EXPECT_EQ(calc.GetDispScaleDenomi(&data.project), 50000);
      EXPECT_EQ(calc.GetViewRotation(&data.project), 0.0);
    }
    EXPECT_EQ(calc.GetDispScaleDenomi(&data.project), 2500);
    // Another thread sees the project's own view.
    double other = -1;
    // The attached view is kept per thread, so this one falls back to 777. Joining before the
    // check makes the write to other visible here.
    std::thread([&] { other = calc.GetDispScaleDenomi(&data.project); }).join();
    EXPECT_EQ(other, 777);
    EXPECT_EQ(data.project.GetViewScale(), 777);
  }
  EXPECT_EQ(calc.GetDispScaleDenomi(&data.project), 777);
}

TEST_F(PaintSetup, ResolutionFromTheDeviceOrGiven) {
  RecordingPainter p;
  // 7.0 is a marker. Attaching with a resolution of 0 asks the device, which gives 96, and leaves
  // the rate alone; a given 192 sets the rate to 192 / 96 = 2.
  p.View().SetLogPixelsRate(7.0);
  AttachUnitView(p, picture, data.project, 25000, 0);
  EXPECT_EQ(p.View().Dpi(), 96);
  EXPECT_EQ(p.View().LogPixelsRate(), 7.0);
  RecordingPainter q;
  AttachUnitView(q, picture, data.project, 25000, 192);
  EXPECT_EQ(q.View().Dpi(), 192);
  EXPECT_EQ(q.View().LogPixelsRate(), 2.0);
  RecordingPainter r;
  // A canvas with nothing behind it makes Attach return 0, and so does a null project on a good
  // canvas.
  const std::unique_ptr<PaintCanvas> nowhere = MakePaintCanvas(nullptr, nullptr);
  EXPECT_EQ(r.Attach(*nowhere, &data.project, nullptr, nullptr, nullptr, 0, 96, 1000), 0);
  EXPECT_EQ(r.Attach(picture.Canvas(), nullptr, nullptr, nullptr, nullptr, 0, 96, 1000), 0);
}

TEST_F(PaintSetup, ShowMapsFromTheDisplayModeThenTheCaller) {
  PaintDispMode mode;
  PaintLayerDispEntry b, c, bAgain;
  b.Title = u"B", b.Visible = 0;
  c.Title = u"C", c.Visible = 1;
  bAgain.Title = u"B", bAgain.Visible = 1;
  // The order of the records matters: B is first hidden and then shown again, so the second B
  // record decides.
  mode.Layers = {b, c, bAgain};
  RecordingPainter p;
  AttachUnitView(p, picture, data.project);
  p.SetDispMode(&mode);
  const int idB = data.layers[1]->GetId(), idC = data.layers[2]->GetId();
  EXPECT_EQ(p.GetLayerShow().at(idB), 1);  // the last record of a layer wins
  EXPECT_EQ(p.GetLayerShow().at(idC), 1);
  // The caller's map is keyed by layer id and applied after the display mode, so it overrides the
  // mode's 1 for C.
  p.SetLayerShowMap({{idC, 0}});
  EXPECT_EQ(p.GetLayerShow().at(idC), 0);

  // A stored record whose status neither shows (1) nor hides (2) its layer,
  // as the oldest display modes carry, leaves the layer as it stands.
  {
    KvtDispMode document;
    for (auto [title, status] : {std::pair{u"A", 0}, {u"B", 0}, {u"C", 2}}) {
      LayerDispMode record;
      record.m_strTitle = title;
      record.m_nStatus = status;
      document.AddLayerDispMode(record);
    }
    // B is hidden in the project itself, so its status of 0 has to let that through, while A with
    // the same status stays visible. C is visible in neither sense that matters: its status of 2
    // hides it.
    data.layers[1]->SetVisible(0);
    RecordingPainter r;
    AttachUnitView(r, picture, data.project);
    r.SetDispMode(&document);
    // The list merges the project's own visibility with the painter's map, so a layer the map
    // leaves out still gets a show value.
    std::vector<_PAINTLAYER> list;
    KvtPaint::BuildLayerList(&data.project, list, r.GetLayerShow());
    std::map<KvtLayer*, int> shown;
    for (const _PAINTLAYER& entry : list) shown[entry.layer] = entry.show;
    EXPECT_NE(shown.at(data.layers[0]), 0);
    EXPECT_EQ(shown.at(data.layers[1]), 0);
    EXPECT_EQ(shown.at(data.layers[2]), 0);
    data.layers[1]->SetVisible(1);
  }

  HxTestDir dir;
  dir.Write("s.ini", "[SystemEnvMgr]\nNoLayerDispMode=1\n");
  HxConfSetTarget(dir.WPath("s.ini").c_str());
  // The painter has to be constructed after the target is set, because the settings are read at
  // construction.
  RecordingPainter q;
  AttachUnitView(q, picture, data.project);
  q.SetDispMode(&mode);
  EXPECT_TRUE(q.GetLayerShow().empty());
  // The cast names the overload, as SetDispMode also takes a KvtDispMode. The session counts a
  // display mode as set even after a null one.
  q.SetDispMode(static_cast<const PaintDispMode*>(nullptr));
  EXPECT_EQ(q.Session().DispModeSet(), 1);
}

TEST_F(PaintSetup, FastModeIsNotRestored) {
  RecordingPainter p;
  p.SetNoFastPaint(1);
  // Lifting the ban does not turn fast painting back on. It returns only below, where SetPrinting
  // finds m_bFastPrint set.
  p.SetNoFastPaint(0);
  EXPECT_EQ(p.m_bFastPaint, 0);
  p.m_bFastPrint = 1;
  p.SetPrinting(1);
  EXPECT_EQ(p.m_bFastPaint, 1);
}

TEST_F(PaintSetup, DrawOrderSortUsesPositionsAndZeroForUnknownCodes) {
  RecordingPainter p;
  p.Session().DrawPriority() = {{121, 5}, {221, 2}, {421, 9}};
  std::vector<int> codes = {421, 121, 777, 221};
  // Codes are sorted by their mapped positions, 221 at 2, 121 at 5 and 421 at 9. 777 has no entry,
  // counts as 0 and so comes first. The return value is the number of codes.
  EXPECT_EQ(p.SortDrawOrder(codes), 4);
  EXPECT_EQ(codes, (std::vector<int>{777, 221, 121, 421}));
}

// The painter draws through the canvas its caller attached it to, through
// its aliased one while the stack hides the drawing object, and through the
// canvases pushed on it until they are taken off.
TEST_F(PaintSetup, TheCanvasIsTheCallersAndTheStackUnwindsInOrder) {
  // The canvas needs a GDI+ object here: its aliased partner is then a different canvas over the
  // same device context, and the tests below can tell the two apart.
  const std::unique_ptr<HxGdiGraphics> graphics(HxGdiContext::Get()->CreateGraphics(picture.dc));
  ASSERT_NE(graphics, nullptr);
  const HxRotRect view(50, 50, 100, 100);
  const _FRECT device(0, 0, 100, 100);
  RecordingPainter p;
  const std::unique_ptr<PaintCanvas> paintCanvas = MakePaintCanvas(graphics.get(), picture.dc);
  ASSERT_EQ(p.Attach(*paintCanvas, &data.project, &view, &device, &device, 0.0, 96, 25000), 1);
  PaintCanvas* smooth = &p.Canvas();
  EXPECT_EQ(&p.Canvas(), smooth);
  EXPECT_EQ(smooth->Dc(), picture.dc);
  EXPECT_NE(&smooth->Aliased(), smooth);

  EXPECT_EQ(smooth, paintCanvas.get());  // the caller's canvas itself

  p.PushGraphics();
  PaintCanvas& plain = p.Canvas();
  EXPECT_EQ(&plain, &smooth->Aliased());
  EXPECT_EQ(plain.Dc(), picture.dc);
  // Another canvas over it, and the stack unwinds in order.
  PaintPicture tile(20, 20);
  p.PushCanvas(tile.Canvas());
  EXPECT_EQ(&p.Canvas(), &tile.Canvas());
  // Takes off one level only, so the aliased canvas shows again before the caller's own.
  p.PopCanvas();
  EXPECT_EQ(&p.Canvas(), &plain);
  p.PopGraphics();
  EXPECT_EQ(&p.Canvas(), smooth);
  p.PopGraphics();  // nothing left to take off
  EXPECT_EQ(&p.Canvas(), smooth);

  // Pushed canvases go with the picture when the painter is attached again.
  p.PushGraphics();

  PaintPicture other(50, 50);
  ASSERT_EQ(p.Attach(other.Canvas(), &data.project, &view, &device, &device, 0.0, 96, 25000), 1);
  EXPECT_EQ(&p.Canvas(), &other.Canvas());
  // The push made before the second Attach is gone, so this finds an empty stack and leaves the
  // new picture's canvas in place.
  p.PopGraphics();
  EXPECT_EQ(&p.Canvas(), &other.Canvas());
}

TEST_F(PaintSetup, GraphicsStackAndClipSwitches) {
  RecordingPainter p;
  AttachUnitView(p, picture, data.project);
  p.PopGraphics();  // empty: nothing
  p.PushGraphics();
  EXPECT_FALSE(p.Canvas().IsAntiAliased());
  p.PopGraphics();
  EXPECT_EQ(p.AttachGraphics(), 0);
  p.UpdateTransform();
  const _FPOINT far[4] = {{500, 500}, {500, 600}, {600, 600}, {600, 500}};
  // The quad lies wholly beyond the 100-pixel view. With a second argument of 1 that is reported
  // as 0; with 0 the call returns 1 all the same.
  EXPECT_EQ(p.ApplyClipQuad(far, 1), 0);
  EXPECT_EQ(p.ApplyClipQuad(far, 0), 1);
  const _FPOINT near[4] = {{10, 10}, {10, 20}, {20, 20}, {20, 10}};
  EXPECT_EQ(p.ClipToCorners(near, 1), 1);
  RECT box;
  GetClipBox(picture.dc, &box);
  EXPECT_EQ(box.left, 10);
  // The corner at 20 is inside the clip, and a GDI rectangle excludes its right edge, hence 21.
  EXPECT_EQ(box.right, 21);
}

namespace {
// A colour-filter table with the fields the painter reads.
KvtDb* NewColorFilter(KvtMgr& project) {
  auto* t = new KvtDb;
  t->SetTitle(u"@ColorFilter@");
  const int types[] = {kFtInteger, kFtInteger, kFtInteger, kFtInteger, kFtInteger, kFtReal, kFtReal,
                       kFtInteger, kFtInteger, kFtTextSize, kFtTextSize, kFtFontFace, kFtFontFace};
  for (int type : types) t->AddField(type, 0, 16);
  project.AddDb(t);
  return t;
}

// Appends a rule and returns its record number. Records count from 1 while fields count from 0, so
// the count after the append is the new record.
int AddRule(KvtDb& t, int flags, int from, int to) {
  t.AddRecords(1, -1);
  const int r = t.GetRecordCount();
  t.SetInt(0, r, flags);
  t.SetInt(1, r, from);
  t.SetInt(2, r, to);
  return r;
}
}  // namespace

TEST_F(PaintSetup, ColourFilterRules) {
  KvtDb* t = NewColorFilter(data.project);
  AddRule(*t, 2, 0x0000FF, 0);          // hidden
  AddRule(*t, 1, 0x00FF00, 0x7F123456);  // replaced by the low 24 bits
  // Flags 1 and 2 together: the replacement wins, so the colour becomes 0xABCDEF and is not
  // hidden.
  AddRule(*t, 3, 0x00FFFF, 0x00ABCDEF);
  AddRule(*t, 2, 0x00FF00, 0x000001);    // a second record of a colour: the first wins
  // Without bits 1 and 2 the colour fields of this record are not used as a rule; 4 and 8 turn on
  // its hatch and width pairs.
  const int r = AddRule(*t, 4 | 8, 0, 0);
  t->SetInt(3, r, 3), t->SetInt(4, r, -1), t->SetDouble(5, r, 0.5), t->SetDouble(6, r, 0.25);
  RecordingPainter p;
  AttachUnitView(p, picture, data.project);
  const struct { COLORREF in; int hidden; COLORREF out; } cases[] = {
      {0x0000FF, 1, 0x0000FF}, {0x00FF00, 0, 0x123456}, {0x00FFFF, 0, 0xABCDEF}, {0x777777, 0, 0x777777}};
  for (const auto& c : cases) {
    COLORREF v = c.in;
    EXPECT_EQ(p.FilterColor(&v), c.hidden) << std::hex << c.in;
    EXPECT_EQ(v, c.out) << std::hex << c.in;
  }
  // The rule is for hatch 3, and 0x13 still matches, so the 0x10 bit plays no part in the
  // comparison. The target of -1 means hidden, hence the 1.
  int hatch = 0x13;
  EXPECT_EQ(p.FilterHatch(&hatch), 1);
  // 0.5 and 0.25 are exact in both float and double, so the match and the check need no tolerance.
  float width = 0.5f;
  EXPECT_EQ(p.FilterWidth(&width), 0);
  EXPECT_EQ(width, 0.25f);

  // In this mode a colour that no rule lists is hidden instead of passing through. A new painter
  // is attached so that it meets the changed table.
  t->SetKeyInt(u"Mode", 1);
  RecordingPainter strict;
  AttachUnitView(strict, picture, data.project);
  COLORREF unlisted = 0x777777;
  EXPECT_EQ(strict.FilterColor(&unlisted), 1);
}

TEST_F(PaintSetup, RecordValuesOfTheWrongSizeAreNotUsed) {
  KvtDb* t = NewColorFilter(data.project);
  const int r = AddRule(*t, 32 | 64, 0, 0);
  BYTE fromSize[40] = {}, toSize[40] = {};
  // A text size record carries its own length, 40, in the first word and the size as a double at
  // offset 16.
  RecPut<int32_t>(fromSize, 0, 40), RecPut<double>(fromSize, 16, 10.0);
  RecPut<int32_t>(toSize, 0, 40), RecPut<double>(toSize, 16, 12.0);
  t->SetRawValue(9, r, fromSize), t->SetRawValue(10, r, toSize);
  BYTE faceFrom[108] = {}, faceTo[108] = {};
  RecPut<int32_t>(faceFrom, 0, 99);  // a size word that is not 108
  RecPut<int32_t>(faceTo, 0, 108);
  // Copies six UTF-16 units without a terminator; the zeroed array supplies it.
  std::memcpy(faceFrom + 44, u"Gothic", 12);
  t->SetRawValue(11, r, faceFrom), t->SetRawValue(12, r, faceTo);
  RecordingPainter p;
  AttachUnitView(p, picture, data.project);
  BYTE out[40] = {};
  EXPECT_EQ(p.FilterFont(fromSize, out), 1);
  EXPECT_EQ(RecGet<double>(out, 16), 12.0);
  BYTE other[40] = {};
  RecPut<double>(other, 16, 10.0);
  // The size matches the rule's 10.0 but the length word is 0, so nothing is substituted. The
  // output is still written: it becomes a plain copy of the input, replacing the earlier 12.0.
  EXPECT_EQ(p.SubstituteTextSize(other, out), 0);
  EXPECT_EQ(std::memcmp(out, other, 40), 0);
  BYTE attrOut[108] = {};
  EXPECT_EQ(p.FilterTextAttr(faceFrom, attrOut), 0);
  // The bad length word in the source face alone drops the whole pair, although the target face is
  // well formed.
  EXPECT_TRUE(p.Session().TextAttrFrom().empty());
}

TEST_F(PaintSetup, HandedInObjectsThatAreNotThereChangeNothing) {
  RecordingPainter p;
  AttachUnitView(p, picture, data.project);
  EXPECT_EQ(p.MarkScaleEntries(1, -12345, 0, 0), 0);
  p.AddOverlayImage(nullptr);
  EXPECT_TRUE(p.Session().OverlayImages().empty());
  p.SetFlagMarks(nullptr);
  EXPECT_TRUE(p.Session().FlagMarks().empty());
  p.RotateBy(M_PI / 2);
  // The reported angle turns the opposite way, in degrees, while the rotation of the view itself
  // stays 0.
  EXPECT_NEAR(p.GetViewRotationDeg(), -90, 1e-9);
  EXPECT_EQ(p.View().Rotation(), 0.0);
  EXPECT_EQ(p.ApplyClip(0), 1);
  EXPECT_EQ(p.ApplyClip(1), 1);
  // Neither clip switch has narrowed the device: the box still reaches the picture's full width of
  // 100.
  RECT box;
  GetClipBox(picture.dc, &box);
  EXPECT_EQ(box.right, 100);
}
