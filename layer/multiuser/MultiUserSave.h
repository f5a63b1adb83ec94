// The step of a multi-user save that puts the merged file in the shared
// file's place, replaceable by tests (null: rename(2)). The function answers
// 0 on success, as rename(2) does.
#pragma once

using LayerFileReplace = int (*)(const char* from, const char* to);
void KvtLayerSetFileReplace(LayerFileReplace replace);
