// Archive members: a document path whose extension (compared in upper case)
// is longer than three characters and ends in "ZZ", or is ".ATAV", names a
// zip archive holding the document's file. The archive code serves the two
// calls on the service record (EngineServices::Archive): start-up sets
// KvtZipArchiveHooks; with KvtNoArchiveHooks such a path loads as a plain
// file and saving to it fails at the final step.
#pragma once

#include <string>

#include "platform/win/WinTypes.h"

class CFile;

struct KvtArchiveHooks {
  // The archive's member as a readable file (the caller deletes it); null
  // when the path cannot be opened as an archive.
  CFile* (*openMember)(const std::u16string& archivePath);
  // Stores the written file as the archive's member and deletes the written
  // file; 1 on success.
  BOOL (*packMember)(const std::u16string& writtenFile, const std::u16string& archivePath);
};

// The calls of the service record; a null member stands for the "none" of
// that call. A record without them is reported as a missing service.
KvtArchiveHooks KvtGetArchiveHooks();
// The calls of a program without archive code; they live as long as the process.
const KvtArchiveHooks& KvtNoArchiveHooks();
// The calls over the zip reader (util/HxZipExtract.h), which start-up installs.
const KvtArchiveHooks& KvtZipArchiveHooks();

// Whether the path names an archive member by the rule above.
bool KvtIsArchivePath(const std::u16string& path);
