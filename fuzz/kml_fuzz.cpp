// libFuzzer harness of the KML reader and the import into a project: the
// bytes as a KML document read from memory (first byte 0) or as a KMZ
// archive opened from a file (1); what was read is then imported flat or
// not, with the links as background-map entries or as sub-projects.
// Links may name files beside the document in the private folder; every
// address is refused (FuzzOffline.h).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzOffline.h"
#include "FuzzSupport.h"
#include <memory>

#include "project/KvtMgr.h"
#include "project/kml/KmlImport.h"
#include "shape/kml/KmlReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kvtfuzz::Input in = kvtfuzz::Split(data, size, 2);
  if (in.mode < 0) return 0;
  static const bool offline = (kvtfuzz::InstallOfflineServices(kvtfuzz::TempDir()), true);
  (void)offline;
  KmlReader reader;
  if (in.mode == 0) {
    const std::u16string doc = (kvtfuzz::TempDir() / "doc.kml").u16string();
    reader.AddAllowedFolder((kvtfuzz::TempDir()).u16string());
    reader.ReadMemory(in.data, in.size, doc, nullptr);
  } else {
    reader.Open(kvtfuzz::TempFile("in.kmz", in.data, in.size), nullptr);
  }
  size_t placemarks = 0;
  for (const KmlContainer& c : reader.m_containers) placemarks += c.placemarks.size();
  if (placemarks > 1000000) std::abort();
  const int flags = static_cast<int>(size % 8);
  std::unique_ptr<KvtMgr> project(reader.Import(u"fuzz", flags, static_cast<int>(size % 3)));
  std::unique_ptr<KvtMgr> byStyle(reader.ImportByStyle(u"fuzz", flags & 3));
  return 0;
}
