#include "image/LibTiffMessages.h"

#include "image/RasterDesc.h"
#include "image/RasterIo.h"
#include "util/HxCodePage.h"
#include "util/HxConf.h"
#include "util/HxRoad.h"

#include <tiffio.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

struct LibTiffTexts {
  std::string collected;  // narrow, OEM code page
  std::u16string program;
};

LibTiffTexts& Texts() {
  thread_local LibTiffTexts texts;
  return texts;
}

void Collect(const char* format, va_list args) {
  char buffer[2048];
  std::vsnprintf(buffer, sizeof buffer, format ? format : "", args);
  Texts().collected += buffer;
  Texts().collected += "\r\n";
}

// libtiff hands each error to the handler of the handle; the text form
// keeps every error twice, as when both of libtiff's error handlers collect it.
int CollectError(TIFF*, void*, const char*, const char* format, va_list args) {
  va_list again;
  va_copy(again, args);
  Collect(format, args);
  Collect(format, again);
  va_end(again);
  return 1;
}

int DropWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

void ClearLibTiffMessages() {
  Texts().collected.clear();
  Texts().program.clear();
}

void SetLibTiffMessage(const char16_t* text) { Texts().program = text ? text : u""; }

std::u16string GetLibTiffMessages() {
  const std::string& narrow = Texts().collected;
  std::u16string wide;
  if (!narrow.empty()) {
    wide.assign(narrow.size() + 1, u'\0');
    const int n = HxMultiByteToWide(HX_CP_OEMCP, narrow.data(), narrow.size(), wide.data(), wide.size());
    wide.resize(n > 0 ? static_cast<size_t>(n) : 0);
  }
  if (!wide.empty()) wide += u"\r\n";
  return wide + Texts().program;
}

int IsLibTiffEnabled() { return HxConfGetInt(u"SystemEnvMgr", u"LibTIFF", 1); }

namespace {

TIFFOpenOptions* CollectingOptions() {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(options, CollectError, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, DropWarning, nullptr);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kRasterMaxImageBytes));
  return options;
}

}  // namespace

TIFF* LibTiffOpen(const char16_t* path, const char* mode) {
  const std::filesystem::path file = RasterPath(path);
  if (file.empty()) return nullptr;
  // Opened here and handed to libtiff as a descriptor: a road name is opened
  // beneath its folder, its last name never through a link.
  const char kind = mode && *mode ? *mode : 'r';
  const int flags = kind == 'w' ? O_RDWR | O_CREAT | O_TRUNC : kind == 'a' ? O_RDWR | O_CREAT : O_RDONLY | O_NONBLOCK;
  const int fd = HxRoadOpenName(file.string(), flags | O_NOCTTY, 0666);
  if (fd < 0) return nullptr;
  return LibTiffOpenFd(fd, file.string().c_str(), mode);
}

TIFF* LibTiffOpenFd(int fd, const char* name, const char* mode) {
  TIFFOpenOptions* options = CollectingOptions();
  TIFF* tif = options ? TIFFFdOpenExt(fd, name, mode, options) : nullptr;
  TIFFOpenOptionsFree(options);
  if (!tif) ::close(fd);
  return tif;
}
