// What the layer forms of quick shapes and editing shapes share: the field
// tables their attribute tables are made from, the display settings of each
// element kind, and the polygon made from one closed arc.
#pragma once

#include <cstdint>
#include <vector>

#include "util/HxRecords.h"

class KvtDb;
class KvtLayer;

// One field of a made table.
struct ShapeLayerField {
  const char16_t* name;
  int type;  // a field type code (db/KvtDbFieldType.h)
  int disp1;
  int disp2;
  uint8_t qdisp = 0;
  uint8_t renderKey = 0;
  uint8_t dispKey = 0;  // DispKeyF and DispKeyB
  uint8_t memo = 0;     // 32 characters and 256 bytes instead of 16 and 64
};

// Appends the fields to the table; the index of the first one, -1 when the
// table is missing or refused a field.
int AddShapeLayerFields(KvtDb* table, const ShapeLayerField* fields, int count);
// The kind's render-parameter name and SizeFix in both its display records.
void SetShapeLayerDisp(KvtLayer& layer, int kind, const char16_t* renderName);
// A polygon whose ring is the closed arc alone, a child of the root: its ID,
// 0 when the arc is not closed or the layer refused it.
int AddShapeLayerLoopPolygon(KvtLayer& layer, int arc);
// A full figure's outline ends exactly where it starts (the sine and cosine
// of a whole turn leave the last point a rounding step away).
void CloseShapeLayerRing(std::vector<_FPOINT>& outline);
