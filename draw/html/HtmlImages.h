// Inline pictures of HTML labels: the attributes of the image tags and the
// loader that gives a picture for a "src"/"file" name. Label texts come from
// attribute tables, so names are only local files: the file loader maps a
// name through the drive map and loads it only when it lies inside one of
// its allowed folders (the project's tree, the data folders); anything else
// draws nothing and is logged once. Resource ids, modules and handles have
// nothing to load on a server and draw nothing.
#pragma once

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/WinTypes.h"

class HxRoadFile;

namespace html {

// A picture: colour words (red in the low byte), rows from the top.
struct HtmlPicture {
  int width = 0;
  int height = 0;
  std::vector<COLORREF> pixels;
  std::vector<uint8_t> clear;  // 1 where a pixel is transparent (an icon's mask); empty when all show
};

class HtmlImageLoader {
 public:
  virtual ~HtmlImageLoader() = default;
  // The picture of a file name as written in the label; false when there is none.
  virtual bool Load(std::u16string_view name, HtmlPicture& out) = 0;
  // The image of an icon file nearest to width x height (at its own size); false when there is none.
  virtual bool LoadIcon(std::u16string_view /*name*/, int /*width*/, int /*height*/, HtmlPicture& /*out*/) {
    return false;
  }
};

// The size of an icon when its tag gives none (the system's icon size).
constexpr int kHtmlIconSize = 32;

// Largest side and area of a picture the loader takes.
constexpr int kHtmlMaxPictureSide = 4096;
constexpr long long kHtmlMaxPictureArea = 1 << 22;

class HtmlFileImageLoader : public HtmlImageLoader {
 public:
  // Relative names are taken from the first folder; names on a drive of the
  // drive map may also lie inside the drive's folder.
  explicit HtmlFileImageLoader(std::vector<std::u16string> folders);
  bool Load(std::u16string_view name, HtmlPicture& out) override;
  bool LoadIcon(std::u16string_view name, int width, int height, HtmlPicture& out) override;
  // The system path a name would load, empty when it is refused.
  std::string Resolve(std::u16string_view name) const { return Resolve(name, nullptr); }
  const std::set<std::u16string>& Refused() const { return m_refused; }

 private:
  std::vector<std::string> m_folders;  // canonical system paths
  std::set<std::u16string> m_refused;  // names refused (logged once each)

  void Refuse(std::u16string_view name);
  // The canonical path and, in *folder, the allowed folder that holds it.
  std::string Resolve(std::u16string_view name, std::string* folder) const;
  // The resolved name opened beneath the folder that allowed it.
  HxRoadFile Open(std::u16string_view name) const;
};

// Pictures go onto the surface in blocks of whole rows of at most this many
// pixels: one block for any picture a label shows.
constexpr long long kHtmlBlockPixels = 1 << 20;
// The rows of a w x h picture put in one block (1 to h).
inline int HtmlBlockRows(int w, int h) {
  return static_cast<int>(std::clamp<long long>(kHtmlBlockPixels / std::max(w, 1), 1, std::max(h, 1)));
}

// Largest icon file the loader reads.
constexpr size_t kHtmlMaxIconFile = 1 << 20;

// The image of an icon file (its bytes) whose size is nearest to width x
// height, with its mask; false for a malformed file or one whose images are
// all compressed.
bool HtmlPictureFromIco(const uint8_t* bytes, size_t size, int width, int height, HtmlPicture& out);

// A packed DIB (header, palette, rows) as a picture; false for a malformed or oversized one.
bool HtmlPictureFromDib(const uint8_t* dib, size_t size, HtmlPicture& out);

// The attributes of one image tag.
struct HtmlImageInfo {
  int nIndex = 0;
  int nIdRes = 0;
  int nIdDll = 0;
  long long hHandle = 0;
  int nItemCX = 0, nItemCY = 0;
  int nWidth = 100, nHeight = 100;
  int bWidthPercent = 1, bHeightPercent = 1;
  int nStyle = 0, nHotStyle = 0;
  int bUseMask = 0;
  COLORREF crMask = 0xFF00FF;
  std::u16string strSrc;
  std::u16string strSrcDll;
};

}  // namespace html
