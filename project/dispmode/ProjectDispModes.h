// The project's display-mode copies: a stored display mode into the default
// one, the default one captured from the layers, and the layer lookup by a
// stored path that display modes apply by. The project's own code calls
// these; KvtMgr keeps one-line forwarding members of the same names for the
// callers outside project/ (project/KvtMgrForward.cpp). The display-mode
// tree itself is the project's (KvtMgrFamilies.cpp).
#pragma once

class KvtDispMode;
class KvtLayer;
class KvtMgr;

// Title, mode record and draw order of `mode` into the default display mode;
// marks the project (null: nothing).
void KvtPrjSetDispMode(KvtMgr& project, KvtDispMode* mode);
// The display mode of the tree (by ID or tree index) into the default one.
int KvtPrjSelectDispMode(KvtMgr& project, int value, int byIndex);
// A full copy (per-layer records included) of the display mode of that
// title into the default display mode.
int KvtPrjSelectDispModeByName(KvtMgr& project, const char16_t* title);
// Rebuilds the default display mode's per-layer records from the layers.
void KvtPrjCaptureDefaultDispMode(KvtMgr& project);
// Drops leading path parts up to each backslash in turn until a layer is found.
KvtLayer* KvtPrjFindLayerByTrimmedPath(const KvtMgr& project, const char16_t* path);
