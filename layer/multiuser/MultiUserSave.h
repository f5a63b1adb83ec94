// Shared layers: entering and leaving multi-user mode, the save that merges
// a layer into its shared file, and change tracking. The layer keeps the
// members of the same names as thin forwarders for its outside callers.
#pragma once

#include <string>

// The step of a multi-user save that puts the merged file in the shared
// file's place, replaceable by tests (null: rename(2)). The function answers
// 0 on success, as rename(2) does.
using LayerFileReplace = int (*)(const char* from, const char* to);
void KvtLayerSetFileReplace(LayerFileReplace replace);

class KvtLayer;
class HxProgress;

// Enters multi-user mode on a new shared file (saving the layer there), or
// leaves it with an empty path. 0 when a file exists at the path or the save fails.
int BindMultiUserFile(KvtLayer& layer, const std::u16string& path);
// Merges the layer into the shared file under the cross-process lock:
// 1 saved, 0 not (error: 0, 106, 107, 111 or the reader's or writer's
// code). `merged` (may be null) receives the merged copy, owned by the caller.
int MultiUserSave(KvtLayer& layer, const std::u16string& path, int* error, HxProgress* progress, KvtLayer** merged);
// Change tracking: the start time, counter and table counts recorded, a new "@LTMID".
int StartTimeTracking(KvtLayer& layer);
int StopTimeTracking(KvtLayer& layer);
// The changes of a tracked copy merged into the layer: 0 done (also for
// null), -1 stopped, -9 the copy does not track, -2/-3 start time/counter differ.
int MergeTracked(KvtLayer& layer, KvtLayer* copy, HxProgress* progress);
