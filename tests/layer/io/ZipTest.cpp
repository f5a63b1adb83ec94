/*
 * Builds small zip archives on disk and checks how layers are saved to them, extracted and loaded
 * back. The helpers write with minizip directly, so the tests can store member names, member
 * counts and declared sizes of their own choosing. Each test works in its own HxTestDir, and
 * KvtLayerZipMember is tried both directly and through KvtLayerLoadZip. The cap test also changes
 * the configuration target, which it sets back at the end.
 */
#include <gtest/gtest.h>

#include <minizip/zip.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "util/HxChildLimit.h"
#include "layer/LayerBuilder.h"
#include "doc/DocError.h"
#include "layer/KvtLayer.h"
#include "layer/io/LayerZip.h"
#include "util/HxConf.h"
#include "util/HxTestDir.h"

namespace {

// An archive of the given (name, content) members, written with minizip.
void MakeArchive(const std::string& path, const std::vector<std::pair<std::string, std::string>>& members) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  // A fatal assertion returns from this helper alone; the calling test runs on and fails later at
  // the archive it could not make.
  ASSERT_NE(zip, nullptr);
  for (const auto& [name, content] : members) {
    zip_fileinfo info{};
    // The name is stored as given, which lets callers write folder entries ("folder/") and
    // climbing paths ("../../escaped.navex").
    ASSERT_EQ(zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                    Z_DEFAULT_COMPRESSION, 0),
              ZIP_OK);
    zipWriteInFileInZip(zip, content.data(), static_cast<unsigned>(content.size()));
    zipCloseFileInZip(zip);
  }
  zipClose(zip, nullptr);
}

// An archive of one member of `bytes` zero bytes, deflated (about a
// thousandth of its size), written piece by piece.
void MakeZeroBomb(const std::string& path, const std::string& name, uint64_t bytes) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(zip, nullptr);
  zip_fileinfo info{};
  ASSERT_EQ(zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                  Z_DEFAULT_COMPRESSION, 0),
            ZIP_OK);
  const std::string zeros(1 << 20, '\0');
  // The last piece is cut to what remains: 2.5 MiB would go out as 1, 1 and 0.5 MiB.
  for (uint64_t done = 0; done < bytes; done += zeros.size())
    zipWriteInFileInZip(zip, zeros.data(), static_cast<unsigned>(std::min<uint64_t>(zeros.size(), bytes - done)));
  zipCloseFileInZip(zip);
  zipClose(zip, nullptr);
}

// Rewrites the unpacked size the archive declares for its member (local and
// central headers, 32-bit fields) to `declared`.
void DeclareSmallSize(std::string& archive, uint32_t declared) {
  // The unpacked size sits 22 bytes into a local header and 24 into a central one, which has an
  // extra two-byte version field before it.
  for (const auto& [signature, at] : {std::pair<const char*, size_t>{"PK\x03\x04", 22}, {"PK\x01\x02", 24}}) {
    // Finds the first match, which is enough for an archive of one member.
    const size_t pos = archive.find(std::string(signature, 4));
    ASSERT_NE(pos, std::string::npos);
    std::memcpy(&archive[pos + at], &declared, 4);
  }
}

// The one point has ID 2, so a layer read from this text reports a point count of 2, not 1.
const char kSmallLayer[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<KvtLayer><Title>Zipped</Title><Pnts>"
                           "<Pnt ID=\"2\" P=\"100,200,0\"/></Pnts></KvtLayer>\n";

}  // namespace

TEST(KvtLayerZipTest, XmlMemberRoundTrip) {
  HxTestDir dir;
  KvtLayer layer;
  LayerBuilder b(layer);
  b.Arc({_FPOINT(0, 0, 0), _FPOINT(4, 0, 0), _FPOINT(4, 3, 0)});
  b.Pnt(1, 2);
  // Set to something other than the archive's path, to show that saving does not replace the
  // layer's own path.
  layer.SetPathName(u"/keep/me.nav");
  int error = 0;
  const std::u16string path = dir.WPath("roads.navzz");
  ASSERT_EQ(KvtLayerSaveZip(layer, path, &error, nullptr, u".navex"), 1) << error;
  EXPECT_EQ(layer.GetPathNameRaw(), u"/keep/me.nav");
  // Only the archive is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);

  KvtLayerZipMember member;
  ASSERT_EQ(member.Extract(path), 1);
  // The member takes the archive's base name and the extension passed to the save.
  EXPECT_EQ(member.GetMemberName(), u"roads.navex");
  EXPECT_EQ(member.IsXml(), 1);

  KvtLayer back;
  ASSERT_EQ(KvtLayerLoadZip(back, path, &error, nullptr), 1);
  ASSERT_EQ(back.GetTableCount(KIND_ARC), 1);
  EXPECT_EQ(back.GetArc(1)->nAP, 3);
  // Elements are numbered from 1 but AP from 0, so this is the arc's third vertex, (4, 3).
  EXPECT_EQ(back.GetArc(1)->AP[2].y, 3.0);
  EXPECT_EQ(back.GetPnt(1)->GetP().y, 2.0);
  EXPECT_EQ(back.GetTitle(), layer.GetTitle());
}

TEST(KvtLayerZipTest, ArchiveMustHoldExactlyOneFile) {
  HxTestDir dir;
  MakeArchive(dir.Path("two.navzz"), {{"a.navex", kSmallLayer}, {"b.navex", kSmallLayer}});
  MakeArchive(dir.Path("none.navzz"), {{"folder/", ""}});
  // An entry ending in a slash is a folder and does not count as a file, so this archive holds
  // exactly one.
  MakeArchive(dir.Path("one.navzz"), {{"folder/", ""}, {"folder/one.navex", kSmallLayer}});
  // Starts with a real local header signature, so a look at the first four bytes would not be
  // enough to refuse it.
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
  // Followed from "inner", this name would land in the parent of the test folder; followed from
  // the test folder, higher still. The checks below look in both the test folder and its parent.
  MakeArchive(dir.Path("inner/evil.navzz"), {{"../../escaped.navex", kSmallLayer}});
  KvtLayerZipMember member;
  ASSERT_EQ(member.Extract(dir.WPath("inner/evil.navzz")), 1);
  EXPECT_EQ(member.GetMemberName(), u"../../escaped.navex");
  EXPECT_FALSE(dir.Exists("escaped.navex"));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir.Path()).parent_path() / "escaped.navex"));
  const std::u16string temp = member.GetPath();
  // The stored name is reported unchanged but plays no part in climbing out of the temporary path.
  EXPECT_EQ(temp.find(u".."), std::u16string::npos);
  KvtLayer layer;
  EXPECT_EQ(static_cast<KvtBase&>(layer).ReadXml(temp), TRUE);
  EXPECT_EQ(layer.GetTableCount(KIND_PNT), 2);
}

TEST(KvtLayerZipTest, OversizedMemberIsRefused) {
  HxTestDir dir;
  MakeArchive(dir.Path("big.navzz"), {{"big.nav", std::string(1000, 'x')}});
  KvtLayerZipMember member;
  EXPECT_EQ(member.Extract(dir.WPath("big.navzz"), 999), 0);
  EXPECT_TRUE(member.GetPath().empty());
  // The cap is inclusive: 1000 bytes pass at 1000 and fail at 999. The same object can extract
  // again after a refusal.
  EXPECT_EQ(member.Extract(dir.WPath("big.navzz"), 1000), 1);
}

TEST(KvtLayerZipTest, PathExtensionsCompareWithoutCase) {
  EXPECT_EQ(KvtLayerIsZipPath(u"C:\\maps\\a.NavZZ"), 1);
  EXPECT_EQ(KvtLayerIsZipPath(u"a.nav"), 0);
  EXPECT_EQ(KvtLayerIsXmlPath(u"a.NAVEX"), 1);
  EXPECT_EQ(KvtLayerIsXmlPath(u"a.navzz"), 0);
}

TEST(KvtLayerZipTest, MemberCapFollowsTheArchiveSizeAndTheSetting) {
  // 128 times 1000 is 128,000 bytes, which is under the floor, so the floor is returned.
  EXPECT_EQ(KvtLayerZipMember::MemberCap(1000), KvtLayerZipMember::kMinMemberCap);
  EXPECT_EQ(KvtLayerZipMember::MemberCap(1 << 20), uint64_t{128} << 20);
  // 128 times 100 MiB is 12.5 GiB, cut to the default ceiling of 1 GiB.
  EXPECT_EQ(KvtLayerZipMember::MemberCap(uint64_t{100} << 20), uint64_t{1} << 30);
  // Here the product no longer fits in 64 bits, and the ceiling must still come out.
  EXPECT_EQ(KvtLayerZipMember::MemberCap(UINT64_MAX), uint64_t{1} << 30);
  HxTestDir dir;
  dir.Write("zip.ini", "[LayerZip]\r\nMaxMemberMB=2\r\n");
  HxConfSetTarget(dir.WPath("zip.ini").c_str());
  // The setting replaces the 1 GiB ceiling: 2 means 2 MiB.
  EXPECT_EQ(KvtLayerZipMember::MemberCap(uint64_t{100} << 20), uint64_t{2} << 20);
  // Set back so that the 2 MiB ceiling does not carry over into later tests of the same process.
  HxConfSetTarget(u"@None");
}

TEST(KvtLayerZipTest, BombsAreRefusedAndWriteNoMoreThanTheirCap) {
  HxTestDir dir;
  // 100 MB of zeros in an archive of about 100 KB: the cap is 128 times the archive.
  MakeZeroBomb(dir.Path("bomb.navzz"), "bomb.nav", uint64_t{100} << 20);
  std::string lying = dir.Read("bomb.navzz");
  // 128 times 400,000 is 51.2 million bytes, below both the 100 MiB member and the child's 64 MiB
  // write limit, so the cap must act first.
  ASSERT_LT(lying.size(), 400000u);
  // A check of the declared size alone would let this one through; the bytes have to be counted as
  // they are unpacked.
  DeclareSmallSize(lying, 1000);
  dir.Write("lying.navzz", lying);
  // A temporary folder of its own lets the test count what is left behind.
  std::filesystem::create_directories(dir.Path("tmp"));
  for (const char* name : {"bomb.navzz", "lying.navzz"}) {
    // The child may write 64 MB at most: past that the system stops it.
    const HxChildOutcome run = HxRunWithMemoryBudget([&] {
      ::setenv("TMPDIR", dir.Path("tmp").c_str(), 1);
      rlimit written{};
      written.rlim_cur = written.rlim_max = 64u << 20;
      // -1 marks a failed setup, apart from 0 for a failed check.
      if (::setrlimit(RLIMIT_FSIZE, &written) != 0) return -1;
      KvtLayerZipMember member;
      const int extracted = member.Extract(dir.WPath(name));
      KvtLayer layer;
      int error = 0;
      const int loaded = KvtLayerLoadZip(layer, dir.WPath(name), &error, nullptr);
      return extracted == 0 && member.GetPath().empty() && loaded == 0 && error == KvtErrOpen ? 1 : 0;
    });
    // Writing past the limit raises a signal that ends the child by default, so it would show up
    // here as unfinished.
    ASSERT_TRUE(run.finished) << name << ": " << run.how;
    EXPECT_EQ(run.answer, 1) << name;
    // A refused extraction must also remove whatever it had already written.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path("tmp")), {}), 0) << name;
  }
}
