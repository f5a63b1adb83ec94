// The demo page drives the map class as a page does: it names the sample
// project, sets the picture and the view, renders and writes the PNG bytes.
// A stand-in registered under the class's ProgID records what it is told.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "platform/win/WinUtf8.h"
#include "platform/com/OleDispatchKinds.h"
#include "server/host/PageRun.h"
#include "support/TestPaths.h"

namespace {

struct MapRecord {
  std::map<std::u16string, VARIANT> puts;
  std::vector<std::u16string> calls;
  bool renders = true;
};

MapRecord& Recorded() {
  static MapRecord record;
  return record;
}

const char16_t* const kStandInMembers[] = {u"DataPath", u"DataFileName", u"width", u"height", u"bits",
                                           u"SetViewRect", u"MakePicture", u"GetImage", u"GetMessage"};
constexpr int kFirstMethod = 5;  // members from SetViewRect on are methods
const char kPicture[] = "\x89PNG\r\n\x1a\n-picture";

// Lenient as class-library dispatch is (a method also runs on a plain
// property read), so it offers its member kinds.
class MapStandIn : public IDispatch, public IDispatchMemberKinds {
public:
  HRESULT GetMemberKind(DISPID id, WORD* flags) override {
    if (id < 1 || id > static_cast<DISPID>(std::size(kStandInMembers))) return DISP_E_MEMBERNOTFOUND;
    *flags = id <= kFirstMethod ? DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT : DISPATCH_METHOD;
    return S_OK;
  }
  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override {
    const ULONG left = --m_refs;
    if (!left) delete this;
    return left;
  }
  HRESULT GetIDOfName(const std::u16string& name, DISPID* id) override {
    for (int i = 0; i < static_cast<int>(std::size(kStandInMembers)); ++i) {
      const std::u16string member = kStandInMembers[i];
      if (member.size() == name.size() &&
          std::equal(name.begin(), name.end(), member.begin(), [](char16_t a, char16_t b) {
            return (a | 0x20) == (b | 0x20);
          }))
        return *id = i + 1, S_OK;
    }
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID id, WORD flags, std::vector<VARIANT>& args, VARIANT* result, std::u16string*) override {
    const std::u16string name = kStandInMembers[id - 1];
    if (id <= kFirstMethod) {
      if (!(flags & DISPATCH_PROPERTYPUT) || args.size() != 1) return DISP_E_MEMBERNOTFOUND;
      Recorded().puts[name] = args[0];
      return S_OK;
    }
    if (!(flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET))) return DISP_E_MEMBERNOTFOUND;
    Recorded().calls.push_back(name);
    if (name == u"SetViewRect" && args.size() == 4) {
      for (size_t i = 0; i < 4; ++i) Recorded().puts[u"view" + std::u16string(1, u'0' + i)] = args[i];
    }
    if (!result) return S_OK;
    if (name == u"GetImage") {
      const size_t n = sizeof kPicture - 1;
      result->vt = VT_ARRAY | VT_UI1;
      result->parray = SafeArrayCreateVector(VT_UI1, 0, n);
      std::memcpy(result->parray->pvData, kPicture, n);
    } else if (name == u"GetMessage") {
      result->vt = VT_BSTR;
      result->bstrVal = u"no project";
    } else {
      result->vt = VT_BOOL;
      result->boolVal = name == u"MakePicture" && !Recorded().renders ? VARIANT_FALSE : VARIANT_TRUE;
    }
    return S_OK;
  }

private:
  std::atomic<ULONG> m_refs{1};
};

struct DemoRun {
  PageRunResult run;
  std::string body;
};

DemoRun RunDemoPage(const char16_t* view = nullptr, const char16_t* map = nullptr) {
  const std::filesystem::path page = std::filesystem::path(kSamplesDir) / "world" / "demo.js";
  std::ifstream in(page, std::ios::binary);
  std::string script((std::istreambuf_iterator<char>(in)), {});
  // The site's own setting, as make demo writes it into its copy of the page.
  const std::string placeholder = "@SAMPLE_DIR@";
  const size_t at = script.find(placeholder);
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos) script.replace(at, placeholder.size(), "/maps/world");
  AspRequest request;
  // A folder named by the request is never used.
  request.AddQueryValue(u"dir", u"/etc");
  request.AddQueryValue(u"width", u"800");
  if (view) request.AddQueryValue(u"view", view);
  if (map) request.AddQueryValue(u"map", map);
  DemoRun out;
  AspResponse response([&](std::string_view b) { out.body.append(b); });
  out.run = RunPage(script, "demo.js", request, response, 64u << 20);
  return out;
}

TEST(DemoPage, NamesTheSampleRendersAndWritesThePicture) {
  RegisterDispatchClass(u"KvtSv1.Auto", [] { return static_cast<IDispatch*>(new MapStandIn); });
  Recorded() = MapRecord();
  const DemoRun o = RunDemoPage();
  ASSERT_TRUE(o.run.ok) << o.run.message;
  EXPECT_EQ(o.body, std::string(kPicture, sizeof kPicture - 1));
  MapRecord& r = Recorded();
  EXPECT_EQ(r.puts[u"DataPath"].bstrVal, u"/maps/world");
  EXPECT_EQ(r.puts[u"DataFileName"].bstrVal, u"world.kvt");
  EXPECT_EQ(r.puts[u"width"].lVal, 800);
  EXPECT_EQ(r.puts[u"height"].lVal, 512);  // the page's default
  EXPECT_EQ(r.puts[u"bits"].lVal, 24);
  EXPECT_EQ(r.puts[u"view0"].lVal, -180);
  EXPECT_EQ(r.puts[u"view3"].lVal, 90);
  EXPECT_EQ(r.calls, (std::vector<std::u16string>{u"SetViewRect", u"MakePicture", u"GetImage"}));

  // A picture that can't be made stops the page with the object's message.
  r = MapRecord();
  r.renders = false;
  const DemoRun failed = RunDemoPage();
  EXPECT_FALSE(failed.run.ok);
  EXPECT_NE(failed.run.message.find("MakePicture failed: no project"), std::string::npos) << failed.run.message;
  EXPECT_TRUE(failed.body.empty());

  // Without the class the page says what is missing.
  UnregisterDispatchClass(u"KvtSv1.Auto");
  const DemoRun missing = RunDemoPage();
  EXPECT_FALSE(missing.run.ok);
  EXPECT_NE(missing.run.message.find("\"KvtSv1.Auto\" is not registered"), std::string::npos) << missing.run.message;
  Recorded() = MapRecord();
}

TEST(DemoPage, ViewsTheRectangleItIsGiven) {
  RegisterDispatchClass(u"KvtSv1.Auto", [] { return static_cast<IDispatch*>(new MapStandIn); });
  Recorded() = MapRecord();
  const DemoRun o = RunDemoPage(u"-10,30,42,61.5");
  ASSERT_TRUE(o.run.ok) << o.run.message;
  VARIANT x1 = Recorded().puts[u"view0"], y2 = Recorded().puts[u"view3"];
  EXPECT_EQ(x1.vt == VT_R8 ? x1.dblVal : x1.lVal, -10);
  EXPECT_EQ(y2.vt, VT_R8);
  EXPECT_EQ(y2.dblVal, 61.5);
  // Not four numbers: the page stops before it renders.
  Recorded() = MapRecord();
  const DemoRun bad = RunDemoPage(u"1,2,3");
  EXPECT_FALSE(bad.run.ok);
  EXPECT_NE(bad.run.message.find("view=x1,y1,x2,y2 needs four numbers"), std::string::npos) << bad.run.message;
  EXPECT_TRUE(Recorded().calls.empty());
  UnregisterDispatchClass(u"KvtSv1.Auto");
  Recorded() = MapRecord();
}

// The request chooses among the page's own maps, never a file: the railway
// map of Japan with its own view, and nothing for any other name.
TEST(DemoPage, ChoosesOnlyAmongItsOwnMaps) {
  RegisterDispatchClass(u"KvtSv1.Auto", [] { return static_cast<IDispatch*>(new MapStandIn); });
  Recorded() = MapRecord();
  const DemoRun japan = RunDemoPage(nullptr, u"japan");
  ASSERT_TRUE(japan.run.ok) << japan.run.message;
  EXPECT_EQ(Recorded().puts[u"DataPath"].bstrVal, u"/maps/world");
  EXPECT_EQ(Recorded().puts[u"DataFileName"].bstrVal, u"japan.kvt");
  VARIANT x1 = Recorded().puts[u"view0"];
  EXPECT_EQ(x1.vt == VT_R8 ? x1.dblVal : x1.lVal, 134.8);
  for (const char16_t* name : {u"../../etc/passwd", u"world.kvt", u"constructor", u"hasOwnProperty", u"toString"}) {
    Recorded() = MapRecord();
    const DemoRun refused = RunDemoPage(nullptr, name);
    EXPECT_FALSE(refused.run.ok) << "map=" << std::string(name, name + std::char_traits<char16_t>::length(name));
    EXPECT_NE(refused.run.message.find("is none of this page's maps"), std::string::npos) << refused.run.message;
    EXPECT_TRUE(Recorded().calls.empty());
    EXPECT_EQ(Recorded().puts.count(u"DataFileName"), 0u);
  }
  UnregisterDispatchClass(u"KvtSv1.Auto");
  Recorded() = MapRecord();
}

}  // namespace
