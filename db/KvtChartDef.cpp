/*
 * Checks a chart definition, transforms its values, compares it and stores it as a binary block.
 * The block is a fixed head followed by up to three tables: field names, field indexes and
 * colours. The head gives each table's count and its offset from the start of the block, so a
 * block can lie anywhere in a file. Write puts the head down twice, because the offsets are known
 * only once the tables are written. Read checks each table against the file before sizing an array
 * by it, and replaces the object only when everything has been read.
 */
#include "db/KvtChartDef.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "doc/BlockFile.h"
#include "util/HxFileBase.h"
#include "util/HxXmlKit.h"
#include "util/HxXmlValues.h"
#include "util/HxXmlWriter.h"

// The head, the indexes and the colours are copied between memory and file as they are, without
// swapping bytes.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the chart head is stored little-endian");

namespace {

#pragma pack(push, 1)
// This is the file layout itself, packed so that no padding slips in. A field may only be added
// out of a Reserved array of the same size; the asserts below stop the build when the total size
// or a checked offset moves.
struct ChartHead {
  int32_t HeadSize;
  int32_t ChartKind;
  double TransOffset;
  double ValueFactor;
  ScaleDispControl ScaleCtrl;
  int32_t TransMode;
  double Size;
  double SizeRatio;
  int32_t Option1;
  int32_t Option2;
  double FrameLength;
  uint8_t Reserved1[56];
  double StartAngle;
  double TiltAngle;
  uint8_t BarOption1;
  uint8_t BarOption2;
  uint8_t BarOption3;
  uint8_t PieOption;
  int32_t BarOption4;
  double BarWidth;
  double BarSpacing;
  uint8_t HasAlpha;  // 1 when a colour is translucent and alpha bytes are stored
  uint8_t Reserved2[255];
  int32_t NameOffset;
  int32_t NameCount;
  int32_t IndexOffset;
  int32_t IndexCount;
  int32_t ColorOffset;
  int32_t ColorCount;
  uint8_t Reserved3[104];
};
#pragma pack(pop)
static_assert(sizeof(ChartHead) == KvtChartDef::kHeadSize);
static_assert(offsetof(ChartHead, TransMode) == 36 && offsetof(ChartHead, FrameLength) == 64);
static_assert(offsetof(ChartHead, StartAngle) == 128 && offsetof(ChartHead, PieOption) == 147);
static_assert(offsetof(ChartHead, BarSpacing) == 160 && offsetof(ChartHead, HasAlpha) == 168);
static_assert(offsetof(ChartHead, NameOffset) == 424 && offsetof(ChartHead, ColorCount) == 444);

constexpr uint32_t kAlphaMask = 0xFF000000u;

// The file position as a distance from the block's start, the form in which the head stores its
// offsets.
int32_t Offset(CFile* file, uint64_t start) { return static_cast<int32_t>(file->GetPosition() - start); }

template <typename T>
bool SameArray(const HxArray<T>& a, const HxArray<T>& b) {
  if (a.GetSize() != b.GetSize()) return false;
  for (long i = 0; i < a.GetSize(); ++i)
    if (!(a[i] == b[i])) return false;
  return true;
}

// A table of `count` elements of `size` bytes at start + offset, wholly inside
// the file; false for a negative count or a table that does not fit.
bool SeekTable(CFile* file, uint64_t start, int32_t offset, int32_t count, uint64_t size) {
  // A count of 0 passes without a seek, whatever the offset holds. The size is multiplied in 64
  // bits: 0x40000000 elements of 4 bytes would wrap to 0 in 32 bits and seem to fit.
  if (count < 0) return false;
  return count == 0 || DocSeekBlock(file, start, offset, size * static_cast<uint64_t>(count));
}

}  // namespace

// Names and colours must pair up one to one. With 3 names and 3 colours the result is 2 when there
// are also 3 field indexes, and 1 when their number differs, so that only the names can identify
// the fields.
int KvtChartDef::IsValid() const {
  if (ChartKind != kPie && ChartKind != kBar) return 0;
  long names = m_strFieldName.GetSize();
  if (names < 1 || m_Colors.GetSize() < 1 || names != m_Colors.GetSize()) return 0;
  return m_nFieldIndex.GetSize() == names ? 2 : 1;
}

// Values outside a function's domain give 0 instead of an infinity or NaN: the reciprocal of 0, or
// the root or logarithm of -4. TransOffset is used only in the default case, which also takes any
// unknown mode.
double KvtChartDef::TransformValue(double value) const {
  switch (TransMode) {
    case kTransReciprocal: return value == 0.0 ? 0.0 : 1.0 / value;
    case kTransSqrt: return value > 0.0 ? std::sqrt(value) : 0.0;
    case kTransLn: return value > 0.0 ? std::log(value) : 0.0;
    case kTransLog10: return value > 0.0 ? std::log10(value) : 0.0;
    default: return value + TransOffset;
  }
}

void KvtChartDef::Write(CFile* file) {
  const uint64_t start = file->GetPosition();
  // Zeroed, so the reserved bytes are 0 and a table that is not written keeps offset 0 and count
  // 0.
  ChartHead head{};
  head.HeadSize = kHeadSize;
  head.ChartKind = ChartKind;
  head.TransOffset = TransOffset;
  head.ValueFactor = ValueFactor;
  head.ScaleCtrl = ScaleCtrl;
  head.TransMode = TransMode;
  head.Size = Size;
  head.SizeRatio = SizeRatio;
  head.Option1 = Option1;
  head.Option2 = Option2;
  head.FrameLength = FrameLength;
  head.StartAngle = StartAngle;
  head.TiltAngle = TiltAngle;
  head.BarOption1 = static_cast<uint8_t>(BarOption1);
  head.BarOption2 = static_cast<uint8_t>(BarOption2);
  head.BarOption3 = static_cast<uint8_t>(BarOption3);
  head.PieOption = static_cast<uint8_t>(PieOption);
  head.BarOption4 = BarOption4;
  head.BarWidth = BarWidth;
  head.BarSpacing = BarSpacing;
  // Reserves the space of the head; the tables start right behind it.
  file->Write(&head, sizeof head);

  const long names = m_strFieldName.GetSize();
  if (names > 0) {
    head.NameOffset = Offset(file, start);
    head.NameCount = names;
    std::vector<int32_t> entries(static_cast<size_t>(names), 0);
    // Reserves the entry table with zeros, since where each name starts is known only when it is
    // written.
    file->Write(entries.data(), static_cast<unsigned>(entries.size() * sizeof(int32_t)));
    for (long i = 0; i < names; ++i) {
      // Entries count from the start of the name table, not of the block. With 2 names the table
      // takes 8 bytes, so the first entry is 8.
      entries[static_cast<size_t>(i)] = Offset(file, start) - head.NameOffset;
      WriteFileString(file, m_strFieldName[i], 0);
    }
    uint64_t end = file->GetPosition();
    file->Seek(static_cast<int64_t>(start) + head.NameOffset, CFile::begin);
    file->Write(entries.data(), static_cast<unsigned>(entries.size() * sizeof(int32_t)));
    // Back to the end of the names, or the next table would overwrite them.
    file->Seek(static_cast<int64_t>(end), CFile::begin);
  }
  if (m_nFieldIndex.GetSize() > 0) {
    head.IndexOffset = Offset(file, start);
    head.IndexCount = m_nFieldIndex.GetSize();
    file->Write(m_nFieldIndex.GetData(), static_cast<unsigned>(m_nFieldIndex.GetSize() * sizeof(int32_t)));
  }
  if (m_Colors.GetSize() > 0) {
    std::vector<uint32_t> colors(m_Colors.GetData(), m_Colors.GetData() + m_Colors.GetSize());
    bool opaque = true;
    // One translucent colour is enough to store the alpha of all of them. If all are opaque,
    // 0xFF112233 is stored as 0x00112233 with HasAlpha 0, and Read puts the FF back.
    for (uint32_t c : colors) opaque = opaque && (c & kAlphaMask) == kAlphaMask;
    if (opaque)
      for (uint32_t& c : colors) c &= ~kAlphaMask;
    else
      head.HasAlpha = 1;
    head.ColorOffset = Offset(file, start);
    head.ColorCount = static_cast<int32_t>(colors.size());
    file->Write(colors.data(), static_cast<unsigned>(colors.size() * sizeof(uint32_t)));
  }
  uint64_t end = file->GetPosition();
  file->Seek(static_cast<int64_t>(start), CFile::begin);
  file->Write(&head, sizeof head);
  // Leaves the file behind the whole block, so the caller can go on writing there.
  file->Seek(static_cast<int64_t>(end), CFile::begin);
}

// Returns 0 with the object unchanged on any failure it detects, because all reading goes into a
// local definition. The head size doubles as the check that a chart block starts here.
int KvtChartDef::Read(CFile* file, int /*length*/) {
  if (!file) return 0;
  const uint64_t start = file->GetPosition();
  ChartHead head{};
  if (!DocReadExact(file, &head, sizeof head) || head.HeadSize != kHeadSize) return 0;

  KvtChartDef def;
  def.ChartKind = head.ChartKind;
  def.TransOffset = head.TransOffset;
  def.ValueFactor = head.ValueFactor;
  def.ScaleCtrl = head.ScaleCtrl;
  def.TransMode = head.TransMode;
  def.Size = head.Size;
  def.SizeRatio = head.SizeRatio;
  def.Option1 = head.Option1;
  def.Option2 = head.Option2;
  def.FrameLength = head.FrameLength;
  def.StartAngle = head.StartAngle;
  def.TiltAngle = head.TiltAngle;
  def.BarOption1 = head.BarOption1;
  def.BarOption2 = head.BarOption2;
  def.BarOption3 = head.BarOption3;
  def.PieOption = head.PieOption;
  def.BarOption4 = head.BarOption4;
  def.BarWidth = head.BarWidth;
  def.BarSpacing = head.BarSpacing;

  // Every table must lie inside the file before anything is sized by it.
  if (!SeekTable(file, start, head.NameOffset, head.NameCount, sizeof(int32_t))) return 0;
  if (head.NameCount > 0) {
    std::vector<int32_t> entries(static_cast<size_t>(head.NameCount));
    if (!DocReadExact(file, entries.data(), entries.size() * sizeof(int32_t))) return 0;
    def.m_strFieldName.SetSize(head.NameCount);
    for (long i = 0; i < head.NameCount; ++i) {
      // Added in 64 bits, so a damaged entry cannot overflow; the seek then refuses a place that
      // has no room for the name's 4-byte count.
      int64_t at = int64_t{head.NameOffset} + entries[static_cast<size_t>(i)];
      if (!DocSeekBlock(file, start, at, sizeof(int32_t))) return 0;
      ReadFileString(file, def.m_strFieldName[i], 0);  // a count of 0 is an empty name
    }
  }
  if (!SeekTable(file, start, head.IndexOffset, head.IndexCount, sizeof(int32_t))) return 0;
  if (head.IndexCount > 0) {
    def.m_nFieldIndex.SetSize(head.IndexCount);
    if (!DocReadExact(file, def.m_nFieldIndex.GetData(), uint64_t{sizeof(int32_t)} * head.IndexCount)) return 0;
  }
  if (!SeekTable(file, start, head.ColorOffset, head.ColorCount, sizeof(uint32_t))) return 0;
  if (head.ColorCount > 0) {
    def.m_Colors.SetSize(head.ColorCount);
    if (!DocReadExact(file, def.m_Colors.GetData(), uint64_t{sizeof(uint32_t)} * head.ColorCount)) return 0;
    if (!head.HasAlpha)
      for (long i = 0; i < def.m_Colors.GetSize(); ++i) def.m_Colors[i] |= kAlphaMask;
  }
  *this = def;
  return 1;
}

// The scale control is compared as raw bytes, so any differing byte makes two definitions unequal.
// The doubles are compared exactly, and one that holds a NaN makes a definition unequal even to
// itself.
bool KvtChartDef::operator==(const KvtChartDef& o) const {
  return SameArray(m_strFieldName, o.m_strFieldName) && SameArray(m_nFieldIndex, o.m_nFieldIndex) &&
         SameArray(m_Colors, o.m_Colors) && ChartKind == o.ChartKind && TransMode == o.TransMode &&
         TransOffset == o.TransOffset && ValueFactor == o.ValueFactor &&
         std::memcmp(&ScaleCtrl, &o.ScaleCtrl, sizeof ScaleCtrl) == 0 && Size == o.Size && SizeRatio == o.SizeRatio &&
         Option1 == o.Option1 && Option2 == o.Option2 && FrameLength == o.FrameLength && PieOption == o.PieOption &&
         StartAngle == o.StartAngle && TiltAngle == o.TiltAngle && BarOption1 == o.BarOption1 &&
         BarOption2 == o.BarOption2 && BarOption3 == o.BarOption3 && BarOption4 == o.BarOption4 &&
         BarWidth == o.BarWidth && BarSpacing == o.BarSpacing;
}
