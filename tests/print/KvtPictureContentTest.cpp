// The content of a picture found on demand: the class a path's extension
// names, the palette of a palette slave through its reference, and the table
// of a DB2 picture among the live tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "db/KvtDb.h"
#include "image/KvtImage.h"
#include "print/KvtPicture.h"
#include "print/KvtPictureFiles.h"
#include "project/KvtMgr.h"
#include "style/RenderParams.h"
#include "tests/print/PictureTestUtil.h"
#include "tests/util/HxTestDir.h"

namespace {

using namespace picture_test;

}  // namespace

// The extension is compared without case; a path without one names an image
// (so a palette's bytes under such a name do not load as a palette), also when
// a folder of the path holds the dot.
TEST(KvtPictureContent, TheExtensionNamesTheClass) {
  HxTestDir dir;
  RenderParams palette;
  palette.SetTitle(u"P");
  ASSERT_TRUE(palette.Save(dir.WPath("pal.KVP")));
  std::filesystem::create_directories(dir.Path("sub.kvp"));
  for (const char* name : {"palette", "sub.kvp/palette"}) std::filesystem::copy_file(dir.Path("pal.KVP"), dir.Path(name));
  std::unique_ptr<KvtImage> image = SmallImage(4, 3);
  ASSERT_TRUE(image->Save(dir.WPath("img.bmp")));
  std::filesystem::copy_file(dir.Path("img.bmp"), dir.Path("img.BMP"));

  KvtPicture fromPalette;
  ASSERT_EQ(fromPalette.LoadFile(dir.WPath("pal.KVP"), nullptr, nullptr), 1);
  EXPECT_EQ(fromPalette.GetType(), kPicPalette);
  EXPECT_NE(fromPalette.GetRenderParams(), nullptr);
  for (const char* name : {"palette", "sub.kvp/palette"}) {
    KvtPicture p;
    EXPECT_EQ(p.LoadFile(dir.WPath(name), nullptr, nullptr), 0) << name;
    EXPECT_NE(p.GetType(), kPicPalette) << name;
  }
  KvtPicture fromImage;
  ASSERT_EQ(fromImage.LoadFile(dir.WPath("img.BMP"), nullptr, nullptr), 1);
  EXPECT_EQ(fromImage.GetType(), kPicImage);
  ASSERT_NE(fromImage.GetImage(), nullptr);
  EXPECT_EQ(fromImage.GetImage()->GetWidth(), 4);
  // The extension runs from the path's last dot, unless that dot begins the
  // path; one of 256 characters or more is none.
  const struct {
    std::u16string path, ext;
  } texts[] = {{u".kvp", u""}, {u"a.KVP", u".KVP"}, {u"palette", u""}, {u"sub.kvp/palette", u".kvp/palette"},
               {u"x." + std::u16string(255, u'k'), u""}, {u"x." + std::u16string(254, u'k'), u"." + std::u16string(254, u'k')}};
  for (const auto& t : texts) EXPECT_EQ(KvtPictureExtension(t.path), t.ext) << t.path.size();
  // An image picture with no path and no content loads nothing.
  KvtPicture empty;
  empty.SetKind(kPicImage, kPicReleaseOld);
  EXPECT_EQ(empty.GetImage(), nullptr);
  EXPECT_EQ(empty.HasContent(), 0);
}

// A palette slave whose palette is gone finds the palette of the same project
// title and path through its reference and keeps that palette's ID; a
// reference without a backslash after its third character names a project
// without a title.
TEST(KvtPictureContent, PaletteSlavesFindTheirPaletteByReference) {
  KvtMgr project(nullptr, 1);
  project.SetTitle(u"Roads");
  auto* palette = new RenderParams;
  palette->SetTitle(u"Width");
  ASSERT_EQ(project.AddRenderParams(palette), 1);

  KvtPicture slave;
  {
    RenderParams gone;  // the palette the slave was made of, loaded no more
    slave.SetPaletteSlave(&gone, kPicReleaseOld | kPicKeepFrame);
  }
  ASSERT_NE(slave.GetPaletteSourceId(), 0);
  slave.SetPaletteSourceRef(u"\\\\Roads\\Width");
  EXPECT_EQ(slave.GetPaletteSource(), palette);
  EXPECT_EQ(slave.GetPaletteSourceId(), palette->GetId());
  // Known by its ID now: the lookup gives it again and writes the reference afresh.
  slave.SetPaletteSourceRef(u"stale");
  EXPECT_EQ(slave.GetPaletteSource(), palette);
  EXPECT_EQ(slave.GetPaletteSourceRef(), u"\\\\Roads\\Width");

  KvtPicture other;
  other.SetKind(kPicPaletteSlave, kPicReleaseOld);
  other.SetPaletteSourceRef(u"\\\\Nobody\\Width");
  EXPECT_EQ(other.GetPaletteSource(), nullptr);
  other.SetPaletteSourceRef(u"\\\\Width");
  EXPECT_EQ(other.GetPaletteSource(), nullptr);
  EXPECT_EQ(other.GetPaletteSourceId(), 0);

  KvtPicture image;
  image.SetKind(kPicImage, kPicReleaseOld);
  EXPECT_EQ(image.GetPaletteSource(), nullptr);
}

// A DB2 picture outside a project finds the live table of its title.
TEST(KvtPictureContent, Db2PicturesFindTheLiveTableOfTheirTitle) {
  KvtDb shops;
  shops.SetTitle(u"ShopsForDb2Picture");
  KvtPicture p;
  p.SetKind(kPicDb2, kPicReleaseOld);
  p.SetDb2Ref(u"ShopsForDb2Picture");
  EXPECT_EQ(p.GetDb2(), &shops);
  EXPECT_EQ(p.HasContent(), 1);
  p.SetDb2Ref(u"NoTableOfThisTitle");
  EXPECT_EQ(p.GetDb2(), nullptr);
  EXPECT_EQ(p.HasContent(), 0);
}
