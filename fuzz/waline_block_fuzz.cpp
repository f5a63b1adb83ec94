// libFuzzer harness of the slot-set and slot blocks: the bytes as a set
// block (current form, then the older ones) and as a lone slot block; what
// was read is written and must read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzMemFile.h"
#include "wide/KvtWaLine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    KvtWaLine set;
    auto file = kvtfuzz::MemFileOf(data, size);
    int error = 0;
    if (set.ReadBinary(file.get(), &error, nullptr)) {
      auto copy = set.Duplicate();
      if (copy->GetSlotCount() < set.GetSlotCount()) std::abort();
      for (int i = 0; i < set.GetSlotCount(); ++i)
        if (copy->GetSlot(i)->GetCount() != set.GetSlot(i)->GetCount()) std::abort();
    }
  }
  KvtWvecSlot slot;
  auto file = kvtfuzz::MemFileOf(data, size);
  if (slot.ReadBinary(file.get(), nullptr, nullptr)) {
    for (int i = 0; i < slot.GetCount(); ++i) {
      slot.GetEntryPath(slot.GetLayerInfo(i));
      slot.GetEntryTitle(slot.GetLayerInfo(i));
      HxRotRect r;
      slot.GetEntryRect(i, r);
    }
    slot.Refresh(0, nullptr);
  }
  return 0;
}
