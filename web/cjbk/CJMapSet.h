// A named map composed of catalogue tile sets: per zoom level 0..19 the sids
// drawn, first drawn first ("@up" / "@low" name the next higher or lower
// level's first sid). Its stored record is a 528-byte header of 32 short
// block entries (the name, then one sid list per zoom).
#pragma once

#include <array>
#include <string>
#include <vector>

class CFile;

struct CJMapSet {
  static constexpr int kLevels = 20;
  static constexpr int kHeaderBytes = 528;

  std::u16string strSetName;
  std::array<std::vector<std::u16string>, kLevels> Levels;

  // Writes the record at the file's position and leaves the file at its end.
  void Write(CFile* file) const;
  // Reads the record at the file's position; 0 when its header size is not
  // 528 or the record does not lie inside [start, limit) of the file.
  int Read(CFile* file, uint64_t limit);
  void MakeStandard();
  bool operator==(const CJMapSet& other) const = default;
};
