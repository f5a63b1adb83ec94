// The walk both wide-area slot drawings share: the slots in the set's
// drawing order, each slot's visibility (or its template layer's), its
// entries from the last to the first with their scale range and extent, the
// entry's layer loaded from the slot cache and set up in the painter. The
// entry counter runs over every entry, passed over or not, so one entry
// keeps one slot of the paint's wide-area slot array for the whole paint.
#pragma once

#include <functional>

#include "platform/win/WinTypes.h"
#include "render/paint/PaintSlots.h"

class KvtPaint;
class KvtWaLine;
struct _KvtLayerInfoSt;

struct WvecSlotWalk {
  // The template layer of a slave slot found by its title alone and taken
  // when visible (the display's layer table not asked).
  bool templateByTitle = false;
  // Whether the entry's recorded content can show anything (before its file is read).
  std::function<bool(const _KvtLayerInfoSt& entry)> content;
  // Draws the entry's layer, set up as the painter's current layer; `slot`
  // is the entry's place in the wide-area slot array (null past its end).
  std::function<void(PaintSlot* slot)> draw;
};

// The slot set of the painter's project and the display mode's Background
// block, with the line symbols bound and the block's scale control taken;
// null when the project has no set or the display mode draws no slots.
const BYTE* BeginWvecSlots(KvtPaint& painter, KvtWaLine** set);
void WalkWvecSlots(KvtPaint& painter, KvtWaLine& set, PaintSlots* wvecSlots, const WvecSlotWalk& walk);
// Whether the entry's extent (from its coordinate block, in the view's
// frame) meets the view; an entry whose block gives no extent is taken.
bool WvecEntryMeetsView(KvtPaint& painter, const _KvtLayerInfoSt& entry);
// Whether an entry's counts and display records give anything to draw with
// the switch block at a code: 801 attribute texts, 821 shapes, 899 polygon
// fills, 0 any of them. An entry whose counts are all 0 recorded none: its
// layer is read and decides.
bool WvecEntryHasContent(const BYTE* block, const _KvtLayerInfoSt& entry, int code);
