// The elevation project of the mesh drawer tests: one mesh taken by the
// project, mesh and base layer both in plane zone 9 so that the view takes
// the mesh as it stands.
#pragma once

#include <gtest/gtest.h>

#include "elev/KvtHMesh.h"
#include "elev/KvtHMeshMgr.h"
#include "layer/KvtLayer.h"

inline void AddZone9Mesh(KvtLayer& base, KvtHMeshMgr& mgr, KvtHMesh* mesh) {
  mesh->SetKeiUtmZone(9, 0);
  _COORDINFO frame = base.GetCoordInfo();
  frame.RectKei = 9;
  base.SetData(frame);
  EXPECT_TRUE(mgr.AddMesh(mesh));
  mgr.UpdateFrame();
}
