// Layers whose loading a project put off: loaded for a reader that needs
// their elements.
#pragma once

class KvtMgr;

// Loads the project's layer of the ID when its loading was put off (and
// refreshes its tables): 1 when it loaded, 0 when it had nothing left to
// load, failed, or is not one of the project's.
int LoadDeferredLayer(KvtMgr& project, int id);
