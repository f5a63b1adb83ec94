// Opening files by path or URL. A path that begins with "http:", "https:" or
// "ftp:" is downloaded whole and read from memory, through the URL opener
// of the service record (EngineServices::UrlOpener, served by
// util/net/HxOpenUrl.h); files opened for writing are
// buffered HxFile objects created with exclusive access. The write mode (what
// happens to an existing target first) and the buffered-write switch are kept
// per thread.
#pragma once

#include <cstdint>
#include <string>

#include "util/HxFile.h"
#include "util/HxProgress.h"

// A relative name opens nothing: it has no document to anchor it (callers
// anchor names through the road, util/HxRoad.h, first).
// A URL opens through the URL opener of the service record; while none is
// set the missing service is reported and the URL opens as nothing. A URL is
// never tried again as a local path.
CFile* HxOpenReadFile(const char16_t* path);
// With flags 0 a URL is copied into a temporary file, removed when the file
// is deleted. A local path opens as an HxFile of the type in the low four
// bits of flags, which others may read too unless kHxOpenReadExclusive is set.
HxFile* HxOpenReadHxFile(const char16_t* path, int flags);
constexpr int kHxOpenReadExclusive = 0x1000;

// 1 when the path begins with the scheme (longer than it, case ignored).
int HxHasScheme(const char16_t* path, const char16_t* scheme);
// Whether the path is an address the URL opener downloads (http, https, ftp).
bool HxIsUrl(const char16_t* path);

HxFile* HxCreateHxFile(const char16_t* path, int type);
CFile* HxOpenWriteFile(const char16_t* path);
// The same for a file named by stored data: the last name is created in its
// folder as written, never through a symbolic link (CFile::osNoFollow); with
// createNew only a new file is made.
CFile* HxCreateFileNoFollow(const char16_t* path, int createNew);
HxFile* HxCreateDeleteOnCloseFile(const char16_t* path);
void HxPushWriteMode(int mode);
void HxPopWriteMode();
int HxGetWriteMode();
void HxPushBufferedWrite(int value);
void HxPopBufferedWrite();

class HxOpenWriteModeScope {
public:
  explicit HxOpenWriteModeScope(int mode) { HxPushWriteMode(mode); }
  virtual ~HxOpenWriteModeScope() { HxPopWriteMode(); }
  HxOpenWriteModeScope(const HxOpenWriteModeScope&) = delete;
  HxOpenWriteModeScope& operator=(const HxOpenWriteModeScope&) = delete;
};

HxFile* HxCreateTempHxFile(int mode);
CFile* HxOpenTempWriteFile(std::u16string& pathOut);
CFile* HxOpenUniqueTempFile(const char16_t* prefix, const char16_t* extension, std::u16string& pathOut);
void HxCloseAndDeleteFile(CFile* file, const char16_t* path);

HxFile* HxLockFile(const char16_t* path, int mode);

BOOL HxCopyFileData(CFile* source, CFile* target, uint64_t count);
uint64_t HxReadLarge(CFile* file, void* buffer, uint64_t size, uint64_t count, HxProgress* progress);
uint64_t HxWriteLarge(CFile* file, const void* buffer, uint64_t size, uint64_t count, HxProgress* progress);
