// The records of nested background projects in a project file: the current
// form (written and read) and the version 6 form (read only). Each record is
// one project, embedded or given by path (or by a network source), with its
// display modes and scale-display record.
#pragma once

class CFile;
class KvtMgr;
struct KvtFileStatus;

// Writes the record of `project`, nested in `owner`, at the file position:
// by its network source when it has one, else by path relative to the
// owner's file when it has one, else embedded.
int KvtPrjWriteBkProject(KvtMgr& owner, CFile* file, KvtMgr* project);
// Reads a record at the file position: a new project of `owner` (owned by
// the caller) or null; `status` receives the outcome.
KvtMgr* KvtPrjReadBkProject(KvtMgr& owner, CFile* file, KvtFileStatus& status);
// The same for a record of a version 6 image.
KvtMgr* KvtPrjReadBkProjectV6(KvtMgr& owner, CFile* file, KvtFileStatus& status);
// Reads a nested project from an opened file (deleted here), everything but
// its own nested projects.
void KvtPrjReadNested(KvtMgr& project, CFile* opened);
