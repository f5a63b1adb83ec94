// A page of "KvtSv1.Auto" drawing the world sample with the rail symbol of
// the sample library on its boundaries, and the same page drawing plain lines
// when no library is loaded; both compared with reviewed pictures. The
// library is loaded once per process, so the test hands the painter's
// services the library it chose after the first object has looked for its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "AutoTestKit.h"
#include "platform/com/OleCoerce.h"
#include "layer/KvtLayer.h"
#include "project/KvtMgr.h"
#include "render/sym/SymPaintServices.h"
#include "style/RenderParams.h"
#include "util/EngineServices.h"

using namespace autotest;

namespace {

constexpr int kRail = 0x10100001;

// The world sample at its data's scale, whose default arc pen (key 100 of the project's own set)
// names the rail symbol, written into `folder`.
void WriteRailWorld(const std::string& samples, const std::string& folder) {
  KvtMgr project(1);
  ASSERT_TRUE(project.LoadFile(U16(samples + "/../tests/data/project/world-110m-plain/world.kvt")));
  // The shapes are of a 1:110,000,000 map: symbols stay on up to twice that.
  ASSERT_GT(project.GetLayerCount(), 0);
  project.GetLayerAt(0)->SetScaleDenomi(110e6);
  RenderParams* rp = project.GetRenderParams();
  ASSERT_NE(rp, nullptr);
  if (_ARCPEN* pen = RenderParams::FindArcPen(rp, 100, 1)) {
    pen->Line2D = kRail;
    pen->Color = RGB(90, 90, 90);
  } else {
    _ARCPEN added;
    added.Range0 = added.Range1 = 100;
    added.Color = RGB(90, 90, 90);
    added.Width = 0.2f;
    added.Line2D = kRail;
    rp->AddArcPens(&added, 1, 0);
  }
  ASSERT_TRUE(project.Save(U16(folder + "/world.kvt")));
}

std::string PageImage(const std::string& folder) {
  AutoObject page;
  OpenWorldPage(page, folder, 200, 120);
  VARIANT off;
  VariantInit(&off);
  off.vt = VT_BOOL;
  off.boolVal = VARIANT_FALSE;
  page.Put(u"PngInterlace", off);  // reviewed pictures are read by plain viewers
  page.Call(u"SetViewRect", {Num(-10), Num(30), Num(42), Num(61.2)});  // about the layer's own scale
  EXPECT_EQ(page.Call(u"MakePicture").boolVal, VARIANT_TRUE);
  VARIANT v = page.Call(u"GetImage");
  std::vector<BYTE> bytes;
  EXPECT_EQ(VariantToBytes(v, bytes), S_OK);
  VariantClear(&v);
  return std::string(bytes.begin(), bytes.end());
}

// Pixels of the boundaries' grey that the rail symbol draws.
int Grey(const std::string& png) {
  DecodedPicture p;
  if (!DecodePng(png, p)) return -1;
  int n = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) n += p.Pixel(x, y) == 0x5A5A5A;
  return n;
}

}  // namespace

TEST(KvtSvAutoSymbol, WorldBoundariesWithTheRailSymbolAndWithoutTheLibrary) {
  const char* data = std::getenv("KVT_TEST_DATA");
  ASSERT_NE(data, nullptr);
  const std::string samples = std::string(data) + "/../../samples";
  const std::string folder = TempDir("sym-world");
  WriteRailWorld(samples, folder);
  LogCapture log;
  { AutoObject first; }  // the process's own look-up for "kvt.sym" is done
  auto library = std::make_shared<CLineSymbol>();
  ASSERT_EQ(library->Load(U16(samples + "/symbols/kvt.sym")), 1);
  SymGetPaintServices().SetLibrary(library);
  // The services the server's start-up installs, in this process's record.
  EngineServicesScope scope;
  scope.Set(&EngineServices::Paint, &SymGetPaintServices());
  const std::string rail = PageImage(folder);
  SymGetPaintServices().SetLibrary(nullptr);
  const std::string plain = PageImage(folder);
  CheckPageGolden(rail, "world-rail.png");
  CheckPageGolden(plain, "world-rail-plain.png");
  // The plain pen draws unbroken lines; the symbol's dashes leave gaps and add ticks.
  EXPECT_FALSE(rail == plain);
  EXPECT_GT(Grey(plain), 0);
  EXPECT_GT(Grey(rail), 0);
}
