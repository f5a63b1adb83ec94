/*
 * Writes a bitmap region as one page of a little-endian TIFF, as a new file or behind the pages of
 * an existing one. SaveTiffDesc gathers the caller's choices in a SaveRequest, and SaveInto copies
 * old pages to the output before WritePage adds the new one. A page starts with its directory
 * block and data area, yet the strips behind them are coded first, because the directory needs
 * their positions. When appending, the pages are walked twice: before, to count them, and after,
 * to write the new total and link the new directory.
 */
#include "image/TiffCodec.h"

#include "image/RasterBits.h"
#include "image/TiffFax.h"
#include "image/TiffGeoTags.h"
#include "image/TiffLzw.h"
#include "util/HxCodePage.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <vector>

namespace {

// The block has no gaps: 2 bytes of entry count, 32 entries of 12 and a 4-byte link end at 390,
// where the first resolution starts. Fields of 8, 8, 8, 16, 64 and 128 bytes follow, up to 622. A
// change to kMaxEntries or to a field's size moves the offsets behind it.
constexpr int kBlockSize = 622;
constexpr int kStripLimit = 16384;
constexpr int kMaxEntries = 32;
constexpr int kAtXRes = 390, kAtYRes = 398, kAtBits = 406, kAtDocName = 414, kAtSoftware = 430, kAtPageName = 494;
constexpr char kDocumentName[16] = "Ondrivelia";

void PutLe16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The 622-byte directory block and the data area behind it.
class TiffIfdBuilder {
public:
  explicit TiffIfdBuilder(uint32_t at) : m_at(at), m_block(kBlockSize, 0) {}
  // Entries stay in call order, so callers add them by rising tag. Calls beyond 32 entries are
  // ignored.
  void Add(uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    if (m_entries >= kMaxEntries) return;
    uint8_t* e = &m_block[2 + 12 * m_entries++];
    PutLe16(e, tag);
    PutLe16(e + 2, type);
    PutLe32(e + 4, count);
    // With the low byte first, a short lands in the first two bytes of the field, where TIFF wants
    // it: 24 is written as 24 0 0 0.
    PutLe32(e + 8, value);
  }
  uint8_t* At(int offset) { return &m_block[offset]; }
  uint32_t Pos(int offset) const { return m_at + offset; }
  // Appends values to the data area; answers their file position.
  uint32_t Data(const std::vector<uint8_t>& bytes) {
    // Positions are worked out before anything is written, so Write must put the block and the
    // data down back to back at m_at.
    const uint32_t pos = m_at + kBlockSize + static_cast<uint32_t>(m_data.size());
    m_data.insert(m_data.end(), bytes.begin(), bytes.end());
    return pos;
  }
  bool Write(RasterStream* file) {
    PutLe16(&m_block[0], static_cast<uint32_t>(m_entries));
    // The link sits right behind the last used entry, not behind all 32: with 18 entries it is at
    // 2 + 216 = 218. Zero marks the last page until WalkPages links another.
    PutLe32(&m_block[2 + 12 * m_entries], 0);
    if (file->Seek(m_at, RASTER_SEEK_SET) != m_at) return false;
    if (!file->WriteAll(m_block.data(), kBlockSize)) return false;
    return m_data.empty() || file->WriteAll(m_data.data(), static_cast<uint32_t>(m_data.size()));
  }

private:
  uint32_t m_at;
  std::vector<uint8_t> m_block;
  std::vector<uint8_t> m_data;
  int m_entries = 0;
};

// Borrows desc and progress, which must outlive the save. A negative page means a file of its own
// without page numbers.
struct SaveRequest {
  RASTERDESC* desc;
  RasterProgressState* progress;
  int index;
  int flags;
  int dpi;
  int page;
  std::string pageName;  // in the system code page, at most 127 bytes
  std::string software;  // "KVT(scale)" with a frame
  std::vector<TiffGeoTag> geoTags;
};

std::string ToCodePage(const char16_t* text) {
  if (!text || !*text) return {};
  std::u16string wide(text);
  std::string narrow(wide.size() * 4 + 4, '\0');
  const int n = HxWideToMultiByte(HxGetSystemCodePage(), wide.data(), wide.size(), narrow.data(), narrow.size());
  narrow.resize(n > 0 ? static_cast<size_t>(n) : 0);
  // The page name field has 128 zeroed bytes, so a cut at 127 keeps a closing NUL. An empty
  // result, also from null text or a failed conversion, drops the entry.
  if (narrow.size() > 127) narrow.resize(127);
  return narrow;
}

int Brightness(const RGBQUAD& q) { return q.rgbBlue + q.rgbGreen + q.rgbRed; }

bool IsWhite(const RGBQUAD& q) { return q.rgbRed == 255 && q.rgbGreen == 255 && q.rgbBlue == 255; }
bool IsBlack(const RGBQUAD& q) { return q.rgbRed == 0 && q.rgbGreen == 0 && q.rgbBlue == 0; }

// Rows of the region in file form, strip by strip, into the file.
int EncodeStrips(RasterStream* file, const SaveRequest& req, int compression, int rowsPerStrip, bool invert,
                 std::vector<int64_t>* positions) {
  const RASTERDESC* d = req.desc;
  const int bits = RasterBits(d);
  const int w = RasterRegionWidth(d), h = RasterRegionHeight(d);
  const size_t r = static_cast<size_t>((int64_t(bits) * w + 7) / 8);
  const bool swap = (bits == 24) || (bits == 32 && !(req.flags & kTiffRgbOrderFlag));
  // PackBits adds at worst one length byte per 128 literal bytes, so this holds a row that does
  // not compress.
  std::vector<uint8_t> rows, out, packed(r + r / 128 + 16);
  positions->clear();
  for (int y0 = 0; y0 < h; y0 += rowsPerStrip) {
    const int count = std::min(rowsPerStrip, h - y0);
    rows.assign(r * count + 8, 0);
    for (int k = 0; k < count; ++k) {
      const int y = y0 + k;
      const BYTE* src = RasterRow(d, d->nTop + y);
      uint8_t* row = rows.data() + r * k;
      if (bits < 8) {
        // The region can begin inside a byte: nLeft 13 at 1 bit is byte 1, bit 5. The extracted
        // row starts at a byte edge.
        const int64_t off = int64_t(d->nLeft) * bits;
        BitRowExtract(row, src + off / 8, static_cast<int>(off % 8), w * bits);
        if (invert)
          for (size_t i = 0; i < r; ++i) row[i] = static_cast<uint8_t>(~row[i]);
      } else {
        std::memcpy(row, src + size_t(d->nLeft) * (bits / 8), r);
        if (swap) {
          const int pb = bits / 8;
          for (int x = 0; x < w; ++x) std::swap(row[size_t(x) * pb], row[size_t(x) * pb + 2]);
        }
      }
      if (req.progress) req.progress->Row(y + 1, y + 1, h);
    }
    out.clear();
    if (compression == 2 || compression == 4) {
      FaxEncodeRows(rows.data(), r, w, count, compression, &out);
    } else if (compression == 32773) {
      // Rows are packed one by one, because TIFF does not let PackBits runs cross a row border.
      for (int k = 0; k < count; ++k) {
        const int n = PackBitsEncode(packed.data(), rows.data() + r * k, static_cast<int>(r));
        out.insert(out.end(), packed.begin(), packed.begin() + n);
      }
    } else {
      out.assign(rows.begin(), rows.begin() + static_cast<ptrdiff_t>(r * count));
    }
    positions->push_back(file->Tell());
    if (!out.empty() && !file->WriteAll(out.data(), static_cast<uint32_t>(out.size()))) return RASTER_EWRITE;
  }
  // The extra position at the end gives the last strip its length, as the difference to its start.
  positions->push_back(file->Tell());
  return 0;
}

// Counts the pages of the file, or (patch) writes the new total into every
// PageNumber and links the last directory to newIfd.
int WalkPages(RasterStream* file, bool patch, uint32_t newIfd, int total, int* count) {
  const int64_t keep = file->Tell();
  TiffState state;
  state.file = file;
  state.fileSize = file->Seek(0, RASTER_SEEK_END);
  uint32_t ifd = 0;
  int rc = TiffReadHeader(&state, &ifd);
  if (rc != 0) return rc;
  std::set<uint32_t> seen;
  *count = 0;
  for (;;) {
    // A directory met twice means that the links form a loop, which would keep the walk going
    // forever.
    if (!seen.insert(ifd).second) return kTiffEFormat;
    TiffImageInfo info;
    rc = TiffReadDirectory(&state, &info);
    if (rc != 0) return rc;
    ++*count;
    if (patch) {
      uint8_t v[4];
      if (state.hasPageNumber) {
        PutLe16(v, static_cast<uint32_t>(total));
        // The value field starts at byte 8 of the entry; the page's own number takes two bytes, so
        // the total is at 10.
        if (file->Seek(state.pageNumberPos + 10, RASTER_SEEK_SET) != state.pageNumberPos + 10 ||
            !file->WriteAll(v, 2))
          return RASTER_EWRITE;
      }
      // state.nextIfd keeps its 0 after the link is written, so the walk ends before the new page.
      // That page already carries the new total.
      if (state.nextIfd == 0) {
        PutLe32(v, newIfd);
        if (file->Seek(state.nextFieldPos, RASTER_SEEK_SET) != state.nextFieldPos || !file->WriteAll(v, 4))
          return RASTER_EWRITE;
      }
    }
    if (state.nextIfd == 0) break;
    ifd = state.nextIfd;
    if (int64_t(ifd) + 2 > state.fileSize || file->Seek(ifd, RASTER_SEEK_SET) != int64_t(ifd)) return kTiffEFormat;
  }
  file->Seek(keep, RASTER_SEEK_SET);
  return 0;
}

int CopyFile(RasterStream* from, RasterStream* to) {
  std::vector<uint8_t> buffer(8192);
  from->Seek(0, RASTER_SEEK_SET);
  to->Seek(0, RASTER_SEEK_SET);
  for (;;) {
    const uint32_t n = from->Read(buffer.data(), static_cast<uint32_t>(buffer.size()));
    if (n > 0 && !to->WriteAll(buffer.data(), n)) return RASTER_EWRITE;
    // A short read is taken as the end. A file of exactly 8192 bytes needs one more read, which
    // gives 0.
    if (n < buffer.size()) return 0;
  }
}

// What the directory of a page says of its pixels.
struct PageLayout {
  int bits = 0;
  int compression = 1;
  int width = 0, height = 0;
  int64_t rowBytes = 0;
  int rowsPerStrip = 0, strips = 0;
  int photometric = 1;
  bool invert = false;        // fax rows: the palette's first colour is the darker
  std::vector<RGBQUAD> map;   // the colour map, empty for none
};

// The directory's values that point into its data area.
struct DirectoryValues {
  uint32_t offsets = 0, counts = 0;  // the strip tables, or the one strip's own values
  uint32_t map = 0;
  // The pointers refer to elements of SaveRequest::geoTags, so that vector must stay unchanged
  // while they are in use.
  std::vector<std::pair<const TiffGeoTag*, uint32_t>> geo;
};

// The TIFF compression of a writer variant, 0 for none.
int CompressionOf(int index) {
  switch (index) {
    case TIFF_INDEX_NONE: return 1;
    case TIFF_INDEX_LZW: return 5;
    case TIFF_INDEX_PACKBITS: return 32773;
    case TIFF_INDEX_MH:
    case TIFF_INDEX_T4: return 2;
    case TIFF_INDEX_T6: return 4;
    default: return 0;
  }
}

// The header of a new file, or the pad byte that puts the page at an even
// offset; `at` becomes where the page starts.
int StartPage(RasterStream* file, int64_t& at) {
  at = file->Seek(0, RASTER_SEEK_END);
  if (at < 0) return RASTER_EWRITE;
  if (at == 0) {
    // The 8 in the header is the position of the first directory, which is where this page is
    // about to start.
    const uint8_t header[8] = {'I', 'I', 42, 0, 8, 0, 0, 0};
    if (!file->WriteAll(header, 8)) return RASTER_EWRITE;
    at = 8;
  } else if (at % 2 != 0) {
    const uint8_t pad = 0;
    if (!file->WriteAll(&pad, 1)) return RASTER_EWRITE;
    ++at;
  }
  // File positions are stored in 32 bits, so the whole block has to fit below that limit.
  if (at > 0xFFFFFFFFll - kBlockSize) return RASTER_EWRITE;
  return 0;
}

// Photometric and colour map.
void ChooseColours(const RASTERDESC* d, int flags, PageLayout& page) {
  const int bits = page.bits;
  const bool fax = page.compression == 2 || page.compression == 4;
  // TIFF's values: 0 has zero as white, 1 has zero as black, 2 is RGB, 3 uses a colour map and 5
  // is separated inks. The CMYK flag is looked at last and overrides the others.
  page.photometric = bits >= 24 ? 2 : 1;
  const int colours = d->nColors > 0 ? d->nColors : (d->lpHeader ? RasterPaletteCapacity(d->lpHeader) : 0);
  const bool palette = bits <= 8 && d->lpPalette && colours > 0;
  if (fax) {
    page.photometric = 0;
    // Set when colour 1 is darker than colour 0: white then black compares 0 with 765 and flips
    // the bits, black then white leaves them.
    page.invert = palette && colours > 1 && Brightness(d->lpPalette[1]) < Brightness(d->lpPalette[0]);
  } else if (bits == 1 && palette && colours > 1) {
    // Exactly white then black needs no map, since photometric 0 says the same. Another pair is
    // kept as a map of two colours.
    if (IsWhite(d->lpPalette[0]) && IsBlack(d->lpPalette[1])) {
      page.photometric = 0;
    } else {
      page.photometric = 3;
      page.map.assign(d->lpPalette, d->lpPalette + 2);
    }
  } else if (palette && !(d->nFlags & RASTER_FLAG_GREY)) {
    page.photometric = 3;
    page.map.assign(d->lpPalette, d->lpPalette + std::min(colours, 1 << bits));
  }
  if (flags & kTiffCmykFlag) page.photometric = 5;
}

// The strips coded behind the room the directory keeps at `at`; positions
// gets each strip's start and the end of the last.
int WriteStrips(RasterStream* file, const SaveRequest& req, const PageLayout& page, int64_t at,
                std::vector<int64_t>& positions) {
  // Room for the block, two 4-byte table values per strip, 12 bytes per colour and a reserve: 10
  // strips and 256 colours without geo tags take 622 + 80 + 3072 + 256 = 4030. The strips begin
  // right behind, so whatever is added to the data area has to be counted here.
  const int64_t reserved = kBlockSize + 8ll * page.strips + 4ll * 3 * int64_t(page.map.size()) + 256 +
                           (req.geoTags.empty() ? 0 : 1024);
  if (file->Seek(at + reserved, RASTER_SEEK_SET) != at + reserved) return RASTER_EWRITE;
  int rc;
  if (page.compression == 5) {
    RASTERDESC region = *req.desc;
    rc = LzwEncodeStrips(file, &region,
                         static_cast<int>(std::min<int64_t>(page.rowBytes * page.rowsPerStrip, 0x7fffffff)),
                         &positions, req.progress);
  } else {
    rc = EncodeStrips(file, req, page.compression, page.rowsPerStrip, page.invert, &positions);
  }
  if (rc != 0) return rc;
  // The LZW encoder works out its rows per strip again from the byte size, so the count is
  // compared with the page's own. The end of the last strip must also fit a 32-bit offset.
  if (positions.size() != size_t(page.strips) + 1 || positions.back() > 0xFFFFFFFFll) return RASTER_EWRITE;
  return 0;
}

// The directory block's fixed values and its data area: resolutions, bits
// per sample, names, strip tables, colour map and geo tags, in that order.
DirectoryValues FillDirectoryData(TiffIfdBuilder& ifd, const SaveRequest& req, const PageLayout& page,
                                  const std::vector<int64_t>& positions) {
  DirectoryValues v;
  const int dpi = req.dpi > 0 && req.dpi < 32768 ? req.dpi : 300;
  PutLe32(ifd.At(kAtXRes), static_cast<uint32_t>(dpi));
  PutLe32(ifd.At(kAtXRes + 4), 1);
  PutLe32(ifd.At(kAtYRes), static_cast<uint32_t>(dpi));
  PutLe32(ifd.At(kAtYRes + 4), 1);
  // Four values serve 32-bit pixels; a 24-bit page points here too and uses three.
  for (int i = 0; i < 4; ++i) PutLe16(ifd.At(kAtBits + 2 * i), 8);
  std::memcpy(ifd.At(kAtDocName), kDocumentName, sizeof kDocumentName);
  std::memcpy(ifd.At(kAtPageName), req.pageName.data(), req.pageName.size());

  std::vector<uint8_t> offsetBytes, countBytes;
  for (int s = 0; s < page.strips; ++s) {
    uint8_t b[4];
    PutLe32(b, static_cast<uint32_t>(positions[s]));
    offsetBytes.insert(offsetBytes.end(), b, b + 4);
    PutLe32(b, static_cast<uint32_t>(positions[s + 1] - positions[s]));
    countBytes.insert(countBytes.end(), b, b + 4);
  }
  // One value fits the entry itself, so a single strip keeps its offset and length there. With
  // more strips both fields point to tables.
  v.offsets = static_cast<uint32_t>(positions[0]);
  v.counts = static_cast<uint32_t>(positions[1] - positions[0]);
  if (page.strips > 1) {
    v.offsets = ifd.Data(offsetBytes);
    v.counts = ifd.Data(countBytes);
  }
  if (!page.map.empty()) {
    std::vector<uint8_t> values(page.map.size() * 6);
    const size_t n = page.map.size();
    for (size_t i = 0; i < n; ++i) {
      // The map holds all reds, then all greens, then all blues, as 16-bit values: 255 becomes
      // 65280. With 256 colours the greens start at byte 512 and the blues at 1024.
      PutLe16(&values[2 * i], page.map[i].rgbRed * 256u);
      PutLe16(&values[2 * (n + i)], page.map[i].rgbGreen * 256u);
      PutLe16(&values[2 * (2 * n + i)], page.map[i].rgbBlue * 256u);
    }
    v.map = ifd.Data(values);
  }
  for (const TiffGeoTag& g : req.geoTags) {
    uint32_t value = 0;
    if (g.bytes.size() <= 4) {
      // Up to 4 bytes go into the entry itself, packed so that PutLe32 writes them in their own
      // order: 1 0 2 0 becomes 0x00020001 and comes out as 1 0 2 0.
      for (size_t i = 0; i < g.bytes.size(); ++i) value |= uint32_t(g.bytes[i]) << (8 * i);
    } else {
      value = ifd.Data(g.bytes);
      // A zero after an odd length keeps the next value at an even offset; the tables before the
      // geo tags have even sizes.
      if (g.bytes.size() % 2) ifd.Data({0});
    }
    v.geo.emplace_back(&g, value);
  }
  std::memcpy(ifd.At(kAtSoftware), req.software.data(), std::min<size_t>(req.software.size(), 63));
  return v;
}

// The directory's entries, by tag.
void AddDirectoryEntries(TiffIfdBuilder& ifd, const SaveRequest& req, int total, const PageLayout& page,
                         DirectoryValues& v) {
  const uint16_t kShort = 3, kLong = 4, kAscii = 2, kRational = 5;
  const int bits = page.bits, w = page.width, h = page.height, strips = page.strips;
  const int samples = bits == 32 ? 4 : bits == 24 ? 3 : 1;
  // TIFF wants tags in rising order, so a new entry belongs at the place of its number. The fixed
  // tags take at most 21 of the 32 slots, which leaves 11 for geo tags.
  ifd.Add(254, kLong, 1, 0);
  ifd.Add(255, kShort, 1, 1);
  ifd.Add(256, w > 65535 ? kLong : kShort, 1, static_cast<uint32_t>(w));
  ifd.Add(257, h > 65535 ? kLong : kShort, 1, static_cast<uint32_t>(h));
  if (samples > 1) {
    ifd.Add(258, kShort, samples, ifd.Pos(kAtBits));
  } else {
    ifd.Add(258, kShort, 1, static_cast<uint32_t>(bits));
  }
  ifd.Add(259, kShort, 1, static_cast<uint32_t>(page.compression));
  ifd.Add(262, kShort, 1, static_cast<uint32_t>(page.photometric));
  if (bits == 1 && strips == 1) {
    ifd.Add(266, kShort, 1, 1);
  } else {
    ifd.Add(269, kAscii, 16, ifd.Pos(kAtDocName));
  }
  ifd.Add(273, kLong, static_cast<uint32_t>(strips), v.offsets);
  ifd.Add(277, kShort, 1, static_cast<uint32_t>(samples));
  ifd.Add(278, kLong, 1, static_cast<uint32_t>(page.rowsPerStrip));
  ifd.Add(279, kLong, static_cast<uint32_t>(strips), v.counts);
  ifd.Add(282, kRational, 1, ifd.Pos(kAtXRes));
  ifd.Add(283, kRational, 1, ifd.Pos(kAtYRes));
  ifd.Add(284, kShort, 1, 1);
  // With a count of 4 or less, readers would look for the text in the entry itself, but the value
  // is a position. So at least 5 is claimed, and the zeroed block supplies the extra NULs.
  if (!req.pageName.empty())
    ifd.Add(285, kAscii, std::max<uint32_t>(5, static_cast<uint32_t>(req.pageName.size()) + 1), ifd.Pos(kAtPageName));
  ifd.Add(296, kShort, 1, 2);
  // Two shorts share the field, the page number low and the total high: page 0 of 3 is stored as 0
  // 0 3 0.
  if (total > 0) ifd.Add(297, kShort, 2, (static_cast<uint32_t>(req.page) & 0xFFFF) | (uint32_t(total) << 16));
  if (!req.software.empty())
    ifd.Add(305, kAscii, static_cast<uint32_t>(std::min<size_t>(req.software.size(), 63)) + 1, ifd.Pos(kAtSoftware));
  // Predictor 1 means no differencing, which fits strips coded from plain row bytes.
  if (page.compression == 5) ifd.Add(317, kShort, 1, 1);
  if (!page.map.empty()) ifd.Add(320, kShort, static_cast<uint32_t>(page.map.size() * 3), v.map);
  std::sort(v.geo.begin(), v.geo.end(), [](const auto& a, const auto& b) { return a.first->tag < b.first->tag; });
  // The geo tags follow 320, so they need higher numbers to keep the order.
  for (const auto& [g, value] : v.geo) ifd.Add(g->tag, g->type, g->count, value);
}

// Writes one page at the end of file (a new file when it is empty).
int WritePage(RasterStream* file, const SaveRequest& req, int total) {
  RASTERDESC* d = req.desc;
  PageLayout page;
  page.bits = RasterBits(d);
  page.compression = CompressionOf(req.index);
  if (page.compression == 0) return RASTER_EVARIANT;
  const int bits = page.bits, compression = page.compression;
  // 1-bit pages take all the compressions, 16-bit pages none, and the other depths all but the fax
  // ones. The test comes before StartPage, so a refusal writes nothing.
  const bool supported = bits == 1 || ((bits == 4 || bits == 8 || bits == 24 || bits == 32) && compression != 2 &&
                                       compression != 4) || (bits == 16 && compression == 1);
  if (!supported) return RASTER_EVARIANT;
  int64_t at = 0;
  if (const int rc = StartPage(file, at)) return rc;
  page.width = RasterRegionWidth(d);
  page.height = RasterRegionHeight(d);
  page.rowBytes = (int64_t(bits) * page.width + 7) / 8;
  page.rowsPerStrip = page.height;
  // Larger pages are cut into strips of whole rows: 1000 by 800 pixels at 24 bits have 3000 bytes
  // a row, so 5 rows a strip and 160 strips. A row longer than the limit gets a strip of its own.
  if (page.rowBytes * page.height > kStripLimit)
    page.rowsPerStrip = static_cast<int>(std::max<int64_t>(1, kStripLimit / page.rowBytes));
  page.strips = (page.height + page.rowsPerStrip - 1) / page.rowsPerStrip;
  ChooseColours(d, req.flags, page);

  std::vector<int64_t> positions;
  if (const int rc = WriteStrips(file, req, page, at, positions)) return rc;
  TiffIfdBuilder ifd(static_cast<uint32_t>(at));
  DirectoryValues values = FillDirectoryData(ifd, req, page, positions);
  AddDirectoryEntries(ifd, req, total, page, values);
  if (!ifd.Write(file)) return RASTER_EWRITE;
  return 0;
}

int SaveInto(RasterFile& out, const char16_t* path, const SaveRequest& req) {
  int total = req.page >= 0 ? 1 : 0;
  bool appending = false;
  if (req.page >= 0) {
    RasterFile old;
    // If nothing can be opened for reading, the page goes into a new file with a total of 1.
    if (old.OpenRead(RasterPath(path))) {
      uint8_t order[2] = {0, 0};
      old.Read(order, 2);
      // Big-endian files are refused, because the new directory and the patches are written low
      // byte first.
      if (order[0] == 'M' && order[1] == 'M') return RASTER_EVARIANT;
      int rc = CopyFile(&old, &out);
      if (rc != 0) return rc;
      int count = 0;
      // This walk also checks the chain of directories before a page is added; an error in it ends
      // the save.
      rc = WalkPages(&out, false, 0, 0, &count);
      if (rc != 0) return rc;
      total = count + 1;
      appending = true;
    }
  }
  const int64_t before = out.Seek(0, RASTER_SEEK_END);
  int rc = WritePage(&out, req, total);
  if (rc != 0 || !appending) return rc;
  // The new directory's position: the first even offset at or after the old end.
  const uint32_t at = static_cast<uint32_t>(before + (before % 2));
  int count = 0;
  // The link is written last, when the directory it points to is already in place.
  return WalkPages(&out, true, at, total, &count);
}

}  // namespace

int SaveTiffDesc(const char16_t* path, RASTERDESC* desc, RasterProgress progress, int flags, int dpi, int page,
                 const CoordInfo* coord, int planeParams, const char16_t* /*citation*/, const char16_t* pageName,
                 const char* noData) {
  if (!desc) return RASTER_EBADDESC;
  SaveRequest req;
  req.desc = desc;
  req.flags = flags;
  req.index = flags & 0xFF;
  // The fax variants code 1-bit rows only, so for other depths the request falls back to index 0.
  if (req.index >= TIFF_INDEX_MH && req.index <= TIFF_INDEX_T6 && RasterBits(desc) != 1) req.index = 0;
  RasterProgressState report(progress);
  report.Begin(desc->lpHeader ? desc->lpHeader->biHeight : 0);
  req.progress = &report;
  req.dpi = dpi;
  req.page = page;
  GeoTiffCrsInfo crs;
  crs.FromCoordInfo(coord, RasterRegionWidth(desc), RasterRegionHeight(desc));
  crs.SetPlaneRectParams(planeParams);
  // A given page name replaces the description in crs before the name and the geo tags are made
  // from it.
  if (pageName && *pageName) crs.description = pageName;
  req.pageName = ToCodePage(crs.description.c_str());
  TiffGeoBuildTags(crs, RasterRegionWidth(desc), RasterRegionHeight(desc), &req.software, &req.geoTags);
  if (noData && *noData) {
    // GDAL's no-data value: ASCII with its closing NUL, after the GeoTIFF tags.
    const std::string text(noData);
    // The count includes the NUL, so the bytes must get it too. The text -9999 makes 6 bytes and
    // goes to the data area, while 0 makes 2 and stays in the entry.
    TiffGeoTag tag{42113, 2, static_cast<uint32_t>(text.size() + 1), std::vector<uint8_t>(text.begin(), text.end())};
    tag.bytes.push_back(0);
    req.geoTags.push_back(std::move(tag));
  }
  const int check = RasterCheckDescAnyDepth(desc);
  if (check != 0) return check;
  if (req.index > TIFF_INDEX_T6) return RASTER_EVARIANT;
  return RasterEncodeToFile(path, [&](RasterFile& file) { return SaveInto(file, path, req); });
}

int SaveTiffToFile(const char16_t* path, const BITMAPINFOHEADER* dib, RasterProgress progress, int flags, int dpi,
                   int page, const CoordInfo* coord, int planeParams, const char16_t* citation,
                   const char16_t* pageName, const char* noData) {
  RASTERDESC desc{};
  const int rc = RasterDescFromDib(dib, &desc);
  if (rc != 0) return rc;
  return SaveTiffDesc(path, &desc, progress, flags, dpi, page, coord, planeParams, citation, pageName, noData);
}

int SaveTiffToFileNoText(const char16_t* path, const BITMAPINFOHEADER* dib, RasterProgress progress, int flags,
                         int dpi, int page, const CoordInfo* coord, int planeParams) {
  // With no page name given, the page is named from the description crs already holds, if there is
  // one.
  return SaveTiffToFile(path, dib, progress, flags, dpi, page, coord, planeParams, nullptr, nullptr);
}
