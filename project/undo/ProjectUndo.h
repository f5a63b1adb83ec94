// The project's operations over its undo and redo stores (the stores are
// UndoBuffer, project/KvtUndo.h), and the document replacements the restores
// use. The project's own code calls these; KvtMgr keeps one-line forwarding
// members of the same names for the callers outside project/
// (project/KvtMgrForward.cpp).
#pragma once

class KvtDb;
class KvtLayer;
class KvtMgr;
class KvtPicture;
struct HxRotRect;
struct UndoInfo;

// Switches both stores on or off; a change of state empties them. The
// previous state.
int KvtPrjEnableUndo(KvtMgr& project, int on);
// Sets both stores' state without emptying them; the previous state.
int KvtPrjSetUndoEnabled(KvtMgr& project, int on);
// Empties both stores, keeping their state.
void KvtPrjResetUndo(KvtMgr& project);
// Opens a step named `name` (null: unnamed) with the view (null: none) at
// the present time; the redo store is emptied. 0 while undo is off.
int KvtPrjBeginUndoStep(KvtMgr& project, const char16_t* name, const HxRotRect* view);
int KvtPrjBeginUndoStepInfo(KvtMgr& project, const UndoInfo& step);
// The layer `id` replaced by `layer` (which takes its place, path and ID);
// the old layer is deleted. 0 when the project has no such layer.
int KvtPrjRestoreLayer(KvtMgr& project, int id, KvtLayer* layer);
// The picture `id` replaced by `picture` (which takes its place, path,
// untitled flag and ID; the old one is deleted), or, when the project holds
// none of that ID, added to the root picture folder under the ID.
int KvtPrjRestorePicture(KvtMgr& project, int id, KvtPicture* picture);
// The layer's table of `kind` replaced by `table`, which takes its ID.
int KvtPrjReplaceLayerTable(KvtMgr& project, int layerId, int kind, KvtDb* table);
