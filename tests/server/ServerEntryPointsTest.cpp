#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>

#include "util/HxTestDir.h"

// The built module, copied to a scratch folder and loaded as a host loads it:
// the first entry point called starts it beside its own file.
TEST(ServerEntryPoints, FirstCallStartsTheModuleBesideItsFile) {
  HxTestDir dir;
  std::filesystem::copy_file(KVT_SERVER_MODULE, dir.Path("KvtSv1.so"));
  void* module = ::dlopen(dir.Path("KvtSv1.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << ::dlerror();
  using EntryPoint = int32_t (*)();
  auto canUnload = reinterpret_cast<EntryPoint>(::dlsym(module, "DllCanUnloadNow"));
  ASSERT_NE(canUnload, nullptr);
  EXPECT_NE(::dlsym(module, "DllRegisterServer"), nullptr);
  EXPECT_NE(::dlsym(module, "DllUnregisterServer"), nullptr);
  EXPECT_EQ(canUnload(), 0);  // S_OK: no object lives
  EXPECT_EQ(canUnload(), 0);  // started once only

  const std::string ini = dir.Read("KvtSv1.ini");
  EXPECT_NE(ini.find("Count=1"), std::string::npos) << ini;
  int logs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    if (entry.path().filename().string().rfind("KvtSv1-", 0) == 0) {
      ++logs;
      EXPECT_NE(dir.Read(entry.path().filename().string()).find("(DEBUGLEVEL:1) Start"), std::string::npos);
    }
  EXPECT_EQ(logs, 1);
  ::dlclose(module);
}
