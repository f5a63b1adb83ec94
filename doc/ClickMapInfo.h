// The click-map settings of a print image record: fourteen int32 values
// whose meaning is the print layouts' business. Stored as a 128-byte image.
#pragma once

#include <cstdint>

#include "doc/KvtBlockData.h"

class ClickMapInfo : public KvtBlockData {
public:
  static constexpr int kImageSize = 128;
  static constexpr int kValueCount = 14;

  ClickMapInfo();

  // The length must be 128 and the image must begin with 128.
  int Read(CFile* file, int length) override;
  void Write(CFile* file) override;
  void Assign(const ClickMapInfo& source);

  // Values[i] is value i + 1; defaults 0, 0, 0, 1, 0, 5, 5, 0, 5, 0, 0, 0, 0, 0.
  int32_t Values[kValueCount];
};
