/*
 * Walks the segments of a JPEG to its first Exif block and follows the TIFF header in there to the
 * first directory, where the orientation is looked up. The file variant loads the head of the file
 * into memory and passes it to the buffer variant, so both apply the same rules. The TIFF helper
 * answers 0 for anything absent or malformed, and the public function turns that into 1, the
 * upright picture.
 */
#include "image/JpegExif.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "image/RasterIo.h"
#include "util/HxRoad.h"

namespace {

constexpr uint16_t kOrientationTag = 0x0112;
constexpr size_t kFileHead = 256 * 1024;

// Reads 16 and 32-bit numbers of a TIFF block in its byte order, bounds checked.
struct TiffBytes {
  const uint8_t* p;
  size_t n;
  bool little;
  bool U16(size_t at, uint16_t& v) const {
    // Comparing at with n first keeps n - at from wrapping: offsets come from the data and may lie
    // far beyond the block.
    if (at > n || n - at < 2) return false;
    v = little ? uint16_t(p[at] | (p[at + 1] << 8)) : uint16_t((p[at] << 8) | p[at + 1]);
    return true;
  }
  bool U32(size_t at, uint32_t& v) const {
    if (at > n || n - at < 4) return false;
    v = little ? uint32_t(p[at]) | (uint32_t(p[at + 1]) << 8) | (uint32_t(p[at + 2]) << 16) | (uint32_t(p[at + 3]) << 24)
               : (uint32_t(p[at]) << 24) | (uint32_t(p[at + 1]) << 16) | (uint32_t(p[at + 2]) << 8) | p[at + 3];
    return true;
  }
};

// The orientation in the first directory of an Exif block (after "Exif\0\0"), 0 when none.
int OrientationOfTiff(const uint8_t* p, size_t n) {
  if (n < 8) return 0;
  TiffBytes t{p, n, p[0] == 'I' && p[1] == 'I'};
  if (!t.little && !(p[0] == 'M' && p[1] == 'M')) return 0;
  uint16_t magic = 0, count = 0;
  uint32_t ifd = 0;
  if (!t.U16(2, magic) || magic != 42 || !t.U32(4, ifd) || !t.U16(ifd, count)) return 0;
  for (uint32_t i = 0; i < count; ++i) {
    // A directory is a 2-byte count followed by 12-byte entries: with ifd 8, entry 1 starts at 8 +
    // 2 + 12 = 22.
    const size_t entry = size_t(ifd) + 2 + 12 * size_t(i);
    uint16_t tag = 0, type = 0, value = 0;
    uint32_t items = 0;
    if (!t.U16(entry, tag) || !t.U16(entry + 2, type) || !t.U32(entry + 4, items)) return 0;
    if (tag != kOrientationTag) continue;
    // Type 3 is a 16-bit number; a single one sits in the first two bytes of the value field in
    // either byte order.
    if (type != 3 || items != 1 || !t.U16(entry + 8, value)) return 0;
    return value >= 1 && value <= 8 ? value : 0;
  }
  return 0;
}

}  // namespace

int JpegExifOrientation(const uint8_t* data, size_t size) {
  if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8) return 1;
  size_t at = 2;
  while (at + 4 <= size) {
    if (data[at] != 0xFF) return 1;
    const uint8_t marker = data[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return 1;  // the scan or the end: no more headers
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    const size_t length = (size_t(data[at + 2]) << 8) | data[at + 3];
    // The length counts its own two bytes but not the marker, hence the minimum of 2 and the step
    // of 2 + length below.
    if (length < 2 || length > size - at - 2) return 1;
    const uint8_t* body = data + at + 4;
    const size_t bodySize = length - 2;
    if (marker == 0xE1 && bodySize >= 6 && std::equal(body, body + 6, "Exif\0\0")) {
      const int o = OrientationOfTiff(body + 6, bodySize - 6);
      return o ? o : 1;
    }
    at += 2 + length;
  }
  return 1;
}

int JpegExifOrientationOfFile(const char16_t* path) {
  const int fd = HxRoadOpenName(RasterPath(path).string(), O_RDONLY);
  if (fd < 0) return 1;
  std::vector<uint8_t> head(kFileHead);
  size_t got = 0;
  while (got < head.size()) {
    // A read may return fewer bytes than asked for, so the loop goes on from got until the buffer
    // is full, the file ends or an error occurs.
    const ssize_t n = ::pread(fd, head.data() + got, head.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  // Cuts off the unread tail, so that its zeros are not parsed as file content.
  head.resize(got);
  return JpegExifOrientation(head.data(), head.size());
}
