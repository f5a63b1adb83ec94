/*
 * Turns the picture names of label markup into pixels, for files inside the permitted folders
 * only. Load and LoadIcon both go through Open, which lets Resolve find the canonical path and the
 * folder holding it before the file is opened. Load then has the picture decoded to a DIB, while
 * LoadIcon reads the bytes under a size cap and picks one image of the icon. Both routes end in
 * HtmlPictureFromDib, which checks the header against the buffer before it writes pixels. A name
 * that fails is remembered in m_refused, so it is logged once.
 */
#include "draw/html/HtmlImages.h"

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "image/IconFile.h"
#include "image/RasterPictureHooks.h"
#include "util/HxLog.h"
#include "util/HxOsPath.h"
#include "util/HxRoad.h"
#include "util/HxWideText.h"

namespace html {

namespace {

std::string Canonical(const std::filesystem::path& p) { return HxRoadCanonical(p.string()); }

bool Inside(const std::string& path, const std::string& folder) { return HxRoadInside(path, folder); }

// The top byte is cast before the shift because moving it up 24 bits as an int could reach the
// sign bit. Reading byte by byte also needs no alignment.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

// Folders that yield no path are left out. Order matters: the first one kept is the base for
// relative names.
HtmlFileImageLoader::HtmlFileImageLoader(std::vector<std::u16string> folders) {
  for (const std::u16string& f : folders) {
    const std::string path = HxOsPath(f);
    if (path.empty()) continue;
    const std::string c = Canonical(path);
    if (!c.empty()) m_folders.push_back(c);
  }
}

std::string HtmlFileImageLoader::Resolve(std::u16string_view name, std::string* folder) const {
  // Without folders every name is refused, which also keeps m_folders.front() below from meeting
  // an empty list.
  if (name.empty() || m_folders.empty()) return {};
  // Only local files: a URL or any other scheme is never fetched during a paint.
  if (name.find(u"://") != std::u16string_view::npos || HxStartsWithNoCase(name, u"http:") ||
      HxStartsWithNoCase(name, u"ftp:") || HxStartsWithNoCase(name, u"file:"))
    return {};
  std::string path = HxOsPath(name);
  if (path.empty()) return {};
  std::filesystem::path p(path);
  // Relative names are joined to the first folder only; the others are not searched for them.
  if (p.is_relative()) p = std::filesystem::path(m_folders.front()) / p;
  const std::string c = Canonical(p);  // links and ".." resolved before the check
  if (c.empty()) return {};
  for (const std::string& f : m_folders)
    if (Inside(c, f)) {
      // The folder goes back to Open, which passes it on so that the file is opened inside that
      // same folder.
      if (folder) *folder = f;
      return c;
    }
  // A drive of the drive map is a configured data folder: its names stay inside it.
  const std::u16string mapped = HxOsMappedFolderOf(HxU16FromUtf8(p.string()));
  // Made canonical like the file's path, so that Inside compares two paths of the same form.
  const std::string drive = mapped.empty() ? std::string() : Canonical(HxOsPath(mapped));
  if (!drive.empty() && Inside(c, drive)) {
    if (folder) *folder = drive;
    return c;
  }
  return {};
}

HxRoadFile HtmlFileImageLoader::Open(std::u16string_view name) const {
  std::string folder;
  const std::string path = Resolve(name, &folder);
  return path.empty() ? HxRoadFile() : HxRoadOpenInside(path, folder, HxRoadPurpose::kReadPicture);
}

bool HtmlFileImageLoader::Load(std::u16string_view name, HtmlPicture& out) {
  const HxRoadFile file = Open(name);
  std::vector<uint8_t> dib;
  if (!file || !RasterLoadPicture(file.WidePath(), dib) || !HtmlPictureFromDib(dib.data(), dib.size(), out)) {
    Refuse(name);
    return false;
  }
  return true;
}

void HtmlFileImageLoader::Refuse(std::u16string_view name) {
  // The insert succeeds only the first time a name is seen, so repeated loads of a bad name do not
  // fill the log.
  if (m_refused.insert(std::u16string(name)).second)
    HxLogPrint(u"HTML label: picture \"%s\" not drawn (not a picture inside the project's folders)",
               std::u16string(name).c_str());
}

bool HtmlFileImageLoader::LoadIcon(std::u16string_view name, int width, int height, HtmlPicture& out) {
  const HxRoadFile file = Open(name);
  std::vector<uint8_t> bytes;
  std::string read;
  // A file larger than the cap is refused.
  if (file && HxRoadReadName(file.Path(), read, kHtmlMaxIconFile)) bytes.assign(read.begin(), read.end());
  // Empty bytes stand for a file that was not opened, was over the cap or held nothing; all end in
  // a refusal.
  if (bytes.empty() || !HtmlPictureFromIco(bytes.data(), bytes.size(), width, height, out)) {
    Refuse(name);
    return false;
  }
  return true;
}

bool HtmlPictureFromIco(const uint8_t* bytes, size_t size, int width, int height, HtmlPicture& out) {
  // The uncompressed image nearest in size, the deeper one of two alike.
  long long best = -1;
  // Points into the list below, which therefore has to outlive its use.
  const IconImage* chosen = nullptr;
  const std::vector<IconImage> images = IconImages(bytes, size);
  for (const IconImage& image : images) {
    // The length test comes first, so that the header size and the bit count at offset 14 can be
    // read.
    if (image.png || image.size < 40 || Le32(image.bytes) < 40) continue;
    // One pixel of size difference costs 64, more than any gap between depths of 1 to 64 bits. For
    // a wanted 32 x 32, an 8-bit image of that size scores 56 and beats a 32-bit one of 33 x 32,
    // which scores 64 + 32 = 96.
    const long long score = (static_cast<long long>(std::abs(image.width - width)) + std::abs(image.height - height)) * 64 +
                            (64 - std::min<int>(Le16(image.bytes + 14), 64));
    if (best < 0 || score < best) best = score, chosen = &image;
  }
  if (!chosen) return false;
  const std::vector<uint8_t> dib = IconColourDib(*chosen, kHtmlMaxPictureSide);
  if (dib.empty() || !HtmlPictureFromDib(dib.data(), dib.size(), out)) return false;
  // Without a whole mask every pixel shows.
  out.clear = IconMask(dib);
  if (out.clear.size() != out.pixels.size()) out.clear.clear();
  return true;
}

// All checks come before the first write to out, so a refused DIB leaves it unchanged.
bool HtmlPictureFromDib(const uint8_t* dib, size_t size, HtmlPicture& out) {
  if (!dib || size < 40) return false;
  const uint32_t headerSize = Le32(dib);
  const int32_t width = static_cast<int32_t>(Le32(dib + 4));
  const int32_t rawHeight = static_cast<int32_t>(Le32(dib + 8));
  const int bits = Le16(dib + 14);
  const uint32_t compression = Le32(dib + 16);
  uint32_t used = Le32(dib + 32);
  // INT32_MIN is excluded because its negation below would overflow.
  if (headerSize < 40 || headerSize > size || width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN) return false;
  const bool topDown = rawHeight < 0;
  const int height = topDown ? -rawHeight : rawHeight;
  if (width > kHtmlMaxPictureSide || height > kHtmlMaxPictureSide ||
      static_cast<long long>(width) * height > kHtmlMaxPictureArea)
    return false;
  if (compression != 0 && !(compression == 3 && (bits == 32 || bits == 16))) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  size_t palette = 0;
  // A count of 0 or one too large for the depth means a full palette, 16 entries at 4 bits.
  if (bits <= 8) palette = used != 0 && used <= (1u << bits) ? used : (1u << bits);
  // With a 40-byte header the three colour masks follow it as 12 extra bytes, which push the rows
  // back.
  size_t masks = compression == 3 && headerSize == 40 ? 12 : 0;
  // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, giving (120 + 31) / 32 = 4 words
  // or 16 bytes.
  const size_t rowBytes = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  const size_t rowsAt = headerSize + masks + palette * 4;
  // The first test keeps the subtraction in the second from wrapping round.
  if (rowsAt > size || rowBytes * height > size - rowsAt) return false;
  const uint8_t* pal = dib + headerSize + masks;
  const uint8_t* rows = dib + rowsAt;
  out.width = width;
  out.height = height;
  out.pixels.assign(static_cast<size_t>(width) * height, 0);
  for (int y = 0; y < height; ++y) {
    // A positive height stores the bottom row first, so the rows are read in reverse to fill out
    // from the top.
    const uint8_t* row = rows + rowBytes * (topDown ? y : height - 1 - y);
    for (int x = 0; x < width; ++x) {
      uint8_t b = 0, g = 0, r = 0;
      if (bits <= 8) {
        const int perByte = 8 / bits;
        // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by
        // 0.
        const int shift = (perByte - 1 - x % perByte) * bits;
        const size_t index = (row[x / perByte] >> shift) & ((1 << bits) - 1);
        // An index beyond a short palette stays black instead of reading into the rows.
        if (index < palette) b = pal[index * 4], g = pal[index * 4 + 1], r = pal[index * 4 + 2];
      } else if (bits == 16) {
        const uint16_t v = Le16(row + 2 * x);  // 5-5-5
        b = static_cast<uint8_t>((v & 0x1F) << 3), g = static_cast<uint8_t>(((v >> 5) & 0x1F) << 3),
        r = static_cast<uint8_t>(((v >> 10) & 0x1F) << 3);
      } else {
        // At 32 bits the step is 4 bytes and the fourth is ignored.
        const uint8_t* p = row + x * (bits / 8);
        b = p[0], g = p[1], r = p[2];
      }
      out.pixels[static_cast<size_t>(y) * width + x] = r | g << 8 | static_cast<COLORREF>(b) << 16;
    }
  }
  return true;
}

}  // namespace html
