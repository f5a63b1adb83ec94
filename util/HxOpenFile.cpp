#include "util/HxOpenFile.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/inet/InetSession.h"
#include "util/HxConf.h"
#include "util/HxFileOps.h"
#include "util/HxOsPath.h"
#include "util/HxFileTemp.h"
#include "util/HxWideText.h"
#include "util/HxLog.h"
#include "util/HxMemFile.h"
#include "util/HxPath.h"

namespace {

thread_local int t_writeMode = 0;
thread_local std::vector<int> t_writeModes;
thread_local int t_buffered = 1;
thread_local std::vector<int> t_bufferedStack;

InetOptions DownloadOptions() {
  InetOptions o;
  o.connectTimeoutMs = std::max(1000, HxConfGetInt(u"Inet", u"ConnectTimeout", 15000));
  o.readTimeoutMs = std::max(1000, HxConfGetInt(u"Inet", u"ReadTimeout", 60000));
  o.maxRedirects = std::clamp(HxConfGetInt(u"Inet", u"MaxRedirects", 5), 0, 50);
  int64_t kb = HxConfGetInt64(u"Inet", u"MaxDownloadKB", 262144);
  o.maxBytes = static_cast<uint64_t>(kb > 0 ? kb : 262144) << 10;
  o.proxy = HxUtf8FromU16(HxConfGetString(u"Inet", u"Proxy", u""));
  o.caFile = HxUtf8FromU16(HxConfGetString(u"Inet", u"CaFile", u""));
  std::string hosts = HxUtf8FromU16(HxConfGetString(u"Inet", u"AllowedHosts", u""));
  for (size_t pos = 0; pos <= hosts.size();) {
    size_t end = hosts.find(',', pos);
    if (end == std::string::npos) end = hosts.size();
    std::string h = hosts.substr(pos, end - pos);
    h.erase(0, h.find_first_not_of(' '));
    h.erase(h.find_last_not_of(' ') + 1);
    if (!h.empty()) o.allowedHosts.push_back(h);
    pos = end + 1;
  }
  return o;
}

// The whole body in a memory file (grow step 1024), or null.
CFile* Download(const char16_t* url, bool http) {
  InetSession session(DownloadOptions());
  auto* mem = new CMemFile(1024);
  InetResponse r;
  bool ok = false;
  try {
    ok = session.Get(HxUtf8FromU16(url), r, [mem](const char* data, size_t n) {
      mem->Write(data, static_cast<unsigned>(n));
      return true;
    });
  } catch (...) {
    ok = false;
  }
  if (!ok || (http && r.status != 200)) {
    if (!ok) HxLogPrintNarrow("download failed: %s", r.errorText.c_str());
    delete mem;
    return nullptr;
  }
  mem->SeekToBegin();
  return mem;
}

bool IsUrl(const char16_t* path) {
  return HxHasScheme(path, u"http:") || HxHasScheme(path, u"https:") || HxHasScheme(path, u"ftp:");
}


}  // namespace

int HxHasScheme(const char16_t* path, const char16_t* scheme) {
  if (!path || !scheme) return 0;
  size_t n = std::char_traits<char16_t>::length(scheme);
  size_t len = std::char_traits<char16_t>::length(path);
  if (len <= n) return 0;
  for (size_t i = 0; i < n; ++i) {
    char16_t a = path[i], b = scheme[i];
    if (a >= u'A' && a <= u'Z') a = static_cast<char16_t>(a + 32);
    if (b >= u'A' && b <= u'Z') b = static_cast<char16_t>(b + 32);
    if (a != b) return 0;
  }
  return 1;
}

CFile* HxOpenHttpFile(const char16_t* url) {
  if (!url || !*url || !(HxHasScheme(url, u"http:") || HxHasScheme(url, u"https:"))) return nullptr;
  return Download(url, true);
}

CFile* HxOpenFtpFile(const char16_t* url) {
  if (!url || !*url || !HxHasScheme(url, u"ftp:")) return nullptr;
  return Download(url, false);
}

CFile* HxOpenReadFile(const char16_t* path) {
  if (!path || !*path) return nullptr;
  if (CFile* f = HxOpenHttpFile(path)) return f;
  if (CFile* f = HxOpenFtpFile(path)) return f;
  // A URL that could not be downloaded is not tried again as a local path.
  if (IsUrl(path)) return nullptr;
  return HxOpenReadHxFile(path, 0);
}

HxFile* HxOpenReadHxFile(const char16_t* path, int flags) {
  if (!path || !*path) return nullptr;
  if (flags == 0 && IsUrl(path)) {
    CFile* download = HxOpenHttpFile(path);
    if (!download) download = HxOpenFtpFile(path);
    if (download) {
      HxFile* temp = HxCreateTempHxFile(1);
      if (!temp) {
        delete download;
        return nullptr;
      }
      try {
        temp->CopyFrom(download);
      } catch (...) {
        delete download;
        delete temp;
        throw;
      }
      delete download;
      temp->SeekToBegin();
      return temp;
    }
    return nullptr;
  }
  auto* f = new HxFile(flags & 0x0F);
  if (!f->Open(path, (flags & 0x1000) ? 0x8010 : 0x8020)) {
    delete f;
    return nullptr;
  }
  return f;
}

HxFile* HxCreateHxFile(const char16_t* path, int type) {
  if (!path || !*path) return nullptr;
  if (t_writeMode != 0 && !HxIsTempName(path)) HxDeleteFile(path, t_writeMode);
  auto* f = new HxFile(type);
  if (!f->Open(path, 0x9012)) {
    delete f;
    return nullptr;
  }
  return f;
}

CFile* HxOpenWriteFile(const char16_t* path) { return HxCreateHxFile(path, t_buffered == 1 ? 2 : 0); }

HxFile* HxCreateDeleteOnCloseFile(const char16_t* path) {
  auto* f = new HxFile(HxFile::typePlain);
  if (!f->Open(path, 0x9012 | HxFile::osTemporary)) {
    delete f;
    return nullptr;
  }
  return f;
}

void HxPushWriteMode(int mode) {
  t_writeModes.push_back(t_writeMode);
  t_writeMode = mode;
}

void HxPopWriteMode() {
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

void HxCloseAndDeleteFile(CFile* file, const char16_t* path) {
  if (file) {
    try {
      file->Close();
    } catch (const CFileException&) {
    }
    delete file;
  }
  if (path && *path) ::unlink(HxOsPath(path).c_str());
}

HxFile* HxLockFile(const char16_t* path, int mode) {
  if (mode == 0 || !path || !*path) return nullptr;
  auto* f = new HxFile(HxFile::typePlain);
  if (!f->Open(path, mode == 1 ? 0x8020 : 0x8030)) {
    delete f;
    return nullptr;
  }
  return f;
}

BOOL HxCopyFileData(CFile* source, CFile* target, uint64_t count) {
  if (!source || !target || count == 0) return FALSE;
  if (count == ~0ull) {
    uint64_t len = source->GetLength(), pos = source->GetPosition();
    count = len > pos ? len - pos : 0;
    if (count == 0) return FALSE;
  }
  uint64_t blockSize = std::min<uint64_t>(count, 0x1000000);
  std::vector<BYTE> block;
  try {
    block.resize(blockSize);
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
  uint64_t done = 0;
  while (done < count) {
    unsigned want = static_cast<unsigned>(std::min<uint64_t>(blockSize, count - done));
    unsigned got = source->Read(block.data(), want);
    if (got == 0) break;
    target->Write(block.data(), got);
    done += got;
  }
  return done >= count ? TRUE : FALSE;
}

uint64_t HxReadLarge(CFile* file, void* buffer, uint64_t size, uint64_t count, HxProgress* progress) {
  if (!file || size == 0 || count == 0 || count > ~0ull / size) return 0;
  uint64_t total = size * count, done = 0;
  for (;;) {
    unsigned chunk = static_cast<unsigned>(std::min<uint64_t>(0x4000000, total - done));
    if (chunk == 0) break;
    unsigned got = file->Read(static_cast<BYTE*>(buffer) + done, chunk);
    done += got;
    if (progress) progress->SetPosition(static_cast<int>(done), static_cast<int>(total));
    if (got == 0) break;
  }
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
    if (progress) progress->SetPosition(static_cast<int>(done), static_cast<int>(total));
  }
  return done;
}
