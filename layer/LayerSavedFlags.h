// Saved copies of the element flag words (the selection and the other flag
// bits), so that a selection can be changed for a while and put back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "util/HxArray.h"

struct LayerFlagView;

class LayerSavedFlags {
public:
  // Slots: the element tables by table index 0..3, then the union tables by
  // the table index of their member kind.
  static int ElementSlot(int index) { return index; }
  static int UnionSlot(int index) { return 4 + index; }

  // Copies the flag words of records 1..count.
  void Save(int slot, const LayerFlagView& table);
  // Puts them back; nothing when the table's count is not the one saved.
  // True when a flag word changed.
  bool Restore(int slot, const LayerFlagView& table) const;

private:
  static constexpr size_t kSlots = 8;
  // Made by the first save.
  std::unique_ptr<std::array<HxArray<uint32_t>, kSlots>> m_saved;
};
