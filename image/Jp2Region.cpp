#include "image/Jp2Region.h"

#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "image/RasterDesc.h"
#include "util/HxConf.h"
#include "util/HxOsPath.h"
#include "util/HxRoad.h"

namespace {

constexpr uint64_t kMaxOutputBytes = uint64_t{256} << 20;
// The largest decoded area (all components, 4 bytes a sample) a region may ask for.
constexpr uint64_t kMaxDecodeBytes = uint64_t{512} << 20;
// The largest tile it decodes whole (all components, 4 bytes a sample).
constexpr uint64_t kMaxTileDecodeBytes = uint64_t{1} << 30;
// The decoder visits every packet (layer, resolution, component, precinct)
// of the tiles it decodes, data or not, and a packet takes at least a byte
// of the codestream: a file stating far more packets than it has bytes
// (tens of thousands of layers over a few hundred bytes) is refused before
// the decoder spends minutes walking them.
constexpr uint64_t kPacketsFree = uint64_t{1} << 16;
constexpr uint64_t kPacketsPerByte = 64;
// A picture loaded whole decodes at most "KvtImageImpl" "MaxJp2WholeMB" of
// samples (all components, 4 bytes a sample); the default, 64 million
// samples, is a colour picture of 4,729 x 4,729. A larger one is read by windows.
constexpr int kDefaultMaxWholeDecodeMB = 256;

void Quiet(const char*, void*) {}

// The codec of the file's first bytes: the JP2 signature box or a bare codestream.
int CodecOf(int fd) {
  unsigned char head[12] = {};
  const ssize_t got = ::pread(fd, head, sizeof head, 0);
  const size_t n = got > 0 ? static_cast<size_t>(got) : 0;
  static const unsigned char kJp2[12] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
  if (n == 12 && std::memcmp(head, kJp2, 12) == 0) return OPJ_CODEC_JP2;
  if (n >= 4 && head[0] == 0xFF && head[1] == 0x4F && head[2] == 0xFF && head[3] == 0x51) return OPJ_CODEC_J2K;
  return -1;
}

// What the coding segments of a codestream state, over its main header and
// every tile part's header: the most layers and resolution levels any of
// them asks for, and per resolution level the smallest precinct (as powers
// of two) any of them gives; 15 where none does (the precinct is the level's
// whole extent).
struct PacketGrid {
  uint32_t layers = 1;
  uint32_t levels = 1;
  uint8_t ppx[33], ppy[33];
  PacketGrid() {
    std::memset(ppx, 15, sizeof ppx);
    std::memset(ppy, 15, sizeof ppy);
  }
};

class ByteReader {
 public:
  ByteReader(int fd, uint64_t size) : fd_(fd), size_(size) {}
  uint64_t Size() const { return size_; }
  bool Read(uint64_t at, void* out, size_t n) const {
    return at <= size_ && n <= size_ - at && ::pread(fd_, out, n, static_cast<off_t>(at)) == static_cast<ssize_t>(n);
  }
  bool U16(uint64_t at, uint32_t* v) const {
    unsigned char b[2];
    if (!Read(at, b, 2)) return false;
    *v = uint32_t(b[0]) << 8 | b[1];
    return true;
  }
  bool U32(uint64_t at, uint32_t* v) const {
    unsigned char b[4];
    if (!Read(at, b, 4)) return false;
    *v = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    return true;
  }

 private:
  int fd_;
  uint64_t size_;
};

// The start of the codestream: the file's start, or a JP2 file's "jp2c" box.
bool CodestreamStart(const ByteReader& in, uint64_t* start) {
  uint32_t head = 0;
  if (!in.U32(0, &head)) return false;
  if (head == 0xFF4FFF51u) return *start = 0, true;
  for (uint64_t at = 0; at + 8 <= in.Size();) {
    uint32_t length = 0, type = 0;
    if (!in.U32(at, &length) || !in.U32(at + 4, &type)) return false;
    uint64_t header = 8, size = length;
    if (length == 1) {
      uint32_t hi = 0, lo = 0;
      if (!in.U32(at + 8, &hi) || !in.U32(at + 12, &lo)) return false;
      header = 16, size = uint64_t(hi) << 32 | lo;
    } else if (length == 0) {
      size = in.Size() - at;
    }
    if (type == 0x6A703263u) return *start = at + header, true;  // "jp2c"
    if (size < header || size > in.Size() - at) return false;
    at += size;
  }
  return false;
}

// One COD or COC segment's coding (from its first byte after the length).
void AddCoding(const ByteReader& in, uint64_t at, uint32_t length, bool component, uint32_t components, PacketGrid* grid) {
  uint64_t p = at;
  unsigned char style = 0;
  if (component) p += components < 257 ? 1 : 2;
  if (!in.Read(p, &style, 1)) return;
  p += 1;
  if (!component) {
    uint32_t layers = 0;
    if (!in.U16(p + 1, &layers)) return;
    grid->layers = std::max(grid->layers, std::max<uint32_t>(layers, 1));
    p += 4;
  }
  unsigned char decompositions = 0;
  if (!in.Read(p, &decompositions, 1)) return;
  const uint32_t levels = std::min<uint32_t>(decompositions, 32) + 1;
  grid->levels = std::max(grid->levels, levels);
  p += 5;
  if (!(style & 1)) return;
  for (uint32_t r = 0; r < levels && p + r < at + length - 2; ++r) {
    unsigned char b = 0;
    if (!in.Read(p + r, &b, 1)) return;
    grid->ppx[r] = std::min<uint8_t>(grid->ppx[r], b & 0x0F);
    grid->ppy[r] = std::min<uint8_t>(grid->ppy[r], b >> 4);
  }
}

// The coding segments of the whole codestream, walked marker by marker and
// tile part by tile part (each tile part's length leads to the next).
bool ReadPacketGrid(const ByteReader& in, uint32_t components, PacketGrid* grid) {
  uint64_t at = 0;
  if (!CodestreamStart(in, &at)) return false;
  at += 2;  // SOC
  for (uint64_t tilePart = 0; at + 2 <= in.Size();) {
    uint32_t marker = 0;
    if (!in.U16(at, &marker)) return false;
    if (marker == 0xFFD9) return true;  // EOC
    if (marker == 0xFF93) {             // SOD: the tile part's data up to its end
      if (tilePart == 0) return true;
      at = tilePart;
      tilePart = 0;
      continue;
    }
    uint32_t length = 0;
    if ((marker & 0xFF00) != 0xFF00 || !in.U16(at + 2, &length) || length < 2) return false;
    if (marker == 0xFF90) {  // SOT: the tile part's length from its first byte
      uint32_t part = 0;
      if (!in.U32(at + 6, &part)) return false;
      tilePart = part == 0 ? in.Size() : at + part;
      if (tilePart <= at) return false;
    } else if (marker == 0xFF52 || marker == 0xFF53) {
      AddCoding(in, at + 4, length, marker == 0xFF53, components, grid);
    }
    at += 2 + uint64_t(length);
  }
  return true;
}

// An open decoder with the file's header read.
struct Decoder {
  int fd = -1;
  opj_stream_t* stream = nullptr;
  opj_codec_t* codec = nullptr;
  opj_image_t* image = nullptr;
  uint64_t bytes = 0;

  bool Open(const char16_t* path) {
    // Opened once (a road name beneath its folder, never through a link
    // planted there); the codec reads the open file by its descriptor's name.
    const std::string narrow = HxOsPath(path);
    fd = narrow.empty() ? -1 : HxRoadOpenName(narrow, O_RDONLY | O_NOCTTY | O_NONBLOCK);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    bytes = static_cast<uint64_t>(st.st_size);
    const int kind = CodecOf(fd);
    if (kind < 0) return false;
    stream = opj_stream_create_default_file_stream(HxRoadFdPath(fd).c_str(), OPJ_TRUE);
    if (!stream) return false;
    codec = opj_create_decompress(static_cast<OPJ_CODEC_FORMAT>(kind));
    if (!codec) return false;
    opj_set_info_handler(codec, Quiet, nullptr);
    opj_set_warning_handler(codec, Quiet, nullptr);
    opj_set_error_handler(codec, Quiet, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(codec, &parameters)) return false;
    return opj_read_header(stream, codec, &image) && image && image->numcomps > 0 && image->x1 > image->x0 &&
           image->y1 > image->y0;
  }
  ~Decoder() {
    if (image) opj_image_destroy(image);
    if (codec) opj_destroy_codec(codec);
    if (stream) opj_stream_destroy(stream);
    if (fd >= 0) ::close(fd);
  }
};

// The number of resolution levels of the codestream's first component.
int ResolutionCount(opj_codec_t* codec) {
  opj_codestream_info_v2_t* info = opj_get_cstr_info(codec);
  if (!info) return 1;
  int n = 1;
  if (info->m_default_tile_info.tccp_info) n = static_cast<int>(info->m_default_tile_info.tccp_info[0].numresolutions);
  opj_destroy_cstr_info(&info);
  return std::max(1, n);
}

uint8_t Sample(const opj_image_comp_t& c, size_t i) {
  int v = c.data[i];
  if (c.sgnd) v += 1 << (c.prec - 1);
  if (c.prec > 8) v >>= (c.prec - 8);
  else if (c.prec < 8) v <<= (8 - c.prec);
  return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

}  // namespace

int Jp2ImageSize(const char16_t* path, int* width, int* height) {
  Decoder d;
  if (!path || !d.Open(path)) return 0;
  *width = static_cast<int>(d.image->x1 - d.image->x0);
  *height = static_cast<int>(d.image->y1 - d.image->y0);
  return 1;
}

namespace {

uint64_t Times(uint64_t a, uint64_t b) {
  uint64_t out = 0;
  return __builtin_mul_overflow(a, b, &out) ? UINT64_MAX : out;
}

uint64_t Plus(uint64_t a, uint64_t b) {
  uint64_t out = 0;
  return __builtin_add_overflow(a, b, &out) ? UINT64_MAX : out;
}

// The packets the decoder walks for a window, at most: those of every tile
// the window meets, each tile counted at its full (padded) extent with the
// most layers and levels and the smallest precincts the codestream states.
uint64_t PacketsOfArea(const PacketGrid& grid, const opj_codestream_info_v2_t& info, const opj_image_t& image,
                       const RECT& rect, uint64_t tileW, uint64_t tileH) {
  const uint32_t levels = std::clamp<uint32_t>(grid.levels, 1, 33);
  uint64_t perTile = 0;
  for (uint32_t r = 0; r < levels; ++r) {
    const uint32_t shift = levels - 1 - r;
    const uint64_t w = (tileW + (uint64_t{1} << shift) - 1) >> shift, h = (tileH + (uint64_t{1} << shift) - 1) >> shift;
    // One more precinct each way for a grid that does not start at the tile's corner.
    perTile = Plus(perTile, Times((w >> grid.ppx[r]) + 2, (h >> grid.ppy[r]) + 2));
  }
  perTile = Times(perTile, Times(grid.layers, std::max<uint64_t>(info.nbcomps, 1)));
  // The tiles the window meets, on the grid of the tile origin.
  const auto span = [](uint64_t from, uint64_t to, uint64_t origin, uint64_t size, uint64_t count) {
    if (size == 0) return std::max<uint64_t>(count, 1);
    const uint64_t first = from > origin ? (from - origin) / size : 0, last = to > origin ? (to - origin) / size : 0;
    return std::min<uint64_t>(last - std::min(first, last) + 1, std::max<uint64_t>(count, 1));
  };
  const uint64_t across = span(uint64_t(image.x0) + rect.left, uint64_t(image.x0) + rect.right, info.tx0, info.tdx, info.tw);
  const uint64_t down = span(uint64_t(image.y0) + rect.top, uint64_t(image.y0) + rect.bottom, info.ty0, info.tdy, info.th);
  return Times(perTile, Times(across, down));
}

// The window of an open decoder, its samples within `decodeCap` bytes.
BITMAPINFOHEADER* DecodeRegion(Decoder& d, RECT* rect, double factor, uint64_t decodeCap) {
  opj_image_t* image = d.image;
  const int W = static_cast<int>(image->x1 - image->x0), H = static_cast<int>(image->y1 - image->y0);
  rect->left = std::max<LONG>(rect->left, 0), rect->top = std::max<LONG>(rect->top, 0);
  rect->right = std::min<LONG>(rect->right, W - 1), rect->bottom = std::min<LONG>(rect->bottom, H - 1);
  if (rect->left > rect->right || rect->top > rect->bottom) return nullptr;
  // The reduction: the largest k with 2^-k not below the factor, within the codestream's levels.
  int reduce = 0;
  if (factor > 0 && factor < 1) reduce = static_cast<int>(std::floor(std::log2(1.0 / factor) + 1e-9));
  reduce = std::clamp(reduce, 0, ResolutionCount(d.codec) - 1);
  if (reduce && !opj_set_decoded_resolution_factor(d.codec, static_cast<OPJ_UINT32>(reduce))) return nullptr;
  // The decoder holds every component of the area as 32-bit samples: an area
  // whose samples alone pass the cap is refused before it allocates them.
  const uint64_t areaW = ((uint64_t(rect->right - rect->left) + 1) >> reduce) + 1;
  const uint64_t areaH = ((uint64_t(rect->bottom - rect->top) + 1) >> reduce) + 1;
  if (areaW * areaH * image->numcomps * 4 > decodeCap) return nullptr;
  // It also decodes whole tiles, and keeps a tile's samples in whole code
  // blocks: a tile whose samples so counted pass the cap is refused too. A
  // tile size of 0 (which a codestream may state) or past the image stands
  // for the image's own extent; a tile a few samples wide and millions high
  // costs a whole code block's width in every row.
  if (opj_codestream_info_v2_t* info = opj_get_cstr_info(d.codec)) {
    const opj_tccp_info_t* coding = info->m_default_tile_info.tccp_info;
    const auto padded = [](uint32_t size, int image, uint32_t blockLog2) {
      const uint64_t extent = size == 0 || size > uint32_t(image) ? uint64_t(image) : uint64_t(size);
      const uint64_t block = uint64_t{1} << std::min<uint32_t>(blockLog2, 15);
      return (extent + block - 1) / block * block;
    };
    const uint64_t tileW = padded(info->tdx, W, coding ? coding->cblkw : 0);
    const uint64_t tileH = padded(info->tdy, H, coding ? coding->cblkh : 0);
    const uint64_t comps = std::max<uint32_t>(info->nbcomps, 1);
    const uint64_t tile = tileW * tileH * comps * 4;
    PacketGrid grid;
    const bool stated = ReadPacketGrid(ByteReader(d.fd, d.bytes), image->numcomps, &grid);
    const uint64_t packets = PacketsOfArea(grid, *info, *image, *rect, tileW, tileH);
    opj_destroy_cstr_info(&info);
    if (tile > kMaxTileDecodeBytes || !stated) return nullptr;
    if (packets > std::max(kPacketsFree, Times(d.bytes, kPacketsPerByte))) return nullptr;
  }
  if (!opj_set_decode_area(d.codec, image, static_cast<OPJ_INT32>(image->x0 + rect->left),
                           static_cast<OPJ_INT32>(image->y0 + rect->top), static_cast<OPJ_INT32>(image->x0 + rect->right + 1),
                           static_cast<OPJ_INT32>(image->y0 + rect->bottom + 1)))
    return nullptr;
  if (!opj_decode(d.codec, d.stream, image) || !opj_end_decompress(d.codec, d.stream)) return nullptr;
  const opj_image_comp_t& first = image->comps[0];
  const int w = static_cast<int>(first.w), h = static_cast<int>(first.h);
  if (w <= 0 || h <= 0 || !first.data) return nullptr;
  const bool colour = image->numcomps >= 3;
  for (OPJ_UINT32 k = 0; k < (colour ? 3u : 1u); ++k)
    if (!image->comps[k].data || image->comps[k].w != first.w || image->comps[k].h != first.h) return nullptr;
  const int bits = colour ? 24 : 8;
  const int colours = colour ? 0 : 256;
  const uint32_t row = DibRowBytes(static_cast<uint64_t>(w) * bits);
  const uint64_t total = 40 + 4 * uint64_t(colours) + uint64_t(row) * h;
  if (total > kMaxOutputBytes) return nullptr;
  auto* dib = static_cast<BITMAPINFOHEADER*>(std::calloc(1, static_cast<size_t>(total)));
  if (!dib) return nullptr;
  DibInitHeader(dib, w, h, bits, static_cast<uint32_t>(colours));
  auto* palette = reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(dib) + 40);
  for (int i = 0; i < colours; ++i) palette[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
  BYTE* pixels = reinterpret_cast<BYTE*>(palette) + 4 * colours;
  for (int y = 0; y < h; ++y) {
    BYTE* out = pixels + size_t(row) * (h - 1 - y);
    for (int x = 0; x < w; ++x) {
      const size_t i = size_t(y) * w + x;
      if (colour) {
        out[3 * x] = Sample(image->comps[2], i);
        out[3 * x + 1] = Sample(image->comps[1], i);
        out[3 * x + 2] = Sample(image->comps[0], i);
      } else {
        out[x] = Sample(first, i);
      }
    }
  }
  return dib;
}

}  // namespace

BITMAPINFOHEADER* LoadJp2Region(const char16_t* path, RECT* rect, double factor) {
  if (!path || !rect) return nullptr;
  Decoder d;
  if (!d.Open(path)) return nullptr;
  return DecodeRegion(d, rect, factor, kMaxDecodeBytes);
}

BITMAPINFOHEADER* LoadJp2Whole(const char16_t* path) {
  if (!path) return nullptr;
  Decoder d;
  if (!d.Open(path)) return nullptr;
  RECT all{0, 0, INT32_MAX, INT32_MAX};
  const int mb = std::clamp(HxConfGetInt(u"KvtImageImpl", u"MaxJp2WholeMB", kDefaultMaxWholeDecodeMB), 1, 1024);
  return DecodeRegion(d, &all, 1.0, uint64_t(mb) << 20);
}
