// libFuzzer harness of the PDF georeference reader: any bytes as a PDF
// file's content, scanned for the WKT, the viewport box (top or bottom
// first) and the point lists, with parameters and control points asked for
// (first byte even) or not (odd). Every input ends with a result in range.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "pdf/PdfGeoImport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool full = (data[0] & 1) == 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  _FPOINT corners[4];
  int zone = -1;
  std::vector<_BPOS> points;
  std::vector<double> parameters;
  const int result = PdfReadGeoInfoBytes(bytes, corners, &zone, full ? &points : nullptr, full ? &parameters : nullptr);
  if (result < 0 || result > 3 || zone < 0 || zone > 19 || points.size() > 4 || parameters.size() > 3) __builtin_trap();
  return 0;
}
