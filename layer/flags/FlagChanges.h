// The one road of element flag changes, for the flag operations and the
// selection steps that write flags record by record.
#pragma once

#include <cstdint>

#include "layer/KvtLayer.h"
#include "layer/LayerFlagView.h"

// The flags of a kind being changed. A flag is written only when its value
// changes, and a change renews the layer's change serial when the change is
// done: a flag decides what an operation reads (an excluded polygon is a
// hole, a selected element takes part), and kept findings are keyed on the
// serial. The layer is not marked modified.
class FlagChanges {
public:
  FlagChanges(KvtLayer& layer, int kind) : m_layer(layer), m_view(layer.FlagTable(kind)) {}
  ~FlagChanges() {
    if (m_changed) m_layer.RenewChangeSerial();
  }
  FlagChanges(const FlagChanges&) = delete;
  FlagChanges& operator=(const FlagChanges&) = delete;

  const KvtLayer::FlagView& View() const { return m_view; }
  void Set(int id, uint32_t value) {
    uint32_t& flag = m_view.Flag(id);
    if (flag == value) return;
    flag = value;
    m_changed = true;
  }
  // Every record 1..count, any status.
  template <class Op>
  void Each(Op op) {
    for (int i = 1; i <= m_view.count; ++i) Set(i, op(m_view.Flag(i)));
  }
  void Changed(bool changed) { m_changed = m_changed || changed; }

private:
  KvtLayer& m_layer;
  KvtLayer::FlagView m_view;
  bool m_changed = false;
};
