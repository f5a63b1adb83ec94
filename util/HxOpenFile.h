// Opening files by path or URL. A path that begins with "http:", "https:" or
// "ftp:" is downloaded whole (within the limits of the settings section
// "Inet") and read from memory; files opened for writing are buffered HxFile
// objects created with exclusive access. The write mode (what happens to an
// existing target first) and the buffered-write switch are kept per thread.
#pragma once

#include <cstdint>
#include <string>

#include "util/HxFile.h"
#include "util/HxProgress.h"

// Download limits read from the settings section "Inet": ConnectTimeout and
// ReadTimeout (ms, 15000 and 60000), MaxRedirects (5), MaxDownloadKB (262144),
// Proxy (empty: the environment's), CaFile (empty: the system's store),
// AllowedHosts (comma-separated host names, ".name" for a domain; empty: all).
// TLS certificates are always verified.
CFile* HxOpenReadFile(const char16_t* path);
HxFile* HxOpenReadHxFile(const char16_t* path, int flags);
CFile* HxOpenHttpFile(const char16_t* url);
CFile* HxOpenFtpFile(const char16_t* url);
// 1 when the path begins with the scheme (longer than it, case ignored).
int HxHasScheme(const char16_t* path, const char16_t* scheme);

HxFile* HxCreateHxFile(const char16_t* path, int type);
CFile* HxOpenWriteFile(const char16_t* path);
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
