// Reading and importing a 20 MB KML file of 50,000 placemarks (points,
// lines and polygons with holes, styles, extended data, in 20 folders) into
// a project, beside GDAL's ogr2ogr converting the same file into a
// GeoPackage and into its Memory driver, in the same run. The ratio is what
// counts. Peak resident memory is reported as a counter (ours: this process
// so far, the test data made in it included; GDAL's: the ogr2ogr process).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchOgr.h"
#include "BenchTools.h"
#include "project/KvtMgr.h"
#include "project/kml/KmlImport.h"
#include "shape/kml/KmlReader.h"
#include "util/HxWideText.h"

namespace fs = std::filesystem;

namespace {

// Must divide evenly by kFolders: each folder gets 50000 / 20 = 2500 placemarks, and a remainder
// would be dropped by the integer division in the loops.
constexpr int kPlacemarks = 50000;
constexpr int kFolders = 20;

// Owns a folder whose name carries the process id, so two runs at the same time do not write over
// each other's file. The stream is local to the constructor, so the file is flushed and closed
// before anyone can read path.
struct KmlFile {
  fs::path dir;
  std::string path;
  KmlFile() {
    dir = fs::temp_directory_path() / ("kml_bench_" + std::to_string(getpid()));
    fs::create_directories(dir);
    path = (dir / "big.kml").string();
    std::ofstream out(path, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n"
           "<Document><name>Bench</name>\n"
           "<Style id=\"road\"><LineStyle><color>ff0000ff</color><width>2</width></LineStyle></Style>\n"
           "<Style id=\"park\"><LineStyle><color>ff00aa00</color></LineStyle><PolyStyle><color>7f00ff00</color>"
           "</PolyStyle></Style>\n"
           "<Style id=\"spot\"><LabelStyle><color>ffffffff</color><scale>1.2</scale></LabelStyle></Style>\n";
    // Sized so that the file comes to about 20 MB.
    const std::string note(10, 'n');
    // Must hold the longest piece written at once. snprintf returns the length the full text
    // needs, and that count goes straight to out.write, so a longer text would make the write read
    // past the buffer.
    char buf[2048];
    for (int f = 0; f < kFolders; ++f) {
      out << "<Folder><name>folder " << f << "</name>\n";
      for (int k = 0; k < kPlacemarks / kFolders; ++k) {
        // Runs on across folders, so names and positions stay unique: folder 1 starts at 2500.
        const int i = f * (kPlacemarks / kFolders) + k;
        // A grid of 250 columns and 200 rows, 0.004 degrees apart. For i = 2501 the column is 1
        // and the row 10, which gives x = 139.004 and y = 35.04. The shapes reach at most 0.003
        // from their corner, so neighbours do not touch.
        const double x = 139 + (i % 250) * 0.004, y = 35 + (i / 250) * 0.004;
        // The same i % 3 picks the geometry below, so spot goes with points, road with lines and
        // park with polygons: 16667, 16667 and 16666 of them.
        const char* style = i % 3 == 0 ? "spot" : i % 3 == 1 ? "road" : "park";
        int n = std::snprintf(buf, sizeof buf,
                              "<Placemark><name>place %d</name><description>%s %d</description>"
                              "<styleUrl>#%s</styleUrl><ExtendedData><Data name=\"kind\"><value>%s</value></Data>"
                              "<Data name=\"n\"><value>%d</value></Data></ExtendedData>",
                              i, note.c_str(), i, style, style, i);
        out.write(buf, n);
        if (i % 3 == 0) {
          n = std::snprintf(buf, sizeof buf, "<Point><coordinates>%.9f,%.9f</coordinates></Point>", x, y);
        } else if (i % 3 == 1) {
          n = std::snprintf(buf, sizeof buf,
                            "<LineString><coordinates>%.9f,%.9f %.9f,%.9f %.9f,%.9f %.9f,%.9f</coordinates>"
                            "</LineString>",
                            x, y, x + 0.001, y + 0.0005, x + 0.002, y, x + 0.003, y + 0.001);
        } else {
          // Both rings end on their first point, as KML requires: five positions for the outer
          // square, four for the triangular hole inside it.
          n = std::snprintf(buf, sizeof buf,
                            "<Polygon><outerBoundaryIs><LinearRing><coordinates>%.9f,%.9f %.9f,%.9f %.9f,%.9f "
                            "%.9f,%.9f %.9f,%.9f</coordinates></LinearRing></outerBoundaryIs><innerBoundaryIs>"
                            "<LinearRing><coordinates>%.9f,%.9f %.9f,%.9f %.9f,%.9f %.9f,%.9f</coordinates>"
                            "</LinearRing></innerBoundaryIs></Polygon>",
                            x, y, x, y + 0.003, x + 0.003, y + 0.003, x + 0.003, y, x, y, x + 0.001, y + 0.001,
                            x + 0.001, y + 0.002, x + 0.002, y + 0.002, x + 0.001, y + 0.001);
        }
        out.write(buf, n);
        out << "</Placemark>\n";
      }
      out << "</Folder>\n";
    }
    out << "</Document></kml>\n";
  }
  ~KmlFile() { fs::remove_all(dir); }
};

// The file is written on the first call and removed at exit. Callers ask for it before their timed
// work starts, so making it is not measured.
KmlFile& TheFile() {
  static KmlFile f;
  return f;
}

void BM_ImportKml20MB(benchmark::State& state) {
  const std::string& path = TheFile().path;
  const bool byStyle = state.range(0) != 0;
  for (auto _ : state) {
    // Reader and project live for one iteration, so the time includes freeing both.
    KmlReader r;
    if (!r.Read(HxU16FromUtf8(path), nullptr)) state.SkipWithError("read failed");
    std::unique_ptr<KvtMgr> project(byStyle ? r.ImportByStyle(nullptr, 0) : r.Import(nullptr, 0, 0));
    if (!project || project->GetLayerCount() == 0) state.SkipWithError("import failed");
    benchmark::DoNotOptimize(project.get());
  }
  // Counts the bytes of KML read, which makes the rate independent of how the layers are split.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fs::file_size(path)));
  // A peak for the process so far cannot go down, so the by_style run that follows the plain one
  // reports at least the same figure.
  state.counters["peak_MB"] = BenchPeakMbSelf();
}

void BM_Ogr2ogrKmlToGpkg(benchmark::State& s) { BenchOgr2ogr(s, TheFile().path, "GPKG", TheFile().dir); }
void BM_Ogr2ogrKmlToMemory(benchmark::State& s) { BenchOgr2ogr(s, TheFile().path, "Memory", TheFile().dir); }

}  // namespace

// Argument 0 runs Import and 1 runs ImportByStyle. The fixed iteration count keeps the library
// from choosing its own.
BENCHMARK(BM_ImportKml20MB)->ArgName("by_style")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Ogr2ogrKmlToGpkg)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Ogr2ogrKmlToMemory)->Unit(benchmark::kMillisecond)->Iterations(2);
