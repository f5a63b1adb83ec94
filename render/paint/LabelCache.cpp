/*
 * Places labels greedily: Admit tests each box against the current room and the boxes admitted
 * since the last Clear, so call order decides which labels survive.
 */
#include "render/paint/LabelCache.h"

#include <algorithm>

void LabelCache::Clear() {
  m_placed.clear();
  m_room.reset();
}

void LabelCache::SetRoom(const RECT* room) {
  if (room)
    m_room = *room;
  else
    m_room.reset();
}

bool LabelCache::Admit(const RECT& box) {
  // Compares sizes only; where the box lies relative to the room plays no part.
  if (m_room && (box.right - box.left > m_room->right - m_room->left || box.bottom - box.top > m_room->bottom - m_room->top))
    return false;
  // Only the new box is grown, so the gap is 5 pixels, not 10: beside a label ending at x = 100,
  // one starting at 105 is admitted and one at 104 refused.
  const RECT grown{box.left - kBuffer, box.top - kBuffer, box.right + kBuffer, box.bottom + kBuffer};
  for (const RECT& other : m_placed)
    if (grown.left < other.right && other.left < grown.right && grown.top < other.bottom && other.top < grown.bottom)
      return false;
  m_placed.push_back(box);
  return true;
}

RECT LabelCache::BoundsOf(const POINT quad[4]) {
  RECT r{quad[0].x, quad[0].y, quad[0].x, quad[0].y};
  for (int i = 1; i < 4; ++i) {
    r.left = std::min(r.left, quad[i].x), r.right = std::max(r.right, quad[i].x);
    r.top = std::min(r.top, quad[i].y), r.bottom = std::max(r.bottom, quad[i].y);
  }
  return r;
}
