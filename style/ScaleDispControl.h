// The scale range in which a styled item shows: a 12-byte record stored as
// it is in layer and style images.
#pragma once

#include <cstdint>

class COXParserElement;
class HxXmlWriter;

#pragma pack(push, 4)
struct ScaleDispControl {
  int32_t Ctrl = 0;        // 0: no scale control; bit 1 is a switch Check can demand
  float MinDenomi = 0.0f;  // largest denominator at which the item shows (<= 0: none)
  float MaxDenomi = 0.0f;  // smallest denominator at which the item shows (<= 0: none)

  int IsVisible(double denominator) const { return Check(denominator, 0); }
  // 1 when the item shows at the scale 1:denominator; with requireBit1 the
  // control must also have bit 1 set.
  int Check(double denominator, int requireBit1) const;
  // The style table's test: 1 when the denominator s lies within the range
  // (no control or s <= 0: always; only a minimum: below it by 0.001; only
  // a maximum: above it by 0.001; both: Max <= s <= Min). The renderer's
  // own rounded test is Check; both stay.
  int InRange(double s) const;
  // The range from two denominators in either order (signs are dropped); with
  // one of them zero they are taken as minimum and maximum as given.
  void SetRange(float a, float b);

  // XML element "ScaleDispControl" (Ctrl, MinDenomi, MaxDenomi). Reading
  // clears the record and answers 1 only when all three attributes were there.
  static int ReadXml(const COXParserElement* element, ScaleDispControl& record);
  static void WriteXml(HxXmlWriter* writer, int depth, const ScaleDispControl& record);
};
#pragma pack(pop)

static_assert(sizeof(ScaleDispControl) == 12, "ScaleDispControl is stored as 12 bytes");
