// Shared objects loaded on demand (printer drivers, codec plug-ins): a bare
// name goes to the loader's own search, a path is mapped like any stored path.
#pragma once

#include <string>
#include <string_view>

// dlopen with RTLD_NOW | RTLD_LOCAL; null when the name is empty or the
// object does not load.
void* HxOpenModule(std::u16string_view name);
// The OS form of the name HxOpenModule hands the loader.
std::string HxModuleLoadName(std::u16string_view name);
