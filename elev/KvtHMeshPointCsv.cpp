// A grid from a point CSV with an attribute ("n,x,y,z,attribute" lines, one
// per cell centre), placed on the map sheet its file name gives.
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "coord/SheetNumber.h"
#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "elev/HMeshTextLines.h"
#include "elev/KvtHMesh.h"
#include "util/HxCLocale.h"
#include "util/HxFileBase.h"
#include "util/HxOpenFile.h"
#include "util/HxPath.h"

namespace {

// Cells of the table-carrying point grid: one table record each.
constexpr double kPointCsvMaxCells = 16.0 * 1024 * 1024;

struct CsvPoint {
  double x, y, z;
  int attribute;
};

// The five fields of a line; false when it lacks one.
bool ParseCsvPoint(std::string_view line, CsvPoint* out) {
  const std::vector<std::string_view> f = HMeshSplitTokens(line, ",\r\n");
  if (f.size() < 5) return false;
  const std::string x(f[1]), y(f[2]), z(f[3]), a(f[4]);
  out->x = strtod_l(x.c_str(), nullptr, HxCLocale());
  out->y = strtod_l(y.c_str(), nullptr, HxCLocale());
  out->z = strtod_l(z.c_str(), nullptr, HxCLocale());
  out->attribute = static_cast<int>(std::strtol(a.c_str(), nullptr, 10));
  return std::isfinite(out->x) && std::isfinite(out->y) && std::isfinite(out->z);
}

}  // namespace

int SheetRectFromFileName(const std::u16string& path, _FRECT* extent, int* zone) {
  std::u16string name = HxPathParts(path.c_str()).Name();
  if (name.size() > 7) name.resize(7);
  _FRECT rect;
  int z = 0, scale = 0;
  if (ParseSheetNumber(name.c_str(), rect, &z, &scale)) {
    *extent = rect;
    *zone = z;
    return 3;
  }
  // A number without its zone: taken in zone 9.
  const std::u16string inZone9 = u"09" + name.substr(0, 5);
  if (ParseSheetNumber(inZone9.c_str(), rect, &z, &scale)) {
    *extent = rect;
    *zone = z;
    return 1;
  }
  return 0;
}

int ReadPointCsvMesh(KvtHMesh* mesh, const std::u16string& path) {
  if (!mesh) return 0;
  std::unique_ptr<CFile> file(HxOpenReadFile(path.c_str()));
  if (!file) return 0;
  mesh->SetTitle(HxPathParts(path.c_str()).Name());
  int zone = 9;
  _FRECT extent = mesh->Extent();
  SheetRectFromFileName(path, &extent, &zone);
  mesh->SetKeiUtmZone(zone, mesh->GetUtmZone());
  mesh->SetExtent(extent, mesh->GetCoordType());

  std::string text;
  if (!HMeshReadAllText(file.get(), &text)) return 0;
  const std::vector<std::string_view> lines = HMeshSplitLines(text);
  // The cell size: the steps between the x values of the first five lines, all equal.
  if (lines.size() < 5) return 0;
  double xs[5];
  for (int i = 0; i < 5; ++i) {
    CsvPoint p{};
    if (!ParseCsvPoint(lines[i], &p)) return 0;
    xs[i] = p.x;
  }
  const double cell = xs[1] - xs[0];
  for (int i = 2; i < 5; ++i)
    if (std::fabs(xs[i] - xs[i - 1] - cell) > 1e-7) return 0;
  if (!(cell > 0)) return 0;
  const double columns = std::floor((extent.x2 - extent.x1) / cell);
  const double rows = std::floor((extent.y2 - extent.y1) / cell);
  if (!(columns >= 1 && rows >= 1) || columns * rows > kPointCsvMaxCells) return 0;
  const int width = static_cast<int>(columns), height = static_cast<int>(rows);

  auto table = std::make_unique<KvtDb>();
  if (!table->AddFieldNamed(kFtInteger, u"A", 0, 1) || !table->SetRecordCount(width * height)) return 0;
  KvtDb* db = table.get();
  if (!mesh->Create(mesh->GetCoordType(), extent, 0.001, cell, nullptr, width, height, table.release())) return 0;
  int32_t* cells = mesh->GetData();
  const int field = db->FindField(u"A");
  for (std::string_view line : lines) {
    CsvPoint p{};
    if (!ParseCsvPoint(line, &p)) continue;
    const double c = std::floor((p.x - extent.x1) / cell), r = std::floor((p.y - extent.y1) / cell);
    if (!(c >= 0 && c < width && r >= 0 && r < height)) continue;
    // Millimetres to the nearest: truncating loses one where the double is a hair low.
    const double mm = std::round(p.z * 1000);
    if (!(mm > -2147483648.0 && mm < 2147483647.0)) continue;
    const int index = static_cast<int>(r) * width + static_cast<int>(c);
    cells[index] = static_cast<int32_t>(mm);
    db->SetInt(field, index + 1, p.attribute);
  }
  mesh->SetUPP(cell);
  mesh->UpdateMinMax();
  return 1;
}
