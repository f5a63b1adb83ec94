// The icon images of drawing-layer points: loaded once per layer and
// reference (the failures too) and kept until the layer is destroyed.
//
// A reference is an "http:"/"https:" URL, fetched within the settings'
// download limits, or a file path, mapped through the drive map and opened
// only when it lies inside the layer's allowed folders (the project's folder
// tree) or inside a folder of the drive map; FTP and other schemes load
// nothing. BMP is tried first, then PNG, then JPEG; a file over 16 MiB or an
// image over 4096 pixels on a side loads nothing.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "doc/StyleBlock.h"

constexpr int kShapeIconMaxSide = 4096;
constexpr uint64_t kShapeIconMaxBytes = 16ull << 20;

// The packed DIB of an icon reference; an empty block when it cannot be
// reached or decoded.
StyleBlock LoadShapeIcon(std::u16string_view ref, const std::vector<std::u16string>& folders);
// The packed DIB of image bytes (BMP, PNG, JPEG in that order); empty for
// anything else or an image over the side cap.
StyleBlock DecodeShapeIcon(const uint8_t* bytes, size_t size);

// For tests: called with every reference LoadShapeIcon really reads (a file
// opened or a URL fetched); null removes it.
void ShapeIconSetLoadHook(void (*hook)(std::u16string_view ref));

// One layer's cache: reference (exact text) to image, null results kept.
class ShapeIconCache {
public:
  template <class Load>
  StyleBlock Get(const std::u16string& ref, Load load) {
    auto it = m_icons.find(ref);
    if (it == m_icons.end()) it = m_icons.emplace(ref, load()).first;
    return it->second;
  }
  void SetFolders(std::vector<std::u16string> folders) { m_folders = std::move(folders); }
  const std::vector<std::u16string>& Folders() const { return m_folders; }
  size_t Size() const { return m_icons.size(); }

private:
  std::map<std::u16string, StyleBlock> m_icons;
  std::vector<std::u16string> m_folders;
};
