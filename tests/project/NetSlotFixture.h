// A slot set over layer files that the tests write into a temporary folder:
// the road network of the route search and round-trip tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "layer/KvtLayer.h"
#include "layer/route/NetSlotSet.h"

class FileSlotSet : public NetSlotSet {
public:
  ~FileSlotSet() override;
  // Saves the layer (taken) as the next entry's file.
  void AddLayer(std::unique_ptr<KvtLayer> layer);
  int GetEntryCount() override { return static_cast<int>(m_paths.size()); }
  int GetEntry(int index, NetSlotEntry& out) override;
  KvtLayer* LoadLayer(int index) override;
  int loads = 0;

private:
  std::vector<std::u16string> m_paths;
  std::vector<NetSlotEntry> m_entries;
  std::vector<std::unique_ptr<KvtLayer>> m_cache;
};

// A layer of straight two-vertex arcs with nodes shared at equal ends.
std::unique_ptr<KvtLayer> RoadLayer(const std::vector<std::pair<_FPOINT, _FPOINT>>& roads);
