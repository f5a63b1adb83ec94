// The slot sets of the project's line catalogue as the route searches see
// them. The project keeps no line catalogue yet, so there is none to find.
#include "project/KvtMgr.h"

NetSlotSet* KvtMgr::FindSlotSet(const std::u16string& /*title*/) { return nullptr; }
