// HMeshSet: the grids of an elevation project as the conversions between
// grids and networks read them: the meshes in project order (not owned),
// the current mesh and the project's frame. The frame is made from the
// meshes as the project makes its own: the first mesh's settings over the
// union of every extent.
#pragma once

#include <vector>

#include "coord/CoordInfo.h"
#include "util/HxRecords.h"

class KvtHMesh;

class HMeshSet {
public:
  HMeshSet() = default;
  explicit HMeshSet(std::vector<KvtHMesh*> meshes);

  int GetMeshCount() const { return static_cast<int>(m_meshes.size()); }
  KvtHMesh* GetMesh(int i) const;
  // The merged mesh when one is set, else the only mesh of a list of one, else null.
  KvtHMesh* GetCurrentMesh() const;
  void SetMergedMesh(KvtHMesh* mesh) { m_pMerged = mesh; }
  // The project's extent in its units; 0 without meshes.
  int GetBounds(_FRECT* out) const;
  // The mesh that gives the height at the point (the current mesh first,
  // then the meshes from the last: later meshes win where they overlap), or null.
  KvtHMesh* HeightAt(const _FPOINT& point, double* height, int mode) const;

  const CoordInfo& Frame() const { return m_frame; }
  CoordInfo& Frame() { return m_frame; }

private:
  std::vector<KvtHMesh*> m_meshes;
  KvtHMesh* m_pMerged = nullptr;
  CoordInfo m_frame;
};
