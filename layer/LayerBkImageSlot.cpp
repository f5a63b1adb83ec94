/*
 * Keeps a layer's background image record and stored image bytes in one state object that Edit
 * makes on demand. Reads never make it: they return references to shared static defaults, while a
 * write goes through Edit unless there is no state and nothing to store. Once made, the state
 * stays, even after ClearStored.
 */
#include "layer/LayerBkImageSlot.h"

#include <cstring>
#include <utility>

namespace {

const LayerBkImage& DefaultRecord() {
  static const LayerBkImage record;
  return record;
}

// A field added to LayerBkImage must be compared here too, or SetRecord drops a first record that
// differs only in it.
bool SameRecord(const LayerBkImage& a, const LayerBkImage& b) {
  return a.ImagePath == b.ImagePath && a.Disp == b.Disp && a.Level == b.Level && a.bColorTP == b.bColorTP &&
         a.Preview == b.Preview && a.bAlpha == b.bAlpha && a.Color == b.Color && a.ColorTP == b.ColorTP &&
         a.bEmbedded == b.bEmbedded && a.Alpha == b.Alpha && a.BitMaskBlock.BitMask == b.BitMaskBlock.BitMask &&
         a.BitMaskBlock.Second == b.BitMaskBlock.Second &&
         std::memcmp(a.BitMaskBlock.Data, b.BitMaskBlock.Data, sizeof a.BitMaskBlock.Data) == 0 &&
         a.bReduce == b.bReduce && a.bNoClip == b.bNoClip && a.nTPMode == b.nTPMode;
}

}  // namespace

const LayerBkImage& LayerBkImageSlot::Record() const { return m_state ? m_state->record : DefaultRecord(); }

LayerBkImage& LayerBkImageSlot::EditRecord() { return Edit().record; }

void LayerBkImageSlot::SetRecord(const LayerBkImage& record) {
  // With a state present even the default record is copied in, since it has to replace the earlier
  // one.
  if (!m_state && SameRecord(record, DefaultRecord())) return;
  Edit().record.Copy(record);
}

const std::vector<BYTE>& LayerBkImageSlot::Stored() const {
  static const std::vector<BYTE> none;
  return m_state ? m_state->stored : none;
}

void LayerBkImageSlot::SetStored(std::vector<BYTE> bytes) {
  if (!m_state && bytes.empty()) return;
  Edit().stored = std::move(bytes);
}

LayerBkImageSlot::State& LayerBkImageSlot::Edit() {
  if (!m_state) m_state = std::make_unique<State>();
  return *m_state;
}
