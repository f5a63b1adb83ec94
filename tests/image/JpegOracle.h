// libjpeg as the oracle of the JPEG codec tests: writes test streams from
// synthetic samples and decodes streams to raw component samples (islow IDCT,
// plain replication upsampling, no colour conversion).
#pragma once

#include <cstdint>
#include <vector>

namespace jpegtest {

enum class Space { Grey, YCbCr, Rgb, Cmyk, Ycck };

struct EncodeOptions {
  Space space = Space::YCbCr;
  int h = 2, v = 2;          // sampling of the first component
  int quality = 75;
  bool progressive = false;
  bool optimize = false;
  int restart = 0;           // MCUs
  bool separateScans = false;  // sequential, one scan per component
  bool adobe = true;         // Adobe marker for Rgb/Cmyk/Ycck
  int densityUnit = 0, densityX = 1, densityY = 1;
};

// samples: width x height pixels of 1, 3 or 4 interleaved channels (R G B / C M Y K).
std::vector<uint8_t> Encode(const std::vector<uint8_t>& samples, int w, int h, const EncodeOptions& o);
// Interleaved component samples as stored (no colour conversion); false when libjpeg refuses.
bool DecodeRaw(const std::vector<uint8_t>& jpg, int* w, int* h, int* comps, std::vector<uint8_t>* out);
// libjpeg's own RGB output (fancy upsampling off) of a YCbCr stream.
bool DecodeRgb(const std::vector<uint8_t>& jpg, std::vector<uint8_t>* out);
// Quantisation tables (natural order) after reading the header.
bool ReadQuantTables(const std::vector<uint8_t>& jpg, std::vector<std::vector<uint16_t>>* tables);
// libjpeg's table for a quality (natural order): 0 luminance, 1 chrominance.
std::vector<uint16_t> QualityTable(int quality, int which);
// Quantised coefficients of every component, block rows of natural-order blocks.
bool ReadCoefficients(const std::vector<uint8_t>& jpg, std::vector<std::vector<int16_t>>* comps,
                      std::vector<int>* blocksWide, std::vector<int>* blocksHigh);

// Deterministic samples with gradients, edges and noise.
std::vector<uint8_t> Pattern(int w, int h, int channels, uint32_t seed = 7);

}  // namespace jpegtest
