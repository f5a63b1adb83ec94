// Table exchange: import of a 1,000,000-row, 10-column delimited text file
// and of a 100,000-record, 20-field dBASE file, and the exports of the tables
// read; beside them GDAL's ogr2ogr converting the same files (the ratio is
// what counts: no slower than ogr2ogr). The files are made once, in a
// temporary folder removed at exit.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/BenchTools.h"
#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "db/exchange/KvtDbDbfExport.h"
#include "db/exchange/KvtDbTextExport.h"

extern char** environ;

namespace {

constexpr int kCsvRows = 1000000;
constexpr int kCsvColumns = 10;
constexpr int kDbfRecords = 100000;
constexpr int kDbfFields = 20;

// The constructor makes both input files, and the exports and ogr2ogr write their results into the
// same folder, so removing it clears everything.
struct Files {
  std::filesystem::path dir;
  std::string csv, dbf;
  Files() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kvt-exchange-bench-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string.
    dir = ::mkdtemp(pattern.data());
    csv = (dir / "rows.csv").string();
    dbf = (dir / "records.dbf").string();
    std::ofstream out(csv, std::ios::binary);
    for (int c = 0; c < kCsvColumns; ++c) out << (c ? "," : "") << "col" << c;
    out << "\r\n";
    for (int r = 0; r < kCsvRows; ++r) {
      // Odd columns hold text and even ones plain numbers: row 3 gives 21 in column 0 and text22
      // in column 1.
      for (int c = 0; c < kCsvColumns; ++c) out << (c ? "," : "") << (c % 2 ? "text" : "") << (r * 7 + c) % 100000;
      out << "\r\n";
    }
    out.close();
    KvtDb t;
    for (int f = 0; f < kDbfFields; ++f) {
      // The type follows f % 3, giving 7 integer, 7 real and 6 text fields. The filling loop below
      // must use the same cycle. Names are single letters from FA to FT, which works for up to 26
      // fields.
      t.AddFieldNamed(f % 3 == 0 ? kFtInteger : f % 3 == 1 ? kFtReal : kFtString, (u"F" + std::u16string(1, u'A' + f)).c_str(), 0, 16);
    }
    t.SetRecordCount(kDbfRecords);
    for (int r = 1; r <= kDbfRecords; ++r)
      for (int f = 0; f < kDbfFields; ++f) {
        if (f % 3 == 0) t.SetInt(f, r, r + f);
        else if (f % 3 == 1) t.SetDouble(f, r, r / 8.0);
        else t.SetText(f, r, u"value text");
      }
    // The dBASE input comes from the project's own exporter, and both our import and ogr2ogr read
    // this one file.
    ExportDbf(t, Path(dbf), 0, 0, nullptr, nullptr, nullptr);
  }
  ~Files() {
    // The error_code overload reports failure without throwing; an exception leaving a destructor
    // would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  static std::u16string Path(const std::string& p) { return std::filesystem::path(p).u16string(); }
};

// Each benchmark calls this before its loop, so the first one to run makes the files outside the
// timed part.
Files& TheFiles() {
  static Files files;
  return files;
}

void BM_ImportCsv(benchmark::State& state) {
  Files& f = TheFiles();
  for (auto _ : state) {
    // A fresh table for each pass, so rows do not pile up; its destruction is part of the time.
    KvtDb t;
    benchmark::DoNotOptimize(t.ImportText(Files::Path(f.csv), 1, nullptr, nullptr));
  }
}

void BM_ExportCsv(benchmark::State& state) {
  Files& f = TheFiles();
  KvtDb t;
  // Loading the table happens before the loop, so just the export is timed.
  t.ImportText(Files::Path(f.csv), 1, nullptr, nullptr);
  for (auto _ : state)
    benchmark::DoNotOptimize(
        ExportCsvFile(t, Files::Path((f.dir / "out.csv").string()), 1, 0, 0, nullptr, nullptr, nullptr));
}

void BM_ImportDbf(benchmark::State& state) {
  Files& f = TheFiles();
  for (auto _ : state) {
    KvtDb t;
    benchmark::DoNotOptimize(t.ImportDbf(Files::Path(f.dbf), nullptr, nullptr));
  }
}

void BM_ExportDbf(benchmark::State& state) {
  Files& f = TheFiles();
  KvtDb t;
  t.ImportDbf(Files::Path(f.dbf), nullptr, nullptr);
  for (auto _ : state)
    benchmark::DoNotOptimize(ExportDbf(t, Files::Path((f.dir / "out.dbf").string()), 0, 0, nullptr, nullptr, nullptr));
}

// One ogr2ogr run both reads the CSV and writes the DBF, so compare it with our import of one and
// export of the other taken together. Starting the process counts too.
void BM_Ogr2ogrCsvToDbf(benchmark::State& state) {
  Files& f = TheFiles();
  for (auto _ : state) {
    // ogr2ogr does not simply replace an existing output, so the previous pass's file goes first.
    // On the first pass there is nothing to remove, which is not an error.
    std::filesystem::remove(f.dir / "ogr.dbf");
    if (BenchRunTool({"ogr2ogr", "-f", "ESRI Shapefile", (f.dir / "ogr.dbf").string(), f.csv}) != 0) state.SkipWithError("ogr2ogr failed");
  }
}

void BM_Ogr2ogrDbfToCsv(benchmark::State& state) {
  Files& f = TheFiles();
  for (auto _ : state) {
    std::filesystem::remove(f.dir / "ogr.csv");
    if (BenchRunTool({"ogr2ogr", "-f", "CSV", (f.dir / "ogr.csv").string(), f.dbf}) != 0) state.SkipWithError("ogr2ogr failed");
  }
}

}  // namespace

BENCHMARK(BM_ImportCsv)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Ogr2ogrCsvToDbf)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ImportDbf)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ExportDbf)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Ogr2ogrDbfToCsv)->Unit(benchmark::kMillisecond)->Iterations(2);
