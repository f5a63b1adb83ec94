#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>

#include "platform/com/OleClassFactory.h"
#include "server/ServerRegistration.h"
#include "util/HxTestDir.h"
#include "support/TestPaths.h"

namespace {

// The built module, copied to a scratch folder and loaded once as a host
// loads it (a second copy of a started module would keep the first one's
// start-up state unreachable).
class ServerEntryPoints : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    folder = new HxTestDir;
    std::filesystem::copy_file(kServerModulePath, folder->Path("KvtSv1.so"));
    handle = ::dlopen(folder->Path("KvtSv1.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  static void TearDownTestSuite() {
    if (handle) ::dlclose(handle);
    delete folder;
  }
  static HxTestDir* folder;
  static void* handle;
};
HxTestDir* ServerEntryPoints::folder = nullptr;
void* ServerEntryPoints::handle = nullptr;

}  // namespace

// The first entry point called starts the module beside its own file.
TEST_F(ServerEntryPoints, FirstCallStartsTheModuleBesideItsFile) {
  HxTestDir& dir = *folder;
  void* module = handle;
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
}

// A host's road to an object: the factory of the class identifier, then an
// object from it; the module stays loaded while the object or a lock lives.
TEST_F(ServerEntryPoints, ClassFactoryOfTheModule) {
  void* module = handle;
  ASSERT_NE(module, nullptr);
  using GetClassObject = HRESULT (*)(const char16_t*, const char16_t*, void**);
  using CanUnload = HRESULT (*)();
  auto getClassObject = reinterpret_cast<GetClassObject>(::dlsym(module, "DllGetClassObject"));
  auto canUnload = reinterpret_cast<CanUnload>(::dlsym(module, "DllCanUnloadNow"));
  ASSERT_NE(getClassObject, nullptr);
  ASSERT_NE(canUnload, nullptr);

  const ServerClassInfo& auto1 = ServerClasses().front();
  std::u16string lower(auto1.clsid);
  for (char16_t& c : lower)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  void* out = nullptr;
  EXPECT_EQ(getClassObject(u"{00000000-1111-2222-3333-444444444444}", kIidIClassFactory, &out),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(getClassObject(auto1.clsid, kIidIDispatch, &out), E_NOINTERFACE);
  EXPECT_EQ(getClassObject(auto1.clsid, kIidIClassFactory, nullptr), E_POINTER);
  ASSERT_EQ(getClassObject(lower.c_str(), kIidIClassFactory, &out), S_OK);
  auto* factory = static_cast<IClassFactory*>(out);

  void* made = nullptr;
  EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(factory), kIidIDispatch, &made),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(factory->CreateInstance(nullptr, kIidIClassFactory, &made), E_NOINTERFACE);
  ASSERT_EQ(factory->CreateInstance(nullptr, kIidIDispatch, &made), S_OK);
  auto* object = static_cast<IDispatch*>(made);
  DISPID id = 0;
  EXPECT_EQ(object->GetIDOfName(u"makepicture", &id), S_OK);
  EXPECT_EQ(canUnload(), S_FALSE);  // an object lives
  object->Release();
  EXPECT_EQ(canUnload(), S_OK);
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  EXPECT_EQ(canUnload(), S_FALSE);  // a lock is held
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  EXPECT_EQ(canUnload(), S_OK);
  factory->Release();
}
