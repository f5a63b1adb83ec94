/*
 * Builds small height grids, has GDAL tools read files, and compares results as numbers, contour
 * vertices or picture bytes. Test files live in a scratch folder that vanishes with its object, so
 * a path from it must not outlive that object. Mesh rows are stored from the south while test rows
 * and GDAL pixels count from the north, and the mesh helpers do that flip. Contours from a layer
 * and from GeoJSON are both reduced to vertices keyed by level, which lets one comparison serve
 * both. Pictures are checked against BMP files on disk.
 */
#include "HMeshTestKit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <stdlib.h>

#include <gtest/gtest.h>

#include "doc/LegacyFileHeader.h"
#include "layer/KvtLayer.h"
#include "platform/win/WinTypes.h"
#include "tests/coord/ToolRunner.h"
#include "util/HxEncoding.h"

HMeshScratch::HMeshScratch() {
  std::string pattern = (std::filesystem::temp_directory_path() / "hmesh-XXXXXX").string();
  // mkdtemp fills in the X's in place, so pattern holds the real name afterwards. On failure m_dir
  // stays empty and the destructor removes nothing.
  if (mkdtemp(pattern.data())) m_dir = pattern;
}

HMeshScratch::~HMeshScratch() {
  // The error_code overload reports a failed removal here instead of throwing out of the
  // destructor.
  std::error_code ec;
  if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ec);
}

std::u16string HMeshScratch::WidePath(const std::string& name) const {
  return HxToWString(Path(name).string(), 65001);
}

std::u16string HMeshScratch::Write(const std::string& name, const std::string& bytes) const {
  // The stream is a temporary, closed at the end of this statement, so the bytes are written out
  // before a tool or reader gets the path.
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
  // The first row sets the width, so every other row must be at least as long.
  const int h = static_cast<int>(rows.size()), w = h ? static_cast<int>(rows[0].size()) : 0;
  mesh->Create(1, _FRECT(0, 0, w, h), heightFactor, 1.0, nullptr, w, h, nullptr);
  // With three rows, the northernmost (r = 0) goes to stored row 2 and the last to row 0.
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) mesh->GetData()[static_cast<size_t>(h - 1 - r) * w + c] = rows[r][c];
  // The cells were written straight through GetData, so the extremes can only be taken now.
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
  // Success is judged by the width alone, so out should come in with width 0; gt[2] and gt[4] are
  // never written.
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
  // Reading stops at the first token that is not a number, so the result can be shorter than
  // pixels; compare the sizes before pairing them by index.
  for (double v; in >> v;) values.push_back(v);
  return values;
}

ContourVertices ContourOfLayer(const KvtLayer& layer) {
  ContourVertices out;
  for (int id = 1; id <= layer.GetTableCount(KIND_ARC); ++id) {
    const _ARC* arc = layer.GetArc(id);
    if (!arc || !arc->Status) continue;
    // The first vertex's height names the level for the whole arc; an arc without vertices adds no
    // level.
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
    // The 7 skips the characters of "elev": including its quotes and colon.
    const double level = std::stod(line.substr(e + 7));
    // The level is entered even if every vertex is filtered out below, and then still counts when
    // the numbers of levels are compared.
    auto& v = out[level];
    // The first bracket after the key opens the whole list, so the search starts at the second
    // one, the first pair. A bracket not followed by two numbers fails the scan and is passed
    // over.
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
    // The huge negative y makes the search land on the first vertex with x at or above x - tol,
    // whatever its y. For x = 2 and tol = 0.1 the scan covers x from 1.9 to 2.1; the tolerance
    // applies to each axis separately.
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
    // Coverage is tested both ways because one direction also passes when the covering set has
    // extra vertices, or the covered one is empty.
    EXPECT_TRUE(ContourCovered(vertices, it->second, 1e-5)) << "GDAL's vertex missing at " << level;
    EXPECT_TRUE(ContourCovered(it->second, vertices, 1e-5)) << "a vertex GDAL lacks at " << level;
  }
}

void HMeshExpectGolden(const BITMAPINFOHEADER* dib, const std::string& name, int tolerance) {
  ASSERT_TRUE(dib);
  // A zero biClrUsed means a full table up to 8 bits (256 entries at 8, 2 at 1) and none above.
  const int palette = dib->biClrUsed ? static_cast<int>(dib->biClrUsed) : dib->biBitCount <= 8 ? 1 << dib->biBitCount : 0;
  const size_t head = dib->biSize + 4 * static_cast<size_t>(palette);
  // Rows are padded to four bytes: 7 pixels of 24 bits are 168 bits, giving 24 bytes.
  const size_t stride = ((static_cast<size_t>(dib->biWidth) * dib->biBitCount + 31) / 32) * 4;
  const size_t size = head + stride * static_cast<size_t>(std::abs(dib->biHeight));
  const char* data = std::getenv("KVT_TEST_DATA");
  const std::string path = std::string(data ? data : ".") + "/elev/" + name;
  const auto* bytes = reinterpret_cast<const uint8_t*>(dib);
  // After writing, the comparison below still runs against the new file; the stream closes with
  // this block, so the read sees all of it.
  if (std::getenv("KVT_UPDATE_GOLDEN")) {
    std::ofstream out(path, std::ios::binary);
    const uint32_t fileSize = static_cast<uint32_t>(14 + size), offset = static_cast<uint32_t>(14 + head);
    // The fields are laid out byte by byte, low byte first, which avoids struct padding. With a
    // 40-byte header and no colour table the pixel offset is 54.
    const uint8_t file[14] = {'B', 'M', static_cast<uint8_t>(fileSize), static_cast<uint8_t>(fileSize >> 8),
                              static_cast<uint8_t>(fileSize >> 16), static_cast<uint8_t>(fileSize >> 24), 0, 0, 0, 0,
                              static_cast<uint8_t>(offset), static_cast<uint8_t>(offset >> 8),
                              static_cast<uint8_t>(offset >> 16), static_cast<uint8_t>(offset >> 24)};
    out.write(reinterpret_cast<const char*>(file), 14);
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
  }
  const std::string gold = HMeshReadBytes(path);
  // This must come before the loops below, which index both buffers without further bounds checks.
  ASSERT_EQ(gold.size(), 14 + size) << path;
  const auto* g = reinterpret_cast<const uint8_t*>(gold.data()) + 14;
  // Bytes 20 to 23 hold biSizeImage, which may differ without changing the picture.
  for (size_t k = 0; k < 40; ++k)
    if (k < 20 || k >= 24) ASSERT_EQ(g[k], bytes[k]) << path << ": header byte " << k;
  for (size_t k = 40; k < head; ++k) ASSERT_EQ(g[k], bytes[k]) << path << ": colour table";
  int off = 0, worst = 0;
  // From 8 bits up the row padding is left out: 21 of 24 bytes count for 7 pixels of 24 bits.
  // Below 8 bits the whole stride is compared, padding included.
  const size_t width = static_cast<size_t>(dib->biWidth) * dib->biBitCount / 8;
  for (size_t y = 0; y < static_cast<size_t>(std::abs(dib->biHeight)); ++y)
    for (size_t x = 0; x < (dib->biBitCount < 8 ? stride : width); ++x) {
      const size_t k = head + y * stride + x;
      // Below 8 bits a byte packs several pixels and its numeric difference means nothing, so any
      // mismatch counts as 255.
      const int d = dib->biBitCount < 8 ? (g[k] != bytes[k]) * 255 : std::abs(int(g[k]) - int(bytes[k]));
      worst = std::max(worst, d);
      off += d > tolerance;
    }
  EXPECT_LE(worst, tolerance) << path << ": " << off << " bytes off";
}

std::string HMeshAsciiGrid(const std::vector<std::vector<int32_t>>& rows, double cellSize) {
  std::ostringstream out;
  out << "ncols " << (rows.empty() ? 0 : rows[0].size()) << "\nnrows " << rows.size()
      << "\nxllcorner 0\nyllcorner 0\ncellsize " << cellSize << "\n";
  for (const auto& r : rows) {
    for (int32_t v : r) out << v << " ";
    out << "\n";
  }
  return out.str();
}

std::string LegacyHeaderBytes(int32_t documentClass) {
  LegacyFileHeader head;
  head.nSize = LegacyFileHeader::kSize;
  head.nClass = documentClass;
  std::memcpy(head.szName, "Ondrivelia Ver5", 15);
  // The sum is taken last, once the other fields are set, so that it covers whichever of them lie
  // in the body.
  head.nCheckSum = LegacyHeaderChecksum(reinterpret_cast<const uint8_t*>(&head) + LegacyFileHeader::kBodyOffset,
                                        LegacyFileHeader::kBodySize);
  return std::string(reinterpret_cast<const char*>(&head), sizeof head);
}
