// Bounded random mutations of valid files through every decoder: whatever the
// bytes, a decoder returns a code without crashing, hanging or reading outside
// its source (the sanitizers watch).
#include "ImageTestUtil.h"
#include "image/BmpCodec.h"
#include "image/GifCodec.h"
#include "image/PcxCodec.h"
#include "image/PngCodec.h"
#include "image/RasterIo.h"
#include "image/TgaCodec.h"
#include "image/TiffLzw.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using imgtest::Image;

namespace {

// Mutations tried per seed file; the bound keeps the run time limited.
constexpr int kRounds = 150;

// Works on its own copy, so each round starts from the valid file and damage does not pile up. The
// generator comes by reference, which makes the rounds differ.
std::vector<uint8_t> Mutate(std::vector<uint8_t> v, std::mt19937& rng) {
  const int kind = static_cast<int>(rng() % 4);
  if (v.empty()) return v;
  switch (kind) {
    case 0:  // flip a few bytes
      // The XOR value is 1..255 and never 0, so a single flip always changes its byte.
      for (int i = 0, n = 1 + static_cast<int>(rng() % 4); i < n; ++i) v[rng() % v.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
      break;
    case 1:  // cut the file
      // The new length is 0..size - 1: at least one byte goes, and the result may be empty.
      v.resize(rng() % v.size());
      break;
    case 2:  // set a byte to an extreme
      v[rng() % v.size()] = (rng() & 1) ? 0xFF : 0x00;
      break;
    default:  // insert junk
      // Inserts 1 to 16 copies of one byte, which shifts everything behind them and so puts stored
      // offsets and lengths out of step.
      v.insert(v.begin() + static_cast<long>(rng() % v.size()), static_cast<size_t>(1 + rng() % 16), static_cast<uint8_t>(rng()));
      break;
  }
  return v;
}

// The fixed generator seed makes a failure repeatable. The function returns void because ASSERT
// needs that, and a failed ASSERT leaves only this helper, not the calling test.
void MutateAndDecode(const std::vector<uint8_t>& seed, const std::function<int(const std::vector<uint8_t>&)>& decode) {
  std::mt19937 rng(1234);
  // If the seed itself were refused, the mutations might exercise nothing beyond the first header
  // check.
  ASSERT_EQ(decode(seed), 0) << "the unmutated file decodes";
  for (int i = 0; i < kRounds; ++i) {
    const int rc = decode(Mutate(seed, rng));
    // A mutated file may still decode, so 0 is as good as a negative code; a positive one is not.
    ASSERT_LE(rc, 0);
  }
}

// For the decoders that are called with a path here: writes the bytes to a temporary file and
// loads that.
int ViaFile(const std::vector<uint8_t>& bytes, const char* name, const std::function<int(const char16_t*)>& load) {
  const std::u16string path = imgtest::TempPath(name);
  imgtest::WriteFileBytes(imgtest::ToPath(path), bytes);
  return load(path.c_str());
}

}  // namespace

TEST(DecoderMutation, Png) {
  Image img(23, 17, 24);
  imgtest::FillPattern24(img);
  for (int option : {2, 3}) {
    std::vector<uint8_t> png;
    ASSERT_EQ(SavePngToBytes(png, img.Dib(), option, 0x80000010u, nullptr), 0);
    MutateAndDecode(png, [](const std::vector<uint8_t>& b) {
      // The descriptor is not initialised here and is freed whatever the result, so the loader has
      // to leave it in a freeable state on failure as well. The other lambdas in this file rely on
      // the same rule.
      RASTERDESC d;
      uint32_t t;
      const int rc = LoadPngFromMemory(b.data(), b.size(), &d, &t, nullptr);
      RasterFreeImage(&d);
      return rc;
    });
  }
}

TEST(DecoderMutation, Bmp) {
  // Seeds both a plain and an RLE file, so the mutations reach the row copying as well as the run
  // decoder.
  for (int rle : {0, 1}) {
    Image img(19, 11, 8);
    imgtest::FillPattern8(img);
    void* block = nullptr;
    ASSERT_EQ(SaveBmpMemory(&block, &img.d, rle), 0);
    MutateAndDecode(imgtest::TakeBlock(block), [](const std::vector<uint8_t>& b) {
      RASTERDESC d;
      const int rc = LoadBmpMemory(b.data(), b.size(), &d);
      RasterFreeImage(&d);
      return rc;
    });
  }
}

TEST(DecoderMutation, Gif) {
  Image img(29, 13, 8);
  imgtest::FillPattern8(img);
  const std::u16string path = imgtest::TempPath("seed.gif");
  ASSERT_EQ(SaveGifToFile(path.c_str(), img.Dib(), nullptr, GIF_INTERLACE, 0), 0);
  MutateAndDecode(imgtest::ReadFileBytes(imgtest::ToPath(path)), [](const std::vector<uint8_t>& b) {
    return ViaFile(b, "m.gif", [](const char16_t* p) {
      RASTERDESC d;
      COLORREF t;
      const int rc = LoadGifFromFile(p, &d, nullptr, &t);
      RasterFreeImage(&d);
      return rc;
    });
  });
}

TEST(DecoderMutation, PcxAndTga) {
  Image pal(21, 9, 8);
  imgtest::FillPattern8(pal);
  const std::u16string pcx = imgtest::TempPath("seed.pcx");
  ASSERT_EQ(SavePcxToFile(pcx.c_str(), pal.Dib(), nullptr, nullptr), 0);
  MutateAndDecode(imgtest::ReadFileBytes(imgtest::ToPath(pcx)), [](const std::vector<uint8_t>& b) {
    return ViaFile(b, "m.pcx", [](const char16_t* p) {
      RASTERDESC d;
      const int rc = LoadPcxFromFile(p, &d, nullptr, nullptr);
      RasterFreeImage(&d);
      return rc;
    });
  });
  Image rgb(21, 9, 24);
  imgtest::FillPattern24(rgb);
  const std::u16string tga = imgtest::TempPath("seed.tga");
  ASSERT_EQ(SaveTgaToFile(tga.c_str(), rgb.Dib(), nullptr, 1), 0);
  MutateAndDecode(imgtest::ReadFileBytes(imgtest::ToPath(tga)), [](const std::vector<uint8_t>& b) {
    return ViaFile(b, "m.tga", [](const char16_t* p) {
      RASTERDESC d;
      const int rc = LoadTgaFromFile(p, &d, nullptr);
      RasterFreeImage(&d);
      return rc;
    });
  });
}

TEST(DecoderMutation, TiffLzwStrips) {
  std::vector<uint8_t> data(4000);
  // The values repeat every 13 bytes, so the encoder has repeated strings to turn into codes.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>((i * 7) % 13);
  MutateAndDecode(LzwEncodeBytes(data.data(), data.size()), [](const std::vector<uint8_t>& b) {
    std::vector<uint8_t> out;
    // 4000 is the decoded length of the seed and is passed for damaged strips too, whatever length
    // their codes would produce.
    return LzwDecodeBytes(b.data(), b.size(), &out, 4000);
  });
}
