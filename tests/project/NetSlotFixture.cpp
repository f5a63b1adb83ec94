/*
 * Keeps each added layer as a temporary .nav file and gives it back on request. AddLayer grows the
 * path, entry and cache lists together, so one index means the same layer in all three. LoadLayer
 * reads a file on first request and counts that read; the destructor deletes the files. RoadLayer
 * builds small layers from pairs of end points.
 */
#include "NetSlotFixture.h"

#include <algorithm>
#include <cstdio>

#include "../layer/LayerBuilder.h"
#include "util/HxFileTemp.h"
#include "util/HxWideText.h"

FileSlotSet::~FileSlotSet() {
  for (const std::u16string& p : m_paths) std::remove(HxUtf8FromU16(p).c_str());
}

void FileSlotSet::AddLayer(std::unique_ptr<KvtLayer> layer) {
  NetSlotEntry e;
  _FRECT box;
  layer->GetBounds(box);
  e.coordType = layer->GetType();
  e.degCorners[0] = e.planeCorners[0] = _FPOINT(box.x1, box.y1);
  e.degCorners[1] = e.planeCorners[1] = _FPOINT(box.x2, box.y2);
  e.arcCount = layer->CountArcs();
  const std::u16string path = HxMakeTempFile(u"netslot-", u".nav");
  layer->Save(path);
  m_paths.push_back(path);
  m_entries.push_back(e);
  m_cache.emplace_back();
}

int FileSlotSet::GetEntry(int index, NetSlotEntry& out) {
  if (index < 0 || index >= GetEntryCount()) return 0;
  out = m_entries[index];
  return 1;
}

KvtLayer* FileSlotSet::LoadLayer(int index) {
  if (index < 0 || index >= GetEntryCount()) return nullptr;
  if (!m_cache[index]) {
    auto layer = std::make_unique<KvtLayer>();
    // A failed read leaves the slot empty and the count unchanged, so the next call tries again.
    if (!layer->LoadFile(m_paths[index])) return nullptr;
    ++loads;
    m_cache[index] = std::move(layer);
  }
  return m_cache[index].get();
}

std::unique_ptr<KvtLayer> RoadLayer(const std::vector<std::pair<_FPOINT, _FPOINT>>& roads) {
  auto layer = std::make_unique<KvtLayer>();
  LayerBuilder b(*layer);
  // Starts inverted so that the first vertex replaces all four sides.
  _FRECT box(1e300, 1e300, -1e300, -1e300);
  for (const auto& [p, q] : roads) {
    b.Arc({p, q});
    for (const _FPOINT& v : {p, q}) {
      box.x1 = std::min(box.x1, v.x);
      box.y1 = std::min(box.y1, v.y);
      box.x2 = std::max(box.x2, v.x);
      box.y2 = std::max(box.y2, v.y);
    }
  }
  layer->SetCoordType(1);
  const _FPOINT corners[4] = {{box.x1, box.y1}, {box.x1, box.y2}, {box.x2, box.y2}, {box.x2, box.y1}};
  layer->SetCorners(corners);
  return layer;
}
