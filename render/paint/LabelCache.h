// The boxes of the labels drawn in one picture, kept so that a label that
// would cover one of them, or that is larger than the room its feature
// gives, is left out: a label cache in the manner of MapServer's and
// Mapnik's, first come first placed.
#pragma once

#include <optional>
#include <vector>

#include "platform/gdi/GdiTypes.h"

class LabelCache {
public:
  // Empty space kept round each placed label (device pixels).
  static constexpr int kBuffer = 5;

  void Clear();
  // The room (device box) of the feature whose labels come next; null: any size fits.
  void SetRoom(const RECT* room);
  // True when the label's device box fits the room and, grown by kBuffer,
  // covers no label placed before; it is placed then.
  bool Admit(const RECT& box);
  // The device box of a label's quadrilateral.
  static RECT BoundsOf(const POINT quad[4]);
  const std::vector<RECT>& Placed() const { return m_placed; }

private:
  std::vector<RECT> m_placed;
  std::optional<RECT> m_room;
};
