// Lookups of the per-layer element display flags by field value.
#include "draw/LayerElmDispFlags.h"

int LayerElmDispFlags::Part::FlagOf(int value) const {
  for (const Range& r : ranges)
    if (value >= r.min && value <= r.max) return r.flag;
  return defaultFlag;
}

const LayerElmDispEntry* LayerElmDispFlags::Part::EntryOf(int value) const {
  for (const LayerElmDispEntry& e : entries)
    if (e.Holds(value)) return &e;
  return nullptr;
}
