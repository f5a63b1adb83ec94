// Background images embedded in the layer files as image documents: the
// fixtures of tests/fixtures/make_nav_fixtures.py in the current, version-6
// and legacy forms, the binary and XML round trips of a layer's image, and
// the save of a changed image to its own file with the fall-back to
// embedding it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/KvtImage.h"
#include "layer/KvtLayer.h"
#include "layer/KvtLayerServices.h"
#include "layer/LayerBkImageKvt.h"
#include "util/EngineServices.h"
#include "util/HxMemFile.h"
#include "util/HxTestDir.h"
#include "util/HxXmlWriter.h"
#include "layer/io/FileIo.h"

namespace {

// The 2 x 2 picture of 24 bits the fixture script embeds, bottom row first.
const std::vector<BYTE> kFixtureRows = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0};

std::vector<BYTE> EmbedFixture(const std::string& name) {
  const char* root = std::getenv("KVT_TEST_DATA");
  const std::string path = std::string(root && *root ? root : ".") + "/layer/" + name;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int EmbedReadBinary(KvtLayer& layer, std::vector<BYTE> bytes) {
  HxMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
  int error = 0;
  return layer.ReadBinary(&file, &error, nullptr);
}

std::vector<BYTE> EmbedWriteBinary(KvtLayer& layer) {
  HxMemFile file;
  EXPECT_EQ(layer.WriteBinary(&file, nullptr, nullptr), 1);
  return std::vector<BYTE>(file.GetBufferPtr(), file.GetBufferPtr() + file.GetLength());
}

std::string EmbedWriteXml(KvtLayer& layer) {
  CMemFile file;
  HxXmlWriter writer;
  writer.SetEncoding(2);
  writer.SetFile(&file);
  EXPECT_TRUE(layer.WriteXmlBody(&writer, 0, nullptr));
  return std::string(reinterpret_cast<const char*>(file.GetBufferPtr()), static_cast<size_t>(file.GetLength()));
}

void EmbedReadXml(KvtLayer& layer, const std::string& text) {
  CMemFile file;
  file.Write(text.data(), static_cast<unsigned>(text.size()));
  file.SeekToBegin();
  ASSERT_TRUE(layer.ReadXmlFromFile(&file, 0, nullptr));
}

// The background image's rows (stored order), empty without pixels.
std::vector<BYTE> BkRows(const KvtLayer& layer) {
  KvtImage* image = LayerBkImageDocument(layer.GetBkImageObject());
  if (!image || !KvtImage::GetDib(image)) return {};
  const BYTE* bits = KvtImage::GetBits(image);
  return std::vector<BYTE>(bits, bits + static_cast<size_t>(KvtImage::GetRowBytes(image)) * KvtImage::GetHeight(image));
}

// A 3 x 2 picture of 24 bits with a different colour in every pixel.
LayerBkImageObject* NewColouredImage() {
  LayerBkImageObject* object = KvtLayerGetServices().NewBkImage().release();  // the layer takes it
  KvtImage* image = LayerBkImageDocument(object);
  if (!image || !KvtImage::Create(image, 3, 2, 24, 0, nullptr, 0)) return object;
  BYTE* bits = KvtImage::GetBits(image);
  for (int row = 0; row < 2; ++row)
    for (int i = 0; i < 9; ++i) bits[row * KvtImage::GetRowBytes(image) + i] = static_cast<BYTE>(20 * row + 7 * i + 1);
  return object;
}

// A factory of a program without the image library: it makes no objects.
std::unique_ptr<LayerBkImageObject> NoImages() { return nullptr; }

class LayerBkImageEmbed : public ::testing::Test {
protected:
  void SetUp() override { UseFactory(&KvtLayerNewImageBk); }
  void UseFactory(LayerBkImageFactory factory) { services.Set(&EngineServices::BkImageFactory, factory); }
  HxTestDir dir;
  EngineServicesScope services;
};

}  // namespace

TEST_F(LayerBkImageEmbed, EveryLayerFormReadsTheEmbeddedPictureAndWritesItAgain) {
  for (const char* name : {"bkimage.nav", "v6-bkimage.nav", "v5-bkimage.nav", "v4-bkimage.nav"}) {
    SCOPED_TRACE(name);
    KvtLayer layer;
    ASSERT_EQ(EmbedReadBinary(layer, EmbedFixture(name)), 1);
    EXPECT_EQ(layer.GetBkImageInfo().bEmbedded, 1);
    EXPECT_TRUE(layer.GetBkImageStored().empty());
    EXPECT_EQ(BkRows(layer), kFixtureRows);
    EXPECT_EQ(KvtLayerFileIo::HasBkImage(layer), 1);

    // The current binary form, and the XML form from what that gives back.
    KvtLayer binary;
    ASSERT_EQ(EmbedReadBinary(binary, EmbedWriteBinary(layer)), 1);
    EXPECT_EQ(binary.GetBkImageInfo().bEmbedded, 1);
    EXPECT_EQ(BkRows(binary), kFixtureRows);
    const std::string xml = EmbedWriteXml(binary);
    EXPECT_NE(xml.find("<KvtImage "), std::string::npos);
    KvtLayer fromXml;
    EmbedReadXml(fromXml, xml);
    EXPECT_EQ(fromXml.GetBkImageInfo().bEmbedded, 1);
    EXPECT_EQ(BkRows(fromXml), kFixtureRows);
  }
}

TEST_F(LayerBkImageEmbed, ALayersOwnPictureRoundTripsWithItsFrameAndTheLayerStaysWhole) {
  KvtLayer layer;
  LayerBkImageObject* image = NewColouredImage();
  ASSERT_TRUE(image && image->HasPixels());
  const std::vector<BYTE> rows(KvtImage::GetBits(LayerBkImageDocument(image)),
                               KvtImage::GetBits(LayerBkImageDocument(image)) + 2 * 12);
  layer.SetBkImage(image, u"", 1);
  LayerBkImage info = layer.GetBkImageInfo();
  info.Disp = 1;
  info.Alpha = 77;
  info.bAlpha = 1;
  layer.SetBkImageInfo(info);
  layer.SetTitle(u"With picture");

  KvtLayer binary;
  ASSERT_EQ(EmbedReadBinary(binary, EmbedWriteBinary(layer)), 1);
  EXPECT_EQ(binary.GetTitle(), u"With picture");
  EXPECT_EQ(binary.GetBkImageInfo().Alpha, 77);
  EXPECT_EQ(BkRows(binary), rows);
  KvtLayer fromXml;
  EmbedReadXml(fromXml, EmbedWriteXml(layer));
  EXPECT_EQ(fromXml.GetTitle(), u"With picture");
  EXPECT_EQ(fromXml.GetBkImageInfo().Disp, 1);
  EXPECT_EQ(fromXml.GetBkImageInfo().bEmbedded, 1);
  EXPECT_EQ(BkRows(fromXml), rows);
  // The layer's frame reaches the image it loads for drawing.
  ASSERT_NE(fromXml.LoadBkImage(0), nullptr);
}

TEST_F(LayerBkImageEmbed, AChangedPictureWithItsOwnFileIsSavedThereAndStaysOutOfTheLayer) {
  KvtLayer layer;
  LayerBkImageObject* image = NewColouredImage();
  ASSERT_TRUE(image && image->HasPixels());
  const std::u16string path = dir.WPath("bg.png");
  layer.SetBkImage(image, path, 0);
  LayerBkImageDocument(image)->SetModified(TRUE);

  const std::vector<BYTE> written = EmbedWriteBinary(layer);
  EXPECT_EQ(layer.GetBkImageInfo().bEmbedded, 0);
  EXPECT_EQ(image->IsModified(), 0);
  KvtImage saved;
  ASSERT_TRUE(saved.LoadFile(path));
  ASSERT_EQ(saved.GetWidth(), 3);
  ASSERT_EQ(KvtImage::GetHeight(&saved), 2);
  for (int row = 0; row < 2; ++row) {
    const BYTE* a = KvtImage::GetBits(&saved) + 12 * row;
    const BYTE* b = KvtImage::GetBits(LayerBkImageDocument(image)) + 12 * row;
    EXPECT_EQ(std::vector<BYTE>(a, a + 9), std::vector<BYTE>(b, b + 9)) << "row " << row;  // the padding aside
  }

  KvtLayer back;
  ASSERT_EQ(EmbedReadBinary(back, written), 1);
  EXPECT_EQ(back.GetBkImageInfo().bEmbedded, 0);
  EXPECT_EQ(back.GetBkImagePath(), path);
  EXPECT_TRUE(BkRows(back).empty());
  // The XML form names the file instead of holding the picture.
  const std::string xml = EmbedWriteXml(layer);
  EXPECT_EQ(xml.find("<KvtImage "), std::string::npos);
  EXPECT_NE(xml.find("<ImagePath>"), std::string::npos);
}

TEST_F(LayerBkImageEmbed, APictureWhoseSaveFailsIsEmbeddedInstead) {
  KvtLayer layer;
  LayerBkImageObject* image = NewColouredImage();
  ASSERT_TRUE(image && image->HasPixels());
  const std::vector<BYTE> rows = std::vector<BYTE>(KvtImage::GetBits(LayerBkImageDocument(image)),
                                                   KvtImage::GetBits(LayerBkImageDocument(image)) + 24);
  // No folder of that name: the save cannot be made.
  const std::u16string path = dir.WPath("missing/bg.png");
  layer.SetBkImage(image, path, 0);
  LayerBkImageDocument(image)->SetModified(TRUE);

  const std::vector<BYTE> written = EmbedWriteBinary(layer);
  EXPECT_FALSE(dir.Exists("missing/bg.png"));
  EXPECT_EQ(layer.GetBkImageInfo().bEmbedded, 1);
  KvtLayer back;
  ASSERT_EQ(EmbedReadBinary(back, written), 1);
  EXPECT_EQ(back.GetBkImageInfo().bEmbedded, 1);
  EXPECT_EQ(back.GetBkImagePath(), path);
  EXPECT_EQ(BkRows(back), rows);
}

TEST_F(LayerBkImageEmbed, AnUnchangedPictureWithItsOwnFileIsNeitherSavedNorEmbedded) {
  KvtLayer layer;
  layer.SetBkImage(NewColouredImage(), dir.WPath("bg.png"), 0);
  KvtLayer back;
  ASSERT_EQ(EmbedReadBinary(back, EmbedWriteBinary(layer)), 1);
  EXPECT_FALSE(dir.Exists("bg.png"));
  EXPECT_EQ(back.GetBkImageInfo().bEmbedded, 0);
  EXPECT_TRUE(BkRows(back).empty());
}

TEST_F(LayerBkImageEmbed, ADamagedEmbeddedPictureLeavesAnEmptyImageAndTheLayerReads) {
  std::vector<BYTE> bytes = EmbedFixture("v6-bkimage.nav");
  // Cut the fixture inside the embedded picture's pixel block.
  bytes.resize(bytes.size() - 6);
  KvtLayer layer;
  ASSERT_EQ(EmbedReadBinary(layer, bytes), 1);
  EXPECT_EQ(layer.GetBkImageInfo().bEmbedded, 1);
  EXPECT_TRUE(BkRows(layer).empty());
  EXPECT_EQ(layer.GetTitle(), u"Old roads");
}

TEST_F(LayerBkImageEmbed, WithoutTheFactoryTheStoredPictureIsKeptAsItsBytes) {
  UseFactory(&NoImages);
  for (const char* name : {"v6-bkimage.nav", "v5-bkimage.nav", "v4-bkimage.nav"}) {
    SCOPED_TRACE(name);
    KvtLayer layer;
    ASSERT_EQ(EmbedReadBinary(layer, EmbedFixture(name)), 1);
    EXPECT_EQ(layer.GetBkImageObject(), nullptr);
    EXPECT_FALSE(layer.GetBkImageStored().empty());
    // Written into the current form, the bytes come back; with the factory
    // they are the picture.
    const std::vector<BYTE> written = EmbedWriteBinary(layer);
    UseFactory(&KvtLayerNewImageBk);
    KvtLayer back;
    ASSERT_EQ(EmbedReadBinary(back, written), 1);
    EXPECT_EQ(BkRows(back), kFixtureRows);
    UseFactory(&NoImages);
  }
}
