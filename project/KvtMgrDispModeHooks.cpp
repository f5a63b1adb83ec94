// The project's display-mode members until the display-mode library defines
// them: no default display mode, no display-mode tree, no undo stores and no
// bookmarks, so each of these answers "nothing".
#include "project/KvtMgr.h"

void KvtMgr::ConstructDispModeMembers() {}
void KvtMgr::DestroyDispModeMembers() {}
int KvtMgr::IsDispModeModified() const { return 0; }
void KvtMgr::ClearDispModeModified() {}
int KvtMgr::GetDispModeSerial() const { return 0; }
void KvtMgr::RenameDispModeFolder(const std::u16string&) {}
void KvtMgr::CaptureDefaultDispMode() {}
