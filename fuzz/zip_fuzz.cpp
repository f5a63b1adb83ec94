// libFuzzer harness of the zip reader: the bytes as an archive, opened,
// listed, every entry extracted into the extractor's folder (nested
// archives too) and the single-entry packed-file open. Nothing may land
// outside the extractor's folder, and the folder goes with the extractor.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "FuzzSupport.h"
#include "util/HxFileBase.h"
#include "util/HxZipExtract.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kvtfuzz::Input in = kvtfuzz::Split(data, size, 2);
  if (in.mode < 0) return 0;
  const std::u16string path = kvtfuzz::TempFile("in.zip", in.data, in.size);
  std::u16string folder;
  {
    HxZipExtract zip;
    if (in.mode == 0) {
      if (zip.Open(path) > 0) {
        std::vector<std::u16string> names, all;
        zip.ListEntries(names);
        zip.ExtractAllEntries(all, 2);
        for (const std::u16string& p : all)
          if (p.compare(0, zip.Folder().size(), zip.Folder()) != 0) std::abort();
      }
    } else {
      std::unique_ptr<CFile> f = OpenZZFile(zip, path);
    }
    folder = zip.Folder();
  }
  std::error_code ec;
  if (!folder.empty() && std::filesystem::exists(std::filesystem::path(folder), ec)) std::abort();
  // Only the input itself stays in the harness's folder.
  for (const auto& e : std::filesystem::directory_iterator(kvtfuzz::TempDir()))
    if (e.path().filename() != "in.zip") std::abort();
  return 0;
}
