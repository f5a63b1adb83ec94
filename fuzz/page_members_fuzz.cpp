// libFuzzer harness of the automation members called with page values on a
// loaded project: the world sample (copied into the harness's own folder) is
// open in one object of each class, "KvtSv1.Auto", "KvtSv1.AutoEx" and
// "KvtSv1.AutoRv". The first byte chooses the class; the rest is a UTF-16
// text (little-endian pairs) of up to six calls split at U+0002, each call's
// first character choosing one of its class's six members and the rest its
// arguments split at U+0001, given as texts as a page gives them (the
// member's own conversion makes numbers of them). The network is out of
// reach; what a member leaves on the picture is erased after each input.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzOffline.h"
#include "FuzzSupport.h"
#include "platform/com/OleCoerce.h"
#include "platform/com/OleDispatch.h"
#include "server/CKvtSvAuto.h"
#include "server/CKvtSvAutoEx.h"
#include "server/CKvtSvAutoRv.h"

namespace {

struct Member {
  const char16_t* name;
  int params;
};

// Six members of each class that take what a page gives them.
constexpr Member kMembers[3][6] = {
    {{u"SearchLayer", 1},
     {u"SearchItemEx", 6},
     {u"SetCurDispMode", 1},
     {u"LayerSetDispField", 5},
     {u"SetFieldValue", 5},
     {u"AddText", 4}},
    {{u"searchLayerItem", 6},
     {u"findLayerItemByArea", 3},
     {u"getLayerFieldList", 3},
     {u"SetMarkers", 2},
     {u"getDbData", 5},
     {u"setDispModeByName", 2}},
    {{u"SetLayerState", 2},
     {u"GetLayerState", 1},
     {u"GetLayerInfo", 2},
     {u"CalcScaleDenomi", 6},
     {u"getAllArea", 1},
     {u"GetNumOfLayer", 1}},
};

VARIANT Call(IDispatch* object, const char16_t* name, std::vector<VARIANT> args) {
  VARIANT result;
  InvokeByName(object, name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, &result, nullptr);
  for (VARIANT& v : args) VariantClear(&v);
  return result;
}

void Put(IDispatch* object, const char16_t* name, VARIANT value) {
  std::vector<VARIANT> args{value};
  VARIANT result;
  InvokeByName(object, name, DISPATCH_PROPERTYPUT, args, &result, nullptr);
  VariantClear(&result);
  VariantClear(&args[0]);
}

// The three objects with the world open, made once.
struct Pages {
  IDispatch* object[3] = {};

  Pages() {
    const std::filesystem::path folder = kvtfuzz::TempDir();
    kvtfuzz::InstallOfflineServices(folder);
    const std::filesystem::path world = folder / "world";
    std::filesystem::copy(std::filesystem::path(KVT_SOURCE_DIR) / "samples" / "world", world,
                          std::filesystem::copy_options::recursive);
    const std::filesystem::path pages = folder / "pages";
    std::filesystem::create_directories(pages);
    const std::u16string project = (world / "world.kvt").u16string();
    CKvtSvAuto::Register();
    CKvtSvAutoEx::Register();
    CKvtSvAutoRv::Register();
    object[0] = CreateDispatchObject(u"KvtSv1.Auto");
    object[1] = CreateDispatchObject(u"KvtSv1.AutoEx");
    object[2] = CreateDispatchObject(u"KvtSv1.AutoRv");
    if (!object[0] || !object[1] || !object[2]) std::abort();
    Put(object[0], u"DataPath", VariantOfText(world.u16string()));
    Put(object[0], u"DataFileName", VariantOfText(u"world.kvt"));
    Put(object[0], u"width", VariantOfLong(64));
    Put(object[0], u"height", VariantOfLong(32));
    Put(object[0], u"bits", VariantOfLong(24));
    Put(object[0], u"TempFolder", VariantOfText(pages.u16string()));
    for (int i : {1, 2}) Put(object[i], u"TempFolder", VariantOfText(pages.u16string()));
    VARIANT loaded = Call(object[1], u"LoadKvtMgrEx", {VariantOfText(project), VariantOfText(u""), VariantOfLong(0)});
    VariantClear(&loaded);
    loaded = Call(object[2], u"LoadKvtMgr", {VariantOfText(project), VariantOfLong(0)});
    VariantClear(&loaded);
    // The first picture opens the project of the first object.
    loaded = Call(object[0], u"MakePicture", {});
    VariantClear(&loaded);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Pages pages;
  const kvtfuzz::Input in = kvtfuzz::Split(data, size, 3);
  if (in.mode < 0 || in.size > (1u << 14)) return 0;
  IDispatch* object = pages.object[in.mode];
  for (const std::u16string& call : kvtfuzz::SplitText(kvtfuzz::Utf16Of(in.data, in.size), u'\x02', 6)) {
    if (call.empty()) continue;
    const Member& m = kMembers[in.mode][call[0] % 6];
    const std::vector<std::u16string> texts =
        kvtfuzz::SplitText(call.substr(1), u'\x01', static_cast<size_t>(m.params));
    std::vector<VARIANT> args;
    for (const std::u16string& t : texts) args.push_back(VariantOfText(t));
    VARIANT result = Call(object, m.name, std::move(args));
    VariantClear(&result);
  }
  if (in.mode == 0) {
    VARIANT drawn = Call(object, u"MakePicture", {});
    VariantClear(&drawn);
    drawn = Call(object, u"EraseAll", {});
    VariantClear(&drawn);
  }
  return 0;
}
