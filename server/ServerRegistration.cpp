/*
 * Writes and deletes the registry entries of the type library and of the classes in one shared
 * table. Registering and unregistering build their key paths with the same helpers, so a changed
 * path stays matched on both sides. Each stops at its first failure and answers with the code of
 * that step; what was done before it is not undone.
 */
#include "server/ServerRegistration.h"

#include "platform/reg/RegKeyTree.h"

namespace {

constexpr char16_t kClasses[] = u"Software\\Classes\\";
constexpr char16_t kTypeLibVersion[] = u"7.0";
constexpr char16_t kTypeLibName[] = u"KvtSv1";

std::u16string ClassKey(const ServerClassInfo& info) { return std::u16string(kClasses) + u"CLSID\\" + info.clsid; }
std::u16string ProgIdKey(const ServerClassInfo& info) { return std::u16string(kClasses) + info.progId; }
std::u16string TypeLibKey() { return std::u16string(kClasses) + u"TypeLib\\" + kServerTypeLibId; }

bool RegisterTypeLib(RegKeyTree& tree, const std::u16string& modulePath) {
  const std::u16string version = TypeLibKey() + u"\\" + kTypeLibVersion;
  // The && chain ends at the first value that cannot be written, so the module path goes in last.
  return tree.SetValue(version, u"", kTypeLibName) && tree.SetValue(version + u"\\FLAGS", u"", u"0") &&
         tree.SetValue(version + u"\\0\\linux64", u"", modulePath);
}

bool RegisterClass(RegKeyTree& tree, const ServerClassInfo& info, const std::u16string& modulePath) {
  const std::u16string key = ClassKey(info);
  // The two directions of the lookup: the class identifier's key names the ProgID, and the
  // ProgID's key names the class identifier.
  return tree.SetValue(key, u"", info.progId) && tree.SetValue(key + u"\\ProgID", u"", info.progId) &&
         tree.SetValue(key + u"\\InprocServer32", u"", modulePath) &&
         tree.SetValue(key + u"\\InprocServer32", u"ThreadingModel", u"Apartment") &&
         tree.SetValue(key + u"\\TypeLib", u"", kServerTypeLibId) &&
         tree.SetValue(ProgIdKey(info), u"", info.progId) &&
         tree.SetValue(ProgIdKey(info) + u"\\CLSID", u"", info.clsid);
}

}  // namespace

const char16_t kServerTypeLibId[] = u"{6C1B5E52-3F0A-4B7D-9E41-7A2D30C51F70}";

// Built on the first call and kept for the life of the process, so the reference stays valid; its
// order is the order of registration.
const std::vector<ServerClassInfo>& ServerClasses() {
  static const std::vector<ServerClassInfo> classes = {
      {u"KvtSv1.Auto", u"{6C1B5E52-3F0A-4B7D-9E41-7A2D30C51F71}"},
      {u"KvtSv1.AutoEx", u"{6C1B5E52-3F0A-4B7D-9E41-7A2D30C51F72}"},
      {u"KvtSv1.AutoRv", u"{6C1B5E52-3F0A-4B7D-9E41-7A2D30C51F73}"},
  };
  return classes;
}

HRESULT ServerRegister(RegKeyTree& tree, const std::u16string& modulePath) {
  if (!RegisterTypeLib(tree, modulePath)) return SELFREG_E_TYPELIB;
  for (const ServerClassInfo& info : ServerClasses())
    if (!RegisterClass(tree, info, modulePath)) return SELFREG_E_CLASS;
  return S_OK;
}

HRESULT ServerUnregister(RegKeyTree& tree) {
  // The key deleted is that of the version, one level below the library's identifier.
  if (!tree.DeleteKey(TypeLibKey() + u"\\" + kTypeLibVersion)) return SELFREG_E_TYPELIB;
  for (const ServerClassInfo& info : ServerClasses())
    if (!tree.DeleteKey(ClassKey(info)) || !tree.DeleteKey(ProgIdKey(info))) return SELFREG_E_CLASS;
  return S_OK;
}
