// Small text helpers of the layer tests.
#pragma once

#include <string>

inline std::u16string HxFormatTestInt(int v) {
  std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}
