// The slot-set section of a project file. Its bytes stay kept and go back as
// they came; the project's slot set is filled from them so that its slots
// draw and serve the route searches.
#pragma once

class KvtMgr;

// Fills the project's slot set from the kept section; 1 when it read, 0
// when there was none or it did not read (the load goes on either way).
int KvtPrjReadWaLine(KvtMgr& mgr);
