// Whole images of a network-linked project's catalogue, fetched through the
// project's data source: JPEG, PNG and ".nai" files decoded from the
// stream, every other kind through a temporary file of its own.
#include <memory>
#include <string>
#include <vector>

#include "doc/KvtFileReplace.h"
#include "image/JpegCodec.h"
#include "image/KvtImage.h"
#include "image/PngCodec.h"
#include "util/HxFileBase.h"
#include "util/HxOpenFile.h"
#include "util/HxPath.h"
#include "util/HxWideText.h"
#include "wide/KvtWaLine.h"
#include "wide/KvtWaiCache.h"

namespace {

// Bytes of a JPEG or PNG decoded from memory; a larger answer is refused.
constexpr uint64_t kMaxNetImageBytes = 256ull << 20;

WaiDib TakeDesc(RASTERDESC& desc, int rc) {
  if (rc != RASTER_OK || !desc.lpHeader) {
    RasterFreeImage(&desc);
    return nullptr;
  }
  WaiDib dib(desc.lpHeader);
  desc = RASTERDESC{};
  return dib;
}

WaiDib DecodeStream(CFile& file, bool png) {
  const uint64_t length = file.GetLength();
  if (length == 0 || length > kMaxNetImageBytes) return nullptr;
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  file.SeekToBegin();
  if (file.Read(bytes.data(), static_cast<UINT>(bytes.size())) != bytes.size()) return nullptr;
  RASTERDESC desc{};
  uint32_t transparency = 0;
  const int rc = png ? LoadPngFromMemory(bytes.data(), bytes.size(), &desc, &transparency, nullptr)
                     : LoadJpegFromMemory(bytes.data(), bytes.size(), &desc, nullptr);
  return TakeDesc(desc, rc);
}

// Another kind: copied into a new temporary file with the same extension,
// loaded by the image object, the file removed.
WaiDib DecodeThroughFile(CFile& file, const std::u16string& path) {
  const std::u16string name = HxPathParts(path.c_str()).GetFileName();
  const std::u16string local = KvtMakeTempFileFor(name.empty() ? std::u16string(u"image") : name, true);
  if (local.empty()) return nullptr;
  struct Remove {
    const std::u16string& path;
    ~Remove() { KvtRemoveFile(path); }
  } remove{local};
  {
    std::unique_ptr<CFile> copy(HxOpenWriteFile(local.c_str()));
    if (!copy) return nullptr;
    file.SeekToBegin();
    if (!HxCopyFileData(&file, copy.get(), file.GetLength())) return nullptr;
    copy->Close();
  }
  KvtImage image;
  int error = 0;
  if (!image.LoadFile(local, &error, nullptr)) return nullptr;
  return WaiDib(KvtImage::DetachDib(&image));
}

}  // namespace

WaiDib WaiLoadNetImage(KvtMgr* mgr, const std::u16string& path) {
  if (!mgr || path.empty() || path[0] == u'@') return nullptr;
  const WvecProjectHooks& hooks = KvtWaLine::GetProjectHooks();
  if (!hooks.openNetFile) return nullptr;
  try {
    std::unique_ptr<CFile> file(hooks.openNetFile(mgr, path.c_str()));
    if (!file) return nullptr;
    if (HxEndsWithNoCase(path, u".jpg") || HxEndsWithNoCase(path, u".jpeg")) return DecodeStream(*file, false);
    if (HxEndsWithNoCase(path, u".png")) return DecodeStream(*file, true);
    if (HxEndsWithNoCase(path, u".nai")) {
      KvtImage image;
      int error = 0;
      file->SeekToBegin();
      if (!image.ReadBinary(file.get(), &error, nullptr)) return nullptr;
      return WaiDib(KvtImage::DetachDib(&image));
    }
    return DecodeThroughFile(*file, path);
  } catch (const CFileException&) {
    return nullptr;
  }
}
