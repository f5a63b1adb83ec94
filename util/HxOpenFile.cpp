/*
 * Opens, creates, locks and copies files, handing out objects that the caller owns and must
 * delete. Reading goes either to the URL opener or to an HxFile on an absolute path. Most writing
 * goes through HxCreateHxFile, which first applies the thread's write mode to the target and then
 * creates it. The write mode and the buffered switch are thread-local values with a stack of
 * earlier ones, so each push needs its pop on the same thread. The block functions at the end move
 * data in limited chunks, so a single call never asks for more than an unsigned count holds.
 */
#include "util/HxOpenFile.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "util/EngineServices.h"
#include "util/HxFileOps.h"
#include "util/HxOsPath.h"
#include "util/HxFileTemp.h"
#include "util/HxMemFile.h"
#include "util/HxPath.h"
#include "util/HxPathOs.h"
#include "util/HxWideText.h"

namespace {

// With 0, HxDeleteFile is not called for an existing target before it is created; any other value
// is passed on to it.
thread_local int t_writeMode = 0;
thread_local std::vector<int> t_writeModes;
// Starts at 1, so a thread that pushes nothing writes through files of type 2.
thread_local int t_buffered = 1;
thread_local std::vector<int> t_bufferedStack;

// Open flags of the HxFile objects made here (CFile::OpenFlags).
constexpr unsigned kReadShared = CFile::typeBinary | CFile::shareDenyWrite;        // 0x8020
constexpr unsigned kReadExclusive = CFile::typeBinary | CFile::shareExclusive;     // 0x8010
constexpr unsigned kReadDenyRead = CFile::typeBinary | CFile::shareDenyRead;       // 0x8030
constexpr unsigned kCreateExclusive =
    CFile::typeBinary | CFile::modeCreate | CFile::shareExclusive | CFile::modeReadWrite;  // 0x9012

// The URL opener of the service record (util/net serves it).
CFile* OpenUrl(const char16_t* url) {
  if (const auto opener = EngineGetServices().UrlOpener) return opener(url);
  EngineServiceMissing("UrlOpener");
  return nullptr;
}

}  // namespace

bool HxIsUrl(const char16_t* path) {
  return HxHasScheme(path, u"http:") || HxHasScheme(path, u"https:") || HxHasScheme(path, u"ftp:");
}

int HxHasScheme(const char16_t* path, const char16_t* scheme) {
  if (!path || !scheme) return 0;
  size_t n = std::char_traits<char16_t>::length(scheme);
  size_t len = std::char_traits<char16_t>::length(path);
  // The path must go on after the scheme: "http:" alone gives 0, "http:/" gives 1.
  if (len <= n) return 0;
  return HxStartsWithNoCase(std::u16string_view(path, len), std::u16string_view(scheme, n)) ? 1 : 0;
}

CFile* HxOpenReadFile(const char16_t* path) {
  if (!path || !*path) return nullptr;
  // A URL that could not be downloaded is not tried again as a local path.
  if (HxIsUrl(path)) return OpenUrl(path);
  return HxOpenReadHxFile(path, 0);
}

HxFile* HxOpenReadHxFile(const char16_t* path, int flags) {
  if (!path || !*path) return nullptr;
  // With any flag set a URL is not downloaded and goes on to the checks for local paths.
  if (flags == 0 && HxIsUrl(path)) {
    // Owned here, so the download is freed on each way out, also when no temporary file can be
    // made.
    std::unique_ptr<CFile> download(OpenUrl(path));
    if (!download) return nullptr;
    std::unique_ptr<HxFile> temp(HxCreateTempHxFile(1));
    if (!temp) return nullptr;
    temp->CopyFrom(download.get());
    // The copy was written from the start of the file, so it is rewound for the caller to read
    // from the first byte.
    temp->SeekToBegin();
    return temp.release();
  }
  // A relative name has nothing to anchor it here: the process's current
  // folder is no document's folder (HxRoadResolve anchors names first).
  if (HxPathRootLength(path) == 0) return nullptr;
  // The exclusive bit 0x1000 lies outside the mask: flags 0x1002 mean type 2 with exclusive
  // access.
  auto f = std::make_unique<HxFile>(flags & 0x0F);
  if (!f->Open(path, (flags & kHxOpenReadExclusive) ? kReadExclusive : kReadShared)) return nullptr;
  return f.release();
}

HxFile* HxCreateHxFile(const char16_t* path, int type) {
  if (!path || !*path) return nullptr;
  // This has to come before Open, which creates the target anew. Temporary names are left out of
  // the write mode.
  if (t_writeMode != 0 && !HxIsTempName(path)) HxDeleteFile(path, t_writeMode);
  auto f = std::make_unique<HxFile>(type);
  if (!f->Open(path, kCreateExclusive)) return nullptr;
  return f.release();
}

// Only the value 1 selects type 2; any other value of the switch gives type 0.
CFile* HxOpenWriteFile(const char16_t* path) { return HxCreateHxFile(path, t_buffered == 1 ? 2 : 0); }

CFile* HxCreateFileNoFollow(const char16_t* path, int createNew) {
  if (!path || !*path) return nullptr;
  // With createNew an existing target is left alone, since clearing it away first would let the
  // creation succeed over it.
  if (!createNew && t_writeMode != 0 && !HxIsTempName(path)) HxDeleteFile(path, t_writeMode);
  auto f = std::make_unique<HxFile>(t_buffered == 1 ? 2 : 0);
  const unsigned flags = kCreateExclusive | HxFile::osNoFollow | (createNew ? HxFile::osCreateNew : 0u);
  if (!f->Open(path, flags)) return nullptr;
  return f.release();
}

HxFile* HxCreateDeleteOnCloseFile(const char16_t* path) {
  // Takes the plain type whatever the thread's buffered switch says.
  auto f = std::make_unique<HxFile>(HxFile::typePlain);
  if (!f->Open(path, kCreateExclusive | HxFile::osTemporary)) return nullptr;
  return f.release();
}

// The old value is saved, so nested pushes unwind in reverse: from 0, pushing 2 and then 1 pops
// back to 2 and then to 0.
void HxPushWriteMode(int mode) {
  t_writeModes.push_back(t_writeMode);
  t_writeMode = mode;
}

void HxPopWriteMode() {
  // A pop without a push keeps the current value.
  if (t_writeModes.empty()) return;
  t_writeMode = t_writeModes.back();
  t_writeModes.pop_back();
}

int HxGetWriteMode() { return t_writeMode; }

void HxPushBufferedWrite(int value) {
  t_bufferedStack.push_back(t_buffered);
  t_buffered = value;
}

void HxPopBufferedWrite() {
  if (t_bufferedStack.empty()) return;
  t_buffered = t_bufferedStack.back();
  t_bufferedStack.pop_back();
}

HxFile* HxCreateTempHxFile(int mode) {
  auto* f = new HxFile(HxFile::typePlain);
  f->OpenTempFile(mode);
  return f;
}

// Never returns null: when no file can be made or opened, the data goes to a memory file. An empty
// pathOut tells the caller so, and that there is no file to delete.
CFile* HxOpenTempWriteFile(std::u16string& pathOut) {
  pathOut = HxMakeTempFile(u"KVT", u"");
  if (!pathOut.empty()) {
    if (CFile* f = HxOpenWriteFile(pathOut.c_str())) return f;
  }
  pathOut.clear();
  return new HxMemFile(TRUE);
}

CFile* HxOpenUniqueTempFile(const char16_t* prefix, const char16_t* extension, std::u16string& pathOut) {
  // The name is made and created in one step, so that no other caller gets it.
  pathOut = HxMakeTempFile(prefix ? prefix : u"", extension ? extension : u".tmp");
  if (!pathOut.empty()) {
    if (CFile* f = HxOpenWriteFile(pathOut.c_str())) return f;
    ::unlink(HxOsPath(pathOut).c_str());
  }
  pathOut.clear();
  return new HxMemFile(TRUE);
}

// Takes ownership of the file. An empty path, as the temporary openers leave it for a memory file,
// means that only the object goes.
void HxCloseAndDeleteFile(CFile* file, const char16_t* path) {
  if (file) {
    std::unique_ptr<CFile> owned(file);
    try {
      // A CFileException while closing is dropped, because the contents are about to be deleted.
      // The object is freed in either case, before the unlink.
      owned->Close();
    } catch (const CFileException&) {
    }
  }
  if (path && *path) ::unlink(HxOsPath(path).c_str());
}

// The lock lasts as long as the returned file stays open. Mode 1 uses the flags of a shared
// reader; other values except 0 use those that deny reading to others.
HxFile* HxLockFile(const char16_t* path, int mode) {
  if (mode == 0 || !path || !*path) return nullptr;
  auto f = std::make_unique<HxFile>(HxFile::typePlain);
  if (!f->Open(path, mode == 1 ? kReadShared : kReadDenyRead)) return nullptr;
  return f.release();
}

BOOL HxCopyFileData(CFile* source, CFile* target, uint64_t count) {
  if (!source || !target || count == 0) return FALSE;
  // All ones asks for the rest of the source from its current position.
  if (count == ~0ull) {
    uint64_t len = source->GetLength(), pos = source->GetPosition();
    // The comparison comes first because a position past the end would make the unsigned
    // difference huge.
    count = len > pos ? len - pos : 0;
    if (count == 0) return FALSE;
  }
  // The block is 16 MiB at most, so a copy of 40 MiB runs in steps of 16, 16 and 8.
  uint64_t blockSize = std::min<uint64_t>(count, 0x1000000);
  std::vector<BYTE> block;
  try {
    block.resize(blockSize);
  } catch (const std::bad_alloc&) {
    // Too little memory for the block is reported as a failed copy, before anything is written.
    return FALSE;
  }
  uint64_t done = 0;
  while (done < count) {
    unsigned want = static_cast<unsigned>(std::min<uint64_t>(blockSize, count - done));
    unsigned got = source->Read(block.data(), want);
    // The source ended early: what was read is already in the target, and the result is FALSE.
    if (got == 0) break;
    target->Write(block.data(), got);
    done += got;
  }
  return done >= count ? TRUE : FALSE;
}

uint64_t HxReadLarge(CFile* file, void* buffer, uint64_t size, uint64_t count, HxProgress* progress) {
  // The division finds a product that would not fit 64 bits before it is formed.
  if (!file || size == 0 || count == 0 || count > ~0ull / size) return 0;
  uint64_t total = size * count, done = 0;
  for (;;) {
    // Chunks of 64 MiB at most keep the count within an unsigned.
    unsigned chunk = static_cast<unsigned>(std::min<uint64_t>(0x4000000, total - done));
    if (chunk == 0) break;
    unsigned got = file->Read(static_cast<BYTE*>(buffer) + done, chunk);
    done += got;
    if (progress) progress->Step(static_cast<int>(done), static_cast<int>(total));
    if (got == 0) break;
  }
  // The result counts bytes, not items of the given size, and falls short of the total when the
  // file ends early.
  return done;
}

uint64_t HxWriteLarge(CFile* file, const void* buffer, uint64_t size, uint64_t count, HxProgress* progress) {
  if (!file || size == 0 || count == 0 || count > ~0ull / size) return 0;
  uint64_t total = size * count, done = 0;
  for (;;) {
    unsigned chunk = static_cast<unsigned>(std::min<uint64_t>(0x4000000, total - done));
    if (chunk == 0) break;
    file->Write(static_cast<const BYTE*>(buffer) + done, chunk);
    done += chunk;
    if (progress) progress->Step(static_cast<int>(done), static_cast<int>(total));
  }
  // Write gives back no count, so done grows by the whole chunk. The function returns either 0 for
  // refused arguments or the full total; an error in Write can only leave as an exception.
  return done;
}
