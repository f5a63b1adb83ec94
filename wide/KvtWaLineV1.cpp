// The oldest stored form of the slot set, version 1, read only: a 1024-byte
// header, then the layers themselves, each behind a 16-byte prefix with its
// status. The layers become entries of the first slot; nothing is cached.
#include <cstdint>
#include <memory>

#include "doc/BlockFile.h"
#include "layer/KvtLayer.h"
#include "layer/io/FileIo.h"
#include "util/HxFileBase.h"
#include "wide/KvtWaLine.h"
#include "wide/KvtWvecSlot.h"
#include "wide/WaiBlockIo.h"

namespace {

constexpr int32_t kV1HeaderSize = 1024;
constexpr int32_t kV1PrefixSize = 16;

#pragma pack(push, 4)
struct V1Header {
  int32_t Size;
  int32_t Version;
  int32_t Layers;
  int32_t Cache;
  uint8_t Reserved[kV1HeaderSize - 16];
};
struct V1Prefix {
  int32_t Size;
  int32_t Status;
  uint8_t Reserved[8];
};
#pragma pack(pop)
static_assert(sizeof(V1Header) == kV1HeaderSize);
static_assert(sizeof(V1Prefix) == kV1PrefixSize);

}  // namespace

BOOL KvtWaLine::ReadBinaryV1(CFile* file, int* error) {
  if (!file) return FALSE;
  V1Header h{};
  if (!DocReadExact(file, &h, sizeof h) || h.Size != kV1HeaderSize || h.Version != 1) {
    waiblock::SetError(error, 1);
    return FALSE;
  }
  waiblock::SetError(error, 0);
  if (h.Layers < 1) return TRUE;
  // Each layer takes at least its prefix: the walk ends with the bytes.
  for (int32_t i = 0; i < h.Layers; ++i) {
    V1Prefix prefix{};
    if (!DocReadExact(file, &prefix, sizeof prefix) || prefix.Size != kV1PrefixSize) break;
    // The layer image in the oldest form the layer library reads.
    KvtLayer layer;
    if (!KvtLayerOldIo::ReadVersion5(layer, file, nullptr, nullptr, 7)) continue;
    if (GetSlotCount() == 0) AddSlot(u"");
    KvtWvecSlot* first = GetSlot(0);
    const int index = first->AddLayer(&layer, 0);
    if (_KvtLayerInfoSt* entry = first->GetLayerInfo(index)) entry->Status = prefix.Status;
  }
  SetCacheSize(h.Cache);
  SetFormatVersion(400);
  return TRUE;
}
