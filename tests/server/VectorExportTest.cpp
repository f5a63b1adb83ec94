// The vector export road: SVG and SVGZ files of a view of the world sample,
// the scale from the page width, and failures that leave no file behind.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "project/KvtMgr.h"
#include "server/VectorExport.h"
#include "support/ChildProcess.h"
#include "tests/util/HxTestDir.h"
#include "util/HxConf.h"
#include "util/HxWideText.h"

namespace {

// With the variable unset the path resolves to samples/world/world.kvt under the working
// directory, so the program must then run from the folder that holds samples.
std::string WorldPath() {
  const char* data = std::getenv("KVT_TEST_DATA");
  return std::string(data ? data : "tests/data") + "/../../samples/world/world.kvt";
}

// A request that succeeds as it stands: the 60 by 30 view has the 2:1 shape of the 200 by 100 mm
// page. Tests change single fields of it.
VectorExportRequest WorldRequest(const std::u16string& out) {
  VectorExportRequest r;
  r.projectPath = HxU16FromUtf8(WorldPath());
  r.cx = 10, r.cy = 45, r.dx = 60, r.dy = 30;
  r.widthMm = 200, r.heightMm = 100;
  r.outputPath = out;
  return r;
}

std::string Gunzip(const std::string& in) {
  z_stream z{};
  // 15 is zlib's largest window; the added 16 makes it accept only a gzip wrapper, so a bare zlib
  // stream fails here.
  EXPECT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
  std::string out;
  char buf[65536];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  int rc;
  // Each round offers an empty buffer and appends just the part inflate filled. Input cut short
  // ends the loop with an error code instead of Z_STREAM_END, which the check below reports.
  do {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buf, sizeof buf - z.avail_out);
  } while (rc == Z_OK);
  EXPECT_EQ(rc, Z_STREAM_END);
  inflateEnd(&z);
  return out;
}

// The settings target a test reads from (none), put back when the test ends,
// so that the tests after it in the program read the target they started with.
class NoSettings {
public:
  // The old target is copied in the initialiser, before the body replaces it. Tests hold the
  // object as a named local, since an unnamed temporary would restore the target at once.
  NoSettings() : m_saved(HxConfGetTarget()) { HxConfSetTarget(u"@None"); }
  ~NoSettings() { HxConfSetTarget(m_saved.c_str()); }

private:
  std::u16string m_saved;
};

}  // namespace

TEST(VectorExport, SvgzGunzipsToTheSvgBytes) {
  const NoSettings none;
  HxTestDir dir;
  std::u16string error;
  ASSERT_EQ(ExportVectorView(WorldRequest(dir.WPath("map.svg")), &error), 1) << HxUtf8FromU16(error);
  // The upper-case extension also checks that compression is chosen whatever the letter case.
  ASSERT_EQ(ExportVectorView(WorldRequest(dir.WPath("map.SVGZ")), &error), 1) << HxUtf8FromU16(error);
  const std::string svg = dir.Read("map.svg"), packed = dir.Read("map.SVGZ");
  ASSERT_GT(svg.size(), 1000u);
  // A gzip stream starts with 1F 8B. The casts matter where char is signed: 0x8B would otherwise
  // compare as a negative number.
  EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x1F);
  EXPECT_EQ(static_cast<unsigned char>(packed[1]), 0x8B);
  EXPECT_LT(packed.size(), svg.size());
  EXPECT_EQ(Gunzip(packed), svg);
  EXPECT_EQ(testproc::Run({"/usr/bin/timeout", "60", "/usr/bin/xmllint", "--noout", dir.Path("map.svg")},
                          dir.Path("lint.log")),
            0)
      << dir.Read("lint.log");
  EXPECT_NE(svg.find("width=\"200mm\" height=\"100mm\""), std::string::npos);
  EXPECT_NE(svg.find("data-layer=\"World\""), std::string::npos);
  // Only the files asked for: no temporary left beside them.
  int files = 0;
  // The lint log is this test's own file, so it is left out of the count.
  for (const auto& e : std::filesystem::directory_iterator(dir.Path())) files += e.path().extension() != ".log";
  EXPECT_EQ(files, 2);
}

TEST(VectorExport, ScaleFromThePageWidth) {
  const NoSettings none;
  KvtMgr project(1);
  ASSERT_TRUE(project.LoadFile(HxU16FromUtf8(WorldPath())));
  const double s200 = VectorExportScale(project, 60, 200), s100 = VectorExportScale(project, 60, 100);
  ASSERT_GT(s200, 0);
  // The same 60 units across half the paper double the scale's denominator-like value, hence the
  // ratio of 2.
  EXPECT_NEAR(s100 / s200, 2.0, 1e-9);
  // A zero page width or view width yields 0, not an infinity or NaN from a division.
  EXPECT_EQ(VectorExportScale(project, 60, 0), 0.0);
  EXPECT_EQ(VectorExportScale(project, 0, 200), 0.0);
}

TEST(VectorExport, FailuresLeaveNoFileAndKeepAnOldOne) {
  const NoSettings none;
  HxTestDir dir;
  dir.Write("old.svg", "old");
  dir.Write("broken.kvt", std::string("KVT not a project at all"));
  // Set before the export begins, so the cancelled case doesn't depend on timing.
  std::atomic<bool> cancelled{true};
  struct Case {
    const char* name;
    // A plain function pointer takes only lambdas without captures, so the folder and the flag
    // come in as arguments.
    void (*change)(VectorExportRequest&, HxTestDir&, std::atomic<bool>*);
  } cases[] = {
      {"missing project", [](VectorExportRequest& r, HxTestDir& d, std::atomic<bool>*) {
         r.projectPath = d.WPath("none.kvt");
       }},
      {"broken project", [](VectorExportRequest& r, HxTestDir& d, std::atomic<bool>*) {
         r.projectPath = d.WPath("broken.kvt");
       }},
      {"empty page", [](VectorExportRequest& r, HxTestDir&, std::atomic<bool>*) { r.widthMm = 0; }},
      {"page not a number", [](VectorExportRequest& r, HxTestDir&, std::atomic<bool>*) { r.heightMm = NAN; }},
      {"empty view", [](VectorExportRequest& r, HxTestDir&, std::atomic<bool>*) { r.dx = -1; }},
      {"cancelled", [](VectorExportRequest& r, HxTestDir&, std::atomic<bool>* c) { r.cancel = c; }},
  };
  for (const Case& c : cases) {
    // Every case starts from a fresh valid request aimed at the existing file, so the one changed
    // field is what makes it fail.
    VectorExportRequest r = WorldRequest(dir.WPath("old.svg"));
    c.change(r, dir, &cancelled);
    std::u16string error;
    EXPECT_EQ(ExportVectorView(r, &error), 0) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
    EXPECT_EQ(dir.Read("old.svg"), "old") << c.name;
  }
  VectorExportRequest r = WorldRequest(dir.WPath("no-folder/map.svg"));
  std::u16string error;
  EXPECT_EQ(ExportVectorView(r, &error), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.Path("no-folder")));
  int files = 0;
  // No extension is skipped here: old.svg and broken.kvt make 2, and a temporary left by any of
  // the seven failed exports would raise it.
  for (const auto& e : std::filesystem::directory_iterator(dir.Path())) files += 1, (void)e;
  EXPECT_EQ(files, 2) << "nothing but the two files written first";
}
