// The merge of a layer's changes into another copy of it (the shared file's
// copy in a multi-user save, or a layer in memory for change tracking).
#pragma once

class KvtLayer;
class HxProgress;

// The changes of `source` carried into `target` by element time stamps;
// polygons rebuilt from the merged arcs. 1 done, 0 stopped.
int MergeUpdate(KvtLayer& source, KvtLayer& target, HxProgress* progress);
