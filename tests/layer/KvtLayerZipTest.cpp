/*
 * Saves, loads and extracts zipped layers and checks what comes back. Each test works in its own
 * HxTestDir, with archives that come either from KvtLayerSaveZip or from MakeArchive, which lets a
 * test choose the member names and their number. The archives are then read through
 * KvtLayerLoadZip, for the whole way into a layer, or through KvtLayerZipMember, which shows the
 * extracted member itself.
 */
#include <gtest/gtest.h>

#include <minizip/zip.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "LayerBuilder.h"
#include "doc/DocError.h"
#include "layer/KvtLayer.h"
#include "layer/KvtLayerZip.h"
#include "util/HxTestDir.h"

namespace {

// An archive of the given (name, content) members, written with minizip.
void MakeArchive(const std::string& path, const std::vector<std::pair<std::string, std::string>>& members) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  // A fatal gtest assertion only returns from the function it stands in, so this helper has to
  // return void, and a test that calls it goes on after a failure here.
  ASSERT_NE(zip, nullptr);
  for (const auto& [name, content] : members) {
    zip_fileinfo info{};
    ASSERT_EQ(zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                    Z_DEFAULT_COMPRESSION, 0),
              ZIP_OK);
    zipWriteInFileInZip(zip, content.data(), static_cast<unsigned>(content.size()));
    zipCloseFileInZip(zip);
  }
  // The archive's directory of members is written on closing, so the file can be read only after
  // this call.
  zipClose(zip, nullptr);
}

const char kSmallLayer[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<KvtLayer><Title>Zipped</Title><Pnts>"
                           "<Pnt ID=\"2\" P=\"100,200,0\"/></Pnts></KvtLayer>\n";

}  // namespace

TEST(KvtLayerZipTest, XmlMemberRoundTrip) {
  HxTestDir dir;
  KvtLayer layer;
  LayerBuilder b(layer);
  b.Arc({_FPOINT(0, 0, 0), _FPOINT(4, 0, 0), _FPOINT(4, 3, 0)});
  b.Pnt(1, 2);
  layer.SetPathName(u"/keep/me.nav");
  int error = 0;
  const std::u16string path = dir.WPath("roads.navzz");
  ASSERT_EQ(KvtLayerSaveZip(layer, path, &error, nullptr, u".navex"), 1) << error;
  // The save must not make the archive's path the layer's own path.
  EXPECT_EQ(layer.GetPathNameRaw(), u"/keep/me.nav");
  // Only the archive is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);

  KvtLayerZipMember member;
  ASSERT_EQ(member.Extract(path), 1);
  EXPECT_EQ(member.GetMemberName(), u"roads.navex");
  EXPECT_EQ(member.IsXml(), 1);

  KvtLayer back;
  ASSERT_EQ(KvtLayerLoadZip(back, path, &error, nullptr), 1);
  ASSERT_EQ(back.GetTableCount(KIND_ARC), 1);
  EXPECT_EQ(back.GetArc(1)->nAP, 3);
  EXPECT_EQ(back.GetArc(1)->AP[2].y, 3.0);
  EXPECT_EQ(back.GetPnt(1)->GetP().y, 2.0);
  EXPECT_EQ(back.GetTitle(), layer.GetTitle());
}

TEST(KvtLayerZipTest, ArchiveMustHoldExactlyOneFile) {
  HxTestDir dir;
  MakeArchive(dir.Path("two.navzz"), {{"a.navex", kSmallLayer}, {"b.navex", kSmallLayer}});
  MakeArchive(dir.Path("none.navzz"), {{"folder/", ""}});
  // Folder entries do not count as files: this archive has two entries but one file and loads,
  // while none.navzz has a folder entry alone and is refused.
  MakeArchive(dir.Path("one.navzz"), {{"folder/", ""}, {"folder/one.navex", kSmallLayer}});
  dir.Write("junk.navzz", "PK\x03\x04 not really an archive");
  struct {
    const char* name;
    int result;
  } cases[] = {{"two.navzz", 0}, {"none.navzz", 0}, {"one.navzz", 1}, {"junk.navzz", 0}, {"missing.navzz", 0}};
  for (const auto& c : cases) {
    KvtLayer layer;
    int error = 0;
    EXPECT_EQ(KvtLayerLoadZip(layer, dir.WPath(c.name), &error, nullptr), c.result) << c.name;
    if (!c.result) {
      EXPECT_EQ(error, KvtErrOpen) << c.name;
    } else {
      EXPECT_EQ(layer.GetTitle(), u"Zipped");
    }
  }
}

TEST(KvtLayerZipTest, MemberPathNeverLeavesTheTemporaryFile) {
  HxTestDir dir;
  std::filesystem::create_directories(dir.Path("inner"));
  MakeArchive(dir.Path("inner/evil.navzz"), {{"../../escaped.navex", kSmallLayer}});
  KvtLayerZipMember member;
  ASSERT_EQ(member.Extract(dir.WPath("inner/evil.navzz")), 1);
  EXPECT_EQ(member.GetMemberName(), u"../../escaped.navex");
  EXPECT_FALSE(dir.Exists("escaped.navex"));
  // Taken from inner, the two steps up in the member name would end in the parent of the test
  // folder, so that place is checked as well as the test folder itself.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir.Path()).parent_path() / "escaped.navex"));
  const std::u16string temp = member.GetPath();
  EXPECT_EQ(temp.find(u".."), std::u16string::npos);
  KvtLayer layer;
  EXPECT_EQ(static_cast<KvtBase&>(layer).ReadXml(temp), TRUE);
  // The only point in kSmallLayer has ID 2, and the table count reaches up to that ID, so it is 2
  // and not 1.
  EXPECT_EQ(layer.GetTableCount(KIND_PNT), 2);
}

TEST(KvtLayerZipTest, OversizedMemberIsRefused) {
  HxTestDir dir;
  MakeArchive(dir.Path("big.navzz"), {{"big.nav", std::string(1000, 'x')}});
  KvtLayerZipMember member;
  // The limit is inclusive: 1000 bytes are refused at 999 and accepted at 1000. The same object
  // can extract again after a refusal.
  EXPECT_EQ(member.Extract(dir.WPath("big.navzz"), 999), 0);
  EXPECT_TRUE(member.GetPath().empty());
  EXPECT_EQ(member.Extract(dir.WPath("big.navzz"), 1000), 1);
}

TEST(KvtLayerZipTest, PathExtensionsCompareWithoutCase) {
  EXPECT_EQ(KvtLayerIsZipPath(u"C:\\maps\\a.NavZZ"), 1);
  EXPECT_EQ(KvtLayerIsZipPath(u"a.nav"), 0);
  EXPECT_EQ(KvtLayerIsXmlPath(u"a.NAVEX"), 1);
  EXPECT_EQ(KvtLayerIsXmlPath(u"a.navzz"), 0);
}
