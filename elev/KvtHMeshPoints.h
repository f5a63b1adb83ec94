// Surface point grids: scattered points (a surface model's x, y, z) binned
// into cells by their running mean, empty cells filled from the nearest cells
// that received points within a radius.
#pragma once

#include "elev/KvtHMesh.h"

class CFile;
class KvtDb;
class KvtLayer;

// Reads a point text ("id,x,y,z" lines) into a grid of the cell size (2 m
// when 0 or less), heights in millimetres; titled with the file's name.
class KvtGsiMeshDSM : public KvtHMesh {
public:
  explicit KvtGsiMeshDSM(double cellSize = 0);
  int Load(const std::u16string& path) override;
  virtual int ReadFile(CFile* file, HxProgress* progress);
  virtual int LoadWithProgress(const std::u16string& path, HxProgress* progress);
};

// Bins the text's points (extent from a sheet number leading the file's
// name, else the points' box widened to multiples of 5); with a table, field
// 0 and 1 of record i + 1 tell empty (5, 0) from filled (0, 1) cells. 1 or 0.
int GridPointText(KvtHMesh* mesh, CFile* file, double cellSize, int radius, KvtDb* table, HxProgress* progress);
// The same over the live points of the layer, over its frame's extent.
int GridLayerPoints(KvtHMesh* mesh, KvtLayer* layer, double cellSize, int radius, KvtDb* table,
                    HxProgress* progress);
