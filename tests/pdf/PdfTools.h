// The outside judges of the PDF tests (qpdf, poppler, GDAL): programs run
// on an argument list without a shell, their standard output and error
// collected together; and the pixels of a PPM that pdftoppm writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/KvtImage.h"

namespace pdftest {

// 0 when the program ran and succeeded, else 1; everything it printed.
int Run(const std::vector<std::string>& argv, std::string* output);
// Fails the calling test when the program is missing.
bool Need(const std::string& program);

struct Pixels {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // rows from the top
  uint32_t At(int x, int y) const {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return (p[0] << 16) | (p[1] << 8) | p[2];
  }
};
// The first page rendered by pdftoppm at `dpi`; empty when it fails.
Pixels Render(const std::string& pdf, int dpi);
// The pixels of an image as 0xRRGGBB from its DIB, rows from the top (palette colours resolved).
Pixels FromImage(const KvtImage& image);
// Largest channel difference between two pictures of one size; -1 when the sizes differ.
int MaxDifference(const Pixels& a, const Pixels& b);

// qpdf --check without warnings and pdfinfo without "Syntax Error": empty, else what they said.
std::string StructureProblems(const std::string& pdf);
// qpdf --show-object=N of the file.
std::string ShowObject(const std::string& pdf, int object);

// A plane frame of 4 x 3 km: of a plane-rectangular zone near its origin,
// or (zone 0) of a UTM zone near 35.6 N.
CoordInfo PlaneFrame(int datum, int zone, int utm);

}  // namespace pdftest
