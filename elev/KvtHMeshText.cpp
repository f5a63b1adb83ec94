// Text grids: the ESRI ASCII grid, the CSV grid and the ".hgf" grid (readers),
// and the CSV writer. File rows run from the north; grid rows from the south.
// Numbers are read and written in the C locale.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "elev/HMeshNumeric.h"
#include "elev/HMeshTextLines.h"
#include "elev/KvtHMesh.h"
#include "platform/win/WinAsciiCase.h"
#include "util/HxCLocale.h"
#include "util/HxFileBase.h"
#include "util/HxFormat.h"
#include "util/HxTextFile.h"

namespace {

// The copy gives strtod_l the terminating zero a string_view lacks; without it the parse could run
// on into the next token. Text that does not start with a number gives 0.
double GridParseDouble(std::string_view token) {
  const std::string s(token);
  return strtod_l(s.c_str(), nullptr, HxCLocale());
}

// The leading decimal integer of a token (sign allowed); 0 without digits.
long long GridLeadingInt(std::string_view token) {
  // Digits are read up to the first other character, so "-9999.0" gives -9999. Values too large
  // for long long stop at its limits, and the callers clamp again before narrowing to int.
  const std::string s(token);
  return std::strtoll(s.c_str(), nullptr, 10);
}

bool GridKeyIs(std::string_view a, std::string_view b) { return WinAsciiEqualsNoCase(a, b); }

// A grid the file could hold: within the cell cap and not more cells than the
// file has bytes (every cell of a text grid takes at least one).
bool GridFitsFile(int width, int height, uint64_t fileBytes) {
  // The sides are widened before the product, since two int sides can overflow 32 bits. A negative
  // side would turn into a huge unsigned one, so callers refuse small and negative sides first.
  const uint64_t n = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  return n <= kHMeshMaxCells && n <= fileBytes;
}

}  // namespace

// The header loop leaves headerLines at the first line of samples, and the sample loop starts from
// there. Samples are metres and become integer millimetres, matched by the height factor of 0.001.
int KvtHMesh::ReadAsciiGrid(CFile* file) {
  std::string text;
  if (!HMeshReadAllText(file, &text)) return 0;
  const std::vector<std::string_view> lines = HMeshSplitLines(text);
  int width = 0, height = 0;
  // The start value of noData holds when the file has no NODATA_value line; then a sample has to
  // equal -9999.9 to count as absent.
  double x1 = 0, y1 = 0, cellSize = 0, noData = -9999.9;
  size_t headerLines = 0;
  for (; headerLines < lines.size(); ++headerLines) {
    // The keyword is also cut at commas, the value at blanks alone. "ncols, 100" thus gives the
    // key "ncols" and the value "100".
    const std::vector<std::string_view> key = HMeshSplitTokens(lines[headerLines], " \t,");
    const std::vector<std::string_view> all = HMeshSplitTokens(lines[headerLines], " \t");
    if (key.empty() || all.size() < 2) {
      ++headerLines;  // a line without a value ends the header and is counted
      break;
    }
    const std::string_view k = key[0], v = all[1];
    // Clamping before the cast keeps a large count from wrapping: 5000000000 becomes INT32_MAX. A
    // negative count becomes -1 and fails the size check after the loop.
    if (GridKeyIs(k, "ncols"))
      width = static_cast<int>(std::clamp<long long>(GridLeadingInt(v), -1, INT32_MAX));
    else if (GridKeyIs(k, "nrows"))
      height = static_cast<int>(std::clamp<long long>(GridLeadingInt(v), -1, INT32_MAX));
    else if (GridKeyIs(k, "xllcorner"))
      x1 = GridParseDouble(v);
    else if (GridKeyIs(k, "yllcorner"))
      y1 = GridParseDouble(v);
    else if (GridKeyIs(k, "cellsize"))
      cellSize = GridParseDouble(v);
    else if (GridKeyIs(k, "NODATA_value")) {
      noData = GridParseDouble(v);
      // The break skips the loop's own increment, so this line is counted here. NODATA_value is
      // therefore the last header line, and the samples start on the next one.
      ++headerLines;
      break;
    } else {
      break;  // any other keyword ends the header and is data
    }
  }
  // This also catches a header without ncols or nrows, as both start at 0.
  if (width < 4 || height < 4) return 0;
  // Checked before AllocCells, so that a file of 1000 bytes that announces 1000 x 1000 cells is
  // refused without asking for the memory.
  if (!GridFitsFile(width, height, text.size())) return 0;
  m_nCoordType = 1;
  m_nJgd = 1;
  m_Extent = _FRECT(x1, y1, x1 + cellSize * width, y1 + cellSize * height);
  m_fHeightFactor = 0.001;
  if (!AllocCells(width, height)) return 0;
  // When the text has fewer lines than nrows, the remaining rows keep what AllocCells left in
  // them.
  for (int j = 0; j < height && headerLines + j < lines.size(); ++j) {
    const std::vector<std::string_view> tokens = HMeshSplitTokens(lines[headerLines + j], " \t,");
    // With a height of 5, the first sample line (j = 0) goes to row 4 and the last (j = 4) to row
    // 0.
    int32_t* row = m_pCells.get() + static_cast<size_t>(height - 1 - j) * width;
    // Values beyond the width are dropped; a short line leaves the rest of its row untouched.
    const int count = std::min(width, static_cast<int>(tokens.size()));
    for (int c = 0; c < count; ++c) {
      const double v = GridParseDouble(tokens[c]);
      // The exact comparison works because both numbers went through the same parser: equal text
      // gives equal doubles. A sample of 12.5 reaches HMeshCellOf as 12500.
      row[c] = v == noData ? kHMeshAbsent : HMeshCellOf(v / 0.001);
    }
  }
  UpdateMinMax();
  return 1;
}

// There is no header: each line is a row and the longest line sets the width. Without withCells
// just the grid size is set, and the height factor and the minimum and maximum stay as they were.
int KvtHMesh::ReadCsv(CFile* file, int withCells) {
  std::string text;
  if (!HMeshReadAllText(file, &text)) return 0;
  std::vector<std::string_view> lines = HMeshSplitLines(text);
  std::vector<std::vector<std::string>> rows;
  int width = 0;
  for (std::string_view line : lines) {
    rows.push_back(HMeshCsvFields(line));
    // Lines may differ in length: with 4, 6 and 5 fields the width is 6.
    width = std::max(width, static_cast<int>(rows.back().size()));
  }
  const int height = static_cast<int>(rows.size());
  if (width < 4 || height < 4) return 0;
  if (!withCells) {
    SetGridSize(width, height);
    return 1;
  }
  if (!AllocCells(width, height)) return 0;
  for (int k = 0; k < height; ++k) {
    int32_t* row = m_pCells.get() + static_cast<size_t>(height - 1 - k) * width;
    // The loop ends at the row's own field count, which cannot pass the width because the width is
    // the maximum of them. Cells to the right of a short line are not written here.
    for (size_t j = 0; j < rows[k].size(); ++j) {
      // Markers are recognised by the integer part, so "-9999.0" counts like "-9999". Other fields
      // are parsed again as a double to keep their decimals.
      const long long n = GridLeadingInt(rows[k][j]);
      if (n == -9998 || n == -1111)
        row[j] = kHMeshAbsent;
      else if (n == -9999)
        row[j] = kHMeshNoData;
      else
        row[j] = HMeshCellOf(GridParseDouble(rows[k][j]) * 1000);
    }
  }
  m_fHeightFactor = 0.001;
  UpdateMinMax();
  return 1;
}

// Header lines start with '%'. After them the samples form one running sequence in which line
// breaks carry no position.
int KvtHMesh::ReadHgf(CFile* file, int withCells) {
  std::string text;
  if (!HMeshReadAllText(file, &text)) return 0;
  const std::vector<std::string_view> lines = HMeshSplitLines(text);
  int width = 0, height = 0;
  // If no sample line is found, this start value leaves the sample loop below with nothing to
  // read.
  size_t first = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::vector<std::string_view> t = HMeshSplitTokens(lines[i], " ");
    // A blank line or a keyword without a value is passed over and does not end the header.
    if (t.size() < 2) continue;
    if (t[0][0] != '%') {
      first = i;
      break;
    }
    const std::string_view key = t[0].substr(1);
    const long long v = std::clamp<long long>(GridLeadingInt(t[1]), -1, INT32_MAX);
    if (GridKeyIs(key, "ROWS"))
      width = static_cast<int>(v);
    else if (GridKeyIs(key, "COLS"))
      height = static_cast<int>(v);
  }
  if (width <= 3 || height <= 3) return 0;
  if (!GridFitsFile(width, height, text.size())) return 0;
  if (!withCells) {
    SetGridSize(width, height);
    return 1;
  }
  if (!AllocCells(width, height)) return 0;
  const uint64_t total = static_cast<uint64_t>(width) * height;
  uint64_t n = 0;
  for (size_t i = first; i < lines.size() && n < total; ++i) {
    const std::vector<std::string_view> tokens = HMeshSplitTokens(lines[i], " ");
    // n runs on across the lines, so a grid row may be spread over several of them. One line gives
    // at most 4096 samples.
    for (size_t t = 0; t < tokens.size() && t < 4096 && n < total; ++t, ++n) {
      const long long v = GridLeadingInt(tokens[t]);
      // With width 100 and height 50, sample 250 has n / width = 2 and n % width = 50, and goes to
      // row 47, column 50.
      const int row = height - 1 - static_cast<int>(n / width), col = static_cast<int>(n % width);
      int32_t& cell = m_pCells[static_cast<size_t>(row) * width + col];
      // Samples are metres, stored in millimetres.
      if (v == -9998)
        cell = kHMeshAbsent;
      else if (v == -9999)
        cell = kHMeshNoData;
      else
        cell = HMeshCellOf(static_cast<double>(v) * 1000);
    }
  }
  m_fHeightFactor = 0.001;
  UpdateMinMax();
  return 1;
}

// Kinds 1, 2 and 3 write heights scaled by the height factor; any other kind writes the stored
// integers. A file exception gives 0, and lines written before it stay in the file.
int KvtHMesh::WriteCsv(CFile* file, int kind) {
  if (!file || m_nWidth <= 0 || m_nHeight <= 0 || !m_pCells) return 0;
  const bool metres = kind == 1 || kind == 2 || kind == 3;
  int decimals = 0;
  // The decimals follow from the factor: 0.001 gives log10(1000) = 3, so cell 12345 is written as
  // 12.345. The added 1e-9 keeps a logarithm just below 3 from being cut to 2. Factors of 1 and
  // above give no decimals.
  if (metres && m_fHeightFactor > 0)
    decimals = std::clamp(static_cast<int>(std::log10(1.0 / m_fHeightFactor) + 1e-9), 0, 10);
  std::string line;
  try {
    // Starting with the highest row puts the north first, the order in which ReadCsv fills its
    // rows.
    for (int r = m_nHeight - 1; r >= 0; --r) {
      line.clear();
      for (int c = 0; c < m_nWidth; ++c) {
        if (c) line += ',';
        const int32_t cell = Cell(c, r);
        if (cell == kHMeshAbsent)
          line += "-9998";
        else if (HMeshIsMarker(cell))
          line += "-9999";
        else if (metres) {
          line += HxFormatA("%0.*f", decimals, cell * m_fHeightFactor);
        } else {
          line += std::to_string(cell);
        }
      }
      line += "\r\n";
      file->Write(line.data(), static_cast<unsigned>(line.size()));
    }
  } catch (const CFileException&) {
    return 0;
  }
  return 1;
}
