// The selection bridge between a layer and its attribute tables.
#pragma once

class KvtLayer;

// The selected elements of the kind (0: nodes, arcs, polygons and points)
// become the selected records of its table (none for mesh cells), after a
// refresh of the table. 1 when the kind has a table.
int SelectionToDb(KvtLayer& layer, int kind);
// The table's selected records become the kind's selection (every other
// element of the kind unselected); mesh cells are left alone. 1 when the
// kind has a table.
int SelectionFromDb(KvtLayer& layer, int kind);
