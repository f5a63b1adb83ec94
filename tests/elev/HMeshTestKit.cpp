#include "HMeshTestKit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <stdlib.h>

#include <gtest/gtest.h>

#include "layer/KvtLayer.h"
#include "tests/coord/ToolRunner.h"
#include "util/HxEncoding.h"

HMeshScratch::HMeshScratch() {
  std::string pattern = (std::filesystem::temp_directory_path() / "hmesh-XXXXXX").string();
  if (mkdtemp(pattern.data())) m_dir = pattern;
}

HMeshScratch::~HMeshScratch() {
  std::error_code ec;
  if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ec);
}

std::u16string HMeshScratch::WidePath(const std::string& name) const {
  return HxToWString(Path(name).string(), 65001);
}

std::u16string HMeshScratch::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream(Path(name), std::ios::binary) << bytes;
  return WidePath(name);
}

std::string HMeshReadBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::unique_ptr<KvtHMesh> HMeshFromNorthRows(const std::vector<std::vector<int32_t>>& rows, double heightFactor) {
  auto mesh = std::make_unique<KvtHMesh>();
  const int h = static_cast<int>(rows.size()), w = h ? static_cast<int>(rows[0].size()) : 0;
  mesh->Create(1, _FRECT(0, 0, w, h), heightFactor, 1.0, nullptr, w, h, nullptr);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) mesh->GetData()[static_cast<size_t>(h - 1 - r) * w + c] = rows[r][c];
  mesh->UpdateMinMax();
  return mesh;
}

int32_t HMeshNorthCell(const KvtHMesh& mesh, int col, int northRow) {
  return mesh.Cell(col, mesh.GetHeight() - 1 - northRow);
}

bool HMeshHaveGdal() { return ToolAvailable("gdalinfo") && ToolAvailable("gdallocationinfo"); }

bool HMeshGdalInfo(const std::filesystem::path& p, HMeshGdalGrid* out) {
  bool ok = false;
  const std::string text = RunTool({"gdalinfo", p.string()}, "", ok);
  if (!ok) return false;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("Size is ", 0) == 0) std::sscanf(line.c_str(), "Size is %d, %d", &out->width, &out->height);
    if (line.rfind("Origin = (", 0) == 0) std::sscanf(line.c_str(), "Origin = (%lf,%lf)", &out->gt[0], &out->gt[3]);
    if (line.rfind("Pixel Size = (", 0) == 0)
      std::sscanf(line.c_str(), "Pixel Size = (%lf,%lf)", &out->gt[1], &out->gt[5]);
  }
  return out->width > 0;
}

// The values GDAL reads at pixels (column, row from the north), one call.
std::vector<double> HMeshGdalValues(const std::filesystem::path& p, const std::vector<std::pair<int, int>>& pixels) {
  std::string input;
  for (auto [c, r] : pixels) input += std::to_string(c) + " " + std::to_string(r) + "\n";
  bool ok = false;
  const std::string text = RunTool({"gdallocationinfo", "-valonly", p.string()}, input, ok);
  std::vector<double> values;
  std::istringstream in(text);
  for (double v; in >> v;) values.push_back(v);
  return values;
}

ContourVertices ContourOfLayer(const KvtLayer& layer) {
  ContourVertices out;
  for (int id = 1; id <= layer.GetTableCount(KIND_ARC); ++id) {
    const _ARC* arc = layer.GetArc(id);
    if (!arc || !arc->Status) continue;
    for (int i = 0; i < arc->nAP; ++i) out[arc->AP[0].z].emplace_back(arc->AP[i].x, arc->AP[i].y);
  }
  return out;
}

ContourVertices ContourOfGeoJson(const std::string& text, double xMax, double yMax) {
  ContourVertices out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const size_t e = line.find("\"elev\":"), c = line.find("\"coordinates\":");
    if (e == std::string::npos || c == std::string::npos) continue;
    const double level = std::stod(line.substr(e + 7));
    auto& v = out[level];
    for (size_t at = line.find('[', line.find('[', c) + 1); at != std::string::npos; at = line.find('[', at + 1)) {
      double x = 0, y = 0;
      // GDAL carries lines on to the raster's edge; the cell centres end ours.
      if (std::sscanf(line.c_str() + at, "[ %lf, %lf", &x, &y) == 2 && x > 0.49 && y > 0.49 && x < xMax && y < yMax)
        v.emplace_back(x, y);
    }
  }
  return out;
}

bool ContourCovered(std::vector<std::pair<double, double>> a, std::vector<std::pair<double, double>> b, double tol) {
  std::sort(b.begin(), b.end());
  for (auto [x, y] : a) {
    bool found = false;
    for (auto it = std::lower_bound(b.begin(), b.end(), std::make_pair(x - tol, -1e300));
         it != b.end() && it->first <= x + tol && !found; ++it)
      found = std::fabs(it->second - y) <= tol;
    if (!found) {
      ADD_FAILURE() << "no vertex near " << x << ", " << y;
      return false;
    }
  }
  return true;
}

void ExpectSameContours(const ContourVertices& gdal, const ContourVertices& ours) {
  ASSERT_EQ(ours.size(), gdal.size());
  for (const auto& [level, vertices] : gdal) {
    const auto it = ours.find(level);
    ASSERT_NE(it, ours.end()) << level;
    EXPECT_TRUE(ContourCovered(vertices, it->second, 1e-5)) << "GDAL's vertex missing at " << level;
    EXPECT_TRUE(ContourCovered(it->second, vertices, 1e-5)) << "a vertex GDAL lacks at " << level;
  }
}
