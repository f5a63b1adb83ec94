// Picture elements: a new picture's values, attaching and handing back
// content, the accessors that mark the picture modified, the rotated frame.
#include <gtest/gtest.h>

#include <memory>

#include "db/KvtDb.h"
#include "image/KvtImage.h"
#include "print/KvtPicture.h"
#include "style/RenderParams.h"
#include "tests/print/PictureTestUtil.h"
#include "tests/util/HxTestDir.h"
#include "util/HxConf.h"
#include "util/HxFormat.h"
#include "util/HxSysInfo.h"

namespace {

using namespace picture_test;

// The settings target for a scope: an INI file of the given text.
class ConfScope {
public:
  // The current target is saved in the initialiser list, before the body replaces it. Declare the
  // scope after its directory, so that the old target is back before the directory goes.
  ConfScope(const HxTestDir& dir, const std::string& ini) : saved_(HxConfGetTarget()) {
    dir.Write("pictures.ini", ini);
    HxConfSetTarget(dir.WPath("pictures.ini").c_str());
  }
  // Runs also when an ASSERT leaves the test early, so later tests do not inherit these settings.
  ~ConfScope() { HxConfSetTarget(saved_.c_str()); }

private:
  std::u16string saved_;
};

TEST(KvtPicture, NewPictureValues) {
  HxTestDir dir;
  // An empty file shuts out the settings of the machine; what the picture shows below are its
  // built-in values.
  ConfScope conf(dir, "");
  // The returned setting is put back at the end, since the title's language would otherwise carry
  // over to other tests.
  const int saved = HxSetJapanese(-1);
  KvtPicture p;
  EXPECT_EQ(p.GetType(), kPicNone);
  EXPECT_EQ(p.GetStatus(), 1);
  EXPECT_EQ(p.GetLevel(), 0);
  EXPECT_EQ(p.GetLegendFlags(), 3);
  EXPECT_FLOAT_EQ(p.GetFrameWidth(), 0.5f);
  EXPECT_FLOAT_EQ(p.GetLineWidth(), 0.25f);
  EXPECT_EQ(p.GetFillColor(), 0x80FFFFFFu);
  EXPECT_EQ(p.GetTransparent(), 0);
  EXPECT_EQ(p.GetTransparentEx(), 0u);
  EXPECT_EQ(p.GetImageColor(), 0x808080u);
  EXPECT_EQ(p.GetTpColor(), 0xFFFFFFu);
  EXPECT_EQ(p.GetAlpha(), 128);
  EXPECT_EQ(p.GetContent(), nullptr);
  EXPECT_EQ(p.GetTitle(), HxFormat(u"BkPicture-%d", p.GetId()));
  HxSetJapanese(1);
  KvtPicture jp;
  EXPECT_EQ(jp.GetTitle(), HxFormat(u"背景ピクチャー-%d", jp.GetId()));
  HxSetJapanese(saved);
}

TEST(KvtPicture, ProfileValuesOfSectionKvtPicture) {
  HxTestDir dir;
  // The scope has to stand before the picture is made, as no later call loads the settings into
  // it.
  ConfScope conf(dir, "[KvtPicture]\nTP=1\nTPEx=5\nColor=1,2,3\nColorTP=0,0,255\nAlpha=77\nFrame=1\nSuspendRot=1\n");
  KvtPicture p;
  EXPECT_EQ(p.GetTransparent(), 1);
  EXPECT_EQ(p.GetTransparentEx(), 5u);
  EXPECT_EQ(p.GetAlpha(), 77);
  EXPECT_EQ(p.GetFrame(), 1);
  EXPECT_EQ(p.GetSuspendRotation(), 1);
  EXPECT_NE(p.GetImageColor(), 0x808080u);
}

TEST(KvtPicture, IdsComeFromTheRegistryAndAreNotReused) {
  auto a = std::make_unique<KvtPicture>();
  const int first = a->GetId();
  EXPECT_TRUE(KvtPicture::IsValid(a.get()));
  EXPECT_EQ(KvtPicture::FromId(first), a.get());
  a.reset();
  EXPECT_EQ(KvtPicture::FromId(first), nullptr);
  KvtPicture b;
  // Made after the first picture has gone, yet its ID is higher: a freed ID is not handed out
  // again, so an old ID cannot come to mean another picture.
  EXPECT_GT(b.GetId(), first);
  EXPECT_FALSE(KvtPicture::IsValid(nullptr));
  // Changing the ID must also move the picture's place in the registry, or FromId would not find
  // it under the new one.
  b.SetId(b.GetId() + 1000);
  EXPECT_EQ(KvtPicture::FromId(b.GetId()), &b);
}

TEST(KvtPicture, SetKindReleasesOrHandsBackTheContent) {
  KvtPicture p;
  auto image = SmallImage(4, 3);
  image->SetTitle(u"photo");
  // Attached without kPicKeepFrame, so the picture takes its type and title from the image.
  p.SetImage(std::move(image), kPicReleaseOld);
  EXPECT_EQ(p.GetType(), kPicImage);
  EXPECT_EQ(p.GetTitle(), u"photo");
  ASSERT_NE(p.GetContent(), nullptr);
  // Without bit 0 the image comes back to the caller.
  std::unique_ptr<KvtBase> back = p.SetKind(kPicScaleBar, 0);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetTitle(), u"photo");
  EXPECT_EQ(p.GetType(), kPicScaleBar);
  EXPECT_EQ(p.GetContent(), nullptr);
  // With bit 0 it is deleted.
  p.SetImage(SmallImage(2, 2), kPicReleaseOld);
  EXPECT_EQ(p.SetKind(kPicScaleBar, kPicReleaseOld), nullptr);
  EXPECT_EQ(p.GetContent(), nullptr);
}

TEST(KvtPicture, AttachingWithBit1KeepsTypeTitleFrameAndTransparency) {
  KvtPicture p;
  p.SetKind(kPicCompass, kPicReleaseOld);
  p.SetTitle(u"kept");
  p.SetAngle(0.5);
  p.SetTransparent(1);
  p.SetTpColor(0x123456);
  auto image = SmallImage(2, 2);
  image->SetTitle(u"other");
  // Title and rotation differ from the picture's own, so anything taken over from the image would
  // show below.
  image->SetRotation(1.0);
  p.SetImage(std::move(image), kPicReleaseOld | kPicKeepFrame);
  // The type stays compass although an image is now held, so with this flag the type does not tell
  // the class of the content.
  EXPECT_EQ(p.GetType(), kPicCompass);
  EXPECT_EQ(p.GetTitle(), u"kept");
  EXPECT_DOUBLE_EQ(p.GetAngle(), 0.5);
  EXPECT_EQ(p.GetTransparent(), 1);
  EXPECT_EQ(p.GetTpColor(), 0x123456u);
  EXPECT_NE(p.GetContent(), nullptr);
}

TEST(KvtPicture, PaletteSlaveHoldsNoContent) {
  KvtPicture p;
  auto palette = std::make_unique<RenderParams>();
  // Read before the move, which leaves the pointer empty. The slave keeps nothing of the palette
  // but this ID.
  const int id = palette->GetId();
  p.SetRenderParams(std::move(palette), kPicReleaseOld | kPicPaletteSlaveOf);
  EXPECT_EQ(p.GetType(), kPicPaletteSlave);
  EXPECT_EQ(p.GetContent(), nullptr);
  EXPECT_EQ(p.GetPaletteSourceId(), id);
}

// A scale bar ignores the flag and is not suspended even with 1. A palette and a palette slave are
// suspended even with 0. Images follow the flag, and suspending one does not change whether it can
// rotate.
TEST(KvtPicture, RotationRulesByKind) {
  struct Case {
    int type;
    int suspend;
    int suspended;
    int canRotate;
  } cases[] = {
      {kPicScaleBar, 1, 0, 0}, {kPicPalette, 0, 1, 0}, {kPicPaletteSlave, 0, 1, 0},
      {kPicImage, 0, 0, 1},    {kPicImage, 1, 1, 1},   {kPicCompass, 1, 1, 1},
  };
  for (const Case& c : cases) {
    KvtPicture p;
    p.SetKind(c.type, kPicReleaseOld);
    p.SetSuspendRotation(c.suspend);
    EXPECT_EQ(p.IsRotationSuspended(), c.suspended) << c.type;
    EXPECT_EQ(p.CanRotate(), c.canRotate) << c.type;
  }
}

TEST(KvtPicture, OnlyDrawOrderAndScaleRangeMarkModified) {
  KvtPicture p;
  p.SetModified(FALSE);
  // The value it already has; only a real change marks the picture.
  p.SetDrawOrder(0);
  EXPECT_FALSE(p.IsModified());
  ScaleDispControl same = p.GetScaleDispControl();
  p.SetScaleDispControl(same);
  EXPECT_FALSE(p.IsModified());
  p.SetStatus(0);
  p.SetLevel(2);
  // Only the low eight bits are kept: 0x1FF becomes 0xFF.
  p.SetBitMask(0x1FF);
  EXPECT_FALSE(p.IsModified());
  EXPECT_EQ(p.GetBitMask(), 0xFF);
  p.SetDrawOrder(5);
  EXPECT_TRUE(p.IsModified());
  // Cleared again, so that the last check cannot pass on the mark left by the draw order.
  p.SetModified(FALSE);
  ScaleDispControl range;
  range.Ctrl = 1;
  range.MinDenomi = 50000;
  p.SetScaleDispControl(range);
  EXPECT_TRUE(p.IsModified());
}

// Mode 1 makes the content a cache that may be dropped and loaded again; in modes 0 and 2 it stays
// with the picture.
TEST(KvtPicture, ReleaseCachedContentOnlyForMemFixMode1) {
  for (int mode : {0, 1, 2}) {
    KvtPicture p;
    p.SetImage(SmallImage(2, 2), kPicReleaseOld);
    p.SetMemFixMode(mode);
    p.ReleaseCachedContent();
    EXPECT_EQ(p.GetContent() == nullptr, mode == 1) << mode;
  }
}

TEST(KvtPicture, ScaleBarIsUntitledAndIgnoresSetUntitled) {
  KvtPicture p;
  p.SetKind(kPicScaleBar, kPicReleaseOld);
  EXPECT_TRUE(p.IsUntitled());
  // Returns 1 although nothing changes, so the result does not tell a caller whether the state was
  // set.
  EXPECT_EQ(p.SetUntitledAndContent(FALSE), 1);
  EXPECT_TRUE(p.IsUntitled());
  EXPECT_TRUE(p.GetPathName().empty());
}

TEST(KvtPicture, RotatedFrameAppliesAngleOnlyToAnUnrotatedFrame) {
  KvtPicture p;
  p.SetCoordType(1);
  HxRotRect rect(100, 50, 40, 20);
  p.SetRotRect(rect);
  p.SetAngle(0.25);
  _COORDINFO block{};
  p.GetRotatedCoordBlock(&block);
  CoordInfo turned;
  turned.SetData(block);
  HxRotRect out;
  turned.GetRotRect(out);
  EXPECT_NEAR(out.angle, 0.25, 1e-9);
  EXPECT_NEAR(out.cx, 100, 1e-9);
  // The picture's own frame is not changed.
  HxRotRect own;
  p.GetRotRect(own);
  EXPECT_NEAR(own.angle, 0.0, 1e-12);

  // A frame already rotated ignores Angle.
  HxRotRect tilted(100, 50, 40, 20);
  tilted.angle = 0.5;
  p.SetRotRect(tilted);
  p.GetRotatedCoordBlock(&block);
  turned.SetData(block);
  turned.GetRotRect(out);
  EXPECT_NEAR(out.angle, 0.5, 1e-9);
}

TEST(KvtPicture, TablePictureTakesTitleAndFont) {
  KvtPicture p;
  auto table = std::make_unique<KvtDb>();
  table->SetTitle(u"Parcels");
  p.SetDb(std::move(table), kPicReleaseOld);
  EXPECT_EQ(p.GetType(), kPicDb);
  EXPECT_EQ(p.GetTitle(), u"Parcels");
  KvtDb named;
  named.SetTitle(u"Owners");
  KvtPicture ref;
  // Passed by plain pointer and living on the stack: the picture stores the title as its reference
  // and takes no ownership. kPicReleaseOld concerns the previous content, not this table.
  ref.SetDb2(&named, kPicReleaseOld);
  EXPECT_EQ(ref.GetType(), kPicDb2);
  EXPECT_EQ(ref.GetDb2Ref(), u"Owners");
  EXPECT_EQ(ref.GetContent(), nullptr);
  KvtPicture none;
  // Without a table the picture still changes its kind.
  none.SetDb2(nullptr, 0);
  EXPECT_EQ(none.GetType(), kPicDb2);
}

TEST(KvtPicture, VectorViewportTakesTheProjectTitle) {
  KvtPicture p;
  p.SetImage(SmallImage(2, 2), kPicReleaseOld);
  // No project here has this ID, so the picture gets the fallback title and an empty reference but
  // keeps the number. The image held before is dropped.
  p.SetVectorViewport(987654, 7);
  EXPECT_EQ(p.GetType(), kPicViewport);
  EXPECT_EQ(p.GetContent(), nullptr);
  EXPECT_EQ(p.GetTitle(), u"ベクタービューポート");
  EXPECT_EQ(p.GetViewportProjectId(), 987654);
  EXPECT_TRUE(p.GetViewportRef().empty());
  HxRotRect r(1, 2, 3, 4);
  p.SetViewportParams(2, 1.5, &r);
  EXPECT_EQ(p.GetViewportMode(), 2);
  EXPECT_DOUBLE_EQ(p.GetViewportRect().width, 3);
}

}  // namespace
