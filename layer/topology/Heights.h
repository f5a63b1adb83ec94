// Editing the heights (z) of vector elements: one element, one arc vertex,
// or all (or the selected) arcs, nodes, points or the boundary arcs of
// polygons, by setting (op other than 1 and 2), adding (op 1) or
// multiplying (op 2); and moving heights between elements and a field of
// the kind's attribute table. Op 0 tests first whether anything would
// change; every other set writes. Carry passes a node's new z to the ends
// of its arcs, and an arc end's new z to its node.
#pragma once

#include "layer/LayerRecords.h"

class KvtDb;
class KvtLayer;

int SetElementZ(KvtLayer& layer, int kind, int id, double value, int op, int carry);
int SetItemZ(KvtLayer& layer, const _ITEMID* item, double value, int op, int carry);
int SetArcVertexZ(KvtLayer& layer, int arc, int vertex, double value, int op, int carry);
int SetArcsZ(KvtLayer& layer, double value, int selectedOnly, int op);
int SetNodesZ(KvtLayer& layer, double value, int selectedOnly, int op, int carry);
int SetPolsZ(KvtLayer& layer, double value, int selectedOnly, int op);
int SetPntsZ(KvtLayer& layer, double value, int selectedOnly, int op);
// The mean z of each element (a polygon: of all vertices of its boundary
// arcs) into the field. 1 when any value was written.
int ZToField(KvtLayer& layer, int kind, int field, int selectedOnly);
// The field's value as each element's z (a polygon: its boundary arcs'
// vertices and their end nodes); null values are passed over.
int FieldToZ(KvtLayer& layer, int kind, int field, int selectedOnly);
// 1 and the value when the field holds one (links followed); 0 for a null.
int ReadFieldDouble(KvtDb* table, int field, int record, double* out);
