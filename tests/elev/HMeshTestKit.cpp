#include "HMeshTestKit.h"

#include <fstream>
#include <sstream>

#include <stdlib.h>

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
