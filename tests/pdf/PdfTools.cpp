/*
 * Runs outside PDF tools for the tests and brings rendered pages and in-memory images into one
 * layout, three bytes per pixel in RGB order with the top row first, so the two can be compared
 * byte by byte. Tool calls go through one wrapper that reports plain success or failure. Render
 * and FromImage produce the pixels and MaxDifference judges them.
 */
#include "PdfTools.h"

#include "../coord/ToolRunner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace pdftest {

// Collapses the outcome to 0 or 1, so callers can't see the tool's own exit code. The text is
// handed over on failure too, for use in messages.
int Run(const std::vector<std::string>& argv, std::string* output) {
  bool ok = false;
  std::string said = RunTool(argv, "", ok, true);
  if (output) *output = said;
  return ok ? 0 : 1;
}

// A missing tool fails the test instead of skipping it; the caller still has to return on false.
bool Need(const std::string& program) {
  if (ToolAvailable(program)) return true;
  ADD_FAILURE() << program << " is not installed (scripts/install-deps.sh installs it)";
  return false;
}

// Poppler smooths an image drawn at less than four times its size, so the
// page is rendered at four times the resolution and each 4 x 4 block's
// centre pixel (which nearest-neighbour scaling takes from one source pixel) read.
Pixels Render(const std::string& pdf, int dpi) {
  Pixels px;
  if (const char* keep = std::getenv("KVT_PDF_TEST_KEEP"))
    std::filesystem::copy_file(pdf, keep, std::filesystem::copy_options::overwrite_existing);
  const std::string prefix = pdf + "-render";
  std::string said;
  // With -singlefile the output is named prefix.ppm without a page number, the name opened below.
  // A dpi of 72 renders at 288.
  if (Run({"pdftoppm", "-r", std::to_string(4 * dpi), "-singlefile", pdf, prefix}, &said) != 0) {
    ADD_FAILURE() << "pdftoppm: " << said;
    return px;
  }
  std::ifstream in(prefix + ".ppm", std::ios::binary);
  std::string magic;
  int width = 0, height = 0, maxval = 0;
  in >> magic >> width >> height >> maxval;
  // Exactly one whitespace byte separates the header from the samples; leaving it unread would
  // shift every colour by a byte.
  in.get();
  if (magic != "P6" || maxval != 255 || width <= 0 || height <= 0) return px;
  std::vector<uint8_t> big(static_cast<size_t>(width) * height * 3);
  in.read(reinterpret_cast<char*>(big.data()), static_cast<std::streamsize>(big.size()));
  std::filesystem::remove(prefix + ".ppm");
  // Division drops an incomplete last block: 203 columns give 50 pixels.
  px.width = width / 4;
  px.height = height / 4;
  px.rgb.resize(static_cast<size_t>(px.width) * px.height * 3);
  // Pixel (1, 0) is read from (6, 2) of the large rendering.
  for (int y = 0; y < px.height; ++y)
    for (int x = 0; x < px.width; ++x)
      std::memcpy(&px.rgb[(static_cast<size_t>(y) * px.width + x) * 3],
                  &big[(static_cast<size_t>(4 * y + 2) * width + 4 * x + 2) * 3], 3);
  return px;
}

Pixels FromImage(const KvtImage& image) {
  Pixels px;
  const BITMAPINFOHEADER* dib = KvtImage::GetDib(&image);
  px.width = dib->biWidth;
  px.height = dib->biHeight < 0 ? -dib->biHeight : dib->biHeight;
  px.rgb.resize(static_cast<size_t>(px.width) * px.height * 3);
  const BYTE* bits = KvtImage::GetBits(&image);
  const int stride = KvtImage::GetRowBytes(&image);
  const RGBQUAD* pal = image.GetPalette();
  for (int y = 0; y < px.height; ++y) {
    // A positive biHeight means rows stored bottom up: with 36 rows, y = 0 reads stored row 35.
    const BYTE* row = bits + static_cast<size_t>(dib->biHeight < 0 ? y : px.height - 1 - y) * stride;
    for (int x = 0; x < px.width; ++x) {
      uint8_t r = 0, g = 0, b = 0;
      switch (dib->biBitCount) {
        case 1:
        case 4:
        case 8: {
          const int bpp = dib->biBitCount;
          const int bit = x * bpp;
          // The leftmost pixel sits in the high bits. At 4 bits, x = 2 gives bit 8, so byte 1
          // shifted by 4; x = 3 takes the same byte unshifted.
          const int index = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1 << bpp) - 1);
          r = pal[index].rgbRed, g = pal[index].rgbGreen, b = pal[index].rgbBlue;
          break;
        }
        case 24: b = row[3 * x], g = row[3 * x + 1], r = row[3 * x + 2]; break;
        case 32: b = row[4 * x], g = row[4 * x + 1], r = row[4 * x + 2]; break;
        default: break;
      }
      uint8_t* p = &px.rgb[(static_cast<size_t>(y) * px.width + x) * 3];
      p[0] = r, p[1] = g, p[2] = b;
    }
  }
  return px;
}

// Differing sizes give -1, which a check against an upper limit alone would accept.
int MaxDifference(const Pixels& a, const Pixels& b) {
  if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size()) return -1;
  int worst = 0;
  size_t first = a.rgb.size();
  for (size_t i = 0; i < a.rgb.size(); ++i) {
    const int d = std::abs(a.rgb[i] - b.rgb[i]);
    if (d > worst) worst = d;
    // A byte index, not a pixel: 150 at width 48 is pixel 50, so x 2, y 1.
    if (d && first == a.rgb.size()) first = i;
  }
  if (worst && std::getenv("KVT_PDF_TEST_VERBOSE"))
    std::fprintf(stderr, "first difference at pixel %zu (x %zu y %zu): %06x vs %06x\n", first / 3, first / 3 % a.width,
                 first / 3 / a.width, a.At(static_cast<int>(first / 3 % a.width), static_cast<int>(first / 3 / a.width)),
                 b.At(static_cast<int>(first / 3 % a.width), static_cast<int>(first / 3 / a.width)));
  return worst;
}

// Empty means nothing was found. Warnings count even when qpdf succeeds, while pdfinfo is judged
// by its text alone.
std::string StructureProblems(const std::string& pdf) {
  std::string said, info;
  std::string problems;
  const int rc = Run({"qpdf", "--check", pdf}, &said);
  if (rc != 0 || said.find("WARNING") != std::string::npos) problems += "qpdf: " + said;
  Run({"pdfinfo", pdf}, &info);
  if (info.find("Syntax Error") != std::string::npos || info.find("Syntax Warning") != std::string::npos)
    problems += "pdfinfo: " + info;
  return problems;
}

std::string ShowObject(const std::string& pdf, int object) {
  std::string said;
  Run({"qpdf", "--show-object=" + std::to_string(object), pdf}, &said);
  return said;
}

CoordInfo PlaneFrame(int datum, int zone, int utm) {
  CoordInfo f;
  f.SetCoordType(1);
  f.SetJgd(datum);
  f.InfoForEdit().RectKei = static_cast<uint32_t>(zone);
  f.InfoForEdit().UtmZone = static_cast<uint32_t>(utm);
  // Zone 0 selects UTM-sized coordinates, any other zone small ones near the plane's origin. The
  // corners run lower left, upper left, upper right, lower right.
  const double x0 = zone ? -8000.0 : 380000.0, y0 = zone ? -40000.0 : 3940000.0;
  const _FPOINT q[4] = {_FPOINT(x0, y0), _FPOINT(x0, y0 + 3000), _FPOINT(x0 + 4000, y0 + 3000), _FPOINT(x0 + 4000, y0)};
  f.SetCorners(q);
  f.Update();
  return f;
}

}  // namespace pdftest
