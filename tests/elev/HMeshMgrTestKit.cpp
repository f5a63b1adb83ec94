/*
 * Builds small in-memory meshes for the tests, either from a list of cell values or from one value
 * repeated over the grid, with both ways ending in the same construction code.
 */
#include "tests/elev/HMeshMgrTestKit.h"

#include <algorithm>

std::unique_ptr<KvtHMesh> MgrTestMeshOf(int coordType, _FRECT extent, int width, int height,
                                        const std::vector<int32_t>& values) {
  auto mesh = std::make_unique<KvtHMesh>();
  if (!mesh->Create(coordType, extent, 1.0, (extent.x2 - extent.x1) / width, nullptr, width, height, nullptr))
    return nullptr;
  // Nothing checks the length here, so values must not outnumber the cells.
  std::copy(values.begin(), values.end(), mesh->GetData());
  mesh->SetKeiUtmZone(9, 0);
  mesh->UpdateMinMax();
  return mesh;
}

std::unique_ptr<KvtHMesh> MgrTestMesh(int coordType, _FRECT extent, int width, int height, int32_t value) {
  return MgrTestMeshOf(coordType, extent, width, height,
                       std::vector<int32_t>(static_cast<size_t>(width) * height, value));
}
