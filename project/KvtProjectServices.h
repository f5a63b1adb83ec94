// What the project library provides to the libraries below it: the project
// answers of the table and layer services (access checks, modified marks,
// lookups, item paths, unit texts), the project path that deferred documents
// resolve against, and the system-project questions of the style tables.
#pragma once

// Installs them all (start-up calls this once, before any document is made;
// tests call it directly). Calling it again changes nothing. The members
// that later libraries answer (formulas, ranks, search options, the change
// log, background images, multi-user tables) are added to these same
// objects, never to a second one.
void KvtProjectInstallServices();

class KvtDbServices;
class KvtLayerServices;
// The one services object of each kind that the project installs.
KvtDbServices& KvtProjectDbServices();
KvtLayerServices& KvtProjectLayerServices();

class KvtDispMode;
struct LayerSearchMode;
// The element switches of a display mode that layer searches read.
void DispModeSearchSwitches(const KvtDispMode& mode, LayerSearchMode& out);
