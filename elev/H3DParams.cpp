// The bird's-eye parameter record: 348 bytes (little-endian, Value5 not
// aligned) and behind it the two strings its short entries point to, with
// offsets from the record's first byte.
#include "elev/H3DParams.h"

#include <algorithm>
#include <cstring>

#include "doc/BlockFile.h"
#include "util/HxFileBase.h"
#include "util/HxMemFile.h"

namespace {

constexpr int kText1Entry = 204;
constexpr int kText2Entry = 220;

template <class T>
void ParamPut(uint8_t* record, int offset, const T& value) {
  std::memcpy(record + offset, &value, sizeof value);
}

template <class T>
T ParamTake(const uint8_t* record, int offset) {
  T value;
  std::memcpy(&value, record + offset, sizeof value);
  return value;
}

// A string of the record whose own count fits its entry's byte length; an
// entry that claims more characters than its bytes hold reads as empty.
std::u16string ReadParamText(CFile* file, uint64_t start, const _FILEPTR_S& entry) {
  std::u16string text;
  if (entry.count <= 0 || entry.length < 4) return text;
  if (!DocSeekBlock(file, start, entry.offset, static_cast<uint64_t>(entry.length))) return text;
  int32_t count = 0;
  if (!DocReadExact(file, &count, 4) || count <= 0 || count > (entry.length - 4) / 2) return text;
  ReadFilePtrSString(file, &entry, text, start, 0);
  return text;
}

}  // namespace

H3DParams::H3DParams() { SetDefault(); }

void H3DParams::SetDefault() {
  Option1 = 0;
  Option2 = 0;
  Option3 = 1;
  Option4 = 1;
  Direction = 180.0;
  Elevation = 30.0;
  Size1 = 600;
  Size2 = 800;
  Value1 = 2.0;
  Value2 = 100.0;
  Value3 = 20.0;
  Value4 = 20.0;
  EarthRadius = 6370.0;
  Target = _FPOINT(0.5, 0.5, 100.0);
  Option5 = 0;
  Option6 = 0;
  Option7 = 0;
  Value5 = 50.0;
}

void H3DParams::Write(CFile* file) {
  const uint64_t start = file->GetPosition();
  uint8_t record[kH3DParamsRecordSize] = {};
  ParamPut<int32_t>(record, 0, kH3DParamsRecordSize);
  ParamPut<int32_t>(record, 16, Option1);
  ParamPut<int32_t>(record, 20, Option2);
  ParamPut<int32_t>(record, 24, Option3);
  ParamPut<int32_t>(record, 28, Option4);
  ParamPut(record, 32, Direction);
  ParamPut(record, 40, Elevation);
  ParamPut<int32_t>(record, 48, Size1);
  ParamPut<int32_t>(record, 52, Size2);
  ParamPut(record, 56, Value1);
  ParamPut(record, 64, Value2);
  ParamPut(record, 72, Value3);
  ParamPut(record, 80, Value4);
  ParamPut(record, 88, EarthRadius);
  ParamPut(record, 96, Target.x);
  ParamPut(record, 104, Target.y);
  ParamPut(record, 112, Target.z);
  ParamPut<int32_t>(record, 120, Option5);
  ParamPut<int32_t>(record, 124, Option6);
  ParamPut<int32_t>(record, 128, Option7);
  ParamPut(record, 132, Value5);
  file->Write(record, sizeof record);
  _FILEPTR_S text1{}, text2{};
  WriteFilePtrSString(file, &text1, Text1, start, 0);
  WriteFilePtrSString(file, &text2, Text2, start, 0);
  if (FilePtrIsEmpty(text1) && FilePtrIsEmpty(text2)) return;
  ParamPut(record, kText1Entry, text1);
  ParamPut(record, kText2Entry, text2);
  const uint64_t end = file->GetPosition();
  file->Seek(static_cast<int64_t>(start), CFile::begin);
  file->Write(record, sizeof record);
  file->Seek(static_cast<int64_t>(end), CFile::begin);
}

int H3DParams::Read(CFile* file, int) {
  if (!file) return 0;
  const uint64_t start = file->GetPosition();
  uint8_t record[kH3DParamsRecordSize];
  if (!DocReadExact(file, record, sizeof record) || ParamTake<int32_t>(record, 0) != kH3DParamsRecordSize) return 0;
  Option1 = ParamTake<int32_t>(record, 16);
  Option2 = ParamTake<int32_t>(record, 20);
  Option3 = ParamTake<int32_t>(record, 24);
  Option4 = ParamTake<int32_t>(record, 28);
  Direction = ParamTake<double>(record, 32);
  Elevation = ParamTake<double>(record, 40);
  Size1 = ParamTake<int32_t>(record, 48);
  Size2 = ParamTake<int32_t>(record, 52);
  Value1 = ParamTake<double>(record, 56);
  Value2 = ParamTake<double>(record, 64);
  Value3 = ParamTake<double>(record, 72);
  Value4 = ParamTake<double>(record, 80);
  EarthRadius = ParamTake<double>(record, 88);
  Target = _FPOINT(ParamTake<double>(record, 96), ParamTake<double>(record, 104), ParamTake<double>(record, 112));
  Option5 = ParamTake<int32_t>(record, 120);
  Option6 = ParamTake<int32_t>(record, 124);
  Option7 = ParamTake<int32_t>(record, 128);
  Value5 = ParamTake<double>(record, 132);
  const _FILEPTR_S text1 = ParamTake<_FILEPTR_S>(record, kText1Entry);
  const _FILEPTR_S text2 = ParamTake<_FILEPTR_S>(record, kText2Entry);
  // The file stays behind the record and the strings it holds.
  uint64_t end = start + kH3DParamsRecordSize;
  Text1 = ReadParamText(file, start, text1);
  if (!Text1.empty()) end = std::max<uint64_t>(end, start + text1.offset + text1.length);
  Text2 = ReadParamText(file, start, text2);
  if (!Text2.empty()) end = std::max<uint64_t>(end, start + text2.offset + text2.length);
  try {
    file->Seek(static_cast<int64_t>(end), CFile::begin);
  } catch (const CFileException&) {
    return 0;
  }
  return 1;
}

std::unique_ptr<H3DParams> H3DParams::Dup() const {
  HxMemFile image;
  try {
    const_cast<H3DParams*>(this)->Write(&image);
    image.SeekToBegin();
  } catch (const CFileException&) {
    return nullptr;
  }
  auto copy = std::make_unique<H3DParams>();
  if (!copy->Read(&image, static_cast<int>(image.GetLength()))) return nullptr;
  return copy;
}

void H3DParams::CopyFrom(const H3DParams& other) {
  SetDefault();
  HxMemFile image;
  try {
    const_cast<H3DParams&>(other).Write(&image);
    image.SeekToBegin();
  } catch (const CFileException&) {
    return;
  }
  Read(&image, static_cast<int>(image.GetLength()));
}
