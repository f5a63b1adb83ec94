// libFuzzer harness of the settings readers: the bytes as an INI file (UTF-16,
// UTF-8 or Latin-1) in the harness's temporary folder, read through the INI
// reader and every typed getter of the settings target. Keys "a" .. "e" of
// sections "S" and "T" are read (the seeds use them); a section read at once
// must answer every key as a read of the key alone does.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "util/HxConf.h"
#include "util/HxIniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 18)) return 0;
  const std::u16string path = kvtfuzz::TempFile("settings.ini", data, size);
  HxIniReadSection(path, u"S");
  HxIniReadValues(path, u"T");
  HxIniRead(path, u"T", u"a");
  HxConfSetTarget(path.c_str());
  for (const char16_t* section : {u"S", u"T"}) {
    HxConfGetSection(section);
    const HxConfValues values = HxConfGetSectionValues(section);
    for (const char16_t* key : {u"a", u"b", u"c", u"d", u"e"}) {
      HxConfGetString(section, key, u"");
      if (HxConfGetInt(section, key, -7) != HxConfSectionInt(values, key, -7)) __builtin_trap();
      HxConfGetInt64(section, key, 0);
      HxConfGetHex(section, key, 0);
      HxConfGetDouble(section, key, 0.0);
      HxConfGetColor(section, key, 0);
      BYTE buffer[64];
      HxConfGetBinary(section, key, buffer, sizeof buffer);
      BYTE block[92] = {};
      HxConfGetBlock92(block, section, key, block);
      HxConfGetScrambled(section, key, 1, u"");
      HxConfGetGlobalMem(section, key);
    }
  }
  return 0;
}
