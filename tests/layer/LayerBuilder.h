// Builds small layers for the tests: nodes, arcs between them (the nodes'
// arc lists kept), polygons from signed arc lists hung under a parent.
#pragma once

#include <initializer_list>
#include <vector>

#include "layer/KvtLayer.h"

class LayerBuilder {
public:
  explicit LayerBuilder(KvtLayer& layer) : L(layer) {}

  int Node(double x, double y);
  // An arc through the points; its end nodes are found or made at the ends.
  int Arc(std::initializer_list<_FPOINT> points);
  int Arc(const std::vector<_FPOINT>& points);
  // A polygon with the boundary, a child of `parent` (0: top level).
  int Pol(std::initializer_list<int> boundary, int parent = 0);
  int Pnt(double x, double y);
  int Union(int kind, std::initializer_list<int> members);
  void Delete(int kind, int id);

private:
  int NodeAt(const _FPOINT& p);
  void AddToNode(int node, int ref);
  KvtLayer& L;
};

// A closed square ring of one arc, (x, y) to (x + s, y + s), clockwise.
std::vector<_FPOINT> SquareRing(double x, double y, double s);
