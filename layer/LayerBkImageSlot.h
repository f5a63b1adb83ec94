// The background image record of a layer and the stored image of an embedded
// picture no image object could be made for (kept byte for byte). A layer
// without a background image holds neither: they are made by the first write
// of a record other than the default one, or of stored bytes.
#pragma once

#include <memory>
#include <vector>

#include "layer/LayerDisp.h"

class LayerBkImageSlot {
public:
  // The record; the default one when none was written.
  const LayerBkImage& Record() const;
  // The record to write into (made first).
  LayerBkImage& EditRecord();
  // Stores the record; the default one where none was written makes nothing.
  void SetRecord(const LayerBkImage& record);

  // The stored image (empty: none).
  const std::vector<BYTE>& Stored() const;
  void SetStored(std::vector<BYTE> bytes);
  void ClearStored() {
    if (m_state) m_state->stored.clear();
  }

private:
  struct State {
    LayerBkImage record;
    std::vector<BYTE> stored;
  };
  State& Edit();

  std::unique_ptr<State> m_state;
};
