// Helpers of the elevation project tests: meshes of one value over an
// extent, and a progress object that records every step it is told.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "elev/KvtHMesh.h"
#include "util/HxProgress.h"

// A width x height grid over the extent whose cells all hold value (in
// units of the height factor 1).
std::unique_ptr<KvtHMesh> MgrTestMesh(int coordType, _FRECT extent, int width, int height, int32_t value);
// The same with the cell at index k holding values[k].
std::unique_ptr<KvtHMesh> MgrTestMeshOf(int coordType, _FRECT extent, int width, int height,
                                        const std::vector<int32_t>& values);

class StepLog : public HxProgress {
public:
  int Step(int done, int total) override {
    steps.emplace_back(done, total);
    return stopAt > 0 && static_cast<int>(steps.size()) >= stopAt ? 1 : 0;
  }
  std::vector<std::pair<int, int>> steps;
  int stopAt = 0;
};

#include "elev/KvtHMeshMgr.h"

// A project over meshes the caller keeps: they are handed back (not
// deleted) with the merged mesh when the object goes.
struct MeshProjectOver {
  explicit MeshProjectOver(std::vector<KvtHMesh*> meshes) {
    for (KvtHMesh* m : meshes) project.AppendMesh(m);
    project.UpdateFrame();
  }
  ~MeshProjectOver() {
    project.DropMergedMesh(1);
    while (project.GetMeshCount() > 0) project.RemoveMesh(project.GetMeshCount() - 1, 0);
  }
  KvtHMeshMgr project;
};
