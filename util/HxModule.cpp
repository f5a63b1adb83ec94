#include "util/HxModule.h"

#include <dlfcn.h>

#include "util/HxOsPath.h"
#include "util/HxWideText.h"

std::string HxModuleLoadName(std::u16string_view name) {
  if (name.find(u'/') == std::u16string_view::npos && name.find(u'\\') == std::u16string_view::npos)
    return HxUtf8FromU16(name);
  return HxOsPath(name);
}

void* HxOpenModule(std::u16string_view name) {
  const std::string os = HxModuleLoadName(name);
  return os.empty() ? nullptr : ::dlopen(os.c_str(), RTLD_NOW | RTLD_LOCAL);
}
