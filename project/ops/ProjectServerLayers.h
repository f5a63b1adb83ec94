// The layers of a project bound to a layer server, brought up to date.
#pragma once

class KvtMgr;

// Every layer of the tree bound to a layer server whose server copy is newer
// than the one last seen is replaced by a fresh copy (in its place, with its
// ID and base-layer role) that takes the old layer's display state: its
// visibility, render sets, display records and drawing settings. The number
// of layers replaced; a server that does not answer leaves its layers as
// they are.
int KvtPrjRefreshServerLayers(KvtMgr& project);
