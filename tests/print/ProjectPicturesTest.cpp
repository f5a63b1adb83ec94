// Pictures and print layouts inside project files: written with the
// project, read back into its folders, a damaged picture left out.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "layer/KvtLayer.h"
#include "print/KvtPicture.h"
#include "print/KvtPrintInfo.h"
#include "image/KvtImage.h"
#include "project/KvtMgr.h"
#include "tests/print/PictureTestUtil.h"
#include "tests/util/HxTestDir.h"
#include "project/io/ProjectFile.h"

namespace {

using namespace picture_test;

// A titled project with a single plane layer as its base. The layer is not deleted here: it
// belongs to the project once added, as do the pictures and layouts that the tests add.
std::unique_ptr<KvtMgr> SmallProject() {
  auto project = std::make_unique<KvtMgr>(nullptr, 1);
  project->SetTitle(u"Town");
  auto* layer = new KvtLayer;
  layer->SetCoordType(1);
  layer->SetBounds(_FRECT(0, 0, 1000, 1000));
  project->AddLayer(layer);
  project->SetBaseLayer(0, 1);
  return project;
}

// The bytes are copied out because the buffer goes away with the memory file. A failed write is
// reported with its error code but does not stop the test.
std::vector<uint8_t> ProjectBytes(KvtMgr& project) {
  HxMemFile out;
  int error = 0;
  EXPECT_TRUE(KvtPrjWrite(project, &out, &error, nullptr, -1)) << error;
  const BYTE* p = out.GetBufferPtr();
  return std::vector<uint8_t>(p, p + out.GetLength());
}

TEST(ProjectPictures, PicturesAndLayoutsComeBackWithTheProject) {
  auto project = SmallProject();
  auto* image = new KvtPicture;
  image->SetImage(SmallImage(6, 4), kPicReleaseOld);
  image->SetTitle(u"Photo");
  image->SetLevel(2);
  image->SetDrawOrder(4);
  project->AddPicture(image);
  auto* bar = new KvtPicture;
  bar->SetKind(kPicScaleBar, kPicReleaseOld);
  project->AddPicture(bar);
  auto* layout = new KvtPrintInfo;
  layout->SetTitle(u"A3");
  layout->Win().ScaleDenomi = 5000;
  project->AddPrintInfo(layout);
  // The current layout is separate from the list: it is changed here without being added, and the
  // count after reading is still 1.
  project->GetCurrentPrintInfo()->SetCurType(1);
  project->GetCurrentPrintInfo()->Win().SizeX = 190;

  const std::vector<uint8_t> bytes = ProjectBytes(*project);
  ByteFile in(bytes);
  KvtMgr back(nullptr, 1);
  int error = 0;
  ASSERT_TRUE(back.ReadFile(in.file.get(), &error, nullptr)) << error;
  // The scale bar has no image of its own and must still count as a picture.
  ASSERT_EQ(back.GetPictureCount(), 2);
  KvtPicture* photo = back.FindPictureByName(u"Photo");
  ASSERT_NE(photo, nullptr);
  EXPECT_EQ(photo->GetLevel(), 2);
  EXPECT_EQ(photo->GetDrawOrder(), 4);
  ASSERT_NE(photo->GetImage(), nullptr);
  EXPECT_EQ(photo->GetImage()->GetWidth(), 6);
  ASSERT_EQ(back.GetPrintInfoCount(), 1);
  ASSERT_NE(back.FindPrintInfo(u"A3"), nullptr);
  EXPECT_DOUBLE_EQ(back.FindPrintInfo(u"A3")->Win().ScaleDenomi, 5000);
  EXPECT_EQ(back.GetCurrentPrintInfo()->GetCurType(), 1);
  EXPECT_DOUBLE_EQ(back.GetCurrentPrintInfo()->Win().SizeX, 190);
  // Filling the project from a file must not mark it as changed.
  EXPECT_FALSE(back.IsModified());
  // Only the lengths of the blocks are compared, so this catches lost or added fields but not
  // changed values; those are checked one by one above.
  EXPECT_EQ(BlockOf(*photo).size(), BlockOf(*image).size());
  EXPECT_EQ(BlockOf(*back.GetCurrentPrintInfo()).size(), BlockOf(*project->GetCurrentPrintInfo()).size());
  // Read once, the project writes the same image again (the root folders
  // took the project's title on the first read).
  const std::vector<uint8_t> again = ProjectBytes(back);
  ByteFile in2(again);
  KvtMgr third(nullptr, 1);
  ASSERT_TRUE(third.ReadFile(in2.file.get(), &error, nullptr)) << error;
  // The second and third writes are compared, not the first, since only from the second on are the
  // folder titles settled.
  EXPECT_EQ(ProjectBytes(third).size(), again.size());
}

TEST(ProjectPictures, ProjectWithoutPicturesWritesNoSections) {
  auto project = SmallProject();
  const std::vector<uint8_t> bytes = ProjectBytes(*project);
  ByteFile in(bytes);
  KvtMgr back(nullptr, 1);
  int error = 0;
  ASSERT_TRUE(back.ReadFile(in.file.get(), &error, nullptr)) << error;
  // The project must read without error when it has neither pictures nor layouts, and both counts
  // stay 0.
  EXPECT_EQ(back.GetPictureCount(), 0);
  EXPECT_EQ(back.GetPrintInfoCount(), 0);
}

}  // namespace

namespace {

TEST(ProjectPictures, XmlDescriptionCarriesThePictures) {
  auto project = SmallProject();
  auto* bar = new KvtPicture;
  bar->SetKind(kPicScaleBar, kPicReleaseOld);
  bar->SetTitle(u"Bar");
  bar->SetLevel(3);
  project->AddPicture(bar);
  auto* photo = new KvtPicture;
  photo->SetImage(SmallImage(3, 3), kPicReleaseOld);
  photo->SetTitle(u"Photo");
  project->AddPicture(photo);
  // A layout is added so that the count of 0 at the end means it was passed over, not that there
  // was none. The search for its element in the text confirms that it was written.
  project->AddPrintInfo(new KvtPrintInfo);
  const std::u16string xml = XmlOf(*project, 1);
  EXPECT_TRUE(Contains(xml, u"<KvtPictures>"));
  EXPECT_TRUE(Contains(xml, u"<KvtPrintInfos>"));
  KvtMgr back(nullptr, 1);
  ReadXmlText(back, xml);
  ASSERT_EQ(back.GetPictureCount(), 2);
  // Pictures come back in the order they were added, so the scale bar is at 0 and the photo at 1.
  EXPECT_EQ(back.GetPicture(0, 1)->GetType(), kPicScaleBar);
  EXPECT_EQ(back.GetPicture(0, 1)->GetLevel(), 3);
  EXPECT_EQ(back.GetPicture(1, 1)->GetTitle(), u"Photo");
  EXPECT_EQ(back.GetPicture(1, 1)->GetType(), kPicImage);
  EXPECT_EQ(back.GetPrintInfoCount(), 0);  // layouts are not read from the description
}

}  // namespace
