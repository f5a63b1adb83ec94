// The layer clipboard: the selected elements of a layer carried in the
// layer's binary form (KvtLayerFileIo::WriteSelected) under the format name
// "KVT7-Vec". A server has no desktop clipboard, so the blocks go into a
// LayerClipboard store keyed by format name, owned by whoever passes it;
// the default store is one per process, guarded by its own lock.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win/WinTypes.h"
#include "util/HxArray.h"

class KvtLayer;

// The clipboard format of layer elements.
inline constexpr const char16_t* kLayerClipFormat = u"KVT7-Vec";

class LayerClipboard {
public:
  // Replaces the block kept under the format.
  void Put(const std::u16string& format, std::vector<BYTE> block);
  // The block kept under the format; empty when none.
  std::vector<BYTE> Get(const std::u16string& format) const;
  void Clear();
  // The store of the process.
  static LayerClipboard& Default();

private:
  mutable std::mutex m_lock;
  std::map<std::u16string, std::vector<BYTE>> m_blocks;
};

// The selected arcs (with their end nodes), polygons (only with arcs) and
// points as a block; count (may be null) gets the number of arcs, polygons
// and points copied. The selections are as they were afterwards. Empty
// (count 0) when nothing could be written.
std::vector<BYTE> CopyToClipboard(KvtLayer& layer, int* count, int arcs, int polygons, int points);
// Adds the arcs and points of a block as new elements (nodes at one point
// joined among the new arcs, their values from the copied nodes); the number
// of arcs and points added. A block that does not read as a layer adds
// nothing (0).
int PasteFromMemory(KvtLayer& layer, const std::vector<BYTE>& block);
// The same through the store (the process's when null).
int CopyClipboard(KvtLayer& layer, LayerClipboard* store = nullptr);
int CutClipboard(KvtLayer& layer, LayerClipboard* store = nullptr);
int PasteClipboard(KvtLayer& layer, LayerClipboard* store = nullptr);
// Mask 0 deletes the selected arcs and points; otherwise every live arc
// (0x100), polygon (0x400), point (0x800) and normal point (0x2000), in
// that order. The number deleted.
int DeleteByKind(KvtLayer& layer, int mask);
// Deletes every live selected arc (point), clearing its selection bit
// either way; the IDs deleted go to `deleted` (may be null). The number deleted.
int DeleteSelectedArcs(KvtLayer& layer, HxArray<int>* deleted);
int DeleteSelectedPnts(KvtLayer& layer, HxArray<int>* deleted);
