// What the snap search around a point leaves out while network preparation
// attaches an arc end: the tracked arc, its end vertex and node, and the
// second tracked arc end. A new layer excludes nothing.
#pragma once

struct LayerSnapExclusion {
  int Mode = 0;  // 0 none; -1 the whole tracked arc; else the adjacency rules
  int Arc = 0;
  int Vertex = 0;
  int Node = 0;
  int EndArc = 0;
  int EndVertex = 0;  // -1: every vertex of EndArc
  int EndNode = 0;
};
