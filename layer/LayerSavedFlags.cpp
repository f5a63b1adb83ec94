/*
 * Copies the flag words of an element table into a slot and later writes them back, touching only
 * the words that differ.
 */
#include "layer/LayerSavedFlags.h"

#include "layer/LayerFlagView.h"

void LayerSavedFlags::Save(int slot, const LayerFlagView& table) {
  if (!m_saved) m_saved = std::make_unique<std::array<HxArray<uint32_t>, kSlots>>();
  HxArray<uint32_t>& saved = (*m_saved)[slot];
  // One word more than the count, so records keep their 1-based index and Restore can compare
  // sizes.
  saved.SetSize(table.count + 1);
  for (int i = 1; i <= table.count; ++i) saved[i] = table.Flag(i);
}

bool LayerSavedFlags::Restore(int slot, const LayerFlagView& table) const {
  if (!m_saved) return false;
  const HxArray<uint32_t>& saved = (*m_saved)[slot];
  if (saved.GetSize() != table.count + 1) return false;
  bool changed = false;
  for (int i = 1; i <= table.count; ++i) {
    if (table.Flag(i) == saved[i]) continue;
    table.Flag(i) = saved[i];
    changed = true;
  }
  return changed;
}
