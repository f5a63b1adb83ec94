// Small helpers of the layer copies: list copies through a layer's list
// memory and growth of a table by kind.
#pragma once

#include <cstring>

#include "layer/KvtLayer.h"

// A copy of `n` items in `layer`'s list memory (null for none or on failure).
template <class T>
T* CopyLayerList(KvtLayer& layer, const T* list, int n) {
  if (!list || n <= 0) return nullptr;
  auto* out = static_cast<T*>(layer.ReallocMem(nullptr, 0, static_cast<int>(n * sizeof(T))));
  if (out) std::memcpy(out, list, static_cast<size_t>(n) * sizeof(T));
  return out;
}

// Room for n more records in the node, arc, polygon or point table.
inline int ReserveKind(KvtLayer& layer, int kind, int n) {
  if (kind == KIND_NODE) return layer.ReserveNodes(n);
  if (kind == KIND_ARC) return layer.ReserveArcs(n);
  if (kind == KIND_POL) return layer.ReservePols(n);
  return layer.ReservePnts(n);
}
