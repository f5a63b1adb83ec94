// The archive calls of the document loader and saver over the zip reader.
#include "doc/KvtArchiveHook.h"

#include <memory>

#include "util/HxFileBase.h"
#include "util/HxZipExtract.h"

namespace {

// The member opened for reading; the extracted copy and the extractor's
// folder go at once, the open file keeps its data until it is closed.
CFile* OpenZipMember(const std::u16string& archivePath) {
  HxZipExtract zip;
  std::unique_ptr<CFile> file = OpenZZFile(zip, archivePath);
  return file.release();
}

BOOL PackZipMember(const std::u16string& writtenFile, const std::u16string& archivePath) {
  return PackZZFile(writtenFile, archivePath) ? TRUE : FALSE;
}

}  // namespace

const KvtArchiveHooks& KvtZipArchiveHooks() {
  static const KvtArchiveHooks hooks{&OpenZipMember, &PackZipMember};
  return hooks;
}
