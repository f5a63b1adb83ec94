// The one lookup of a style table named by a layer or a display mode.
#pragma once

class KvtMgr;
class RenderParams;

// By path, else by title over the whole tree, in `project` (may be null),
// else in the system project.
RenderParams* FindRenderParamsOrSystem(const KvtMgr* project, const char16_t* pathOrTitle);
