// The table form of a coordinate frame: one record of an attribute table
// (type, datum, two corners, resolution, zone, scale and the z transform).
#pragma once

class CoordInfo;
class KvtDb;

// A new one-record table titled `title` (null: no title) that the caller
// owns; null when the table cannot be made. A paper frame is written as the
// plane frame it stands on.
KvtDb* CoordInfoWriteTable(const CoordInfo& info, const char16_t* title);
// Sets the frame from the table's first record; 1 when a usable frame was
// read, 0 (the frame unchanged) otherwise.
int CoordInfoReadTable(CoordInfo& info, KvtDb* table);
