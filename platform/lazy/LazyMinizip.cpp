// minizip's functions that the zip archives of util call, opened on first use.
#include <minizip/unzip.h>
#include <minizip/zip.h>

#include "platform/lazy/LazyLibrary.h"

// The two open functions fail with a null handle and the others with -1, which is minizip's
// UNZ_ERRNO and not one of its ordinary outcomes. unzReadCurrentFile returns a byte count, with 0
// for the end of the entry, so a 0 here would pass for an empty entry. unzGoToNextFile reports the
// end of the list with a code of its own (-100), so -1 does not look like a finished listing
// either. On failure the output structures and buffers are left unwritten. Arguments are passed on
// by position, up to a18 in zipOpenNewFileInZip4_64, so the two lists must keep the same order.
KVT_LAZY_FORWARD(LazyMinizip(), -1, int, unzClose, (unzFile a0), (a0))
KVT_LAZY_FORWARD(LazyMinizip(), -1, int, unzCloseCurrentFile, (unzFile a0), (a0))
KVT_LAZY_FORWARD(LazyMinizip(), -1, int, unzGetCurrentFileInfo64,
                 (unzFile a0, unz_file_info64* a1, char* a2, uLong a3, void* a4, uLong a5, char* a6, uLong a7),
                 (a0, a1, a2, a3, a4, a5, a6, a7))
KVT_LAZY_FORWARD(LazyMinizip(), -1, int, unzGetGlobalInfo64, (unzFile a0, unz_global_info64* a1), (a0, a1))
KVT_LAZY_FORWARD(LazyMinizip(), -1, int, unzGoToFirstFile, (unzFile a0), (a0))
KVT_LAZY_FORWARD(LazyMinizip(), -1, int, unzGoToNextFile, (unzFile a0), (a0))
KVT_LAZY_FORWARD(LazyMinizip(), nullptr, unzFile, unzOpen64, (const void* a0), (a0))
KVT_LAZY_FORWARD(LazyMinizip(), -1, int, unzOpenCurrentFile, (unzFile a0), (a0))
KVT_LAZY_FORWARD(LazyMinizip(), -1, int, unzOpenCurrentFilePassword, (unzFile a0, const char* a1), (a0, a1))
KVT_LAZY_FORWARD(LazyMinizip(), -1, int, unzReadCurrentFile, (unzFile a0, voidp a1, unsigned a2), (a0, a1, a2))
KVT_LAZY_FORWARD(LazyMinizip(), -1, int, zipClose, (zipFile a0, const char* a1), (a0, a1))
KVT_LAZY_FORWARD(LazyMinizip(), -1, int, zipCloseFileInZip, (zipFile a0), (a0))
KVT_LAZY_FORWARD(LazyMinizip(), nullptr, zipFile, zipOpen64, (const void* a0, int a1), (a0, a1))
KVT_LAZY_FORWARD(LazyMinizip(), -1, int, zipOpenNewFileInZip4_64,
                 (zipFile a0, const char* a1, const zip_fileinfo* a2, const void* a3, uInt a4, const void* a5, uInt a6,
                  const char* a7, int a8, int a9, int a10, int a11, int a12, int a13, const char* a14, uLong a15,
                  uLong a16, uLong a17, int a18),
                 (a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18))
KVT_LAZY_FORWARD(LazyMinizip(), -1, int, zipWriteInFileInZip, (zipFile a0, const void* a1, unsigned a2), (a0, a1, a2))
