// What every edit of a layer's arc-node network must leave behind, and a
// layer-services stand-in that records the change hooks in the order they come.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "layer/KvtLayer.h"
#include "layer/KvtLayerServices.h"
#include "util/EngineServices.h"

class KvtDb;

// Empty when the layer holds together; otherwise the first broken rule:
// every live arc has two or more vertices and is listed by its N1 (+a) and
// N2 (-a), once each; node lists name only live arcs with the right sign;
// arc ends lie on their nodes; no live node is without arcs; the polygons'
// boundary lists name live arcs.
std::string LayerEditFault(const KvtLayer& layer, bool polygons = true);

// The seeded draws of random edits: counts, positions on a small grid (so
// that ends meet often) and element IDs up to one past the count, dead ones
// included.
class RandomLayerDraws {
public:
  explicit RandomLayerDraws(unsigned seed) : m_rng(seed) {}

  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }
  // A point of the size x size grid; its z 0 or 1 withZ (drawn first), else 0.
  _FPOINT GridPoint(int size, bool withZ) {
    const int z = withZ ? Pick(2) : 0, y = Pick(size), x = Pick(size);
    return _FPOINT(x, y, z);
  }
  int AnyArc(const KvtLayer& L) { return Pick(L.GetTableCount(KIND_ARC) + 2); }
  int AnyNode(const KvtLayer& L) { return Pick(L.GetTableCount(KIND_NODE) + 2); }

private:
  std::mt19937 m_rng;
};

// One hook call as the project would receive it.
struct RecordedHook {
  std::string hook;  // "node", "arc", "pol", "pnt", "nrm", "attr", "add-node", "add-arc", ...
  int id = 0;

  bool operator==(const RecordedHook& o) const { return hook == o.hook && id == o.id; }
};

// Installed for its lifetime; records every element hook of every layer.
class RecordingLayerServices : public KvtLayerServices {
public:
  RecordingLayerServices() { scope_.Set(&EngineServices::Layer, this); }

  std::vector<RecordedHook> calls;
  int resets = 0;

  int LogPolChange(KvtMgr*, int, int id) override { return Add("pol", id); }
  int LogNodeChange(KvtMgr*, int, int id) override { return Add("node", id); }
  int LogArcChange(KvtMgr*, int, int id) override { return Add("arc", id); }
  int LogPntChange(KvtMgr*, int, int id) override { return Add("pnt", id); }
  int LogNrmPntChange(KvtMgr*, int, int id) override { return Add("nrm", id); }
  int LogAttrChange(KvtMgr*, int, int kind, int row, const std::vector<int>*) override {
    return Add("attr" + std::to_string(kind), row);
  }
  int LogNodeAdd(KvtMgr*, int, int id) override { return Add("add-node", id); }
  int LogArcAdd(KvtMgr*, int, int id) override { return Add("add-arc", id); }
  int LogPntAdd(KvtMgr*, int, int id) override { return Add("add-pnt", id); }
  int LogNrmPntAdd(KvtMgr*, int, int id) override { return Add("add-nrm", id); }
  void ResetProjectUndo(KvtMgr*) override { ++resets; }

private:
  int Add(const std::string& hook, int id) {
    calls.push_back({hook, id});
    return 1;
  }
  EngineServicesScope scope_;
};

// Adds a field (kFtString 0, kFtReal 4, ...) and answers its index.
int AddEditField(KvtDb* table, int type, const char16_t* name);

// Gives the layer a stand-in project (only its registry ID is used).
void AttachStandInProject(KvtLayer& layer);
