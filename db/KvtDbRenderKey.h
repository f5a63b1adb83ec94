// The render key of an attribute row: the integer a row's key field gives
// to choose its element's pen, brush or symbol in a style table.
#pragma once

class KvtDb;

// 1 when the table's render keys are floored (its RenderKeyFloor is 1), else 0.
int RenderKeyFloorOf(KvtDb* table);
// The render key of a row from a key field (enumerations, texts, numbers,
// bytes; numbers rounded with halves away from zero, or floored when
// floorKeys is 1; -1: as the table's RenderKeyFloor says); 0 when the row
// has no value there (key unchanged), else 1.
int RowRenderKey(KvtDb* table, int field, int row, int* key, int floorKeys = -1);
