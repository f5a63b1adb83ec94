// The wide-area vector slots of a project (codes 801 to 899 when the slots'
// mode is 0): each slot's layer files loaded on demand and drawn through the
// ordinary layer painting with the display mode's Background block, at the
// scales the slot and each entry allow.
#pragma once

class PaintDrawers;

// Fills one table's wide-area entries (a painter's own table, in tests):
// both slot drawings.
void RegisterWideAreaDrawers(PaintDrawers& table);
// Start-up only: the wide-area entries every painter made afterwards copies.
void RegisterWideAreaDefaults();

// The drawing when the slots' mode is not 0 (code 821 only): every entry's
// layer drawn through the whole draw order at once (WvecSlotInOrderDrawer.cpp).
void RegisterWideAreaInOrderDrawer(PaintDrawers& table);
void RegisterWideAreaInOrderDefault();
