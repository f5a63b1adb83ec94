// Files the system writes for others to read take the usual mode of a new
// file, 0666 less the process's umask, whichever writer made them: under
// umask 022 they are 0644, so a web server running as another user can
// serve them. One row per writer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "AutoTestKit.h"
#include "image/KvtImage.h"
#include "layer/KvtLayer.h"
#include "project/KvtMgr.h"
#include "server/VectorExport.h"
#include "shape/CJShape.h"
#include "shape/json/GeoJsonExport.h"
#include "util/HxWideText.h"

namespace {

using namespace autotest;

std::string WorldPath() {
  // KVT_TEST_DATA names the test data folder, and the samples are reached by climbing two levels
  // from it. Without the variable, tests/data/../../samples/world/world.kvt comes down to
  // samples/world/world.kvt under the working directory.
  const char* data = std::getenv("KVT_TEST_DATA");
  return std::string(data ? data : "tests/data") + "/../../samples/world/world.kvt";
}

std::unique_ptr<KvtMgr> World() {
  auto project = std::make_unique<KvtMgr>(nullptr, 1);
  int code = 0;
  // A failed load is recorded with its code but does not stop here, so the caller still gets a
  // project object and has to check it before use.
  EXPECT_TRUE(project->LoadFile(HxU16FromUtf8(WorldPath()), &code, nullptr)) << code;
  return project;
}

// The process's umask for the scope, put back at its end.
class Umask {
public:
  // umask() sets the new mask and returns the old one, so one call does both. The mask belongs to
  // the whole process, so files that other threads create during the scope get it too.
  explicit Umask(mode_t mask) : m_saved(::umask(mask)) {}
  ~Umask() { ::umask(m_saved); }

private:
  mode_t m_saved;
};

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  // 07777 drops the file type bits and keeps the permissions with setuid, setgid and sticky. A
  // file that can't be read gives 0, which never equals the expected mode.
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

class OutputFileMode : public AutoFixtureTest {};

TEST_F(OutputFileMode, EveryWriterGivesTheUsualMode) {
  // 0666 with the bits of 022 cleared is 0644. A file made by mkstemp and merely renamed would
  // show 0600 instead.
  Umask mask(022);
  std::unique_ptr<KvtMgr> world = World();
  // Stops the test before layer 0 is dereferenced if the load brought no layers.
  ASSERT_GT(world->GetLayerCount(), 0);
  KvtLayer& layer = *world->GetLayerAt(0);
  struct Writer {
    const char* name;
    // Writes a file into the folder; its path, empty on failure.
    std::function<std::string(const std::string& folder)> write;
  };
  // Each lambda turns its writer's own success value into a path or an empty string, so the loop
  // below can treat them alike.
  const Writer writers[] = {
      {"GeoJSON export",
       [&](const std::string& folder) {
         GeoJsonExportOptions o;
         const std::string path = folder + "/world.geojson";
         return ExportGeoJson(o, HxU16FromUtf8(path), layer) == 1 ? path : std::string();
       }},
      {"TopoJSON export",
       [&](const std::string& folder) {
         GeoJsonExportOptions o;
         const std::string path = folder + "/world.topojson";
         return TopoJsonExport(o, HxU16FromUtf8(path), 1e-4, 1e-4, layer) == 1 ? path : std::string();
       }},
      {"SVG export",
       [&](const std::string& folder) {
         VectorExportRequest r;
         r.projectPath = HxU16FromUtf8(WorldPath());
         r.cx = 10, r.cy = 45, r.dx = 60, r.dy = 30;
         r.widthMm = 200, r.heightMm = 100;
         const std::string path = folder + "/world.svg";
         r.outputPath = HxU16FromUtf8(path);
         std::u16string error;
         return ExportVectorView(r, &error) == 1 ? path : std::string();
       }},
      {"GI XML export",
       [&](const std::string& folder) {
         CJShape drawing;
         auto point = std::make_unique<CJShape::CJPoint>();
         point->m_pt = _FPOINT(139.5, 35.5, 0);
         drawing.AddElement(std::move(point));
         const std::string path = folder + "/drawing.xml";
         return drawing.WriteGiXml(HxU16FromUtf8(path)) == 1 ? path : std::string();
       }},
      {"project",
       [&](const std::string& folder) {
         const std::string path = folder + "/copy.kvt";
         return world->Save(HxU16FromUtf8(path)) ? path : std::string();
       }},
      {"picture",
       [&](const std::string& folder) {
         KvtImage image;
         if (!KvtImage::Create(&image, 16, 8, 24, 0, nullptr, 0)) return std::string();
         const std::string path = folder + "/small.png";
         return image.Save(HxU16FromUtf8(path)) ? path : std::string();
       }},
      {"page's saved picture",
       [&](const std::string& folder) {
         AutoObject page;
         Open(page, 120, 90);
         page.Put(u"TempFolder", Text(U16(folder).c_str()));
         // The answer is joined to the folder as a bare file name, and its string is read only
         // once the type says there is one.
         const VARIANT name = page.Call(u"SavePicturePng");
         return name.vt == VT_BSTR && !name.bstrVal.empty() ? folder + "/" + Utf8(name.bstrVal) : std::string();
       }},
  };
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.name);
    // The row's index, 0 for the first, gives each writer a folder of its own, which the file
    // count below relies on.
    const std::string folder = TempDir(std::string("mode-") + std::to_string(&w - writers));
    const std::string path = w.write(folder);
    // An empty path ends the whole test, while a wrong mode or count lets the remaining writers
    // run.
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(ModeOf(path), 0644u);
    // Only the file itself is left: no temporary file beside it.
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) files += e.is_regular_file();
    EXPECT_EQ(files, 1u);
  }
}

}  // namespace
