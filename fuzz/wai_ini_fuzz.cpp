// libFuzzer harness of the INI forms of the image catalogue and the slot
// set: the bytes as the INI file of each, read, written to a second file
// and read back.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "FuzzOffline.h"
#include "FuzzSupport.h"
#include "wide/KvtWaLine.h"
#include "wide/KvtWai.h"

namespace {

// Writes the file and gives it a time of its own, so that the INI reader's
// cache never takes it for the previous input.
void Put(const std::string& path, const uint8_t* data, size_t size) {
  static long long serial = 0;
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  ++serial;
  const struct timespec times[2] = {{serial / 1000000000, serial % 1000000000}, {serial / 1000000000, serial % 1000000000}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool installed = (kvtfuzz::InstallOfflineServices(kvtfuzz::TempDir()), true);
  static const std::string dir = kvtfuzz::TempDir().string();
  (void)installed;
  const std::string in = dir + "/wai-in.ini", out = dir + "/wai-out.ini";
  Put(in, data, size);
  KvtWai wai;
  wai.ReadIni(Wide(in));
  // Every key is a rewrite of the file, as with the profile functions: a
  // catalogue of more than two levels is read, not written back.
  if (wai.GetLayerCount() <= 2) {
    Put(out, nullptr, 0);
    wai.WriteIni(Wide(out));
    KvtWai back;
    back.ReadIni(Wide(out));
  }
  // The same bytes as a slot set's file, read into a set without slots.
  KvtWaLine set;
  while (set.GetSlotCount() > 0) set.RemoveSlot(0, TRUE);
  set.ReadIni(Wide(in));
  if (set.GetSlotCount() > 2 || set.CountLayers() > 4) return 0;
  Put(out, nullptr, 0);
  set.WriteIni(Wide(out));
  KvtWaLine again;
  while (again.GetSlotCount() > 0) again.RemoveSlot(0, TRUE);
  again.ReadIni(Wide(out));
  return 0;
}
