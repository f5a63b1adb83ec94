// The local national map sheet sets behind the map (draw code 41, the
// fourth drawer): the project's key "CJBK" chooses one of the four sets and
// "CJBKRoot" names the folder of its sheets. Nothing is fetched: a sheet the
// folder lacks leaves its cell empty. The sheets of the view are gathered
// into one mosaic where it fits "CJMaxDib" (16 MiB here), else drawn one by one.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "image/KvtImage.h"
#include "draw/FeatureSource.h"
#include "project/KvtMgr.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/PaintDrawers.h"
#include "render/paint/PaintSession.h"
#include "render/paint/PaintView.h"
#include "render/paint/drawers/WebTileDrawer.h"
#include "render/paint/drawers/WebTileRoad.h"
#include "util/HxConf.h"
#include "web/cjbk/KvtCJBK.h"
#include "web/cjbk/SheetGrid.h"
#include "web/cjbk/TileCache.h"

namespace {

constexpr long long kMaxSheets = 256;

}  // namespace

void DrawCjbkMap(const PaintDrawArgs& a) {
  KvtPaint& p = a.painter;
  KvtMgr* project = a.session.Mgr();
  if (p.IsCancelled() || !project || !project->GetCJBK()) return;
  const int set = project->GetKeyInt(u"CJBK", 0);
  if (set < 1) return;
  std::u16string root = project->GetKeyString(u"CJBKRoot", u"");
  if (root.empty()) return;
  for (char16_t& c : root)
    if (c == u'\\') c = u'/';
  if (root.back() != u'/') root += u'/';
  const CoordInfo* base = PaintBaseFrame(project);
  if (!base) return;
  std::unique_ptr<KvtCJBK> bk = project->GetCJBK()->Clone();
  if (!bk) return;
  bk->SetKindAndSeries(static_cast<uint8_t>(set & 0xFF), 0, 0, 0);
  const uint64_t limit = static_cast<uint64_t>(std::max(0, HxConfGetInt(u"SystemEnvMgr", u"CJMaxDib", 16))) << 20;
  _FRECT box;
  if (!WebViewBoxDegrees(a, base, box, false)) {
    p.GetTransform();
    return;
  }
  const int dpi = p.View().Dpi();
  const _FRECT& dev = p.View().DeviceView();
  double pixels = dev.x2 - dev.x1;
  if (dpi > 150) pixels = pixels * 150 / dpi;
  const int m0 = bk->ChooseSecondLevel(static_cast<int>(pixels), box.x2 - box.x1);

  // The first candidate level with a product and at most 256 sheets in view.
  int candidates[4] = {m0, m0 >= 2 ? m0 / 2 : -1, 2 * m0, 4 * m0};
  LocalSheetProduct product;
  SheetRange r;
  double side = 0;
  bool taken = false;
  for (int m : candidates) {
    if (m < 1 || !GetLocalSheetProduct(set, m, product)) continue;
    side = 7.5 * m;
    r = SheetRangeOf(box, side);
    if (r.Count() > 0 && r.Count() <= kMaxSheets) {
      taken = true;
      break;
    }
  }
  if (!taken) {
    p.GetTransform();
    return;
  }
  std::vector<int> heights;
  uint64_t height = 0;
  for (int k = r.k0; k < r.k1; ++k) heights.push_back(SheetRowHeight(k, side, product.rounded)), height += heights.back();
  const uint64_t width = static_cast<uint64_t>(r.l1 - r.l0) * 300;
  std::unique_ptr<KvtImage> mosaic;
  if (width * height * 3 < limit) {
    mosaic = std::make_unique<KvtImage>();
    if (!KvtImage::Create(mosaic.get(), static_cast<int>(width), static_cast<int>(height), 24, 0, nullptr, 0))
      mosaic.reset();
  }
  const int format = IsJpegTileExtension(product.ext) ? 1 : 0;
  int rowsUp = 0, placed = 0;
  for (int k = r.k0; k < r.k1 && !p.IsCancelled(); ++k) {
    rowsUp += heights[k - r.k0];
    for (int l = r.l0; l < r.l1 && !p.IsCancelled(); ++l) {
      const std::u16string path =
          LocalSheetPath(root, product, SheetCornerCode(l, side), SheetCornerCode(k, side), u'/');
      int key = 0;
      TileDib dib = bk->FindCachedTile(path, 16, format, &key);
      if (!dib) continue;
      if (mosaic) {
        CopyIntoMosaic(*mosaic, (l - r.l0) * 300, static_cast<int>(height) - rowsUp, dib.get());
        ++placed;
        continue;
      }
      _FPOINT q[4];
      BoxCorners(_FRECT(l * side / 3600, k * side / 3600, (l + 1) * side / 3600, (k + 1) * side / 3600), q);
      DrawTileAt(a, dib.get(), q, 0, 0, 0, 0, true);
    }
  }
  if (mosaic && placed > 0) {
    _FPOINT q[4];
    BoxCorners(SheetRangeBox(r, side), q);
    DrawTileAt(a, KvtImage::GetDib(mosaic.get()), q, 0, 0, 0, 0, false);
  }
  p.GetTransform();
}
