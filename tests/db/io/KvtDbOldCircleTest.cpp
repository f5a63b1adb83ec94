// A legacy Circle cell reads its pen and brush converted.
#include <gtest/gtest.h>

#include <cstring>

#include "db/KvtDbFieldDefs.h"
#include "db/io/KvtDbFileCircle.h"
#include "db/io/KvtDbFileParts.h"
#include "db/io/KvtDbOldValues.h"
#include "style/StyleFileRecords.h"
#include "style/StyleRecords.h"

namespace {

// Fills a 328-byte legacy Circle cell by hand, runs it through ConvertLegacyValue and
// CircleCellToFile, then copies the pen, brush and two values out of the file record to compare
// them. Put goes through memcpy because a value may sit at any byte offset of the buffer, aligned
// or not.
template <class T>
void Put(uint8_t* p, size_t at, T v) {
  std::memcpy(p + at, &v, sizeof v);
}

TEST(KvtDbOldCircle, LegacyCellKeepsItsPenBrushAndValues) {
  uint8_t legacy[328] = {};
  // The head must hold the cell's own size: with another number there the conversion leaves the
  // whole cell zero.
  Put<int32_t>(legacy, 0, 328);
  std::memcpy(legacy + 4, "edge", 4);  // the old pen at 4
  Put<int32_t>(legacy, 4 + 64, 3);
  Put<int32_t>(legacy, 4 + 68, 3);
  Put<uint32_t>(legacy, 4 + 80, 0x000000FF);
  Put<float>(legacy, 4 + 84, 0.5f);
  std::memcpy(legacy + 168, "fill", 4);  // the old brush at 168
  Put<uint32_t>(legacy, 168 + 72, 0x0000FF00);
  legacy[168 + 80] = 4;
  Put<double>(legacy, 296, 2.5);
  Put<int32_t>(legacy, 304, 3);

  uint8_t cell[kCircleSize] = {};
  ConvertLegacyValue(17, cell, legacy);
  uint8_t record[kCircleFileSize];
  CircleCellToFile(cell, record);
  _ARCPENFILE storedPen;
  std::memcpy(&storedPen, record + 4, sizeof storedPen);
  _ARCPEN pen;
  ArcPenFromFile(storedPen, pen);
  EXPECT_EQ(StyleCaptionText(pen.Caption), u"edge");
  EXPECT_EQ(pen.Range0, 3);
  EXPECT_EQ(pen.Color, 0x000000FFu);
  EXPECT_EQ(pen.Width, 0.5f);
  _POLBRUSHFILE storedBrush;
  std::memcpy(&storedBrush, record + 264, sizeof storedBrush);
  _POLBRUSH brush;
  PolBrushFromFile(storedBrush, brush);
  EXPECT_EQ(StyleCaptionText(brush.Caption), u"fill");
  EXPECT_EQ(brush.Color, 0x0000FF00u);
  EXPECT_EQ(brush.Pattern, 4);
  double value;
  // The double put at 296 of the legacy cell lands at 452 of the file record, and the int from 304
  // at 460.
  std::memcpy(&value, record + 452, 8);
  EXPECT_EQ(value, 2.5);
  int32_t count;
  std::memcpy(&count, record + 460, 4);
  EXPECT_EQ(count, 3);
}

}  // namespace
