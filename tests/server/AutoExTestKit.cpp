/*
 * Drives the automation classes by member name, as a page would, and writes the small map projects
 * that tests load into them. ExObject passes its reads and calls through Call, and its property
 * writes through Put; both end in InvokeByName. HandleSink gathers what an object writes to a
 * handle, whose number goes in as an argument. The project writers build a KvtMgr in memory and
 * save it, and LoadProject then opens that file in an object.
 */
#include "AutoExTestKit.h"

#include <filesystem>

#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "platform/asp/AspHandles.h"
#include "project/KvtMgr.h"
#include "server/CKvtSvAutoEx.h"
#include "server/CKvtSvAutoRv.h"
#include "server/QShapeMethods.h"
#include "style/RenderParams.h"
#include "support/TestDataPath.h"

using namespace autotest;

namespace extest {

// Registration comes before the lookup by progId and is repeated for each object, so a test needs
// no set-up of its own.
ExObject::ExObject(const char16_t* progId) {
  CKvtSvAutoEx::Register();
  CKvtSvAutoRv::Register();
  object = CreateDispatchObject(progId);
}

ExObject::~ExObject() {
  if (object) object->Release();
}

VARIANT ExObject::Call(const char16_t* name, std::vector<VARIANT> args, HRESULT* hr) {
  VARIANT result;
  std::u16string error;
  // Both flags are passed, so one helper serves methods and property reads alike.
  const HRESULT got = InvokeByName(object, name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, &result, &error);
  for (VARIANT& v : args) VariantClear(&v);
  // With hr given, a failure is the caller's to judge; without it, the test is marked failed but
  // runs on with whatever result holds.
  if (hr) *hr = got;
  else EXPECT_EQ(got, S_OK) << Utf8(name) << ": " << Utf8(error);
  return result;
}

HRESULT ExObject::Put(const char16_t* name, VARIANT value, std::vector<VARIANT> index) {
  // The new value goes last, after the indexes: Put(u"dispModeLong", Int(1), {Int(5)}) sends 5,
  // then 1. A failure shows only in the returned HRESULT.
  index.push_back(value);
  const HRESULT hr = InvokeByName(object, name, DISPATCH_PROPERTYPUT, index, nullptr, nullptr);
  for (VARIANT& v : index) VariantClear(&v);
  return hr;
}

int ExObject::Int(const char16_t* name, std::vector<VARIANT> args) {
  VARIANT v = Call(name, std::move(args));
  // VARIANT_TRUE is -1, so a boolean is turned into 1 or 0; other types are read as lVal
  // unchecked.
  return v.vt == VT_BOOL ? (v.boolVal ? 1 : 0) : v.lVal;
}

double ExObject::Num(const char16_t* name, std::vector<VARIANT> args) { return Call(name, std::move(args)).dblVal; }

std::u16string ExObject::Text(const char16_t* name, std::vector<VARIANT> args) {
  VARIANT v = Call(name, std::move(args));
  // The string is copied before VariantClear frees the BSTR.
  std::u16string text = v.vt == VT_BSTR ? std::u16string(v.bstrVal) : u"<not a text>";
  VariantClear(&v);
  return text;
}

HandleSink::HandleSink() {
  // The callback holds this, so the sink must stay where it is until its destructor closes the
  // handle.
  handle = AspHandleOpen([this](const void* data, size_t n) -> int64_t {
    bytes.append(static_cast<const char*>(data), n);
    return static_cast<int64_t>(n);
  });
}

HandleSink::~HandleSink() { AspHandleClose(handle); }

VARIANT I8(int64_t value) {
  VARIANT v;
  v.vt = VT_I8;
  v.llVal = value;
  return v;
}

std::string WriteFrameProject(const std::string& dir, const std::string& name, const _COORDINFO& frame,
                              const _FRECT& extent) {
  KvtMgr project(1);
  auto* base = new KvtLayer;
  base->SetTitle(u"Base");
  base->SetData(frame);
  base->SetBounds(extent);
  base->SetScaleDenomi(25000);
  project.AddLayer(base);
  project.SetBaseLayer(0, 1);
  const std::string path = dir + "/" + name;
  int error = 0;
  EXPECT_TRUE(project.Save(U16(path), &error)) << error;
  return path;
}

int LoadProject(ExObject& page, const std::string& path) {
  // Callers take a result above 0 as loaded.
  return page.Int(u"LoadKvtMgrEx", {autotest::Text(U16(path).c_str()), autotest::Text(u""), autotest::Int(0)});
}

VARIANT HandleSink::Arg() const { return I8(handle); }

std::string WriteExProjectWith(const std::string& folder, const std::string& name,
                               const std::function<void(KvtMgr&)>& add) {
  const std::string path = WriteExProject(folder, name);
  KvtMgr project(1);
  int error = 0;
  EXPECT_TRUE(project.LoadFile(U16(path), &error)) << error;
  // The callback gets the fixture as read back from its file, and its changes are saved over the
  // same path.
  add(project);
  EXPECT_TRUE(project.Save(U16(path), &error)) << error;
  return path;
}

KvtLayer* NewExLayer(const char16_t* title, int coordType, const _FRECT& bounds) {
  auto* layer = new KvtLayer;
  layer->SetTitle(title);
  layer->SetCoordType(coordType);
  layer->SetBounds(bounds);
  return layer;
}

std::string WriteExProject(const std::string& folder, const std::string& name) {
  KvtMgr project(1);
  auto* base = new KvtLayer;
  base->SetTitle(u"Base");
  base->SetCoordType(1);
  base->SetBounds(_FRECT(0, 0, 1000, 750));
  base->SetScaleDenomi(25000);
  project.AddLayer(base);
  auto* cities = new KvtLayer;
  cities->SetTitle(u"Cities");
  cities->SetCoordType(1);
  cities->SetBounds(_FRECT(0, 0, 1000, 750));
  cities->SetScaleDenomi(25000);
  KvtDb* table = cities->GetDb(KIND_PNT);
  table->AddFieldNamed(kFtString, u"name", 0, 16);
  table->AddFieldNamed(kFtInteger, u"pop", 0, 16);
  table->AddFieldNamed(kFtReal, u"w", 0, 16);
  LayerBuilder b(*cities);
  // Delta and Epsilon each lie 10 units from Gamma, while Alpha and Beta stand apart. The pop
  // values 3 and 5 occur twice, 9 once.
  const struct {
    double x, y;
    const char16_t* name;
    const char16_t* pop;
  } towns[] = {{100, 100, u"Alpha", u"3"}, {300, 300, u"Beta", u"5"}, {800, 600, u"Gamma", u"9"},
               {810, 600, u"Delta", u"5"}, {800, 610, u"Epsilon", u"3"}};
  for (const auto& t : towns) {
    const int id = b.Pnt(t.x, t.y);
    // Columns 0 to 2 follow the order of the AddFieldNamed calls, and the row is the id of the
    // point just built.
    table->SetText(0, id, t.name);
    table->SetText(1, id, t.pop);
    table->SetText(2, id, u"1");
  }
  project.AddLayer(cities);
  // Index 0 is Base because it was added first.
  project.SetBaseLayer(0, 1);
  // Render parameters with four 8 x 8 square point patterns (keys 1 to 4).
  std::unique_ptr<RenderParams> patterns = QShapeLoadRenderParams(u"QShape");
  patterns->SetTitle(u"Squares");
  project.AddRenderParams(patterns.release());
  const std::string path = folder + "/" + name;
  int error = 0;
  EXPECT_TRUE(project.Save(U16(path), &error)) << error;
  return path;
}

std::string WorldSample() {
  // The ".." parts are folded in the text alone, without touching the disk.
  return KvtTestDataPath("../../samples/world/world.kvt").lexically_normal().string();
}

}  // namespace extest
