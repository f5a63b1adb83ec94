/*
 * Looks in the given project first, so its own style table hides one of the same path or title in
 * the system project.
 */
#include "project/ops/RenderParamsLookup.h"

#include "project/KvtMgr.h"

RenderParams* FindRenderParamsOrSystem(const KvtMgr* project, const char16_t* pathOrTitle) {
  if (project)
    if (RenderParams* params = project->FindRenderParamsByPath(pathOrTitle)) return params;
  const KvtMgr* system = KvtMgr::GetSystemProject();
  return system ? system->FindRenderParamsByPath(pathOrTitle) : nullptr;
}
