// Copying, moving and deleting whole folder trees with progress and cancel,
// folder creation along a path, and attribute changes across a tree. Folders
// are created with the process's umask; there are no access lists here.
#pragma once

#include "platform/win/WinTypes.h"

#include <atomic>
#include <cstdint>
#include <string>

// The caller's progress receiver (may be null everywhere).
class HxTreeProgress {
public:
  virtual ~HxTreeProgress() = default;
  // Non-zero cancels.
  virtual int Progress(DWORD done, int total) = 0;
  virtual void CurrentFile(const char16_t*) {}
  int total = 0;
  DWORD done = 0;
};

// Answers non-zero for a file (full source path) that is to be taken.
using HxTreeFilter = int (*)(const char16_t* path);

// The process-wide cancel flag of the current file copy.
extern std::atomic<int> HxFileCancel;

// One unit per started 64 KiB of the low 32 bits of the size, at least 1.
DWORD HxProgressWeight(uint64_t size);
int HxIsSetupFile(const char16_t* path);

int HxCopyFolder(const char16_t* source, const char16_t* target, HxTreeProgress* progress, HxTreeFilter filter, int depth);
int HxMoveFolder(const char16_t* source, const char16_t* target, HxTreeProgress* progress);
int HxDeleteFolder(const char16_t* folder);
int HxDeleteTree(const char16_t* folderWithBackslash);
int HxCreateFolderPath(const char16_t* path);
int HxCreateFolders(const char16_t* path, int open);
// 1 created, 2 already there, 0 failed. The folder gets the umask's mode.
int HxCreateOpenFolder(const char16_t* path);
// Access lists do not exist here: the folder is created plainly (1, 2 or 0).
int HxCreateFolderWithAcl(const char16_t* path, const void* owner, const void* acl);
// Only the read-only bit (0x01) has a meaning here: it clears or sets the write permission.
void HxSetTreeAttributes(const char16_t* folder, DWORD clear, DWORD set, int recurse);
// No shell progress window here: a tree copy of every entry (set-up files too,
// as the shell takes them) at every depth, without progress.
int HxShellCopyFolder(const char16_t* source, const char16_t* target, const char16_t* title, void* owner);
int HxTreeWeight(const char16_t* folder, int& sum, HxTreeFilter filter, int depth);
int HxCopyFileProgress(const char16_t* source, const char16_t* target, const char16_t* targetFolder, HxTreeProgress* progress);
int HxMoveFileProgress(const char16_t* source, const char16_t* target, const char16_t* targetFolder, HxTreeProgress* progress);
