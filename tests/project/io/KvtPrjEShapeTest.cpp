// The project's editing-shape section: the document stored as one zlib
// stream of its XML text, read back and attached, kept as stored when it
// cannot be read, and left out for a document that holds nothing.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "project/KvtPrjStore.h"
#include "project/KvtPrjTestKit.h"
#include "shape/EShapeLine.h"
#include "shape/EShapeText.h"
#include "shape/KvtEShape.h"
#include "util/HxMemFile.h"
#include "util/HxTestDir.h"

using namespace prjtest;

namespace {

class PrjEShape : public PinnedTest {};

std::vector<uint8_t> Section(const ImageBytes& image) {
  const _FILEPTR fp = Header(image).fp[kPrjEShape];
  if (fp.offset <= 0 || fp.length <= 0 || static_cast<uint64_t>(fp.offset + fp.length) > image.size()) return {};
  return {image.begin() + fp.offset, image.begin() + fp.offset + fp.length};
}

std::string Body(KvtEShape& doc) {
  HxMemFile file;
  doc.WriteBinary(&file, nullptr, nullptr);
  const std::string xml(reinterpret_cast<const char*>(file.GetBufferPtr()), file.GetLength());
  return xml.substr(0, xml.find("</KvtEShape>"));
}

std::unique_ptr<KvtMgr> ProjectWithShapes() {
  auto project = std::make_unique<KvtMgr>(nullptr, 1);
  project->AddLayer(NewLayer(u"Base"));
  auto* shapes = new KvtEShape;
  shapes->SetTitle(u"Drawing");
  shapes->AddLayer(4, u"notes");
  auto line = std::make_unique<KvtEShapeElmLine>(1, 1);
  line->m_Points = {{100, 200, 0}, {300, 400, 0}};
  line->SetKey(u"label", u"A", 2);
  shapes->AddElm(std::move(line));
  auto text = std::make_unique<KvtEShapeText>(1);
  text->pos = {150, 250, 0};
  text->string = u"Note";
  text->Layer = 4;
  shapes->AddElm(std::move(text));
  project->SetEShape(shapes);
  return project;
}

}  // namespace

TEST_F(PrjEShape, EmbeddedDocumentComesBackWhole) {
  auto project = ProjectWithShapes();
  const ImageBytes image = Write(*project);
  ASSERT_FALSE(image.empty());
  const std::vector<uint8_t> section = Section(image);
  ASSERT_GT(section.size(), sizeof(_ITEMHEAD));
  // The section is the item head, then the zlib stream of the XML text.
  _ITEMHEAD head;
  std::memcpy(&head, section.data(), sizeof head);
  EXPECT_EQ(head.v[kItemPathLen], 0);
  ASSERT_EQ(static_cast<size_t>(head.v[kItemDataLen]), section.size() - sizeof head);
  std::vector<uint8_t> text(1 << 20);
  uLongf length = static_cast<uLongf>(text.size());
  ASSERT_EQ(uncompress(text.data(), &length, section.data() + sizeof head, static_cast<uLong>(head.v[kItemDataLen])),
            Z_OK);
  const std::string xml(reinterpret_cast<const char*>(text.data()), length);
  EXPECT_EQ(xml.rfind("<?xml", 0), 0u);
  EXPECT_NE(xml.find("<Title>Drawing</Title>"), std::string::npos);

  KvtMgr back(nullptr, 1);
  int error = 0;
  ASSERT_TRUE(Read(back, image, &error)) << error;
  KvtEShape* shapes = back.GetEShape();
  ASSERT_NE(shapes, nullptr);
  EXPECT_EQ(shapes->GetElmCount(), 2);
  EXPECT_EQ(shapes->GetTitle(), u"Drawing");
  ASSERT_EQ(shapes->GetLayerCount(), 2);
  EXPECT_EQ(shapes->LayerOf(*shapes->GetElm(2))->title, u"notes");
  // The layer the file numbered 4 is this document's 1, and the text follows it.
  EXPECT_EQ(shapes->GetLayerAt(1)->id, 1u);
  EXPECT_EQ(Body(*shapes).find("Layer=\"4\""), std::string::npos);
  EXPECT_FALSE(shapes->IsModified());
  const std::string before = Body(*shapes);
  EXPECT_EQ(back.PrjStore().FindKept(kPrjEShape), nullptr);
  KvtMgr again(nullptr, 1);
  ASSERT_TRUE(Read(again, Write(back)));
  EXPECT_EQ(Body(*again.GetEShape()), before);
}

TEST_F(PrjEShape, EmptyDocumentWritesNoSection) {
  KvtMgr project(nullptr, 1);
  project.AddLayer(NewLayer(u"Base"));
  const ImageBytes image = Write(project);
  ASSERT_FALSE(image.empty());
  EXPECT_EQ(Header(image).fp[kPrjEShape].count, 0);
  KvtMgr back(nullptr, 1);
  ASSERT_TRUE(Read(back, image));
  ASSERT_NE(back.GetEShape(), nullptr);
  EXPECT_EQ(back.GetEShape()->GetElmCount(), 0);
}

TEST_F(PrjEShape, UnreadableDocumentIsKeptAsStoredAndWrittenBack) {
  auto project = ProjectWithShapes();
  ImageBytes image = Write(*project);
  const _FILEPTR fp = Header(image).fp[kPrjEShape];
  ASSERT_GT(fp.length, 80);
  // Damage the stream after its first bytes.
  const size_t at = static_cast<size_t>(fp.offset) + sizeof(_ITEMHEAD) + 10;
  for (size_t i = 0; i < 16; ++i) image[at + i] ^= 0x5A;
  const std::vector<uint8_t> section = Section(image);
  KvtMgr back(nullptr, 1);
  ASSERT_TRUE(Read(back, image));
  ASSERT_NE(back.GetEShape(), nullptr);
  EXPECT_EQ(back.GetEShape()->GetElmCount(), 0);
  ASSERT_NE(back.PrjStore().FindKept(kPrjEShape), nullptr);
  EXPECT_EQ(Section(Write(back)), section);
}

// A document kept in a file of its own is stored by its reference, which
// takes the aliases but not the project's relative form: the full path also
// when the project keeps relative paths. A changed document is saved there.
TEST_F(PrjEShape, DocumentOfItsOwnIsStoredByItsFullPath) {
  HxTestDir dir;
  auto project = ProjectWithShapes();
  project->SetRelativePaths(1);
  project->SetPathName(dir.WPath("p.kvt"));
  const std::u16string own = dir.WPath("drawing.xml");
  project->GetEShape()->SetPathName(own);
  project->GetEShape()->SetModified(TRUE);
  const ImageBytes image = Write(*project);
  const std::vector<uint8_t> section = Section(image);
  ASSERT_GT(section.size(), sizeof(_ITEMHEAD));
  _ITEMHEAD head;
  std::memcpy(&head, section.data(), sizeof head);
  EXPECT_EQ(head.v[kItemPathLen], static_cast<int32_t>(own.size()));
  EXPECT_EQ(head.v[kItemDataLen], 0);
  EXPECT_TRUE(std::filesystem::exists(dir.Path("drawing.xml")));
  KvtMgr back(nullptr, 1);
  back.SetPathName(dir.WPath("p.kvt"));
  int error = 0;
  ASSERT_TRUE(Read(back, image, &error)) << error;
  ASSERT_NE(back.GetEShape(), nullptr);
  EXPECT_EQ(back.GetEShape()->GetElmCount(), 2);
}
