// Change detection between a project and a reference version of it: the
// layers are paired by title and each is checked against its counterpart.
#pragma once

#include <set>
#include <string>

class HxProgress;
class KvtMgr;

// Every visible layer of the project (and the current one) is checked
// against the reference layer of its title (DetectChanges: the changed
// elements selected) and a message per layer goes to the progress object's
// log; a layer without a counterpart has its selection cleared. The number
// of layers compared; a stop ends the loop.
int DetectProjectChanges(KvtMgr& project, KvtMgr& reference, int ignored, const std::set<std::u16string>* excluded,
                         HxProgress* progress);
