// The style tables a layer names for its element kinds and the fields of
// their attribute tables that carry the render keys.
#pragma once

class KvtLayer;
class KvtMgr;
class RenderParams;

// The style table named by the kind's render title (kinds 1-4) in the
// owning project, else in the system project; null when none has it.
RenderParams* GetRenderParams(const KvtLayer& layer, int kind);
// The same looked up through `project` (the painter's project).
RenderParams* GetRenderParamsIn(const KvtLayer& layer, int kind, KvtMgr* project);
// The render-key fields of the kind's table: [0] the key (Integer, else
// Real), [1] [2] [3] the Real, Color and Mask sub-keys; -1 where none.
// 0 (all -1) when the kind has no table.
int GetRenderKeyFields(const KvtLayer& layer, int kind, int fields[4]);
