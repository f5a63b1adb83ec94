#include "doc/ClickMapInfo.h"

#include <algorithm>
#include <iterator>

#include "doc/BlockFile.h"
#include "util/HxFileBase.h"

namespace {

// Value 1, then value 14, then values 2 to 13.
#pragma pack(push, 4)
struct ClickMapImage {
  int32_t Size;
  int32_t Value1;
  int32_t Value14;
  int32_t Zero1;
  int32_t Value2To13[12];
  uint8_t Zero2[64];
};
#pragma pack(pop)
static_assert(sizeof(ClickMapImage) == ClickMapInfo::kImageSize, "a click map is stored as 128 bytes");

}  // namespace

ClickMapInfo::ClickMapInfo() : Values{0, 0, 0, 1, 0, 5, 5, 0, 5, 0, 0, 0, 0, 0} {}

int ClickMapInfo::Read(CFile* file, int length) {
  if (!file || length != kImageSize) return 0;
  ClickMapImage image;
  if (!DocReadExact(file, &image, sizeof image) || image.Size != kImageSize) return 0;
  Values[0] = image.Value1;
  std::copy(std::begin(image.Value2To13), std::end(image.Value2To13), Values + 1);
  Values[13] = image.Value14;
  return 1;
}

void ClickMapInfo::Write(CFile* file) {
  ClickMapImage image{};
  image.Size = kImageSize;
  image.Value1 = Values[0];
  image.Value14 = Values[13];
  std::copy(Values + 1, Values + 13, image.Value2To13);
  file->Write(&image, sizeof image);
}

void ClickMapInfo::Assign(const ClickMapInfo& source) {
  if (&source == this) return;
  CopyFrom(source);
  std::copy(std::begin(source.Values), std::end(source.Values), Values);
}
