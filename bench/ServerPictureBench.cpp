// Pictures made as pages make them: "KvtSv1.Auto" objects on the world
// sample through the project cache, 1024 x 768 of the whole world, PNG and
// JPEG, on 1, 4 and 8 threads sharing one project or each with its own of
// eight copies. Beside them, where Debian's map2img (mapserver-bin) is
// installed, the same countries drawn by it at the same size from a GeoJSON
// copy of the sample's polygons (a process per picture, as a CGI runs it).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bench/BenchMapServer.h"
#include "layer/KvtLayer.h"
#include "platform/com/OleCoerce.h"
#include "platform/com/OleDispatch.h"
#include "project/KvtMgr.h"
#include "project/KvtProjectServices.h"
#include "platform/asp/AspHandles.h"
#include "server/CKvtSvAuto.h"
#include "server/CKvtSvAutoEx.h"
#include "server/CKvtSvAutoRv.h"
#include "server/MgrCacheServ.h"
#include "server/ServerCacheSource.h"
#include "server/ServerLog.h"
#include "server/ServerProjects.h"
#include "util/HxConf.h"
#include "util/HxWideText.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPictureW = 1024, kPictureH = 768;

std::string SamplePath() {
  if (const char* p = std::getenv("KVT_WORLD_SAMPLE")) return p;
  return std::string(KVT_SOURCE_DIR) + "/samples/world/world.kvt";
}

// Eight copies of the sample in a scratch folder, the cache and the automation
// class installed once for the process.
struct PictureBenchSetup {
  std::string dir;
  MgrCacheServ cache;
  std::unique_ptr<ServerCacheSource> source;
  PictureBenchSetup() {
    HxConfSetTarget(u"@None");
    KvtProjectInstallServices();
    dir = (fs::temp_directory_path() / ("kvt-picture-bench-" + std::to_string(getpid()))).string();
    fs::create_directories(dir);
    for (int i = 0; i < 8; ++i)
      fs::copy_file(SamplePath(), dir + "/w" + std::to_string(i) + ".kvt", fs::copy_options::overwrite_existing);
    source = std::make_unique<ServerCacheSource>(cache);
    ServerSetProjectSource(source.get());
    CKvtSvAuto::Register();
  }
  ~PictureBenchSetup() {
    ServerSetProjectSource(nullptr);
    fs::remove_all(dir);
  }
};

PictureBenchSetup& Setup() {
  static PictureBenchSetup setup;
  return setup;
}

VARIANT PictureCall(IDispatch* object, const char16_t* name, std::vector<VARIANT> args = {}) {
  VARIANT result;
  VariantInit(&result);
  InvokeByName(object, name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, &result, nullptr);
  for (VARIANT& v : args) VariantClear(&v);
  return result;
}

void PicturePut(IDispatch* object, const char16_t* name, VARIANT value) {
  std::vector<VARIANT> args{value};
  VARIANT ignored;
  VariantInit(&ignored);
  InvokeByName(object, name, DISPATCH_PROPERTYPUT, args, &ignored, nullptr);
  VariantClear(&args[0]);
}

// range(0): 0 PNG, 1 JPEG; range(1): projects shared by the threads (1 or 8).
void BM_AutoWorldPicture(benchmark::State& state) {
  PictureBenchSetup& setup = Setup();
  const bool jpeg = state.range(0) == 1;
  const int projects = static_cast<int>(state.range(1));
  IDispatch* page = CreateDispatchObject(u"KvtSv1.Auto");
  if (!page) {
    state.SkipWithError("KvtSv1.Auto not registered");
    return;
  }
  const std::string file = "w" + std::to_string(state.thread_index() % projects) + ".kvt";
  PicturePut(page, u"DataPath", VariantOfText(HxU16FromUtf8(setup.dir).c_str()));
  PicturePut(page, u"DataFileName", VariantOfText(HxU16FromUtf8(file).c_str()));
  PicturePut(page, u"width", VariantOfLong(kPictureW));
  PicturePut(page, u"height", VariantOfLong(kPictureH));
  PicturePut(page, u"bits", VariantOfLong(24));
  VARIANT viewSet = PictureCall(page, u"SetViewRect", {VariantOfDouble(-180), VariantOfDouble(-135),
                                                         VariantOfDouble(180), VariantOfDouble(135)});
  VariantClear(&viewSet);
  const char16_t* make = jpeg ? u"MakePictureJpeg" : u"MakePicture";
  size_t bytes = 0;
  for (auto _ : state) {
    VARIANT ok = PictureCall(page, make);
    if (ok.vt != VT_BOOL || ok.boolVal != VARIANT_TRUE) {
      state.SkipWithError("no picture");
      break;
    }
    VARIANT image = PictureCall(page, u"GetImage");
    std::vector<BYTE> data;
    VariantToBytes(image, data);
    bytes = data.size();
    VariantClear(&image);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations());
  VARIANT ended = PictureCall(page, u"OnEndPage");
  VariantClear(&ended);
  page->Release();
}
BENCHMARK(BM_AutoWorldPicture)
    ->ArgsProduct({{0, 1}, {1, 8}})
    ->ArgNames({"jpeg", "projects"})
    ->Threads(1)
    ->Threads(4)
    ->Threads(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// ---- "KvtSv1.AutoEx" and "KvtSv1.AutoRv" on the started cache ----

// AutoEx pictures of the shared first copy with two markers and a highlight
// line, and AutoRv pictures of the same view without the background,
// written to a handle of the thread; range(0): 0 AutoEx, 1 AutoRv.
void BM_AutoExWorldPicture(benchmark::State& state) {
  PictureBenchSetup& setup = Setup();
  CKvtSvAutoEx::Register();
  CKvtSvAutoRv::Register();
  const bool viewer = state.range(0) == 1;
  IDispatch* page = CreateDispatchObject(viewer ? u"KvtSv1.AutoRv" : u"KvtSv1.AutoEx");
  const std::u16string path = HxU16FromUtf8(setup.dir + "/w0.kvt");
  size_t bytes = 0;
  const int64_t handle = AspHandleOpen([&bytes](const void*, size_t n) {
    bytes = n;
    return static_cast<int64_t>(n);
  });
  VARIANT h;
  h.vt = VT_I8;
  h.llVal = handle;
  if (viewer) {
    VariantClear(&h);
    VARIANT ok = PictureCall(page, u"LoadKvtMgr", {VariantOfText(path), VariantOfLong(0)});
    VariantClear(&ok);
  } else {
    PicturePut(page, u"width", VariantOfLong(kPictureW));
    PicturePut(page, u"height", VariantOfLong(kPictureH));
    VARIANT id = PictureCall(page, u"LoadKvtMgrEx", {VariantOfText(path), VariantOfText(u""), VariantOfLong(0)});
    VARIANT n = PictureCall(page, u"SetMarkers", {VariantOfText(u"0,1,1,0,0,1,20,20,2"), VariantOfLong(0)});
    VARIANT a = PictureCall(page, u"arrayPosAdd", {VariantOfDouble(-100), VariantOfDouble(-40)});
    VARIANT b = PictureCall(page, u"arrayPosAdd", {VariantOfDouble(100), VariantOfDouble(40)});
    VARIANT scan = PictureCall(page, u"setAreaScan", {VariantOfLong(1)});
    for (VARIANT* v : {&id, &n, &a, &b, &scan}) VariantClear(v);
  }
  for (auto _ : state) {
    VARIANT written;
    if (viewer) {
      VARIANT hv;
      hv.vt = VT_I8;
      hv.llVal = handle;
      written = PictureCall(page, u"GetMap",
                            {hv, VariantOfDouble(-180), VariantOfDouble(-135), VariantOfDouble(180),
                             VariantOfDouble(135), VariantOfDouble(0), VariantOfLong(kPictureW),
                             VariantOfLong(kPictureH), VariantOfLong(1), VariantOfText(u"0x00FFCC"),
                             VariantOfDouble(0), VariantOfText(u"image/png"), VariantOfLong(0)});
    } else {
      VARIANT hv = h;
      written = PictureCall(page, u"WriteImage", {hv});
    }
    if (written.lVal <= 0) {
      state.SkipWithError("no picture");
      break;
    }
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations());
  AspHandleClose(handle);
  page->Release();
}
BENCHMARK(BM_AutoExWorldPicture)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("viewer")
    ->Threads(1)
    ->Threads(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// ---- map2img on the same countries ----

const char kMap2Img[] = "/usr/bin/map2img";

// The sample's polygons as GeoJSON and a map file drawing them at the same
// size over the same sea.
bool WriteMapServerCopy(const std::string& dir) {
  if (!WriteWorldGeoJson(SamplePath(), dir + "/world.geojson")) return false;
  std::ofstream map(dir + "/world.map");
  map << WorldMapText(dir + "/world.geojson", true, kPictureW, kPictureH, -180, -135, 180, 135);
  return map.good();
}

int RunMap2Img(const std::string& dir) {
  const pid_t pid = fork();
  if (pid == 0) {
    const std::string mapFile = dir + "/world.map", out = dir + "/world-map2img.png";
    execl(kMap2Img, kMap2Img, "-m", mapFile.c_str(), "-o", out.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_Map2ImgWorld(benchmark::State& state) {
  if (access(kMap2Img, X_OK) != 0) {
    state.SkipWithError("map2img is not installed (Debian package mapserver-bin)");
    return;
  }
  const std::string dir = Setup().dir;
  static std::once_flag written;
  static bool ok = false;
  std::call_once(written, [&] { ok = WriteMapServerCopy(dir) && RunMap2Img(dir) == 0; });
  if (!ok) {
    state.SkipWithError("map2img did not draw the copy");
    return;
  }
  for (auto _ : state)
    if (RunMap2Img(dir) != 0) {
      state.SkipWithError("map2img failed");
      break;
    }
  state.counters["bytes"] = static_cast<double>(fs::file_size(dir + "/world-map2img.png"));
}
BENCHMARK(BM_Map2ImgWorld)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
