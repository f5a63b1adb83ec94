// The ten display records of a layer: by table index (node, arc, polygon,
// point, mesh cell), the normal display and then the background one. A layer
// that keeps the records it was made with shares them with every layer made
// under the same settings; the first write gives it records of its own.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>

#include "layer/LayerDisp.h"

class LayerDispRecords {
public:
  static constexpr size_t kCount = 10;
  using Array = std::array<LayerDisp, kCount>;

  // The records a new layer takes, from the settings as they are now
  // ("SystemEnvMgr" "LayerFontSize" and "LayerFontFace").
  LayerDispRecords();
  LayerDispRecords(const LayerDispRecords&) = delete;
  LayerDispRecords& operator=(const LayerDispRecords&) = delete;

  const LayerDisp& operator[](size_t index) const { return Records()[index]; }
  Array::const_iterator begin() const { return Records().begin(); }
  Array::const_iterator end() const { return Records().end(); }
  static constexpr size_t size() { return kCount; }

  // The record to write into; the records become the layer's own first.
  // Readers of a shared project may call it at the same time (the first one
  // makes the copy, every one gets it); the writes themselves are changes.
  LayerDisp& Edit(size_t index);
  // Stores the record; a record equal to the one held changes nothing (and
  // makes no copy). True when it changed.
  bool Set(size_t index, const LayerDisp& record);
  // Reads the record's block at the file position (LayerDisp::Read) and
  // stores it as Set does; the result of the read.
  int Read(size_t index, CFile* file);
  // Takes the other's records (shared when they are shared there).
  void CopyFrom(const LayerDispRecords& other);
  // Whether the layer has records of its own.
  bool IsOwn() const { return m_published.load(std::memory_order_acquire) != nullptr; }

private:
  const Array& Records() const {
    const Array* own = m_published.load(std::memory_order_acquire);
    return own ? *own : *m_shared;
  }

  std::shared_ptr<const Array> m_shared;
  // The layer's own records (made under a lock) and the pointer readers see.
  std::unique_ptr<Array> m_own;
  std::atomic<Array*> m_published{nullptr};
};
