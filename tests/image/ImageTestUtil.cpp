/*
 * Builds pictures with repeatable pixels, moves files in and out of memory, and reads or writes
 * PNG and zlib data through libpng, zlib and GDAL, so that tests can hold a codec's output against
 * an independent reader. Pixels are compared in one common form, RGBA bytes with the top row
 * first, which the libpng and GDAL readers fill and which DIB rows are converted to. DIB pixels
 * store blue first, so code crossing between the two forms swaps red and blue. Most readers report
 * failure through an empty, null or false result, which callers have to check before using the
 * pixels.
 */
#include "ImageTestUtil.h"

#include "image/RasterIo.h"
#include "platform/win/WinGlobal.h"
#include "../coord/ToolRunner.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>

namespace imgtest {

// When creation fails the constructor throws, so the destructor does not run and RasterFreeImage
// is not called on the descriptor.
Image::Image(int w, int h, int bits) {
  if (RasterCreateImage(&d, w, h, bits) != 0) throw std::runtime_error("RasterCreateImage failed");
}

void FillPattern24(Image& img, uint32_t seed) {
  const int w = img.d.lpHeader->biWidth, h = img.d.lpHeader->biHeight;
  uint32_t s = seed;
  for (int y = 0; y < h; ++y) {
    BYTE* r = img.Row(y);
    for (int x = 0; x < w; ++x) {
      // Unsigned arithmetic wraps modulo 2^32, so the sequence depends only on the seed and the
      // pixel order: equal sizes and seeds give equal pictures.
      s = s * 1664525u + 1013904223u;
      // Cells of 7 x 5 pixels whose column and row numbers add up to a multiple of 9 form diagonal
      // bands with hard edges. At y = 0 these are x = 0 to 6, then x = 63 to 69.
      const bool road = (x / 7 + y / 5) % 9 == 0;
      // The divisor is at least 1, so a picture one pixel wide does not divide by zero; otherwise
      // the ramp runs from 0 at the left to 255 at the right edge.
      r[3 * x] = road ? 40 : static_cast<BYTE>(x * 255 / std::max(1, w - 1));
      r[3 * x + 1] = road ? 40 : static_cast<BYTE>(y * 255 / std::max(1, h - 1));
      // The noise is two bits of the generator's top byte, so it changes this channel only in its
      // lowest two bits. The bands do not flatten this channel.
      r[3 * x + 2] = static_cast<BYTE>((x * y) & 0xFF) ^ static_cast<BYTE>((s >> 24) & 3);
    }
  }
}

void FillPattern8(Image& img, uint32_t seed) {
  const int w = img.d.lpHeader->biWidth, h = img.d.lpHeader->biHeight;
  uint32_t s = seed;
  for (int y = 0; y < h; ++y) {
    BYTE* r = img.Row(y);
    for (int x = 0; x < w; ++x) {
      s = s * 1664525u + 1013904223u;
      // Writes palette indices only and leaves the palette alone. The slope is one step per four
      // pixels across, and the cast wraps past 255: x = 1020, y = 0 gives 255, or 0 when the noise
      // bit is set.
      r[x] = static_cast<BYTE>((x + 3 * y) / 4 + ((s >> 28) & 1));
    }
  }
}

std::filesystem::path TempDir() {
  const char* env = std::getenv("KVT_TEST_TMP");
  std::filesystem::path base = env ? env : std::filesystem::temp_directory_path();
  base /= "image";
  std::filesystem::create_directories(base);
  return base;
}

// One folder per process, the name as given: digits of a process ID in the
// file name could read as a map sheet number and give the picture a frame.
std::u16string TempPath(const std::string& name) {
  const std::filesystem::path folder = TempDir() / ("proc" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  return (folder / name).u16string();
}

std::filesystem::path ToPath(const std::u16string& p) { return std::filesystem::path(p); }

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> ReadFixture(const std::string& name) {
  const char* root = std::getenv("KVT_TEST_DATA");
  // An unset or empty variable falls back to the working directory.
  return ReadFileBytes(std::filesystem::path(root && *root ? root : ".") / "image" / name);
}

void WriteFileBytes(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool ZlibInflateWhole(const std::vector<uint8_t>& stream, int windowBits, std::vector<uint8_t>* out) {
  z_stream z{};
  if (inflateInit2(&z, windowBits) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  out->clear();
  std::vector<uint8_t> buffer(size_t(1) << 16);
  int rc = Z_OK;
  // Z_OK means that inflate made progress and may have more to give. A truncated stream ends the
  // loop with Z_BUF_ERROR once the input is used up, so it cannot loop forever.
  while (rc == Z_OK) {
    z.next_out = buffer.data();
    z.avail_out = static_cast<uInt>(buffer.size());
    rc = inflate(&z, Z_NO_FLUSH);
    // Only the filled front of the buffer is kept: after 100 bytes of output avail_out is 65436,
    // and 100 bytes are appended.
    out->insert(out->end(), buffer.begin(), buffer.end() - z.avail_out);
  }
  // Input left over after the end marker makes the result false, though *out then holds the
  // decoded bytes.
  const bool whole = rc == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  return whole;
}

bool LibpngDecodeRgba(const std::vector<uint8_t>& png, int* w, int* h, std::vector<uint8_t>* rgba) {
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return false;
  // The format is set after the header is read, because that call stores the file's own format
  // here; PNG_IMAGE_SIZE below depends on it.
  image.format = PNG_FORMAT_RGBA;
  rgba->assign(PNG_IMAGE_SIZE(image), 0);
  // A row stride of 0 means tightly packed rows, top row first. The size outputs are written only
  // once this succeeds.
  if (!png_image_finish_read(&image, nullptr, rgba->data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  *w = static_cast<int>(image.width);
  *h = static_cast<int>(image.height);
  return true;
}

namespace {
void AppendBytes(png_structp p, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
  out->insert(out->end(), data, data + n);
}
// libpng needs a callback here: given null it would use its default flush, which takes the io
// pointer for a FILE.
void NoFlush(png_structp) {}
}  // namespace

std::vector<uint8_t> LibpngEncode(int w, int h, int colourType, int depth, bool interlace,
                                  const std::vector<std::vector<uint8_t>>& rows, const std::vector<uint8_t>& plte,
                                  const std::vector<uint8_t>& trns, int filters) {
  std::vector<uint8_t> out;
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  // libpng reports errors by jumping back to this point, so a refused header or palette ends as an
  // empty result.
  if (setjmp(png_jmpbuf(p))) {
    png_destroy_write_struct(&p, &info);
    return {};
  }
  png_set_write_fn(p, &out, AppendBytes, NoFlush);
  png_set_IHDR(p, info, w, h, depth, colourType, interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!plte.empty()) {
    std::vector<png_color> colours(plte.size() / 3);
    for (size_t i = 0; i < colours.size(); ++i) colours[i] = {plte[3 * i], plte[3 * i + 1], plte[3 * i + 2]};
    png_set_PLTE(p, info, colours.data(), static_cast<int>(colours.size()));
  }
  // For a palette picture trns holds one alpha per entry. Otherwise it holds big-endian 16-bit
  // samples, 2 bytes for grey or 6 for red, green and blue: 01 02 is grey 258.
  if (!trns.empty()) {
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
      png_set_tRNS(p, info, trns.data(), static_cast<int>(trns.size()), nullptr);
    } else {
      png_color_16 c{};
      c.gray = static_cast<png_uint_16>((trns[0] << 8) | trns[1]);
      if (trns.size() >= 6) {
        c.red = static_cast<png_uint_16>((trns[0] << 8) | trns[1]);
        c.green = static_cast<png_uint_16>((trns[2] << 8) | trns[3]);
        c.blue = static_cast<png_uint_16>((trns[4] << 8) | trns[5]);
      }
      png_set_tRNS(p, info, nullptr, 0, &c);
    }
  }
  png_set_filter(p, 0, filters);
  png_write_info(p, info);
  std::vector<png_bytep> ptrs(h);
  for (int y = 0; y < h; ++y) ptrs[y] = const_cast<png_bytep>(rows[y].data());
  // Takes all rows at once and runs the Adam7 passes itself, so interlaced and plain pictures
  // share this path. There must be at least h rows.
  png_write_image(p, ptrs.data());
  png_write_end(p, info);
  png_destroy_write_struct(&p, &info);
  return out;
}

// Takes ownership: the bytes are copied out before the block is freed, and the caller must not use
// the block again. Null gives an empty vector.
std::vector<uint8_t> TakeBlock(void* block) {
  std::vector<uint8_t> v;
  if (!block) return v;
  const auto* b = static_cast<const uint8_t*>(GlobalLock(block));
  v.assign(b, b + RasterGlobalSize(block));
  GlobalUnlock(block);
  RasterGlobalFree(block);
  return v;
}

static uint32_t Be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

std::vector<Chunk> PngChunks(const std::vector<uint8_t>& png) {
  std::vector<Chunk> out;
  size_t pos = 8;
  // A chunk has 12 bytes besides its data: length, type and CRC. An IHDR of 13 data bytes at
  // position 8 puts the next chunk at 33. The signature and the CRCs are skipped unchecked.
  while (pos + 12 <= png.size()) {
    const uint32_t len = Be32(&png[pos]);
    // A length running past the end stops the walk, and the chunks found before it are still
    // returned.
    if (pos + 12 + len > png.size()) break;
    Chunk c;
    c.type.assign(reinterpret_cast<const char*>(&png[pos + 4]), 4);
    c.data.assign(png.begin() + pos + 8, png.begin() + pos + 8 + len);
    out.push_back(std::move(c));
    pos += 12 + len;
  }
  return out;
}

std::vector<uint8_t> PngFilterBytes(const std::vector<uint8_t>& png, int rowBytes, int rows) {
  std::vector<uint8_t> z;
  for (const Chunk& c : PngChunks(png))
    if (c.type == "IDAT") z.insert(z.end(), c.data.begin(), c.data.end());
  std::vector<uint8_t> raw(static_cast<size_t>(rowBytes + 1) * rows);
  uLongf n = raw.size();
  // The IDATs are joined first because they are slices of one zlib stream. The buffer fits exactly
  // the stated rows, so a longer stream fails and gives an empty result.
  if (uncompress(raw.data(), &n, z.data(), z.size()) != Z_OK) return {};
  std::vector<uint8_t> filters;
  // Each row is its filter byte and then rowBytes of data: with rowBytes = 30, the filter of row 2
  // is at byte 62.
  for (int r = 0; r < rows; ++r) filters.push_back(raw[static_cast<size_t>(r) * (rowBytes + 1)]);
  return filters;
}

std::vector<uint8_t> DibRgba(const Image& img) {
  const int w = img.Dib()->biWidth, h = img.Dib()->biHeight, bits = img.Dib()->biBitCount;
  std::vector<uint8_t> rgba;
  rgba.reserve(size_t(4) * w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const BYTE* row = img.Row(y);
      if (bits >= 24) {
        const BYTE* p = row + (bits / 8) * x;
        rgba.insert(rgba.end(), {p[2], p[1], p[0], bits == 32 ? p[3] : BYTE(255)});
        continue;
      }
      // The leftmost pixel sits in the highest bits. At 4 bits x = 3 is the low half of byte 1; at
      // 1 bit x = 10 is bit 5 of byte 1.
      const int index = bits == 8 ? row[x] : bits == 4 ? (row[x / 2] >> (x % 2 ? 0 : 4)) & 15 : (row[x / 8] >> (7 - x % 8)) & 1;
      const RGBQUAD& c = img.d.lpPalette[index];
      rgba.insert(rgba.end(), {c.rgbRed, c.rgbGreen, c.rgbBlue, 255});
    }
  return rgba;
}

std::unique_ptr<Image> FixturePicture(const std::string& name) {
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
  if (!imgtest::LibpngDecodeRgba(imgtest::ReadFixture(name), &w, &h, &rgba)) return nullptr;
  auto img = std::make_unique<Image>(w, h, 24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The alpha is dropped, not blended, so a transparent pixel keeps its stored colour.
      const uint8_t* q = &rgba[4 * (size_t(y) * w + x)];
      BYTE* p = img->Row(y) + 3 * x;
      p[0] = q[2], p[1] = q[1], p[2] = q[0];
    }
  return img;
}

std::vector<uint8_t> PlainRows(const Image& img) {
  const int w = img.Dib()->biWidth, h = img.Dib()->biHeight, bits = img.Dib()->biBitCount;
  // Leaves out the DIB's row padding: a 24-bit row 3 pixels wide takes 9 bytes here, plus the
  // filter byte, against 12 in the DIB.
  const size_t rowBytes = static_cast<size_t>(w) * (bits / 8);
  std::vector<uint8_t> rows((rowBytes + 1) * static_cast<size_t>(h));
  uint8_t* out = rows.data();
  for (int y = 0; y < h; ++y) {
    *out++ = 0;
    const BYTE* row = img.Row(y);
    if (bits == 8) {
      std::memcpy(out, row, rowBytes);
    } else {
      for (size_t i = 0; i < rowBytes; i += 3) out[i] = row[i + 2], out[i + 1] = row[i + 1], out[i + 2] = row[i];
    }
    out += rowBytes;
  }
  return rows;
}

std::unique_ptr<Image> MixedPicture(int w, int h, int bits, uint32_t seed) {
  std::mt19937 rng(seed);
  auto img = std::make_unique<Image>(w, h, bits);
  const int rowBytes = (w * bits + 7) / 8;
  // Two percentages drawn once for the picture; copies of the row above get the rest. With noise
  // 30 and runs 50, kinds 0 to 29 are noise, 30 to 79 runs and 80 to 99 copies. A sum of 100 or
  // more leaves no copies.
  const unsigned noise = rng() % 100, runs = rng() % 100;
  BYTE value = 0;
  for (int y = 0; y < h; ++y) {
    BYTE* row = img->Row(y);
    for (int x = 0; x < rowBytes;) {
      const unsigned kind = rng() % 100;
      const int n = std::min<int>(rowBytes - x, 1 + static_cast<int>(rng() % 300));
      if (kind < noise) {
        for (int i = 0; i < n; ++i) row[x + i] = static_cast<BYTE>(rng());
      } else if (kind < noise + runs || y == 0) {
        value = static_cast<BYTE>(rng());
        std::memset(row + x, value, static_cast<size_t>(n));
      } else {
        std::memcpy(row + x, img->Row(y - 1) + x, static_cast<size_t>(n));
      }
      x += n;
    }
  }
  if (bits == 8) RasterSetGreyPalette(&img->d);
  return img;
}

}  // namespace imgtest

std::string imgtest::GdalReadRgba(const std::filesystem::path& file, int* w, int* h, std::vector<uint8_t>* rgba) {
  std::filesystem::path png = file;
  // The suffix is added to the whole name, so a.bmp gives a.bmp.gdal.png and the input is not
  // overwritten.
  png += ".gdal.png";
  bool ok = false;
  const std::string msg = RunTool({"gdal_translate", "-q", "-of", "PNG", file.string(), png.string()}, "", ok, true);
  if (!ok) return "gdal_translate: " + msg;
  if (!LibpngDecodeRgba(ReadFileBytes(png), w, h, rgba)) return "libpng refused GDAL's PNG";
  return "";
}
