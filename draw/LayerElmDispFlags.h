// Per-layer element display flags: which elements of a layer are shown,
// decided by the value of one field per element kind, and the marks of
// points picked by that value. A caller builds them (nothing stores them)
// and hands them to the drawers that honour them, such as the line buffer
// of the bird's-eye view.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One 164-byte entry of a part, found by the value range {Range0, Range1}
// it holds (both ends included). Type 108 says the 108-byte point-mark
// record at offset 12 is set, whose mark description (92 bytes, laid out as
// the point-mark description of the layer display) starts at offset 28.
// Color (0x00BBGGRR at 160) counts only while its top byte is 0. The bytes
// the drawers do not read are carried unchanged.
#pragma pack(push, 1)
struct LayerElmDispEntry {
  int32_t Range0 = 0;
  int32_t Range1 = 0;
  int32_t Flag = 0;
  int32_t Type = 0;
  uint8_t MarkHead[12] = {};
  uint8_t Mark[92] = {};
  uint8_t Reserved[40] = {};
  uint32_t Color = 0xFF000000u;

  bool Holds(int value) const { return value >= Range0 && value <= Range1; }
  bool HasMark() const { return Type == 108; }
  bool HasColor() const { return (Color & 0xFF000000u) == 0; }
};
#pragma pack(pop)
static_assert(sizeof(LayerElmDispEntry) == 164, "an element display entry is 164 bytes");
static_assert(offsetof(LayerElmDispEntry, Type) == 12 && offsetof(LayerElmDispEntry, Mark) == 28 &&
                  offsetof(LayerElmDispEntry, Color) == 160,
              "element display entry layout");

struct LayerElmDispFlags {
  struct Range {
    int min = 0, max = 0, flag = 0;
  };
  // The flags of one element kind: the field whose value decides (-1 none),
  // the flag when no range holds the value, the ranges (the first holding
  // the value decides) and the entries found by value.
  struct Part {
    int field = -1;
    int defaultFlag = 1;
    std::vector<Range> ranges;
    std::vector<LayerElmDispEntry> entries;
    int FlagOf(int value) const;
    // The first entry whose range holds the value; null when none does.
    const LayerElmDispEntry* EntryOf(int value) const;
  };
  enum { kArcPart = 0, kNodePart = 1, kPolygonPart = 2, kPointPart = 3 };
  std::u16string name;  // the title of the layer the flags belong to
  std::array<Part, 4> parts;
};
