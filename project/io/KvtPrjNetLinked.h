// Network-linked projects: the stub form of a project file (its title, its
// network source and the local sections) and the remote data it stands for.
#pragma once

#include <cstdint>
#include <string>

class CFile;
class HxProgress;
class KvtMgr;

// Copies the remote file named by path (null: the source's OrgPath) into a
// new file of its own in the temporary folder, "<name>-XXXXXX<ext>" (never a
// name another download shares); its path goes to `out`. The remote length,
// or 0 when nothing was copied (`out` then empty).
int64_t KvtPrjDownloadNetFile(KvtMgr& project, const char16_t* path, std::u16string& out, int flags,
                              HxProgress* progress);
// Writes the stub: the title, the network source and the local sections of
// `mask`; 0 without a network source.
int KvtPrjWriteNetLinked(KvtMgr& project, CFile* file, int* error, HxProgress* progress, int mask);
// Reads a stub at the file position: its own sections, then the whole
// remote project, then (unless the server's data is the project's) the
// stub's local sections again over it.
int KvtPrjReadNetLinked(KvtMgr& project, CFile* file, int* error, HxProgress* progress);
